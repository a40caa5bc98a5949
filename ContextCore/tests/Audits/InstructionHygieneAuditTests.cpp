/*
 * Runs the instruction hygiene audit on small folder trees and pins down what it reports. A test
 * writes instruction files, skills, memory files or links into a FakeHome, then calls the audit,
 * which reads them from disk, so the tree has to be complete before the call. The Result carries
 * two lists that the tests compare: files, the rows for paths that were looked at, and issues, the
 * findings with id, severity, text and line. Ids, wording and order are matched literally in many
 * places, so a change of message or of step order in the audit shows up here. The lookup helpers
 * hand out pointers into a Result, which therefore has to outlive them.
 */
#include "ContextCore/Audits/InstructionHygieneAudit.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fmt/format.h>

namespace fs = std::filesystem;
using namespace ContextCore;
using ContextCore::Testing::FakeHome;
using Status = ConfigurationFileCheck::Status;
using Severity = ConfigurationIssueSeverity;
using Result = InstructionHygieneAudit::Result;

namespace {

// Shortens the call for tests that need no cancellation: the fourth argument is an empty stop
// token, which can never request a stop. Projects default to none, so a bare audit(home) covers
// just what lies under the home folder itself.
Result audit(const FakeHome& home, const std::vector<fs::path>& projects = {},
    const InstructionHygieneAudit::Thresholds& thresholds = {},
    const InstructionHygieneAudit::Lookup& lookup = InstructionHygieneAudit::Lookup::system())
{
    return InstructionHygieneAudit::audit(home.path(), projects, thresholds, {}, lookup);
}

// Compares whole titles, so a title that contains a count, such as "2 broken skill links", must be
// passed with the right number. The pointers refer to elements of result.issues: they keep the
// audit's order and dangle once that Result is destroyed or assigned over.
std::vector<const ConfigurationHealthIssue*> withTitle(const Result& result, std::string_view title)
{
    std::vector<const ConfigurationHealthIssue*> found;
    for (const auto& issue : result.issues)
        if (issue.title == title)
            found.push_back(&issue);
    return found;
}

// Keeps the order and any duplicates of the rows, so comparing with an expected vector checks both
// the sequence and that a file was listed once.
std::vector<std::string> rowPaths(const Result& result)
{
    std::vector<std::string> paths;
    for (const auto& row : result.files)
        paths.push_back(row.path);
    return paths;
}

// Paths are compared as text, without normalising, so the caller must spell the path as the audit
// reports it. The nullptr result doubles as the way to assert that a path produced no row.
const ConfigurationFileCheck* row(const Result& result, const fs::path& path)
{
    for (const auto& item : result.files)
        if (item.path == path.string())
            return &item;
    return nullptr;
}

// The line feed before the closing delimiter is added here, so the argument is given without a
// trailing one. Several fields are passed as one string with line feeds between them.
std::string skillDocument(std::string_view frontMatter)
{
    return "---\n" + std::string(frontMatter) + "\n---\n# Skill\n";
}

// Front matter that triggers neither the missing-description nor the broad-trigger finding, for
// tests where the skill itself should stay silent.
constexpr std::string_view describedSkill = "description: Formats release notes for the changelog.";
// Row detail of an instruction file that was read and searched. An AGENTS.md judged just for its
// visibility gets a different text, which lets a test tell the two apart.
constexpr std::string_view checkedDetail
    = "@imports (up to 5 hops), referenced instruction files and Skill tool mentions.";

// A text of exactly `bytes` bytes and `lines` line feeds (the last byte is one).
std::string sized(std::size_t bytes, std::size_t lines)
{
    // For sized(24576, 200) the loop writes 199 lines of two bytes, 398 in total. The last line
    // then takes 24576 - 398 - 1 = 24177 filler bytes plus its line feed, giving exactly 24576
    // bytes and 200 line feeds.
    std::string text;
    for (std::size_t i = 0; i + 1 < lines; ++i)
        text += "x\n";
    // The subtraction is unsigned, so bytes must be at least 2 * (lines - 1) + 1; a smaller value
    // would wrap to a huge length. Lines must be at least 1, because the final line feed is
    // written regardless.
    text += std::string(bytes - text.size() - 1, 'y');
    text += '\n';
    return text;
}

} // namespace

// Fixes the defaults that the boundary tests below rely on: they write files of exactly the limit
// and one byte or line more, and one project more than the maximum. Changing a default means
// changing those sizes too.
TEST(InstructionHygieneAudit, DefaultThresholdsAndRuleNames)
{
    const InstructionHygieneAudit::Thresholds defaults;
    EXPECT_EQ(defaults.claudeMemoryIndexBytes, 24576);
    EXPECT_EQ(defaults.claudeMemoryIndexLines, 200);
    EXPECT_EQ(defaults.codexMemorySummaryBytes, 8192);
    EXPECT_EQ(defaults.codexMemoryBytes, 256000);
    EXPECT_EQ(defaults.maximumProjects, 1000);
    EXPECT_EQ(defaults.maximumSkills, 5000);
    // The rule names are held in lower case, although the fixtures create files such as AGENTS.md
    // and CLAUDE.md.
    EXPECT_EQ(InstructionHygieneAudit::ruleFileNames(),
        (std::set<std::string> {"agents.md", "agents.override.md", "claude.md", "claude.local.md", "gemini.md"}));
}

