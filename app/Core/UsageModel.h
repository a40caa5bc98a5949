#pragma once

#include <QObject>

namespace Ferrowind {

// The model's part for local usage history (the agents' logs read through ccusage, and Devin's database). The usage
// report, its selections and the usage operations join here with local usage history. Confined to the main thread; a
// change signal fires only when its value really changes.
class UsageModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The usage read is running.
    bool isUsageLoading() const { return isUsageLoading_; }
    void setIsUsageLoading(bool value);
    // Devin's usage database is being read.
    bool isDevinLoading() const { return isDevinLoading_; }
    void setIsDevinLoading(bool value);

signals:
    void isUsageLoadingChanged();
    void isDevinLoadingChanged();

private:
    bool isUsageLoading_ = false;
    bool isDevinLoading_ = false;
};

} // namespace Ferrowind
