#include "QuillonUI/Components/QNStyledText.h"

namespace QuillonUI {

QNStyledText::QNStyledText(const QString& text, Style style, Transform transform, QWidget* parent)
    : QNTextView(parent)
    , m_text(text)
    , m_style(std::move(style))
    , m_transform(std::move(transform))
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
    return {{m_transform ? m_transform(palette, m_text) : m_text, font, color}};
}

} // namespace QuillonUI
