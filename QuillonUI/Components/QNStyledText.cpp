/*
 * Shows one string as a single run, asking its callbacks for font, colour and final wording
 * whenever runs are made for a palette.
 */
#include "QuillonUI/Components/QNStyledText.h"

namespace QuillonUI {

QNStyledText::QNStyledText(const QString& text, Style style, Transform transform, QWidget* parent)
    : QNTextView(parent)
    , text_(text)
    , style_(std::move(style))
    , transform_(std::move(transform))
{
    refresh();
}

void QNStyledText::setText(const QString& text)
{
    text_ = text;
    refresh();
}

QList<QNTextView::Run> QNStyledText::makeRuns(const QNPalette& palette) const
{
    const auto [font, color] = style_(palette);
    // Without a transform the text passes unchanged; text_ itself keeps the original.
    return {{transform_ ? transform_(palette, text_) : text_, font, color}};
}

} // namespace QuillonUI

#include "moc_QNStyledText.cpp"
