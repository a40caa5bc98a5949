/*
 * Matches recorded skill activity to skill records, counts it, and checks the report made for
 * skills that the scanned history shows no use of. Small builders make observations, policies,
 * records and scan coverage by hand, so no real session files are read. The summary tests settle
 * which observations belong to a record and how they add up. The findings tests pass records and a
 * snapshot on and compare the resulting issues and file checks, in places down to whole sentences,
 * so a change of wording in the report has to be made here too.
 */
#include "ContextCore/Analysis/SkillActivitySummary.h"
#include "ContextCore/Audits/SkillActivityFindings.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <gtest/gtest.h>

using namespace ContextCore;
using ContextCore::Testing::FakeHome;
using Evidence = SkillActivityEvidence;
using R = AgentRuntime;

namespace {

// The defaults give one successful tool call in session `s` on 2025-03-05 with no project and no
// file path, so a test spells out just what it varies. The closing `false` is the failed flag,
// which the counter test sets afterwards by hand.
SkillActivityObservation observation(std::string name, R runtime, Evidence evidence = Evidence::toolCall,
    std::string session = "s", std::string day = "2025-03-05", std::optional<std::string> project = std::nullopt,
    std::optional<std::string> skillPath = std::nullopt)
{
    return {std::move(name), runtime, evidence, std::move(session), std::move(day), std::move(project),
        std::move(skillPath), false};
}

SkillRuntimePolicy policy(R runtime, InvocationMode mode, bool exposed = true)
{
    SkillRuntimePolicy result;
    result.runtime = runtime;
    result.mode = mode;
    result.isExposed = exposed;
    return result;
}

SkillRecord record(std::string id, std::string name, std::vector<SkillRuntimePolicy> policies = {})
{
    SkillRecord result;
    result.id = std::move(id);
    result.name = std::move(name);
    result.policies = std::move(policies);
    return result;
}

// Codex sits at index 0 and Claude at index 1; tests below edit coverage by index and drop Claude
// with `pop_back`, so the order matters. The day ranges overlap: the earliest day comes from Codex
// and the latest from Claude, so a merged range must take one end from each.
SkillActivitySnapshot covered(std::int64_t codexFiles, std::int64_t claudeFiles)
{
    SkillActivitySnapshot snapshot;
    snapshot.coverage.push_back(
        {R::codex, codexFiles, false, "Local session files scanned", 0, 0, "2025-03-01", "2025-03-04"});
    snapshot.coverage.push_back(
        {R::claude, claudeFiles, false, "Local session files scanned", 0, 0, "2025-03-02", "2025-03-09"});
    snapshot.scannedAt = *parseISO8601("2025-03-10T12:00:00Z");
    return snapshot;
}

} // namespace

TEST(SkillActivitySummary, MatchesByNameRuntimeDayPathAndFolder)
{
    FakeHome home;
    auto skill = home.write("skills/pdf/SKILL.md", "x");
    home.symlink("linked", home / "skills");
    auto other = home.write("skills/other/SKILL.md", "x");
    auto item = record(skill.native(), "PDF-Reader");

    SkillActivitySnapshot snapshot;
    // Four of the six remain, those at positions 0, 1, 2 and 5. Position 2 reaches the record's
    // file through the `linked` folder, so comparing path text alone would lose it. Position 5 has
    // an empty day, which matters to the day filter below.
    snapshot.observations = {
        observation("pdf-reader", R::codex), // name in other letter case
        observation("tools:PDF", R::claude), // folder name after a prefix
        observation("pdf", R::claude, Evidence::fileRead, "s", "2025-03-05", "/work/app/sub",
            (home / "linked/pdf/SKILL.md").native()),
        observation("pdf", R::claude, Evidence::fileRead, "s", "2025-03-05", "/work/application", other.native()),
        observation("else", R::codex),
        observation("pdf", R::cursor, Evidence::fileRead, "s", "", "/work/application"),
    };
    auto all = SkillActivitySummary::of(snapshot, item);
    ASSERT_EQ(all.observations.size(), 4u) << "the observation naming another file is dropped";
    EXPECT_EQ(all.observations[2].skillPath, (home / "linked/pdf/SKILL.md").native());

    EXPECT_EQ(SkillActivitySummary::of(snapshot, item, R::claude).observations.size(), 2u);
    // Three of the four pass: the Cursor observation has no day, so it cannot satisfy a day
    // filter, though it counts when none is given.
    EXPECT_EQ(SkillActivitySummary::of(snapshot, item, {}, {}, "2025-03-05").observations.size(), 3u);
    EXPECT_EQ(SkillActivitySummary::of(snapshot, item, {}, {}, "2025-03-06").observations.size(), 0u);
    EXPECT_EQ(SkillActivitySummary::of(snapshot, item, {}, " \n\t").observations.size(), 4u);
    // The filter is trimmed of its spaces and closing slash, then compared by whole path parts:
    // `/work/app/sub` lies under `/work/app`, while `/work/application` shares just its first
    // letters. Matches that carry no project drop out as well.
    auto folder = SkillActivitySummary::of(snapshot, item, {}, " /work/app/ ");
    ASSERT_EQ(folder.observations.size(), 1u) << "a sibling whose name begins the same does not match";
    EXPECT_EQ(folder.observations[0].project, "/work/app/sub");
}

