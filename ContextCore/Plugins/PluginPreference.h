#pragma once

#include <string>

namespace ContextCore {

// An explicit enable or disable of a plugin in one settings file.
struct PluginPreference {
    std::string path; // absolute path of the settings file; the identity
    bool enabled = false;

    const std::string& id() const { return path; }

    friend bool operator==(const PluginPreference&, const PluginPreference&) = default;
};

} // namespace ContextCore
