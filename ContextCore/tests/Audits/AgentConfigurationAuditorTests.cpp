/*
 * Exercises the config auditor from its text helpers, through checks on a single text, to a full
 * run over files on disk. Many tests build a Fixture, whose fake home supplies the global config
 * path and one search folder, and pass TOML text straight to its audit(), so the config file
 * itself need not exist. Launcher lookups do touch the disk, so scripts, folders and links have to
 * be created before the call. The last test instead hands a list of paths to the auditor, which
 * reads them under a size limit and merges their issues into one sorted report.
 */
#include "ContextCore/Audits/AgentConfigurationAuditor.h"
#include "ContextCore/Support/Sha256.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace ContextCore;
using ContextCore::Testing::FakeHome;
using Severity = ConfigurationIssueSeverity;

namespace {

struct Fixture {
    // Declaration order matters: bin is created inside home, and configuration uses both, so
    // moving a member up would read one that is not yet initialised.
    FakeHome home;
    fs::path bin = home.mkdir("bin");
    AgentConfigurationAuditor::Configuration configuration
        = AgentConfigurationAuditor::Configuration::make(home.path(), std::nullopt, std::vector {bin.string()}, 524288);

    fs::path globalConfig() const { return home / ".codex/config.toml"; }

    // Without a url the text is treated as the global config. That choice affects results, because
    // the low reasoning check applies only there and the path becomes part of each issue id.
    std::vector<ConfigurationHealthIssue> audit(
        std::string_view text, AgentRuntime runtime = AgentRuntime::codex, std::optional<fs::path> url = {}) const
    {
        return AgentConfigurationAuditor::auditCodexConfig(text, url.value_or(globalConfig()), configuration, runtime);
    }
};

// Rebuilds the server part of a launcher issue id: the first 16 hex digits, or 64 bits, of the
// name's SHA-256.
std::string digest(std::string_view name)
{
    return sha256Hex(name).substr(0, 16);
}

// Each piece gets its own newline, so the nth argument is line n of the text. The expected line
// numbers in the tests depend on this.
std::string lines(std::initializer_list<std::string_view> pieces)
{
    std::string text;
    for (const auto piece : pieces) {
        text += piece;
        text += '\n';
    }
    return text;
}

} // namespace

