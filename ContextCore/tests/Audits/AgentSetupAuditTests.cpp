/*
 * Runs the setup audit on a fake home folder filled with small configuration files and compares
 * the rows, issues and scanned paths it reports. The fixture passes a search path holding just its
 * own bin folder, so launcher lookups depend on what a test installs there. A full report lists
 * the target rows first and the hygiene rows after them; the fixture's shortcut cuts the hygiene
 * rows, and tests that need the whole report call the audit directly. Many detail texts are
 * compared in full, so a change of wording in the audit has to be made here too.
 */
#include "ContextCore/Audits/AgentSetupAudit.h"
#include "ContextCore/Support/Sha256.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

namespace fs = std::filesystem;
using namespace ContextCore;
using ContextCore::Testing::FakeHome;
using Status = ConfigurationFileCheck::Status;
using Target = AgentSetupAudit::Target;

namespace {

// 512 * 1024 bytes. The limit is inclusive: a file of 524288 bytes is checked and one of 524289 is
// not.
constexpr std::int64_t limit = 524288;

// Expected for a link at the file or at a folder on the way to it, whatever the link points to and
// even when its target is gone.
const std::string linkedDetail = "Linked configuration path; inspect its target in the agent.";
const std::string missingDetail = "Optional file absent. The agent may use defaults or another scope.";
// One text covers several causes: a folder at the path, a fifo, and a file above the limit all
// produce it.
const std::string unreadableDetail = "Unreadable, non-regular or above the scan size limit.";
// Expected for a regular file within the limit whose bytes are not valid UTF-8, so it is distinct
// from the text for files rejected by type or size.
const std::string unreadDetail = "Could not read a bounded UTF-8 configuration.";
const std::string jsonFailedDetail = "JSON syntax check failed; remaining checks could not run.";
// Goes with a checked row even when the file raised issues: a wrong server map still counts as a
// completed check.
const std::string jsonCheckedDetail
    = "JSON object and declared MCP executable references. No connections or commands executed.";

struct Fixture {
    // Must stay declared before bin, whose initializer creates a folder inside this home; members
    // are initialized in declaration order.
    FakeHome home;
    fs::path bin = home.mkdir("bin");

    // The audit of the given targets only; the hygiene rows that follow them are cut off.
    ConfigurationHealthReport audit(const std::vector<Target>& targets) const
    {
        // The std::min keeps resize from padding a short report with default rows. Issues are not
        // cut, so a hygiene finding in the fake home would still show up in the issues a test
        // compares.
        auto report = AgentSetupAudit::audit(home.path(), std::nullopt, targets, std::vector {bin.string()}, limit, {});
        report.files.resize(std::min(report.files.size(), targets.size()));
        return report;
    }

    ConfigurationHealthReport auditOne(AgentRuntime runtime, std::string_view relative) const
    {
        return audit({{runtime, home / relative}});
    }

    // The path is relative to the home and not to bin, so a test can also place a launcher where
    // the search path does not reach, as with .local/tools/homed.
    void executable(std::string_view relative) const { home.writeScript(relative, "exit 0"); }
};

// Issue identifiers carry the server name as the first 16 hex digits of its SHA-256, that is 8
// bytes, instead of the name itself.
std::string digest(std::string_view name)
{
    return sha256Hex(name).substr(0, 16);
}

// Keeps the order of the report, so comparing with a list of titles checks order and count as well
// as wording.
std::vector<std::string> titles(const ConfigurationHealthReport& report)
{
    std::vector<std::string> list;
    for (const auto& issue : report.issues)
        list.push_back(issue.title);
    return list;
}

} // namespace

