#pragma once

#include <QColor>
#include <QEvent>
#include <QMetaType>
#include <QString>

#include <optional>

class QWidget;

namespace QuillonUI {

// The kit's design tokens: colours (sRGB), radius, display type settings, family names and
// presentation flags. A palette set on a container with qnTheme() applies to every kit widget inside.
struct QNPalette {
    QColor background; // page background, painted by qnTheme()
    QColor foreground; // default text colour
    QColor surface; // surface of the dashboard views
    QColor card; // card fill
    QColor primary; // solid button fill
    QColor primaryForeground; // solid button label
    QColor secondary; // secondary fill of the dashboard shell
    QColor muted;
    QColor mutedForeground; // secondary text
    QColor accent;
    QColor border; // outline button stroke, rules
    QColor hairline; // card outline
    QColor input;
    QColor brand; // brand fills, tint, eyebrows, links
    QColor brandForeground;
    QColor brandSoft;
    QColor accentInk; // accent run of a display headline
    QColor toneInk;
    QColor destructive;
    QColor success;
    QColor warning;
    double radius = 0; // base corner radius in points; a card adds 4
    double displayWeight = 400; // CSS-style weight of display type
    double displayTracking = 0; // letter spacing of display type as a fraction of the size
    bool accentItalic = false;
    bool displaySerif = false;
    bool accentSerif = false;
    bool textSerif = false;
    QString displayFont;
    QString accentFont;
    QString textFont;
    QString sansFont;
    QString monoFont;
    bool displayLowercase = false;
    bool uiLowercase = false;
    bool isDark = false;

    friend bool operator==(const QNPalette&, const QNPalette&) = default;

    // The eight presets, built once on first use and shared.
    static const QNPalette& base();
    static const QNPalette& baseDark();
    static const QNPalette& paper();
    static const QNPalette& ink();
    static const QNPalette& hearth();
    static const QNPalette& signal();
    static const QNPalette& gallery();
    static const QNPalette& editorialDark();

    // A re-branded copy: brand becomes `brandColor`; accentInk follows it only when it equalled the
    // old brand; brandForeground becomes `foreground` when given; brandSoft becomes `soft` when given,
    // else the brand at 14 % (dark) or 12 % (light) opacity. (C++ cannot name this method `brand`
    // beside the field of that name.)
    [[nodiscard]] QNPalette withBrand(const QColor& brandColor, std::optional<QColor> foreground = std::nullopt,
        std::optional<QColor> soft = std::nullopt) const;

    // The palette in effect for `widget`: the one set by qnTheme() on the widget itself or its nearest
    // ancestor, else base().
    static QNPalette of(const QWidget* widget);
};

// An sRGB colour from components between 0 and 1, kept at Qt's full 16-bit precision.
QColor qnRgb(double red, double green, double blue, double opacity = 1.0);

// Installs `palette` on `container` and everything inside it: registers the kit's fonts once, stores
// the palette for the kit widgets, sets Qt's palette (tint, text, background, light or dark scheme)
// and the base font (sans family at 16 px), fills the background, and tells the kit widgets inside.
void qnTheme(QWidget* container, const QNPalette& palette);

// The event the kit sends to every widget under a container whose palette changed.
QEvent::Type qnThemeChangeEventType();

// True for the events after which a kit widget re-reads its palette: a theme change, a new parent,
// being shown, or a style/palette/font change of Qt's own.
bool qnIsThemeEvent(const QEvent* event);

} // namespace QuillonUI

Q_DECLARE_METATYPE(QuillonUI::QNPalette)
