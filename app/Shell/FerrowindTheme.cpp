#include "app/Shell/FerrowindTheme.h"

#include "app/Shell/FerrowindPalette.h"

namespace Ferrowind::FerrowindTheme {

QColor canvas()
{
    return FerrowindPalette::canvas();
}
QColor panel()
{
    return FerrowindPalette::canvas();
}
QColor raised()
{
    return QuillonUI::qnRgb(0.055, 0.075, 0.066);
}

QColor line()
{
    QColor colour = mint();
    colour.setAlphaF(0.2f);
    return colour;
}

QColor muted()
{
    return FerrowindPalette::secondaryInk();
}
QColor mint()
{
    return FerrowindPalette::mint();
}
QColor blue()
{
    return FerrowindPalette::blue();
}
QColor amber()
{
    return FerrowindPalette::amber();
}
QColor coral()
{
    return FerrowindPalette::coral();
}

const QuillonUI::QNPalette& palette()
{
    static const QuillonUI::QNPalette built = [] {
        QuillonUI::QNPalette p = QuillonUI::QNPalette::ink().withBrand(mint(), QColor(Qt::black), std::nullopt);
        p.background = canvas();
        p.foreground = QColor(Qt::white);
        p.surface = panel();
        p.card = panel();
        p.mutedForeground = muted();
        p.border = line();
        p.hairline = line();
        p.destructive = coral();
        p.success = mint();
        p.warning = amber();
        p.radius = 8;
        p.displayWeight = 600;
        p.displayTracking = -0.018;
        p.textFont = p.sansFont;
        return p;
    }();
    return built;
}

} // namespace Ferrowind::FerrowindTheme