// The order matters beyond this test, because rows and issues of a full audit follow the target
// list.
TEST(AgentSetupAuditTests, TargetsListHomeFilesThenAnotherProjectsFilesInTableOrder)
{
    const fs::path home = "/h/al";
    const std::vector<Target> homeOnly {
        {AgentRuntime::codex, "/h/al/.codex/config.toml"},
        {AgentRuntime::claude, "/h/al/.claude/settings.json"},
        {AgentRuntime::cursor, "/h/al/.cursor/mcp.json"},
        {AgentRuntime::cursor, "/h/al/.cursor/cli-config.json"},
        {AgentRuntime::devin, "/h/al/.config/devin/config.json"},
        {AgentRuntime::devin, "/h/al/.config/devin/mcp_config.json"},
        {AgentRuntime::grok, "/h/al/.grok/config.toml"},
    };
    EXPECT_EQ(AgentSetupAudit::targets(home, std::nullopt), homeOnly);
    // A project that is the home itself adds nothing. Here x/.. and the dot fold away to leave the
    // home path, and the next line does the same with a trailing slash; without that folding the
    // home files would be listed twice.
    EXPECT_EQ(AgentSetupAudit::targets(home, fs::path("/h/al/./x/..")), homeOnly);
    EXPECT_EQ(AgentSetupAudit::targets(home, fs::path("/h/al/")), homeOnly);

    auto both = homeOnly;
    // The project table is not the home table with another root: it adds local variants and
    // .mcp.json, uses .devin instead of .config/devin, and has no .cursor/cli-config.json.
    for (const auto& [runtime, relative] : std::vector<std::pair<AgentRuntime, std::string>> {
             {AgentRuntime::codex, ".codex/config.toml"},
             {AgentRuntime::claude, ".claude/settings.json"},
             {AgentRuntime::claude, ".claude/settings.local.json"},
             {AgentRuntime::claude, ".mcp.json"},
             {AgentRuntime::cursor, ".cursor/mcp.json"},
             {AgentRuntime::devin, ".devin/config.json"},
             {AgentRuntime::devin, ".devin/config.local.json"},
             {AgentRuntime::devin, ".devin/mcp_config.json"},
             {AgentRuntime::devin, ".devin/mcp_config.local.json"},
             {AgentRuntime::grok, ".grok/config.toml"},
         })
        both.push_back({runtime, fs::path("/w/app/" + relative)});
    const auto targets = AgentSetupAudit::targets(home, fs::path("/w/app"));
    // Seven home targets plus ten project targets. The assertion stops here on a wrong count,
    // before the longer comparison of the lists.
    ASSERT_EQ(targets.size(), 17u);
    EXPECT_EQ(targets, both);
}

TEST(AgentSetupAuditTests, AnEmptyHomeGivesSevenAbsentRowsAndNoTargetIssues)
{
    Fixture fixture;
    // Passing nullopt for the targets makes the audit use its own list, unlike an empty vector,
    // which means no targets at all.
    const auto report = AgentSetupAudit::audit(
        fixture.home.path(), std::nullopt, std::nullopt, std::vector {fixture.bin.string()}, limit, {});
    // A lower bound, because hygiene rows may follow the seven target rows. It also keeps the
    // indexing in the loop below within range.
    ASSERT_GE(report.files.size(), 7u);
    const auto targets = AgentSetupAudit::targets(fixture.home.path(), std::nullopt);
    for (std::size_t index = 0; index < 7; ++index) {
        EXPECT_EQ(report.files[index].path, targets[index].url.string());
        EXPECT_EQ(report.files[index].runtime, targets[index].runtime);
        EXPECT_EQ(report.files[index].status, Status::missing);
        EXPECT_EQ(report.files[index].detail, missingDetail);
    }
    EXPECT_TRUE(report.issues.empty());
    // Absent files get a row but are not listed as scanned; that list holds paths that were really
    // checked.
    EXPECT_TRUE(report.scannedFiles.empty());
}

