#pragma once

#include "app/Core/BackgroundJobs.h"
#include "app/Core/SkillOrganizationAction.h"
#include "app/SkillLibrary/SkillLibraryIndex.h"

#include "ContextCore/Analysis/SkillActivitySummary.h"
#include "ContextCore/Changes/SkillChangePlan.h"
#include "ContextCore/Changes/SkillLibraryManager.h"
#include "ContextCore/Discovery/AIContextVocabulary.h"
#include "ContextCore/Skills/AgentRuntime.h"
#include "ContextCore/Skills/ExternalSkillSourceEvidence.h"
#include "ContextCore/Skills/InvocationMode.h"
#include "ContextCore/Skills/SkillCatalogSnapshot.h"
#include "ContextCore/Skills/SkillFolderContext.h"
#include "ContextCore/Skills/SkillOwnership.h"
#include "ContextCore/Skills/SkillRecord.h"
#include "ContextCore/Skills/SkillSortField.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Ferrowind {

class FerrowindModel;

QString displayText(SkillActivityFilter filter);

// Setting one opens the organization sheet for the action over the records.
struct SkillOrganizationRequest {
    QUuid id;
    SkillOrganizationAction action = SkillOrganizationAction::move;
    std::vector<ContextCore::SkillRecord> records;
};

// The skill library screen's state without a widget: the filters, marks, selection and working
// folder over the index of filtered and sorted records with its page of eight (SkillLibraryIndex),
// and the update rules that say when the index is reset. Widgets only read it and call its actions;
// every action finishes with the index, page and selection already corrected, then emits what
// changed.
//
// The record lists hold pointers into the model's catalog or working-folder context; a new catalog
// or context resets them before anything can read them again.
class SkillLibraryState : public QObject {
    Q_OBJECT
public:
    static constexpr int pageSize = SkillLibraryIndex::pageSize;
    // Stored settings; the search and the guide flag follow every change (the working folder is the
    // model's shared one).
    static constexpr const char* searchKey = "skillLibrarySearch";
    static constexpr const char* guideCompletedKey = "skillLibraryGuideCompleted";
    static constexpr const char* favoritesKey = "skillLibraryFavorites";
    static constexpr const char* tagsKey = "skillLibraryTags";

    // Reads the stored settings, the favourites and the tags; touches nothing else. The change
    // manager keeps its history in `historyFolder`, by default the support folder's SkillHistory.
    explicit SkillLibraryState(FerrowindModel& model, std::optional<std::filesystem::path> historyFolder = std::nullopt,
        QObject* parent = nullptr);
    ~SkillLibraryState() override;

    FerrowindModel& model() const { return model_; }
    ContextCore::SkillLibraryManager& manager() const { return *manager_; }
    // Shared with every running call, which keeps it alive when the screen goes first.
    const std::shared_ptr<ContextCore::SkillLibraryManager>& sharedManager() const { return manager_; }
    // For tests: a manager of their own (a subclass that watches the calls).
    void setManager(std::shared_ptr<ContextCore::SkillLibraryManager> manager);
    // The screen's jobs, a scope of the model's: the manager's calls, the source checks and the
    // history read. Tests may run them on the calling thread.
    BackgroundJobs& jobs() { return jobs_; }

