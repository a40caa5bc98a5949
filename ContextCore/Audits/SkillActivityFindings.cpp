/*
 * Turns the scanned session history and the skill records into file checks and warnings about
 * automatically invocable skills without a recorded use. It first gathers the coverage of the
 * runtimes in question and builds the text that the warnings share: session counts, day range,
 * scan date and notes on partial coverage. Then it walks the records, keeps those that at least
 * one scanned runtime may invoke, and counts their invocations.
 */
#include "ContextCore/Audits/SkillActivityFindings.h"

#include "ContextCore/Analysis/SkillActivitySummary.h"
#include "ContextCore/Skills/SkillOwnership.h"
#include "ContextCore/Support/TimeZones.h"

#include <date/date.h>
#include <fmt/format.h>

#include <algorithm>

namespace ContextCore::SkillActivityFindings {

ZeroInvocationFindings zeroInvocations(const std::vector<SkillRecord>& records, const SkillActivitySnapshot& snapshot)
{
    // Pointers into the snapshot's own list, in the order of runtimes; a runtime without a
    // coverage entry is left out.
    std::vector<const SkillActivityCoverage*> covered;
    for (auto runtime : runtimes) {
        auto found = std::ranges::find(snapshot.coverage, runtime, &SkillActivityCoverage::runtime);
        if (found != snapshot.coverage.end())
            covered.push_back(&*found);
    }
    // A runtime counts only when its history had files: an empty history proves no absence of use.
    if (std::ranges::none_of(covered, [](const auto* entry) { return entry->files > 0; }))
        return {};

    std::vector<std::string> counts;
    std::optional<std::string> firstDay;
    std::optional<std::string> lastDay;
    std::vector<std::string> partialNotes;
    for (const auto* entry : covered) {
        counts.push_back(fmt::format("{} {}", entry->files, toString(entry->runtime)));
        // Days are compared as text, which follows the calendar for year-first days of fixed
        // width: "2024-09-30" comes before "2024-10-01".
        if (entry->firstDay && (!firstDay || *entry->firstDay < *firstDay))
            firstDay = entry->firstDay;
        if (entry->lastDay && (!lastDay || *entry->lastDay > *lastDay))
            lastDay = entry->lastDay;
        if (entry->partial)
            partialNotes.push_back(fmt::format("{} {}", toString(entry->runtime), entry->note));
    }
    const auto fileCount = fmt::format("{}", fmt::join(counts, " + "));
    std::string modified;
    // A single day is printed once, two different days as a range; the phrase is left out unless
    // both ends are known.
    if (firstDay && lastDay)
        modified = ", modified " + (*firstDay == *lastDay ? *firstDay : *firstDay + " to " + *lastDay);
    const auto partial = partialNotes.empty() ? std::string {}
                                              : fmt::format(" Coverage is partial: {}.", fmt::join(partialNotes, "; "));
    // The scan instant becomes a calendar day in the system's time zone, so near midnight it may
    // differ from the UTC day.
    const auto day = localDate(snapshot.scannedAt, systemTimeZone());
    const auto scanDate = fmt::format("{:04}-{:02}-{:02}", static_cast<int>(day.year()),
        static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));

    ZeroInvocationFindings findings;
    for (const auto& record : records) {
        if (classifySkillOwnership(record.id) == SkillOwnership::plugin)
            continue;
        std::vector<AgentRuntime> qualifying;
        for (auto runtime : runtimes) {
            auto policy = record.findPolicy(runtime);
            // A runtime whose history held no files says nothing about the skill's use there.
            const bool scanned = std::ranges::any_of(
                covered, [&](const auto* entry) { return entry->runtime == runtime && entry->files > 0; });
            // The runtime must have a policy for the skill, invoke it automatically, expose it and
            // have session files; a failing condition rules out this runtime only.
            if (policy && policy->mode == InvocationMode::automatic && policy->isExposed && scanned)
                qualifying.push_back(runtime);
        }
        if (qualifying.empty())
            continue;
        const auto summary = SkillActivitySummary::of(snapshot, record);
        // Counts observations from Codex and Claude alike, not just from the qualifying runtimes:
        // a skill automatic only for Claude gets no warning after one recorded Codex use.
        const auto count = std::ranges::count_if(summary.observations,
            [](const auto& item) { return std::ranges::find(runtimes, item.runtime) != runtimes.end(); });
        const auto first = qualifying.front();
        // The check is added before the count is tested, so a used skill is still listed as
        // checked. When both runtimes qualify it goes under Codex, the first in order.
        findings.files.push_back({first, record.id, ConfigurationFileCheck::Status::checked,
            fmt::format("Recorded invocations in scanned history: {}.", count)});
        if (count != 0)
            continue;
        std::vector<std::string_view> names;
        for (auto runtime : qualifying)
            names.push_back(toString(runtime));
        findings.issues.push_back({
            std::string(toString(first)) + "-skill-zero-invocations-" + record.id,
            ConfigurationIssueSeverity::warning,
            first,
            "No recorded invocations",
            fmt::format(
                "Measured: 0 invocations of `{}` in {} session files{} (scanned {}). Counted: Claude Skill tool "
                "calls and slash commands, Codex SKILL.md tool reads and `$name` mentions. It is "
                "model-invocable for {}, so its description is offered in those sessions. Deleted, remote or "
                "other agents' sessions are not covered.{}",
                record.name, fileCount, modified, scanDate, fmt::join(names, " and "), partial),
            record.id,
            1,
            fmt::format("Decide whether `{}` still needs automatic invocation. Keep it if it covers rare work; "
                        "otherwise make it manual-only or archive it through the skill library.",
                record.name),
        });
    }
    return findings;
}

} // namespace ContextCore::SkillActivityFindings
