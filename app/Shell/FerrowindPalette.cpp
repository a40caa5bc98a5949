/*
 * Supplies fixed, fully opaque colours built from red, green and blue fractions between 0 and 1.
 * They are returned by value, so a caller can set the alpha on its own copy.
 */
#include "app/Shell/FerrowindPalette.h"

namespace Ferrowind::FerrowindPalette {

QColor canvas()
{
    return QColor::fromRgbF(0, 0, 0);
}
QColor mint()
{
    return QColor::fromRgbF(0.42f, 0.79f, 0.62f);
}
QColor secondaryInk()
{
    return QColor::fromRgbF(0.78f, 0.9f, 0.86f);
}
QColor coral()
{
    return QColor::fromRgbF(0.9f, 0.46f, 0.4f);
}
QColor blue()
{
    return QColor::fromRgbF(0.33f, 0.58f, 0.83f);
}
QColor cyan()
{
    return QColor::fromRgbF(0.27f, 0.7f, 0.75f);
}
QColor amber()
{
    return QColor::fromRgbF(0.87f, 0.67f, 0.28f);
}

} // namespace Ferrowind::FerrowindPalette
