/*
 * Places two widgets side by side or stacked, with a rule between them, according to the width.
 * Each resize compares the new width with sideBySideWidth() and passes the answer to arrange(),
 * which changes direction, spacing and size limits together.
 */
#include "app/Usage/ChartAndBreakdown.h"

#include "app/Shell/FerrowindTheme.h"

#include <QBoxLayout>
#include <QResizeEvent>

#include <algorithm>

namespace Ferrowind {

namespace {

constexpr int breakdownWidth = 220;
constexpr int chartMinimumWidth = 330;

} // namespace

ChartAndBreakdown::ChartAndBreakdown(QWidget* chart, QWidget* breakdown, QWidget* parent)
    : QWidget(parent)
    , chart_(chart)
    , breakdown_(breakdown)
    , rule_(new QWidget)
    , layout_(new QBoxLayout(QBoxLayout::LeftToRight, this))
{
    layout_->setContentsMargins(0, 0, 0, 0);
    // Keeps the layout from forcing its own minimum on this widget, which must be able to shrink
    // far enough to stack.
    layout_->setSizeConstraint(QLayout::SetNoConstraint);
    rule_->setAutoFillBackground(true);
    QPalette palette = rule_->palette();
    palette.setColor(QPalette::Window, FerrowindTheme::line());
    rule_->setPalette(palette);
    layout_->addWidget(chart_, 1);
    layout_->addWidget(rule_);
    layout_->addWidget(breakdown_, 0, Qt::AlignTop);
    // sideBySide_ starts as false, so this call gets past the early return and sets the first
    // sizes.
    arrange(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

int ChartAndBreakdown::sideBySideWidth()
{
    // 330 + 18 + 1 + 18 + 220 = 587, so 587 is side by side and 586 stacks.
    return chartMinimumWidth + 18 + 1 + 18 + breakdownWidth;
}

QSize ChartAndBreakdown::minimumSizeHint() const
{
    return {0, layout_->totalHeightForWidth(std::max(1, width()))};
}

void ChartAndBreakdown::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange(event->size().width() >= sideBySideWidth());
}

void ChartAndBreakdown::arrange(bool sideBySide)
{
    if (sideBySide == sideBySide_)
        return;
    sideBySide_ = sideBySide;
    layout_->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    layout_->setSpacing(sideBySide ? 18 : 16);
    if (sideBySide) {
        rule_->setMinimumSize(1, 0);
        rule_->setMaximumSize(1, QWIDGETSIZE_MAX);
        rule_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        breakdown_->setFixedWidth(breakdownWidth);
        chart_->setMinimumWidth(chartMinimumWidth);
    } else {
        rule_->setMinimumSize(0, 1);
        rule_->setMaximumSize(QWIDGETSIZE_MAX, 1);
        rule_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Undoes setFixedWidth, which had set both the minimum and the maximum.
        breakdown_->setMinimumWidth(0);
        breakdown_->setMaximumWidth(QWIDGETSIZE_MAX);
        chart_->setMinimumWidth(0);
    }
    layout_->setAlignment(breakdown_, sideBySide ? Qt::AlignTop : Qt::Alignment());
    // The other arrangement has another height: the section lays out again.
    updateGeometry();
}

} // namespace Ferrowind
