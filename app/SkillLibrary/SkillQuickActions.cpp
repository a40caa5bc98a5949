/*
 * Builds menu entries as data, each pairing its texts with a callable that receives the library
 * state when it runs, and carries out the flows behind some of them. Folder flows ask the state's
 * chooser first and stop at the first missing answer. An import then goes through the state's
 * perform, while adding a location stores the folder and rescans. The history is read in the
 * state's jobs, and its outcome is written back to the state.
 */
#include "app/SkillLibrary/SkillQuickActions.h"

#include "app/Core/FerrowindModel.h"
#include "app/Core/SkillLocationList.h"
#include "app/SkillLibrary/SkillGuide.h"
#include "app/SkillLibrary/SkillLibraryState.h"

#include "ContextCore/Changes/SkillLibraryError.h"

#include <QFile>

#include <algorithm>
#include <memory>

namespace Ferrowind {

namespace {

// Sets the mode only when it differs, so choosing the entry while already in that mode makes no
// call to the setter.
void switchSkillsMode(SkillLibraryState& state, SkillsMode mode)
{
    NavigationModel& navigation = state.model().navigation();
    if (navigation.skillsMode() != mode)
        navigation.setSkillsMode(mode);
}

// Gives no path both when the state has no chooser and when the chooser returns none, so callers
// handle the two alike. The test must come before the call, because calling an empty std::function
// throws.
std::optional<std::filesystem::path> choose(const SkillLibraryState& state, const QString& message)
{
    const SkillLibraryState::FolderChooser& chooser = state.folderChooser();
    if (!chooser)
        return std::nullopt;
    return chooser(message);
}

} // namespace

SkillQuickAction SkillQuickActions::cleanUpDuplicates()
{
    return {QStringLiteral("clean up duplicates"), QStringLiteral("Clean up duplicates"),
        [](SkillLibraryState& state) { state.openOrganization(SkillOrganizationAction::cleanup); }};
}

std::vector<SkillQuickAction> SkillQuickActions::moreEntries()
{
    return {
        {QStringLiteral("manage plugins\u2026"), QStringLiteral("Manage plugins\u2026"),
            [](SkillLibraryState& state) { state.managePlugins(); }},
        {QStringLiteral("create skill\u2026"), QStringLiteral("Create skill\u2026"),
            [](SkillLibraryState& state) { state.setShowCreate(true); }},
        {QStringLiteral("import skill\u2026"), QStringLiteral("Import skill\u2026"),
            [](SkillLibraryState& state) { importFolder(state); }},
        {QStringLiteral("search locations\u2026"), QStringLiteral("Search locations\u2026"),
            [](SkillLibraryState& state) { state.setShowLocations(true); }},
        {QStringLiteral("review overlap and scope\u2026"), QStringLiteral("Review overlap and scope\u2026"),
            [](SkillLibraryState& state) { switchSkillsMode(state, SkillsMode::cleanup); }},
        {QStringLiteral("history & undo\u2026"), QStringLiteral("History & undo\u2026"),
            [](SkillLibraryState& state) { showHistory(state); }},
        {QStringLiteral("refresh"), QStringLiteral("Refresh"),
            [](SkillLibraryState& state) { state.refreshLibrary(); }},
        {QStringLiteral("help"), QStringLiteral("Help"), [](SkillLibraryState& state) { SkillGuide::open(state); }},
    };
}

bool SkillQuickActions::available(const SkillLibraryState& state)
{
    return !state.working() && !state.folderLoading();
}

std::vector<SkillQuickAction> SkillQuickActions::folderMenu(const std::vector<ContextCore::AIContextProject>& projects)
{
    std::vector<SkillQuickAction> entries {
        {QStringLiteral("all folders"), QStringLiteral("All folders"),
            [](SkillLibraryState& state) { state.setWorkingFolder(QString()); }},
        {QStringLiteral("choose folder\u2026"), QStringLiteral("Choose folder\u2026"),
            [](SkillLibraryState& state) {
                if (const auto folder = choose(state, QStringLiteral("Choose where you work")))
                    state.setWorkingFolder(pathText(*folder));
            }},
    };
    // Caps the project entries: 25 projects give 20 of them, 22 entries with the two fixed ones,
    // while 3 projects give 3.
    const std::size_t shown = std::min(projects.size(), static_cast<std::size_t>(maximumProjects));
    for (std::size_t index = 0; index < shown; ++index) {
        const QString name = QString::fromStdString(projects[index].name);
        const QString path = QString::fromStdString(projects[index].path);
        const QString title = name + QStringLiteral(" \u00B7 ") + path;
        // The path is captured by value, so the entry still works after the project list passed in
        // is gone.
        entries.push_back({title, title, [path](SkillLibraryState& state) { state.setWorkingFolder(path); }});
    }
    return entries;
}

// An empty string stands for no chosen folder; it is the value that the "all folders" entry sets.
QString SkillQuickActions::folderText(const QString& workingFolder)
{
    return workingFolder.isEmpty() ? QStringLiteral("All folders") : workingFolder;
}

void SkillQuickActions::showHistory(SkillLibraryState& state)
{
    using History = ContextCore::SkillLibraryManager::Result<ContextCore::SkillChangeHistory>;
    SkillLibraryState* shown = &state;
    // The job captures the shared manager, which keeps it alive while the read runs. The stop
    // token is not used, so a read that has started runs to its end.
    state.jobs().run<History>({
        .work = [manager = state.sharedManager()](std::stop_token) { return manager->history(); },
        .apply =
            [shown](History& history) {
                if (history)
                    shown->setShowHistory(true);
                else
                    shown->setError(QString::fromStdString(errorDescription(history.error())));
            },
    });
}

bool SkillQuickActions::importFolder(SkillLibraryState& state)
{
    // Both folders are asked for before anything is stored, so cancelling the second question
    // leaves the locations untouched.
    const auto source = choose(state, QStringLiteral("Choose one skill folder containing SKILL.md"));
    if (!source)
        return false;
    const auto parent
        = choose(state, QStringLiteral("Choose the destination skills directory (for example ~/.agents/skills)"));
    if (!parent)
        return false;
    // Remembered before the manager looks at it: a refused import still adds the location.
    rememberLocation(*parent);
    // Both paths are copied into the callable, which therefore does not depend on this function's
    // locals.
    return state.perform([source = *source, parent = *parent](ContextCore::SkillLibraryManager& manager) {
        return manager.prepareImport(source, parent);
    });
}

bool SkillQuickActions::addLocation(SkillLibraryState& state)
{
    const auto folder = choose(state, QStringLiteral("Choose a skill folder or a directory containing skills"));
    if (!folder)
        return false;
    rememberLocation(*folder);
    // Comes after the folder is stored; the other order would start the rescan from the old list.
    state.refreshLibrary();
    return true;
}

bool SkillQuickActions::rememberLocation(const std::filesystem::path& folder)
{
    return SkillLocationList::remember(pathText(folder));
}

QString SkillQuickActions::pathText(const std::filesystem::path& folder)
{
    // decodeName applies Qt's file-name decoding to the path's own bytes. On POSIX systems
    // native() yields a std::string, the type that fromStdString takes.
    return QFile::decodeName(QByteArray::fromStdString(folder.native()));
}

} // namespace Ferrowind