TEST(InstructionHygieneAudit, AgentsOnlyProjectWithoutAnyClaudeFile)
{
    FakeHome home;
    const auto project = home.mkdir("work/app");
    // The mentioned style file really exists, yet a single issue is expected below. That shows a
    // path mentioned in an AGENTS.md that Claude does not load is not reported as an unimported
    // reference.
    const auto agents = home.write("work/app/AGENTS.md", "See docs/rules/style.md.\n");
    home.write("work/app/docs/rules/style.md", "Style.\n");

    // The home folder and a repeated project are not audited twice.
    const auto result = audit(home, {home.path(), project, home / "work/./app", home.path() / "work/app/"});
    // Three spellings of the same folder, one with a dot component and one with a trailing slash,
    // collapse into one row. Without that the same finding would appear three times.
    ASSERT_EQ(result.files.size(), 1u);
    EXPECT_EQ(result.files[0],
        (ConfigurationFileCheck {
            AgentRuntime::claude, agents.string(), Status::checked, "Claude visibility of project AGENTS.md."}));
    ASSERT_EQ(result.issues.size(), 1u);
    const auto& issue = result.issues[0];
    EXPECT_EQ(issue.id, "Claude-hygiene-agents-invisible-" + agents.string() + ":1");
    EXPECT_EQ(issue.severity, Severity::warning);
    EXPECT_EQ(issue.runtime, AgentRuntime::claude);
    EXPECT_EQ(issue.title, "Project AGENTS.md is not visible to Claude");
    EXPECT_EQ(issue.detail,
        "This project has AGENTS.md and no CLAUDE.md. Claude Code does not read AGENTS.md on its own, so these rules "
        "reach Codex only.");
    EXPECT_EQ(issue.remediation, "Create a CLAUDE.md containing `@AGENTS.md` if Claude should follow the same rules.");
    EXPECT_EQ(issue.path, agents.string());
    EXPECT_EQ(issue.line, 1);
}

// Five projects cover the ways an AGENTS.md can or cannot reach Claude. Three of them lead to a
// finding; the one that imports it and the one where AGENTS.md is a folder do not.
TEST(InstructionHygieneAudit, AgentsVisibilityVariants)
{
    FakeHome home;
    const auto withClaude = home.mkdir("p/with");
    // A CLAUDE.md inside the project's .claude folder counts as the project having one, which
    // selects the "has CLAUDE.md" wording instead of the "no CLAUDE.md" wording.
    home.write("p/with/.claude/CLAUDE.md", "Project rules.\n");
    home.write("p/with/AGENTS.md", "Rules.\n");
    const auto importing = home.mkdir("p/importing");
    home.write("p/importing/CLAUDE.md", "@AGENTS.md\n");
    home.write("p/importing/AGENTS.md", "Rules.\n");
    const auto localOnly = home.mkdir("p/local");
    home.write("p/local/CLAUDE.local.md", "Mine.\n");
    home.write("p/local/AGENTS.md", "Rules.\n");
    const auto large = home.mkdir("p/large");
    // The import line comes first, but the filler of 256 KiB plus one byte pushes the file over
    // the read limit. The import would satisfy the check if the start of the file were still used.
    home.write("p/large/CLAUDE.md", "@AGENTS.md\n" + std::string(262145, 'x'));
    home.write("p/large/AGENTS.md", "Rules.\n");
    const auto folder = home.mkdir("p/folder");
    home.mkdir("p/folder/AGENTS.md");

    const auto result = audit(home, {withClaude, importing, localOnly, large, folder});
    const auto invisible = withTitle(result, "Project AGENTS.md is not visible to Claude");
    // Findings follow the order in which the projects were passed, so the indexes 0 to 2 stand for
    // with, local and large.
    ASSERT_EQ(invisible.size(), 3u);
    EXPECT_EQ(invisible[0]->path, (withClaude / "AGENTS.md").string());
    EXPECT_EQ(invisible[0]->detail,
        "This project has CLAUDE.md, but neither it nor its imports include AGENTS.md. Claude Code does not read "
        "AGENTS.md on its own.");
    EXPECT_EQ(invisible[0]->remediation,
        "Add `@AGENTS.md` to the project CLAUDE.md if both agents should follow the same rules.");
    // CLAUDE.local.md is not a Claude file for this purpose.
    EXPECT_EQ(invisible[1]->path, (localOnly / "AGENTS.md").string());
    EXPECT_TRUE(invisible[1]->detail.starts_with("This project has AGENTS.md and no CLAUDE.md."));
    // A CLAUDE.md too large to read imports nothing.
    EXPECT_EQ(invisible[2]->path, (large / "AGENTS.md").string());
    EXPECT_TRUE(invisible[2]->detail.starts_with("This project has CLAUDE.md,"));

    // Reached through the import, this AGENTS.md is listed as a loaded instruction file. In the
    // large project the import is never seen, so its AGENTS.md keeps the visibility wording.
    EXPECT_EQ(row(result, importing / "AGENTS.md")->detail, checkedDetail);
    const auto* unreadable = row(result, large / "CLAUDE.md");
    ASSERT_NE(unreadable, nullptr);
    EXPECT_EQ(unreadable->status, Status::unverified);
    EXPECT_EQ(unreadable->detail, "Unreadable, non-UTF-8 or above 256 KiB; imports were not checked.");
    EXPECT_EQ(row(result, large / "AGENTS.md")->detail, "Claude visibility of project AGENTS.md.");
    EXPECT_EQ(row(result, folder / "AGENTS.md"), nullptr);
}

