/*
 * Maps the base palette to the theme's named colours, then builds two palettes from those names:
 * one for the QuillonUI kit and one for Qt's own widgets. Changing a named colour here therefore
 * reaches both wherever they use it. The kit palette is kept after its first use, while
 * applicationPalette() builds a new one on each call.
 */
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
    // Over the black canvas this gives about 0.084, 0.158, 0.124, a dim green.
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
    // The lambda runs on the first call only, and the static keeps the result alive for the
    // returned reference. A caller that wants a variation must copy it.
    static const QuillonUI::QNPalette built = [] {
        QuillonUI::QNPalette p = QuillonUI::QNPalette::ink().withBrand(mint(), QColor(Qt::black), std::nullopt);
        // These assignments must follow withBrand(), since they replace values of the palette it
        // returns.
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

QPalette applicationPalette()
{
    const QColor text(Qt::white);
    const QColor surface = raised();
    const QColor button = QuillonUI::qnRgb(0.09, 0.12, 0.105);
    QPalette qt;
    // Qt keeps separate colours for each group, so all three are filled; a group left out would
    // keep its default colours and could break the dark look.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        qt.setColor(group, QPalette::Window, surface);
        qt.setColor(group, QPalette::WindowText, text);
        qt.setColor(group, QPalette::Base, canvas());
        qt.setColor(group, QPalette::AlternateBase, surface);
        qt.setColor(group, QPalette::Text, text);
        qt.setColor(group, QPalette::PlaceholderText, muted());
        qt.setColor(group, QPalette::Button, button);
        qt.setColor(group, QPalette::ButtonText, text);
        qt.setColor(group, QPalette::BrightText, text);
        qt.setColor(group, QPalette::Highlight, mint());
        qt.setColor(group, QPalette::HighlightedText, QColor(Qt::black));
        qt.setColor(group, QPalette::Link, mint());
        qt.setColor(group, QPalette::LinkVisited, mint());
        qt.setColor(group, QPalette::ToolTipBase, surface);
        qt.setColor(group, QPalette::ToolTipText, text);
        // The bevel shades Fusion draws frames and separators with, all within the dark range.
        qt.setColor(group, QPalette::Light, QuillonUI::qnRgb(0.24, 0.29, 0.27));
        qt.setColor(group, QPalette::Midlight, QuillonUI::qnRgb(0.16, 0.2, 0.185));
        qt.setColor(group, QPalette::Mid, QuillonUI::qnRgb(0.12, 0.155, 0.14));
        qt.setColor(group, QPalette::Dark, QuillonUI::qnRgb(0.03, 0.04, 0.035));
        qt.setColor(group, QPalette::Shadow, QColor(Qt::black));
    }
    // Disabled text is the muted colour at half opacity. This has to come after the loop, which
    // has just given the Disabled group the same white text as the others.
    QColor disabled = muted();
    disabled.setAlphaF(0.5f);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        qt.setColor(QPalette::Disabled, role, disabled);
    return qt;
}

} // namespace Ferrowind::FerrowindTheme
