/*
 * Holds the skill library screen's state and turns each change into one round of updates. A setter
 * typically opens a Batch, writes its value and marks in pending_ what to recompute and in emit_
 * which signals are due; when the outermost Batch closes, finishBatch does the strongest reset and
 * sends each due signal once. Records come from the held catalog, or from the held folder context
 * while a working folder is set, and the index points into them. Changing a skill takes two steps:
 * perform has the manager prepare a plan on a worker, then applyPlan applies it by id and rescans.
 */
#include "app/SkillLibrary/SkillLibraryState.h"

#include "app/Core/ContextUpdateActivity.h"
#include "app/Core/FerrowindModel.h"
#include "app/Core/SkillChangeFolders.h"
#include "app/Shell/ShellText.h"

#include "ContextCore/Audits/ExternalSkillSourceAudit.h"
#include "ContextCore/Audits/ManagedSkillHealth.h"
#include "ContextCore/Skills/SkillDocumentReader.h"
#include "ContextCore/Support/HomeFolder.h"
#include "ContextCore/Support/SupportFolder.h"

#include <QCalendar>
#include <QPointer>
#include <QSettings>
#include <QTimeZone>

#include <algorithm>
#include <utility>

namespace Ferrowind {

using ContextCore::AgentRuntime;
using ContextCore::InvocationMode;
using ContextCore::SkillOwnership;
using ContextCore::SkillRecord;

QString displayText(SkillActivityFilter filter)
{
    switch (filter) {
    case SkillActivityFilter::all:
        return QStringLiteral("All activity");
    case SkillActivityFilter::observed:
        return QStringLiteral("Observed");
    case SkillActivityFilter::noEvidence:
        return QStringLiteral("No evidence");
    }
    // Reached only for a value outside the enumeration; without a default case a compiler can warn
    // about an enumerator that is not handled.
    return {};
}

namespace {

QString key(const char* name)
{
    return QString::fromLatin1(name);
}

const std::vector<SkillRecord>& noRecords()
{
    // Static, so that references and unowned pointers to the empty list stay valid after the call.
    static const std::vector<SkillRecord> empty;
    return empty;
}

} // namespace

// Defers the observers to the end of the outermost action, so that an action that writes several
// filters resets the view once.
class SkillLibraryState::Batch {
public:
    explicit Batch(SkillLibraryState& state)
        : state_(state)
    {
        ++state_.batchDepth_;
    }
    // Running in the destructor makes early returns flush too. A nested Batch only lowers the
    // depth: setAgent inside resetFilters goes from 2 to 1, and the updates run when resetFilters
    // goes from 1 to 0.
    ~Batch()
    {
        if (--state_.batchDepth_ == 0)
            state_.finishBatch();
    }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

private:
    SkillLibraryState& state_;
};

SkillLibraryState::SkillLibraryState(
    FerrowindModel& model, std::optional<std::filesystem::path> historyFolder, QObject* parent)
    : QObject(parent)
    , model_(model)
    , manager_(std::make_shared<ContextCore::SkillLibraryManager>(
          historyFolder.value_or(ContextCore::supportFolder(ContextCore::currentHomeFolder()) / "SkillHistory")))
    , jobs_(BackgroundJobs::inside(model.jobs()))
    , heldCatalog_(model.context().sharedCatalog())
    , heldFolder_(model.skills().sharedSkillFolderContext())
{
    const QSettings settings;
    // Written straight into the filters: no Batch is opened here, so no signal goes out, and the
    // index stays unbuilt until the first appeared().
    index_.filters().query = settings.value(key(searchKey)).toString();
    guideCompleted_ = settings.value(key(guideCompletedKey), false).toBool();
    workingFolder_ = model_.workingFolder().skillWorkingFolder();
    // An INI file gives a one-entry list back as a plain string: toStringList() takes both.
    std::set<std::string> favorites;
    for (const QString& id : settings.value(key(favoritesKey)).toStringList())
        favorites.insert(id.toStdString());
    index_.setFavorites(std::move(favorites));
    // One map value, since ids hold "/" and would become INI groups as keys of their own.
    const QVariantMap storedTags = settings.value(key(tagsKey)).toMap();
    std::map<std::string, QString> tags;
    for (auto entry = storedTags.constBegin(); entry != storedTags.constEnd(); ++entry) {
        // Entries that are not strings are skipped rather than converted.
        if (entry.value().typeId() == QMetaType::QString)
            tags[entry.key().toStdString()] = entry.value().toString();
    }
    index_.setTags(std::move(tags));

    connect(&model_.context(), &ContextModel::catalogChanged, this, [this] {
        // The held pointer follows the model even when the catalog is not the source in use, so
        // that a later switch back from a folder finds the latest one.
        heldCatalog_ = model_.context().sharedCatalog();
        // Before the first appearance no reset is needed, since appeared() asks for one itself.
        if (workingFolder_.isEmpty() && appearedOnce_) {
            const Batch batch(*this);
            pending_ |= recordsReset;
        }
    });
    connect(&model_.skills(), &SkillsModel::skillFolderContextChanged, this, [this] {
        // The index may still hold the old one; whichever lets go last frees it on a worker.
        jobs_.dispose(std::exchange(heldFolder_, model_.skills().sharedSkillFolderContext()));
        if (!workingFolder_.isEmpty() && appearedOnce_) {
            const Batch batch(*this);
            pending_ |= recordsReset;
        }
    });
    connect(&model_.skillAnalysis(), &SkillAnalysisModel::skillActivityChanged, this, [this] {
        // The scan time stands for the snapshot: a signal that brings the same time, or still no
        // snapshot, causes no rebuild.
        const auto& snapshot = model_.skillAnalysis().skillActivity();
        const std::optional<std::int64_t> scannedAt
            = snapshot ? std::optional(snapshot->scannedAt.time_since_epoch().count()) : std::nullopt;
        if (scannedAt == activityScannedAt_)
            return;
        activityScannedAt_ = scannedAt;
        if (appearedOnce_) {
            const Batch batch(*this);
            // A rebuild rather than a view reset, so new activity data leaves the stored page and
            // selected id alone.
            pending_ |= rebuild;
        }
    });
    // Another screen that chooses the shared working folder moves this one too.
    connect(&model_.workingFolder(), &WorkingFolderModel::skillWorkingFolderChanged, this, [this] {
        // setWorkingFolder writes the value back to the model, but returns at once when it is
        // already the current one, which ends the exchange between the two.
        setWorkingFolder(model_.workingFolder().skillWorkingFolder());
        manager_->setChangeableFolders(changeableSkillFolders(model_));
    });
    // The manager changes skills only where the home folder, discovery or the user put them.
    manager_->setChangeableFolders(changeableSkillFolders(model_));
    connect(&model_.context(), &ContextModel::discoveryReportChanged, this,
        [this] { manager_->setChangeableFolders(changeableSkillFolders(model_)); });
    connect(&model_.context(), &ContextModel::isLoadingChanged, this, [this] { emit indexChanged(); });
    connect(&model_.context(), &ContextModel::lastErrorChanged, this, [this] { emit messagesChanged(); });
    // Seeded with the snapshot already there, so that a later signal for the same scan is not
    // taken for a new one.
    if (const auto& snapshot = model_.skillAnalysis().skillActivity())
        activityScannedAt_ = snapshot->scannedAt.time_since_epoch().count();
}

void SkillLibraryState::setManager(std::shared_ptr<ContextCore::SkillLibraryManager> manager)
{
    // Jobs already running hold their own pointer to the earlier manager and finish with it. The
    // new one must not be null and has to be given the changeable folders before it is used.
    manager_ = std::move(manager);
    manager_->setChangeableFolders(changeableSkillFolders(model_));
}

SkillLibraryState::~SkillLibraryState()
{
    // An apply in progress is not stopped here: applyPlan starts it detached, and its callback
    // checks whether this object still exists.
    folderTask_.cancel();
}

void SkillLibraryState::finishBatch()
{
    ++batchDepth_; // setters called by the observers join this round
    // Records reset includes the view reset, which includes the rebuild.
    if (pending_ & recordsReset)
        runRecordsReset();
    else if (pending_ & viewReset)
        runViewReset();
    else if (pending_ & rebuild) {
        rebuildIndex();
        emit_ |= indexSignal;
    }
    pending_ = none;

    // Compares the record in effect, not the stored id. With no selected id, turning the page
    // makes another record the selection, and the document text read for the old one must go.
    const std::optional<std::string> shownID = index_.selectionID();
    const bool selectionMoved = shownID != lastSelectionID_;
    if (selectionMoved) {
        lastSelectionID_ = shownID;
        document_.reset();
        tab_ = QStringLiteral("Overview");
        emit_ |= indexSignal;
    }
    // Lowered before the signals go out, so a setter called by a slot runs a complete round of its
    // own, nested in this one.
    --batchDepth_;

    // Copied and cleared first: bits set by such a nested round belong to that round and must not
    // be lost or sent twice.
    const unsigned signals_ = emit_;
    emit_ = 0;
    if (signals_ & recordsSignal)
        emit recordsChanged();
    if (signals_ & filtersSignal)
        emit filtersChanged();
    if (signals_ & indexSignal)
        emit indexChanged();
    if (signals_ & checkedSignal)
        emit checkedChanged();
    // Sent after indexChanged, which is also marked whenever the selection moves.
    if (selectionMoved)
        emit selectionChanged();
    if (signals_ & messagesSignal)
        emit messagesChanged();
    if (signals_ & folderSignal)
        emit folderLoadingChanged();
    if (signals_ & layoutSignal)
        emit layoutChanged();
    if (signals_ & sheetsSignal)
        emit sheetsChanged();
}

// ---- Filters ------------------------------------------------------------------------------------

template <class T> void SkillLibraryState::setFilter(T SkillLibraryIndex::Filters::*field, T value)
{
    T& current = index_.filters().*field;
    // An equal value ends here, so choosing the same filter again does not throw away the page and
    // the selection.
    if (value == current)
        return;
    const Batch batch(*this);
    current = std::move(value);
    filterChanged();
}

void SkillLibraryState::setQuery(const QString& value)
{
    if (value == query())
        return;
    const Batch batch(*this);
    index_.filters().query = value;
    // Each accepted query is stored at once, and the constructor reads it back at the next start.
    QSettings().setValue(key(searchKey), value);
    filterChanged();
}

void SkillLibraryState::setOwnership(std::optional<SkillOwnership> value)
{
    setFilter(&SkillLibraryIndex::Filters::ownership, value);
}

void SkillLibraryState::setAgent(std::optional<AgentRuntime> value)
{
    if (value == agent())
        return;
    // Does not go through setFilter because the choice also moves the model's agent; the shared
    // Batch keeps both in one round.
    const Batch batch(*this);
    index_.filters().agent = value;
    // Emptying the filter leaves the model's agent alone.
    if (value && model_.navigation().selectedTelemetryRuntime() != *value)
        model_.navigation().setSelectedTelemetryRuntime(*value);
    filterChanged();
}

void SkillLibraryState::setLocation(std::optional<std::string> value)
{
    setFilter(&SkillLibraryIndex::Filters::location, std::move(value));
}

void SkillLibraryState::setScopeFilter(std::optional<ContextCore::AIContextScope> value)
{
    setFilter(&SkillLibraryIndex::Filters::scope, value);
}

void SkillLibraryState::setInvocationFilter(std::optional<InvocationMode> value)
{
    setFilter(&SkillLibraryIndex::Filters::invocation, value);
}

void SkillLibraryState::setSortField(ContextCore::SkillSortField value)
{
    setFilter(&SkillLibraryIndex::Filters::sortField, value);
}

void SkillLibraryState::setAscending(bool value)
{
    setFilter(&SkillLibraryIndex::Filters::ascending, value);
}

void SkillLibraryState::setFavoriteOnly(bool value)
{
    setFilter(&SkillLibraryIndex::Filters::favoriteOnly, value);
}

void SkillLibraryState::setUnresolvedSourcesOnly(bool value)
{
    setFilter(&SkillLibraryIndex::Filters::unresolvedSourcesOnly, value);
}

void SkillLibraryState::setActivityWindow(int days)
{
    setFilter(&SkillLibraryIndex::Filters::activityWindow, days);
}

void SkillLibraryState::setActivityFilter(SkillActivityFilter value)
{
    setFilter(&SkillLibraryIndex::Filters::activity, value);
}

// ---- Selection and marks ------------------------------------------------------------------------

void SkillLibraryState::setChecked(std::set<std::string> value)
{
    if (value == checked())
        return;
    const Batch batch(*this);
    index_.setChecked(std::move(value));
    // Ticks take no part in filtering or sorting, so signals are enough and no rebuild is marked.
    emit_ |= checkedSignal | indexSignal;
}

void SkillLibraryState::setRecordChecked(const std::string& id, bool on)
{
    // Works on a copy, so that setChecked can compare it with the current ticks and stay silent
    // when nothing changed.
    std::set<std::string> next = checked();
    if (on)
        next.insert(id);
    else
        next.erase(id);
    setChecked(std::move(next));
}

void SkillLibraryState::setSelectedIDRaw(std::optional<std::string> value)
{
    // Neither compares nor opens a Batch: the caller must hold one, or the marked signal waits
    // until some later Batch closes.
    index_.setSelectedID(std::move(value));
    emit_ |= indexSignal;
}

void SkillLibraryState::setSelectedID(std::optional<std::string> value)
{
    if (value == selectedID())
        return;
    const Batch batch(*this);
    setSelectedIDRaw(value);
    // Narrow screens stand the inspector below the ledger: bring it into view.
    if (value && usableWidth_ < 1000) {
        // An open guide moves from step 0 to step 1 here; at other steps it is left alone.
        if (guideOpen_ && guideStep_ == 0) {
            guideStep_ = 1;
            emit_ |= layoutSignal;
        }
        // Sent while the Batch is still open, so slots receive it before this round's indexChanged
        // and selectionChanged.
        emit scrollRequested(QStringLiteral("skill-inspector"));
    }
}

void SkillLibraryState::setPage(int value)
{
    if (value == page())
        return;
    const Batch batch(*this);
    // Stored as given; the index clamps it when the page is read.
    index_.setPage(value);
    emit_ |= indexSignal;
}

void SkillLibraryState::setTab(const QString& value)
{
    if (value == tab_)
        return;
    const Batch batch(*this);
    tab_ = value;
    emit_ |= indexSignal;
}

void SkillLibraryState::setDocument(std::optional<QString> value)
{
    const Batch batch(*this);
    document_ = std::move(value);
    emit_ |= indexSignal;
}

void SkillLibraryState::setFavorites(std::set<std::string> value)
{
    if (value == favorites())
        return;
    const Batch batch(*this);
    index_.setFavorites(std::move(value));
    storeFavorites();
    // The favorite filter reads these marks. Only the list is recomputed, so starring a skill does
    // not jump back to the first page.
    pending_ |= rebuild;
}

void SkillLibraryState::setTags(std::map<std::string, QString> value)
{
    if (value == tags())
        return;
    const Batch batch(*this);
    index_.setTags(std::move(value));
    storeTags();
    // The search also matches tags, so a changed tag can bring a record into the list or take it
    // out.
    pending_ |= rebuild;
}

void SkillLibraryState::storeFavorites() const
{
    QStringList ids;
    for (const std::string& id : favorites())
        ids.push_back(QString::fromStdString(id));
    QSettings().setValue(key(favoritesKey), ids);
}

void SkillLibraryState::storeTags() const
{
    QVariantMap stored;
    for (const auto& [id, text] : tags())
        stored.insert(QString::fromStdString(id), text);
    QSettings().setValue(key(tagsKey), stored);
}

void SkillLibraryState::setExternalSources(std::map<std::string, ContextCore::ExternalSkillSourceEvidence> value)
{
    const Batch batch(*this);
    index_.setExternalSources(std::move(value));
    // The unresolved-sources filter reads this map, so the list may change with it.
    pending_ |= rebuild;
}

void SkillLibraryState::setSourceAudit(std::optional<ContextCore::ExternalSkillSourceAudit> value)
{
    const Batch batch(*this);
    sourceAudit_ = std::move(value);
    emit_ |= recordsSignal;
}

void SkillLibraryState::setCheckingSourceID(std::optional<std::string> value)
{
    const Batch batch(*this);
    checkingSourceID_ = std::move(value);
    emit_ |= indexSignal;
}

void SkillLibraryState::setSourceAuditLoading(bool value)
{
    const Batch batch(*this);
    sourceAuditLoading_ = value;
    emit_ |= recordsSignal;
}

// ---- Working folder -----------------------------------------------------------------------------

QString SkillLibraryState::folderTaskIdentity() const
{
    // The revision makes a refresh of the same folder a new task: "/a#3" becomes "/a#4".
    return workingFolder_ + QLatin1Char('#') + QString::number(folderRevision_);
}

void SkillLibraryState::setWorkingFolder(const QString& value)
{
    if (value == workingFolder_)
        return;
    const Batch batch(*this);
    // True only when one side is empty: "" to "/a" changes the source, "/a" to "/b" does not. In
    // the second case the old folder's records stay until the model reports the new context.
    const bool sourceSwitched = value.isEmpty() != workingFolder_.isEmpty();
    // Set before the model is told, so that the model's change signal, which comes back to this
    // method, finds an equal value and stops.
    workingFolder_ = value;
    model_.workingFolder().setSkillWorkingFolder(value);
    // Between the catalog and a folder's context the record source itself changes.
    if (sourceSwitched && appearedOnce_)
        pending_ |= recordsReset;
    // A hidden screen starts no read; appeared() starts it for whatever folder is then set.
    if (shown_)
        restartFolderTask();
}

void SkillLibraryState::restartFolderTask()
{
    // The older read is cancelled and its turn passed before the new one starts, so that its end
    // cannot switch off the newer read's indicator.
    folderTask_.cancel();
    // A superseded task leaves the indicator to the newer one.
    folderTasks_.advance();
    folderLoading_ = true;
    emit_ |= folderSignal;
    folderTask_ = model_.skills().loadSkillFolder(workingFolder_);
    // A read that is already finished ends in the same round: the caller's Batch is still open, so
    // observers do not see the indicator go on and off.
    if (folderTask_.isFinished()) {
        folderTaskEnded();
        return;
    }
    jobs_.whenFinished(folderTask_, folderTasks_, [this] {
        // This callback runs after the caller's Batch has closed and needs its own for the signals
        // to go out.
        const Batch batch(*this);
        folderTaskEnded();
    });
}

void SkillLibraryState::folderTaskEnded()
{
    folderLoading_ = false;
    emit_ |= folderSignal;
    // Without a failure error_ is left as it is, so a successful read does not wipe a message from
    // elsewhere.
    if (const std::optional<QString> failure = model_.skills().skillFolderError()) {
        error_ = failure;
        emit_ |= messagesSignal;
    }
}

// Starts up to two reads: the folder's context, only while the screen is shown, and the model's
// library refresh. The returned future is that of the second alone, and callers use it to end the
// working state.
QFuture<void> SkillLibraryState::refreshLibrary()
{
    {
        const Batch batch(*this);
        ++folderRevision_;
        if (shown_)
            restartFolderTask();
    }
    return model_.refreshSkillLibrary();
}

// ---- Layout, messages, sheets -------------------------------------------------------------------

void SkillLibraryState::setLocationsExpanded(bool value)
{
    const Batch batch(*this);
    locationsExpanded_ = value;
    emit_ |= layoutSignal;
}

void SkillLibraryState::setFiltersOpen(bool value)
{
    if (value == filtersOpen_)
        return;
    const Batch batch(*this);
    filtersOpen_ = value;
    emit_ |= filtersSignal;
}

void SkillLibraryState::setGuideOpen(bool value)
{
    const Batch batch(*this);
    guideOpen_ = value;
    emit_ |= layoutSignal;
}

void SkillLibraryState::setGuideStep(int value)
{
    const Batch batch(*this);
    // Keeps the step within 0 to 2: -1 becomes 0 and 7 becomes 2.
    guideStep_ = std::clamp(value, 0, 2);
    emit_ |= layoutSignal;
}

void SkillLibraryState::setGuideCompleted(bool value)
{
    const Batch batch(*this);
    guideCompleted_ = value;
    QSettings().setValue(key(guideCompletedKey), value);
    emit_ |= layoutSignal;
}

void SkillLibraryState::setSearchFocused(bool value)
{
    // Just noted, with no Batch and no signal.
    searchFocused_ = value;
}

void SkillLibraryState::setError(std::optional<QString> value)
{
    const Batch batch(*this);
    error_ = std::move(value);
    emit_ |= messagesSignal;
}

void SkillLibraryState::setNotice(std::optional<QString> value)
{
    const Batch batch(*this);
    notice_ = std::move(value);
    emit_ |= messagesSignal;
}

void SkillLibraryState::setWorking(bool value)
{
    const Batch batch(*this);
    working_ = value;
    emit_ |= messagesSignal;
}

void SkillLibraryState::setPlan(std::optional<ContextCore::SkillChangePlan> value)
{
    const Batch batch(*this);
    plan_ = std::move(value);
    emit_ |= sheetsSignal;
}

void SkillLibraryState::setEditor(bool value)
{
    const Batch batch(*this);
    // Closing the editor keeps editingPath_ and draft_, which reviewDraft still needs after it has
    // called this.
    editor_ = value;
    emit_ |= sheetsSignal;
}

void SkillLibraryState::setShowCreate(bool value)
{
    const Batch batch(*this);
    showCreate_ = value;
    emit_ |= sheetsSignal;
}

void SkillLibraryState::setSharingSkill(std::optional<SkillRecord> value)
{
    const Batch batch(*this);
    sharingSkill_ = std::move(value);
    emit_ |= sheetsSignal;
}

void SkillLibraryState::setShowLocations(bool value)
{
    const Batch batch(*this);
    showLocations_ = value;
    emit_ |= sheetsSignal;
}

void SkillLibraryState::setShowHistory(bool value)
{
    const Batch batch(*this);
    showHistory_ = value;
    emit_ |= sheetsSignal;
}

void SkillLibraryState::setOrganizationRequest(std::optional<SkillOrganizationRequest> value)
{
    const Batch batch(*this);
    organizationRequest_ = std::move(value);
    emit_ |= sheetsSignal;
}

void SkillLibraryState::openOrganization(SkillOrganizationAction action)
{
    std::vector<SkillRecord> records;
    // An action other than cleanup works on the ticked records alone, even if there are none;
    // cleanup does so only when something is ticked.
    if (action != SkillOrganizationAction::cleanup || !checked().empty()) {
        // Records are copied, because the list they come from may be replaced while the request is
        // open.
        for (const SkillRecord* record : selectedRecords())
            records.push_back(*record);
    } else {
        // A cleanup with nothing ticked looks at every owned skill, or at the map's location.
        for (const SkillRecord* record : ownedRecords()) {
            if (!mapSkillIDs() || mapSkillIDs()->contains(record->id))
                records.push_back(*record);
        }
    }
    // The fresh id tells two requests apart even when action and records are the same.
    setOrganizationRequest(SkillOrganizationRequest {QUuid::createUuid(), action, std::move(records)});
}

// ---- The change road ----------------------------------------------------------------------------

bool SkillLibraryState::perform(Preparation operation)
{
    // One piece of work at a time: while a plan is being prepared or applied, the operation is
    // dropped and no message changes.
    if (working_)
        return false;
    {
        // This Batch closes before the job starts, so observers already see the working state and
        // the cleared messages.
        const Batch batch(*this);
        working_ = true;
        error_.reset();
        notice_.reset();
        emit_ |= messagesSignal;
    }
    using Prepared = ContextCore::SkillLibraryManager::Result<ContextCore::SkillChangePlan>;
    jobs_.run<Prepared>({
        .work = [manager = manager_, operation = std::move(operation)](std::stop_token) { return operation(*manager); },
        .apply =
            [this](Prepared& prepared) {
                // Plan and working_ change in one round: when sheetsChanged goes out working_ is
                // already false, so the plan can be applied from there.
                const Batch batch(*this);
                if (prepared) {
                    plan_ = std::move(*prepared);
                    emit_ |= sheetsSignal;
                } else {
                    error_ = fromUtf8(errorDescription(prepared.error()));
                }
                working_ = false;
                emit_ |= messagesSignal;
            },
    });
    // Says that the preparation was started, not that it succeeded; a failure arrives later in
    // error_.
    return true;
}

void SkillLibraryState::openEditor(const QString& text)
{
    const SkillRecord* record = selection();
    if (!record)
        return;
    const Batch batch(*this);
    // The path is fixed when the editor opens, so a selection that moves meanwhile does not send
    // the draft to another skill.
    editingPath_ = record->id;
    draft_ = text;
    editor_ = true;
    emit_ |= sheetsSignal;
}

bool SkillLibraryState::reviewDraft()
{
    // Tested before the editor closes, so that a refused call leaves it open with its draft.
    if (!editingPath_ || working_)
        return false;
    setEditor(false);
    return perform([path = std::filesystem::path(*editingPath_), text = draft_.toStdString()](
                       ContextCore::SkillLibraryManager& manager) { return manager.prepareEdit(path, text); });
}

void SkillLibraryState::cancelPlan()
{
    setPlan(std::nullopt);
}

bool SkillLibraryState::applyPlan()
{
    // Also refused while the model is loading, so that no change is started in the middle of a
    // scan.
    if (!plan_ || working_ || model_.context().isLoading())
        return false;
    // Copied out because the plan is reset below; the manager finds the prepared change by this
    // id.
    const ContextCore::UUID id = plan_->id;
    {
        const Batch batch(*this);
        plan_.reset();
        working_ = true;
        emit_ |= sheetsSignal | messagesSignal;
    }
    // Held from right before the apply until it returns, so no update relaunches mid-change; it is
    // lowered on the main thread whatever became of the screen.
    auto operation = std::make_shared<std::optional<ContextUpdateActivity::Operation>>();
    operation->emplace();
    using Applied = ContextCore::SkillLibraryManager::Result<ContextCore::SkillChangeReceipt>;
    // The job is detached and may outlast both the screen and the model, so its callback reaches
    // them only through pointers that turn null.
    const QPointer<SkillLibraryState> guard(this);
    const QPointer<FerrowindModel> model(&model_);
    jobs_.runDetached<Applied>({
        .work = [manager = manager_, id](std::stop_token) { return manager->apply(id); },
        .apply =
            [guard, model, operation](Applied& applied) {
                // Comes before the branches, so that the hold on updates ends whether the change
                // succeeded, failed or lost its screen.
                operation->reset();
                // A change made but not confirmed or recorded is there all the same: rescan for it.
                const bool changed = applied || applied.error().changeInPlace;
                // With the screen gone there is no state left to update, but a change that was
                // made must still reach the model's records.
                if (!guard) {
                    if (changed && model)
                        model->refreshSkillLibrary();
                    return;
                }
                if (applied) {
                    guard->appliedChange(*applied);
                    return;
                }
                {
                    const Batch batch(*guard);
                    guard->error_ = fromUtf8(errorDescription(applied.error()));
                    guard->emit_ |= messagesSignal;
                    // Without a change on disk the work is over at once. With one, the document
                    // text is dropped and working_ stays up until the rescan below has finished.
                    if (!changed) {
                        guard->working_ = false;
                    } else {
                        guard->document_.reset();
                        guard->emit_ |= indexSignal;
                    }
                }
                if (changed)
                    guard->jobs_.whenFinished(guard->refreshLibrary(), [guard] {
                        // The screen can also go during the rescan, so the pointer is tested
                        // again.
                        if (guard)
                            guard->setWorking(false);
                    });
            },
    });
    return true;
}

void SkillLibraryState::appliedChange(const ContextCore::SkillChangeReceipt& receipt)
{
    {
        const Batch batch(*this);
        // The text was read before the change and may no longer match the file.
        document_.reset();
        notice_ = fromUtf8(receipt.title) + QStringLiteral(" completed. Recovery is available in History.");
        emit_ |= messagesSignal | indexSignal;
    }
    // Also after a rescan that was dropped for a newer one, which .then() would not report.
    jobs_.whenFinished(refreshLibrary(), [this] { setWorking(false); });
}

// ---- Inspector ----------------------------------------------------------------------------------

bool SkillLibraryState::editableHere(const SkillRecord& record)
{
    // Both tests look at the path kept as the record's id: it must count as local and must not be
    // a managed path.
    return ContextCore::classifySkillOwnership(record.id) == SkillOwnership::local
        && !ContextCore::ManagedSkillHealth::isManagedPath(record.id);
}

void SkillLibraryState::toggleFavorite(const std::string& id)
{
    std::set<std::string> value = favorites();
    // erase returns how many ids it removed; 0 means it was no favorite, so it is added.
    if (!value.erase(id))
        value.insert(id);
    setFavorites(std::move(value));
}

void SkillLibraryState::setTagText(const std::string& id, const QString& text)
{
    std::map<std::string, QString> value = tags();
    // Empty text is stored as an empty tag; the entry is not removed.
    value[id] = text;
    setTags(std::move(value));
}

void SkillLibraryState::compareCopies(const SkillRecord& record)
{
    std::set<std::string> copies;
    for (const SkillRecord& other : records()) {
        // Both fingerprints must be present: two records without one do not count as equal by
        // content.
        const bool sameFingerprint = record.contentFingerprint && other.contentFingerprint
            && *record.contentFingerprint == *other.contentFingerprint;
        // The name alone is enough, so the record's own entry in the list is ticked along with its
        // copies.
        if (other.name == record.name || sameFingerprint)
            copies.insert(other.id);
    }
    // Joins the new ticks and the request in one round. The ticks must be set first, since
    // openOrganization collects its records from them.
    const Batch batch(*this);
    setChecked(std::move(copies));
    openOrganization(SkillOrganizationAction::cleanup);
}

bool SkillLibraryState::checkSource(const SkillRecord& record)
{
    // One lookup at a time for the whole screen, not one per record; the callback frees the slot.
    if (checkingSourceID_)
        return false;
    setCheckingSourceID(record.id);
    const std::filesystem::path folder = workingFolder_.isEmpty() ? ContextCore::currentHomeFolder()
                                                                  : std::filesystem::path(workingFolder_.toStdString());
    jobs_.run<ContextCore::ExternalSkillSourceEvidence>({
        .work =
            [id = record.id, folder](std::stop_token stop) {
                auto settings = ContextCore::ExternalToolSettings::current();
                // Passes the job's stop request on to the lookup through its settings.
                settings.stopToken = stop;
                return ContextCore::ExternalSkillSources::lookup(id, folder, settings);
            },
        .apply =
            [this, id = record.id](ContextCore::ExternalSkillSourceEvidence& evidence) {
                const Batch batch(*this);
                // setExternalSources replaces the whole map, so the new entry is added to a copy
                // to keep the evidence of other records.
                auto sources = externalSources();
                sources[id] = std::move(evidence);
                setExternalSources(std::move(sources));
                setCheckingSourceID(std::nullopt);
            },
    });
    return true;
}

void SkillLibraryState::readDocument(const SkillRecord& record)
{
    // Bounded to 256 KiB, so read here as the button asks.
    const auto read = ContextCore::SkillDocumentReader::read(
        std::filesystem::path(record.id), ContextCore::SkillDocumentReader::maximumBytes);
    // Opened after the read, so that the text or the error, with a possible notice, is announced
    // in one round.
    const Batch batch(*this);
    if (!read) {
        error_ = fromUtf8(errorDescription(read.error()));
        emit_ |= messagesSignal;
        return;
    }
    document_ = fromUtf8(read->text);
    emit_ |= indexSignal;
    // A cut text is still good enough for the preview; loadEditor refuses one, because saving it
    // would lose the rest of the file.
    if (read->truncated) {
        notice_ = QStringLiteral("Preview is truncated to 256 KiB. Editing is unavailable for larger documents.");
        emit_ |= messagesSignal;
    }
}

bool SkillLibraryState::removeLink(const ContextCore::SkillExposure& exposure)
{
    // The folder that holds the exposed file is what gets unlinked: "/a/skills/foo/SKILL.md" gives
    // "/a/skills/foo".
    return perform([folder = std::filesystem::path(exposure.logicalPath).parent_path()](
                       ContextCore::SkillLibraryManager& manager) { return manager.prepareUnlink(folder); });
}

void SkillLibraryState::loadEditor(const SkillRecord& record)
{
    const auto read = ContextCore::SkillDocumentReader::read(
        std::filesystem::path(record.id), ContextCore::SkillDocumentReader::maximumBytes);
    if (!read) {
        setError(fromUtf8(errorDescription(read.error())));
        return;
    }
    // Checked before any editor field is written, so a refused document leaves the earlier path
    // and draft untouched.
    if (read->truncated) {
        setError(QStringLiteral("This document is too large to edit safely."));
        return;
    }
    const Batch batch(*this);
    editingPath_ = record.id;
    draft_ = fromUtf8(read->text);
    editor_ = true;
    emit_ |= sheetsSignal;
}

bool SkillLibraryState::updateFromFolder(const SkillRecord& record)
{
    // Tested before the chooser opens, so that nobody picks a folder for a call that perform would
    // then refuse.
    if (working_ || !folderChooser_)
        return false;
    const std::optional<std::filesystem::path> source
        = folderChooser_(QStringLiteral("Choose the replacement skill folder"));
    // A chooser that gives no folder ends here without a message.
    if (!source)
        return false;
    return perform([skill = std::filesystem::path(record.id), source = *source](
                       ContextCore::SkillLibraryManager& manager) { return manager.prepareUpdate(skill, source); });
}

bool SkillLibraryState::archive(const SkillRecord& record)
{
    return perform([skill = std::filesystem::path(record.id)](
                       ContextCore::SkillLibraryManager& manager) { return manager.prepareArchive(skill); });
}

// ---- Derived lists ------------------------------------------------------------------------------

const std::vector<SkillRecord>& SkillLibraryState::records() const
{
    // The temporary pointer is gone when this returns; the held catalog or context keeps the list
    // alive, so the reference is good only until that is replaced.
    return *sharedRecords();
}

SkillLibraryIndex::Records SkillLibraryState::sharedRecords() const
{
    // Without records, the static empty list, owned by nobody.
    const SkillLibraryIndex::Records none(SkillLibraryIndex::Records(), &noRecords());
    // The held pointers are read untested and must not be null, but what they hold may be empty.
    // The returned pointer shares ownership of the whole context or catalog while pointing at its
    // records.
    if (!workingFolder_.isEmpty()) {
        // The held context is taken as the folder's, even while a newer folder is being read.
        const auto& context = *heldFolder_;
        return context ? SkillLibraryIndex::Records(heldFolder_, &context->records) : none;
    }
    // The catalog last heard of: a rescan that finds the same catalog replaces the model's copy
    // without a word, and the index points into this one.
    const auto& catalog = *heldCatalog_;
    return catalog ? SkillLibraryIndex::Records(heldCatalog_, &catalog->records) : none;
}

std::vector<const SkillRecord*> SkillLibraryState::ownedRecords() const
{
    return index_.owned(records());
}

std::vector<const SkillRecord*> SkillLibraryState::selectedRecords() const
{
    return index_.ticked(records());
}

bool SkillLibraryState::hasActivitySnapshot() const
{
    return model_.skillAnalysis().skillActivity().has_value();
}

SkillLibraryIndex::ActivityProbe SkillLibraryState::activityProbe() const
{
    if (!hasActivitySnapshot())
        return {};
    // The probe reads this object's agent, folder and time window at each call, so it must not be
    // kept longer than the state.
    return [this](const SkillRecord& record) { return !activity(record).isEmpty(); };
}

void SkillLibraryState::rebuildIndex()
{
    index_.rebuild(sharedRecords(), activityProbe());
}

ContextCore::SkillActivitySummary SkillLibraryState::activity(const SkillRecord& record) const
{
    const auto& snapshot = model_.skillAnalysis().skillActivity();
    if (!snapshot)
        return {};
    // No folder is passed while the catalog is the source; otherwise the summary gets the working
    // folder as well.
    const std::optional<std::string> folder
        = workingFolder_.isEmpty() ? std::nullopt : std::optional(workingFolder_.toStdString());
    return ContextCore::SkillActivitySummary::of(*snapshot, record, agent(), folder, activityCutoff());
}

std::optional<std::string> SkillLibraryState::activityCutoff() const
{
    return activityCutoff(clock_(), activityWindow());
}

std::optional<std::string> SkillLibraryState::activityCutoff(const QDateTime& now, int window)
{
    // A window of 0 or less means no cutoff.
    if (window <= 0)
        return std::nullopt;
    // The observations' day keys are local Gregorian days in the system's zone.
    const QDate today = now.toTimeZone(QTimeZone::systemTimeZone()).date();
    // Today counts as one of the days: a window of 1 starts today, a window of 7 starts six days
    // back.
    const QDate first = today.addDays(1 - static_cast<qint64>(window));
    // A very large window can leave the range QDate can hold; it then counts as no cutoff.
    if (!first.isValid())
        return std::nullopt;
    return first.toString(QStringLiteral("yyyy-MM-dd"), QCalendar(QCalendar::System::Gregorian)).toStdString();
}

std::vector<std::string> SkillLibraryState::locationChoices() const
{
    // The set drops repeated labels and puts the choices in sorted order.
    std::set<std::string> labels;
    for (const SkillRecord& record : records()) {
        for (const ContextCore::SkillExposure& exposure : record.exposures)
            labels.insert(exposure.source);
    }
    return {labels.begin(), labels.end()};
}

// ---- Update rules -------------------------------------------------------------------------------

void SkillLibraryState::runViewReset()
{
    index_.resetView(sharedRecords(), activityProbe());
    document_.reset();
    emit_ |= indexSignal;
}

void SkillLibraryState::runRecordsReset()
{
    sourceAudit_.reset();
    // The list let go of is freed on a worker, as the model frees its own.
    SkillLibraryIndex::Records previous = index_.records();
    // `previous` keeps the old list alive during this call, so the index is not its last owner and
    // does not free it here. The result tells whether ticks were dropped.
    if (index_.resetRecords(sharedRecords(), activityProbe()))
        emit_ |= checkedSignal;
    jobs_.dispose(std::move(previous));
    document_.reset();
    // The filters are announced too, since resetRecords clears the map location and the
    // unresolved-sources filter.
    emit_ |= recordsSignal | filtersSignal | indexSignal;
}

void SkillLibraryState::appeared()
{
    const Batch batch(*this);
    shown_ = true;
    // Only the first appearance resets the records; coming back later keeps page, selection and
    // ticks.
    if (!appearedOnce_) {
        appearedOnce_ = true;
        pending_ |= recordsReset;
    }
    // Goes before the folder read, because a hand-off may empty the working folder that the read
    // is started for.
    takeHandOff();
    restartFolderTask();
}

void SkillLibraryState::disappeared()
{
    // While this is false, a folder change or refresh starts no folder read of its own.
    shown_ = false;
    folderTask_.cancel();
}

void SkillLibraryState::takeHandOff()
{
    NavigationModel& navigation = model_.navigation();
    const std::optional<AgentRuntime> runtime = navigation.pendingSkillRuntime();
    // The pending agent is what marks a hand-off; without it the other pending values are left
    // untouched.
    if (!runtime)
        return;
    if (navigation.pendingSkillAllFolders()) {
        if (!workingFolder_.isEmpty()) {
            // Written directly because setWorkingFolder would start a folder read that appeared()
            // starts anyway. It is cleared before the model is told, so the returning signal finds
            // nothing to change.
            workingFolder_.clear();
            model_.workingFolder().setSkillWorkingFolder(QString());
            pending_ |= recordsReset;
        }
        // An empty path empties the model's folder context at once.
        (void)model_.skills().loadSkillFolder(QString());
        navigation.setPendingSkillAllFolders(false);
    }
    // The fields are set directly under the caller's Batch, with one filterChanged() at the end.
    SkillLibraryIndex::Filters& filters = index_.filters();
    if (!filters.query.isEmpty()) {
        filters.query.clear();
        QSettings().setValue(key(searchKey), QString());
    }
    filters.ownership = SkillOwnership::local;
    filters.location.reset();
    filters.scope.reset();
    filters.invocation = navigation.pendingSkillInvocation();
    navigation.setPendingSkillInvocation(std::nullopt);
    filters.favoriteOnly = false;
    filters.mapSkillIDs.reset();
    filters.mapLocation.reset();
    setAgent(runtime);
    filtersOpen_ = true;
    // Cleared once it has been used, so that the next appearance does not take the same hand-off
    // again.
    navigation.setPendingSkillRuntime(std::nullopt);
    // Needed even after setAgent, which returns early if the agent was already the chosen one
    // while other filters changed.
    filterChanged();
}

void SkillLibraryState::selectMapLocation(const QString& location, const std::set<std::string>& recordIDs)
{
    {
        const Batch batch(*this);
        setQuery(QString());
        setAgent(std::nullopt);
        setLocation(std::nullopt);
        setScopeFilter(std::nullopt);
        setInvocationFilter(std::nullopt);
        setFavoriteOnly(false);
        // These two have no setter here, so filterChanged() is called explicitly; the setters
        // above may all have found nothing to change. Ownership, sort order and the activity
        // filter stay as they are.
        index_.filters().mapSkillIDs = recordIDs;
        index_.filters().mapLocation = location;
        filterChanged();
    }
    // Sent after the Batch has closed, so the list is already rebuilt when the screen scrolls.
    emit scrollRequested(QStringLiteral("skill-search"));
}

void SkillLibraryState::reviewCopies(const std::set<std::string>& recordIDs)
{
    const Batch batch(*this);
    setChecked(recordIDs);
    openOrganization(SkillOrganizationAction::cleanup);
}

void SkillLibraryState::showAllLocations()
{
    const Batch batch(*this);
    clearMapLocation();
    filterChanged();
}

void SkillLibraryState::resetFilters()
{
    const Batch batch(*this);
    clearMapLocation();
    // Ownership becomes unrestricted here, not local as at the start. The query, the sort order
    // and the activity filter are kept.
    setOwnership(std::nullopt);
    setAgent(std::nullopt);
    setLocation(std::nullopt);
    setScopeFilter(std::nullopt);
    setInvocationFilter(std::nullopt);
    setFavoriteOnly(false);
    setUnresolvedSourcesOnly(false);
    filterChanged();
}

void SkillLibraryState::showAgentSkills(AgentRuntime runtime)
{
    const Batch batch(*this);
    setQuery(QString());
    setLocation(std::nullopt);
    setScopeFilter(std::nullopt);
    setFavoriteOnly(false);
    clearMapLocation();
    // Local ownership is set again because an earlier reset or choice may have widened it.
    setOwnership(SkillOwnership::local);
    setAgent(runtime);
    setInvocationFilter(std::nullopt);
    setFiltersOpen(true);
    filterChanged();
}

void SkillLibraryState::backToLocalSkills()
{
    const Batch batch(*this);
    setOwnership(SkillOwnership::local);
    clearMapLocation();
    setQuery(QString());
    filterChanged();
}

void SkillLibraryState::managePlugins()
{
    if (model_.navigation().skillsMode() != SkillsMode::plugins)
        model_.navigation().setSkillsMode(SkillsMode::plugins);
}

void SkillLibraryState::clickHeading(ContextCore::SkillSortField field)
{
    // Field and direction change in one round, so the list is not sorted once for each.
    const Batch batch(*this);
    // A second click on the same heading reverses the order; another heading starts ascending,
    // whatever the direction was before.
    if (field == sortField()) {
        setAscending(!ascending());
    } else {
        setSortField(field);
        setAscending(true);
    }
}

void SkillLibraryState::selectPage()
{
    setChecked(index_.tickedWithPage());
}

void SkillLibraryState::clearChecked()
{
    setChecked({});
}

void SkillLibraryState::previousPage()
{
    // On the first page this gives 0 again, and setPage then sends nothing.
    setPage(std::max(0, page() - 1));
}

void SkillLibraryState::nextPage()
{
    if (page() < lastPage())
        setPage(page() + 1);
}

} // namespace Ferrowind

#include "moc_SkillLibraryState.cpp"
