/*
 * Builds the skill catalog in stages: discovered skill items are grouped by physical file, each
 * group becomes a record with its routes and policies, and the records are then compared with each
 * other by name. makeRecord sees one file at a time, so the policies it sets know nothing of
 * rivals; resolvePrecedence afterwards rewrites the policies of a runtime that can reach two or
 * more records of one name family. Families, masks and outcomes refer to records by their position
 * in the vector, so that order must hold until those steps are done, and the sort by name comes
 * last.
 */
#include "ContextCore/Skills/SkillPolicyResolver.h"

#include "ContextCore/Skills/SkillDocumentMetadata.h"
#include "ContextCore/Skills/SkillInvocationPolicy.h"
#include "ContextCore/Support/LocalizedOrder.h"
#include "ContextCore/Support/UnicodeText.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <unordered_map>

namespace ContextCore {

namespace {

// Compared byte for byte with a route's source in claudeWinner; a global route with any other
// wording leaves the whole name without a winner.
constexpr std::string_view personalSkillsSource = "Claude \u00b7 Personal skills";
// Starts with a space because it is joined straight onto a finished sentence; appendReason adds a
// space only in front of the whole text.
constexpr std::string_view unqualifiedSuffix
    = " Enterprise, synced skills and session overrides were not qualified; runtime activation remains unverified.";

using RuntimeMask = unsigned;

RuntimeMask bit(AgentRuntime runtime)
{
    // The enumerator's value is the shift distance, so it must stay below the number of bits in
    // unsigned.
    return 1U << static_cast<unsigned>(runtime);
}

RuntimeMask exposedMask(const SkillRecord& record)
{
    RuntimeMask mask = 0;
    for (const SkillRuntimePolicy& policy : record.policies) {
        if (policy.isExposed)
            mask |= bit(policy.runtime);
    }
    return mask;
}

// Name families: indices of the records whose names are equal after Unicode lower-casing.
std::vector<std::vector<std::size_t>> nameFamilies(
    const std::vector<SkillRecord>& records, std::vector<std::size_t>& familyOf)
{
    std::unordered_map<std::string, std::size_t> byKey;
    std::vector<std::vector<std::size_t>> families;
    familyOf.assign(records.size(), 0);
    // Families are numbered by first appearance, and familyOf is the way back from a record to its
    // family. Names "Lint", "scan", "lint" give the families {0, 2} and {1}, and familyOf becomes
    // {0, 1, 0}.
    for (std::size_t i = 0; i < records.size(); ++i) {
        // A new key gets the index its family is about to have; the emplace_back below must follow
        // at once to make that index valid.
        const auto [found, inserted] = byKey.try_emplace(UnicodeText::lowercased(records[i].name), families.size());
        if (inserted)
            families.emplace_back();
        families[found->second].push_back(i);
        familyOf[i] = found->second;
    }
    return families;
}

bool isExposedTo(const SkillRecord& record, AgentRuntime runtime)
{
    // A runtime without a policy counts as not exposed.
    const SkillRuntimePolicy* policy = record.findPolicy(runtime);
    return policy != nullptr && policy->isExposed;
}

// The routes the Claude rule looks at: Claude exposures that are not installed-only copies.
bool isClaudeRoute(const SkillExposure& exposure)
{
    return exposure.provider == AIContextProvider::claude && exposure.applicability != AIContextOrigin::installedOnly;
}

// Claude: personal skills override project skills of the same name. Returns the winner's index
// when every route qualifies and exactly one competitor is a personal definition.
std::optional<std::size_t> claudeWinner(
    const std::vector<SkillRecord>& records, const std::vector<std::size_t>& competitors)
{
    std::optional<std::size_t> personal;
    int personalCount = 0;
    for (const std::size_t index : competitors) {
        const SkillRecord& record = records[index];
        // The folder must carry the record's exact name, case included: for "lint", a path ending
        // in "/.claude/skills/lint/SKILL.md" qualifies and one ending in
        // "/.claude/skills/lint-v2/SKILL.md" does not.
        const std::string expectedEnding = "/.claude/skills/" + record.name + "/SKILL.md";
        bool hasPersonalRoute = false;
        for (const SkillExposure& route : record.exposures) {
            if (!isClaudeRoute(route))
                continue;
            // One route outside the expected layout, in any competitor, ends the search for all of
            // them, since the rule covers only these folders.
            if (!route.logicalPath.ends_with(expectedEnding))
                return std::nullopt;
            const bool personalRoute = route.scope == AIContextScope::global && route.source == personalSkillsSource;
            if (route.scope != AIContextScope::project && !personalRoute)
                return std::nullopt;
            // A global route that gets this far has already matched the personal source, so
            // testing the scope is enough.
            hasPersonalRoute = hasPersonalRoute || route.scope == AIContextScope::global;
        }
        // Counted once per record, however many personal routes lead to it; a record with both
        // personal and project routes counts as personal.
        if (hasPersonalRoute) {
            personal = index;
            ++personalCount;
        }
    }
    // With no personal definition there is nothing to override the project skills, and with two or
    // more the rule does not say which one wins.
    if (personalCount == 1)
        return personal;
    return std::nullopt;
}

// Codex lists same-name skills from shared .agents folders side by side.
bool codexCoexists(const std::vector<SkillRecord>& records, const std::vector<std::size_t>& competitors)
{
    // Routes of other providers and installed-only copies are ignored, so a competitor with no
    // remaining Codex route does not stand in the way. A single Codex route outside an
    // .agents/skills folder makes the answer false.
    return std::ranges::all_of(competitors, [&](std::size_t index) {
        return std::ranges::all_of(records[index].exposures, [](const SkillExposure& exposure) {
            const bool codexRoute
                = (exposure.provider == AIContextProvider::codex || exposure.provider == AIContextProvider::agents)
                && exposure.applicability != AIContextOrigin::installedOnly;
            return !codexRoute || exposure.logicalPath.find("/.agents/skills/") != std::string::npos;
        });
    });
}

void appendReason(SkillRuntimePolicy& policy, std::string_view text)
{
    policy.reason += ' ';
    policy.reason += text;
}

} // namespace

SkillCatalogSnapshot SkillPolicyResolver::resolve(const AIContextDiscoveryReport& report)
{
    // A default stop token can never be asked to stop, and cancellation is the one error the other
    // overload returns, so there is always a value to dereference.
    return *resolve(report, std::stop_token {});
}

std::expected<SkillCatalogSnapshot, CancellationError> SkillPolicyResolver::resolve(
    const AIContextDiscoveryReport& report, std::stop_token stop)
{
    // Group the skill items by the physical file they reach, keeping report order in each group.
    std::unordered_map<std::string_view, std::size_t> groupOf;
    // The vector keeps the groups in first-seen order, which the hash map alone would not. Its
    // views and pointers borrow from the report, which must stay unchanged while they are in use.
    std::vector<std::pair<std::string_view, std::vector<const AIContextItem*>>> groups;
    for (const AIContextItem& item : report.items) {
        if (item.kind != AIContextKind::skill)
            continue;
        // Two links that resolve to the same file share a group and end up as two routes of one
        // record; an item without a resolved path is grouped by its own path.
        const std::string_view physical = item.resolvedPath ? std::string_view(*item.resolvedPath) : item.path;
        const auto [found, inserted] = groupOf.try_emplace(physical, groups.size());
        if (inserted)
            groups.emplace_back(physical, std::vector<const AIContextItem*> {});
        groups[found->second].second.push_back(&item);
    }

    std::vector<SkillRecord> records;
    records.reserve(groups.size());
    for (auto& [physical, items] : groups) {
        // Checked before each record because makeRecord reads from disk. A stop drops the records
        // built so far, and one requested after this loop has no effect.
        if (stop.stop_requested())
            return std::unexpected(CancellationError {});
        if (auto record = makeRecord(physical, std::move(items)))
            records.push_back(std::move(*record));
    }

    records = resolvePrecedence(std::move(records));

    // Conflict count: same-name records that share at least one exposed runtime with this one.
    std::vector<std::size_t> familyOf;
    const auto families = nameFamilies(records, familyOf);
    std::vector<RuntimeMask> masks(records.size());
    for (std::size_t i = 0; i < records.size(); ++i)
        masks[i] = exposedMask(records[i]);
    // Sharing a runtime is tested pair by pair and does not carry over. With masks 01, 11 and 10
    // in one family, the first record counts itself and the second (2), the second counts all (3),
    // and the third counts itself and the second (2).
    for (std::size_t i = 0; i < records.size(); ++i) {
        int count = 0;
        for (const std::size_t other : families[familyOf[i]]) {
            if (other == i || (masks[i] & masks[other]) != 0)
                ++count;
        }
        records[i].definitionConflictCount = count < 2 ? 1 : count;
    }

    // This has to follow the conflict count, because families, familyOf and masks hold positions
    // from before the sort. Ids differ between records, so equal names still get a fixed order.
    std::ranges::stable_sort(records, [](const SkillRecord& a, const SkillRecord& b) {
        const int order = LocalizedOrder::compare(a.name, b.name);
        if (order != 0)
            return order < 0;
        return a.id < b.id;
    });

    SkillCatalogSnapshot snapshot;
    snapshot.records = std::move(records);
    snapshot.coverage = report.coverage;
    snapshot.generatedAt = std::chrono::time_point_cast<AIContextDate::duration>(std::chrono::system_clock::now());
    return snapshot;
}

std::optional<SkillRecord> SkillPolicyResolver::makeRecord(
    std::string_view physicalPath, std::vector<const AIContextItem*> items)
{
    if (items.empty())
        return std::nullopt;
    // The item with the smallest path represents the file, whatever order discovery found the
    // routes in. It supplies the size, the modification date and the fallback name.
    std::ranges::stable_sort(items, [](const AIContextItem* a, const AIContextItem* b) { return a->path < b->path; });
    const AIContextItem& representative = *items.front();

    const SkillDocumentMetadata document = SkillDocumentMetadataReader::readDocument(physicalPath);
    const Frontmatter& metadata = document.metadata;

    SkillRecord record;
    record.id = std::string(physicalPath);
    // An empty declared name would leave the skill nameless and its invocation a bare "/" or "$".
    const bool usableName = metadata.name.has_value() && !UnicodeText::trim(*metadata.name).empty();
    // A usable declared name is kept as written, without trimming.
    record.name = usableName ? *metadata.name : representative.name;

    record.exposures.reserve(items.size());
    SkillInvocationPolicy::ProviderSet activeProviders;
    SkillInvocationPolicy::ProviderSet installedProviders;
    for (const AIContextItem* item : items) {
        record.exposures.push_back(SkillExposure {
            .logicalPath = item->path,
            .resolvedPath = item->resolvedPath.value_or(item->path),
            .source = item->source,
            .scope = item->scope,
            .provider = item->provider,
            .applicability = item->applicability,
        });
        // A provider can land in both sets when it reaches the file by an active route and by an
        // installed-only one.
        if (item->applicability == AIContextOrigin::installedOnly)
            installedProviders.insert(item->provider);
        else
            activeProviders.insert(item->provider);
    }
    std::ranges::stable_sort(record.exposures, {}, &SkillExposure::logicalPath);

    const SkillInvocationPolicy::Input input {
        .name = record.name,
        .physicalPath = record.id,
        .metadata = metadata,
        .documentReadable = document.fingerprint.has_value(),
        .activeProviders = activeProviders,
        .installedProviders = installedProviders,
        .readError = document.readError,
    };
    record.policies.reserve(allAgentRuntimes.size());
    // Every runtime gets a policy, exposed or not; later steps tell them apart by isExposed.
    for (const AgentRuntime runtime : allAgentRuntimes)
        record.policies.push_back(SkillInvocationPolicy::policy(runtime, input));

    record.description = metadata.description.value_or("No description declared.");
    record.logicalBytes = representative.logicalBytes;
    record.modified = representative.modified;
    record.contentFingerprint = document.fingerprint;
    record.definitionConflictCount = 1;
    return record;
}

std::vector<SkillRecord> SkillPolicyResolver::resolvePrecedence(std::vector<SkillRecord> records)
{
    std::vector<std::size_t> familyOf;
    const auto families = nameFamilies(records, familyOf);
    // Decisions read only names, ids, exposures and isExposed, which precedence never changes, so
    // every policy is decided against the incoming records first and the outcomes applied after.
    struct Outcome {
        std::size_t record;
        std::size_t policy;
        SkillRuntimePolicy updated;
    };
    std::vector<Outcome> outcomes;

    for (std::size_t index = 0; index < records.size(); ++index) {
        const SkillRecord& record = records[index];
        for (std::size_t p = 0; p < record.policies.size(); ++p) {
            const SkillRuntimePolicy& incoming = record.policies[p];
            if (!incoming.isExposed)
                continue;
            // Rivals are gathered per runtime, so a record may compete in one runtime and stand
            // alone in another. The record itself is in the list, hence the test for fewer than
            // two.
            std::vector<std::size_t> competitors;
            for (const std::size_t member : families[familyOf[index]]) {
                if (isExposedTo(records[member], incoming.runtime))
                    competitors.push_back(member);
            }
            if (competitors.size() < 2)
                continue;

            // Families ignore case but the rules below need identical names: "Lint" and "lint"
            // meet here as competitors, and both end up unverified.
            const bool sameNames = std::ranges::all_of(
                competitors, [&](std::size_t member) { return records[member].name == record.name; });
            const std::string_view baseReason = sameNames
                ? "Same-name precedence is unverified; no winner was inferred from scan order."
                : "Case-only name collision is unverified; no winner was inferred.";

            // Works on a copy, so the reason from the invocation policy is kept and extended. The
            // reference is valid only until the next emplace_back, which comes with the next
            // contested policy.
            SkillRuntimePolicy& policy = outcomes.emplace_back(Outcome {index, p, incoming}).updated;
            if (incoming.runtime == AgentRuntime::claude && sameNames) {
                // Each competitor asks again with the same list and so gets the same winner: with
                // a personal A and a project B, A's turn marks it preferred and B's turn marks it
                // shadowed by A. Without a winner, control falls through to the unverified outcome
                // at the end.
                if (const auto winner = claudeWinner(records, competitors)) {
                    const std::string& winnerID = records[*winner].id;
                    if (*winner == index) {
                        policy.precedence = SkillPrecedence {
                            SkillPrecedence::State::preferred, record.id, std::string(claudePrecedenceSource)};
                        appendReason(policy,
                            std::string("Preferred among discovered Claude routes: personal skills "
                                        "override project skills.")
                                + std::string(unqualifiedSuffix));
                    } else {
                        policy.precedence = SkillPrecedence {
                            SkillPrecedence::State::shadowed, winnerID, std::string(claudePrecedenceSource)};
                        // A shadowed definition loses its mode, so evidence() reports it as
                        // unavailable and needsReview() picks it up; the preferred one keeps its
                        // mode and isExplicit.
                        policy.mode = InvocationMode::unverified;
                        policy.isExplicit = false;
                        appendReason(policy,
                            "Shadowed among discovered Claude routes by personal definition " + winnerID
                                + ". Personal skills override project skills." + std::string(unqualifiedSuffix));
                    }
                    continue;
                }
            }
            if (incoming.runtime == AgentRuntime::codex && sameNames && codexCoexists(records, competitors)) {
                policy.precedence = SkillPrecedence {
                    SkillPrecedence::State::coexisting, std::nullopt, std::string(codexPrecedenceSource)};
                appendReason(policy,
                    "Codex can list both same-name skills; these discovered routes have no exclusive "
                    "winner. Runtime activation remains unverified.");
                continue;
            }
            // Reached by runtimes without a rule, by names differing in case, and by Claude or
            // Codex routes that did not qualify.
            policy.precedence = SkillPrecedence {
                SkillPrecedence::State::unverified, std::nullopt, std::string(unqualifiedPrecedenceSource)};
            policy.mode = InvocationMode::unverified;
            policy.isExplicit = false;
            appendReason(policy, baseReason);
        }
    }
    // Each record and policy pair occurs at most once in the outcomes, so no result overwrites
    // another.
    for (Outcome& outcome : outcomes)
        records[outcome.record].policies[outcome.policy] = std::move(outcome.updated);
    return records;
}

} // namespace ContextCore
