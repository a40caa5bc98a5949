/*
 * Ties the memory screen's folder, scans and duplicate comparison to one view state and signals
 * `changed` when there is something to redraw. A new folder or a raised revision gives the scan
 * task a new key, and `startTask` lets `scan` run only for a new key. Scans and comparisons work
 * on copies in background jobs, and their results enter `state_` through the `apply` callbacks.
 * With a model and no chosen folder, the items come from its discovery report, and changes to that
 * report start new scans.
 */
#include "app/Memory/MemoryLibraryController.h"

#include "app/Core/FerrowindModel.h"
#include "app/Memory/MemoryLibraryScan.h"
#include "app/Shell/ShellText.h"

#include "ContextCore/Support/HomeFolder.h"
#include "ContextCore/Support/SupportFolder.h"

#include <QSettings>
#include <QThreadPool>

namespace Ferrowind {

using ContextCore::AgentRuntime;
using ContextCore::AIContextItem;
using ContextCore::MemoryComparison;
using ContextCore::MemoryEntry;
using ContextCore::MemoryInventory;

namespace {

// Returns a reference, so the empty case needs a vector that outlives the call. The result
// otherwise points into the model's report; callers that keep the items copy them.
const std::vector<AIContextItem>& discoveredItems(const FerrowindModel& model)
{
    static const std::vector<AIContextItem> none;
    const auto& report = model.context().discoveryReport();
    return report ? report->items : none;
}

} // namespace

// `home_` is declared before `manager_`, so it is already set when the history folder is built
// from it. `jobs_` is declared last and therefore destroyed first, while the state and sequences
// its callbacks use still exist.
MemoryLibraryController::MemoryLibraryController(
    FerrowindModel* model, std::optional<MemoryInventory> fixture, QObject* parent)
    : QObject(parent)
    , model_(model)
    , fixture_(fixture.has_value())
    , home_(ContextCore::currentHomeFolder())
    , manager_(std::make_shared<ContextCore::MemoryDocumentManager>(
          ContextCore::supportFolder(home_) / "MemoryHistory", home_))
    , jobs_(model_ ? std::make_unique<BackgroundJobs>(BackgroundJobs::inside(model_->jobs()))
                   : std::make_unique<BackgroundJobs>(QThreadPool::globalInstance()))
{
    if (fixture)
        state_.setFixture(std::move(*fixture));
    folder_ = model_ ? model_->workingFolder().skillWorkingFolder()
                     : QSettings().value(QLatin1String(workingFolderKey)).toString();
    if (model_) {
        // The starting point for `discoveryChanged`: a report signal that brings these same items
        // again starts no scan.
        watchedItems_ = discoveredItems(*model_);
        connect(&model_->context(), &ContextModel::discoveryReportChanged, this,
            &MemoryLibraryController::discoveryChanged);
        connect(&model_->context(), &ContextModel::isLoadingChanged, this, &MemoryLibraryController::changed);
    }
}

MemoryLibraryController::~MemoryLibraryController() = default;

void MemoryLibraryController::start()
{
    startTask();
}

void MemoryLibraryController::setFolder(const QString& folder)
{
    folder_ = folder;
    if (model_)
        model_->workingFolder().setSkillWorkingFolder(folder_);
    else
        QSettings().setValue(QLatin1String(workingFolderKey), folder_);
    // Setting the same folder again leaves the key unchanged and scans nothing. Over a fixture
    // `scan` returns early without a signal, so the `changed` below is what announces the new
    // folder.
    startTask();
    emit changed();
}

void MemoryLibraryController::startTask()
{
    // Folder "/work/app" at revision 2 gives "/work/app#2". `taskKey_` starts out empty, so the
    // first call gets through even with no folder, where the key is "#0".
    const QString key = folder_ + QLatin1Char('#') + QString::number(revision_);
    if (taskKey_ == key)
        return;
    taskKey_ = key;
    // A new key stops the running scan: the scan started below supersedes it, and over a fixture
    // nothing is scanned.
    emit taskStarted(folder_);
    scan();
}

void MemoryLibraryController::scan()
{
    if (fixture_)
        return;
    comparisons_.advance();
    state_.beginScan();
    const std::string folder = folder_.toStdString();
    // Copied here, before the job starts, so the worker reads neither the model nor this object.
    // With a chosen folder the list stays empty, because the scan finds its own items there.
    std::vector<AIContextItem> items
        = folder.empty() && model_ ? discoveredItems(*model_) : std::vector<AIContextItem> {};
    using Outcome = std::expected<MemoryLibraryScan::Result, MemoryLibraryScanError>;
    jobs_->run<Outcome>({
        .work = [folder, items = std::move(items), home = home_](
                    std::stop_token stop) { return MemoryLibraryScan::run(folder, items, home, std::move(stop)); },
        .apply =
            [this](Outcome& outcome) {
                if (!outcome) {
                    // A cancelled scan leaves the state and the loading flag alone; after a
                    // replacement they belong to the newer scan.
                    if (outcome.error().kind == MemoryLibraryScanError::Kind::cancelled)
                        return;
                    state_.failScan(fromUtf8(outcome.error().message));
                } else {
                    state_.finishScan(std::move(outcome->inventory), outcome->extraNotes);
                }
                // Counts failed scans too, since `failScan` also takes the shown inventory away.
                ++scanVersion_;
                emit changed();
            },
        .sequence = &scans_,
    });
    emit changed();
}

// Connected only when there is a model, so `model_` is not null here. The items are remembered
// even while a folder is chosen, but a scan starts only when the list is built from them.
void MemoryLibraryController::discoveryChanged()
{
    const auto& items = discoveredItems(*model_);
    if (items == watchedItems_)
        return;
    watchedItems_ = items;
    if (!folder_.isEmpty())
        return;
    // The folder is still the same, so without a new revision the key would match and `startTask`
    // would do nothing.
    ++revision_;
    startTask();
}

void MemoryLibraryController::recheck()
{
    if (!folder_.isEmpty() || !model_) {
        ++revision_;
        startTask();
        return;
    }
    // The scan waits for the model's refresh, or it would read the old report. If the refresh also
    // brings different items, `discoveryChanged` raises the revision as well, and the later of the
    // two scans replaces the earlier.
    jobs_->whenFinished(model_->refreshSkillLibrary(), [this] {
        ++revision_;
        startTask();
    });
    emit changed();
}

void MemoryLibraryController::compare()
{
    if (state_.comparing() || state_.loading() || !state_.snapshot())
        return;
    const QUuid id = state_.beginComparison();
    using Outcome = std::expected<MemoryComparison, ContextCore::CancellationError>;
    // The entries are copied, so a scan that replaces the snapshot meanwhile does not disturb the
    // worker. `id` travels with the result, and the state rejects it once another scan or
    // comparison has begun; then nothing is redrawn.
    jobs_->run<Outcome>({
        .work = [entries = state_.snapshot()->entries, home = home_](
                    std::stop_token stop) { return MemoryInventory::compare(entries, home, std::move(stop)); },
        .apply =
            [this, id](Outcome& outcome) {
                const bool applied = outcome ? state_.finishComparison(id, *outcome)
                                             : state_.failComparison(id, fromUtf8(errorDescription(outcome.error())));
                if (applied)
                    emit changed();
            },
        .sequence = &comparisons_,
    });
    emit changed();
}

void MemoryLibraryController::setQuery(const QString& query)
{
    if (state_.setQuery(query))
        emit changed();
}

void MemoryLibraryController::setAgent(const std::optional<AgentRuntime>& agent)
{
    if (state_.setAgent(agent))
        emit changed();
}

void MemoryLibraryController::setKind(const QString& kind)
{
    if (state_.setKind(kind))
        emit changed();
}

void MemoryLibraryController::setDuplicatesOnly(bool value)
{
    if (state_.setDuplicatesOnly(value))
        emit changed();
}

// Signals even when the number stays the same, because the state drops the selection either way.
void MemoryLibraryController::setPage(std::int64_t page)
{
    state_.setPage(page);
    emit changed();
}

bool MemoryLibraryController::select(const MemoryEntry& entry)
{
    // Must be worked out before `select` overwrites the old entry. Documents are told apart by
    // path alone: choosing the same path again stores the new entry but returns false.
    const bool moved = !state_.selected() || state_.selected()->path != entry.path;
    state_.select(entry);
    emit changed();
    return moved;
}

} // namespace Ferrowind

#include "moc_MemoryLibraryController.cpp"
