/*
 * Maps text styles to pixel sizes and builds fonts from the desktop's own general or fixed-width
 * face. textFont() looks up size and weight, then leaves the construction to systemFont().
 */
#include "app/Shell/TextStyle.h"

#include <QFontDatabase>

namespace Ferrowind {

int pixelSize(TextStyle style)
{
    // There is no default case, so a style added without a size here ends up at the final 13.
    switch (style) {
    case TextStyle::largeTitle:
        return 26;
    case TextStyle::title:
        return 22;
    case TextStyle::title2:
        return 17;
    case TextStyle::title3:
        return 15;
    case TextStyle::headline:
        return 13;
    case TextStyle::body:
        return 13;
    case TextStyle::callout:
        return 12;
    case TextStyle::subheadline:
        return 11;
    case TextStyle::footnote:
        return 10;
    case TextStyle::caption:
        return 10;
    case TextStyle::caption2:
        return 10;
    }
    return 13;
}

QFont systemFont(int size, QFont::Weight weight, FontDesign design)
{
    QFont font = QFontDatabase::systemFont(
        design == FontDesign::monospaced ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont);
    font.setPixelSize(size);
    font.setWeight(weight);
    return font;
}

QFont textFont(TextStyle style, std::optional<QFont::Weight> weight, FontDesign design)
{
    // Headline and body share 13 pixels, so only this weight tells them apart.
    const QFont::Weight own = style == TextStyle::headline ? QFont::DemiBold : QFont::Normal;
    return systemFont(pixelSize(style), weight.value_or(own), design);
}

} // namespace Ferrowind
