#pragma once

#include <QWidget>

namespace Ferrowind {

class FerrowindModel;
class RefreshContinuityBanner;

// Where a context screen shows its refresh continuity banner: the banner while the model is
// loading, nothing (and no room) otherwise. The banner is replaced only when the refresh changes.
class RefreshBannerSlot : public QWidget {
    Q_OBJECT
public:
    explicit RefreshBannerSlot(QWidget* parent = nullptr);

    void update(const FerrowindModel& model);
    RefreshContinuityBanner* banner() const { return banner_; }

private:
    RefreshContinuityBanner* banner_ = nullptr;
};

} // namespace Ferrowind