// Table of single-file situations, each with the row, the issue titles and the scanned state it
// must lead to.
TEST(AgentSetupAuditTests, EachFileSituationGetsItsRow)
{
    struct Case {
        const char* name;
        // Fills the fresh home before the audit runs. It returns void because the ASSERT macros,
        // as used for the fifo, can only leave a void function.
        std::function<void(const FakeHome&)> prepare;
        AgentRuntime runtime;
        const char* relative;
        Status status;
        std::string detail;
        // Expected issue titles in report order. An empty list also demands that nothing was
        // raised.
        std::vector<std::string> titles;
    };
    const std::vector<Case> cases {
        {"link at the file",
            [](const FakeHome& home) {
                // The linked file holds a server map that is a number, which would raise an issue
                // if it were read. The empty title list therefore shows that the audit stopped at
                // the link.
                home.symlink(".claude/settings.json", home.write("elsewhere/settings.json", "{\"mcpServers\": 1}"));
            },
            AgentRuntime::claude, ".claude/settings.json", Status::unverified, linkedDetail, {}},
        {"link at a folder between home and file",
            [](const FakeHome& home) {
                home.write("real-cursor/mcp.json", "{}");
                // The file itself is regular here and just its parent folder is a link, so testing
                // the last path component alone would miss this case.
                home.symlink(".cursor", home / "real-cursor");
            },
            AgentRuntime::cursor, ".cursor/mcp.json", Status::unverified, linkedDetail, {}},
        {"dangling link", [](const FakeHome& home) { home.symlink(".claude/settings.json", home / "gone.json"); },
            AgentRuntime::claude, ".claude/settings.json", Status::unverified, linkedDetail, {}},
        {"folder at the path", [](const FakeHome& home) { home.mkdir(".cursor/mcp.json"); }, AgentRuntime::cursor,
            ".cursor/mcp.json", Status::unverified, unreadableDetail, {}},
        {"fifo at the path",
            [](const FakeHome& home) {
                home.mkdir(".cursor");
                // Opening a fifo for reading normally blocks until a writer appears, so the audit
                // has to look at the file type before it opens the path. Otherwise this case would
                // hang instead of failing.
                ASSERT_EQ(::mkfifo((home / ".cursor/mcp.json").c_str(), 0600), 0);
            },
            AgentRuntime::cursor, ".cursor/mcp.json", Status::unverified, unreadableDetail, {}},
        {"exactly the limit",
            [](const FakeHome& home) {
                std::string text = "{}";
                // Trailing spaces are valid JSON whitespace, so the padded text still parses and
                // the size is the one thing that differs from the next case.
                text.resize(limit, ' ');
                home.write(".cursor/mcp.json", text);
            },
            AgentRuntime::cursor, ".cursor/mcp.json", Status::checked, jsonCheckedDetail, {}},
        {"one byte above the limit",
            [](const FakeHome& home) {
                std::string text = "{}";
                text.resize(limit + 1, ' ');
                home.write(".cursor/mcp.json", text);
            },
            AgentRuntime::cursor, ".cursor/mcp.json", Status::unverified, unreadableDetail, {}},
        {"latin-1 bytes", [](const FakeHome& home) { home.write(".claude/settings.json", "{\"name\": \"caf\xE9\"}"); },
            AgentRuntime::claude, ".claude/settings.json", Status::unverified, unreadDetail, {}},
        {"devin comments",
            [](const FakeHome& home) {
                // The double slash within the string value must survive while the line, block and
                // trailing comments go. Stripping inside strings would cut the value open and make
                // the parse fail.
                home.write(
                    ".devin/config.json", "// settings\n{\"a\": \"http://x\", /* note\n spanning */ \"b\": 1} // end");
            },
            AgentRuntime::devin, ".devin/config.json", Status::checked, jsonCheckedDetail, {}},
        {"the same comments in cursor",
            [](const FakeHome& home) {
                // Nearly the same text fails for Cursor, which shows that comment stripping
                // depends on the runtime and is not applied to JSON in general.
                home.write(".cursor/mcp.json", "// settings\n{\"a\": \"http://x\", /* note\n spanning */ \"b\": 1}");
            },
            AgentRuntime::cursor, ".cursor/mcp.json", Status::unverified, jsonFailedDetail,
            {"Configuration is not a JSON object"}},
        {"devin unterminated block comment",
            [](const FakeHome& home) { home.write(".devin/config.json", "{\"a\": 1} /* open"); }, AgentRuntime::devin,
            ".devin/config.json", Status::unverified, jsonFailedDetail, {"Configuration is not a JSON object"}},
        {"array at the top", [](const FakeHome& home) { home.write(".claude/settings.json", "[1]"); },
            AgentRuntime::claude, ".claude/settings.json", Status::unverified, jsonFailedDetail,
            {"Configuration is not a JSON object"}},
        {"server map as a list",
            [](const FakeHome& home) { home.write(".claude/settings.json", "{\"mcpServers\": [\"docs\"]}"); },
            AgentRuntime::claude, ".claude/settings.json", Status::checked, jsonCheckedDetail,
            {"Invalid MCP server map"}},
        {"codex toml",
            [](const FakeHome& home) { home.write(".codex/config.toml", "model_reasoning_effort = \"low\"\n"); },
            AgentRuntime::codex, ".codex/config.toml", Status::checked,
            "MCP executable references, supported misplaced settings and the default reasoning effort. Full TOML "
            "schema and runtime connectivity are not validated.",
            {"Low global reasoning effort"}},
        {"grok toml", [](const FakeHome& home) { home.write(".grok/config.toml", "model = \"x\"\n"); },
            AgentRuntime::grok, ".grok/config.toml", Status::checked,
            "MCP executable references. Full TOML schema and runtime connectivity are not validated.", {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // A new home for each case, so files and links from an earlier case cannot change the next
        // one.
        Fixture fixture;
        test.prepare(fixture.home);
        const auto report = fixture.auditOne(test.runtime, test.relative);
        const std::string path = (fixture.home / test.relative).string();
        // Must hold before files[0] is read; the fixture has already cut the report down to the
        // single target.
        ASSERT_EQ(report.files.size(), 1u);
        EXPECT_EQ(report.files[0], (ConfigurationFileCheck {test.runtime, path, test.status, test.detail}));
        EXPECT_EQ(titles(report), test.titles);
        const bool scanned = std::ranges::find(report.scannedFiles, path) != report.scannedFiles.end();
        // A path counts as scanned exactly when its row is checked. Absent, linked and unreadable
        // files, and JSON that failed to parse, stay out of the list.
        EXPECT_EQ(scanned, test.status == Status::checked);
        for (const auto& issue : report.issues)
            EXPECT_EQ(issue.path, path);
    }
}

// Pins every field of the two structural JSON issues, since the identifier is built from the
// runtime name, the full path and a suffix, here -json and -servers.
TEST(AgentSetupAuditTests, JSONIssuesCarryTheirIdentifiersAndTexts)
{
    Fixture fixture;
    fixture.home.write(".claude/settings.json", "[1]");
    fixture.home.write(".mcp.json", "{\"mcpServers\": \"docs\"}");
    const std::string settings = (fixture.home / ".claude/settings.json").string();
    const std::string mcp = (fixture.home / ".mcp.json").string();
    // Two files of the same runtime, so the path is what keeps their identifiers apart.
    const auto report
        = fixture.audit({{AgentRuntime::claude, settings}, {AgentRuntime::claude, fixture.home / ".mcp.json"}});
    ASSERT_EQ(report.issues.size(), 2u);
    EXPECT_EQ(report.issues[0],
        (ConfigurationHealthIssue {"Claude-" + settings + "-json", ConfigurationIssueSeverity::error,
            AgentRuntime::claude, "Configuration is not a JSON object",
            "This file could not be parsed as an object. The agent may reject these settings.", settings, 1,
            "Correct the JSON syntax in the source file, then recheck. Configuration contents are not included in "
            "this report."}));
    // The document itself parses here, so the issue concerns the map alone. Its line is 1, as with
    // the parse failure above.
    EXPECT_EQ(report.issues[1],
        (ConfigurationHealthIssue {"Claude-" + mcp + "-servers", ConfigurationIssueSeverity::error,
            AgentRuntime::claude, "Invalid MCP server map", "mcpServers must be an object.", mcp, 1,
            "Use the agent's documented server configuration format, then recheck."}));
}

// Sixteen entries, of which seven raise an issue. The rest are quiet because they are disabled,
// remote, found, or given in a form that is not looked up.
TEST(AgentSetupAuditTests, ServersAreCheckedInNameOrderAndOnlyLocalLaunchersAreLookedFor)
{
    Fixture fixture;
    fixture.executable("bin/present");
    // Outside the search path on purpose: it can be found only if the leading tilde is expanded to
    // the fake home.
    fixture.executable(".local/tools/homed");
    // Several entries sit on a boundary. An empty url still marks a server as remote, so absent-c
    // is not looked for. The text "no" does not disable a server, because it is no boolean. A
    // numeric command counts as having none. Relative paths, $HOME and {{launcher}} raise nothing,
    // although no such launcher was installed.
    fixture.home.write(".cursor/mcp.json", R"({"mcpServers": {
        "zeta": {"args": ["x"]},
        "alpha": {"command": ""},
        "entry": "npx docs",
        "off": {"disabled": true, "command": "absent-a"},
        "disabled-false": {"enabled": false, "command": "absent-b"},
        "remote": {"url": "", "command": "absent-c"},
        "remote-server": {"serverUrl": "https://x", "command": "absent-d"},
        "enabled-text": {"enabled": "no"},
        "not-found": {"command": "no-such-launcher"},
        "found": {"command": "present"},
        "home-tilde": {"command": "~/.local/tools/homed"},
        "home-tilde-missing": {"command": "~/.local/tools/gone"},
        "relative": {"command": "./scripts/run"},
        "variable": {"command": "$HOME/bin/x"},
        "template": {"command": "{{launcher}}"},
        "number": {"command": 7}
    }})");
    const std::string path = (fixture.home / ".cursor/mcp.json").string();
    const auto report = fixture.auditOne(AgentRuntime::cursor, ".cursor/mcp.json");

    std::vector<std::pair<std::string, std::string>> found;
    for (const auto& issue : report.issues) {
        EXPECT_EQ(issue.severity, ConfigurationIssueSeverity::error);
        EXPECT_EQ(issue.line, 1);
        found.emplace_back(issue.id, issue.title);
    }
    // The suffix is a digest of the server name, so this lambda rebuilds the expected identifier
    // from path and name alone.
    const auto id = [&](std::string_view name) { return "Cursor-" + path + "-mcp-" + digest(name); };
    // Sorted by server name and not by position in the file: zeta is written first but reported
    // last, and enabled-text comes before entry because a sorts before t.
    EXPECT_EQ(found,
        (std::vector<std::pair<std::string, std::string>> {
            {id("alpha"), "MCP launcher is missing"},
            {id("enabled-text"), "MCP launcher is missing"},
            {id("entry"), "Invalid MCP entry"},
            {id("home-tilde-missing"), "MCP launcher not found"},
            {id("not-found"), "MCP launcher not found"},
            {id("number"), "MCP launcher is missing"},
            {id("zeta"), "MCP launcher is missing"},
        }));
    // Guards the call to back() below, which is undefined on an empty vector; the EXPECT above
    // does not stop the test.
    ASSERT_FALSE(report.issues.empty());
    // The last issue belongs to zeta, which has args but neither a command nor an address.
    EXPECT_EQ(report.issues.back().detail, "A local server entry has no command or remote URL.");
    EXPECT_EQ(report.files.at(0).status, Status::checked);
}

