#pragma once

// The core names an agent's headline values `signals`, which Qt's keyword macro would rewrite.
#pragma push_macro("signals")
#undef signals
#include "ContextCore/Telemetry/LocalObservabilityClient.h"
#include "ContextCore/Telemetry/ObservabilitySnapshot.h"
#include "ContextCore/Telemetry/TelemetrySnapshotStore.h"
#pragma pop_macro("signals")

#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace Ferrowind {

// Where the telemetry part reads and keeps its readings. The application uses the defaults; tests
// point it at a loopback stand-in and a fixture folder. No setting or environment variable changes it.
struct TelemetrySetup {
    std::string grafanaBaseURL = std::string(ContextCore::LocalObservabilityClient::defaultBaseURL);
    // None: the support folder.
    std::optional<std::filesystem::path> storeDirectory;
    ContextCore::TelemetrySnapshotStore::Clock storeClock = ContextCore::TelemetrySnapshotStore::systemClock();
};

// The model's part for local telemetry: the latest reading, the retained history and the flag of a
// running check, plus the history store and the stack's address that the model's operations use on
// worker threads. Fields are confined to the main thread; a change signal fires only when its value
// really changes.
class TelemetryModel : public QObject {
    Q_OBJECT
public:
    explicit TelemetryModel(TelemetrySetup setup = {}, QObject* parent = nullptr);

    // The last reading kept; at first the reading in which nothing was verified.
    const ContextCore::ObservabilitySnapshot& telemetry() const { return telemetry_; }
    void setTelemetry(ContextCore::ObservabilitySnapshot value);
    // The retained history as the store last returned it, oldest first.
    const std::vector<ContextCore::ObservabilitySnapshot>& telemetryHistory() const { return telemetryHistory_; }
    void setTelemetryHistory(std::vector<ContextCore::ObservabilitySnapshot> value);
    // The telemetry read of refreshTelemetry() is running.
    bool isTelemetryLoading() const { return isTelemetryLoading_; }
    void setIsTelemetryLoading(bool value);

    // For worker threads: one reading of the stack (never fails; a stop ends its requests at once)
    // and the serialised history store. Both may outlive this object while a worker still runs.
    std::function<ContextCore::ObservabilitySnapshot(std::stop_token)> reader() const;
    const std::shared_ptr<const ContextCore::TelemetrySnapshotStore>& snapshotStore() const { return snapshotStore_; }

    // The sentence shown when a reading was taken but could not be kept.
    static QString retentionFailure(const ContextCore::TelemetrySnapshotStoreError& error);

signals:
    void telemetryChanged();
    void telemetryHistoryChanged();
    void isTelemetryLoadingChanged();

private:
    const std::string grafanaBaseURL_;
    const std::shared_ptr<const ContextCore::TelemetrySnapshotStore> snapshotStore_;
    ContextCore::ObservabilitySnapshot telemetry_ = ContextCore::ObservabilitySnapshot::unavailable();
    std::vector<ContextCore::ObservabilitySnapshot> telemetryHistory_;
    bool isTelemetryLoading_ = false;
};

} // namespace Ferrowind
