#pragma once

#include <array>
#include <string_view>

namespace ContextCore {

struct SkillRecord;

// Whether a skill lies in an archive folder. The cleanup planner skips such skills and the
// inventory answers leave them out, so the test lives with the skill records.
namespace SkillArchive {

// Folder names whose contents count as archived. "SkillHistory" is where the library manager keeps
// its backup copies.
inline constexpr std::array<std::string_view, 4> archiveFolderNames {
    "fleet-archive", "worktree-archive", "archives", "SkillHistory"};

// True when a folder above the skill folder (the path without its last two components) is an
// archive folder. Only the path text is read.
bool isArchivedPath(std::string_view path);

// True when the record's definition and every route to it lie under an archive folder.
bool isArchived(const SkillRecord& record);

} // namespace SkillArchive

} // namespace ContextCore
