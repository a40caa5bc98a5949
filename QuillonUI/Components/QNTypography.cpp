/*
 * Maps CSS-style numeric weights to Qt's named ones and builds fonts whose size is set in pixels.
 */
#include "QuillonUI/Components/QNTypography.h"
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace QuillonUI {

QFont::Weight fontWeight(double css)
{
    // NaN compares false with each bound below, so it needs no place in the ordered chain.
    if (std::isnan(css))
        return QFont::ExtraBold;
    if (css < 350)
        return QFont::Light;
    if (css < 450)
        return QFont::Normal;
    if (css < 550)
        return QFont::Medium;
    if (css < 650)
        return QFont::DemiBold;
    if (css < 750)
        return QFont::Bold;
    return QFont::ExtraBold;
}

QFont qnFont(const QString& family, double size, std::optional<QFont::Weight> weight, bool italic)
{
    QFont font(family);
    font.setFamilies(QStringList {family});
    // Qt needs a pixel size above 0, so sizes are rounded and held at 1 or more: 12.5 gives 13,
    // 0.2 gives 1.
    font.setPixelSize(std::max(1, int(std::lround(size))));
    font.setWeight(weight.value_or(QFont::Normal));
    font.setItalic(italic);
    font.setKerning(true);
    return font;
}

} // namespace QuillonUI
