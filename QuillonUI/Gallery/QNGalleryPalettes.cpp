/*
 * Derives two palettes by copying the given one and overwriting chosen entries, so whatever is not
 * assigned passes through. Both mark the result as dark, whatever the input was.
 */
#include "QuillonUI/Gallery/QNGalleryPalettes.h"

namespace QuillonUI {

namespace {
QColor whiteAt(double opacity)
{
    return qnRgb(1, 1, 1, opacity);
}
} // namespace

QNPalette qnShowcasePalette(const QNPalette& palette)
{
    QNPalette p = palette;
    // The only replaced entry that still follows the given palette.
    p.background = palette.toneInk;
    p.foreground = qnRgb(0.957, 0.922, 0.878);
    p.mutedForeground = qnRgb(0.706, 0.647, 0.588);
    p.border = whiteAt(0.12);
    p.hairline = whiteAt(0.08);
    p.brand = qnRgb(0.914, 0.541, 0.373);
    p.accentInk = qnRgb(0.561, 0.498, 0.439);
    p.isDark = true;
    return p;
}

QNPalette qnOverPhotoPalette(const QNPalette& palette)
{
    // Background, border and hairline stay as given here.
    QNPalette p = palette;
    p.foreground = whiteAt(1);
    p.mutedForeground = whiteAt(0.86);
    p.brand = qnRgb(1.0, 0.851, 0.761);
    p.accentInk = whiteAt(0.72);
    p.isDark = true;
    return p;
}

} // namespace QuillonUI
