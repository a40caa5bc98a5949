#pragma once

#include <filesystem>
#include <vector>

namespace Ferrowind {

class FerrowindModel;

// The folders beyond the home folder where the skill library may change skills: every root the
// last discovery looked at, the skill locations the user added and the chosen working folder. What
// the screens hand to SkillLibraryManager::setChangeableFolders.
std::vector<std::filesystem::path> changeableSkillFolders(const FerrowindModel& model);

} // namespace Ferrowind