// Both projects load the same file with the same bad import. The finding belongs to the file and
// line that hold the import, not to the project that led there, so it must not be repeated.
TEST(InstructionHygieneAudit, MissingImportSharedByTwoProjectsIsOneFinding)
{
    FakeHome home;
    const auto shared = home.write("shared/common.md", "Intro\n@missing/part.md\n");
    const auto a = home.mkdir("a");
    const auto b = home.mkdir("b");
    home.write("a/CLAUDE.md", "@~/shared/common.md\n");
    home.write("b/CLAUDE.md", "@~/shared/common.md\n");

    const auto result = audit(home, {a, b});
    const auto missing = withTitle(result, "Import target not found");
    ASSERT_EQ(missing.size(), 1u);
    // Resolution stops at the first component that does not exist.
    const auto requested = (home / "shared/missing").string();
    EXPECT_EQ(missing[0]->id, "Claude-hygiene-import-missing-missing/part.md-" + shared.string() + ":2");
    EXPECT_EQ(missing[0]->severity, Severity::error);
    EXPECT_EQ(missing[0]->detail,
        "`@missing/part.md` resolves to " + requested
            + ", which does not exist. Claude skips missing imports without an error, so these instructions never "
              "load.");
    EXPECT_EQ(missing[0]->remediation,
        "Correct the path or remove the import. Relative imports resolve from this file's folder; `~/` resolves from "
        "home.");
    EXPECT_EQ(missing[0]->line, 2);
    // Imports are listed directly after the file that pulls them in. The shared file appears under
    // the first project and is not listed again after the second project's CLAUDE.md.
    EXPECT_EQ(rowPaths(result),
        (std::vector<std::string> {(a / "CLAUDE.md").string(), shared.string(), (b / "CLAUDE.md").string()}));
}

// The home CLAUDE.md is the starting point, f1 is the first hop and f5 the fifth. The chain is one
// link longer than the limit, so the test would notice both an early and a late stop.
TEST(InstructionHygieneAudit, ImportChainIsReadFiveHopsDeep)
{
    FakeHome home;
    home.write(".claude/CLAUDE.md", "@chain/f1.md\n");
    // Each file names its successor without a folder, because relative imports resolve from the
    // importing file's own folder. The last one, f6, points at f7, which is never created, so
    // reading f6 would raise a finding.
    for (int i = 1; i <= 6; ++i)
        home.write(fmt::format(".claude/chain/f{}.md", i), fmt::format("@f{}.md\n", i + 1));
    const auto result = audit(home);
    std::vector<std::string> expected {(home / ".claude/CLAUDE.md").string()};
    for (int i = 1; i <= 5; ++i)
        expected.push_back((home / fmt::format(".claude/chain/f{}.md", i)).string());
    EXPECT_EQ(rowPaths(result), expected);
    // f6 is never read, so its own missing import (f7) is never judged.
    EXPECT_TRUE(result.issues.empty());
}

// The second file imports both its importer and itself, the latter with a leading "./". Two rows
// and no issue mean that visited files are recognised by their resolved path, not by how the
// import is spelled.
TEST(InstructionHygieneAudit, ImportCycleIsReadOnce)
{
    FakeHome home;
    home.write(".claude/CLAUDE.md", "@a.md\n");
    home.write(".claude/a.md", "@CLAUDE.md and @./a.md\n");
    const auto result = audit(home);
    EXPECT_EQ(result.files.size(), 2u);
    EXPECT_TRUE(result.issues.empty());
}

TEST(InstructionHygieneAudit, ImportCaseDifference)
{
    FakeHome home;
    // The broken import inside the guide is a probe: its finding can appear only if the guide was
    // followed. The first run must not show it, the second must.
    home.write(".claude/docs/guide.md", "@nothing-here.md\n");
    const auto root = home.write(".claude/CLAUDE.md", "Read this:\n@Docs/Guide.md\n");
    const auto requested = (home / ".claude/Docs/Guide.md").string();
    const auto actual = (home / ".claude/docs/guide.md").string();

    // On this case-sensitive volume the spelling loads nothing: a missing import, not followed.
    auto result = audit(home);
    auto findings = withTitle(result, "Import target not found");
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0]->id, "Claude-hygiene-import-missing-Docs/Guide.md-" + root.string() + ":2");
    EXPECT_NE(findings[0]->detail.find(requested), std::string::npos);
    // The single row is the root file, so the differently spelled guide was neither opened nor
    // searched.
    EXPECT_EQ(result.files.size(), 1u);

    // Where the volume ignores letter case the import loads, with a warning.
    InstructionHygieneAudit::Lookup insensitive {[&](const std::string& path) { return path == requested; }};
    // The stub answers that the requested spelling exists while the disk holds the lower-case
    // name, which imitates a volume that ignores case. Assigning to result invalidates the
    // pointers in findings, so they are fetched again before use.
    result = audit(home, {}, {}, insensitive);
    findings = withTitle(result, "Import case differs from the file name");
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0]->id, "Claude-hygiene-import-case-Docs/Guide.md-" + root.string() + ":2");
    EXPECT_EQ(findings[0]->severity, Severity::warning);
    EXPECT_EQ(findings[0]->detail,
        "`@Docs/Guide.md` only matches " + actual
            + " because this volume ignores letter case. It will not resolve on a case-sensitive volume or another "
              "OS.");
    EXPECT_EQ(findings[0]->remediation, "Change the import to `@guide.md` with the file's exact case.");
    EXPECT_EQ(rowPaths(result), (std::vector<std::string> {root.string(), actual}));
    EXPECT_EQ(withTitle(result, "Import target not found").size(), 1u); // guide.md's own import
}

