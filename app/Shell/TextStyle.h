#pragma once

#include <QFont>

#include <optional>

namespace Ferrowind {

// The desktop's text styles at the sizes the screens are laid out for (1 pt = 1 pixel).
enum class TextStyle {
    largeTitle,
    title,
    title2,
    title3,
    headline,
    body,
    callout,
    subheadline,
    footnote,
    caption,
    caption2,
};

// Which face family a style is drawn in: the desktop's general font, or its fixed-width font.
// There is no rounded system face here; "rounded" texts use the general font.
enum class FontDesign { standard, monospaced };

int pixelSize(TextStyle style);

// The style's font; `weight` overrides the style's own weight (headline is semibold by default).
QFont textFont(
    TextStyle style, std::optional<QFont::Weight> weight = std::nullopt, FontDesign design = FontDesign::standard);

// The desktop font at an explicit size, for the few places laid out in plain points.
QFont systemFont(int pixelSize, QFont::Weight weight = QFont::Normal, FontDesign design = FontDesign::standard);

} // namespace Ferrowind
