#pragma once

#include "app/Core/FerrowindAppUpdates.h"

#include <QPointer>

#include <chrono>

class QTimer;

namespace Ferrowind {

class FerrowindModel;

// The application's updates object: knows the model and builds the idle test from it, the
// change counter and the open windows.
class AppUpdates : public FerrowindAppUpdates {
    Q_OBJECT
public:
    using FerrowindAppUpdates::FerrowindAppUpdates;

    // Starts the gate once, fed by a timer every `activity` (one second by default). The model is
    // held weakly: once it is gone the application counts as busy for good.
    void start(FerrowindModel* model, std::chrono::milliseconds activity = std::chrono::seconds(1));

    // The raw idle test: no running model work, no change being applied, no modal window and no
    // window-modal sheet open.
    static bool applicationIsIdle(const FerrowindModel* model);

private:
    QPointer<FerrowindModel> model;
    QTimer* timer = nullptr;
    FerrowindIdleStream* stream = nullptr;
};

} // namespace Ferrowind
