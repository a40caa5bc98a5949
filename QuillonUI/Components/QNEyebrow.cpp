/*
 * Keeps one string and calls refresh() whenever it is set; makeRuns() reads font and colour from
 * the palette it is given, so neither is stored.
 */
#include "QuillonUI/Components/QNEyebrow.h"

#include "QuillonUI/Components/QNTypography.h"

namespace QuillonUI {

QNEyebrow::QNEyebrow(const QString& text, QWidget* parent)
    : QNTextView(parent)
    , text_(text)
{
    refresh();
}

void QNEyebrow::setText(const QString& text)
{
    text_ = text;
    refresh();
}

QList<QNTextView::Run> QNEyebrow::makeRuns(const QNPalette& p) const
{
    return {{text_, qnFont(p.displayFont, 13, QFont::DemiBold), p.brand}};
}

} // namespace QuillonUI

#include "moc_QNEyebrow.cpp"