// Each case puts one text into a project's CLAUDE.md and lists the lines on which the
// unimported-reference finding is expected; an empty list means the mention must be ignored.
TEST(InstructionHygieneAudit, UnimportedInstructionMentions)
{
    struct Case {
        std::string name;
        std::string text;
        std::vector<std::int64_t> lines;
    };
    // Near-identical pairs mark the borders of the pattern. An "@" or a glued prefix cancels the
    // match, fenced blocks are skipped, but closed inline code counts. A path named twice on one
    // line gives one finding. "See packages/api/AGENTS.md first" is reported, while "before
    // working there" is taken as a pointer for work in that folder. CRLF endings count as one line
    // break each.
    const std::vector<Case> cases {
        {"prose", "Intro\nFollow docs/rules/style.md today.\n", {2}},
        {"import", "Follow @docs/rules/style.md today.\n", {}},
        {"glued", "Follow x:docs/rules/style.md today.\n", {}},
        {"quoted", "Follow \"docs/rules/style.md\" and [docs/rules/style.md](x)\n", {1}},
        {"fence", "```\ndocs/rules/style.md\n```\n", {}},
        {"tilde fence", "~~~md\ndocs/rules/style.md\n~~~\nafter\n", {}},
        {"inline code", "Use `docs/rules/style.md` here.\n", {1}},
        // A backtick that is never closed opens no code span: it and the rest of the line are prose.
        {"unclosed backtick", "see `docs/AGENTS.md and more\n", {}},
        {"closed backtick", "see `docs/AGENTS.md` and more\n", {1}},
        {"span then unclosed", "Use `x` and `docs/rules/style.md here.\n", {}},
        {"unclosed after span", "Use `docs/rules/style.md` and ` more.\n", {1}},
        // Prose lines blank everything after an unclosed backtick, so neither scan sees this one.
        {"unclosed then path", "A ` then docs/rules/style.md here.\n", {}},
        {"crlf", "one\r\ntwo\r\nSee docs/rules/style.md\r\n", {3}},
        {"onward", "Read packages/api/AGENTS.md before working there.\n", {}},
        {"onward code", "read `packages/api/AGENTS.md` before working there\n", {}},
        {"agents elsewhere", "See packages/api/AGENTS.md first.\n", {1}},
        {"not instruction", "See docs/notes.md.\n", {}},
        {"absent", "See docs/rules/absent.md.\n", {}},
        {"folder", "See docs/rules/folder.md.\n", {}},
        {"itself", "This is ./CLAUDE.md here.\n", {}},
        {"home", "Also ~/guides/CLAUDE.md applies.\n", {1}},
    };
    // A new home for every case keeps one text from affecting the next, since they all write to
    // the same CLAUDE.md path.
    for (const auto& item : cases) {
        FakeHome home;
        home.write("guides/CLAUDE.md", "Guide.\n");
        const auto project = home.mkdir("p");
        home.write("p/docs/rules/style.md", "Style.\n");
        home.write("p/docs/notes.md", "Notes.\n");
        // A folder with a rule-like name: the mention resolves to something that exists, but it is
        // not a file and so must not be reported.
        home.mkdir("p/docs/rules/folder.md");
        home.write("p/packages/api/AGENTS.md", "API.\n");
        home.write("p/docs/AGENTS.md", "Docs.\n");
        const auto file = home.write("p/CLAUDE.md", item.text);
        const auto result = audit(home, {project});
        std::vector<std::int64_t> lines;
        for (const auto* issue : withTitle(result, "Referenced instructions are not imported"))
            lines.push_back(issue->line);
        EXPECT_EQ(lines, item.lines) << item.name;
        // This text must raise no issue at all, not just none of this title. The streamed message
        // is evaluated only if the expectation fails, so front() is never called on an empty list.
        if (item.name == "unclosed backtick") {
            EXPECT_TRUE(result.issues.empty()) << result.issues.front().title;
        }
        if (item.name == "prose") {
            // The reference stays valid after the temporary vector is gone, because the pointer
            // leads into result. Using at() turns an absent finding into a thrown exception
            // instead of an invalid read.
            const auto& issue = *withTitle(result, "Referenced instructions are not imported").at(0);
            EXPECT_EQ(issue.id, "Claude-hygiene-unimported-docs/rules/style.md-" + file.string() + ":2");
            EXPECT_EQ(issue.detail,
                "This file mentions docs/rules/style.md without an `@` import, and no loaded Claude instruction "
                "imports it. Claude only sees that file if it decides to open it. This is a text-pattern match; "
                "confirm the intent.");
            EXPECT_EQ(issue.remediation,
                "If Claude should always follow docs/rules/style.md, import it with `@docs/rules/style.md`. "
                "Otherwise leave it as a plain reference.");
        }
    }
}

