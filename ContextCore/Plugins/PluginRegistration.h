#pragma once

#include <optional>
#include <string>

namespace ContextCore {

// One record of a plugin in Claude's installation registry.
struct PluginRegistration {
    std::string path; // the install path, standardised
    std::string scope; // "user", "project", "local" or "managed"
    std::optional<std::string> project; // the project path exactly as the registry writes it

    // Path, scope and project run together; a missing project and an empty one give the same id.
    std::string id() const { return path + scope + project.value_or(""); }

    friend bool operator==(const PluginRegistration&, const PluginRegistration&) = default;
};

} // namespace ContextCore
