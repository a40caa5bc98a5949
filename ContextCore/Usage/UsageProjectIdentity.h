#pragma once

// Short and long labels of a usage project: an absolute folder path, or Claude Code's encoded
// project-folder name (a text beginning with "-").

#include <optional>
#include <string>
#include <string_view>

namespace ContextCore::UsageProjectIdentity {

// An encoded name gives its last two pieces joined by "-" ("-Users-me-work-app" → "work-app"); a path
// its last component ("/Users/me/app/" → "app", "/" → "/"). Nothing is resolved against the process's
// folder: "" stays "", "app/x" gives "x".
std::string name(std::string_view project);

// "No project identity recorded", "Claude project slug · " + the encoded name, or the path unchanged.
std::string detail(const std::optional<std::string>& project);

} // namespace ContextCore::UsageProjectIdentity
