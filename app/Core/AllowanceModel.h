#pragma once

#include <QObject>

namespace Ferrowind {

// The model's part for provider allowances (what is left on the user's accounts). The allowance receipts and the
// allowance checks join here with provider allowances. Confined to the main thread; a change signal fires only when its
// value really changes.
class AllowanceModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // An allowance check is running.
    bool isQuotaLoading() const { return isQuotaLoading_; }
    void setIsQuotaLoading(bool value);

signals:
    void isQuotaLoadingChanged();

private:
    bool isQuotaLoading_ = false;
};

} // namespace Ferrowind
