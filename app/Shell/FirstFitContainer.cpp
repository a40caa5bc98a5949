#include "app/Shell/FirstFitContainer.h"

#include <QEvent>
#include <QResizeEvent>

#include <algorithm>

namespace Ferrowind {

FirstFitContainer::FirstFitContainer(QWidget* parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void FirstFitContainer::addArrangement(QWidget* arrangement)
{
    arrangement->setParent(this);
    arrangement->installEventFilter(this);
    arrangement->hide();
    arrangements_.append(arrangement);
    updateGeometry();
    arrange();
}

namespace {

// A widget's ideal width: its size hint, kept within its own minimum and maximum.
int idealWidth(const QWidget* widget)
{
    return std::clamp(widget->sizeHint().width(), widget->minimumWidth(), widget->maximumWidth());
}

} // namespace

int FirstFitContainer::indexForWidth(int width) const
{
    for (int i = 0; i < arrangements_.size(); ++i) {
        if (idealWidth(arrangements_[i]) <= width)
            return i;
    }
    return static_cast<int>(arrangements_.size()) - 1;
}

int FirstFitContainer::heightOf(const QWidget* arrangement, int width)
{
    if (arrangement->hasHeightForWidth())
        return arrangement->heightForWidth(width);
    return std::clamp(arrangement->sizeHint().height(), arrangement->minimumHeight(), arrangement->maximumHeight());
}

QSize FirstFitContainer::sizeHint() const
{
    if (arrangements_.isEmpty())
        return {0, 0};
    const int width = idealWidth(arrangements_.first());
    return {width, heightOf(arrangements_.first(), width)};
}

QSize FirstFitContainer::minimumSizeHint() const
{
    if (arrangements_.isEmpty())
        return {0, 0};
    // As narrow as the last arrangement allows; as low as the lowest arrangement at its own ideal
    // width. The real height comes from heightForWidth once the width is known, so this minimum must
    // not force the tallest, narrowest arrangement on a window.
    int height = QWIDGETSIZE_MAX;
    for (const QWidget* arrangement : arrangements_)
        height = std::min(height, heightOf(arrangement, std::max(idealWidth(arrangement), 1)));
    return {arrangements_.last()->minimumSizeHint().width(), height};
}

int FirstFitContainer::heightForWidth(int width) const
{
    const int index = indexForWidth(width);
    return index < 0 ? 0 : heightOf(arrangements_[index], width);
}

void FirstFitContainer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

bool FirstFitContainer::event(QEvent* event)
{
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        arrange();
    }
    return QWidget::event(event);
}

bool FirstFitContainer::eventFilter(QObject* watched, QEvent* event)
{
    // A hidden arrangement does not tell its parent when its hint changes; listen to it directly.
    if (event->type() == QEvent::LayoutRequest && arrangements_.contains(watched)) {
        updateGeometry();
        arrange();
    }
    return QWidget::eventFilter(watched, event);
}

void FirstFitContainer::arrange()
{
    const int index = indexForWidth(width());
    for (int i = 0; i < arrangements_.size(); ++i) {
        if (i != index)
            arrangements_[i]->hide();
    }
    if (index >= 0) {
        QWidget* shown = arrangements_[index];
        shown->setGeometry(0, 0, width(), height());
        shown->show();
    }
    if (index != current_) {
        current_ = index;
        emit arrangementChanged(index);
    }
}

} // namespace Ferrowind

#include "moc_FirstFitContainer.cpp"
