/*
 * Tests what a plugin scan reports about plugins kept under a home directory for Claude and Codex.
 * The first group fills model structs by hand and checks their derived labels, reasons, counts and
 * brief text without touching the disk. The later groups build a small tree in a FakeHome, run
 * PluginInventory::scan over it through scanHome, and look up results with find, hasNote and
 * pathsOf. Tables of cases build a new home per row when rows must not see one another's files.
 * The fixture fixes the locale before the scan, because the order of results can depend on it.
 */
#include "ContextCore/Plugins/PluginInventory.h"
#include "ContextCore/Support/LocalizedOrder.h"
#include "ContextCore/Support/Process.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"
#include "ContextCore/tests/TestSupport/SystemTool.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>

#include <sys/stat.h>

using namespace ContextCore;
using Testing::FakeHome;
namespace fs = std::filesystem;

namespace {

// Relative to the home directory. Claude registrations in these tests come from this one file,
// while the Codex trees have no registry.
constexpr std::string_view registryPath = ".claude/plugins/installed_plugins.json";

// A failed scan records a non-fatal failure and returns an empty snapshot, so the test goes on.
// Callers therefore need an ASSERT on the entry or on the entry count before they use a result.
// The entry budget is a parameter so that a test can exhaust it; 60,000 is far above what these
// trees hold.
PluginInventorySnapshot scanHome(const FakeHome& home, const std::optional<fs::path>& folder = std::nullopt,
    const std::vector<SkillRecord>& skills = {}, int maximumEntries = 60'000)
{
    auto snapshot = PluginInventory::scan(home.path(), folder, skills, maximumEntries, 12);
    EXPECT_TRUE(snapshot.has_value());
    return snapshot ? *snapshot : PluginInventorySnapshot {};
}

// The pointer refers into the snapshot's own vector, so the snapshot must be kept in a local
// variable for as long as the entry is used. Passing a temporary would leave the pointer dangling.
const PluginInventoryEntry* find(const PluginInventorySnapshot& snapshot, std::string_view id)
{
    const auto found = std::ranges::find_if(snapshot.entries, [&](const auto& entry) { return entry.id() == id; });
    return found == snapshot.entries.end() ? nullptr : &*found;
}

// The note must occur exactly once, so a repeated note fails an EXPECT_TRUE just as a missing one
// does. Notes are compared as whole strings, including the final full stop.
bool hasNote(const PluginInventorySnapshot& snapshot, std::string_view note)
{
    return std::ranges::count(snapshot.notes, std::string(note)) == 1;
}

// Gets the expected digest from a separate program, so the scan's own hashing is not checked
// against itself. The tool prints the digest first and the file name after it; 64 hexadecimal
// characters are the full 256 bits. If the tool cannot be run, the failure is recorded and an
// empty string comes back.
std::string sha256sumOf(const fs::path& file)
{
    const auto result = runProcess(ProcessRequest {
        .executable = Testing::systemTool("sha256sum"),
        .arguments = {file.string()},
        .environment = {{"LC_ALL", "C"}},
    });
    EXPECT_TRUE(result.has_value());
    return result ? result->standardOutput.substr(0, 64) : std::string();
}

// Keeps the order of the preferences, since the settings tests compare the order in which files
// were read as well as the set of files.
std::vector<std::string> pathsOf(const std::vector<PluginPreference>& preferences)
{
    std::vector<std::string> paths;
    for (const auto& preference : preferences)
        paths.push_back(preference.path);
    return paths;
}

// Used by the tests that scan a tree. Tests of plain model values and of the Codex settings parser
// need no home and use TEST instead.
class PluginInventoryTest : public ::testing::Test {
protected:
    // The locale is set by a static call and not passed to the scan, so it outlives a single test.
    // That is why it is set before every test of this fixture and set again afterwards.
    void SetUp() override { LocalizedOrder::setLocale("en_US"); }
    void TearDown() override { LocalizedOrder::setLocale(""); }

    // GoogleTest constructs a new fixture object per test, so files written by one test are not
    // there for the next.
    FakeHome home;
};

// ---------------------------------------------------------------- model

TEST(PluginInventoryModelTest, SettingLabelFollowsTheDeclaredValues)
{
    // The label depends only on the set of declared values: none, all true, all false, or both.
    // The same path is used for every preference because it plays no part here.
    struct Case {
        std::vector<bool> values;
        std::string label;
    };
    const std::vector<Case> cases {
        {{}, "Enablement unverified"},
        {{true, true}, "Enabled in checked settings"},
        {{true, false}, "Mixed settings"},
        {{false}, "Disabled in checked settings"},
    };
    for (const auto& item : cases) {
        PluginInventoryEntry entry;
        for (const bool value : item.values)
            entry.preferences.push_back({.path = "/h/.claude/settings.json", .enabled = value});
        EXPECT_EQ(entry.settingLabel(), item.label);
    }
}

TEST(PluginInventoryModelTest, ReviewReasonsInOrderOfPrecedence)
{
    // The three versions share one plugin folder and differ only in the last path component, which
    // is enough to tell referenced from unreferenced ones.
    const PluginCacheVersion first {.path = "/h/.claude/plugins/cache/m/p/1.0", .version = "1.0"};
    const PluginCacheVersion second {.path = "/h/.claude/plugins/cache/m/p/2.0", .version = "2.0"};
    const PluginCacheVersion third {.path = "/h/.claude/plugins/cache/m/p/3.0", .version = "3.0"};

    // One entry gains facts step by step and keeps the earlier ones. When the message changes
    // after a step, the new fact outranks all those already present; setting up a fresh entry for
    // each step would not show that.
    PluginInventoryEntry entry {.owner = AgentRuntime::claude, .marketplace = "m", .name = "p"};
    EXPECT_EQ(entry.reviewReason(), "Check whether this plugin is enabled");
    // With no versions there is nothing to measure, so the total is zero and counts as complete,
    // not as unknown.
    EXPECT_EQ(entry.bytes(), 0);
    EXPECT_TRUE(entry.sizeComplete());
    entry.preferences = {{.path = "/h/.claude/settings.json", .enabled = true}};
    EXPECT_EQ(entry.reviewReason(), "Review its settings and included capabilities");
    // The enabled preference is still set, so this shows that a local match comes before the plain
    // settings reason.
    entry.localMatches = {"/h/.claude/skills/x/SKILL.md"};
    EXPECT_EQ(entry.reviewReason(), "Matching instructions also exist in your local library");

    // Unverified: never unreferenced, whatever the registrations say.
    entry.versions = {second, first};
    EXPECT_EQ(entry.reviewReason(), "2 cached versions; current installation needs verification");
    // Verification alone does not decide the count. The registration points at 2.0, so of the two
    // cached versions only 1.0 is left over, and the message takes its singular form.
    entry.registryVerified = true;
    entry.registrations = {{.path = second.path, .scope = "user"}};
    EXPECT_EQ(entry.reviewReason(), "1 version not referenced by the checked registry");
    entry.versions = {third, second, first};
    // A registration that points outside the cached versions references none of them, so all three
    // are counted and the wording becomes plural.
    entry.registrations = {{.path = "/elsewhere", .scope = "user"}};
    EXPECT_EQ(entry.reviewReason(), "3 versions not referenced by the checked registry");
}

// Registered and cached paths are brought to a common form before they are compared. On macOS /var
// and /tmp are links into /private, so the same folder can be written either way, and the mapping
// works in both directions. Nothing under /etc is mapped, so that row stays unreferenced. The last
// row shows that a dot component, a doubled slash and a trailing slash make no difference.
TEST(PluginInventoryModelTest, PathKeyMapsOnlyPrivateVarAndTmp)
{
    struct Case {
        std::string registered;
        std::string cached;
        bool referenced;
    };
    const std::vector<Case> cases {
        {"/var/folders/x/1.0", "/private/var/folders/x/1.0", true},
        {"/private/var/folders/x/1.0", "/var/folders/x/1.0", true},
        {"/tmp/x/1.0", "/private/tmp/x/1.0", true},
        {"/etc/x/1.0", "/private/etc/x/1.0", false},
        {"/h/./x//1.0/", "/h/x/1.0", true},
    };
    for (const auto& item : cases) {
        const PluginCacheVersion version {.path = item.cached, .version = "1.0"};
        const PluginInventoryEntry entry {.registrations = {{.path = item.registered, .scope = "user"}}};
        EXPECT_EQ(entry.isReferenced(version), item.referenced) << item.registered << " vs " << item.cached;
    }
}

// The id treats a missing project and an empty one as the same registration, while equality still
// tells them apart. Code that compares ids can therefore merge two values that operator== calls
// different.
TEST(PluginInventoryModelTest, RegistrationIdIgnoresAnEmptyProjectButEqualityDoesNot)
{
    const PluginRegistration absent {.path = "/p", .scope = "user"};
    const PluginRegistration empty {.path = "/p", .scope = "user", .project = ""};
    EXPECT_EQ(absent.id(), empty.id());
    EXPECT_NE(absent, empty);
}

TEST(PluginInventoryModelTest, SnapshotPartialnessAndCounts)
{
    PluginInventorySnapshot snapshot;
    // The registry note describes what could be verified, not a scan that stopped early, so on its
    // own it leaves the snapshot complete. Adding the scan limit note is what turns it partial.
    snapshot.notes = {std::string(PluginInventory::registryNote)};
    EXPECT_FALSE(snapshot.isPartial());
    snapshot.notes.emplace_back(PluginInventory::scanLimitNote);
    EXPECT_TRUE(snapshot.isPartial());

    const PluginCacheVersion one {.path = "/c/m/p/1", .version = "1"};
    const PluginCacheVersion two {.path = "/c/m/p/2", .version = "2"};
    // The first entry has two versions and a verified registry that names /c/m/p/2. The second has
    // one version and no verification.
    snapshot.entries = {
        {.owner = AgentRuntime::claude,
            .versions = {two, one},
            .registrations = {{.path = "/c/m/p/2", .scope = "user"}},
            .registryVerified = true},
        {.owner = AgentRuntime::codex, .versions = {one}},
    };
    // Two versions plus one make three. Only the first entry holds more than one version, so one
    // plugin is repeated. Only /c/m/p/1 counts as unreferenced: the second entry's version has no
    // registration either, but its registry is unverified and so it adds nothing.
    EXPECT_EQ(snapshot.versionCount(), 3);
    EXPECT_EQ(snapshot.repeatedPluginCount(), 1);
    EXPECT_EQ(snapshot.unreferencedVersionCount(), 1);

    // The creation time takes part in snapshot equality, so two scans of an unchanged tree can
    // compare unequal. To ask whether the plugins changed, compare the entries.
    PluginInventorySnapshot later = snapshot;
    later.generatedAt += std::chrono::seconds(1);
    EXPECT_NE(later, snapshot);
    EXPECT_EQ(later.entries, snapshot.entries);
}

// The project path contains a line break followed by text that looks like a heading. The brief
// must turn the break into a space, or a value read from a file could add lines of its own to the
// text. The entry has no preferences, so the settings heading is followed directly by the blank
// line and the closing advice.
TEST(PluginInventoryModelTest, ManagementBriefKeepsOutsideValuesOnOneLine)
{
    const PluginInventoryEntry entry {
        .owner = AgentRuntime::claude,
        .marketplace = "tools",
        .name = "fmt",
        .versions = {{.path = "/c/tools/fmt/1.0", .version = "1.0"}},
        .registrations = {{.path = "/c/tools/fmt/1.0", .scope = "project", .project = "/w/app\n# Injected"}},
    };
    EXPECT_EQ(entry.managementBrief(),
        "Review fmt@tools using Claude's plugin manager.\n"
        "Check whether this plugin is enabled.\n"
        "Cache paths:\n/c/tools/fmt/1.0\n"
        "Registry references:\nproject: /w/app # Injected \u2192 /c/tools/fmt/1.0\n"
        "Explicit settings (not proof of runtime loading):\n"
        "\nVerify the intended folder and scope in the owning manager. Disable only if unwanted; uninstall only "
        "after reviewing dependencies and recovery. An unreferenced cache version is a review candidate, not proof "
        "that a running session or custom path cannot use it. Do not delete cache directories based on age or name "
        "alone. Rescan Ferrowind after the change.");
}

// ---------------------------------------------------------------- registry

TEST_F(PluginInventoryTest, RegistryFaultsLeaveClaudeEntriesUnverifiedButKeepValidRecords)
{
    // The good record comes first in every row that parses, so front() can be checked whatever
    // follows it. A fault withdraws verification for the registry as a whole, yet the good record
    // is still kept.
    struct Case {
        std::string name;
        std::string registry;
        bool verified;
    };
    const std::string valid = R"({"installPath":"/c/fmt/1.0","scope":"user"})";
    // Verification needs version 2, a known scope, a project for the local scope and an array
    // under each key. The managed scope passes without a project. In the row with x@y the fault
    // lies under a different plugin, and fmt@tools still loses its verification.
    const std::vector<Case> cases {
        {"version 2", R"({"version":2,"plugins":{"fmt@tools":[)" + valid + "]}}", true},
        {"version 1", R"({"version":1,"plugins":{"fmt@tools":[)" + valid + "]}}", false},
        {"local without project",
            R"({"version":2,"plugins":{"fmt@tools":[)" + valid + R"(,{"installPath":"/c/fmt/0.9","scope":"local"}]}})",
            false},
        {"global scope",
            R"({"version":2,"plugins":{"fmt@tools":[)" + valid + R"(,{"installPath":"/c/fmt/0.9","scope":"global"}]}})",
            false},
        {"managed without project",
            R"({"version":2,"plugins":{"fmt@tools":[)" + valid
                + R"(,{"installPath":"/c/fmt/0.9","scope":"managed"}]}})",
            true},
        {"member not an array", R"({"version":2,"plugins":{"fmt@tools":[)" + valid + R"(],"x@y":{}}})", false},
        {"not JSON", "{", false},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        FakeHome fresh;
        fresh.write(registryPath, item.registry);
        // The cache folder makes the entry exist even when the registry cannot be parsed, so the
        // unverified state can be observed in every row.
        fresh.mkdir(".claude/plugins/cache/tools/fmt/1.0");
        const auto snapshot = scanHome(fresh);
        const auto* entry = find(snapshot, "Claude:tools:fmt");
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->registryVerified, item.verified);
        // The note and the flag must be opposites: the note tells the reader why unreferenced
        // versions are not being reported.
        EXPECT_EQ(hasNote(snapshot, PluginInventory::registryNote), !item.verified);
        if (item.name != "not JSON") {
            ASSERT_FALSE(entry->registrations.empty());
            EXPECT_EQ(entry->registrations.front(), (PluginRegistration {.path = "/c/fmt/1.0", .scope = "user"}));
        }
    }
}

// A registration is enough to make an entry, even if no cached folder was found for it. A key
// needs a name before the @ and a marketplace after it: nokey has no @ and @half has no name, so
// neither makes an entry.
TEST_F(PluginInventoryTest, RegisteredKeysWithoutCacheBecomeEntries)
{
    home.write(registryPath,
        R"({"version":2,"plugins":{"lint@tools":[{"installPath":"/c/lint","scope":"project","projectPath":"/w"}],)"
        R"("nokey":[{"installPath":"/c/x","scope":"user"}],"@half":[{"installPath":"/c/y","scope":"user"}]}})");
    const auto snapshot = scanHome(home);
    ASSERT_EQ(snapshot.entries.size(), 1u);
    const auto& entry = snapshot.entries.front();
    EXPECT_EQ(entry.id(), "Claude:tools:lint");
    EXPECT_EQ(entry.summary, "Registered installation with no discovered default-cache directory.");
    EXPECT_TRUE(entry.versions.empty());
    // The two unusable keys are passed over without counting as registry faults, unlike a bad
    // scope or a member that is not an array.
    EXPECT_TRUE(entry.registryVerified);
    EXPECT_EQ(entry.registrations,
        (std::vector<PluginRegistration> {{.path = "/c/lint", .scope = "project", .project = "/w"}}));
    // A missing cache is reported but is a normal state, so these notes do not make the snapshot
    // partial.
    EXPECT_TRUE(hasNote(snapshot, "Claude default cache is absent, linked or inaccessible."));
    EXPECT_TRUE(hasNote(snapshot, "Codex default cache is absent, linked or inaccessible."));
    EXPECT_TRUE(hasNote(snapshot, PluginInventory::coverageNote));
    EXPECT_FALSE(snapshot.isPartial());
}

// ---------------------------------------------------------------- settings

TEST_F(PluginInventoryTest, SettingsAreReadFromTheHomeThenOutermostFolderFirst)
{
    // Registration alone creates the Claude entry here, with no cache folder, so the preferences
    // have something to attach to.
    home.write(registryPath, R"({"version":2,"plugins":{"fmt@tools":[{"installPath":"/c","scope":"user"}]}})");
    // Listed in the order the scan must report: the home first, then from the outer folder
    // inwards, and within a folder settings.json before settings.local.json. The home file must
    // appear once, although the home is also an ancestor of the chosen folder.
    const std::vector<std::string> files {".claude/settings.json", "work/.claude/settings.json",
        "work/.claude/settings.local.json", "work/app/.claude/settings.json", "work/app/.claude/settings.local.json"};
    for (const auto& file : files)
        home.write(file, R"({"enabledPlugins":{"fmt@tools":true,"other@tools":1}})");
    // This Codex file says false for the same key. If it leaked into the Claude entry, the label
    // would become "Mixed settings" and the path list would have an extra element.
    home.write("work/app/.codex/config.toml", "[plugins.\"fmt@tools\"]\nenabled = false\n");
    home.write(".codex/config.toml", "[plugins.\"fmt@tools\"]\nenabled = true\n");

    const auto snapshot = scanHome(home, home / "work/app");
    const auto* entry = find(snapshot, "Claude:tools:fmt");
    ASSERT_NE(entry, nullptr);
    std::vector<std::string> expected;
    for (const auto& file : files)
        expected.push_back((home / file).string());
    EXPECT_EQ(pathsOf(entry->preferences), expected);
    EXPECT_EQ(entry->settingLabel(), "Enabled in checked settings");
    // Numbers are not booleans; a key without a cache or registry makes no entry of its own.
    EXPECT_EQ(find(snapshot, "Claude:tools:other"), nullptr);
}

TEST_F(PluginInventoryTest, AMissingChosenFolderStillHasItsAncestorsChecked)
{
    // As above, the registration supplies the entry that the settings attach to.
    home.write(registryPath, R"({"version":2,"plugins":{"fmt@tools":[{"installPath":"/c","scope":"user"}]}})");
    home.write("work/.claude/settings.local.json", R"({"enabledPlugins":{"fmt@tools":false}})");
    // Valid JSON, but an array where an object is needed. It yields a note, and
    // settings.local.json beside it must still be read.
    home.write("work/.claude/settings.json", "[1, 2]");
    // Neither work/app nor the missing folder below it exists. The walk goes by the path's
    // components, so work is still reached and its settings are found.
    const auto snapshot = scanHome(home, home / "work/app/missing");
    const auto* entry = find(snapshot, "Claude:tools:fmt");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(
        pathsOf(entry->preferences), std::vector<std::string> {(home / "work/.claude/settings.local.json").string()});
    EXPECT_TRUE(
        hasNote(snapshot, "Unsupported JSON metadata: " + (home / "work/.claude/settings.json").string() + "."));
}

// When a declaration is doubtful the parser drops it and does not pick a value, so a plugin
// missing from the result means unknown, not disabled.
TEST(PluginCodexSettingsTest, ParserKeepsOnlyUnambiguousDeclarations)
{
    struct Case {
        std::string name;
        std::string text;
        std::map<std::string, bool> expected;
    };
    // A repeated header or a repeated value removes the plugin, even when the repeats agree. A
    // quoted "true" is a string, so fmt@tools is dropped while b@t in the same text survives.
    // Triple quotes of either kind discard the whole text, because a multi-line string may hold
    // lines that look like headers. CR LF and a lone CR both end a line, so a comment before them
    // does not swallow the next line.
    const std::vector<Case> cases {
        {"comment after value", "[plugins.\"fmt@tools\"]\nenabled = true # on\n", {{"fmt@tools", true}}},
        {"comment after header", "[plugins.\"fmt@tools\"]  # mine\n  enabled=false\n", {{"fmt@tools", false}}},
        {"header twice", "[plugins.\"fmt@tools\"]\nenabled = true\n[plugins.\"fmt@tools\"]\n", {}},
        {"quoted value", "[plugins.\"fmt@tools\"]\nenabled = \"true\"\n[plugins.\"b@t\"]\nenabled = true\n",
            {{"b@t", true}}},
        {"other name", "[plugins.\"fmt@tools\"]\nenabledx = true\n", {}},
        {"no equals", "[plugins.\"fmt@tools\"]\nenabled\n", {}},
        {"two values", "[plugins.\"fmt@tools\"]\nenabled = true\nenabled = true\n", {}},
        {"other section ends it", "[plugins.\"fmt@tools\"]\n[other]\nenabled = true\n", {}},
        {"triple quotes anywhere", "x = \"\"\"a\"\"\"\n[plugins.\"fmt@tools\"]\nenabled = true\n", {}},
        {"triple single quotes", "x = '''a'''\n[plugins.\"fmt@tools\"]\nenabled = true\n", {}},
        {"CR LF", "[plugins.\"fmt@tools\"] # c\r\nenabled = true # on\r\n[plugins.\"b@t\"]\r\nenabled = false\r\n",
            {{"fmt@tools", true}, {"b@t", false}}},
        {"lone CR", "[plugins.\"fmt@tools\"]\renabled = false\r", {{"fmt@tools", false}}},
        {"bad key characters", "[plugins.\"fmt tools\"]\nenabled = true\n", {}},
    };
    for (const auto& item : cases)
        EXPECT_EQ(PluginInventory::codexPreferences(item.text), item.expected) << item.name;
}

// ---------------------------------------------------------------- caches and measurement

TEST_F(PluginInventoryTest, MeasureCountsBytesFingerprintsSkillsAndComponents)
{
    // The folders below the cache are marketplace, plugin and version, in that order. They give
    // the entry id Claude:tools:fmt and the version string 1.0.
    const std::string version = ".claude/plugins/cache/tools/fmt/1.0";
    const auto x = home.write(version + "/skills/x/SKILL.md", "x skill\n");
    const auto y = home.write(version + "/skills/y/SKILL.md", "y skill, longer\n");
    home.write(version + "/agents/a.md", "abc");
    // Empty folders are enough for Commands and Hooks to be listed as components, and they add no
    // bytes.
    home.mkdir(version + "/commands");
    home.mkdir(version + "/hooks");
    home.write(version + "/.mcp.json", "{}");
    home.write(version + "/.claude-plugin/plugin.json", R"({"description":"Formats code."})");

    const auto snapshot = scanHome(home);
    const auto* entry = find(snapshot, "Claude:tools:fmt");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->summary, "Formats code.");
    ASSERT_EQ(entry->versions.size(), 1u);
    const auto& measured = entry->versions.front();
    EXPECT_EQ(measured.path, (home / version).string());
    EXPECT_EQ(measured.version, "1.0");
    // In order: the two skill files, the agent file, .mcp.json and plugin.json. The manifest's own
    // bytes count too, which is where the 31 comes from.
    EXPECT_EQ(measured.bytes, 8 + 16 + 3 + 2 + 31);
    EXPECT_TRUE(measured.sizeComplete);
    // The files hold no name of their own, so the names are those of the folders that contain
    // SKILL.md.
    EXPECT_EQ(measured.skillNames, (std::vector<std::string> {"x", "y"}));
    EXPECT_EQ(measured.fingerprints, (std::set<std::string> {sha256sumOf(x), sha256sumOf(y)}));
    EXPECT_EQ(measured.components, (std::vector<std::string> {"Agents", "Commands", "Hooks", "MCP"}));
    EXPECT_TRUE(measured.modified.has_value());
    // A binary search finds its target reliably only in sorted data, so these checks also rely on
    // checkedSources being sorted by path.
    EXPECT_TRUE(std::ranges::binary_search(snapshot.checkedSources, x.string()));
    EXPECT_TRUE(std::ranges::binary_search(snapshot.checkedSources, (home / ".claude/plugins/cache").string()));
}