// The project file merely mentions the shared rules, while the home CLAUDE.md imports them.
// Imports from all loaded Claude files are therefore taken together before a mention is judged,
// whichever file contains it.
TEST(InstructionHygieneAudit, MentionImportedElsewhereIsVisible)
{
    FakeHome home;
    home.write(".claude/CLAUDE.md", "@~/rules/shared.md\n");
    home.write("rules/shared.md", "Shared.\n");
    const auto project = home.mkdir("p");
    home.write("p/CLAUDE.md", "See ~/rules/shared.md for more.\n");
    EXPECT_TRUE(withTitle(audit(home, {project}), "Referenced instructions are not imported").empty());
}

// Opening a FIFO for reading normally blocks until a writer appears, and none exists here. The
// audit must recognise that it is not a regular file and give an unverified row instead of
// waiting.
TEST(InstructionHygieneAudit, FifoAndStopRequestDoNotHang)
{
    FakeHome home;
    home.mkdir(".claude");
    // Only the FIFO itself is created by this call, so its parent folder has to exist beforehand.
    ASSERT_EQ(::mkfifo((home / ".claude/CLAUDE.md").c_str(), 0600), 0);
    auto result = audit(home);
    ASSERT_EQ(result.files.size(), 1u);
    EXPECT_EQ(result.files[0].status, Status::unverified);

    home.write("p/AGENTS.md", "Rules.\n");
    std::stop_source stop;
    // The stop is requested before the audit starts. The FIFO would otherwise give a row and the
    // project's AGENTS.md a finding, so two empty lists show that no step ran to a result. The
    // real function is called directly because the helper passes no token.
    stop.request_stop();
    result = InstructionHygieneAudit::audit(home.path(), {home / "p"}, {}, stop.get_token());
    EXPECT_TRUE(result.issues.empty());
    EXPECT_TRUE(result.files.empty());
}

// Creates 1001 projects, p0000 to p1000, one more than the default maximum. The last one in the
// list must be left out by the instruction step and by the skill step alike.
TEST(InstructionHygieneAudit, ProjectLimitAppliesToInstructionsAndSkills)
{
    FakeHome home;
    std::vector<fs::path> projects;
    for (int i = 0; i <= 1000; ++i) {
        const auto name = fmt::format("p{:04}", i);
        home.write(name + "/AGENTS.md", "Rules.\n");
        projects.push_back(home / name);
    }
    // The skill without a description sits in the surplus project, so scanning its skills would
    // produce both a row and a finding.
    home.write("p1000/.claude/skills/x/SKILL.md", skillDocument("name: x"));
    const auto result = audit(home, projects);
    EXPECT_EQ(withTitle(result, "Project AGENTS.md is not visible to Claude").size(), 1000u);
    EXPECT_EQ(row(result, home / "p1000/AGENTS.md"), nullptr);
    EXPECT_EQ(row(result, home / "p1000/.claude/skills"), nullptr);
    EXPECT_TRUE(withTitle(result, "Skill has no description").empty());
}

// A skill may sit directly in the root or one grouping folder below it. With a and group/b counted
// and group/sub/c ignored, the Claude root reports two.
TEST(InstructionHygieneAudit, SkillFoldersTwoLevelsDeep)
{
    FakeHome home;
    home.write(".claude/skills/a/SKILL.md", skillDocument(describedSkill));
    home.write(".claude/skills/group/b/SKILL.md", skillDocument(describedSkill));
    // It has no description, so an issue would appear if the scan went a level too deep.
    home.write(".claude/skills/group/sub/c/SKILL.md", skillDocument("name: c"));
    home.write(".claude/skills/notes.txt", "x");
    home.write(".codex/skills/only/SKILL.md", skillDocument(describedSkill));
    // A plain file where a skill root is expected yields neither a row nor an issue.
    home.write(".agents/skills", "a plain file");
    const auto result = audit(home);
    EXPECT_TRUE(result.issues.empty());
    EXPECT_EQ(result.files,
        (std::vector<ConfigurationFileCheck> {
            {AgentRuntime::claude, (home / ".claude/skills").string(), Status::checked,
                "2 skill definitions (description and invocation metadata) \xC2\xB7 0 broken links."},
            {AgentRuntime::codex, (home / ".codex/skills").string(), Status::checked,
                "1 skill definition (description and invocation metadata) \xC2\xB7 0 broken links."},
        }));
}

