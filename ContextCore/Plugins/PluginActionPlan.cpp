/*
 * Composes the preview's consequence text from the plan's action and owner; scope, paths and
 * arguments don't change the wording.
 */
#include "ContextCore/Plugins/PluginActionPlan.h"

namespace ContextCore {

std::string PluginActionPlan::explanation() const
{
    // Uninstall is settled first because its wording depends on the owner. What falls through is
    // disable or enable, told apart by one test near the end.
    if (action == PluginAction::uninstall) {
        if (owner == AgentRuntime::claude)
            return "Claude will uninstall this registration and preserve persistent plugin data. Other scopes are "
                   "not selected. Reinstallation may require network access; cache retention is controlled by "
                   "Claude.";
        return "Codex will uninstall this plugin and remove its local cache. Reinstallation may require network "
               "access and the original version may no longer be available. This cannot be undone by Ferrowind.";
    }
    return std::string("Claude will ") + (action == PluginAction::disable ? "disable" : "enable")
        + " this plugin in the selected scope. Cached files stay on disk. New sessions may be required. You can "
          "use the opposite action to change this setting again.";
}

} // namespace ContextCore
