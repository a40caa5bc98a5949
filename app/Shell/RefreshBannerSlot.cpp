/*
 * Holds at most one banner and decides at each update whether it stays, is replaced or goes. A
 * refresh is recognised by its start time and by whether an earlier report exists; while both
 * match, the banner is left alone and its clock runs on.
 */
#include "app/Shell/RefreshBannerSlot.h"

#include "app/Core/FerrowindModel.h"
#include "app/Shell/RefreshContinuityBanner.h"

#include <QVBoxLayout>

namespace Ferrowind {

RefreshBannerSlot::RefreshBannerSlot(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    hide();
}

void RefreshBannerSlot::update(const FerrowindModel& model)
{
    const bool loading = model.context().isLoading();
    const bool previous = model.context().discoveryReport().has_value();
    if (banner_ && loading && banner_->started() == model.context().loadStarted()
        && banner_->hasPreviousResults() == previous)
        return;
    // Deleting the banner also takes it out of the layout.
    delete banner_;
    banner_ = nullptr;
    // An empty slot would still take the column's spacing.
    setVisible(loading);
    if (!loading)
        return;
    banner_ = new RefreshContinuityBanner(model.context().loadStarted(), previous, this);
    layout()->addWidget(banner_);
}

} // namespace Ferrowind

#include "moc_RefreshBannerSlot.cpp"
