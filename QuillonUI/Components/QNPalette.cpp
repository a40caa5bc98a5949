/*
 * Builds the eight colour and type presets and carries a chosen one through a widget tree. Each
 * make function fills a whole QNPalette, which the matching accessor then keeps and hands out by
 * reference. qnTheme() copies a palette into a dynamic property of a container, mirrors it into
 * Qt's own palette and font, and then sends the theme event down the tree. QNPalette::of() goes
 * the other way, climbing from a widget to the nearest stored copy. Because the property holds a
 * copy, editing a QNPalette afterwards changes nothing on screen until qnTheme() is called again.
 */
#include "QuillonUI/Components/QNPalette.h"

#include "QuillonUI/Components/QNFonts.h"

#include <QCoreApplication>
#include <QFont>
#include <QPalette>
#include <QVariant>
#include <QWidget>

namespace QuillonUI {

namespace {

// The key that joins qnTheme(), which writes the property, to QNPalette::of(), which reads it.
// Both must use this constant, or lookups would fall through to base().
constexpr char paletteProperty[] = "qnPalette";

// Gives a translucent white, so a line drawn with it lightens whatever lies beneath instead of
// having one fixed colour. At 0.09 over a channel of 0.025 the result is 0.09 + 0.91 * 0.025,
// about 0.113; over 0.054 it is about 0.139.
QColor white(double opacity)
{
    return qnRgb(1, 1, 1, opacity);
}

// Designated initializers must follow the order in which QNPalette declares its fields, and a
// field left out silently keeps its default from the header. A new field therefore needs an entry
// at the same position in each make function.
QNPalette makeInk()
{
    // accentInk repeats the brand value, so withBrand() moves both. brandSoft is the brand at 0.14
    // opacity, the same share withBrand() derives for a dark palette, so re-branding keeps the
    // strength of the tint.
    return QNPalette {
        .background = qnRgb(0.025, 0.029, 0.037),
        .foreground = qnRgb(0.943, 0.948, 0.959),
        .surface = qnRgb(0.045, 0.052, 0.066),
        .card = qnRgb(0.054, 0.06, 0.074),
        .primary = qnRgb(0.943, 0.948, 0.959),
        .primaryForeground = qnRgb(0.039, 0.044, 0.054),
        .secondary = qnRgb(0.095, 0.104, 0.123),
        .muted = qnRgb(0.079, 0.086, 0.101),
        .mutedForeground = qnRgb(0.583, 0.597, 0.627),
        .accent = qnRgb(0.104, 0.113, 0.132),
        .border = white(0.09),
        .hairline = white(0.055),
        .input = white(0.13),
        .brand = qnRgb(0.324, 0.627, 1),
        .brandForeground = qnRgb(0.029, 0.036, 0.052),
        .brandSoft = qnRgb(0.324, 0.627, 1, 0.14),
        .accentInk = qnRgb(0.324, 0.627, 1),
        .toneInk = qnRgb(0.1, 0.082, 0.069),
        .destructive = qnRgb(0.874, 0.133, 0.147),
        .success = qnRgb(0, 0.601, 0.339),
        .warning = qnRgb(0.896, 0.62, 0.131),
        .radius = 10,
        .displayWeight = 750,
        .displayTracking = -0.04,
        .accentItalic = true,
        .displaySerif = false,
        .accentSerif = true,
        .textSerif = false,
        .displayFont = QStringLiteral("Figtree"),
        .accentFont = QStringLiteral("Instrument Serif"),
        .textFont = QStringLiteral("Geist"),
        .sansFont = QStringLiteral("Geist"),
        .monoFont = QStringLiteral("Geist Mono"),
        .displayLowercase = true,
        .uiLowercase = true,
        .isDark = true,
    };
}

// Shares its brand, status colours, fonts and type settings with makeBase(), so a change to one of
// those usually belongs in both. Its brandSoft uses 0.18 opacity, while withBrand() without a soft
// colour derives 0.14, so a re-branded copy gets a slightly weaker tint.
QNPalette makeBaseDark()
{
    return QNPalette {
        .background = qnRgb(0.037, 0.039, 0.046),
        .foreground = qnRgb(0.959, 0.961, 0.966),
        .surface = qnRgb(0.062, 0.064, 0.072),
        .card = qnRgb(0.066, 0.069, 0.076),
        .primary = qnRgb(0.959, 0.961, 0.966),
        .primaryForeground = qnRgb(0.057, 0.06, 0.069),
        .secondary = qnRgb(0.11, 0.113, 0.121),
        .muted = qnRgb(0.101, 0.104, 0.112),
        .mutedForeground = qnRgb(0.613, 0.62, 0.641),
        .accent = qnRgb(0.119, 0.122, 0.132),
        .border = white(0.1),
        .hairline = white(0.06),
        .input = white(0.14),
        .brand = qnRgb(0.196, 0.399, 0.894),
        .brandForeground = qnRgb(0.987, 0.987, 0.987),
        .brandSoft = qnRgb(0.196, 0.399, 0.894, 0.18),
        .accentInk = qnRgb(0.196, 0.399, 0.894),
        .toneInk = qnRgb(0.1, 0.082, 0.069),
        .destructive = qnRgb(0.874, 0.133, 0.147),
        .success = qnRgb(0, 0.601, 0.339),
        .warning = qnRgb(0.896, 0.62, 0.131),
        .radius = 12,
        .displayWeight = 750,
        .displayTracking = -0.035,
        .accentItalic = false,
        .displaySerif = false,
        .accentSerif = false,
        .textSerif = false,
        .displayFont = QStringLiteral("Figtree"),
        .accentFont = QStringLiteral("Figtree"),
        .textFont = QStringLiteral("Geist"),
        .sansFont = QStringLiteral("Geist"),
        .monoFont = QStringLiteral("Geist Mono"),
        .displayLowercase = true,
        .uiLowercase = true,
        .isDark = true,
    };
}

QNPalette makeEditorialDark()
{
    // One opaque colour serves border, hairline and input, so the three strokes look alike here,
    // unlike in the other presets, which give each its own strength.
    const QColor line = qnRgb(0.251, 0.22, 0.184);
    // Shared by surface, secondary, muted and accent; these fills cannot be told apart in this
    // preset, while card is a little darker.
    const QColor warm = qnRgb(0.157, 0.137, 0.118);
    // accentInk differs from brand, so withBrand() leaves it alone. brandSoft is an opaque light
    // tint even though isDark is true; withBrand() without a soft colour replaces it with the new
    // brand at 0.14 opacity, which looks dark over this background.
    return QNPalette {
        .background = qnRgb(0.09, 0.082, 0.075),
        .foreground = qnRgb(0.933, 0.906, 0.867),
        .surface = warm,
        .card = qnRgb(0.129, 0.118, 0.102),
        .primary = qnRgb(0.933, 0.906, 0.867),
        .primaryForeground = qnRgb(0.09, 0.082, 0.075),
        .secondary = warm,
        .muted = warm,
        .mutedForeground = qnRgb(0.71, 0.667, 0.616),
        .accent = warm,
        .border = line,
        .hairline = line,
        .input = line,
        .brand = qnRgb(0.769, 0.349, 0.184),
        .brandForeground = qnRgb(1, 0.973, 0.945),
        .brandSoft = qnRgb(0.953, 0.863, 0.804),
        .accentInk = qnRgb(0.82, 0.702, 0.6),
        .toneInk = qnRgb(0.09, 0.067, 0.051),
        .destructive = qnRgb(0.981, 0.533, 0.503),
        .success = qnRgb(0, 0.601, 0.339),
        .warning = qnRgb(0.896, 0.62, 0.131),
        .radius = 20,
        .displayWeight = 800,
        .displayTracking = -0.038,
        .accentItalic = true,
        .displaySerif = false,
        .accentSerif = false,
        .textSerif = false,
        .displayFont = QStringLiteral("Figtree"),
        .accentFont = QStringLiteral("Figtree"),
        .textFont = QStringLiteral("Newsreader"),
        .sansFont = QStringLiteral("Figtree"),
        .monoFont = QStringLiteral("Geist Mono"),
        .displayLowercase = true,
        .uiLowercase = true,
        .isDark = true,
    };
}

// The palette QNPalette::of() falls back to, so these values also style widgets that have no
// themed ancestor.
QNPalette makeBase()
{
    // brandSoft is opaque here, while withBrand() derives a translucent one. The two come out
    // close on this background: the brand's red at 0.12 gives 0.12 * 0.196 + 0.88 * 0.991, about
    // 0.896, against the 0.895 written below. Over a darker surface the derived tint would darken
    // too.
    return QNPalette {
        .background = qnRgb(0.991, 0.991, 0.991),
        .foreground = qnRgb(0.057, 0.06, 0.069),
        .surface = qnRgb(0.965, 0.967, 0.973),
        .card = qnRgb(1, 1, 1),
        .primary = qnRgb(0.083, 0.086, 0.096),
        .primaryForeground = qnRgb(0.987, 0.987, 0.987),
        .secondary = qnRgb(0.945, 0.948, 0.953),
        .muted = qnRgb(0.952, 0.954, 0.96),
        .mutedForeground = qnRgb(0.349, 0.355, 0.374),
        .accent = qnRgb(0.938, 0.941, 0.949),
        .border = qnRgb(0.88, 0.883, 0.891),
        .hairline = qnRgb(0.919, 0.921, 0.927),
        .input = qnRgb(0.853, 0.857, 0.868),
        .brand = qnRgb(0.196, 0.399, 0.894),
        .brandForeground = qnRgb(0.987, 0.987, 0.987),
        .brandSoft = qnRgb(0.895, 0.937, 1),
        .accentInk = qnRgb(0.196, 0.399, 0.894),
        .toneInk = qnRgb(0.1, 0.082, 0.069),
        .destructive = qnRgb(0.874, 0.133, 0.147),
        .success = qnRgb(0, 0.601, 0.339),
        .warning = qnRgb(0.896, 0.62, 0.131),
        .radius = 12,
        .displayWeight = 750,
        .displayTracking = -0.035,
        .accentItalic = false,
        .displaySerif = false,
        .accentSerif = false,
        .textSerif = false,
        .displayFont = QStringLiteral("Figtree"),
        .accentFont = QStringLiteral("Figtree"),
        .textFont = QStringLiteral("Geist"),
        .sansFont = QStringLiteral("Geist"),
        .monoFont = QStringLiteral("Geist Mono"),
        .displayLowercase = true,
        .uiLowercase = true,
        .isDark = false,
    };
}

// Has the smallest radius of the presets: 6, which makes 10 on a card. Display and accent text use
// the same serif family, so the accent run stands out by its italics and by accentInk.
QNPalette makePaper()
{
    return QNPalette {
        .background = qnRgb(0.977, 0.966, 0.944),
        .foreground = qnRgb(0.121, 0.099, 0.083),
        .surface = qnRgb(0.957, 0.939, 0.907),
        .card = qnRgb(0.993, 0.986, 0.973),
        .primary = qnRgb(0.14, 0.118, 0.1),
        .primaryForeground = qnRgb(0.977, 0.966, 0.944),
        .secondary = qnRgb(0.935, 0.912, 0.876),
        .muted = qnRgb(0.939, 0.919, 0.888),
        .mutedForeground = qnRgb(0.402, 0.358, 0.324),
        .accent = qnRgb(0.932, 0.906, 0.864),
        .border = qnRgb(0.857, 0.827, 0.788),
        .hairline = qnRgb(0.901, 0.88, 0.849),
        .input = qnRgb(0.835, 0.801, 0.757),
        .brand = qnRgb(0.68, 0.255, 0.111),
        .brandForeground = qnRgb(0.987, 0.987, 0.987),
        .brandSoft = qnRgb(0.986, 0.888, 0.825),
        .accentInk = qnRgb(0.68, 0.255, 0.111),
        .toneInk = qnRgb(0.1, 0.082, 0.069),
        .destructive = qnRgb(0.874, 0.133, 0.147),
        .success = qnRgb(0, 0.601, 0.339),
        .warning = qnRgb(0.896, 0.62, 0.131),
        .radius = 6,
        .displayWeight = 420,
        .displayTracking = -0.025,
        .accentItalic = true,
        .displaySerif = true,
        .accentSerif = true,
        .textSerif = false,
        .displayFont = QStringLiteral("Newsreader"),
        .accentFont = QStringLiteral("Newsreader"),
        .textFont = QStringLiteral("Geist"),
        .sansFont = QStringLiteral("Geist"),
        .monoFont = QStringLiteral("Geist Mono"),
        .displayLowercase = true,
        .uiLowercase = true,
        .isDark = false,
    };
}

// Display type is tightened by 0.03 of its size, so a 40 px headline loses 1.2 px between letters.
// accentInk equals brand and follows it in withBrand().
QNPalette makeHearth()
{
    return QNPalette {
        .background = qnRgb(0.987, 0.964, 0.934),
        .foreground = qnRgb(0.171, 0.103, 0.08),
        .surface = qnRgb(0.977, 0.934, 0.887),
        .card = qnRgb(1, 0.985, 0.965),
        .primary = qnRgb(0.199, 0.118, 0.09),
        .primaryForeground = qnRgb(0.99, 0.971, 0.946),
        .secondary = qnRgb(0.958, 0.905, 0.857),
        .muted = qnRgb(0.959, 0.914, 0.868),
        .mutedForeground = qnRgb(0.458, 0.366, 0.325),
        .accent = qnRgb(0.957, 0.898, 0.843),
        .border = qnRgb(0.892, 0.833, 0.78),
        .hairline = qnRgb(0.926, 0.882, 0.836),
        .input = qnRgb(0.88, 0.803, 0.745),
        .brand = qnRgb(0.736, 0.299, 0.192),
        .brandForeground = qnRgb(0.987, 0.987, 0.987),
        .brandSoft = qnRgb(1, 0.863, 0.802),
        .accentInk = qnRgb(0.736, 0.299, 0.192),
        .toneInk = qnRgb(0.1, 0.082, 0.069),
        .destructive = qnRgb(0.874, 0.133, 0.147),
        .success = qnRgb(0, 0.601, 0.339),
        .warning = qnRgb(0.896, 0.62, 0.131),
        .radius = 18,
        .displayWeight = 560,
        .displayTracking = -0.03,
        .accentItalic = true,
        .displaySerif = true,
        .accentSerif = true,
        .textSerif = false,
        .displayFont = QStringLiteral("Fraunces"),
        .accentFont = QStringLiteral("Fraunces"),
        .textFont = QStringLiteral("Geist"),
        .sansFont = QStringLiteral("Geist"),
        .monoFont = QStringLiteral("Geist Mono"),
        .displayLowercase = true,
        .uiLowercase = true,
        .isDark = false,
    };
}

// The light preset whose brand is too pale to serve as text on its own background. accentInk is
// therefore a separate, darker colour, and brandForeground is dark where the other light presets
// use a near-white.
QNPalette makeSignal()
{
    // withBrand() keeps the dark brandForeground unless a foreground is passed, so pass a light
    // one along with a dark brand colour. accentInk also stays as it is, because it differs from
    // brand.
    return QNPalette {
        .background = qnRgb(0.991, 0.987, 0.975),
        .foreground = qnRgb(0.082, 0.065, 0.052),
        .surface = qnRgb(0.98, 0.951, 0.903),
        .card = qnRgb(0.998, 0.993, 0.982),
        .primary = qnRgb(0.082, 0.065, 0.052),
        .primaryForeground = qnRgb(0.991, 0.987, 0.975),
        .secondary = qnRgb(0.945, 0.948, 0.953),
        .muted = qnRgb(0.952, 0.954, 0.96),
        .mutedForeground = qnRgb(0.39, 0.347, 0.313),
        .accent = qnRgb(0.938, 0.941, 0.949),
        .border = qnRgb(0.858, 0.842, 0.817),
        .hairline = qnRgb(0.913, 0.893, 0.862),
        .input = qnRgb(0.853, 0.857, 0.868),
        .brand = qnRgb(0.954, 0.731, 0.147),
        .brandForeground = qnRgb(0.082, 0.065, 0.052),
        .brandSoft = qnRgb(0.996, 0.932, 0.758),
        .accentInk = qnRgb(0.66, 0.227, 0),
        .toneInk = qnRgb(0.069, 0.086, 0.123),
        .destructive = qnRgb(0.874, 0.133, 0.147),
        .success = qnRgb(0, 0.601, 0.339),
        .warning = qnRgb(0.896, 0.62, 0.131),
        .radius = 16,
        .displayWeight = 400,
        .displayTracking = -0.02,
        .accentItalic = true,
        .displaySerif = true,
        .accentSerif = true,
        .textSerif = false,
        .displayFont = QStringLiteral("Instrument Serif"),
        .accentFont = QStringLiteral("Instrument Serif"),
        .textFont = QStringLiteral("Geist"),
        .sansFont = QStringLiteral("Geist"),
        .monoFont = QStringLiteral("Geist Mono"),
        .displayLowercase = true,
        .uiLowercase = true,
        .isDark = false,
    };
}

// Uses the same brand, brandSoft, radius and type settings as makeEditorialDark(), but here
// accentInk equals brand, so withBrand() changes the accent run in this preset and not in the dark
// one.
QNPalette makeGallery()
{
    // One fill for surface, secondary, muted and accent; changing it shifts all four together.
    const QColor tone = qnRgb(0.937, 0.902, 0.851);
    // The three strokes are the foreground colour at 0.12, 0.08 and 0.16 opacity, so they darken
    // whatever they cross. The border over the background's red gives 0.12 * 0.114 + 0.88 * 0.969,
    // about 0.866.
    return QNPalette {
        .background = qnRgb(0.969, 0.945, 0.91),
        .foreground = qnRgb(0.114, 0.086, 0.067),
        .surface = tone,
        .card = qnRgb(0.984, 0.969, 0.945),
        .primary = qnRgb(0.114, 0.086, 0.067),
        .primaryForeground = qnRgb(0.969, 0.945, 0.91),
        .secondary = tone,
        .muted = tone,
        .mutedForeground = qnRgb(0.42, 0.373, 0.329),
        .accent = tone,
        .border = qnRgb(0.114, 0.086, 0.067, 0.12),
        .hairline = qnRgb(0.114, 0.086, 0.067, 0.08),
        .input = qnRgb(0.114, 0.086, 0.067, 0.16),
        .brand = qnRgb(0.769, 0.349, 0.184),
        .brandForeground = qnRgb(1, 0.973, 0.945),
        .brandSoft = qnRgb(0.953, 0.863, 0.804),
        .accentInk = qnRgb(0.769, 0.349, 0.184),
        .toneInk = qnRgb(0.09, 0.067, 0.051),
        .destructive = qnRgb(0.874, 0.133, 0.147),
        .success = qnRgb(0, 0.601, 0.339),
        .warning = qnRgb(0.896, 0.62, 0.131),
        .radius = 20,
        .displayWeight = 800,
        .displayTracking = -0.038,
        .accentItalic = true,
        .displaySerif = false,
        .accentSerif = false,
        .textSerif = false,
        .displayFont = QStringLiteral("Figtree"),
        .accentFont = QStringLiteral("Figtree"),
        .textFont = QStringLiteral("Newsreader"),
        .sansFont = QStringLiteral("Figtree"),
        .monoFont = QStringLiteral("Geist Mono"),
        .displayLowercase = true,
        .uiLowercase = true,
        .isDark = false,
    };
}

} // namespace

// The components are narrowed to float because that is what QColor::fromRgbF() takes in Qt 6.
// Colours that must compare equal, such as accentInk and brand, should be built from the same
// literals.
QColor qnRgb(double red, double green, double blue, double opacity)
{
    return QColor::fromRgbF(float(red), float(green), float(blue), float(opacity));
}

// Function-local statics: built once on first use, thread-safe, never changed.
const QNPalette& QNPalette::base()
{
    static const QNPalette p = makeBase();
    return p;
}
const QNPalette& QNPalette::baseDark()
{
    static const QNPalette p = makeBaseDark();
    return p;
}
const QNPalette& QNPalette::paper()
{
    static const QNPalette p = makePaper();
    return p;
}
const QNPalette& QNPalette::ink()
{
    static const QNPalette p = makeInk();
    return p;
}
const QNPalette& QNPalette::hearth()
{
    static const QNPalette p = makeHearth();
    return p;
}
const QNPalette& QNPalette::signal()
{
    static const QNPalette p = makeSignal();
    return p;
}
const QNPalette& QNPalette::gallery()
{
    static const QNPalette p = makeGallery();
    return p;
}
const QNPalette& QNPalette::editorialDark()
{
    static const QNPalette p = makeEditorialDark();
    return p;
}

QNPalette QNPalette::withBrand(
    const QColor& brandColor, std::optional<QColor> foregroundColor, std::optional<QColor> soft) const
{
    // Works on a copy, so the shared presets stay untouched and calls can be chained.
    QNPalette result = *this;
    // Both names are fields of this palette, not of the copy, so the test sees the old brand
    // wherever it stands. The comparison is on the stored colour values: paper() has equal ones
    // and its accentInk follows, signal() does not and keeps its own.
    if (accentInk == brand)
        result.accentInk = brandColor;
    result.brand = brandColor;
    if (foregroundColor)
        result.brandForeground = *foregroundColor;
    if (soft) {
        result.brandSoft = *soft;
    } else {
        QColor derived = brandColor;
        // Replaces the alpha instead of scaling it, so a brand colour passed at 0.5 opacity still
        // gives a tint of 0.12 in a light palette, not 0.06.
        derived.setAlphaF(isDark ? 0.14f : 0.12f);
        result.brandSoft = derived;
    }
    return result;
}

QNPalette QNPalette::of(const QWidget* widget)
{
    // Starts at the widget itself, so a container finds its own palette first and a nested
    // container overrides an outer one. parentWidget() also crosses window borders, so a dialog
    // with a parent takes the parent's palette. A null widget skips the loop and gets base().
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(paletteProperty);
        // property() returns an invalid QVariant for a name that was never set, which means the
        // search must go on upwards.
        if (value.isValid())
            return value.value<QNPalette>();
    }
    return base();
}

