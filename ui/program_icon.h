// The program's icon, the picture installed as share/icons/hicolor/scalable/apps/kelvane.svg.
#pragma once

#include <QIcon>

namespace kelvane {

// The icon drawn from the SVG in the program's resources, at the sizes desktops ask for. A Qt
// without its SVG module (the Windows build may lack it) gives RasterProgramIcon() instead.
// Thread: main (it paints pixmaps).
QIcon ProgramIcon();

// The same icon scaled from its 256-pixel drawing (data/kelvane-256.png, drawn from the SVG).
// Thread: main.
QIcon RasterProgramIcon();

}  // namespace kelvane
