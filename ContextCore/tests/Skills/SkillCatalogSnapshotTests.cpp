/*
 * Builds small skill records in memory and checks how they are counted: SkillGovernanceSummary for
 * one runtime, SkillSharingSummary across runtimes, and SkillCatalogSnapshot, which gives the same
 * results as both and adds totals of its own. The policy and record helpers fill in the parts a
 * test does not vary. The two table tests summarise each row alone and then all rows together, so
 * a count that depends on neighbouring records shows up as a wrong sum.
 */
#include "ContextCore/Skills/SkillCatalogSnapshot.h"

#include <gtest/gtest.h>

using namespace ContextCore;
using M = InvocationMode;

namespace {

// desired stays empty unless a test needs a declared mode that differs from the effective one.
SkillRuntimePolicy policy(
    AgentRuntime runtime, M mode, bool isExplicit, bool exposed, std::optional<M> desired = std::nullopt)
{
    // The initialiser is positional, so it has to follow the order SkillRuntimePolicy expects. The
    // expected counts do not depend on the fixed "r" and "/x".
    return {runtime, mode, isExplicit, "r", "/x", exposed, desired, std::nullopt};
}

// One definition means no conflict, hence the default of 1; rows that want a conflict pass 2.
SkillRecord record(std::string id, std::vector<SkillRuntimePolicy> policies, int conflicts = 1, int exposures = 1)
{
    SkillRecord result;
    result.id = std::move(id);
    result.name = "x";
    result.policies = std::move(policies);
    result.definitionConflictCount = conflicts;
    // The index is appended to the id so that the exposures of one record stay distinct: id "a"
    // with two of them gives a0 and a1.
    for (int i = 0; i < exposures; ++i)
        result.exposures.push_back(SkillExposure {.logicalPath = result.id + std::to_string(i)});
    return result;
}

// One record per row; each row's Claude policy (or none) with what it adds to the governance counts.
std::vector<SkillRuntimePolicy> everyRuntime(M mode)
{
    // The list follows the order of allAgentRuntimes, which lets SharingTable switch runtimes off
    // by index.
    std::vector<SkillRuntimePolicy> policies;
    for (const AgentRuntime runtime : allAgentRuntimes)
        policies.push_back(policy(runtime, mode, true, true));
    return policies;
}

} // namespace

TEST(SkillCatalogSnapshot, EmptyListsCountNothing)
{
    const SkillGovernanceSummary governance({}, AgentRuntime::devin);
    EXPECT_EQ(governance.runtime, AgentRuntime::devin);
    // One sum checks nine counts at once, which works because a count is not negative.
    EXPECT_EQ(governance.totalCount + governance.exposedCount + governance.automaticCount
            + governance.defaultAutomaticCount + governance.manualOnlyCount + governance.modelOnlyCount
            + governance.disabledCount + governance.notExposedCount + governance.reviewCount,
        0);
    EXPECT_EQ(SkillSharingSummary({}), SkillSharingSummary({}));
    const SkillSharingSummary sharing({});
    EXPECT_EQ(sharing.totalCount + sharing.everyRuntimeCount + sharing.multipleRuntimeCount + sharing.singleRuntimeCount
            + sharing.definitionConflictCount,
        0);
    const SkillCatalogSnapshot snapshot;
    EXPECT_EQ(snapshot.physicalSkillCount(), 0);
    EXPECT_EQ(snapshot.exposureCount(), 0);
    EXPECT_EQ(snapshot.reviewCount(), 0);
}

