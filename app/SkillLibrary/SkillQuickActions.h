#pragma once

#include "ContextCore/Discovery/AIContextProject.h"

#include <QString>

#include <filesystem>
#include <functional>
#include <vector>

namespace Ferrowind {

class SkillLibraryState;

// One entry of a quick-action menu: its lower-case title, its accessibility label and what it does.
struct SkillQuickAction {
    QString title;
    QString accessibleName;
    std::function<void(SkillLibraryState&)> run;
};

// The skill library's quick actions and working-folder choices without a widget: the header's
// "clean up duplicates" and "More" entries, the "Folder" menu, the import of a skill folder, adding a
// skill location and remembering a change's destination as one. Folders are asked of the state's
// folder chooser; file changes only ever go through the state's previewed change road.
class SkillQuickActions {
public:
    // The "Folder" menu lists at most this many of the model's projects.
    static constexpr int maximumProjects = 20;

    // "clean up duplicates": the organization sheet for cleaning up duplicates.
    static SkillQuickAction cleanUpDuplicates();
    // The eight entries of "More", in menu order.
    static std::vector<SkillQuickAction> moreEntries();
    // The quick actions are offered only while no plan is being prepared and no folder is read.
    static bool available(const SkillLibraryState& state);

    // "all folders", "choose folder…", then the first twenty projects as "name · path".
    static std::vector<SkillQuickAction> folderMenu(const std::vector<ContextCore::AIContextProject>& projects);
    // The working folder's text beside the menu: the stored path, or "All folders".
    static QString folderText(const QString& workingFolder);

    // "history & undo…": reads the history away from the main thread; the sheet opens once it could
    // be read, otherwise the failure becomes the screen's error. A screen gone meanwhile takes
    // nothing.
    static void showHistory(SkillLibraryState& state);
    // "import skill…": asks for the skill folder, then for the destination skills directory,
    // remembers the destination as a skill location and prepares the import for preview. A cancelled
    // chooser ends the flow there; false when nothing was prepared.
    static bool importFolder(SkillLibraryState& state);
    // The locations sheet's "add skill location…": asks for a folder, adds it to the skill
    // locations unless listed and rescans (also when it was listed); false when cancelled.
    static bool addLocation(SkillLibraryState& state);
    // Appends the folder's path to the skill locations unless listed; no rescan. Used by the import
    // and by the create and share flows.
    static bool rememberLocation(const std::filesystem::path& folder);
    // The folder's path as the chooser gave it, unchanged.
    static QString pathText(const std::filesystem::path& folder);
};

} // namespace Ferrowind