TEST(AgentConfigurationAuditor, TextHelpers)
{
    using A = AgentConfigurationAuditor;
    EXPECT_EQ(A::stripComment(R"(command = "a#b" # note)"), R"(command = "a#b" )");
    EXPECT_EQ(A::stripComment("command = 'a#b'"), "command = 'a");
    // The escaped quote does not end the string, so the first hash is still inside it. In the next
    // case the backslash is itself escaped, so the quote after it does close the string.
    EXPECT_EQ(A::stripComment(R"(x = "a\"#b" #c)"), R"(x = "a\"#b" )");
    EXPECT_EQ(A::stripComment(R"(x = "a\\" #c)"), R"(x = "a\\" )");
    EXPECT_EQ(A::unquote("  \"LOW\" "), "LOW");
    EXPECT_EQ(A::unquote("'x'"), "x");
    // Only a matching pair is removed: mixed quotes and a lone quote come back unchanged. Escapes
    // inside a removed pair are left undecoded.
    EXPECT_EQ(A::unquote("\"x'"), "\"x'");
    EXPECT_EQ(A::unquote("\""), "\"");
    EXPECT_EQ(A::unquote("\"a\\\"\""), "a\\\"");
    // A CRLF pair is one break, and the Unicode breaks U+0085, U+2028 and U+2029 count too. The
    // trailing newline yields a final empty line. The letters after the hex escapes must not be
    // hex digits, or the compiler would read them as part of the escape.
    EXPECT_EQ(A::splitLines("a\r\nb\rc\nd\ve\ff\xC2\x85g\xE2\x80\xA8h\xE2\x80\xA9i\n"),
        (std::vector<std::string_view> {"a", "b", "c", "d", "e", "f", "g", "h", "i", ""}));
}

TEST(AgentConfigurationAuditor, DefaultConfiguration)
{
    FakeHome home;
    const auto configuration
        = AgentConfigurationAuditor::Configuration::make(home.path(), std::nullopt, std::nullopt, 7);
    EXPECT_EQ(configuration.configURLs, std::vector {home / ".codex/config.toml"});
    const auto& paths = configuration.executableSearchPaths;
    // Other entries may come before the fixed tail, so only the last six are compared. This
    // assertion also keeps paths.end() - 6 within the vector.
    ASSERT_GE(paths.size(), 6u);
    const std::vector<std::string> tail {"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin", "/bin",
        (home / ".local/bin").string(), (home / ".cargo/bin").string()};
    EXPECT_EQ(std::vector<std::string>(paths.end() - 6, paths.end()), tail);
    for (const auto& path : paths)
        EXPECT_TRUE(path.starts_with('/')) << path;
}

TEST(AgentConfigurationAuditor, MisplacedOtelSettings)
{
    Fixture f;
    const std::string text = lines({"model = \"o3\"", "", "[otel]", "exporter = \"none\"", "personality = \"x\"",
        "approvals_reviewer = \"y\"", "personality = \"again\"", "[otel.exporter]", "personality = \"z\""});
    const auto path = f.globalConfig().string();
    const auto issues = f.audit(text);
    ASSERT_EQ(issues.size(), 2u);
    EXPECT_EQ(issues[0].id, "codex-misplaced-personality-" + path);
    EXPECT_EQ(issues[0].line, 5);
    EXPECT_EQ(issues[0].severity, Severity::warning);
    EXPECT_EQ(issues[0].runtime, AgentRuntime::codex);
    EXPECT_EQ(issues[0].title, "Ignored `personality` setting");
    EXPECT_EQ(issues[0].detail, "`personality` is valid at the top level, but Codex ignores it inside `[otel]`.");
    EXPECT_EQ(issues[0].remediation, "Move `personality` above `[otel]` and preserve its current value.");
    EXPECT_EQ(issues[0].path, path);
    EXPECT_EQ(issues[1].id, "codex-misplaced-approvals_reviewer-" + path);
    EXPECT_EQ(issues[1].line, 6);

    EXPECT_TRUE(f.audit(text, AgentRuntime::grok).empty());
    EXPECT_TRUE(f.audit("personality = \"x\"\n").empty());
    // Doubled brackets keep one bracket each side of the section name.
    EXPECT_TRUE(f.audit("[[otel]]\npersonality = \"x\"\n").empty());
    // Spaces inside the brackets and CRLF endings do not hide the section, and the value need not
    // be a string.
    EXPECT_EQ(f.audit("[ otel ]\r\npersonality = 1\r\n").size(), 1u);
}

TEST(AgentConfigurationAuditor, LowGlobalReasoningEffort)
{
    Fixture f;
    const auto path = f.globalConfig().string();
    // The value is matched without regard to case, but the detail text quotes it as written.
    const auto issues = f.audit("model_reasoning_effort = \"LOW\"\n");
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].id, "codex-low-reasoning-default-" + path);
    EXPECT_EQ(issues[0].title, "Low global reasoning effort");
    EXPECT_EQ(issues[0].detail,
        "`model_reasoning_effort = \"LOW\"` is the global default, so every Codex session without an override "
        "starts with reduced reasoning.");
    EXPECT_EQ(issues[0].line, 1);

    // Same file spelled with a dot segment is still the global file.
    EXPECT_EQ(
        f.audit("x = 1\nmodel_reasoning_effort = 'minimal'\n", AgentRuntime::codex, f.home / ".codex/./config.toml")
            .at(0)
            .line,
        2);

    struct Case {
        std::string text;
        std::optional<fs::path> url;
    };
    const std::vector<Case> quiet {
        {"model_reasoning_effort = \"low\"\n", f.home / "project/.codex/config.toml"},
        {"[profiles.quick]\nmodel_reasoning_effort = \"low\"\n", {}},
        {"# model_reasoning_effort = \"low\"\n", {}},
        {"model_reasoning_effort = \"medium\"\n", {}},
        {"model_reasoning_effort = \"low\"\n", std::nullopt},
    };
    // The last case is held back because a null url means the global file, where Codex would
    // report it. It is quiet only under Grok, which is checked after the loop.
    for (std::size_t i = 0; i + 1 < quiet.size(); ++i)
        EXPECT_TRUE(f.audit(quiet[i].text, AgentRuntime::codex, quiet[i].url).empty()) << quiet[i].text;
    EXPECT_TRUE(f.audit(quiet.back().text, AgentRuntime::grok).empty());
}

TEST(AgentConfigurationAuditor, KeySetTwiceGivesOneFinding)
{
    Fixture f;
    // Both values would be reported on their own. The id holds the path but no line, so a second
    // finding would repeat the first one's id.
    const auto issues = f.audit("model_reasoning_effort = \"low\"\nmodel_reasoning_effort = \"minimal\"\n");
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].line, 1);
}

