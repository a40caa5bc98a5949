/*
 * Filters skill records and redundancy findings for display, and runs the folder scan and the
 * issue check that change what is shown. The projections are computed afresh on every call from
 * the navigation choices and either the inspected folder's context or the catalog; the constructor
 * wires their change signals to those inputs. A folder load goes through a background job whose
 * sequence lets a newer load or a stored context supersede it. Checking issues takes two steps:
 * captureSkillIssues remembers the findings, then verifySkillIssues refreshes and compares.
 */
#include "app/Core/SkillsModel.h"

#include "app/Core/BackgroundJobs.h"
#include "app/Core/ContextModel.h"
#include "app/Core/ModelField.h"
#include "app/Core/NavigationModel.h"

#include "ContextCore/Discovery/AIContextDiscovery.h"
#include "ContextCore/Support/HomeFolder.h"

#include <QFile>
#include <QLocale>
#include <QPromise>

#include <algorithm>
#include <memory>
#include <set>

namespace Ferrowind {

using ContextCore::SkillRecord;
using ContextCore::SkillRedundancyFinding;

namespace SkillProjections {

// Members are initialised in declaration order, so locale_ has to be declared ahead of folded_,
// which is built with it.
SearchText::SearchText(const QString& search)
    : folded_(locale_.toLower(search))
{
}

bool SearchText::foundIn(std::string_view text) const
{
    // An empty search matches every text, so a cleared search field hides nothing.
    if (folded_.isEmpty())
        return true;
    const QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // Lower-casing both sides under the user's locale, then a plain test: the locale's own case
    // rules (a Turkish dotted i) decide what matches.
    return locale_.toLower(decoded).contains(folded_);
}

bool passesFilter(const SkillRecord& record, SkillFilter filter, ContextCore::AgentRuntime runtime)
{
    using ContextCore::InvocationMode;
    // Null when the record has no policy for this runtime. The four mode filters then reject the
    // record, while notExposed accepts it.
    const ContextCore::SkillRuntimePolicy* policy = record.findPolicy(runtime);
    switch (filter) {
    case SkillFilter::all:
        return true;
    case SkillFilter::automatic:
        return policy && policy->mode == InvocationMode::automatic;
    case SkillFilter::manual:
        return policy && policy->mode == InvocationMode::manualOnly;
    case SkillFilter::model:
        return policy && policy->mode == InvocationMode::modelOnly;
    case SkillFilter::disabled:
        return policy && policy->mode == InvocationMode::disabled;
    case SkillFilter::notExposed:
        return !policy || !policy->isExposed;
    case SkillFilter::review:
        return record.needsReview(runtime);
    }
    return false;
}

bool matchesSearch(const SkillRecord& record, const SearchText& search)
{
    if (search.isEmpty() || search.foundIn(record.name) || search.foundIn(record.description))
        return true;
    // The logical path of each exposure counts too, so typing part of a folder name finds the
    // skills reached through it.
    return std::ranges::any_of(record.exposures,
        [&](const ContextCore::SkillExposure& exposure) { return search.foundIn(exposure.logicalPath); });
}

bool passesKindFilter(const SkillRedundancyFinding& finding, RedundancyKindFilter filter)
{
    using ContextCore::SkillRedundancyKind;
    // The managed-cache test splits the list: an exact copy found only in managed caches passes
    // managed and all, but neither review nor exact. Drift and overlap look at the kind alone.
    switch (filter) {
    case RedundancyKindFilter::review:
        return !finding.isManagedCacheOnly();
    case RedundancyKindFilter::exact:
        return finding.kind == SkillRedundancyKind::exactCopy && !finding.isManagedCacheOnly();
    case RedundancyKindFilter::drift:
        return finding.kind == SkillRedundancyKind::versionDrift;
    case RedundancyKindFilter::overlap:
        return finding.kind == SkillRedundancyKind::semanticOverlap;
    case RedundancyKindFilter::managed:
        return finding.isManagedCacheOnly();
    case RedundancyKindFilter::all:
        return true;
    }
    return false;
}

bool passesAgentFilter(const SkillRedundancyFinding& finding, RedundancyAgentFilter filter)
{
    // A filter that names no agent gives no value here and lets every finding through; otherwise
    // the agent must be among the affected runtimes.
    const std::optional<ContextCore::AgentRuntime> agent = runtime(filter);
    return !agent || std::ranges::find(finding.affectedRuntimes, *agent) != finding.affectedRuntimes.end();
}

bool matchesSearch(const SkillRedundancyFinding& finding, const SearchText& search)
{
    if (search.isEmpty())
        return true;
    // Finding one member is enough to show the whole finding. The evidence lines are searched only
    // when no member matched.
    const bool inMember = std::ranges::any_of(finding.members, [&](const ContextCore::SkillRedundancyMember& member) {
        return search.foundIn(member.name) || search.foundIn(member.description) || search.foundIn(member.id);
    });
    return inMember
        || std::ranges::any_of(finding.evidence, [&](const std::string& line) { return search.foundIn(line); });
}

// The result keeps the order of the records and points into the given vector, so it must not be
// held past a change to that vector.
std::vector<const SkillRecord*> visibleSkills(const std::vector<SkillRecord>& records, const QString& search,
    SkillFilter filter, ContextCore::AgentRuntime runtime)
{
    // Built once before the loop, so the search text is lower-cased once and not for each record.
    const SearchText text(search);
    std::vector<const SkillRecord*> visible;
    for (const SkillRecord& record : records) {
        // The filter is the cheaper test.
        if (passesFilter(record, filter, runtime) && matchesSearch(record, text))
            visible.push_back(&record);
    }
    return visible;
}

std::vector<const SkillRedundancyFinding*> visibleRedundancyFindings(
    const std::vector<SkillRedundancyFinding>& findings, const QString& search, RedundancyKindFilter kind,
    RedundancyAgentFilter agent)
{
    const SearchText text(search);
    std::vector<const SkillRedundancyFinding*> visible;
    for (const SkillRedundancyFinding& finding : findings) {
        if (passesKindFilter(finding, kind) && passesAgentFilter(finding, agent) && matchesSearch(finding, text))
            visible.push_back(&finding);
    }
    return visible;
}

} // namespace SkillProjections

SkillsModel::SkillsModel(BackgroundJobs& jobs, NavigationModel& navigation, ContextModel& context, QObject* parent)
    : QObject(parent)
    , jobs_(jobs)
    , navigation_(navigation)
    , context_(context)
{
    // The projections' own signals follow every field they read.
    for (auto signal : {&SkillsModel::visibleSkillsChanged, &SkillsModel::summariesChanged}) {
        connect(this, &SkillsModel::skillFolderContextChanged, this, signal);
        connect(&context_, &ContextModel::catalogChanged, this, signal);
        // The runtime decides both which skills pass the filter and how the governance summary
        // counts, so both signals follow it.
        connect(&navigation_, &NavigationModel::selectedRuntimeChanged, this, signal);
    }
    // Search and filter narrow the visible list only; the summaries are made from all source
    // records and need no signal here.
    connect(&navigation_, &NavigationModel::searchChanged, this, &SkillsModel::visibleSkillsChanged);
    connect(&navigation_, &NavigationModel::filterChanged, this, &SkillsModel::visibleSkillsChanged);
    // The findings come from the context part's summary and not from sourceRecords, so a change of
    // the folder context does not notify them.
    connect(&context_, &ContextModel::redundancySummaryChanged, this, &SkillsModel::visibleRedundancyFindingsChanged);
    connect(&navigation_, &NavigationModel::searchChanged, this, &SkillsModel::visibleRedundancyFindingsChanged);
    connect(&navigation_, &NavigationModel::redundancyKindFilterChanged, this,
        &SkillsModel::visibleRedundancyFindingsChanged);
    connect(&navigation_, &NavigationModel::redundancyAgentFilterChanged, this,
        &SkillsModel::visibleRedundancyFindingsChanged);
}

// An inspected folder takes precedence over the catalog. The pointer belongs to whichever holds
// the records and is good only until that is replaced; null means neither is there yet, which
// differs from an empty list.
const std::vector<SkillRecord>* SkillsModel::sourceRecords() const
{
    if (const auto& context = *skillFolderContext_)
        return &context->records;
    if (context_.catalog())
        return &context_.catalog()->records;
    return nullptr;
}

std::vector<const SkillRecord*> SkillsModel::visibleSkills() const
{
    const std::vector<SkillRecord>* records = sourceRecords();
    if (!records)
        return {};
    return SkillProjections::visibleSkills(
        *records, navigation_.search(), navigation_.filter(), navigation_.selectedRuntime());
}

std::vector<const SkillRedundancyFinding*> SkillsModel::visibleRedundancyFindings() const
{
    if (!context_.redundancySummary())
        return {};
    return SkillProjections::visibleRedundancyFindings(context_.redundancySummary()->findings, navigation_.search(),
        navigation_.redundancyKindFilter(), navigation_.redundancyAgentFilter());
}

std::optional<ContextCore::SkillGovernanceSummary> SkillsModel::governanceSummary() const
{
    const std::vector<SkillRecord>* records = sourceRecords();
    if (!records)
        return std::nullopt;
    // Counts all source records, whatever the search and filter hide.
    return ContextCore::SkillGovernanceSummary(*records, navigation_.selectedRuntime());
}

std::optional<ContextCore::SkillSharingSummary> SkillsModel::sharingSummary() const
{
    const std::vector<SkillRecord>* records = sourceRecords();
    if (!records)
        return std::nullopt;
    return ContextCore::SkillSharingSummary(*records);
}

QString SkillsModel::folderFailure(const QString& reason)
{
    return QStringLiteral("Could not inspect the selected folder. ") + reason;
}

FolderScanFunction SkillsModel::defaultFolderScan()
{
    // Captures nothing, so it can run on a worker thread without touching the model; the home
    // folder is looked up at each scan.
    return [](const std::filesystem::path& folder,
               std::stop_token stop) -> std::expected<ContextCore::SkillFolderContext, QString> {
        const std::filesystem::path home = ContextCore::currentHomeFolder();
        auto report = ContextCore::AIContextDiscovery::discoverFolder(folder, home, stop);
        if (!report)
            return std::unexpected(
                QString::fromStdString(ContextCore::AIContextDiscovery::errorDescription(report.error())));
        return ContextCore::SkillFolderContext::resolve(*report, folder, home);
    };
}

void SkillsModel::storeSkillFolderContext(std::optional<ContextCore::SkillFolderContext> value)
{
    // Advancing first supersedes a running load, so its late result cannot overwrite the value
    // stored below. That load no longer lowers the loading flag either, which is why it is lowered
    // here.
    folderLoads_.advance();
    context_.setIsSkillFolderLoading(false);
    setSkillFolderError(std::nullopt);
    setSkillFolderContext(std::move(value));
}

QFuture<void> SkillsModel::loadSkillFolder(const QString& path)
{
    // Supersedes the running load: its scan stops and its result is dropped.
    const std::uint64_t generation = folderLoads_.advance();
    setSkillFolderError(std::nullopt);
    // An empty path means no folder: the context is cleared and the catalog shows again. The flag
    // is lowered by hand because the load just superseded will not do it.
    if (path.isEmpty()) {
        setSkillFolderContext(std::nullopt);
        context_.setIsSkillFolderLoading(false);
        return QtFuture::makeReadyFuture();
    }
    if (jobs_.isStopped())
        return QtFuture::makeReadyFuture();

    using Outcome = std::expected<ContextCore::SkillFolderContext, QString>;
    // The caller cancels by cancelling the returned future; that also stops the scan.
    auto ended = std::make_shared<QPromise<void>>();
    ended->start();
    // The generation ties the cancellation to this load, so cancelling an old future is not taken
    // as a request to stop a newer one.
    jobs_.whenCanceled(ended->future(), [this, generation] { folderLoads_.stop(generation); });

    // Capturing this reference by reference binds to the ContextModel itself, so the flag callback
    // stays valid after this function has returned.
    ContextModel& context = context_;
    // The work gets its own copies of the scan function and the folder, so the worker thread reads
    // no member of this model.
    const QFuture<void> scanned = jobs_.run<Outcome>({
        .work = [scan = folderScan_, folder = std::filesystem::path(QFile::encodeName(path).toStdString())](
                    std::stop_token stop) -> Outcome {
            // An exception becomes an ordinary failure and takes the same path as a scan error:
            // the user reads "Could not inspect the selected folder. The folder scan stopped
            // unexpectedly."
            try {
                return scan(folder, std::move(stop));
            } catch (...) {
                return std::unexpected(QStringLiteral("The folder scan stopped unexpectedly."));
            }
        },
        .apply =
            [this, ended](Outcome& outcome) {
                // A cancelled load changes nothing more, so the context held before it stays.
                if (ended->isCanceled())
                    return;
                if (outcome) {
                    setSkillFolderContext(std::move(outcome).value());
                } else {
                    // After a failure the old context would belong to another folder than the
                    // error, so it is dropped and sourceRecords falls back to the catalog.
                    setSkillFolderContext(std::nullopt);
                    setSkillFolderError(folderFailure(outcome.error()));
                }
            },
        .sequence = &folderLoads_,
        .generation = BackgroundJobs::Generation::newest,
        // The held context stays in place while the new one is read. A newer load owns the flag
        // from its start; a context stored meanwhile lowered it already.
        .flags = {{"isSkillFolderLoading", [&context](bool value) { context.setIsSkillFolderLoading(value); }}},
    });
    // The returned future is finished from the end of the job and not in apply, which a superseded
    // load does not reach.
    jobs_.whenFinished(scanned, [ended] { ended->finish(); });
    return ended->future();
}

void SkillsModel::captureSkillIssues()
{
    // Without a summary the baseline is made from an empty list. It is still a baseline, so
    // verifySkillIssues will run.
    const std::vector<SkillRedundancyFinding> findings = context_.redundancySummary()
        ? context_.redundancySummary()->actionableFindings()
        : std::vector<SkillRedundancyFinding> {};
    setSkillIssueBaseline(ContextCore::SkillIssueBaseline::make(findings));
    // The earlier verification was measured against the previous baseline and says nothing about
    // this one.
    setSkillIssueVerification(std::nullopt);
}

QFuture<void> SkillsModel::verifySkillIssues(std::function<QFuture<void>()> refresh)
{
    // Needs a captured baseline, and one check runs at a time; otherwise the caller gets a
    // finished future and refresh is not called.
    if (!skillIssueBaseline_ || context_.isVerifyingSkillIssues() || jobs_.isStopped())
        return QtFuture::makeReadyFuture();
    // A copy, so that capturing new issues during the refresh does not change what this check
    // compares against.
    const ContextCore::SkillIssueBaseline baseline = *skillIssueBaseline_;
    // Raised before refresh() is called, so a second request made while it runs is turned away
    // above.
    context_.setIsVerifyingSkillIssues(true);
    auto ended = std::make_shared<QPromise<void>>();
    ended->start();
    jobs_.whenFinished(refresh(), [this, baseline, ended] {
        std::optional<ContextCore::SkillRedundancySummary> summary;
        // Left without a value when there is no catalog, which verify can tell apart from an empty
        // set, meaning a catalog with no skills.
        std::optional<std::set<std::string>> scanned;
        // A failed rescan proves nothing: every remembered finding comes back unverified.
        if (!context_.lastError()) {
            summary = context_.redundancySummary();
            if (context_.catalog()) {
                scanned.emplace();
                for (const SkillRecord& record : context_.catalog()->records)
                    scanned->insert(record.id);
            }
        }
        // The result is stored before the flag falls and the future finishes, so whoever waits on
        // either finds it in place.
        setSkillIssueVerification(baseline.verify(summary, scanned));
        context_.setIsVerifyingSkillIssues(false);
        ended->finish();
    });
    return ended->future();
}

void SkillsModel::setSkillFolderContext(std::optional<ContextCore::SkillFolderContext> value)
{
    SharedFolderContext held = std::make_shared<const std::optional<ContextCore::SkillFolderContext>>(std::move(value));
    // After the swap held owns the previous context. The signal comes last, so listeners that read
    // the projections again get the new records; pointers taken from the old context must not be
    // used any more.
    std::swap(skillFolderContext_, held);
    // A large folder's context takes long to free: not on the main thread.
    jobs_.dispose(std::move(held));
    emit skillFolderContextChanged();
}

void SkillsModel::setSkillFolderError(const std::optional<QString>& value)
{
    ModelField::assign(this, skillFolderError_, value, &SkillsModel::skillFolderErrorChanged);
}

void SkillsModel::setSkillIssueBaseline(std::optional<ContextCore::SkillIssueBaseline> value)
{
    skillIssueBaseline_ = std::move(value);
    // Sent on every assignment, also of an equal baseline, as no comparison is made.
    emit skillIssueBaselineChanged();
}

void SkillsModel::setSkillIssueVerification(std::optional<ContextCore::SkillIssueVerification> value)
{
    skillIssueVerification_ = std::move(value);
    emit skillIssueVerificationChanged();
}

} // namespace Ferrowind

#include "moc_SkillsModel.cpp"
