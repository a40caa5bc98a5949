#include "QuillonUI/Components/QNLede.h"

#include "QuillonUI/Components/QNTypography.h"

namespace QuillonUI {

QNLede::QNLede(const QString& text, QWidget* parent)
    : QNTextView(parent)
    , m_text(text)
{
    refresh();
}

void QNLede::setText(const QString& text)
{
    m_text = text;
    refresh();
}

QList<QNTextView::Run> QNLede::makeRuns(const QNPalette& p) const
{
    return {{m_text, qnFont(p.textFont, 19), p.mutedForeground}};
}

} // namespace QuillonUI
