/*
 * Holds the state behind the cleanup screen: the chosen folder or whole library, the latest
 * assessment, the decisions the user kept, and the category and page on show. A scope choice or a
 * new catalog leads to assess(), which clears the old result and starts a job; applyOutcome()
 * stores what it returns, and views learn of it through changed(). The sequence scans_ ties a
 * result to its scan, so a scan that was replaced or stopped cannot overwrite newer state. The
 * lists and counts are worked out on demand from the assessment and the kept keys.
 */
#include "app/Cleanup/CleanupWorkbenchState.h"

#include "app/Cleanup/CleanupTexts.h"
#include "app/Core/FerrowindModel.h"
#include "app/Core/SkillChangeFolders.h"

#include "ContextCore/Support/HomeFolder.h"
#include "ContextCore/Support/LocalizedOrder.h"

#include <QFuture>
#include <QSettings>
#include <QStringList>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace Ferrowind {

using namespace ContextCore;

namespace {

// The folder as stored: symbolic links resolved as far as the path exists.
std::string linkResolved(const std::string& path)
{
    // The overload with an error code does not throw on a failed lookup; the path is then used as
    // it was given.
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    return error ? path : resolved.string();
}

} // namespace

CleanupWorkbenchState::CleanupWorkbenchState(FerrowindModel& model, std::shared_ptr<SkillLibraryManager> manager,
    std::chrono::milliseconds deadline, QObject* parent)
    : QObject(parent)
    , model_(model)
    , manager_(std::move(manager))
    , jobs_(BackgroundJobs::inside(model.jobs()))
{
    // The manager changes skills only where the home folder, discovery or the user put them.
    const auto updateFolders = [this] { manager_->setChangeableFolders(changeableSkillFolders(model_)); };
    // Run once by hand because the signals below report only later changes, and the manager needs
    // its folders from the start.
    updateFolders();
    connect(&model_.context(), &ContextModel::discoveryReportChanged, this, updateFolders);
    connect(&model_.workingFolder(), &WorkingFolderModel::skillWorkingFolderChanged, this, updateFolders);
    for (const QString& key : QSettings().value(QString::fromLatin1(keptDecisionsKey)).toStringList())
        kept_.insert(key.toStdString());
    deadline_.setSingleShot(true);
    deadline_.setInterval(deadline);
    // The check on busy_ keeps a late timeout from putting an error over a scan that has already
    // ended.
    connect(&deadline_, &QTimer::timeout, this, [this] {
        if (busy_)
            stopScan(QString::fromUtf8(CleanupTexts::deadlineMessage));
    });
    // Gives elapsedSeconds() a starting point before the first scan; assess() restarts it.
    scanStarted_.start();
    connect(&model_.context(), &ContextModel::catalogChanged, this, &CleanupWorkbenchState::onCatalogChanged);
}

// The scan stops with the state's jobs.
CleanupWorkbenchState::~CleanupWorkbenchState() = default;

// The page number belongs to the previous category's list, so it starts again at the first page.
void CleanupWorkbenchState::setCategory(SkillCleanupCategory value)
{
    category_ = value;
    page_ = 0;
    emit changed();
}

// Only the lower end is limited; pageRecommendations() returns an empty list for a page past the
// end.
void CleanupWorkbenchState::setPage(int value)
{
    page_ = std::max(0, value);
    emit changed();
}

void CleanupWorkbenchState::setShowKept(bool value)
{
    showKept_ = value;
    page_ = 0;
    emit changed();
}

std::int64_t CleanupWorkbenchState::elapsedSeconds() const
{
    return scanStarted_.elapsed() / 1000;
}

// Clears the previous result and announces the busy state before the job is queued, so a view
// never shows old recommendations for the new scope. The deadline timer is restarted, giving each
// scan its full time.
void CleanupWorkbenchState::assess()
{
    // The scan started below stops the running one.
    deadline_.stop();
    scanStarted_.restart();
    const std::optional<std::string> target = folder_;
    const ContextModel::SharedCatalog catalog = model_.context().sharedCatalog();
    busy_ = true;
    error_.reset();
    page_ = 0;
    assessment_.reset();
    context_.reset();
    deadline_.start();
    emit changed();

    // The job captures copies and not this, so it reads no member that may change while it runs.
    auto work = [scan = folderScan_, target, catalog, manager = manager_](
                    std::stop_token scanStop) -> std::expected<ScanOutcome, QString> {
        ScanOutcome outcome;
        static const std::vector<SkillRecord> none;
        // The records are read in place: the catalog is shared and never changed once published.
        const std::vector<SkillRecord>* records = &none;
        // A folder is scanned afresh, the whole library uses the records of the catalog, and
        // without a catalog the empty list is assessed.
        if (target) {
            auto context = scan(*target, scanStop);
            if (!context)
                return std::unexpected(context.error());
            outcome.context = std::move(*context);
            // Points into outcome.context, so that context must stay in place until the planner
            // has read the records.
            records = &outcome.context->records;
        } else if (catalog && *catalog) {
            records = &(*catalog)->records;
        }
        if (scanStop.stop_requested())
            return std::unexpected(QString());
        // The planner hears the same stop: a dropped scan must not keep the shared manager busy.
        outcome.assessment = SkillCleanupPlanner::assess(*records, *manager, scanStop);
        return outcome;
    };
    jobs_.run<std::expected<ScanOutcome, QString>>({
        .work = std::move(work),
        .apply = [this](std::expected<ScanOutcome, QString>& outcome) { applyOutcome(std::move(outcome)); },
        .sequence = &scans_,
    });
}

