#pragma once

#include <QObject>

namespace Ferrowind {

// The model's part for session time. The session-time snapshot, report, filter fields and their operations join here
// with session time. Confined to the main thread; a change signal fires only when its value really changes.
class SessionTimeModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Session time is being read.
    bool isSessionTimeLoading() const { return isSessionTimeLoading_; }
    void setIsSessionTimeLoading(bool value);

signals:
    void isSessionTimeLoadingChanged();

private:
    bool isSessionTimeLoading_ = false;
};

} // namespace Ferrowind
