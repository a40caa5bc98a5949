#include "app/Shell/ScrollPositionKeeper.h"

#include <QScrollBar>

#include <algorithm>

namespace Ferrowind {

ScrollPositionKeeper::ScrollPositionKeeper(QScrollBar* bar)
    : QObject(bar)
    , bar_(bar)
    , wanted_(bar->value())
{
    connect(bar, &QScrollBar::rangeChanged, this, &ScrollPositionKeeper::rangeChanged);
    connect(bar, &QScrollBar::valueChanged, this, &ScrollPositionKeeper::valueChanged);
}

void ScrollPositionKeeper::rangeChanged(int minimum, int maximum)
{
    // The bar emits its new range before it bounds its value again: the keeper bounds it first, to
    // the remembered position or as near to it as the new range allows, and keeps remembering it.
    const int target = std::clamp(wanted_, minimum, maximum);
    if (bar_->value() == target)
        return;
    restoring_ = true;
    bar_->setValue(target);
    restoring_ = false;
}

void ScrollPositionKeeper::valueChanged(int value)
{
    if (!restoring_)
        wanted_ = value;
}

} // namespace Ferrowind

#include "moc_ScrollPositionKeeper.cpp"
