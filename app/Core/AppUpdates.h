#pragma once

#include "app/Core/FerrowindAppUpdates.h"

#include <QPointer>

#include <chrono>
#include <optional>

class QTimer;

namespace Ferrowind {

class FerrowindModel;

// The application's updates object: knows the model and builds the idle test from it, the
// change counter and the open windows.
class AppUpdates : public FerrowindAppUpdates {
    Q_OBJECT
public:
    using FerrowindAppUpdates::FerrowindAppUpdates;

    // Starts the gate once. Each value of the activity publisher sends the idle test's answer into
    // the stream: a timer every `activity` (one second by default), or, with none, each call of
    // publishActivity(). The model is held weakly: once it is gone the application counts as busy
    // for good.
    void start(FerrowindModel* model,
        std::optional<std::chrono::milliseconds> activity = std::chrono::milliseconds(std::chrono::seconds(1)));
    // One value of the activity publisher; nothing before start().
    void publishActivity();

    // The raw idle test: no running model work, no change being applied, no modal window and no
    // window-modal sheet open.
    static bool applicationIsIdle(const FerrowindModel* model);

private:
    QPointer<FerrowindModel> model_;
    QTimer* timer_ = nullptr;
    FerrowindIdleStream* stream_ = nullptr;
};

} // namespace Ferrowind
