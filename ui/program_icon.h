// The program's icon, the picture installed as share/icons/hicolor/scalable/apps/kelvane.svg.
#pragma once

#include <QIcon>

namespace kelvane {

// The icon drawn from the SVG in the program's resources, at the sizes desktops ask for.
// Thread: main (it paints pixmaps).
QIcon ProgramIcon();

}  // namespace kelvane