TEST(InstructionHygieneAudit, BrokenSkillLinks)
{
    FakeHome home;
    home.symlink(".claude/skills/old", home / "gone");
    home.mkdir(".claude/skills/group");
    home.symlink(".claude/skills/group/old", home / "gone");
    home.write(".claude/skills/live/SKILL.md", skillDocument(describedSkill));
    // A link to a live skill is not broken and is counted as a definition of its own, which is why
    // the row below says 2 although there is one real skill folder.
    home.symlink(".claude/skills/linked", home / ".claude/skills/live");
    // Two more than the 25 names that the message spells out, to reach the "and 2 more" ending.
    for (int i = 0; i < 27; ++i)
        home.symlink(fmt::format(".codex/skills/dead{:02}", i), home / "gone");
    home.symlink(".agents/skills/lonely", home / "gone");

    const auto result = audit(home);
    const auto broken = withTitle(result, "2 broken skill links");
    ASSERT_EQ(broken.size(), 1u);
    const auto root = (home / ".claude/skills").string();
    EXPECT_EQ(broken[0]->id, "Claude-hygiene-broken-skill-links-" + root + ":1");
    // Labels are paths relative to the skill root and come in sorted order: group/old stands
    // before old although it was created later.
    EXPECT_EQ(broken[0]->detail,
        "Links whose targets no longer exist: group/old, old. Agents skip them, so these skills are unavailable.");
    EXPECT_EQ(broken[0]->remediation,
        "Repoint each link to the skill's current source, or remove the dead link after confirming the source was "
        "retired.");
    EXPECT_EQ(row(result, home / ".claude/skills")->detail,
        "2 skill definitions (description and invocation metadata) \xC2\xB7 2 broken links.");

    const auto many = withTitle(result, "27 broken skill links");
    ASSERT_EQ(many.size(), 1u);
    EXPECT_EQ(many[0]->runtime, AgentRuntime::codex);
    EXPECT_TRUE(many[0]->id.starts_with("Codex-hygiene-broken-skill-links-"));
    std::string labels;
    for (int i = 0; i < 25; ++i)
        labels += fmt::format("{}dead{:02}", i == 0 ? "" : ", ", i);
    EXPECT_EQ(many[0]->detail,
        "Links whose targets no longer exist: " + labels
            + " and 2 more. Agents skip them, so these skills are unavailable.");

    // The title and the row detail switch to the singular for a count of one, so looking up "1
    // broken skill links" would find nothing.
    EXPECT_EQ(withTitle(result, "1 broken skill link").size(), 1u);
    EXPECT_EQ(row(result, home / ".agents/skills")->detail,
        "0 skill definitions (description and invocation metadata) \xC2\xB7 1 broken link.");
}

// The skill limit is one budget for all roots together. It is used up by the first Claude skill,
// so b and the Codex skill c are not read even though both lack a description.
TEST(InstructionHygieneAudit, SkillCapStopsReadingAcrossRoots)
{
    FakeHome home;
    home.write(".claude/skills/a/SKILL.md", skillDocument("name: a"));
    home.write(".claude/skills/b/SKILL.md", skillDocument("name: b"));
    home.write(".codex/skills/c/SKILL.md", skillDocument("name: c"));
    home.symlink(".codex/skills/dead", home / "gone");
    InstructionHygieneAudit::Thresholds thresholds;
    thresholds.maximumSkills = 1;
    const auto result = audit(home, {}, thresholds);
    const auto missing = withTitle(result, "Skill has no description");
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0]->path, (home / ".claude/skills/a/SKILL.md").string());
    EXPECT_EQ(rowPaths(result),
        (std::vector<std::string> {(home / ".claude/skills").string(), (home / ".codex/skills").string()}));
    // The Codex root still gets its row, but with zero for both counts: the dead link is not
    // counted either, since the scan ends once the budget is spent.
    EXPECT_EQ(row(result, home / ".codex/skills")->detail,
        "0 skill definitions (description and invocation metadata) \xC2\xB7 0 broken links.");
}

TEST(InstructionHygieneAudit, SkillDescriptions)
{
    FakeHome home;
    // A quoted description of nothing but spaces counts as empty.
    home.write(".claude/skills/blank/SKILL.md", "---\nname: Blank Skill\ndescription: \"   \"\n---\n");
    home.write(".claude/skills/none/SKILL.md", "# No front matter\n");
    // A skill that the model cannot invoke needs no description for selection, so neither this one
    // nor its Codex twin may be reported.
    home.write(".claude/skills/manual/SKILL.md", skillDocument("disable-model-invocation: true"));
    home.write(".codex/skills/manual/SKILL.md", skillDocument("disable-model-invocation: true"));
    // The text holds two pushy phrases in mixed case but leads to one finding, which quotes the
    // phrase in lower case. Matching therefore ignores case.
    home.write(".codex/skills/eager/SKILL.md",
        skillDocument("name: eager\ndescription: Use it When In Doubt; always use this skill."));
    home.write(".claude/skills/large/SKILL.md", std::string(262145, 'x'));
    home.write(".agents/skills/shared/SKILL.md", skillDocument("name: shared"));
    // The same document is reachable through two roots. The Claude root is scanned before the
    // shared one, so the finding carries the linked path and the Claude runtime.
    home.symlink(".claude/skills/shared", home / ".agents/skills/shared");

    const auto result = audit(home);
    const auto missing = withTitle(result, "Skill has no description");
    ASSERT_EQ(missing.size(), 3u);
    const auto blank = (home / ".claude/skills/blank/SKILL.md").string();
    EXPECT_EQ(missing[0]->id, "Claude-hygiene-skill-description-" + blank + ":1");
    EXPECT_EQ(missing[0]->severity, Severity::error);
    EXPECT_EQ(missing[0]->detail,
        "`Blank Skill` can be invoked by the model, but its frontmatter has an empty or missing description. The "
        "model selects skills by description, so it cannot choose this one reliably.");
    EXPECT_EQ(missing[0]->remediation,
        "Add a one-sentence `description:` that says what the skill does and when to use it, or set "
        "`disable-model-invocation: true` if it is manual only.");
    EXPECT_EQ(missing[1]->path, (home / ".claude/skills/none/SKILL.md").string());
    // With no name in the front matter, the message falls back to the folder name, while the blank
    // skill above is called by its name field.
    EXPECT_TRUE(missing[1]->detail.starts_with("`none` can be invoked"));
    // Linked into two roots: checked once, under the first root's runtime.
    EXPECT_EQ(missing[2]->path, (home / ".claude/skills/shared/SKILL.md").string());
    EXPECT_EQ(missing[2]->runtime, AgentRuntime::claude);

    const auto broad = withTitle(result, "Skill description asks to trigger broadly");
    ASSERT_EQ(broad.size(), 1u);
    const auto eager = (home / ".codex/skills/eager/SKILL.md").string();
    EXPECT_EQ(broad[0]->id, "Codex-hygiene-skill-autotrigger-" + eager + ":1");
    EXPECT_EQ(broad[0]->detail,
        "`eager`'s description contains \"when in doubt\". Language like this can make the model invoke the skill "
        "on unrelated tasks.");
    // Three missing descriptions and one broad trigger make up the total, so the manual skills and
    // the oversized one raised nothing.
    EXPECT_EQ(result.issues.size(), 4u);

    // A skill that cannot be read gets its own unverified row; readable skills appear just as a
    // count in the row of their root.
    const auto* large = row(result, home / ".claude/skills/large/SKILL.md");
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(large->status, Status::unverified);
    EXPECT_EQ(large->detail, "Skill document unreadable or above 256 KiB.");
}

