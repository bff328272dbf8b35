// Placement and font shared by the dialogs, whose controls sit at fixed designed positions.
#pragma once

class QWidget;

namespace kelvane {

// The dialogs were laid out for a 12-pixel font: the desktop's UI font at that pixel size
// keeps every text inside its designed box.
void UseDesignedFont(QWidget* dialog);

// Moves a top-level window to the centre of the screen it is on (or the primary screen).
void CentreOnScreen(QWidget* window);

// Moves a top-level window just far enough to lie wholly on its screen's available area, so a
// designed position never puts it out of reach on a small screen.
void KeepOnScreen(QWidget* window);

}  // namespace kelvane