TEST(SkillCatalogSnapshot, GovernanceTable)
{
    const auto claude = AgentRuntime::claude;
    struct Row {
        std::string_view label;
        SkillRecord record;
        // exposed, automatic, defaultAutomatic, manualOnly, modelOnly, disabled, notExposed, review
        std::array<int, 8> counts;
    };
    // Exposure and mode are counted independently: row d adds to both manualOnly and notExposed.
    // defaultAutomatic is a part of automatic, so row c counts in both. A review comes from a
    // missing policy, a mode that is not explicit, or more than one definition, but not from being
    // disabled or unexposed. When a runtime has two policies the first one is used, so row j is
    // disabled and not automatic.
    const Row rows[] = {
        {"no policy for the runtime", record("a", {policy(AgentRuntime::codex, M::automatic, true, true)}),
            {0, 0, 0, 0, 0, 0, 1, 1}},
        {"explicit automatic", record("b", {policy(claude, M::automatic, true, true)}), {1, 1, 0, 0, 0, 0, 0, 0}},
        {"default automatic", record("c", {policy(claude, M::automatic, false, true)}), {1, 1, 1, 0, 0, 0, 0, 1}},
        {"unexposed manual only", record("d", {policy(claude, M::manualOnly, true, false)}), {0, 0, 0, 1, 0, 0, 1, 0}},
        {"model only", record("e", {policy(claude, M::modelOnly, true, true)}), {1, 0, 0, 0, 1, 0, 0, 0}},
        {"disabled", record("f", {policy(claude, M::disabled, true, true)}), {1, 0, 0, 0, 0, 1, 0, 0}},
        {"not exposed", record("g", {policy(claude, M::unsupported, true, false)}), {0, 0, 0, 0, 0, 0, 1, 0}},
        {"unverified", record("h", {policy(claude, M::unverified, false, true)}), {1, 0, 0, 0, 0, 0, 0, 1}},
        {"conflicting explicit", record("i", {policy(claude, M::automatic, true, true)}, 2), {1, 1, 0, 0, 0, 0, 0, 1}},
        {"first policy counts",
            record("j", {policy(claude, M::disabled, true, true), policy(claude, M::automatic, true, true)}),
            {1, 0, 0, 0, 0, 1, 0, 0}},
    };
    std::vector<SkillRecord> all;
    std::array<int, 8> totals {};
    for (const auto& row : rows) {
        // The inner braces make a list of one record, which ties any wrong number to its row.
        const SkillGovernanceSummary one({row.record}, claude);
        // The order must match the one given for counts in Row, since arrays are compared by
        // position.
        const std::array<int, 8> counts = {one.exposedCount, one.automaticCount, one.defaultAutomaticCount,
            one.manualOnlyCount, one.modelOnlyCount, one.disabledCount, one.notExposedCount, one.reviewCount};
        EXPECT_EQ(counts, row.counts) << row.label;
        EXPECT_EQ(one.totalCount, 1) << row.label;
        all.push_back(row.record);
        // Expected totals are added up from the rows, so a new row needs only the literal record
        // count below to change.
        for (std::size_t i = 0; i < totals.size(); ++i)
            totals[i] += row.counts[i];
    }
    const SkillGovernanceSummary summary(all, claude);
    EXPECT_EQ(summary.totalCount, 10);
    // A record is either exposed to the runtime or not: here 7 and 3 make 10.
    EXPECT_EQ(summary.exposedCount + summary.notExposedCount, summary.totalCount);
    EXPECT_EQ(summary, (SkillGovernanceSummary(all, claude)));
    const std::array<int, 8> counts
        = {summary.exposedCount, summary.automaticCount, summary.defaultAutomaticCount, summary.manualOnlyCount,
            summary.modelOnlyCount, summary.disabledCount, summary.notExposedCount, summary.reviewCount};
    EXPECT_EQ(counts, totals);
}

