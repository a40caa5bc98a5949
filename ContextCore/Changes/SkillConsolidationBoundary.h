#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ContextCore {

// Keeps a skill copy inside a git checkout independent: a consolidation may not make one checkout
// depend on a folder outside it. Stateless; reads the file system each time.
namespace SkillConsolidationBoundary {

inline constexpr std::string_view refusal
    = "Independent repository or worktree copy. Replacing it with an external link would make this checkout "
      "depend on another location. Keep it independent; migrate shared ownership separately.";

// The nearest folder above the item (links resolved) that holds an entry named ".git", a folder or,
// as in a linked worktree, a file. The root folder itself is never examined.
std::optional<std::string> repositoryRoot(std::string_view path);

// None when `duplicate` may be replaced by a link to `canonical`: it lies in no checkout, or in the
// same one as `canonical`. Otherwise the refusal sentence.
std::optional<std::string> reason(std::string_view duplicate, std::string_view canonical);

} // namespace SkillConsolidationBoundary

} // namespace ContextCore