    // Filters. Each setter that changes its value runs a view reset (index rebuilt, first page, no
    // selection, no document).
    const QString& query() const { return index_.filters().query; }
    void setQuery(const QString& value);
    const std::optional<ContextCore::SkillOwnership>& ownership() const { return index_.filters().ownership; }
    void setOwnership(std::optional<ContextCore::SkillOwnership> value);
    const std::optional<ContextCore::AgentRuntime>& agent() const { return index_.filters().agent; }
    // A named agent also becomes the model's telemetry agent.
    void setAgent(std::optional<ContextCore::AgentRuntime> value);
    const std::optional<std::string>& location() const { return index_.filters().location; }
    void setLocation(std::optional<std::string> value);
    const std::optional<ContextCore::AIContextScope>& scopeFilter() const { return index_.filters().scope; }
    void setScopeFilter(std::optional<ContextCore::AIContextScope> value);
    const std::optional<ContextCore::InvocationMode>& invocationFilter() const { return index_.filters().invocation; }
    void setInvocationFilter(std::optional<ContextCore::InvocationMode> value);
    ContextCore::SkillSortField sortField() const { return index_.filters().sortField; }
    void setSortField(ContextCore::SkillSortField value);
    bool ascending() const { return index_.filters().ascending; }
    void setAscending(bool value);
    bool favoriteOnly() const { return index_.filters().favoriteOnly; }
    void setFavoriteOnly(bool value);
    bool unresolvedSourcesOnly() const { return index_.filters().unresolvedSourcesOnly; }
    void setUnresolvedSourcesOnly(bool value);
    int activityWindow() const { return index_.filters().activityWindow; }
    void setActivityWindow(int days);
    SkillActivityFilter activityFilter() const { return index_.filters().activity; }
    void setActivityFilter(SkillActivityFilter value);

    // The location chosen on the map; none means no map restriction (an empty set keeps nothing).
    const std::optional<std::set<std::string>>& mapSkillIDs() const { return index_.filters().mapSkillIDs; }
    const std::optional<QString>& mapLocation() const { return index_.filters().mapLocation; }

    // Ticks, selection, page, inspector tab and document. None of these rebuilds the index.
    const std::set<std::string>& checked() const { return index_.checked(); }
    void setChecked(std::set<std::string> value);
    void setRecordChecked(const std::string& id, bool on);
    const std::optional<std::string>& selectedID() const { return index_.selectedID(); }
    void setSelectedID(std::optional<std::string> value);
    int page() const { return index_.page(); }
    void setPage(int value);
    const QString& tab() const { return tab_; }
    void setTab(const QString& value);
    const std::optional<QString>& document() const { return document_; }
    void setDocument(std::optional<QString> value);

    // Marks, written back whole to the settings on every change; they rebuild the index but keep
    // the page and the selection.
    const std::set<std::string>& favorites() const { return index_.favorites(); }
    void setFavorites(std::set<std::string> value);
    const std::map<std::string, QString>& tags() const { return index_.tags(); }
    void setTags(std::map<std::string, QString> value);

    // Derived data.
    const std::map<std::string, int>& duplicateCounts() const { return index_.duplicateCounts(); }
    const std::map<std::string, ContextCore::ExternalSkillSourceEvidence>& externalSources() const
    {
        return index_.externalSources();
    }
    void setExternalSources(std::map<std::string, ContextCore::ExternalSkillSourceEvidence> value);
    const std::optional<ContextCore::ExternalSkillSourceAudit>& sourceAudit() const { return sourceAudit_; }
    void setSourceAudit(std::optional<ContextCore::ExternalSkillSourceAudit> value);
    const std::optional<std::string>& checkingSourceID() const { return checkingSourceID_; }
    void setCheckingSourceID(std::optional<std::string> value);
    bool sourceAuditLoading() const { return sourceAuditLoading_; }
    void setSourceAuditLoading(bool value);

    // The working folder (empty: the whole catalog). A change restarts the folder task while shown.
    const QString& workingFolder() const { return workingFolder_; }
    void setWorkingFolder(const QString& value);
    bool folderLoading() const { return folderLoading_; }
    int folderRevision() const { return folderRevision_; }
    // The folder task restarts whenever this changes: the folder, "#", the revision.
    QString folderTaskIdentity() const;

    // Layout and guide.
    bool locationsExpanded() const { return locationsExpanded_; }
    void setLocationsExpanded(bool value);
    bool filtersOpen() const { return filtersOpen_; }
    void setFiltersOpen(bool value);
    bool guideOpen() const { return guideOpen_; }
    void setGuideOpen(bool value);
    int guideStep() const { return guideStep_; }
    void setGuideStep(int value);
    bool guideCompleted() const { return guideCompleted_; }
    void setGuideCompleted(bool value);
    bool searchFocused() const { return searchFocused_; }
    void setSearchFocused(bool value);
    // The width the screen's viewport offers; decides the selection follow-up.
    int usableWidth() const { return usableWidth_; }
    void setUsableWidth(int value) { usableWidth_ = value; }

