#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace Ferrowind {

// What the projects screen's folder chooser does with the folder the user picked: it searches for
// the folder's resolved path and hands discovery that path alone. Handing it the link as well would
// find the same files twice, once under each path.
struct ChosenProjectFolder {
    std::filesystem::path chosen;
    std::string resolvedPath;
    std::vector<std::filesystem::path> roots;

    friend bool operator==(const ChosenProjectFolder&, const ChosenProjectFolder&) = default;

    // Resolves what exists of the path and keeps the rest as given.
    static ChosenProjectFolder from(const std::filesystem::path& chosen);
};

} // namespace Ferrowind
