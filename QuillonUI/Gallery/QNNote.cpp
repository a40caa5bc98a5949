/*
 * Supplies QNTextView with a single run in a faded palette colour.
 */
#include "QuillonUI/Gallery/QNNote.h"

#include "QuillonUI/Components/QNTypography.h"

namespace QuillonUI {

QNNote::QNNote(const QString& text, QWidget* parent)
    : QNTextView(parent)
    , text_(text)
{
    refresh();
}

QList<QNTextView::Run> QNNote::makeRuns(const QNPalette& p) const
{
    QColor colour = p.mutedForeground;
    // Multiplied rather than set, so a muted colour that is already translucent fades further.
    colour.setAlphaF(colour.alphaF() * 0.85f);
    return {{text_, qnFont(p.displayFont, 13), colour}};
}

} // namespace QuillonUI

#include "moc_QNNote.cpp"
