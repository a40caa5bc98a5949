/*
 * Holds the paragraph's text and rebuilds its single run through refresh() when the text is set,
 * with font and ink taken from the palette passed in.
 */
#include "QuillonUI/Components/QNLede.h"

#include "QuillonUI/Components/QNTypography.h"

namespace QuillonUI {

QNLede::QNLede(const QString& text, QWidget* parent)
    : QNTextView(parent)
    , text_(text)
{
    refresh();
}

void QNLede::setText(const QString& text)
{
    text_ = text;
    refresh();
}

QList<QNTextView::Run> QNLede::makeRuns(const QNPalette& p) const
{
    return {{text_, qnFont(p.textFont, 19), p.mutedForeground}};
}

} // namespace QuillonUI

#include "moc_QNLede.cpp"