TEST(InstructionHygieneAudit, InstructionsInvokingDisabledSkills)
{
    FakeHome home;
    const auto skill = home.write(".claude/skills/deploy/SKILL.md", skillDocument("disable-model-invocation: true"));
    // The name in the front matter differs from the folder name, and instructions are matched
    // against the former. Its dot also tests that names are compared literally, not as a pattern.
    home.write(".claude/skills/v2/SKILL.md", skillDocument("name: ship.v2\ndisable-model-invocation: true"));
    home.write(".codex/skills/codexonly/SKILL.md", skillDocument("disable-model-invocation: true"));
    const auto shared = home.write("shared.md",
        "Use the Skill tool with skill: deploy.\n"
        "Then skill: deploy again, without the tool.\n"
        "The SKILL TOOL runs `deploy` and /deploy and deployment.\n"
        "Skill tool: \"shipxv2\" is another skill.\n"
        "Skill tool: 'ship.v2'.\n"
        "Skill tool: codexonly\n");
    const auto a = home.mkdir("a");
    const auto b = home.mkdir("b");
    home.write("a/CLAUDE.md", "@~/shared.md\n");
    home.write("b/CLAUDE.md", "@~/shared.md\n");

    const auto result = audit(home, {a, b});
    const auto found = withTitle(result, "Instruction invokes a skill the model cannot use");
    std::vector<std::pair<std::string, std::int64_t>> lines;
    for (const auto* issue : found)
        lines.emplace_back(issue->id, issue->line);
    const auto file = shared.string();
    // Two projects import the shared file, yet each offending line is listed once.
    EXPECT_EQ(lines,
        (std::vector<std::pair<std::string, std::int64_t>> {
            {"Claude-hygiene-disabled-skill-deploy-" + file + ":1", 1},
            {"Claude-hygiene-disabled-skill-deploy-" + file + ":3", 3},
            {"Claude-hygiene-disabled-skill-ship.v2-" + file + ":5", 5},
        }));
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found[0]->detail,
        "This line tells Claude to invoke `deploy` through the Skill tool, but " + skill.string()
            + " sets `disable-model-invocation: true`. The tool call is refused, so the instruction cannot be "
              "followed.");
    EXPECT_EQ(found[0]->remediation,
        "Either remove `disable-model-invocation: true` from the skill or change the instruction to ask the user to "
        "run `/deploy`.");
    EXPECT_EQ(found[0]->severity, Severity::error);
}

TEST(InstructionHygieneAudit, ClaudeMemoryIndexes)
{
    FakeHome home;
    struct Case {
        std::string name;
        std::string text;
        std::string rowDetail;
        bool reported;
    };
    // The limits themselves are still allowed: 24576 bytes and 200 lines pass, and one more of
    // either is enough for a finding. An unfinished last line counts as a line, so nine line feeds
    // followed by "10" make 10 lines in 20 bytes, while an empty file has none.
    const std::vector<Case> cases {
        {"a-limit", sized(24576, 200), "Memory index size: 24576 bytes, 200 lines.", false},
        {"b-byte", sized(24577, 200), "Memory index size: 24577 bytes, 200 lines.", true},
        {"c-line", sized(24576, 201), "Memory index size: 24576 bytes, 201 lines.", true},
        {"d-open", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10", "Memory index size: 20 bytes, 10 lines.", false},
        {"e-empty", "", "Memory index size: 0 bytes, 0 lines.", false},
    };
    for (const auto& item : cases)
        home.write(".claude/projects/" + item.name + "/memory/MEMORY.md", item.text);
    home.mkdir(".claude/projects/f-none/memory");
    home.mkdir(".claude/projects/g-folder/memory/MEMORY.md");
    // The target is over the byte limit, so following the link would add both a row and a finding.
    // Links are skipped, as are a memory folder without an index and a folder named MEMORY.md.
    home.symlink(".claude/projects/h-link/memory/MEMORY.md", home / ".claude/projects/b-byte/memory/MEMORY.md");

    const auto result = audit(home);
    ASSERT_EQ(result.files.size(), cases.size());
    std::vector<std::string> reported;
    // The letter prefixes make the name order of the folders equal to the table order, which
    // allows rows and cases to be compared by index.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto path = home / (".claude/projects/" + cases[i].name + "/memory/MEMORY.md");
        EXPECT_EQ(result.files[i],
            (ConfigurationFileCheck {AgentRuntime::claude, path.string(), Status::checked, cases[i].rowDetail}));
        if (cases[i].reported)
            reported.push_back("Claude-hygiene-memory-index-" + path.string() + ":1");
    }
    std::vector<std::string> ids;
    for (const auto& issue : result.issues)
        ids.push_back(issue.id);
    EXPECT_EQ(ids, reported);
    ASSERT_FALSE(result.issues.empty());
    EXPECT_EQ(result.issues[0].title, "Memory index exceeds Claude's startup limit");
    EXPECT_EQ(result.issues[0].detail,
        "Measured 25 KB (24577 bytes) and 200 lines. Claude Code truncates the MEMORY.md index past 200 lines or "
        "about 24 KB, so later entries are cut from the startup index. Whether a given session loaded this store is "
        "not verified.");
    EXPECT_EQ(result.issues[0].remediation,
        "Move detail into topic files and keep MEMORY.md to one short pointer line per entry.");
}

