#pragma once

#include <QString>

namespace Ferrowind {

// Style-sheet rules the shell applies once at the top of the window and of each sheet: thin dark
// scroll bars in place of the desktop style's light ones. They select scroll bars only.
QString shellScrollBarStyleSheet();

} // namespace Ferrowind