TEST(AgentConfigurationAuditor, MissingLaunchers)
{
    Fixture f;
    // Files in bin are reachable by bare name through the search folder, while .local/tool is
    // reached only through a path starting with a tilde.
    f.home.writeScript("bin/present", "exit 0");
    f.home.writeScript("bin/plain", "exit 0", FakeHome::ScriptMode::notExecutable);
    f.home.mkdir("bin/folder");
    f.home.writeScript(".local/tool", "exit 0");
    f.home.symlink("bin/linked", f.bin / "present");
    f.home.symlink("bin/linked-folder", f.bin / "folder");
    const auto path = f.globalConfig().string();

    const std::string docs = lines({"# 1", "# 2", "# 3", "# 4", "# 5", "# 6", "# 7", "# 8", "# 9", "# 10",
        "[mcp_servers.docs]", "command = \"nowhere-to-be-found\"", "args = [\"x\"]"});
    auto issues = f.audit(docs);
    ASSERT_EQ(issues.size(), 1u);
    // Launcher ids begin with the capitalised runtime name, unlike the lowercase prefix of the
    // settings checks. The hash tells servers in one file apart.
    EXPECT_EQ(issues[0].id, "Codex-mcp-command-" + digest("docs") + "-" + path);
    EXPECT_EQ(issues[0].line, 12);
    EXPECT_EQ(issues[0].severity, Severity::error);
    EXPECT_EQ(issues[0].title, "MCP launcher not found");
    EXPECT_EQ(digest("docs").size(), 16u);

    // Grok files get the same check under their own name.
    issues = f.audit(docs, AgentRuntime::grok);
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].id, "Grok-mcp-command-" + digest("docs") + "-" + path);
    EXPECT_EQ(issues[0].runtime, AgentRuntime::grok);

    struct Case {
        std::string body;
        bool reported;
    };
    // A server is skipped when it has a url, no command or an empty one, or enabled set to a bare
    // false; the quoted "false" is a string and does not disable it. Commands written as a
    // relative path, with a variable or with a template placeholder are not reported either,
    // though nothing here creates them. When command is repeated, the later value decides.
    const std::vector<Case> cases {
        {"command = \"present\"", false},
        {"command = \"linked\"", false}, // links are followed
        {"command = \"linked-folder\"", true},
        {"command = \"plain\"", true}, // not executable
        {"command = \"folder\"", true}, // a folder passes access(X_OK) but is no launcher
        {"command = \"missing\"\nenabled = false", false},
        {"command = \"missing\"\nenabled = \"false\"", true},
        {"command = \"missing\"\nurl = \"https://x\"", false},
        {"command = \"./relative/tool\"", false},
        {"command = \"$HOME/tool\"", false},
        {"command = \"{{tool}}\"", false},
        {"command = \"\"", false},
        {"args = [\"a\"]\nenv = {A = \"1\"}", false},
        {"command = \"~/.local/tool\"", false},
        {"command = \"~/.local/nothing\"", true},
        {"command = \"" + (f.bin / "present").string() + "\"", false},
        {"command = \"/nonexistent/tool\"", true},
        {"command = \"present\"\ncommand = \"missing\"", true},
        {"command = \"missing\"\ncommand = \"present\"", false},
    };
    for (const auto& item : cases) {
        const auto found = f.audit("[mcp_servers.s]\n" + item.body + "\n");
        EXPECT_EQ(found.size(), item.reported ? 1u : 0u) << item.body;
    }
    // The last command line counts.
    EXPECT_EQ(f.audit("[mcp_servers.s]\ncommand = \"present\"\n\ncommand = \"missing\"\n").at(0).line, 4);

    // Sub-tables and dotted names are not servers; a quoted name with a space is, without quotes.
    EXPECT_TRUE(f.audit("[mcp_servers.s.env]\ncommand = \"missing\"\n").empty());
    EXPECT_TRUE(f.audit("[mcp_servers.\"a.b\"]\ncommand = \"missing\"\n").empty());
    issues = f.audit("[mcp_servers.\"my server\"]\ncommand = \"missing\"\n");
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].id, "Codex-mcp-command-" + digest("my server") + "-" + path);
}