TEST(SkillActivitySummary, Counters)
{
    SkillActivitySummary empty;
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.lastSeen(), std::nullopt);

    auto failed = observation("a", R::claude);
    failed.failed = true;
    // Worked totals: two tool calls, the failed one included; file reads in session `x` for Codex
    // and for Claude, whose two reads fall into one session, so 2; one mention plus one slash
    // command, so 2 explicit invocations. The latest day is in the fourth entry, not the last, and
    // the empty day does not win.
    SkillActivitySummary summary {{
        observation("a", R::claude),
        failed,
        observation("a", R::codex, Evidence::fileRead, "x"),
        observation("a", R::claude, Evidence::fileRead, "x", "2025-03-07"),
        observation("a", R::claude, Evidence::fileRead, "x", ""),
        observation("a", R::codex, Evidence::pathReference, "p", "2025-03-01"),
        observation("a", R::codex, Evidence::explicitMention),
        observation("a", R::claude, Evidence::slashCommand),
    }};
    EXPECT_FALSE(summary.isEmpty());
    EXPECT_EQ(summary.toolCalls(), 2);
    EXPECT_EQ(summary.failedToolCalls(), 1);
    EXPECT_EQ(summary.fileReadSessions(), 2) << "same session text of two runtimes is two sessions";
    EXPECT_EQ(summary.pathReferenceSessions(), 1);
    EXPECT_EQ(summary.explicitInvocations(), 2);
    EXPECT_EQ(summary.lastSeen(), "2025-03-07");
}

TEST(SkillActivityFindings, WholeDetail)
{
    auto snapshot = covered(2, 3);
    snapshot.coverage[0].lastDay = "2025-03-04";
    auto pdf = record("/h/.codex/skills/pdf/SKILL.md", "pdf",
        {policy(R::codex, InvocationMode::automatic), policy(R::claude, InvocationMode::automatic)});
    auto findings = SkillActivityFindings::zeroInvocations({pdf}, snapshot);
    // Both runtimes qualify, yet the record yields one issue, filed under Codex and naming both in
    // its text.
    ASSERT_EQ(findings.issues.size(), 1u);
    const auto& issue = findings.issues[0];
    EXPECT_EQ(issue.id, "Codex-skill-zero-invocations-/h/.codex/skills/pdf/SKILL.md");
    EXPECT_EQ(issue.runtime, R::codex);
    EXPECT_EQ(issue.severity, ConfigurationIssueSeverity::warning);
    EXPECT_EQ(issue.title, "No recorded invocations");
    EXPECT_EQ(issue.line, 1);
    EXPECT_EQ(issue.detail,
        "Measured: 0 invocations of `pdf` in 2 Codex + 3 Claude session files, modified 2025-03-01 to 2025-03-09 "
        "(scanned 2025-03-10). Counted: Claude Skill tool calls and slash commands, Codex SKILL.md tool reads and "
        "`$name` mentions. It is model-invocable for Codex and Claude, so its description is offered in those "
        "sessions. Deleted, remote or other agents' sessions are not covered.");
    EXPECT_EQ(issue.remediation,
        "Decide whether `pdf` still needs automatic invocation. Keep it if it covers rare work; otherwise make it "
        "manual-only or archive it through the skill library.");
    EXPECT_EQ(findings.files,
        (std::vector<ConfigurationFileCheck> {{R::codex, pdf.id, ConfigurationFileCheck::Status::checked,
            "Recorded invocations in scanned history: 0."}}));
}

