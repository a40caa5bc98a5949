#pragma once

#include "ContextCore/Plugins/PluginAction.h"
#include "ContextCore/Skills/AgentRuntime.h"
#include "ContextCore/Support/UUID.h"

#include <string>
#include <vector>

namespace ContextCore {

// A previewed owner command, held in memory until it is applied once.
struct PluginActionPlan {
    UUID id;
    AgentRuntime owner = AgentRuntime::claude;
    std::string pluginKey;
    PluginAction action = PluginAction::disable;
    std::string scope; // "user" for Codex; the registration's scope for Claude
    std::string workingDirectory; // the home folder, or the project of a project or local registration
    std::string executable; // the owner's tool, links resolved
    std::vector<std::string> arguments;

    // The consequence text shown in the preview.
    std::string explanation() const;

    friend bool operator==(const PluginActionPlan&, const PluginActionPlan&) = default;
};

} // namespace ContextCore