// One broken file each for Cursor, Devin and Grok, written in the order in which the target list
// visits them.
TEST(AgentSetupAuditTests, IssuesStayInTargetOrderBeforeTheHygieneFindings)
{
    Fixture fixture;
    fixture.home.write(".cursor/mcp.json", R"({"mcpServers": {"a": {"args": []}}})");
    fixture.home.write(".config/devin/config.json", "[]");
    fixture.home.write(".grok/config.toml", "[mcp_servers.docs]\ncommand = \"no-such-launcher\"\n");
    // The project lies below the home but is not the home, so its ten targets are added to the
    // seven home ones even though none of those files exist.
    const fs::path project = fixture.home.mkdir("work/app");
    // Refers to a file that does not exist, to give the hygiene audit something to report after
    // the three target issues.
    fixture.home.write("work/app/CLAUDE.md", "Read @missing-notes.md first.\n");

    const auto report = AgentSetupAudit::audit(
        fixture.home.path(), project, std::nullopt, std::vector {fixture.bin.string()}, limit, {});
    ASSERT_GE(report.issues.size(), 3u);
    EXPECT_EQ(report.issues[0].runtime, AgentRuntime::cursor);
    EXPECT_EQ(report.issues[1].runtime, AgentRuntime::devin);
    // A prefix test, since the TOML identifier goes on after the digest of the server name. The
    // command stands on the second line of the file, hence the line checked next.
    EXPECT_TRUE(report.issues[2].id.starts_with("Grok-mcp-command-" + digest("docs") + "-")) << report.issues[2].id;
    EXPECT_EQ(report.issues[2].line, 2);
    // The hygiene audit's findings and rows follow the seventeen target rows.
    ASSERT_GT(report.files.size(), 17u);
    EXPECT_GT(report.issues.size(), 3u);
    std::vector<std::string> checked;
    for (const auto& row : report.files)
        if (row.status == Status::checked)
            checked.push_back(row.path);
    // Covers target and hygiene rows together: the scanned paths equal the paths of the checked
    // rows, in the same order.
    EXPECT_EQ(report.scannedFiles, checked);
}

