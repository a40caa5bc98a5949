/*
 * Turns the choices for one bulk skill action into change plans and applies the approved ones
 * through the library manager. The choices are copied into a background job, whose result fills
 * the plans, the problem lines and the approvals. Applying copies the approved plans into a list
 * and chains one job per plan until the list ends or one apply fails, then waits for the host's
 * refresh. The working, reviewed and finished flags decide which call is accepted, so they are set
 * before a job starts or a signal goes out.
 */
#include "app/Skills/SkillOrganizationState.h"

#include "app/Core/AgentSkillsFolder.h"
#include "app/Core/ContextUpdateActivity.h"
#include "app/Core/SkillLocationList.h"

#include "ContextCore/Analysis/SkillRedundancyAnalyzer.h"
#include "ContextCore/Changes/SkillConsolidationBoundary.h"
#include "ContextCore/Skills/SkillOwnership.h"
#include "ContextCore/Support/PathDisplay.h"

#include <algorithm>

namespace Ferrowind {

using ContextCore::AgentRuntime;
using ContextCore::SkillChangePlan;
using ContextCore::SkillLibraryManager;
using ContextCore::SkillRecord;
using ContextCore::SkillRedundancyFinding;
using ContextCore::SkillRedundancyMember;

namespace {

constexpr std::string_view sameMoveDestination
    = "Two selected skills have the same destination name. Move them separately.";
// The sheet would otherwise leave the second skill out without a word, and the user would believe
// it shared.
constexpr std::string_view sameShareDestination
    = "Two selected skills have the same destination name. Share them separately.";

std::string agentName(AgentRuntime agent)
{
    return std::string(ContextCore::toString(agent));
}

// A record's id is used as the path of a file inside the skill's folder, so "/a/pdf/SKILL.md"
// gives "/a/pdf".
std::filesystem::path skillFolder(const std::string& skill)
{
    return std::filesystem::path(skill).parent_path();
}

// The folder keeps its name under the new parent: "/b/skills" and "/a/pdf/SKILL.md" give
// "/b/skills/pdf". Normalizing is textual, so "/b/./skills" yields the same key, but symbolic
// links are not resolved. prepare() uses the result as a key for finding clashes.
std::string destination(const std::filesystem::path& folder, const std::string& skill)
{
    return (folder / skillFolder(skill).filename()).lexically_normal().string();
}

} // namespace

// The version count reads the member records_, not the parameter that was just moved from; this
// relies on records_ being declared before differentVersions_. jobs_ is declared last and so is
// destroyed first, while the fields its callbacks write to still exist.
SkillOrganizationState::SkillOrganizationState(BackgroundJobs& jobs, SkillOrganizationAction action,
    std::vector<SkillRecord> records, std::shared_ptr<SkillLibraryManager> manager, Refreshed refreshed,
    std::filesystem::path home, QObject* parent)
    : QObject(parent)
    , action_(action)
    , records_(std::move(records))
    , manager_(std::move(manager))
    , refreshed_(std::move(refreshed))
    , home_(std::move(home))
    , differentVersions_(differentVersions(records_))
    , jobs_(BackgroundJobs::inside(jobs))
{
    // For the other actions the groups stay empty, which gives one empty page.
    if (action_ == SkillOrganizationAction::cleanup)
        groups_ = ContextCore::SkillRedundancyAnalyzer::exactCopyFindings(records_);
    // Page 0 needs this call: setGroupPage(0) would return early because that page is already
    // current.
    ensurePageSummaries();
}

SkillOrganizationState::~SkillOrganizationState() = default;

// ---- Choices ------------------------------------------------------------------------------------

void SkillOrganizationState::setParent(std::optional<std::filesystem::path> value)
{
    // An empty value clears the folder, and a move can then no longer be prepared.
    choices_.parent = std::move(value);
    emit changed();
}

void SkillOrganizationState::setProject(std::optional<std::filesystem::path> value)
{
    choices_.project = std::move(value);
    emit changed();
}

void SkillOrganizationState::setProjectOnly(bool value)
{
    // Switching this off leaves the chosen project stored, so switching it on again brings it
    // back. While on without a project, a share cannot be prepared.
    choices_.projectOnly = value;
    emit changed();
}

void SkillOrganizationState::setAgent(AgentRuntime agent, bool on)
{
    // Switching off the last agent is accepted here; canPrepare then refuses a share.
    if (on)
        choices_.agents.insert(agent);
    else
        choices_.agents.erase(agent);
    emit changed();
}

void SkillOrganizationState::setRuntime(AgentRuntime value)
{
    choices_.runtime = value;
    emit changed();
}

void SkillOrganizationState::setAutomatic(bool value)
{
    choices_.automatic = value;
    emit changed();
}

// An empty memberID takes a choice back. Code that counts choices must therefore test for a
// non-empty value, not for an entry in the map.
void SkillOrganizationState::setKeep(const std::string& groupID, const std::string& memberID)
{
    // The empty choice stays as an entry.
    choices_.keep[groupID] = memberID;
    emit changed();
}

// ---- Paging -------------------------------------------------------------------------------------

int SkillOrganizationState::pageCount() const
{
    const auto count = static_cast<int>(groups_.size());
    // Rounds up: 16 groups give 23 / 8 = 2 pages, 17 give 24 / 8 = 3. No groups would give 0,
    // which is raised to 1 so that the clamp in setGroupPage keeps a valid range.
    return std::max(1, (count + groupsPerPage - 1) / groupsPerPage);
}

bool SkillOrganizationState::hasNextGroups() const
{
    // Compares the end of the current page with the number of groups: on page 0, 8 groups give 8 <
    // 8 and no next page, while 9 groups give one.
    return static_cast<std::size_t>(groupPage_ + 1) * static_cast<std::size_t>(groupsPerPage) < groups_.size();
}

void SkillOrganizationState::setGroupPage(int value)
{
    const int page = std::clamp(value, 0, pageCount() - 1);
    if (page == groupPage_)
        return;
    groupPage_ = page;
    // Must come before the signal, or a listener that redraws at once would read empty summaries
    // for the new page.
    ensurePageSummaries();
    emit changed();
}

// The pointers lead into groups_, which is filled in the constructor and not changed afterwards,
// so they hold as long as this object lives. With 10 groups, page 1 returns those at index 8 and
// 9.
std::vector<const SkillRedundancyFinding*> SkillOrganizationState::pageGroups() const
{
    std::vector<const SkillRedundancyFinding*> page;
    const auto perPage = static_cast<std::size_t>(groupsPerPage);
    const auto first = static_cast<std::size_t>(groupPage_) * perPage;
    for (std::size_t index = first; index < groups_.size() && index < first + perPage; ++index)
        page.push_back(&groups_[index]);
    return page;
}

int SkillOrganizationState::chosenCount() const
{
    return static_cast<int>(
        std::ranges::count_if(choices_.keep, [](const auto& entry) { return !entry.second.empty(); }));
}

QString SkillOrganizationState::pagingText() const
{
    // The page is stored from 0 and shown from 1.
    return QStringLiteral("%1 / %2 · %3 chosen").arg(groupPage_ + 1).arg(pageCount()).arg(chosenCount());
}

QString SkillOrganizationState::summary(const std::string& groupID) const
{
    const auto found = summaries_.find(groupID);
    return found == summaries_.end() ? QString() : found->second;
}

void SkillOrganizationState::ensurePageSummaries()
{
    for (const SkillRedundancyFinding* group : pageGroups()) {
        if (summaries_.contains(group->id))
            continue;
        summaries_.emplace(group->id, QString::fromStdString(cleanupSummary(*group)));
        ++summaryComputations_;
    }
}

// ---- Review -------------------------------------------------------------------------------------

void SkillOrganizationState::setApproved(const ContextCore::UUID& id, bool on)
{
    // Approvals are fixed while a run works: a preparation is about to replace them, and an apply
    // has already copied its list.
    if (working_ || finished_)
        return;
    if (on)
        approved_.insert(id);
    else
        approved_.erase(id);
    emit changed();
}

bool SkillOrganizationState::canPrepare() const
{
    return canPrepare(action_, records_, choices_);
}

bool SkillOrganizationState::prepare()
{
    if (working_ || reviewed_ || finished_ || !canPrepare())
        return false;
    // Set before the job is started, because the jobs may run on the calling thread. The callback
    // below could then finish inside run(), and setting the flag afterwards would leave it on for
    // good.
    working_ = true;
    problems_.clear();
    plans_.clear();
    result_.reset();
    emit changed();
    // Every choice is taken here, once.
    jobs_.run<SkillOrganizationPreparation>({
        .work
        = [manager = manager_, action = action_, records = records_, groups = groups_, choices = choices_,
              home = home_](std::stop_token) { return prepare(*manager, action, records, groups, choices, home); },
        .apply =
            [this](SkillOrganizationPreparation& preparation) {
                plans_ = std::move(preparation.plans);
                problems_ = std::move(preparation.problems);
                // Approvals of an earlier preparation are dropped and every new plan starts
                // approved, so the user unticks what should not happen.
                approved_.clear();
                for (const SkillChangePlan& plan : plans_)
                    approved_.insert(plan.id);
                working_ = false;
                // Review is entered even when no plan came back, so that the problem lines can be
                // read; apply() then refuses because nothing is approved.
                reviewed_ = true;
                emit changed();
            },
    });
    return true;
}

void SkillOrganizationState::revise()
{
    // Accepted during review alone. The plans are dropped because they belong to the old choices,
    // and a new prepare() is needed to get others.
    if (working_ || finished_ || !reviewed_)
        return;
    reviewed_ = false;
    plans_.clear();
    problems_.clear();
    approved_.clear();
    emit changed();
}

bool SkillOrganizationState::apply()
{
    if (working_ || finished_ || !reviewed_ || approved_.empty())
        return false;
    working_ = true;
    applyList_.clear();
    // Walks plans_ rather than approved_, which is sorted by id, so changes are applied in the
    // order they were shown. With plans A, B, C and B unticked, the list is A, C.
    for (const SkillChangePlan& plan : plans_) {
        if (approved_.contains(plan.id))
            applyList_.push_back(plan);
    }
    applied_ = 0;
    emit changed();
    // Everything the run reads must be in place by now, since the first job may complete before
    // this call returns.
    applyNext(0);
    return true;
}

// Applies one plan and starts the next from the callback of the one before. Because later plans
// are not queued ahead, an error leaves them untouched.
void SkillOrganizationState::applyNext(std::size_t index)
{
    // One past the last plan means the whole list went through.
    if (index == applyList_.size()) {
        result_ = QString::fromStdString(appliedSummary(applied_, applyList_.size()));
        endApply();
        return;
    }
    // Raised around each single apply, never once for the whole run. The job holds it: it goes when
    // the apply returns, or with a job that ends without its result.
    auto operation = std::make_shared<std::optional<ContextUpdateActivity::Operation>>();
    operation->emplace();
    jobs_.run<SkillLibraryManager::Result<ContextCore::SkillChangeReceipt>>({
        .work = [manager = manager_, id = applyList_[index].id](std::stop_token) { return manager->apply(id); },
        .apply =
            [this, index, operation](SkillLibraryManager::Result<ContextCore::SkillChangeReceipt>& receipt) {
                // Ended here so that it is over before the next apply raises its own, or before
                // endApply starts the refresh.
                operation->reset();
                const SkillChangePlan& plan = applyList_[index];
                // A change made but not confirmed or recorded counts as applied; the run stops there.
                const bool made = receipt || receipt.error().changeInPlace;
                if (made) {
                    // These two actions put a skill into a folder the library may not list yet, so
                    // that folder is remembered.
                    if (action_ == SkillOrganizationAction::move || action_ == SkillOrganizationAction::share)
                        rememberLocation(plan.destination);
                    ++applied_;
                }
                // Also reached when the change was made but reported an error. If the second of
                // three plans fails this way, the result reads "Applied 2 of 3"; if that change
                // was not made, it reads "Applied 1 of 3".
                if (!receipt) {
                    problems_.push_back("Stopped at " + plan.destination + ": " + errorDescription(receipt.error())
                        + " Later changes were not applied. Review History before preparing a new plan.");
                    result_ = QString::fromStdString(appliedSummary(applied_, applyList_.size()));
                    endApply();
                    return;
                }
                applyNext(index + 1);
            },
    });
}

void SkillOrganizationState::endApply()
{
    // Shows the result while working_ is still on, so the text does not have to wait for the
    // refresh.
    emit changed();
    QFuture<void> refreshing = refreshed_ ? refreshed_() : QFuture<void>();
    // Both flags change before the one signal. A listener that saw working_ off and finished_
    // still off could start the same apply again.
    const auto done = [this] {
        finished_ = true;
        working_ = false;
        emit changed();
    };
    // Without a refresh, or with one already over or cancelled, there is nothing to wait for and
    // the run ends at once.
    if (!refreshed_ || refreshing.isFinished() || refreshing.isCanceled()) {
        done();
        return;
    }
    jobs_.whenFinished(refreshing, done);
}

// ---- The pieces ---------------------------------------------------------------------------------

int SkillOrganizationState::differentVersions(const std::vector<SkillRecord>& records)
{
    // Collects the distinct fingerprints of each name and counts the names with two or more. "pdf"
    // with x, x, y counts once; "docs" with z, z does not count.
    std::map<std::string, std::set<std::string>> fingerprints;
    for (const SkillRecord& record : records) {
        if (record.contentFingerprint)
            fingerprints[record.name].insert(*record.contentFingerprint);
    }
    return static_cast<int>(
        std::ranges::count_if(fingerprints, [](const auto& entry) { return entry.second.size() >= 2; }));
}

bool SkillOrganizationState::canPrepare(
    SkillOrganizationAction action, const std::vector<SkillRecord>& records, const SkillOrganizationChoices& choices)
{
    switch (action) {
    case SkillOrganizationAction::move:
        return choices.parent.has_value() && !records.empty();
    case SkillOrganizationAction::share:
        // A project is required only while projectOnly is on; otherwise the home folder serves.
        return !choices.agents.empty() && (!choices.projectOnly || choices.project.has_value()) && !records.empty();
    case SkillOrganizationAction::invocation:
        return !records.empty();
    case SkillOrganizationAction::cleanup:
        // Cleanup works on groups, so the records are not looked at; one group with a chosen copy
        // is enough.
        return std::ranges::any_of(choices.keep, [](const auto& entry) { return !entry.second.empty(); });
    }
    return false;
}

std::filesystem::path SkillOrganizationState::agentSkillsFolder(
    AgentRuntime agent, const SkillOrganizationChoices& choices, const std::filesystem::path& home)
{
    // Both parts are needed before the project is dereferenced. With projectOnly on and no project
    // this falls back to home, though canPrepare refuses a share in that state.
    const bool inProject = choices.projectOnly && choices.project;
    return Ferrowind::agentSkillsFolder(agent, inProject ? *choices.project : home, inProject);
}

SkillOrganizationPreparation SkillOrganizationState::prepare(SkillLibraryManager& manager,
    SkillOrganizationAction action, const std::vector<SkillRecord>& records,
    const std::vector<SkillRedundancyFinding>& groups, const SkillOrganizationChoices& choices,
    const std::filesystem::path& home)
{
    SkillOrganizationPreparation out;
    const std::string homePath = home.string();
    const auto shown
        = [&](const std::string& path) { return ContextCore::PathDisplay::abbreviatingHome(path, homePath); };
    // Sorts each answer of the manager into plans or problems, so one refusal does not end the
    // run. `refused` is the start of the problem line, before the colon.
    const auto take = [&](SkillLibraryManager::Result<SkillChangePlan> plan, const std::string& refused) {
        if (plan)
            out.plans.push_back(std::move(*plan));
        else
            out.problems.push_back(refused + ": " + errorDescription(plan.error()));
    };

    if (action == SkillOrganizationAction::cleanup) {
        for (const SkillRedundancyFinding& group : groups) {
            const auto entry = choices.keep.find(group.id);
            const std::string kept = entry == choices.keep.end() ? std::string() : entry->second;
            if (kept.empty() || group.members.empty())
                continue;
            // Each copy other than the kept one gets its own plan: a group of three with one kept
            // asks for two. Groups without a choice were skipped above.
            for (const SkillRedundancyMember& member : group.members) {
                if (member.id == kept)
                    continue;
                take(manager.prepareConsolidation(member.id, kept), shown(member.id));
            }
        }
        return out;
    }
    // Whatever the controls say when the run starts must be enough for every record.
    if (!canPrepare(action, records, choices))
        return out;

    // Destination paths claimed in this run, and by which record: the first record wins.
    std::map<std::string, std::string> taken;
    // The set orders agents by enum value, so they are copied out and sorted by name.
    std::vector<AgentRuntime> agents(choices.agents.begin(), choices.agents.end());
    std::ranges::sort(agents, [](AgentRuntime left, AgentRuntime right) {
        return ContextCore::toString(left) < ContextCore::toString(right);
    });
    for (const SkillRecord& record : records) {
        switch (action) {
        case SkillOrganizationAction::move: {
            const std::string path = destination(*choices.parent, record.id);
            // The path is claimed before the manager is asked, and stays claimed if it refuses.
            // Moving "/a/pdf/SKILL.md" and "/b/pdf/SKILL.md" to "/c" gives "/c/pdf" twice, so the
            // second becomes a problem line.
            if (!taken.emplace(path, record.id).second) {
                out.problems.push_back(shown(record.id) + ": " + std::string(sameMoveDestination));
                break;
            }
            take(manager.prepareMove(record.id, *choices.parent), shown(record.id));
            break;
        }
        case SkillOrganizationAction::share:
            for (AgentRuntime agent : agents) {
                const std::filesystem::path folder = agentSkillsFolder(agent, choices, home);
                const std::string refused = record.name + " → " + agentName(agent);
                // On a clash emplace changes nothing and returns the existing entry, so
                // claim->second names the record that came first.
                const auto [claim, fresh] = taken.emplace(destination(folder, record.id), record.id);
                if (!fresh) {
                    // The same skill already reaches this folder through another agent.
                    if (claim->second != record.id)
                        out.problems.push_back(refused + ": " + std::string(sameShareDestination));
                    continue;
                }
                take(manager.prepareLink(record.id, folder), refused);
            }
            break;
        case SkillOrganizationAction::invocation:
            // The skill stays where it is, so there is no destination to claim.
            take(manager.prepareInvocation(record.id, choices.runtime, choices.automatic), shown(record.id));
            break;
        case SkillOrganizationAction::cleanup:
            break;
        }
    }
    return out;
}

bool SkillOrganizationState::ownerManaged(const SkillRedundancyMember& member)
{
    return ContextCore::classifySkillOwnership(member.id) == ContextCore::SkillOwnership::local;
}

// Repository copies are counted among the owned ones, so the subtraction cannot go below zero.
// Five copies, four of them owned and one of those in a repository, give 3 local, 1 repository and
// 1 installer-managed. An installer's copy inside a repository counts as installer-managed.
std::string SkillOrganizationState::cleanupSummary(const SkillRedundancyFinding& group)
{
    std::size_t owned = 0;
    std::size_t repository = 0;
    for (const SkillRedundancyMember& member : group.members) {
        if (!ownerManaged(member))
            continue;
        ++owned;
        if (ContextCore::SkillConsolidationBoundary::repositoryRoot(member.id))
            ++repository;
    }
    return std::to_string(owned - repository) + " local library copies · " + std::to_string(repository)
        + " repository/worktree copies · " + std::to_string(group.members.size() - owned) + " installer-managed copies";
}

// The total is the number of approved plans, not of all those prepared.
std::string SkillOrganizationState::appliedSummary(std::size_t applied, std::size_t total)
{
    return "Applied " + std::to_string(applied) + " of " + std::to_string(total) + " changes. "
        + (applied == 0 ? "No completed changes." : "Recovery is available in History.");
}

void SkillOrganizationState::rememberLocation(const std::string& destination)
{
    std::string location = std::filesystem::path(destination).parent_path().string();
    // Trailing slashes are cut so that one folder is not listed under two spellings; the size
    // check keeps the root "/" from becoming empty.
    while (location.size() > 1 && location.back() == '/')
        location.pop_back();
    SkillLocationList::remember(QString::fromStdString(location));
}

} // namespace Ferrowind

#include "moc_SkillOrganizationState.cpp"
