/*
 * Keeps three sheets in step with the state's flags: refresh closes a sheet whose flag is down,
 * opens one whose flag is up, and a sheet that the user finishes lowers its own flag again. The
 * static handlers take what a sheet hands back, lower the flag and pass the file work to the
 * state's perform, which only prepares a plan. Each sheet is held by a QPointer, which turns null
 * when the dialog is destroyed, so a later refresh can open a new one.
 */
#include "app/SkillLibrary/SkillLibrarySheetHost.h"

#include "app/Core/FerrowindModel.h"
#include "app/Core/SkillLocationList.h"
#include "app/SkillLibrary/SkillCreateSheet.h"
#include "app/SkillLibrary/SkillLibraryState.h"
#include "app/SkillLibrary/SkillLocationsSheet.h"
#include "app/SkillLibrary/SkillQuickActions.h"
#include "app/SkillLibrary/SkillShareSheet.h"

#include "ContextCore/Changes/SkillLibraryManager.h"

namespace Ferrowind {

namespace {

// Closes a sheet that the state no longer asks for; it is forgotten first, so that its closing
// does not read as the user's dismissal.
template <typename Sheet> void closeSheet(QPointer<Sheet>& sheet)
{
    // The raw pointer is needed because the member is cleared before close(), whose finished
    // signal compares the two. Callers test that the sheet is there.
    Sheet* old = sheet;
    sheet = nullptr;
    old->close();
}

} // namespace

SkillLibrarySheetHost::SkillLibrarySheetHost(SkillLibraryState& state, QWidget* window)
    : QObject(window)
    , state_(state)
    , window_(window)
{
}

SkillLibrarySheetHost::~SkillLibrarySheetHost()
{
    // The sheets read the state, which goes with the screen.
    delete create_.data();
    delete share_.data();
    delete locations_.data();
}

SkillCreateSheet* SkillLibrarySheetHost::createSheet() const
{
    return create_;
}

SkillShareSheet* SkillLibrarySheetHost::shareSheet() const
{
    return share_;
}

SkillLocationsSheet* SkillLibrarySheetHost::locationsSheet() const
{
    return locations_;
}

void SkillLibrarySheetHost::refresh()
{
    const SkillLibraryState::FolderChooser& chooser = state_.folderChooser();
    if (create_ && !state_.showCreate())
        closeSheet(create_);
    if (state_.showCreate() && !create_) {
        // Every presentation starts from the defaults.
        auto* sheet
            = new SkillCreateSheet([this](const std::filesystem::path& parent, const QString& name,
                                       const std::string& document) { createSkill(state_, parent, name, document); },
                chooser, window_->window());
        // Stored before present(), so that a refresh during the presentation finds the sheet and
        // opens no second one.
        create_ = sheet;
        // The first test fails for a sheet that closeSheet has forgotten, the second when a
        // handler has already lowered the flag.
        connect(sheet, &QDialog::finished, this, [this, sheet] {
            if (create_ == sheet && state_.showCreate())
                state_.setShowCreate(false);
        });
        sheet->present();
    }

    const auto& sharing = state_.sharingSkill();
    // When the skill changes from one to another while the sheet is open, this closes the old
    // sheet and clears share_, and the next test opens the new one in the same call.
    if (share_ && (!sharing || sharing->id != shareID_))
        closeSheet(share_);
    if (sharing && !share_) {
        // Copied because shareSkill empties the state's optional before it uses the skill; a
        // reference into that optional would dangle.
        const ContextCore::SkillRecord skill = *sharing;
        auto* sheet = new SkillShareSheet(
            skill,
            [this, skill](
                const std::filesystem::path& destination, const std::optional<std::filesystem::path>& project) {
                shareSkill(state_, skill, destination, project);
            },
            chooser, window_->window());
        share_ = sheet;
        shareID_ = skill.id;
        connect(sheet, &QDialog::finished, this, [this, sheet] {
            if (share_ == sheet && state_.sharingSkill())
                state_.setSharingSkill(std::nullopt);
        });
        sheet->present();
    }

    if (locations_ && !state_.showLocations())
        closeSheet(locations_);
    if (state_.showLocations() && !locations_) {
        auto* sheet = new SkillLocationsSheet(
            state_, [this] { SkillQuickActions::addLocation(state_); },
            [this](const QString& folder) { stopScanning(state_, folder); }, window_->window());
        locations_ = sheet;
        connect(sheet, &QDialog::finished, this, [this, sheet] {
            if (locations_ == sheet && state_.showLocations())
                state_.setShowLocations(false);
        });
        sheet->present();
    }
}

bool SkillLibrarySheetHost::createSkill(
    SkillLibraryState& state, const std::filesystem::path& parent, const QString& name, const std::string& document)
{
    state.setShowCreate(false);
    SkillQuickActions::rememberLocation(parent);
    // The values are captured by copy because the operation runs on a worker after this returns.
    // False means that other work was under way and nothing was prepared.
    return state.perform([parent, name = name.toStdString(), document](ContextCore::SkillLibraryManager& manager) {
        return manager.prepareCreate(parent, name, document);
    });
}

bool SkillLibrarySheetHost::shareSkill(SkillLibraryState& state, const ContextCore::SkillRecord& skill,
    const std::filesystem::path& destination, const std::optional<std::filesystem::path>& project)
{
    state.setSharingSkill(std::nullopt);
    // The discovery folders skip a project already among them. No discovery starts here.
    if (project)
        state.model().navigation().addExtraRoots({SkillQuickActions::pathText(*project)});
    SkillQuickActions::rememberLocation(destination);
    return state.perform(
        [skill = std::filesystem::path(skill.id), destination](
            ContextCore::SkillLibraryManager& manager) { return manager.prepareLink(skill, destination); });
}

void SkillLibrarySheetHost::stopScanning(SkillLibraryState& state, const QString& folder)
{
    // The folder is forgotten before the rescan starts, so that the scan does not still find it in
    // the list.
    SkillLocationList::forget(folder);
    state.refreshLibrary();
}

} // namespace Ferrowind

#include "moc_SkillLibrarySheetHost.cpp"