    // Messages and the change flow.
    const std::optional<QString>& error() const { return error_; }
    void setError(std::optional<QString> value);
    const std::optional<QString>& notice() const { return notice_; }
    void setNotice(std::optional<QString> value);
    bool working() const { return working_; }
    void setWorking(bool value);
    const std::optional<ContextCore::SkillChangePlan>& plan() const { return plan_; }
    void setPlan(std::optional<ContextCore::SkillChangePlan> value);

    // The one road of a single-skill change. perform() clears the messages, prepares a plan with the
    // manager away from the main thread and then shows it (`plan`, the preview) or the refusal
    // (`error`). One change at a time: while a preparation or an application runs (`working`) it
    // does nothing and returns false.
    using Preparation = std::function<ContextCore::SkillLibraryManager::Result<ContextCore::SkillChangePlan>(
        ContextCore::SkillLibraryManager&)>;
    bool perform(Preparation operation);
    // The preview's cancel: the plan goes, nothing else changes.
    void cancelPlan();
    // The preview's apply, refused (false) without a plan, while working or while the model loads.
    // The plan goes at once; the update gate is held for the manager's apply; on success the
    // document is unloaded, the notice names the receipt and the library is refreshed, and
    // `working` falls when the rescan has ended; a failure becomes `error`. A screen that goes
    // meanwhile takes no result, but an applied change still makes the model rescan.
    bool applyPlan();

    // Sheets, for the dialogs that show them.
    bool editor() const { return editor_; }
    void setEditor(bool value);
    const QString& draft() const { return draft_; }
    void setDraft(const QString& value) { draft_ = value; }
    // Opens the editor on the selected skill's SKILL.md with the text; nothing without a selection.
    // The file is kept from here on, so a rescan that moves the selection meanwhile changes nothing.
    void openEditor(const QString& text);
    const std::optional<std::string>& editingPath() const { return editingPath_; }
    // "review changes": closes the editor and prepares the draft's edit of the file the editor was
    // opened on; false (the editor stays open) without one or while another change runs.
    bool reviewDraft();
    bool showCreate() const { return showCreate_; }
    void setShowCreate(bool value);
    const std::optional<ContextCore::SkillRecord>& sharingSkill() const { return sharingSkill_; }
    void setSharingSkill(std::optional<ContextCore::SkillRecord> value);
    bool showLocations() const { return showLocations_; }
    void setShowLocations(bool value);
    bool showHistory() const { return showHistory_; }
    void setShowHistory(bool value);
    const std::optional<SkillOrganizationRequest>& organizationRequest() const { return organizationRequest_; }
    void setOrganizationRequest(std::optional<SkillOrganizationRequest> value);
    // Opens the organization sheet for the action over the ticked records.
    void openOrganization(SkillOrganizationAction action);

    // The inspector's flow rules.
    // Owned locally and outside the outside manager's folders: only such a skill offers changes.
    static bool editableHere(const ContextCore::SkillRecord& record);
    // The star: adds or removes the id and stores the whole set.
    void toggleFavorite(const std::string& id);
    // The tags field: stores the text exactly as typed (an emptied field stays as "").
    void setTagText(const std::string& id, const QString& text);
    // Ticks every working record with the record's exact name or its content fingerprint, then
    // opens the cleanup over them.
    void compareCopies(const ContextCore::SkillRecord& record);
    // Asks the outside tools where the skill came from, in the working folder (else the home
    // folder), and stores the evidence under the record's id. One check at a time: false while one
    // runs.
    bool checkSource(const ContextCore::SkillRecord& record);

    // The Content tab's "read skill.md": reads at most 256 KiB of the record's SKILL.md into
    // `document` (a cut-short read also sets the truncation notice); a failure becomes `error`.
    void readDocument(const ContextCore::SkillRecord& record);
    // The Access tab's "Remove link: …": prepares moving the linked folder that holds the SKILL.md
    // the agent sees into the history.
    bool removeLink(const ContextCore::SkillExposure& exposure);

