#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace ContextCore {

// The one place that decides where Ferrowind keeps its caches, stores and history folders:
// $XDG_DATA_HOME/Ferrowind when that is an absolute path, else ~/.local/share/Ferrowind.
std::filesystem::path supportFolder(const std::filesystem::path& home, const std::optional<std::string>& xdgDataHome);

// The same, reading XDG_DATA_HOME from the process environment.
std::filesystem::path supportFolder(const std::filesystem::path& home);

} // namespace ContextCore