TEST(SkillCatalogSnapshot, SharingTable)
{
    // Policies stay in the list and only lose their exposure, which shows that sharing counts
    // exposed runtimes, not policies. Leaving indexes 0 and 1 on gives two.
    std::vector<SkillRuntimePolicy> two = everyRuntime(M::automatic);
    for (std::size_t i = 2; i < two.size(); ++i)
        two[i].isExposed = false;
    // Four of five still counts as multiple; every needs the full set.
    std::vector<SkillRuntimePolicy> four = everyRuntime(M::automatic);
    four[4].isExposed = false;
    std::vector<SkillRuntimePolicy> one = everyRuntime(M::automatic);
    for (std::size_t i = 1; i < one.size(); ++i)
        one[i].isExposed = false;
    std::vector<SkillRuntimePolicy> none = everyRuntime(M::unsupported);
    for (auto& p : none)
        p.isExposed = false;

    struct Row {
        std::string_view label;
        SkillRecord record;
        std::array<int, 4> counts; // every, multiple, single, conflict
    };
    // Every, multiple and single exclude each other, and a record exposed nowhere is in none of
    // them. Conflict is counted separately, so row f adds to it without any exposure.
    const Row rows[] = {
        {"all five", record("a", everyRuntime(M::automatic)), {1, 0, 0, 0}},
        {"two", record("b", two), {0, 1, 0, 0}},
        {"four", record("c", four), {0, 1, 0, 0}},
        {"one", record("d", one), {0, 0, 1, 0}},
        {"none", record("e", none), {0, 0, 0, 0}},
        {"none but conflicting", record("f", none, 2), {0, 0, 0, 1}},
        {"no policies", record("g", {}), {0, 0, 0, 0}},
    };
    std::vector<SkillRecord> all;
    for (const auto& row : rows) {
        const SkillSharingSummary summary({row.record});
        EXPECT_EQ((std::array<int, 4> {summary.everyRuntimeCount, summary.multipleRuntimeCount,
                      summary.singleRuntimeCount, summary.definitionConflictCount}),
            row.counts)
            << row.label;
        all.push_back(row.record);
    }
    const SkillSharingSummary summary(all);
    EXPECT_EQ(summary.totalCount, 7);
    // Rows b and c make the 2. The three sharing counts add up to 4 and not 7, because rows e, f
    // and g are exposed nowhere.
    EXPECT_EQ((std::array<int, 4> {summary.everyRuntimeCount, summary.multipleRuntimeCount, summary.singleRuntimeCount,
                  summary.definitionConflictCount}),
        (std::array<int, 4> {1, 2, 1, 1}));
}

TEST(SkillCatalogSnapshot, SnapshotCountsAndEquality)
{
    // Declared mode not honoured: a whole-record review but not a governance one.
    const SkillRecord notHonoured
        = record("a", {policy(AgentRuntime::claude, M::automatic, true, true, M::manualOnly)}, 1, 2);
    // An assumed default: a governance review but not a whole-record one.
    const SkillRecord assumed = record("b", {policy(AgentRuntime::claude, M::automatic, false, true)}, 1, 3);

    SkillCatalogSnapshot snapshot;
    snapshot.records = {notHonoured, assumed};
    snapshot.coverage.roots = {"/h"};
    snapshot.generatedAt = AIContextDate(std::chrono::duration<double>(100.0));
    EXPECT_EQ(snapshot.physicalSkillCount(), 2);
    EXPECT_EQ(snapshot.exposureCount(), 5);
    // Both review counts are 1, but for different records: the snapshot counts notHonoured and
    // governance counts assumed. Swapping the two rules would still give 1 and 1 here.
    EXPECT_EQ(snapshot.reviewCount(), 1);
    EXPECT_EQ(snapshot.governance(AgentRuntime::claude).reviewCount, 1);
    EXPECT_EQ(
        snapshot.governance(AgentRuntime::claude), SkillGovernanceSummary(snapshot.records, AgentRuntime::claude));
    EXPECT_EQ(snapshot.sharing(), SkillSharingSummary(snapshot.records));

    // Equality includes the time of generation, so identical records stamped one second later make
    // a different snapshot.
    SkillCatalogSnapshot later = snapshot;
    EXPECT_EQ(later, snapshot);
    later.generatedAt = AIContextDate(std::chrono::duration<double>(101.0));
    EXPECT_NE(later, snapshot);
}
