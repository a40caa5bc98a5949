/*
 * Reports the width of the whole text on one line as its preferred size, while word wrap stays on
 * for narrower layouts.
 */
#include "app/Shell/WrapWhenNarrowLabel.h"

namespace Ferrowind {

WrapWhenNarrowLabel::WrapWhenNarrowLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

QSize WrapWhenNarrowLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    const int width = fontMetrics().horizontalAdvance(text()) + margins.left() + margins.right() + 2;
    return {width, heightForWidth(width)};
}

} // namespace Ferrowind

#include "moc_WrapWhenNarrowLabel.cpp"