// The home holds a file that would raise an issue under the default list, so silence here shows
// that the empty list was respected and not replaced by the defaults.
TEST(AgentSetupAuditTests, AGivenEmptyTargetListChecksNoConfigurationFile)
{
    Fixture fixture;
    fixture.home.write(".claude/settings.json", "[1]");
    const auto report = AgentSetupAudit::audit(
        fixture.home.path(), std::nullopt, std::vector<Target> {}, std::vector {fixture.bin.string()}, limit, {});
    for (const auto& row : report.files)
        EXPECT_NE(row.path, (fixture.home / ".claude/settings.json").string());
    EXPECT_TRUE(report.issues.empty());
}

TEST(AgentSetupAuditTests, AStopRequestEndsTheAuditWithoutRows)
{
    Fixture fixture;
    fixture.home.write(".claude/settings.json", "[1]");
    std::stop_source source;
    // Requested before the audit begins, so the result does not depend on timing. An audit that
    // ignored the token would at least return the seven home rows.
    source.request_stop();
    const auto report = AgentSetupAudit::audit(fixture.home.path(), std::nullopt, std::nullopt,
        std::vector {fixture.bin.string()}, limit, {}, source.get_token());
    EXPECT_TRUE(report.files.empty());
    EXPECT_TRUE(report.issues.empty());
}