TEST(AgentConfigurationAuditor, LaunchersInServerNameOrderAfterSettings)
{
    Fixture f;
    // The issues come out in the reverse of their line order, 6, 4, 2: settings come before
    // launchers, and alpha before beta although beta is declared first.
    const auto issues = f.audit(lines({"[mcp_servers.beta]", "command = \"missing-b\"", "[mcp_servers.alpha]",
        "command = \"missing-a\"", "[otel]", "personality = \"x\""}));
    ASSERT_EQ(issues.size(), 3u);
    EXPECT_TRUE(issues[0].id.starts_with("codex-misplaced-personality-"));
    EXPECT_TRUE(issues[1].id.starts_with("Codex-mcp-command-" + digest("alpha")));
    EXPECT_TRUE(issues[2].id.starts_with("Codex-mcp-command-" + digest("beta")));
}

TEST(AgentConfigurationAuditor, RelativeCommandsResolveFromCwdOrTheFilesFolder)
{
    Fixture f;
    f.home.writeScript("project/tools/run", "exit 0");
    f.home.writeScript("elsewhere/tools/run", "exit 0");
    const auto url = f.home / "project/.codex/config.toml";
    const auto& c = f.configuration;
    using A = AgentConfigurationAuditor;
    // The base is the config file's folder, project/.codex, so ../tools/run reaches
    // project/tools/run while plain tools/run finds nothing. A relative cwd is itself resolved
    // from that folder, so ".." leads to project; an absolute cwd is used as it stands.
    EXPECT_TRUE(A::commandExists("../tools/run", std::nullopt, url, c));
    EXPECT_FALSE(A::commandExists("tools/run", std::nullopt, url, c));
    EXPECT_TRUE(A::commandExists("tools/run", std::string(".."), url, c));
    EXPECT_TRUE(A::commandExists("tools/run", (f.home / "elsewhere").string(), url, c));
    EXPECT_FALSE(A::commandExists("tools/run", (f.home / "nowhere").string(), url, c));
}

TEST(AgentConfigurationAuditor, AuditReadsFilesWithinTheLimitAndSortsAcrossFiles)
{
    Fixture f;
    const std::string first = lines({"[otel]", "personality = \"x\"", "[mcp_servers.a]", "command = \"gone\""});
    const std::string second = lines({"model_reasoning_effort = \"low\""});
    const auto one = f.home.write("one.toml", first);
    const auto two = f.home.write(".codex/config.toml", second);
    std::string exact = "x = \"";
    // The opening takes 5 bytes and the closing quote and newline take 2, leaving 93 letters to
    // reach exactly 100. That size is still accepted, and the one extra space in over.toml makes
    // 101, which is not.
    exact += std::string(100 - exact.size() - 2, 'a');
    exact += "\"\n";
    ASSERT_EQ(exact.size(), 100u);
    const auto fits = f.home.write("fits.toml", exact);
    const auto over = f.home.write("over.toml", exact + " ");
    // The byte 0xFF never occurs in valid UTF-8, so this file is left out of the scanned list.
    const auto binary = f.home.write("bad.toml", "x = \"\xFF\"\n");
    f.home.mkdir("folder.toml");
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here, so an
    // auditor that simply opened each path would hang this test.
    ASSERT_EQ(::mkfifo((f.home / "fifo.toml").c_str(), 0600), 0);
    const auto linked = f.home.symlink("linked.toml", one);

    auto configuration = f.configuration;
    configuration.maximumConfigBytes = 100;
    configuration.configURLs
        = {one, f.home / "absent.toml", two, fits, over, binary, f.home / "folder.toml", f.home / "fifo.toml", linked};
    const auto report = AgentConfigurationAuditor::audit(configuration);
    // Scanned files keep the order of configURLs, and a link is listed under its own path, not its
    // target's.
    EXPECT_EQ(
        report.scannedFiles, (std::vector<std::string> {one.string(), two.string(), fits.string(), linked.string()}));
    ASSERT_EQ(report.files.size(), 4u);
    EXPECT_EQ(report.files[1].detail, "Structural checks");
    // Errors first, then line order across files; the linked copy repeats the first file's findings.
    std::vector<std::pair<std::string, std::int64_t>> order;
    for (const auto& issue : report.issues)
        order.emplace_back(issue.path, issue.line);
    // Ties on severity and line keep the order of configURLs: one.toml comes before linked.toml,
    // although sorting by path would swap them.
    EXPECT_EQ(order,
        (std::vector<std::pair<std::string, std::int64_t>> {
            {one.string(), 4}, {linked.string(), 4}, {two.string(), 1}, {one.string(), 2}, {linked.string(), 2}}));
}
