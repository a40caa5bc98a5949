#pragma once

#include <QString>

namespace Ferrowind {

// Style-sheet rules the shell applies once at the top of the window and of each sheet. They select
// only what the application does not draw itself: scroll bars (thin and dark instead of the desktop
// style's light ones), pull-down menus, and plain QPushButtons (exactly that class, never a
// subclass), which take the look of the application's plain button style.
QString shellStyleSheet();

} // namespace Ferrowind
