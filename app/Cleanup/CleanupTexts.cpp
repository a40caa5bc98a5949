/*
 * Builds the wording of the cleanup screens and the batches handed to the apply sheet. Its
 * functions keep no state: they take assessments, records, coverage or counts and return finished
 * text, so the same input gives the same words, while a batch also receives a random id. The batch
 * builders pair a list of plans with an impact sentence worked out from the number of plans. Typed
 * folder paths are also expanded here, which is the one place that asks the system for data.
 */
#include "app/Cleanup/CleanupTexts.h"

#include "ContextCore/Skills/AgentRuntime.h"

#include <fmt/format.h>

#include <algorithm>
#include <pwd.h>
#include <set>
#include <unistd.h>

namespace Ferrowind::CleanupTexts {

using namespace ContextCore;

namespace {

// There is no default case, so a compiler can warn when a new provider lacks a name; the empty
// string after the switch covers values outside the enumeration.
std::string_view providerName(AIContextProvider provider)
{
    switch (provider) {
    case AIContextProvider::codex:
        return "Codex";
    case AIContextProvider::claude:
        return "Claude";
    case AIContextProvider::agents:
        return "Agents";
    case AIContextProvider::cursor:
        return "Cursor";
    case AIContextProvider::devin:
        return "Devin";
    case AIContextProvider::grok:
        return "Grok";
    case AIContextProvider::gemini:
        return "Gemini";
    case AIContextProvider::project:
        return "Project";
    }
    return "";
}

// The result is a view into the caller's text and must not outlive it. Text made only of
// whitespace gives an empty view.
std::string_view trimmed(std::string_view text)
{
    constexpr std::string_view space = " \t\n\r\v\f";
    const auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

// The home folder of a named user, read from the password database without a shell.
std::optional<std::string> homeOfUser(const std::string& name)
{
    // sysconf returns -1 when the system states no limit, in which case 16384 bytes are used.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
    passwd entry {};
    passwd* found = nullptr;
    // An unknown user is not an error for getpwnam_r: it returns 0 and leaves found null, so both
    // have to be checked.
    if (getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return std::nullopt;
    // pw_dir points into the local buffer, so the path is copied into a string before the buffer
    // goes away.
    return std::string(found->pw_dir);
}

} // namespace

// The 30 seconds are fixed text. The deadline that really stops a scan is passed to the
// constructor of CleanupWorkbenchState, so a change to one has to be matched in the other.
std::string elapsedLine(std::int64_t seconds)
{
    return fmt::format("{} seconds · Slow or unavailable folders can delay discovery. This scan stops waiting after "
                       "30 seconds.",
        seconds);
}

std::string categoryTitle(SkillCleanupCategory category)
{
    return std::string(toString(category));
}

std::string actionLabel(SkillCleanupAction action)
{
    switch (action) {
    case SkillCleanupAction::consolidate:
        return "Preview consolidation";
    case SkillCleanupAction::compare:
        return "Compare sources";
    case SkillCleanupAction::scope:
        return "Review access change";
    case SkillCleanupAction::managed:
        return "Inspect plugin ownership";
    case SkillCleanupAction::independent:
        return "Compare sources";
    }
    return "";
}

std::string modeTitle(std::optional<InvocationMode> mode)
{
    if (!mode)
        return "Unknown";
    switch (*mode) {
    case InvocationMode::automatic:
        return "Auto-invocable";
    case InvocationMode::manualOnly:
        return "Manual only";
    case InvocationMode::modelOnly:
        return "Model only";
    case InvocationMode::disabled:
        return "Disabled";
    case InvocationMode::unsupported:
        return "Not exposed";
    case InvocationMode::unverified:
        return "Needs review";
    }
    return "Unknown";
}

// The kept view is tested first, so its message is the same for every category.
std::string emptyListMessage(bool showKept, SkillCleanupCategory category)
{
    if (showKept)
        return "No kept decisions in this section.";
    if (category == SkillCleanupCategory::ready)
        return "No verified consolidations in this scope. Review overlapping workflows and global links under Needs a "
               "decision.";
    return "No recommendations in this section for the current scope.";
}

// The set removes duplicates as well as sorting: two records that both give the same agent and
// mode produce one entry.
std::string invocationSummary(const SkillCleanupRecommendation& recommendation)
{
    std::set<std::string> entries;
    for (const SkillRecord& record : recommendation.records) {
        const std::vector<AgentRuntime> exposed = record.exposedRuntimes();
        // A record may hold policies for agents it is not exposed to; those are left out of the
        // summary.
        for (const SkillRuntimePolicy& policy : record.policies)
            if (std::ranges::find(exposed, policy.runtime) != exposed.end())
                entries.insert(fmt::format("{} · {}", toString(policy.runtime), modeTitle(policy.mode)));
    }
    std::string joined;
    for (const std::string& entry : entries) {
        if (!joined.empty())
            joined += "; ";
        joined += entry;
    }
    return joined;
}

std::string sourcesLine(const SkillCleanupRecommendation& recommendation)
{
    const std::string agents = recommendation.agents();
    return fmt::format("{} sources · {}", recommendation.records.size(),
        agents.empty() ? std::string("Activation unverified") : agents);
}

// Each ready plan is counted as removing one physical source: 40 records with 3 ready plans read
// "40 → 37". The result is held at 0 if there are more plans than records.
std::vector<Figure> totals(std::int64_t localNames, std::int64_t localRecords, std::int64_t readyPlans)
{
    return {
        {std::to_string(localNames), "local skill names"},
        {fmt::format("{} → {}", localRecords, std::max<std::int64_t>(0, localRecords - readyPlans)),
            "physical sources after verified consolidation"},
        {fmt::format("{} ready", readyPlans), "Names and agent routes stay the same."},
    };
}

// Absent coverage counts as not partial, so discoveryLine() then speaks of a bounded scan.
bool isPartial(const std::optional<AIContextCoverage>& coverage)
{
    return coverage && coverage->isPartial();
}

// Three fixed notes come first and the discovery line last. Coverage with two notes of its own
// adds three lines between them, giving seven in all; without coverage there are four.
std::vector<std::string> coverageNotes(
    const SkillCleanupAssessment& assessment, const std::optional<AIContextCoverage>& coverage)
{
    std::vector<std::string> lines {
        "Names group installations with the same declared name; they do not prove equivalent capabilities. Physical "
        "sources and agent routes are different counts.",
        fmt::format("{} installer-managed definitions and {} archived definitions are outside the local-library total. "
                    "They remain on disk. Plugin activation is unverified.",
            assessment.cacheCount, assessment.archiveCount),
        "Missing usage telemetry never proves a skill is unused.",
    };
    if (coverage) {
        lines.push_back(fmt::format(
            "{} unreadable locations · {} skipped links", coverage->unreadableCount, coverage->skippedLinks));
        lines.insert(lines.end(), coverage->notes.begin(), coverage->notes.end());
    }
    lines.push_back(discoveryLine(coverage));
    return lines;
}

std::string discoveryLine(const std::optional<AIContextCoverage>& coverage)
{
    return fmt::format("Discovery: {}. Folder counts describe discovered access, not a live agent session.",
        isPartial(coverage) ? "partial coverage; some locations may be missing" : "bounded scan");
}

std::string agentLabel(const SkillFolderAgent& agent)
{
    return fmt::format("{} · {} names / {} sources", toString(agent.runtime), agent.names(), agent.records.size());
}

std::string agentCounts(const SkillFolderAgent& agent)
{
    const SkillGovernanceSummary summary = agent.summary();
    return fmt::format("{} auto · {} manual · {} model-only · {} disabled · {} review", summary.automaticCount,
        summary.manualOnlyCount, summary.modelOnlyCount, summary.disabledCount, summary.reviewCount);
}

std::string folderStatus(const AIContextCoverage& coverage)
{
    return coverage.isPartial() ? "Partial discovery · counts may be incomplete"
                                : "Bounded discovery · live activation unverified";
}

std::vector<SummaryLine> agentLines(const SkillFolderAgent& agent)
{
    std::vector<SummaryLine> lines {
        {fmt::format("{} sources with global access · {} additional project sources", agent.globalCount(),
            agent.projectCount())},
        {"Automatic means policy permits invocation; it does not mean the skill is loaded on every turn."},
    };
    // The second value sets the amber flag, which the other lines leave false.
    if (agent.runtime == AgentRuntime::devin || agent.runtime == AgentRuntime::grok)
        lines.push_back({"Local route evidence only. Runtime discovery and activation are not verified.", true});
    // With 15 sources, 12 are listed and the closing line reports 3 more; with 12 or fewer that
    // line is omitted.
    const std::size_t shown = std::min<std::size_t>(agent.records.size(), sourcesPerAgent);
    for (std::size_t index = 0; index < shown; ++index) {
        const SkillRecord& record = agent.records[index];
        // A record without a policy for this agent is still listed, with the mode "Unknown".
        const auto policy = record.policy(agent.runtime);
        lines.push_back({fmt::format(
            "{} · {}", record.name, modeTitle(policy ? std::optional<InvocationMode>(policy->mode) : std::nullopt))});
    }
    if (agent.records.size() > sourcesPerAgent)
        lines.push_back({fmt::format(
            "{} more sources; use the library for full inspection.", agent.records.size() - sourcesPerAgent)});
    return lines;
}

// The batch's id is not named in the initialiser, so it takes its random default and two batches
// built from the same plans do not compare equal.
CleanupBatch verifiedBatch(std::int64_t localRecords, std::vector<SkillChangePlan> ready)
{
    // Taken before the plans are moved: initialisers run in order, so ready has already been moved
    // from when impact is formatted.
    const auto count = static_cast<std::int64_t>(ready.size());
    return {.title = "Consolidate verified copies",
        .plans = std::move(ready),
        .impact = fmt::format("{} → {} local physical sources. Skill names and existing agent routes remain unchanged.",
            localRecords, std::max<std::int64_t>(0, localRecords - count))};
}

// The batch holds a single plan, hence the fixed decrease of one: a group of 3 reads "3 → 2". The
// route count covers the archived record alone, not the whole group.
CleanupBatch archiveBatch(
    const SkillCleanupRecommendation& recommendation, const SkillRecord& record, SkillChangePlan plan)
{
    const auto records = static_cast<std::int64_t>(recommendation.records.size());
    return {.title = "Archive " + record.name,
        .plans = {std::move(plan)},
        .impact
        = fmt::format("Physical sources: {} → {} in this group. {} discovered routes lose this source. This may "
                      "affect other folders too.",
            records, records - 1, record.exposures.size())};
}

CleanupBatch projectOnlyBatch(std::vector<SkillChangePlan> plans)
{
    // Read before the move below for the same reason as in verifiedBatch(); each plan stands for
    // one selected link.
    const std::size_t count = plans.size();
    return {.title = "Narrow global access",
        .plans = std::move(plans),
        .impact = fmt::format("Selected global links: {} → 0. Physical sources unchanged. Existing project routes "
                              "remain; other folders lose these global routes.",
            count)};
}

// The plans are copied, so the recommendation stays usable. Each plan is taken to remove one copy:
// 3 records with 2 plans read "3 → 1".
CleanupBatch consolidationBatch(const SkillCleanupRecommendation& recommendation)
{
    const auto records = static_cast<std::int64_t>(recommendation.records.size());
    const auto plans = static_cast<std::int64_t>(recommendation.plans.size());
    return {.title = "Share one source",
        .plans = recommendation.plans,
        .impact = fmt::format(
            "Physical copies in this group: {} → {}. Existing agent routes remain.", records, records - plans)};
}

std::string affectsLine(const SkillRecord& record)
{
    std::string names;
    for (const AgentRuntime runtime : record.exposedRuntimes()) {
        if (!names.empty())
            names += ", ";
        names += toString(runtime);
    }
    return fmt::format("Selected source affects: {}. {} discovered routes.", names, record.exposures.size());
}

// Any scope other than project is labelled "Global".
std::string routeLine(const SkillExposure& exposure)
{
    return fmt::format("{} · {} · {}", providerName(exposure.provider),
        exposure.scope == AIContextScope::project ? "Project" : "Global", exposure.logicalPath);
}

std::string applyLabel(std::size_t selected)
{
    return fmt::format("Apply {} changes", selected);
}

std::string appliedResult(std::int64_t applied)
{
    return fmt::format("Applied {} changes. Recovery is available in History.", applied);
}

// The message is placed between two sentences, so it has to bring its own closing punctuation.
std::string stoppedResult(std::int64_t applied, std::string_view message)
{
    return fmt::format("Applied {} changes, then stopped: {} Check History before trying again.", applied, message);
}

// With home "/home/a", " ~/skills " becomes "/home/a/skills". For "~sam/x" the slash is at 4, so
// the user is "sam" and the rest "/x". A bare "~" has no slash and gives the home folder itself.
std::optional<std::string> expandTypedFolder(std::string_view typed, std::string_view home)
{
    std::string text(trimmed(typed));
    if (text.starts_with('~')) {
        const std::size_t slash = text.find('/');
        const std::string user = text.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
        const std::string rest = slash == std::string::npos ? std::string() : text.substr(slash);
        if (user.empty())
            text = std::string(home) + rest;
        else if (const auto userHome = homeOfUser(user))
            text = *userHome + rest;
    }
    // Only the form of the path is checked, not whether the folder exists. Empty input ends here
    // too.
    if (!text.starts_with('/'))
        return std::nullopt;
    return text;
}

} // namespace Ferrowind::CleanupTexts
