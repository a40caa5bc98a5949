#pragma once

#include <QObject>

namespace Ferrowind {

// The model's part for local telemetry. The telemetry snapshot, its history and the telemetry read join here with
// telemetry. Confined to the main thread; a change signal fires only when its value really changes.
class TelemetryModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The telemetry read is running.
    bool isTelemetryLoading() const { return isTelemetryLoading_; }
    void setIsTelemetryLoading(bool value);

signals:
    void isTelemetryLoadingChanged();

private:
    bool isTelemetryLoading_ = false;
};

} // namespace Ferrowind
