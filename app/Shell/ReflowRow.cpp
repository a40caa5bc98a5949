#include "app/Shell/ReflowRow.h"

#include <QBoxLayout>
#include <QEvent>
#include <QResizeEvent>
#include <QSpacerItem>

#include <algorithm>

namespace Ferrowind {

namespace {

int heightAt(const QWidget* widget, int width)
{
    return widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height();
}

} // namespace

ReflowRow::ReflowRow(QWidget* first, QWidget* second, Spacing spacing, QWidget* parent)
    : QWidget(parent)
    , first_(first)
    , second_(second)
    , spacing_(spacing)
{
    // The row itself has no layout: Qt would then ask the layout, not the row, for its
    // height-for-width. The parts live on an inner widget that always fills the row.
    inner_ = new QWidget(this);
    box_ = new QBoxLayout(QBoxLayout::LeftToRight, inner_);
    box_->setContentsMargins(0, 0, 0, 0);
    // A part whose size hint changes (a longer count) may change the arrangement and the height.
    first_->installEventFilter(this);
    second_->installEventFilter(this);
    gap_ = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    box_->addWidget(first_);
    box_->addItem(gap_);
    box_->addWidget(second_);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    arrange(true);
}

int ReflowRow::wideWidth() const
{
    const int gap = spacing_.flexibleGap >= 0 ? spacing_.flexibleGap + spacing_.wide : 0;
    return first_->sizeHint().width() + spacing_.wide + gap + second_->sizeHint().width();
}

bool ReflowRow::fitsOnOneLine(int width) const
{
    return wideWidth() <= width;
}

QSize ReflowRow::sizeHint() const
{
    return {wideWidth(), std::max(first_->sizeHint().height(), second_->sizeHint().height())};
}

QSize ReflowRow::minimumSizeHint() const
{
    const int width = std::max(first_->minimumSizeHint().width(), second_->minimumSizeHint().width());
    return {width, first_->minimumSizeHint().height() + spacing_.narrow + second_->minimumSizeHint().height()};
}

int ReflowRow::heightForWidth(int width) const
{
    if (fitsOnOneLine(width))
        return std::max(first_->sizeHint().height(), heightAt(second_, second_->sizeHint().width()));
    return heightAt(first_, width) + spacing_.narrow + heightAt(second_, width);
}

void ReflowRow::arrange(bool wide)
{
    wide_ = wide;
    if (wide) {
        box_->setDirection(QBoxLayout::LeftToRight);
        box_->setSpacing(spacing_.wide);
        box_->setAlignment(first_, Qt::AlignVCenter);
        box_->setAlignment(second_, Qt::AlignVCenter);
        if (spacing_.flexibleGap >= 0)
            gap_->changeSize(spacing_.flexibleGap, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
        else
            gap_->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        // Without a flexible gap the first part (a search field) grows up to its maximum width
        // first; what is left goes to the second part.
        box_->setStretch(0, spacing_.flexibleGap >= 0 ? 0 : 1);
        box_->setStretch(2, 0);
    } else {
        box_->setDirection(QBoxLayout::TopToBottom);
        box_->setSpacing(0);
        gap_->changeSize(0, spacing_.narrow, QSizePolicy::Fixed, QSizePolicy::Fixed);
        box_->setAlignment(first_, Qt::AlignLeft);
        box_->setAlignment(second_, spacing_.naturalWidthWhenStacked ? Qt::AlignLeft : Qt::Alignment());
        box_->setStretch(2, 0);
    }
    box_->invalidate();
    updateGeometry();
}

bool ReflowRow::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == first_ || watched == second_) && event->type() == QEvent::LayoutRequest) {
        const bool wide = fitsOnOneLine(width());
        if (wide != wide_)
            arrange(wide);
        updateGeometry();
    }
    return QWidget::eventFilter(watched, event);
}

void ReflowRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    inner_->setGeometry(rect());
    const bool wide = fitsOnOneLine(event->size().width());
    if (wide != wide_)
        arrange(wide);
}

} // namespace Ferrowind

#include "moc_ReflowRow.cpp"
