/*
 * Keeps the latest telemetry reading, its history and a loading flag, each stored through
 * ModelField::assign together with the signal that announces it. Nothing here starts a read or
 * writes to the store: callers take reader() and the shared store to a worker thread, then bring
 * the results back through the setters on the main thread.
 */
#include "app/Core/TelemetryModel.h"

#include "app/Core/ModelField.h"

namespace Ferrowind {

using ModelField::assign;

TelemetryModel::TelemetryModel(TelemetrySetup setup, QObject* parent)
    : QObject(parent)
    , grafanaBaseURL_(std::move(setup.grafanaBaseURL))
    , snapshotStore_(std::make_shared<const ContextCore::TelemetrySnapshotStore>(
          std::move(setup.storeDirectory), std::move(setup.storeClock)))
{
}

void TelemetryModel::setTelemetry(ContextCore::ObservabilitySnapshot value)
{
    assign(this, telemetry_, std::move(value), &TelemetryModel::telemetryChanged);
}

void TelemetryModel::setTelemetryHistory(std::vector<ContextCore::ObservabilitySnapshot> value)
{
    assign(this, telemetryHistory_, std::move(value), &TelemetryModel::telemetryHistoryChanged);
}

void TelemetryModel::setIsTelemetryLoading(bool value)
{
    assign(this, isTelemetryLoading_, value, &TelemetryModel::isTelemetryLoadingChanged);
}

// The closure captures a copy of the address and not `this`, which is what lets a worker go on
// running it once the model is gone.
std::function<ContextCore::ObservabilitySnapshot(std::stop_token)> TelemetryModel::reader() const
{
    // A fresh client per reading over the loopback-only session, as every reading asks.
    return [baseURL = grafanaBaseURL_](
               std::stop_token stop) { return ContextCore::LocalObservabilityClient(baseURL).load(std::move(stop)); };
}

QString TelemetryModel::retentionFailure(const ContextCore::TelemetrySnapshotStoreError& error)
{
    return QStringLiteral("Telemetry was measured but could not be retained: ")
        + QString::fromStdString(errorDescription(error));
}

} // namespace Ferrowind

#include "moc_TelemetryModel.cpp"