// The file is one byte larger than 512 KiB (524,288 bytes). Its size comes from the directory
// entry and is counted in full, and the skill keeps its name, but the content is not hashed. The
// missing content makes both the version's size and the snapshot incomplete.
TEST_F(PluginInventoryTest, OversizedSkillCountsBytesButGivesNoFingerprint)
{
    const std::string version = ".codex/plugins/cache/tools/big/2.0";
    const auto skill = home.write(version + "/skills/huge/SKILL.md", std::string(524'289, 'a'));
    const auto snapshot = scanHome(home);
    const auto* entry = find(snapshot, "Codex:tools:big");
    ASSERT_NE(entry, nullptr);
    const auto& measured = entry->versions.front();
    EXPECT_EQ(measured.bytes, 524'289);
    EXPECT_EQ(measured.skillNames, std::vector<std::string> {"huge"});
    EXPECT_TRUE(measured.fingerprints.empty());
    EXPECT_FALSE(measured.sizeComplete);
    EXPECT_TRUE(hasNote(snapshot, "Skipped linked, unreadable or oversized metadata: " + skill.string() + "."));
    EXPECT_TRUE(snapshot.isPartial());
}

TEST_F(PluginInventoryTest, PrunedFoldersAndLinksMakeTheSizeIncomplete)
{
    // Each row adds one thing that is left out of the measurement, next to a README of three
    // bytes.
    struct Case {
        std::string name;
        std::function<void(const FakeHome&, const std::string&)> add;
    };
    const std::vector<Case> cases {
        {"node_modules",
            [](const FakeHome& h, const std::string& v) { h.write(v + "/node_modules/x/index.js", "12345"); }},
        {".git", [](const FakeHome& h, const std::string& v) { h.write(v + "/.git/HEAD", "12345"); }},
        {"link", [](const FakeHome& h, const std::string& v) { h.symlink(v + "/linked", h / "outside"); }},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        FakeHome fresh;
        fresh.write("outside", "0123456789");
        const std::string version = ".codex/plugins/cache/m/p/1.0";
        fresh.write(version + "/README.md", "abc");
        item.add(fresh, version);
        const auto snapshot = scanHome(fresh);
        const auto* entry = find(snapshot, "Codex:m:p");
        ASSERT_NE(entry, nullptr);
        // Only the README counts: neither the five bytes in the pruned folders nor the ten bytes
        // behind the link are added. The flag turns false so that 3 is not taken for the whole
        // size, and the entry takes it over from its version.
        EXPECT_EQ(entry->versions.front().bytes, 3);
        EXPECT_FALSE(entry->versions.front().sizeComplete);
        EXPECT_FALSE(entry->sizeComplete());
    }
}

// The markers are left out without lowering sizeComplete, unlike pruned folders. This holds only
// in Claude's cache, directly below the version folder, and only for the expected kind: .in_use as
// a folder and .orphaned_at as a file.
TEST_F(PluginInventoryTest, ClaudesRuntimeMarkersAtTheTopOfAVersionAreNotCounted)
{
    struct Case {
        std::string name;
        std::string owner; // cache folder
        std::function<void(const FakeHome&, const std::string&)> add;
        std::int64_t bytes;
        bool complete;
    };
    // The two session files have 31 bytes each and the date has 13, so a row that does count them
    // expects 3 + 31 + 31 + 13 = 78.
    const auto markers = [](const FakeHome& h, const std::string& v) {
        h.write(v + "/.in_use/4242", R"({"pid":4242,"procStart":"8812"})");
        h.write(v + "/.in_use/4343", R"({"pid":4343,"procStart":"8813"})");
        h.write(v + "/.orphaned_at", "1797659230992");
    };
    // The last row differs from the rest: a link named .in_use is neither a marker nor followed,
    // so its size is unknown and the total is incomplete.
    const std::vector<Case> cases {
        {"no markers", ".claude", [](const FakeHome&, const std::string&) {}, 3, true},
        {"sessions and an orphan date", ".claude", markers, 3, true},
        {"an empty in-use folder", ".claude", [](const FakeHome& h, const std::string& v) { h.mkdir(v + "/.in_use"); },
            3, true},
        {"in Codex's cache", ".codex", markers, 3 + 31 + 31 + 13, true},
        {"further down", ".claude",
            [](const FakeHome& h, const std::string& v) {
                h.write(v + "/skills/.in_use/1", "12345");
                h.write(v + "/skills/.orphaned_at", "12");
            },
            3 + 5 + 2, true},
        {"an in-use file", ".claude", [](const FakeHome& h, const std::string& v) { h.write(v + "/.in_use", "12345"); },
            3 + 5, true},
        {"an orphan-date folder", ".claude",
            [](const FakeHome& h, const std::string& v) { h.write(v + "/.orphaned_at/x", "12345"); }, 3 + 5, true},
        {"an in-use link", ".claude",
            [](const FakeHome& h, const std::string& v) { h.symlink(v + "/.in_use", h / "outside"); }, 3, false},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        FakeHome fresh;
        fresh.mkdir("outside");
        const std::string version = item.owner + "/plugins/cache/m/p/1.0";
        fresh.write(version + "/README.md", "abc");
        item.add(fresh, version);
        const auto snapshot = scanHome(fresh);
        const auto* entry = find(snapshot, item.owner == ".claude" ? "Claude:m:p" : "Codex:m:p");
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->versions.front().bytes, item.bytes);
        EXPECT_EQ(entry->versions.front().sizeComplete, item.complete);
    }
}

// Components are compared as numbers. Sorted as text, 1.9 would come before 1.10, and 10.0 would
// fall below 2.0.
TEST_F(PluginInventoryTest, VersionsAreOrderedNumericallyHighestFirst)
{
    for (const auto* version : {"1.9", "1.10", "2.0", "10.0"})
        home.mkdir(fmt::format(".codex/plugins/cache/m/p/{}", version));
    // A second plugin in the same marketplace shows that entries are ordered too, with p ahead of
    // single.
    home.mkdir(".codex/plugins/cache/m/single/1.0");
    const auto snapshot = scanHome(home);
    ASSERT_EQ(snapshot.entries.size(), 2u);
    const auto& entry = snapshot.entries.front();
    EXPECT_EQ(entry.id(), "Codex:m:p");
    std::vector<std::string> versions;
    for (const auto& version : entry.versions)
        versions.push_back(version.version);
    EXPECT_EQ(versions, (std::vector<std::string> {"10.0", "2.0", "1.10", "1.9"}));
    EXPECT_EQ(entry.reviewReason(), "4 cached versions; current installation needs verification");
}

TEST_F(PluginInventoryTest, UnreferencedVersionsNeedAVerifiedRegistry)
{
    const std::string cache = ".claude/plugins/cache/tools/fmt/";
    home.mkdir(cache + "1.0");
    home.mkdir(cache + "2.0");
    // The doubled braces are fmt's escape for a literal brace; only the {} takes a value. The
    // installPath is the absolute path of the 2.0 folder, so it matches the cached version's path.
    home.write(registryPath,
        fmt::format(R"({{"version":2,"plugins":{{"fmt@tools":[{{"installPath":"{}","scope":"user"}}]}}}})",
            (home / (cache + "2.0")).string()));
    const auto snapshot = scanHome(home);
    const auto* entry = find(snapshot, "Claude:tools:fmt");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->reviewReason(), "1 version not referenced by the checked registry");
    ASSERT_EQ(entry->unreferencedVersions().size(), 1u);
    EXPECT_EQ(entry->unreferencedVersions().front().version, "1.0");
    EXPECT_EQ(snapshot.unreferencedVersionCount(), 1);
}

TEST_F(PluginInventoryTest, EntryBudgetCutsTheFirstListingAndRefusesTheRest)
{
    // This makes 36 folders below the cache root: twelve marketplaces, twelve named p and twelve
    // named 1.0, the last of them empty.
    for (int index = 0; index < 12; ++index)
        home.mkdir(fmt::format(".codex/plugins/cache/market{:02}/p/1.0", index));
    // The root alone has twelve marketplaces, more than the budget of ten. The first listing is
    // cut and later ones are refused, so no plugin is ever reached and the result is empty, not a
    // short list.
    const auto snapshot = scanHome(home, std::nullopt, {}, 10);
    EXPECT_TRUE(snapshot.entries.empty());
    EXPECT_TRUE(hasNote(snapshot, PluginInventory::entryLimitNote));
    EXPECT_TRUE(hasNote(snapshot, PluginInventory::scanLimitNote));
    EXPECT_TRUE(snapshot.isPartial());

    // Root, marketplace, plugin and version listings: 12 + 12 + 12 + 12 entries in all.
    const auto enough = scanHome(home, std::nullopt, {}, 12 * 3);
    // A budget equal to the number of folders is enough: using it up exactly does not count as
    // hitting the limit.
    EXPECT_EQ(enough.entries.size(), 12u);
    EXPECT_FALSE(enough.isPartial());
}

// Links are not followed at two levels. The linked plugin folder disappears without a note, while
// the linked cache root gives the same note as an absent one. If that root were followed, p would
// be read as a marketplace and 1.0 as a plugin.
TEST_F(PluginInventoryTest, LinkedPluginFoldersAreSkippedSilently)
{
    home.mkdir("elsewhere/p/1.0");
    home.mkdir(".codex/plugins/cache/m");
    home.symlink(".codex/plugins/cache/m/p", home / "elsewhere/p");
    home.symlink(".claude/plugins/cache", home / "elsewhere");
    const auto snapshot = scanHome(home);
    EXPECT_TRUE(snapshot.entries.empty());
    EXPECT_TRUE(hasNote(snapshot, "Claude default cache is absent, linked or inaccessible."));
    EXPECT_FALSE(snapshot.isPartial());
}

TEST_F(PluginInventoryTest, SummaryIsCutAtSixHundredCharacters)
{
    // "e" with a combining acute: two code points, one character.
    std::string description;
    // This builds 700 characters from 1,400 code points. A limit counted in code points would keep
    // only 300 of them, and a limit in bytes could cut a character apart.
    for (int index = 0; index < 700; ++index)
        description += "e\u0301";
    home.write(".codex/plugins/cache/m/p/1.0/.codex-plugin/plugin.json",
        fmt::format(R"({{"description":"{}"}})", description));
    // Both manifests exist, and in the Codex cache the one in .codex-plugin supplies the summary.
    home.write(".codex/plugins/cache/m/p/1.0/.claude-plugin/plugin.json", R"({"description":"second"})");
    const auto snapshot = scanHome(home);
    ASSERT_EQ(snapshot.entries.size(), 1u);
    std::string expected;
    for (int index = 0; index < 600; ++index)
        expected += "e\u0301";
    EXPECT_EQ(snapshot.entries.front().summary, expected);
}

// All three records carry the fingerprint of the cached skill. The second lies inside a plugin
// cache, so it is itself a plugin copy and not a local one, and must be left out. The records are
// given as z, then a, and the matches come back sorted by path.
TEST_F(PluginInventoryTest, LocalSkillsMatchByFingerprintOnlyWhenLocal)
{
    const auto skill = home.write(".codex/plugins/cache/m/p/1.0/skills/x/SKILL.md", "same text\n");
    const std::string fingerprint = sha256sumOf(skill);
    std::vector<SkillRecord> records(3);
    records[0] = {.id = (home / "skills/z/SKILL.md").string(), .contentFingerprint = fingerprint};
    records[1] = {.id = (home / ".claude/plugins/cache/m/q/SKILL.md").string(), .contentFingerprint = fingerprint};
    records[2] = {.id = (home / "skills/a/SKILL.md").string(), .contentFingerprint = fingerprint};
    const auto snapshot = scanHome(home, std::nullopt, records);
    ASSERT_EQ(snapshot.entries.size(), 1u);
    EXPECT_EQ(snapshot.entries.front().localMatches, (std::vector<std::string> {records[2].id, records[0].id}));
}

TEST_F(PluginInventoryTest, MetadataThatIsNotARegularFileIsSkippedWithoutWaiting)
{
    home.write(registryPath, R"({"version":2,"plugins":{"fmt@tools":[{"installPath":"/c","scope":"user"}]}})");
    home.mkdir(".claude");
    // A FIFO nobody writes to: opening it blocking would hang the scan.
    const auto fifo = home / ".claude/settings.json";
    // A failure here must end the test: without the FIFO the note expected below could not appear.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    home.write("elsewhere.toml", "[plugins.\"fmt@tools\"]\nenabled = true\n");
    // The target is valid and would be readable, so the note for this path comes from its being a
    // link.
    home.symlink(".codex/config.toml", home / "elsewhere.toml");
    const auto snapshot = scanHome(home);
    for (const auto& path : {fifo, home / ".codex/config.toml"})
        EXPECT_TRUE(hasNote(snapshot, "Skipped linked, unreadable or oversized metadata: " + path.string() + "."));
    ASSERT_EQ(snapshot.entries.size(), 1u);
    EXPECT_TRUE(snapshot.entries.front().preferences.empty());
}

TEST_F(PluginInventoryTest, CodexSettingsThatAreNotUTF8ContributeNothingSilently)
{
    home.mkdir(".codex/plugins/cache/tools/fmt/1.0");
    // A lone 0xE9 byte is not valid UTF-8. Although it stands in a comment, the whole file is
    // ignored, including the well-formed section after it. There is no partial flag either, so an
    // empty list is the only sign.
    home.write(".codex/config.toml", "# caf\xe9\n[plugins.\"fmt@tools\"]\nenabled = true\n");
    const auto snapshot = scanHome(home);
    const auto* entry = find(snapshot, "Codex:tools:fmt");
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->preferences.empty());
    EXPECT_FALSE(snapshot.isPartial());
}

TEST_F(PluginInventoryTest, CancellationIsCheckedPerPluginFolder)
{
    std::stop_source stop;
    // The stop is requested before either scan starts, so the result does not depend on timing.
    stop.request_stop();
    // No plugin folder: nothing checks, and the scan completes.
    EXPECT_TRUE(PluginInventory::scan(home.path(), std::nullopt, {}, 60'000, 12, stop.get_token()).has_value());
    // The only difference from the scan above is one plugin folder, and with it the same token now
    // cancels the scan.
    home.mkdir(".claude/plugins/cache/tools/fmt/1.0");
    const auto cancelled = PluginInventory::scan(home.path(), std::nullopt, {}, 60'000, 12, stop.get_token());
    // Cancellation arrives as the error value, and no snapshot of what was found so far is
    // returned.
    ASSERT_FALSE(cancelled.has_value());
    EXPECT_EQ(cancelled.error(), CancellationError {});
}

} // namespace
