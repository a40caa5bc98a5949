#pragma once

#include "ContextCore/Plugins/PluginActionManager.h"
#include "app/Core/BackgroundJobs.h"

#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace Ferrowind {

// How an apply attempt ended: the result text (status and verdict) when the command ran and the
// rescan finished, and the failure message of the step that failed, if any. Both can be present
// when only recording the verdict failed.
struct PluginActionOutcome {
    std::optional<QString> result;
    std::optional<QString> failure;

    friend bool operator==(const PluginActionOutcome&, const PluginActionOutcome&) = default;
};

// Applies a previewed plan in detached jobs of `jobs`: raises ContextUpdateActivity for the owner
// command only, then rescans the plan's working folder, decides the verdict and records it in the
// receipt. Nothing here belongs to a widget: the command, the receipt and the counter run to their
// end when the sheet closes or the screen goes; only quitting stops them. `done` runs on the main
// thread once the attempt has ended; it must check for itself whether what it touches still exists.
void runPluginAction(BackgroundJobs& jobs, std::shared_ptr<ContextCore::PluginActionManager> manager,
    ContextCore::PluginActionPlan plan, ContextCore::PluginInventoryEntry entry, std::string registrationID,
    std::filesystem::path home, std::function<void(PluginActionOutcome)> done);

} // namespace Ferrowind