// On failure the assessment and context stay empty, since assess() cleared them. Both paths end
// the busy state and stop the deadline before changed() is emitted.
void CleanupWorkbenchState::applyOutcome(std::expected<ScanOutcome, QString> outcome)
{
    if (!outcome) {
        error_ = outcome.error();
        busy_ = false;
        deadline_.stop();
        emit changed();
        return;
    }
    // Empty after a scan of the whole library, so storing it also clears the folder context held
    // by the skills model.
    context_ = std::move(outcome->context);
    model_.skills().storeSkillFolderContext(context_);
    assessment_ = std::move(outcome->assessment);
    busy_ = false;
    deadline_.stop();
    // Decided by what is listed there: a scope whose ready ones are all kept opens on decisions.
    category_ = ready().empty() ? SkillCleanupCategory::decision : SkillCleanupCategory::ready;
    page_ = 0;
    emit changed();
}

// Advancing the sequence comes first, so the running scan's result is already outdated when the
// message is set.
void CleanupWorkbenchState::stopScan(const QString& message)
{
    scans_.advance();
    deadline_.stop();
    busy_ = false;
    error_ = message;
    emit changed();
}

// A folder is scanned again at once. The library view drops its assessment and waits for the
// refreshed catalog, whose signal leads to onCatalogChanged() and a new scan.
void CleanupWorkbenchState::reloadAfterChange()
{
    if (folder_) {
        assess();
    } else {
        assessment_.reset();
        emit changed();
    }
    (void)model_.refreshSkillLibrary();
}

// The whole library is saved as an empty string, which appear() reads as no saved folder. An
// unchanged value returns early and is not saved again.
void CleanupWorkbenchState::setFolder(std::optional<std::string> value)
{
    if (value == folder_)
        return;
    folder_ = std::move(value);
    model_.workingFolder().setSkillWorkingFolder(folder_ ? QString::fromStdString(*folder_) : QString());
}

// The scan runs even when the folder is the same as before, so choosing it again acts as a retry.
void CleanupWorkbenchState::chooseFolder(const std::string& path)
{
    setFolder(linkResolved(path));
    assess();
}

void CleanupWorkbenchState::chooseWholeLibrary()
{
    setFolder(std::nullopt);
    context_.reset();
    model_.skills().storeSkillFolderContext(std::nullopt);
    assess();
}

// Input that cannot be made absolute returns false and leaves the current scope and its results
// untouched.
bool CleanupWorkbenchState::openTypedFolder(const QString& typed)
{
    const auto path = CleanupTexts::expandTypedFolder(typed.toStdString(), currentHomeFolder().string());
    if (!path)
        return false;
    chooseFolder(*path);
    return true;
}

void CleanupWorkbenchState::refreshPlan()
{
    if (folder_)
        assess();
    else
        (void)model_.refreshSkillLibrary();
}

// The saved folder is taken over only while none is chosen. It is assigned directly because it
// comes from the saved setting and need not be written back. Its scan replaces a library scan that
// onCatalogChanged() may just have started.
void CleanupWorkbenchState::appear()
{
    onCatalogChanged();
    const QString saved = model_.workingFolder().skillWorkingFolder();
    if (!folder_ && !saved.isEmpty()) {
        folder_ = linkResolved(saved.toStdString());
        assess();
    }
}

void CleanupWorkbenchState::disappear()
{
    // The generation stays: nothing of the stopped scan applies, and no message shows.
    scans_.stop(scans_.newest());
    deadline_.stop();
    busy_ = false;
}

// Scans only when the catalog's date differs from the last one seen, so returning to the screen
// with the same catalog keeps the present result. The date is recorded even while a folder is
// chosen, although no library scan starts then.
void CleanupWorkbenchState::onCatalogChanged()
{
    const auto& catalog = model_.context().catalog();
    const std::optional<AIContextDate> date
        = catalog ? std::optional<AIContextDate>(catalog->generatedAt) : std::nullopt;
    const bool fresh = !catalogSeen_ || date != lastCatalogDate_;
    catalogSeen_ = true;
    lastCatalogDate_ = date;
    if (fresh && !folder_ && catalog)
        assess();
}

// Writes the complete set each time, so a removed key disappears from the settings too. The page
// is reset because keeping or reopening changes the length of the list.
void CleanupWorkbenchState::saveKept()
{
    QStringList keys;
    for (const std::string& key : kept_) // a std::set iterates in ascending order
        keys.append(QString::fromStdString(key));
    QSettings().setValue(QString::fromLatin1(keptDecisionsKey), keys);
    page_ = 0;
    emit changed();
}