    // The management actions. loadEditor reads the SKILL.md (at most 256 KiB) into the editor; a
    // cut-short or failed read becomes `error` instead. updateFromFolder asks the folder chooser and
    // prepares replacing the skill's files with the chosen folder's (a cancelled chooser does
    // nothing); archive prepares moving the skill folder into the history.
    void loadEditor(const ContextCore::SkillRecord& record);
    bool updateFromFolder(const ContextCore::SkillRecord& record);
    bool archive(const ContextCore::SkillRecord& record);
    // Shows a modal chooser for one folder with the message; none when cancelled. The screen sets
    // the desktop's; tests set their own.
    using FolderChooser = std::function<std::optional<std::filesystem::path>(const QString& message)>;
    void setFolderChooser(FolderChooser chooser) { folderChooser_ = std::move(chooser); }
    const FolderChooser& folderChooser() const { return folderChooser_; }

    // Derived lists.
    // The working folder's records when a working folder is set (none until its context is held),
    // else the catalog's (none before the first scan).
    const std::vector<ContextCore::SkillRecord>& records() const;
    // `records` after the owner filter; the local filter also drops archived skills.
    std::vector<const ContextCore::SkillRecord*> ownedRecords() const;
    // The ticked records in `records` order, also those the filters hide.
    std::vector<const ContextCore::SkillRecord*> selectedRecords() const;
    const std::vector<const ContextCore::SkillRecord*>& indexedRecords() const { return index_.indexed(); }
    // Recomputes the index from the filters; changes nothing else.
    void rebuildIndex();
    // The last page index (0 without records), the page shown (`page` clamped) and the page count
    // (at least 1).
    int lastPage() const { return index_.lastPage(); }
    int shownPage() const { return index_.shownPage(); }
    int pageCount() const { return index_.pageCount(); }
    // The records of the shown page, at most eight.
    std::vector<const ContextCore::SkillRecord*> visible() const { return index_.visible(); }
    // The indexed record with the selected id, else the page's first record, else none.
    const ContextCore::SkillRecord* selection() const { return index_.selection(); }
    // The record's recorded activity in the window, for the agent filter and the working folder;
    // empty without a snapshot.
    ContextCore::SkillActivitySummary activity(const ContextCore::SkillRecord& record) const;
    // The first day of the activity window, "yyyy-MM-dd" in the system's zone; none for all history.
    std::optional<std::string> activityCutoff() const;
    static std::optional<std::string> activityCutoff(const QDateTime& now, int window);
    // The location menu's labels: every distinct exposure source of `records`, sorted.
    std::vector<std::string> locationChoices() const;
    bool hasActivitySnapshot() const;

    // Lifecycle. The screen calls appeared() on every real appearance: the first one runs the
    // records reset; each one takes over a pending hand-off and (re)starts the folder task.
    void appeared();
    // Cancels the folder task.
    void disappeared();
    bool isShown() const { return shown_; }
    // Reloads the working folder and asks the model to rescan the skills; the future finishes
    // when the rescan has ended.
    QFuture<void> refreshLibrary();

    // The location map's callbacks.
    void selectMapLocation(const QString& location, const std::set<std::string>& recordIDs);
    void reviewCopies(const std::set<std::string>& recordIDs);

    // Filter bar actions.
    void showAllLocations();
    void resetFilters();
    // Inventory answers actions.
    void showAgentSkills(ContextCore::AgentRuntime runtime);
    void backToLocalSkills();
    void managePlugins();
    // Ledger actions.
    void clickHeading(ContextCore::SkillSortField field);
    void selectPage();
    void clearChecked();
    void previousPage();
    void nextPage();

