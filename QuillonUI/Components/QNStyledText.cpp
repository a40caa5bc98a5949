#include "QuillonUI/Components/QNStyledText.h"

namespace QuillonUI {

QNStyledText::QNStyledText(const QString& text, Style style, QWidget* parent)
    : QNTextView(parent)
    , m_text(text)
    , m_style(std::move(style))
{
    refresh();
}

void QNStyledText::setText(const QString& text)
{
    m_text = text;
    refresh();
}

QList<QNTextView::Run> QNStyledText::makeRuns(const QNPalette& palette) const
{
    const auto [font, color] = m_style(palette);
    return {{m_text, font, color}};
}

} // namespace QuillonUI