// Comments become spaces and line breaks stay, so later text keeps its line and column for the
// parser.
TEST(AgentSetupAuditTests, StripJSONCommentsBlanksCommentsOutsideStrings)
{
    struct Case {
        std::string input;
        std::string output;
    };
    // In the first case the carriage return belongs to the comment: five characters turn into five
    // spaces after the one already there. The accented letter takes two bytes but yields one
    // space, so ten characters give ten spaces. An escaped quote keeps a string open, while an
    // escaped backslash before the quote lets it close. In the last case the star of the opener
    // cannot also serve as the closer. Unterminated comments return a text that is not JSON, so
    // the parse that follows fails.
    const std::vector<Case> cases {
        {"{\"a\": 1} // x\r\n", "{\"a\": 1}      \n"},
        {"// end", "      "},
        {"/* a\nb */{}", "    \n    {}"},
        {"{\"u\": \"http://x/*y*/\"}", "{\"u\": \"http://x/*y*/\"}"},
        {"{\"q\": \"a\\\"//b\"}", "{\"q\": \"a\\\"//b\"}"},
        {"{\"q\": \"a\\\\\"// c\n}", "{\"q\": \"a\\\\\"    \n}"},
        {"a / b", "a / b"},
        {"/* caf\xC3\xA9 */", "          "},
        {"{} /* open", "invalid unterminated comment"},
        {"{} /*", "invalid unterminated comment"},
        {"/*/", "invalid unterminated comment"},
    };
    for (const Case& test : cases)
        EXPECT_EQ(AgentSetupAudit::stripJSONComments(test.input), test.output) << test.input;
}