TEST(SkillActivityFindings, WhichRecordsAreReported)
{
    auto snapshot = covered(2, 3);
    // A Codex use of a skill whose one policy is for Claude still counts: its check reads 1 and no
    // issue follows.
    snapshot.observations.push_back(observation("claude-only", R::codex));
    const auto automatic = InvocationMode::automatic;
    // Two records get a file check, `claude-only` and `sys`. The plugin cache copy, the pair of
    // model-only and manual-only modes, the unexposed policy and the runtime without coverage
    // yield neither check nor issue. A skill under `.system` is still reported.
    const std::vector<SkillRecord> records {
        record("/h/.claude/skills/claude-only/SKILL.md", "claude-only", {policy(R::claude, automatic)}),
        record("/h/.claude/plugins/cache/x/skills/cached/SKILL.md", "cached", {policy(R::claude, automatic)}),
        record("/h/.codex/skills/.system/sys/SKILL.md", "sys", {policy(R::codex, automatic)}),
        record("/h/.codex/skills/quiet/SKILL.md", "quiet",
            {policy(R::codex, InvocationMode::modelOnly), policy(R::claude, InvocationMode::manualOnly)}),
        record("/h/.codex/skills/hidden/SKILL.md", "hidden", {policy(R::codex, automatic, false)}),
        record("/h/.cursor/skills/cursor/SKILL.md", "cursor", {policy(R::cursor, automatic)}),
    };
    auto findings = SkillActivityFindings::zeroInvocations(records, snapshot);
    ASSERT_EQ(findings.files.size(), 2u);
    EXPECT_EQ(findings.files[0].runtime, R::claude);
    EXPECT_EQ(findings.files[0].detail, "Recorded invocations in scanned history: 1.");
    EXPECT_EQ(findings.files[1].path, "/h/.codex/skills/.system/sys/SKILL.md");
    ASSERT_EQ(findings.issues.size(), 1u);
    EXPECT_EQ(findings.issues[0].path, "/h/.codex/skills/.system/sys/SKILL.md");
}

TEST(SkillActivityFindings, CoverageShapesTheReport)
{
    const std::vector<SkillRecord> records {record("/h/.codex/skills/pdf/SKILL.md", "pdf",
        {policy(R::codex, InvocationMode::automatic), policy(R::claude, InvocationMode::automatic)})};
    // No scanned files means no evidence either way, so the result is empty instead of an issue.
    // Cursor's nine files below do not help, as the record has no Cursor policy.
    EXPECT_EQ(SkillActivityFindings::zeroInvocations(records, covered(0, 0)), ZeroInvocationFindings {});
    SkillActivitySnapshot others;
    others.coverage.push_back({R::cursor, 9, false, "Local session files scanned", 0, 0, {}, {}});
    EXPECT_EQ(SkillActivityFindings::zeroInvocations(records, others), ZeroInvocationFindings {});

    // A runtime whose history held no files does not qualify.
    auto claudeOnly = SkillActivityFindings::zeroInvocations(records, covered(0, 5));
    ASSERT_EQ(claudeOnly.issues.size(), 1u);
    EXPECT_EQ(claudeOnly.issues[0].runtime, R::claude);
    EXPECT_NE(claudeOnly.issues[0].detail.find("in 0 Codex + 5 Claude session files"), std::string::npos);
    EXPECT_NE(claudeOnly.issues[0].detail.find("model-invocable for Claude, so"), std::string::npos);

    auto single = covered(4, 0);
    single.coverage.pop_back();
    // With first and last day equal, the range shrinks to one date. The partial flag adds the
    // runtime's note as a closing sentence.
    single.coverage[0].lastDay = "2025-03-01";
    single.coverage[0].partial = true;
    single.coverage[0].note = "2 files unreadable";
    auto one = SkillActivityFindings::zeroInvocations(records, single);
    ASSERT_EQ(one.issues.size(), 1u);
    EXPECT_NE(one.issues[0].detail.find("4 Codex session files, modified 2025-03-01 (scanned"), std::string::npos);
    EXPECT_TRUE(one.issues[0].detail.ends_with(" Coverage is partial: Codex 2 files unreadable."));

    single.coverage[0].firstDay.reset();
    auto noDays = SkillActivityFindings::zeroInvocations(records, single);
    // Without a first day the whole clause goes, even though the last day is still set.
    EXPECT_EQ(noDays.issues[0].detail.find(", modified"), std::string::npos);
}
