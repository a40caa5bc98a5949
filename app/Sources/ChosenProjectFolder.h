#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace Ferrowind {

// What the projects screen's folder chooser does with the folder the user picked: it searches for
// the folder's resolved path and hands discovery the folder as chosen and, when a symbolic link
// leads to it, the resolved path too, so that the project discovery finds carries the searched path.
struct ChosenProjectFolder {
    std::filesystem::path chosen;
    std::string resolvedPath;
    std::vector<std::filesystem::path> roots;

    friend bool operator==(const ChosenProjectFolder&, const ChosenProjectFolder&) = default;

    // Resolves what exists of the path and keeps the rest as given.
    static ChosenProjectFolder from(const std::filesystem::path& chosen);
};

} // namespace Ferrowind
