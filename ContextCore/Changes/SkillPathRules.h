#pragma once

#include "ContextCore/Changes/SkillLibraryError.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>

namespace ContextCore {

// The checks a path or a SKILL.md text passes before the skill library manager reads or changes
// anything there. Stateless; the path checks look at the file system each time and change nothing.
//
// `home` is the home folder: links in the folders at and above it belong to the system's layout
// (/home may be a link to /var/home) and are not refused for paths below it.
namespace SkillPathRules {

// The largest SKILL.md text that passes `validate` and that the manager edits.
inline constexpr std::size_t maximumDocumentBytes = 262'144;

// Folders already seen not to be links during one walk, so it does not look at every ancestor of
// every entry again.
using VerifiedFolders = std::unordered_set<std::string>;

// A normalised absolute path with no protected name and no symbolic link on the way. A place that
// does not exist yet passes when the part of it that exists has no links. With `verified`, folders
// in it are not looked at again, and folders found to be no links are added to it.
SkillLibraryResult<void> safePath(
    const std::filesystem::path& path, std::string_view home, VerifiedFolders* verified = nullptr);

// safePath, and not in agent-config's area nor owned by a plugin or the system.
SkillLibraryResult<void> writable(const std::filesystem::path& path, std::string_view home);

// A SKILL.md text: UTF-8 under 256 KiB with a closed front matter naming the skill.
SkillLibraryResult<void> validate(std::string_view text);

// One name inside a folder being walked: not "." or "..", UTF-8, and not a protected name.
SkillLibraryResult<void> checkName(std::string_view name);

// A credential or configuration name (".ssh", ".env.local", "server.pem", …), in any case.
bool isProtectedName(std::string_view component);

// The refusal for a symbolic link found at `path`.
SkillLibraryError linkRefusal(const std::string& path);

} // namespace SkillPathRules

} // namespace ContextCore