// The three-digit names sort in numeric order, so the 501st folder, p500, is the one dropped and
// p499 comes last. This cap is separate from the configurable project maximum.
TEST(InstructionHygieneAudit, ClaudeMemoryIndexesAreCappedAt500Projects)
{
    FakeHome home;
    for (int i = 0; i < 501; ++i)
        home.write(fmt::format(".claude/projects/p{:03}/memory/MEMORY.md", i), "x\n");
    const auto result = audit(home);
    ASSERT_EQ(result.files.size(), 500u);
    EXPECT_EQ(result.files.back().path, (home / ".claude/projects/p499/memory/MEMORY.md").string());
}

TEST(InstructionHygieneAudit, CodexMemoryFiles)
{
    FakeHome home;
    const auto memory = home.write(".codex/memories/MEMORY.md", std::string(256000, 'm'));
    // Larger than the summary threshold on purpose: if the link to it were followed, the first run
    // would report an issue.
    home.write("elsewhere/summary.md", std::string(9000, 's'));
    home.symlink(".codex/memories/memory_summary.md", home / "elsewhere/summary.md");
    auto result = audit(home);
    EXPECT_TRUE(result.issues.empty());
    EXPECT_EQ(result.files,
        (std::vector<ConfigurationFileCheck> {
            {AgentRuntime::codex, memory.string(), Status::checked, "Memory size: 256000 bytes."}}));

    // The link has to go first, so that the next write creates a regular file at this path instead
    // of going through to the linked file.
    fs::remove(home / ".codex/memories/memory_summary.md");
    const auto summary = home.write(".codex/memories/memory_summary.md", std::string(8193, 's'));
    home.write(".codex/memories/MEMORY.md", std::string(256001, 'm'));
    result = audit(home);
    ASSERT_EQ(result.issues.size(), 2u);
    // The summary is handled before the main memory file, for rows and issues alike.
    EXPECT_EQ(rowPaths(result), (std::vector<std::string> {summary.string(), memory.string()}));
    EXPECT_EQ(result.issues[0].id, "Codex-hygiene-codex-summary-" + summary.string() + ":1");
    EXPECT_EQ(result.issues[0].title, "Codex memory file is large");
    EXPECT_EQ(result.issues[0].runtime, AgentRuntime::codex);
    EXPECT_EQ(result.issues[0].detail,
        "Measured 8 KB (8193 bytes), above the 8 KB review threshold. Size only; what Codex loads from it is not "
        "verified.");
    EXPECT_EQ(result.issues[0].remediation,
        "Prune dated task logs and duplicated entries through Codex's own memory controls.");
    EXPECT_EQ(result.issues[1].id, "Codex-hygiene-codex-memory-" + memory.string() + ":1");
    // The measured size fits rounded units of 1000 bytes and the threshold units of 1024: 256001
    // bytes show as 256 KB, while the 256000 limit shows as 250 KB. The two figures therefore look
    // further apart than the single byte between them.
    EXPECT_EQ(result.issues[1].detail,
        "Measured 256 KB (256001 bytes), above the 250 KB review threshold. Size only; what Codex loads from it is "
        "not verified.");
}

// Puts one problem into each stage to fix the overall sequence: home instructions, project
// instructions, skills, then memory indexes. Both lists must follow it, so reordering the stages
// changes what the user sees first.
TEST(InstructionHygieneAudit, ResultsFollowTheOrderOfTheSteps)
{
    FakeHome home;
    home.write(".claude/CLAUDE.md", "@gone.md\n");
    const auto project = home.mkdir("p");
    home.write("p/AGENTS.md", "Rules.\n");
    home.write("p/.claude/skills/s/SKILL.md", skillDocument("name: s"));
    // With three lines it stays far below the line limit and is reported for its 30000 bytes
    // alone.
    home.write(".claude/projects/x/memory/MEMORY.md", sized(30000, 3));
    const auto result = audit(home, {project});
    std::vector<std::string> titles;
    for (const auto& issue : result.issues)
        titles.push_back(issue.title);
    EXPECT_EQ(titles,
        (std::vector<std::string> {"Import target not found", "Project AGENTS.md is not visible to Claude",
            "Skill has no description", "Memory index exceeds Claude's startup limit"}));
    EXPECT_EQ(rowPaths(result),
        (std::vector<std::string> {(home / ".claude/CLAUDE.md").string(), (project / "AGENTS.md").string(),
            (project / ".claude/skills").string(), (home / ".claude/projects/x/memory/MEMORY.md").string()}));
}