bool CleanupWorkbenchState::isKept(const SkillCleanupRecommendation& recommendation) const
{
    // A decision key is a digest over every record: not worth taking when nothing is kept.
    return !kept_.empty() && kept_.contains(recommendation.decisionKey());
}

void CleanupWorkbenchState::keep(const SkillCleanupRecommendation& recommendation)
{
    kept_.insert(recommendation.decisionKey());
    saveKept();
}

void CleanupWorkbenchState::reopen(const SkillCleanupRecommendation& recommendation)
{
    kept_.erase(recommendation.decisionKey());
    saveKept();
}

// One test serves both views: with showKept_ false it passes the open recommendations, with true
// the kept ones.
std::vector<SkillCleanupRecommendation> CleanupWorkbenchState::recommendations() const
{
    std::vector<SkillCleanupRecommendation> shown;
    if (!assessment_)
        return shown;
    for (const SkillCleanupRecommendation& recommendation : assessment_->recommendations)
        if (recommendation.category == category_ && isKept(recommendation) == showKept_)
            shown.push_back(recommendation);
    return shown;
}

// Pages count from 0. With 8 recommendations and 6 to a page, page 1 starts at 6 and ends at 8,
// giving two entries. Moving them out is fine because the list is a local copy.
std::vector<SkillCleanupRecommendation> CleanupWorkbenchState::pageRecommendations() const
{
    std::vector<SkillCleanupRecommendation> all = recommendations();
    const auto start = static_cast<std::size_t>(page_) * CleanupTexts::pageSize;
    if (start >= all.size())
        return {};
    const std::size_t end = std::min(all.size(), start + CleanupTexts::pageSize);
    return {std::make_move_iterator(all.begin() + static_cast<std::ptrdiff_t>(start)),
        std::make_move_iterator(all.begin() + static_cast<std::ptrdiff_t>(end))};
}

// Independent of the category and kept view on show: it gathers the plans of all ready
// recommendations that are not kept. One recommendation can add several plans.
std::vector<SkillChangePlan> CleanupWorkbenchState::ready() const
{
    std::vector<SkillChangePlan> plans;
    if (!assessment_)
        return plans;
    for (const SkillCleanupRecommendation& recommendation : assessment_->recommendations)
        if (recommendation.category == SkillCleanupCategory::ready && !isKept(recommendation))
            plans.insert(plans.end(), recommendation.plans.begin(), recommendation.plans.end());
    return plans;
}

// Counts open recommendations even while the kept ones are shown, so the number can differ from
// the length of the visible list.
int CleanupWorkbenchState::count(SkillCleanupCategory category) const
{
    if (!assessment_)
        return 0;
    return static_cast<int>(std::ranges::count_if(assessment_->recommendations,
        [&](const auto& recommendation) { return recommendation.category == category && !isKept(recommendation); }));
}

std::int64_t CleanupWorkbenchState::localRecordCount() const
{
    return assessment_ ? static_cast<std::int64_t>(assessment_->localRecords().size()) : 0;
}

// A folder scan's own coverage takes precedence over that of the catalog.
std::optional<AIContextCoverage> CleanupWorkbenchState::coverageInEffect() const
{
    if (context_)
        return context_->coverage;
    if (const auto& catalog = model_.context().catalog())
        return catalog->coverage;
    return std::nullopt;
}

CleanupBatch CleanupWorkbenchState::verifiedBatch() const
{
    return CleanupTexts::verifiedBatch(localRecordCount(), ready());
}

// A blank search gives no matches rather than all projects. The search stops at the fifth match,
// in the model's own order.
std::vector<AIContextProject> CleanupWorkbenchState::projectMatches(const QString& search) const
{
    std::vector<AIContextProject> matches;
    if (search.trimmed().isEmpty())
        return matches;
    const SkillProjections::SearchText text(search);
    for (const AIContextProject& project : model_.context().projects()) {
        if (matches.size() == static_cast<std::size_t>(CleanupTexts::projectMatchLimit))
            break;
        if (text.foundIn(project.path))
            matches.push_back(project);
    }
    return matches;
}

std::vector<AIContextProject> CleanupWorkbenchState::quickTargets() const
{
    std::vector<AIContextProject> projects = model_.context().projects();
    // Sorting comes before the cut, so the 12 that remain are the first by name; projects with
    // equal names keep the model's order.
    std::ranges::stable_sort(projects, [](const AIContextProject& a, const AIContextProject& b) {
        return LocalizedOrder::compare(a.name, b.name) < 0;
    });
    if (projects.size() > static_cast<std::size_t>(CleanupTexts::quickTargetLimit))
        projects.resize(CleanupTexts::quickTargetLimit);
    return projects;
}

} // namespace Ferrowind

#include "moc_CleanupWorkbenchState.cpp"