QEvent::Type qnThemeChangeEventType()
{
    // registerEventType() reserves a new number on each call, so the result is kept in a static.
    // Without it, sender and receiver would compare different types and the theme event would go
    // unrecognised.
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

// The event must not be null. A new parent counts because QNPalette::of() climbs the parents, so
// moving a widget can change its result without any call to qnTheme().
bool qnIsThemeEvent(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Show:
    case QEvent::Polish:
    case QEvent::StyleChange:
        return true;
    default:
        // The type number is assigned at run time, so it cannot be a case label and is compared
        // here.
        return event->type() == qnThemeChangeEventType();
    }
}

// Stores first and notifies last: the events are delivered synchronously, and a receiver calling
// QNPalette::of() must already find the new palette. Widgets added later need no second call for
// their lookup, since they reach the property through their parents.
void qnTheme(QWidget* container, const QNPalette& palette)
{
    if (!container)
        return;
    QNFonts::registerFonts();
    container->setProperty(paletteProperty, QVariant::fromValue(palette));

    // Plain Qt widgets inside take the same tint, text colour, background and scheme.
    QPalette qt = container->palette();
    // Each group gets the full set of colours, so a window that loses focus keeps its look. Roles
    // not set here keep what the container's palette already had.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        qt.setColor(group, QPalette::Window, palette.background);
        qt.setColor(group, QPalette::WindowText, palette.foreground);
        qt.setColor(group, QPalette::Base, palette.card);
        qt.setColor(group, QPalette::AlternateBase, palette.surface);
        qt.setColor(group, QPalette::Text, palette.foreground);
        qt.setColor(group, QPalette::Button, palette.secondary);
        qt.setColor(group, QPalette::ButtonText, palette.foreground);
        qt.setColor(group, QPalette::Highlight, palette.brand);
        qt.setColor(group, QPalette::HighlightedText, palette.brandForeground);
        qt.setColor(group, QPalette::Link, palette.brand);
        qt.setColor(group, QPalette::PlaceholderText, palette.mutedForeground);
        qt.setColor(group, QPalette::ToolTipBase, palette.card);
        qt.setColor(group, QPalette::ToolTipText, palette.foreground);
        // Light should not be darker than Button, which is secondary. In the dark presets card is
        // darker than secondary, so secondary itself is used; in light palettes card is the
        // brighter one.
        qt.setColor(group, QPalette::Light, palette.isDark ? palette.secondary : palette.card);
        qt.setColor(group, QPalette::Mid, palette.border);
        // In a dark palette the border is lighter than the background, so the background has to
        // serve as the shadow colour.
        qt.setColor(group, QPalette::Dark, palette.isDark ? palette.background : palette.border);
    }
    const QColor disabledText = palette.mutedForeground;
    // Must follow the loop, which has just given the Disabled group the normal foreground for
    // these three roles.
    qt.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    qt.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    qt.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    container->setPalette(qt);
    // Makes Qt fill the container with the Window colour before its paint event; a plain child
    // QWidget would otherwise let its parent show through.
    container->setAutoFillBackground(true);

    QFont font = container->font();
    font.setFamilies({palette.sansFont});
    // A pixel size replaces any point size in the font, so the text does not scale with the
    // screen's logical DPI. Weight and style are kept from the container's font.
    font.setPixelSize(16);
    container->setFont(font);

    // Every kit widget inside re-reads its palette.
    QEvent changed(qnThemeChangeEventType());
    QCoreApplication::sendEvent(container, &changed);
    // findChildren() is recursive by default, so deeper descendants are reached as well. A nested
    // container with its own palette is notified too, but still finds its own property first.
    for (QWidget* child : container->findChildren<QWidget*>()) {
        QEvent childChanged(qnThemeChangeEventType());
        QCoreApplication::sendEvent(child, &childChanged);
    }
    // The container may be a plain QWidget that ignores the theme event, so its repaint is
    // requested directly.
    container->update();
}

} // namespace QuillonUI
