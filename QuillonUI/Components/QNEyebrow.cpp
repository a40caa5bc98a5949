#include "QuillonUI/Components/QNEyebrow.h"

#include "QuillonUI/Components/QNTypography.h"

namespace QuillonUI {

QNEyebrow::QNEyebrow(const QString& text, QWidget* parent)
    : QNTextView(parent)
    , m_text(text)
{
    refresh();
}

void QNEyebrow::setText(const QString& text)
{
    m_text = text;
    refresh();
}

QList<QNTextView::Run> QNEyebrow::makeRuns(const QNPalette& p) const
{
    return {{m_text, qnFont(p.displayFont, 13, QFont::DemiBold), p.brand}};
}

} // namespace QuillonUI
