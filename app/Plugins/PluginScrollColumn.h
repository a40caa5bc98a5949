#pragma once

class QScrollArea;

namespace Ferrowind {

// A resizable scroll area squeezes its content down to the content's minimum height before it
// scrolls, and wrapped texts have no honest minimum, so their lines overlap. Once kept, the content
// asks for the height its width needs and the area scrolls instead.
namespace PluginScrollColumn {

// Watches the area's current content widget for as long as it lives.
void keepNaturalHeight(QScrollArea* area);

} // namespace PluginScrollColumn

} // namespace Ferrowind