    // For tests: the clock of the activity window.
    void setClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

signals:
    // The index, the page or the selection changed (the ledger and the inspector redraw).
    void indexChanged();
    // A new record list was taken in (the answers and the map redraw).
    void recordsChanged();
    // A filter, the map location, the direction or the open state of the filters changed.
    void filtersChanged();
    // Ticks changed.
    void checkedChanged();
    // The inspected record's id changed (document emptied, tab back to "Overview").
    void selectionChanged();
    void messagesChanged();
    void folderLoadingChanged();
    // Guide, disclosures.
    void layoutChanged();
    void sheetsChanged();
    // Asks the screen to bring an identified part to the top ("skill-search", "skill-inspector").
    void scrollRequested(const QString& target);

private:
    // Observers run once per outermost action, after all its changes, in a fixed order.
    enum Pending : unsigned {
        none = 0,
        rebuild = 1U << 0,
        viewReset = 1U << 1,
        recordsReset = 1U << 2,
    };
    enum Emit : unsigned {
        indexSignal = 1U << 0,
        recordsSignal = 1U << 1,
        filtersSignal = 1U << 2,
        checkedSignal = 1U << 3,
        messagesSignal = 1U << 4,
        folderSignal = 1U << 5,
        layoutSignal = 1U << 6,
        sheetsSignal = 1U << 7,
    };
    class Batch;
    friend class Batch;
    void finishBatch();
    void filterChanged()
    {
        pending_ |= viewReset;
        emit_ |= filtersSignal;
    }
    // Sets one filter value; a change resets the view.
    template <class T> void setFilter(T SkillLibraryIndex::Filters::*field, T value);
    SkillLibraryIndex::ActivityProbe activityProbe() const;
    void clearMapLocation()
    {
        index_.filters().mapSkillIDs.reset();
        index_.filters().mapLocation.reset();
    }

    // `records`, shared with what holds them.
    SkillLibraryIndex::Records sharedRecords() const;
    void runRecordsReset();
    void runViewReset();
    void restartFolderTask();
    void folderTaskEnded();
    void takeHandOff();
    void storeFavorites() const;
    void storeTags() const;
    void setSelectedIDRaw(std::optional<std::string> value);
    void appliedChange(const ContextCore::SkillChangeReceipt& receipt);

    FerrowindModel& model_;
    std::shared_ptr<ContextCore::SkillLibraryManager> manager_;
    // The folder tasks; only the newest clears folderLoading.
    BackgroundJobs::Sequence folderTasks_;
    BackgroundJobs jobs_;
    std::shared_ptr<const std::optional<ContextCore::SkillCatalogSnapshot>> heldCatalog_;
    // The folder context as last heard of: the model frees a replaced one before it tells.
    std::shared_ptr<const std::optional<ContextCore::SkillFolderContext>> heldFolder_;
    std::function<QDateTime()> clock_ = [] { return QDateTime::currentDateTime(); };

    SkillLibraryIndex index_;
    bool locationsExpanded_ = false;
    std::optional<SkillOrganizationRequest> organizationRequest_;
    bool guideCompleted_ = false;
    bool guideOpen_ = false;
    int guideStep_ = 0;
    bool searchFocused_ = false;
    QString tab_ = QStringLiteral("Overview");
    std::optional<QString> document_;
    std::optional<ContextCore::SkillChangePlan> plan_;
    std::optional<QString> error_;
    std::optional<QString> notice_;
    bool working_ = false;
    bool filtersOpen_ = false;
    bool folderLoading_ = false;
    int folderRevision_ = 0;
    QString workingFolder_;
    bool editor_ = false;
    QString draft_;
    std::optional<std::string> editingPath_;
    FolderChooser folderChooser_;
    bool showCreate_ = false;
    std::optional<ContextCore::SkillRecord> sharingSkill_;
    bool showLocations_ = false;
    bool showHistory_ = false;
    std::optional<std::string> checkingSourceID_;
    std::optional<ContextCore::ExternalSkillSourceAudit> sourceAudit_;
    bool sourceAuditLoading_ = false;

    int usableWidth_ = 0;
    bool shown_ = false;
    bool appearedOnce_ = false;
    QFuture<void> folderTask_;
    // The activity snapshot's scan time last seen, to notice a new scan.
    std::optional<std::int64_t> activityScannedAt_;
    // The inspected record's id after the last action.
    std::optional<std::string> lastSelectionID_;

    int batchDepth_ = 0;
    unsigned pending_ = none;
    unsigned emit_ = 0;
};

} // namespace Ferrowind
