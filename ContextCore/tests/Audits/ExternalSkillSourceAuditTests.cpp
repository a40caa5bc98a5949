/*
 * Checks how a skill folder is traced to its source from plugin, managed, recorded, verified and
 * repository evidence. Most tests build a fake home with shell scripts standing in for the
 * inventory tools, run the whole audit and read the evidence filed under each given path. The
 * search path holds only the fake tools folder, so a tool that a test does not install is missing
 * for the audit. The last test skips the processes and passes inventory text straight to the
 * resolver.
 */
#include "ContextCore/Audits/ExternalSkillSourceAudit.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ContextCore/Support/Sha256.h"
#include "ContextCore/Support/SupportFolder.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"
#include "ContextCore/tests/TestSupport/SystemTool.h"

namespace ContextCore {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;
using Kind = ExternalSkillSourceEvidence::Kind;
using Testing::FakeHome;
using Testing::systemTool;
namespace fs = std::filesystem;

// Used when both inventories ran and nothing matched; a missing inventory gets another note,
// because absence then proves nothing.
const std::string unresolvedNote
    = "Neither installed tool recorded a verified upstream for this path. It may be locally authored or an untracked "
      "external copy.";

// Quotes text for a POSIX shell script.
std::string quoted(const std::string& text)
{
    std::string result = "'";
    // A single quote cannot be escaped inside single quotes, so the text is closed, an escaped
    // quote added and the text reopened: it's becomes 'it'\''s'.
    for (const char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

// A fake home whose tools folder holds only what each test installs, plus git and node.
struct Inventories {
    FakeHome home;
    // Holds the home, the environment and the deadline passed to the audit. The constructor fills
    // it from home, which is declared first and so exists by then.
    ExternalToolSettings settings;

    Inventories()
    {
        home.mkdir("tools");
        // The real git and node have to be linked in, since PATH names nothing but this folder.
        // asm and npx are left out until a test adds them.
        home.symlink("tools/git", systemTool("git"));
        home.symlink("tools/node", systemTool("node"));
        settings.home = home.path();
        settings.environment = {{"PATH", (home / "tools").string()}, {"HOME", home.path().string()}};
        settings.deadline = 20s;
    }

    void tool(const std::string& name, const std::string& body) const { home.writeScript("tools/" + name, body); }

    void asmList(const std::string& output) const
    {
        // Exits with 7 unless the arguments are exactly list --json, so a changed command line
        // shows up as an unavailable tool and not as a wrong answer.
        tool("asm", "[ \"$*\" = 'list --json' ] || exit 7\nprintf '%s' " + quoted(output));
    }

    // The global and project lists are separate runs that differ by -g, so each gets its own
    // output. Any other arguments, including another pinned version, exit with 7.
    void skillsLists(const std::string& global, const std::string& project) const
    {
        tool("npx",
            "case \"$*\" in\n"
            "  '--yes skills@1.7.0 list -g --json') printf '%s' "
                + quoted(global)
                + " ;;\n"
                  "  '--yes skills@1.7.0 list --json') printf '%s' "
                + quoted(project)
                + " ;;\n"
                  "  *) exit 7 ;;\nesac");
    }

    void agentConfig(const Json& skills) const
    {
        const Json report {{"schemaVersion", 1}, {"generatedAt", "now"}, {"scope", "all registered targets"},
            {"repositoryDirty", false},
            {"summary", {{"entryCount", skills.size()}, {"problemCount", 0}, {"unmanagedCount", 0}}},
            {"skills", skills}, {"maintenance", {{"status", "healthy"}, {"scope", "hourly"}}}};
        // Dumped twice on purpose: the inner dump turns the report into JSON text, and the outer
        // one turns that text into a quoted string literal which the script prints. With one dump,
        // write would be handed an object instead of text.
        home.write(".agent-config/bin/agent-config", "process.stdout.write(" + Json(report.dump()).dump() + ");\n");
        home.write(".agent-config/skills.lock.json", "{}");
    }

    // Returns the folder, not the file, so a test can append /SKILL.md when it wants the other
    // form. Empty content stands for a minimal header with the given name.
    std::string skill(const std::string& name, const std::string& content = "") const
    {
        return home.write("skills/" + name + "/SKILL.md", content.empty() ? "---\nname: " + name + "\n---\n" : content)
            .parent_path()
            .string();
    }

    void git(const fs::path& folder, std::vector<std::string> arguments) const
    {
        // Prepares repositories with the system git and not the linked one. HOME is the fake home,
        // so the developer's own global settings do not leak in.
        ProcessRequest request {systemTool("git"), std::move(arguments), folder,
            {{"HOME", home.path().string()}, {"PATH", "/usr/bin:/bin"}}};
        const auto result = runProcess(request);
        // A failure here leaves only this helper; the calling test goes on with the failure
        // recorded.
        ASSERT_TRUE(result.has_value() && result->exitStatus == 0) << "git failed in " << folder;
    }

    ExternalSkillSourceAudit audit(const std::vector<std::string>& paths) const
    {
        return ExternalSkillSources::audit(paths, home.path(), settings);
    }
};

// One skill entry for the agentConfig report. The physical path is what ties it to a skill folder.
Json managedSkill(const std::string& name, const std::string& physicalPath)
{
    return Json {{"name", name}, {"type", "github"}, {"physicalPath", physicalPath}, {"status", "ok"},
        {"targets", Json::array()}};
}

// Several skills are claimed by two sources at once, and the expected kind shows which one wins.
TEST(ExternalSkillSourcesTests, EvidenceFollowsTheOrderOfPrecedence)
{
    Inventories fixture;
    const auto pluginSkill = fixture.skill("plugin-skill");
    const auto managedSkillPath = fixture.skill("managed-skill");
    const auto recorded = fixture.skill("recorded");
    // Listed twice by the asm tool below: the first entry has a provider that is no plugin and
    // must not end the search before the second one matches.
    const auto laterPlugin = fixture.skill("later-plugin");
    // The content must stay byte for byte the same as the text hashed for the receipt further
    // down, as the digest is the only link between them.
    const auto verified = fixture.skill("verified", "---\nname: verified\n---\nExact content.\n");
    const auto local = fixture.skill("local");

    fixture.asmList(Json::array({
                                    {{"path", pluginSkill}, {"provider", "codex-plugin"}, {"providerLabel", "Codex"}},
                                    {{"path", laterPlugin + "/SKILL.md"}, {"provider", "skills"}},
                                    {{"path", laterPlugin}, {"provider", "plugin"}},
                                })
                        .dump());
    // The recorded skill appears in both lists: the global address points into a tree and the
    // project one ends in .git. The result below is the plain repository address.
    fixture.skillsLists(Json::array({{{"path", managedSkillPath}, {"sourceUrl", "https://github.com/acme/managed"}},
                                        {{"path", recorded + "/SKILL.md"},
                                            {"sourceUrl", "https://github.com/acme/recorded/tree/main"}}})
                            .dump(),
        Json::array({{{"path", recorded}, {"sourceUrl", "https://github.com/acme/recorded.git"}}}).dump());
    // Both entries compete with other evidence. plugin-skill is also in the asm list, where the
    // plugin wins; managed-skill is also in the skills list, where the managed entry wins.
    fixture.agentConfig(
        Json::array({managedSkill("plugin-skill", pluginSkill), managedSkill("managed-skill", managedSkillPath)}));
    fixture.home.write(".local/share/Ferrowind/skill-source-receipts.json",
        Json {{"schema", 1},
            {"sources",
                {{{"repository", "https://github.com/acme/verified"}, {"revision", "v1"}, {"evidence", "same bytes"},
                    {"digests", {sha256Hex("---\nname: verified\n---\nExact content.\n")}}}}}}
            .dump());

    const auto result
        = fixture.audit({pluginSkill, managedSkillPath + "/SKILL.md", recorded, laterPlugin, verified, local});

    EXPECT_TRUE(result.unavailableTools.empty());
    // One result per requested path, stored under the text exactly as it was passed in, with or
    // without /SKILL.md.
    ASSERT_EQ(result.byPath.size(), 6u);
    EXPECT_EQ(result.byPath.at(pluginSkill),
        (ExternalSkillSourceEvidence {Kind::plugin, std::nullopt, "Codex",
            "ASM found plugin files. Check the owning agent to verify whether the "
            "plugin is enabled and to manage updates."}));
    EXPECT_EQ(result.byPath.at(managedSkillPath + "/SKILL.md").kind, Kind::managed);
    EXPECT_EQ(result.byPath.at(recorded),
        (ExternalSkillSourceEvidence {Kind::github, "https://github.com/acme/recorded", "Vercel skills",
            "Recorded by skills list. Installed content and local edits have not been "
            "compared with GitHub."}));
    EXPECT_EQ(result.byPath.at(laterPlugin).kind, Kind::plugin);
    // The matching entry has no providerLabel, so a general owner name is used in its place.
    EXPECT_EQ(result.byPath.at(laterPlugin).owner, "Plugin manager");
    EXPECT_EQ(result.byPath.at(verified).kind, Kind::verified);
    EXPECT_EQ(result.byPath.at(verified).sourceURL, "https://github.com/acme/verified");
    EXPECT_EQ(result.byPath.at(local),
        (ExternalSkillSourceEvidence {Kind::unresolved, std::nullopt, std::nullopt, unresolvedNote}));
}

// Names are reported in a fixed order, ASM first, and the note for an unresolved skill repeats
// them in that order.
TEST(ExternalSkillSourcesTests, MissingInventoriesAreNamedInTheirOrder)
{
    Inventories onlyAsm;
    onlyAsm.asmList("[]");
    const auto skill = onlyAsm.skill("deploy");
    const auto missingNpx = onlyAsm.audit({skill});
    EXPECT_EQ(missingNpx.unavailableTools, std::vector<std::string> {"Vercel skills"});
    EXPECT_EQ(missingNpx.byPath.at(skill),
        (ExternalSkillSourceEvidence {Kind::unresolved, std::nullopt, std::nullopt,
            "Inventory unavailable: Vercel skills. Source status cannot be verified."}));

    // Neither tool is installed here, so both runs fail to start.
    Inventories none;
    const auto other = none.skill("deploy");
    const auto missingBoth = none.audit({other});
    EXPECT_EQ(missingBoth.unavailableTools, (std::vector<std::string> {"ASM", "Vercel skills"}));
    EXPECT_EQ(missingBoth.byPath.at(other).note,
        "Inventory unavailable: ASM, Vercel skills. Source status cannot be verified.");

    // Only a failed run makes an inventory unavailable; one failing skills list is enough.
    Inventories garbled;
    // The script prints this and exits with 0, so ASM counts as available even though its output
    // is unusable.
    garbled.asmList("not json at all");
    // The global run contains -g and prints an empty list; the project run does not, and fails.
    garbled.tool("npx", "case \"$*\" in *-g*) printf '[]' ;; *) exit 1 ;; esac");
    const auto third = garbled.skill("deploy");
    EXPECT_EQ(garbled.audit({third}).unavailableTools, std::vector<std::string> {"Vercel skills"});

    // The tools still run without paths.
    const auto empty = none.audit({});
    EXPECT_TRUE(empty.byPath.empty());
    EXPECT_EQ(empty.unavailableTools, (std::vector<std::string> {"ASM", "Vercel skills"}));
}

TEST(ExternalSkillSourcesTests, ATrackedSkillFileNamesItsGitHubOrigin)
{
    Inventories fixture;
    fixture.asmList("[]");
    fixture.skillsLists("[]", "[]");
    const auto repository = fixture.home.mkdir("repo");
    fixture.home.write("repo/skills/tracked/SKILL.md", "---\nname: tracked\n---\n");
    fixture.home.write("repo/skills/untracked/SKILL.md", "---\nname: untracked\n---\n");
    // The star is a literal part of the folder name. Read as a git pattern it would also match the
    // tracked folder next to it.
    fixture.home.write("repo/skills/track*/SKILL.md", "---\nname: glob\n---\n");
    fixture.git(repository, {"init", "-q"});
    fixture.git(repository, {"remote", "add", "origin", "git@github.com:acme/skills.git"});
    // Adding to the index is enough to make the file tracked; no commit is needed. The other two
    // skill files stay out.
    fixture.git(repository, {"add", "skills/tracked/SKILL.md"});
    // A repository's own configuration must not get to start programs.
    const auto marker = fixture.home / "fsmonitor-ran";
    const auto hook = fixture.home.writeScript("hook.sh", ": > " + quoted(marker.string()) + "\nexit 1");
    // Set after the add, because git may run the monitor program when it reads the index. Set
    // earlier, the fixture's own git add could create the marker and spoil the check below.
    fixture.git(repository, {"config", "core.fsmonitor", hook.string()});
    // Lies outside the repository, so its origin can be found only by following the link to the
    // real folder.
    fixture.home.symlink("linked-skill", repository / "skills/tracked");

    const std::string tracked = (repository / "skills/tracked/SKILL.md").string();
    const std::string untracked = (repository / "skills/untracked/SKILL.md").string();
    const std::string linked = (fixture.home / "linked-skill").string();
    const std::string globNamed = (repository / "skills/track*/SKILL.md").string();
    // The repository root is included as a path inside a work tree that has no skill file of its
    // own.
    const auto result = fixture.audit({tracked, untracked, repository.string(), linked, globNamed});

    // The SSH remote is reported as a web address without the .git ending.
    const ExternalSkillSourceEvidence expected {Kind::repository, "https://github.com/acme/skills", "Git repository",
        "This skill file is tracked in the local repository. This is its repository origin, not a Vercel skills update "
        "record."};
    EXPECT_EQ(result.byPath.at(tracked), expected);
    EXPECT_EQ(result.byPath.at(linked), expected);
    EXPECT_EQ(result.byPath.at(untracked).kind, Kind::unresolved);
    EXPECT_EQ(result.byPath.at(repository.string()).kind, Kind::unresolved);
    // Stays unresolved because the name is taken literally, and a file of that exact name is not
    // in the index.
    EXPECT_EQ(result.byPath.at(globNamed).kind, Kind::unresolved);
    // The hook's first command creates the marker, so its absence shows that the configured
    // program did not run during the audit.
    EXPECT_FALSE(fs::exists(marker));

    fixture.git(repository, {"remote", "set-url", "origin", "https://gitlab.com/acme/skills.git"});
    // The file is still tracked, but an origin on another host gives no source. Asking
    // repositorySource directly leaves the inventories out of it.
    EXPECT_EQ(ExternalSkillSources::repositorySource(tracked, fixture.settings), std::nullopt);
}

TEST(ExternalSkillSourcesTests, ResolveMatchesInventoryEntriesByCanonicalFolder)
{
    FakeHome home;
    const auto target = home.write("real/deploy/SKILL.md", "x").parent_path().string();
    // Makes link/deploy and real/deploy two names for one folder, so an entry can match only after
    // links are resolved.
    const auto link = home.symlink("link", home / "real").string();

    struct Case {
        const char* name;
        std::string asmOutput;
        // The outputs of the skills lists in the order in which they are searched; an empty list
        // means that there are none.
        std::vector<std::string> lists;
        Kind expected;
        std::optional<std::string> source;
    };
    const auto entry = [](const std::string& path, const std::string& key, const std::string& value) {
        return Json {{"path", path}, {key, value}};
    };
    // One element that is no object discards the whole asm list, although the entry before it
    // would match. An address that goes deeper than owner and repository is passed over, and the
    // search continues in the next list, where the .git ending is removed. Addresses with a query,
    // plain http, another host name or a user name are rejected. A trailing slash is accepted and
    // kept as it stands.
    const Case cases[] = {
        {"asm entry reached through a link", Json::array({entry(link + "/deploy", "provider", "plugin")}).dump(), {},
            Kind::plugin, std::nullopt},
        {"asm entry with another provider", Json::array({entry(target, "provider", "skills")}).dump(), {},
            Kind::unresolved, std::nullopt},
        {"asm list with a non-object element", "[" + entry(target, "provider", "plugin").dump() + ", 3]", {},
            Kind::unresolved, std::nullopt},
        {"asm entry without a path", Json::array({Json {{"provider", "plugin"}}}).dump(), {}, Kind::unresolved,
            std::nullopt},
        {"deeper address, then the project list", "",
            {Json::array({entry(target, "sourceUrl", "https://github.com/acme/skills/tree/main/deploy")}).dump(),
                Json::array({entry(target + "/SKILL.md", "sourceUrl", "https://github.com/acme/skills.git")}).dump()},
            Kind::github, "https://github.com/acme/skills"},
        {"rejected addresses", "",
            {Json::array({entry(target, "sourceUrl", "https://github.com/acme/skills?x"),
                             entry(target, "sourceUrl", "http://github.com/acme/skills"),
                             entry(target, "sourceUrl", "https://api.github.com/acme/skills"),
                             entry(target, "sourceUrl", "https://me@github.com/acme/skills")})
                    .dump()},
            Kind::unresolved, std::nullopt},
        {"trailing slash stays", "",
            {Json::array({entry(target, "sourceUrl", "https://github.com/acme/skills/")}).dump()}, Kind::github,
            "https://github.com/acme/skills/"},
    };
    for (const auto& test : cases) {
        // The target is the real folder throughout; the cases differ only in how the inventory
        // text refers to it.
        const auto evidence = ExternalSkillSources::resolve(target, test.asmOutput, test.lists);
        EXPECT_EQ(evidence.kind, test.expected) << test.name;
        EXPECT_EQ(evidence.sourceURL, test.source) << test.name;
    }
}

} // namespace
} // namespace ContextCore
