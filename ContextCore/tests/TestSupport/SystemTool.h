#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace ContextCore::Testing {

// The machine's own program `name` (git, node), for fixtures that link to it or run it: looked up
// on PATH, then in `fallbackFolders`. A missing program fails the calling test.
std::filesystem::path systemTool(std::string_view name,
    const std::vector<std::filesystem::path>& fallbackFolders = {"/usr/local/bin", "/usr/bin", "/bin"});

} // namespace ContextCore::Testing
