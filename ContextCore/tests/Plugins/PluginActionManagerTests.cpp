/*
 * Drives PluginActionManager from scan to receipt in a throwaway home folder. A test takes an
 * entry and a registration from PluginInventory, has prepare turn them into a plan, and passes the
 * plan's id to apply, which checks the evidence again, runs the owner's tool and leaves a receipt
 * that history reads back. The fixture puts copies of a fake tool where the manager looks; its
 * environment map steers that tool and is handed over when a manager is built, so a test must
 * change it first. One test reruns this executable on a pseudo-terminal, and a second fixture
 * repeats the flow with the real Claude Code when that is installed.
 */
#include "ContextCore/Plugins/PluginActionManager.h"
#include "ContextCore/Plugins/PluginInventory.h"
#include "ContextCore/Support/ContainedChild.h"
#include "ContextCore/Support/FileDescriptor.h"
#include "ContextCore/Support/SupportFolder.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <limits>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ContextCore;
using Testing::FakeHome;
using Testing::readFile;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Expected for an unverified registry, a managed registration, no registration at all, and one
// that the entry does not list.
constexpr std::string_view selectRegistration
    = "Select a verified user, project or local registration first. Managed registrations are read-only.";
// Covers a project folder that is not given, lies outside the home, is the home itself or is
// reached through a link. A folder that merely does not exist gets another sentence.
constexpr std::string_view noSafeFolder = "The project registration has no safe working folder.";
// The answer for a plan id that was already applied or refused, or that was dropped because
// another plan of the same plugin was applied.
constexpr std::string_view previewExpired = "Preview expired. Review the action again.";
// The answer when the plugin's files or settings differ between prepare and apply.
constexpr std::string_view evidenceChanged
    = "Plugin evidence changed since preview. Recheck and review the action again.";
constexpr std::string_view customHome
    = "A custom agent home is active. This action only supports the default location shown in the inventory.";
// The fixture's tool folders: <home>/.local/bin, then <home>/system/bin.
constexpr std::string_view claudeMissing = "Claude's command-line manager is not installed in a supported location "
                                           "(searched ~/.local/bin and ~/system/bin). Use its own plugin settings.";

// Flattens a result into one string, so that a single EXPECT_EQ covers success and refusal alike
// and a failing check prints the manager's own sentence.
template <class T> std::string sentence(const std::expected<T, PluginActionError>& result)
{
    return result ? std::string("(success)") : errorDescription(result.error());
}

// Uses lstat, so a link would be judged by its own mode and not by its target's. The mask drops
// the file type bits: a folder's 040700 becomes 0700, which can be compared directly.
mode_t modeOf(const fs::path& path)
{
    struct stat status { };
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// Gone, or a zombie nobody reaps in this container: either way it runs no more.
bool hasEnded(pid_t pid)
{
    // Tells from the state letter in /proc whether a process still runs. A signal-0 probe would
    // not do, since it also succeeds for a zombie.
    std::ifstream stat(fmt::format("/proc/{}/stat", pid));
    if (!stat)
        return true;
    std::string line(512, '\0');
    stat.read(line.data(), static_cast<std::streamsize>(line.size()));
    // The state letter stands two places after the last closing parenthesis: in "123 (claude) Z 1"
    // that is index 11, the letter index 13. The search runs from the end because the name in
    // parentheses may itself hold one. Without a match the process counts as running, and the
    // caller's next attempt decides.
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && (line[close + 2] == 'Z' || line[close + 2] == 'X');
}

// Gives each test a fresh home with one plugin, fmt@tools, cached for both Claude and Codex, and
// both tools installed. Tests change this home or the environment map, then build a manager over
// it.
class PluginActionManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        version = home.mkdir(".claude/plugins/cache/tools/fmt/1.0");
        home.write(".claude/plugins/cache/tools/fmt/1.0/README.md", "fmt");
        home.write(".codex/plugins/cache/tools/fmt/1.0/README.md", "fmt");
        project = home.mkdir("work/app");
        // Four registrations share one cached version and differ in scope, so a test can pick its
        // registration by scope alone. Doubled braces are fmt's escape for a literal brace.
        home.write(".claude/plugins/installed_plugins.json",
            fmt::format(R"({{"version":2,"plugins":{{"fmt@tools":[)"
                        R"({{"installPath":"{0}","scope":"user"}},)"
                        R"({{"installPath":"{0}","scope":"project","projectPath":"{1}"}},)"
                        R"({{"installPath":"{0}","scope":"local","projectPath":"{1}"}},)"
                        R"({{"installPath":"{0}","scope":"managed"}}]}}}})",
                version.string(), project.string()));
        // The project's own settings declare the plugin: the screen's entry, scanned without a
        // folder, does not know about it.
        home.write("work/app/.claude/settings.json", R"({"enabledPlugins":{"fmt@tools":true}})");
        // The user-scope declaration that lets a Codex removal through; a test that replaces it by
        // a project's declaration is refused.
        home.write(".codex/config.toml", "[plugins.\"fmt@tools\"]\nenabled = true\n");
        install("claude");
        install("codex");
        // The whole environment given to the manager, with nothing inherited from the test
        // process. By default the fake tool records how it was started and exits with 0.
        environment = {
            {"HOME", home.path().string()},
            {"FAKE_OWNER_RECORD", record.string()},
            {"FAKE_OWNER_MODE", "exit:0"},
        };
    }

    // Puts a runnable fake tool at <home>/<folder>/<name> and returns its path. It is a copy and
    // not a link, because the manager resolves links and tests compare a plan's executable with
    // this path.
    fs::path install(std::string_view name, std::string_view folder = ".local/bin") const
    {
        const fs::path tool = home / fmt::format("{}/{}", folder, name);
        fs::create_directories(tool.parent_path());
        fs::copy_file(FAKE_PLUGIN_OWNER, tool, fs::copy_options::overwrite_existing);
        fs::permissions(tool, fs::perms(0755));
        return tool;
    }

    // Builds a manager over the environment as it stands at this call, so later changes of the map
    // need a new manager. The long default deadline keeps a slow machine from turning an ordinary
    // run into a timeout; the test of a hung command passes a short one.
    std::unique_ptr<PluginActionManager> makeManager(std::chrono::milliseconds deadline = 45s) const
    {
        // The system folder lies inside the fake home, so a tool really installed on the machine
        // cannot be found by accident.
        return std::make_unique<PluginActionManager>(home.path(), storage,
            PluginActionManager::TestHooks {
                .environment = environment,
                .systemToolFolders = {home / "system/bin"},
                .commandDeadline = deadline,
            });
    }

    // Scans the home afresh on each call, so the entry shows the disk as it is now. No project
    // folder is given, which is why declarations in a project's own settings stay unseen. The id
    // reads owner, marketplace, name, as in "Claude:tools:fmt".
    PluginInventoryEntry scanned(std::string_view id) const
    {
        const auto snapshot = PluginInventory::scan(home.path(), std::nullopt, {});
        // EXPECT and ADD_FAILURE are used here because GoogleTest's ASSERT macros return without a
        // value and so do not compile in a function that returns one.
        EXPECT_TRUE(snapshot.has_value());
        for (const auto& entry : snapshot->entries)
            if (entry.id() == id)
                return entry;
        ADD_FAILURE() << "no entry " << id;
        return {};
    }

    // Finds a registration by its scope in a fresh scan. SetUp registers each scope once, so the
    // first match is the only one. It is returned by value because the scanned entry ends with
    // this function.
    PluginRegistration registration(std::string_view scope) const
    {
        const auto entry = scanned("Claude:tools:fmt");
        const auto found = std::ranges::find(entry.registrations, scope, &PluginRegistration::scope);
        EXPECT_NE(found, entry.registrations.end());
        return *found;
    }

    // Splits the fake tool's record into lines. The order is fixed: the arguments, then cwd, PATH,
    // fd0 to fd2, session, terminal and, in prompt mode, prompt. With n arguments, cwd therefore
    // has index n and fd1 index n + 3.
    std::vector<std::string> recordedLines() const
    {
        std::vector<std::string> lines;
        std::string text = readFile(record);
        std::size_t start = 0;
        // Text after the last line break would be dropped, but the tool ends each line with one. A
        // missing record gives no lines, provided readFile returns empty text for it.
        for (auto end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start))
            lines.push_back(text.substr(start, end - start));
        return lines;
    }

    // Must stay the first member: record and storage are initialised from it, and members are
    // initialised in the order they are declared.
    FakeHome home;
    fs::path version;
    fs::path project;
    fs::path record = home / "record.txt";
    fs::path storage = supportFolder(home.path(), std::nullopt) / "PluginHistory";
    ProcessEnvironment environment;
};

// Each case spoils one thing in an otherwise acceptable request and names the sentence it must
// lead to.
TEST_F(PluginActionManagerTest, PrepareRefusesWithTheSentenceOfTheFirstFailingCheck)
{
    const auto claude = scanned("Claude:tools:fmt");
    const auto codex = scanned("Codex:tools:fmt");
    // A link inside the home to a valid project: its target would be accepted, so the refusal in
    // "through a link" comes from the link itself.
    home.symlink("linked-app", project);
    struct Case {
        std::string name;
        PluginInventoryEntry entry;
        PluginAction action;
        std::optional<PluginRegistration> registration;
        std::string expected;
    };
    // Takes the entry by value, so a case changes its own copy and leaves the scanned entry intact
    // for the next one.
    const auto with = [](PluginInventoryEntry entry, auto change) {
        change(entry);
        return entry;
    };
    // The install path is the real cached version and the scope is a permitted one, which leaves
    // the project folder as the only thing wrong.
    const auto local = [&](std::optional<std::string> path) {
        return PluginRegistration {.path = version.string(), .scope = "local", .project = std::move(path)};
    };
    // Adds the registration to the entry as well. Without that, the case would stop at the
    // "foreign registration" refusal and the check of the folder would not be reached.
    const auto registered = [&](PluginRegistration extra) {
        return with(claude, [&](PluginInventoryEntry& entry) { entry.registrations.push_back(extra); });
    };
    // The dot-dot case begins with the home's own path, so comparing text prefixes would let it
    // pass: from /tmp/h, "/tmp/h/../../etc" is /etc. The key with a final line break guards
    // against a pattern whose end also matches just before such a break.
    const std::vector<Case> cases {
        {"codex enable", codex, PluginAction::enable, std::nullopt,
            "This Codex CLI exposes removal only. Use Codex settings for enablement."},
        {"codex with a project declaration only",
            with(codex,
                [&](PluginInventoryEntry& entry) {
                    // Replaces the whole list, so the user-scope declaration from config.toml is
                    // gone and one in a project is all that remains.
                    entry.preferences = {{.path = (project / ".codex/config.toml").string(), .enabled = true}};
                }),
            PluginAction::uninstall, std::nullopt,
            "No user-scope Codex declaration was verified. Review this installation in Codex before removing it."},
        {"unverified registry", with(claude, [](PluginInventoryEntry& entry) { entry.registryVerified = false; }),
            PluginAction::disable, registration("user"), std::string(selectRegistration)},
        {"managed", claude, PluginAction::disable, registration("managed"), std::string(selectRegistration)},
        {"no registration", claude, PluginAction::disable, std::nullopt, std::string(selectRegistration)},
        {"foreign registration", claude, PluginAction::disable, PluginRegistration {.path = "/other", .scope = "user"},
            std::string(selectRegistration)},
        {"outside home", registered(local("/etc")), PluginAction::disable, local("/etc"), std::string(noSafeFolder)},
        {"missing project", registered(local(std::nullopt)), PluginAction::disable, local(std::nullopt),
            std::string(noSafeFolder)},
        {"dot-dot out of home", registered(local(home.path().string() + "/../../etc")), PluginAction::disable,
            local(home.path().string() + "/../../etc"), std::string(noSafeFolder)},
        {"the home itself", registered(local(home.path().string())), PluginAction::disable, local(home.path().string()),
            std::string(noSafeFolder)},
        {"through a link", registered(local((home / "linked-app").string())), PluginAction::disable,
            local((home / "linked-app").string()), std::string(noSafeFolder)},
        {"missing folder", registered(local((home / "work/gone").string())), PluginAction::disable,
            local((home / "work/gone").string()), "The registered working folder is unavailable."},
        {"key with a final line break", with(claude, [](PluginInventoryEntry& entry) { entry.marketplace += "\n"; }),
            PluginAction::disable, registration("user"), "Unsupported plugin identity or owner."},
        {"key with a space", with(claude, [](PluginInventoryEntry& entry) { entry.name = "f mt"; }),
            PluginAction::disable, registration("user"), "Unsupported plugin identity or owner."},
        {"other owner", with(claude, [](PluginInventoryEntry& entry) { entry.owner = AgentRuntime::cursor; }),
            PluginAction::disable, registration("user"), "Unsupported plugin identity or owner."},
    };
    const auto manager = makeManager();
    // The case name is streamed because the expected sentence alone does not identify the case:
    // several share the same one.
    for (const auto& item : cases)
        EXPECT_EQ(sentence(manager->prepare(item.entry, item.action, item.registration)), item.expected) << item.name;
}

// An agent home variable is accepted when it is empty or names the default folder in another
// spelling; any other folder is refused, since the inventory shown was read from the default one.
TEST_F(PluginActionManagerTest, OnlyTheDefaultAgentHomeIsManaged)
{
    struct Case {
        std::string variable;
        std::string value;
        bool accepted;
    };
    // A trailing slash and "work/.." still lead to <home>/.claude. The relative ".claude" is
    // refused even though it has the right name, because what it means depends on the folder a
    // process happens to start in.
    const std::vector<Case> cases {
        {"CLAUDE_CONFIG_DIR", (home / ".claude").string(), true},
        {"CLAUDE_CONFIG_DIR", (home / ".claude").string() + "/", true},
        {"CLAUDE_CONFIG_DIR", (home / "work/../.claude").string(), true}, {"CLAUDE_CONFIG_DIR", "", true},
        {"CLAUDE_CONFIG_DIR", (home / "other").string(), false}, {"CLAUDE_CONFIG_DIR", ".claude", false},
        {"CODEX_HOME", (home / "other").string(), true}, // another owner's variable
    };
    for (const auto& item : cases) {
        // Drops HOME and the FAKE_OWNER variables too, which does no harm here: the test stops at
        // prepare and no tool runs.
        environment = {{item.variable, item.value}};
        const auto result
            = makeManager()->prepare(scanned("Claude:tools:fmt"), PluginAction::disable, registration("user"));
        EXPECT_EQ(sentence(result), item.accepted ? "(success)" : std::string(customHome))
            << item.variable << "=" << item.value;
    }
    // The value that Claude's case accepted as another owner's variable must stop Codex itself.
    environment = {{"CODEX_HOME", (home / "other").string()}};
    EXPECT_EQ(sentence(makeManager()->prepare(scanned("Codex:tools:fmt"), PluginAction::uninstall, std::nullopt)),
        customHome);
}

TEST_F(PluginActionManagerTest, ToolsAreLookedForOnlyInTheSupportedFolders)
{
    // Scanned once and used throughout: the inventory entry describes the plugin, while prepare
    // looks for the tool each time it is called.
    const auto entry = scanned("Claude:tools:fmt");
    fs::remove(home / ".local/bin/claude");
    // On the search path only: not installed.
    install("claude", "elsewhere/bin");
    // A runnable copy is on PATH, so finding it would prove that the search path is consulted.
    environment["PATH"] = (home / "elsewhere/bin").string();
    EXPECT_EQ(sentence(makeManager()->prepare(entry, PluginAction::disable, registration("user"))), claudeMissing);
    // Not executable, or not a regular file: not installed.
    const auto tool = install("claude");
    // Mode 0644 has no execute bit for anyone, so the file is in the right place with the right
    // name and must still be passed over.
    fs::permissions(tool, fs::perms(0644));
    EXPECT_EQ(sentence(makeManager()->prepare(entry, PluginAction::disable, registration("user"))), claudeMissing);
    // A folder normally carries execute bits, so a test for those alone would take it for a tool;
    // only the file type tells.
    fs::remove(tool);
    fs::create_directories(tool);
    EXPECT_EQ(sentence(makeManager()->prepare(entry, PluginAction::disable, registration("user"))), claudeMissing);
    // A later supported folder is found, with links resolved.
    const auto system = install("real-claude", "system/real");
    // The folder named claude still stands in ~/.local/bin, so the search has to step over an
    // unusable match and go on. The plan must then name the link's target,
    // system/real/real-claude, and not the link.
    home.symlink("system/bin/claude", system);
    const auto plan = makeManager()->prepare(entry, PluginAction::disable, registration("user"));
    ASSERT_TRUE(plan) << sentence(plan);
    EXPECT_EQ(plan->executable, system.string());
}

// Follows one action the whole way: the plan shown to the user, the command as the tool received
// it, and the receipt on disk and in the history.
TEST_F(PluginActionManagerTest, ProjectUninstallRunsTheExactCommandInTheProjectFolder)
{
    const auto manager = makeManager();
    const auto plan = manager->prepare(scanned("Claude:tools:fmt"), PluginAction::uninstall, registration("project"));
    ASSERT_TRUE(plan) << sentence(plan);
    // The arguments are compared as a list, so a value that was split or quoted for a shell would
    // show. The registration's scope becomes the value of --scope.
    EXPECT_EQ(plan->arguments,
        (std::vector<std::string> {"plugin", "uninstall", "fmt@tools", "--scope", "project", "--json", "--keep-data"}));
    EXPECT_EQ(plan->workingDirectory, project.string());
    EXPECT_EQ(plan->scope, "project");
    EXPECT_EQ(plan->executable, (home / ".local/bin/claude").string());
    EXPECT_EQ(plan->explanation(),
        "Claude will uninstall this registration and preserve persistent plugin data. Other scopes are not selected. "
        "Reinstallation may require network access; cache retention is controlled by Claude.");

    // The project's settings declare the plugin, which the screen's entry did not see: still applies.
    const auto receipt = manager->apply(plan->id);
    ASSERT_TRUE(receipt) << sentence(receipt);
    EXPECT_EQ(receipt->status, "Owner command completed · rescan required");
    EXPECT_EQ(receipt->owner, "Claude");
    EXPECT_EQ(receipt->action, "Uninstall");
    // Standard output is a pipe, for the tool's JSON answer; the tool leads a session of its own.
    auto lines = recordedLines();
    // Guards the indexing below: a tool that recorded too little fails here instead of being read
    // past the end.
    ASSERT_GE(lines.size(), 11u);
    // With seven arguments at 0 to 6, cwd is 7, PATH 8, fd0 9 and fd1 10. The pipe's number
    // differs from run to run, so only its start is checked and the line is then replaced by fixed
    // text before the whole list is compared.
    EXPECT_TRUE(lines[10].starts_with("fd1=pipe:")) << lines[10];
    lines[10] = "fd1=(the answer)";
    // PATH is put together by the manager, with the tool's own folder first; the environment
    // passed in has none. Both other descriptors are /dev/null, so the tool has neither input to
    // wait for nor a way to write errors to the application's output.
    EXPECT_EQ(lines,
        (std::vector<std::string> {"arg=plugin", "arg=uninstall", "arg=fmt@tools", "arg=--scope", "arg=project",
            "arg=--json", "arg=--keep-data", "cwd=" + project.string(),
            "PATH=" + (home / ".local/bin").string() + ":/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin",
            "fd0=/dev/null", "fd1=(the answer)", "fd2=/dev/null", "session=own", "terminal=none"}));

    // The receipt's file is named after the plan's id, which is also how recordVerification finds
    // it again.
    const fs::path file = storage / (plan->id.uuidString() + ".json");
    // Only the user may enter the folder, as receipts reveal plugin names and project paths.
    EXPECT_EQ(modeOf(storage), 0700u);
    // The date lies between the two parts compared and changes with each run, so the text is
    // checked from its start and from its end. This also pins the order of the fields.
    const std::string stored = readFile(file);
    EXPECT_TRUE(
        stored.starts_with(fmt::format(R"({{"id":"{}","pluginKey":"fmt@tools","owner":"Claude",)"
                                       R"("action":"Uninstall","scope":"project","workingDirectory":"{}","date":)",
            plan->id.uuidString(), project.string())))
        << stored;
    EXPECT_TRUE(stored.ends_with(R"(,"status":"Owner command completed · rescan required"})")) << stored;
    const auto history = manager->history();
    ASSERT_TRUE(history) << sentence(history);
    // Equality with the receipt that apply returned shows that writing and reading lose nothing.
    EXPECT_EQ(*history, std::vector<PluginActionReceipt> {*receipt});
}

// A Codex removal takes no registration and passes no --scope; it counts as user scope and runs in
// the home folder.
TEST_F(PluginActionManagerTest, CodexRemovalRunsInTheHomeFolder)
{
    const auto manager = makeManager();
    const auto plan = manager->prepare(scanned("Codex:tools:fmt"), PluginAction::uninstall, std::nullopt);
    ASSERT_TRUE(plan) << sentence(plan);
    EXPECT_EQ(plan->arguments, (std::vector<std::string> {"plugin", "remove", "fmt@tools", "--json"}));
    EXPECT_EQ(plan->scope, "user");
    ASSERT_TRUE(manager->apply(plan->id));
    const auto lines = recordedLines();
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[4], "cwd=" + home.path().string());
}

// A command that fails or dies is not an error of apply: the receipt comes back and carries the
// result in its status. Errors are left for actions that were refused.
TEST_F(PluginActionManagerTest, OutcomesOfTheOwnerCommand)
{
    struct Case {
        std::string mode;
        std::string status;
    };
    const std::vector<Case> cases {
        {"exit:0", "Owner command completed · rescan required"},
        {"exit:2", "Owner command failed (exit 2) · recheck before retrying"},
        {"signal", "Owner command failed (signal 9) · recheck before retrying"},
    };
    for (const auto& item : cases) {
        // The mode must be set before makeManager, which is why each case builds its own manager.
        environment["FAKE_OWNER_MODE"] = item.mode;
        const auto manager = makeManager();
        const auto plan = manager->prepare(scanned("Claude:tools:fmt"), PluginAction::disable, registration("user"));
        ASSERT_TRUE(plan) << sentence(plan);
        const auto receipt = manager->apply(plan->id);
        ASSERT_TRUE(receipt) << sentence(receipt);
        EXPECT_EQ(receipt->status, item.status) << item.mode;
    }
}

TEST_F(PluginActionManagerTest, TheOwnersSettingsChangeIsSeenByARescan)
{
    // Makes the fake tool write {"enabledPlugins":{"fmt@tools":false}} to the user's settings, as
    // the real one would for this action.
    environment["FAKE_OWNER_MODE"] = "enable:false";
    environment["FAKE_OWNER_SETTINGS"] = (home / ".claude/settings.json").string();
    environment["FAKE_OWNER_KEY"] = "fmt@tools";
    const auto manager = makeManager();
    // No user settings file exists yet, and the project's declaration is not seen by this scan, so
    // nothing says whether the plugin is on.
    EXPECT_EQ(scanned("Claude:tools:fmt").settingLabel(), "Enablement unverified");
    const auto plan = manager->prepare(scanned("Claude:tools:fmt"), PluginAction::disable, registration("user"));
    ASSERT_TRUE(plan) << sentence(plan);
    EXPECT_EQ(plan->explanation(),
        "Claude will disable this plugin in the selected scope. Cached files stay on disk. New sessions may be "
        "required. You can use the opposite action to change this setting again.");
    ASSERT_TRUE(manager->apply(plan->id));
    // The manager does not report the new state itself; it shows only because the home is scanned
    // again.
    EXPECT_EQ(scanned("Claude:tools:fmt").settingLabel(), "Disabled in checked settings");
}

TEST_F(PluginActionManagerTest, AHungCommandIsStoppedWithItsGroupAtTheDeadline)
{
    // The tool ignores SIGTERM, and its forked child inherits that. Ending both takes a signal
    // that cannot be ignored and that reaches the child as well as the tool.
    environment["FAKE_OWNER_MODE"] = "stubborn";
    environment["FAKE_OWNER_PIDS"] = (home / "pids.txt").string();
    // Long enough for the history to be polled while the command runs, short enough for a test.
    const auto manager = makeManager(1500ms);
    const auto plan = manager->prepare(scanned("Claude:tools:fmt"), PluginAction::enable, registration("local"));
    ASSERT_TRUE(plan) << sentence(plan);

    // The thread needs a variable to assign to, and the error it starts with fails the check below
    // if apply never stores a result. It is read only after join, so no lock is needed.
    std::expected<PluginActionReceipt, PluginActionError> receipt = std::unexpected(PluginActionError {});
    std::thread applying([&] { receipt = manager->apply(plan->id); });
    // While the command runs, the history is served and shows the started receipt.
    std::optional<std::string> seen;
    // At most 400 waits of 5 ms, about 2 s, which outlasts the 1.5 s deadline. If history waited
    // for apply to finish, the first status seen would be the final one and the check after the
    // join would fail.
    for (int attempt = 0; attempt < 400 && !seen; ++attempt) {
        const auto history = manager->history();
        if (history && !history->empty())
            seen = history->front().status;
        else
            std::this_thread::sleep_for(5ms);
    }
    // Joins before any ASSERT can leave the function: destroying a thread that is still joinable
    // ends the whole process.
    applying.join();
    EXPECT_EQ(seen, "Started · completion unverified");
    ASSERT_TRUE(receipt) << sentence(receipt);
    EXPECT_EQ(receipt->status, "Timed out · result unknown. Recheck before retrying.");

    const pid_t grandchild = std::stoi(readFile(home / "pids.txt"));
    bool ended = false;
    // The grandchild is no child of this process and cannot be waited for, so its end is polled,
    // for up to 500 times 10 ms, about 5 s.
    for (int attempt = 0; attempt < 500 && !ended; ++attempt) {
        ended = hasEnded(grandchild);
        if (!ended)
            std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(ended) << "grandchild " << grandchild << " still runs";
}

// Once one action has run, the other previews of that plugin describe a state that may be gone, so
// their ids expire with it.
TEST_F(PluginActionManagerTest, APlanIsAppliedOnceAndTakesTheOtherPlansOfItsPluginWithIt)
{
    const auto manager = makeManager();
    const auto entry = scanned("Claude:tools:fmt");
    const auto first = manager->prepare(entry, PluginAction::disable, registration("user"));
    const auto second = manager->prepare(entry, PluginAction::enable, registration("user"));
    // Has the same key, fmt@tools, under another owner. Matching plans by key alone would wrongly
    // expire this one.
    const auto codex = manager->prepare(scanned("Codex:tools:fmt"), PluginAction::uninstall, std::nullopt);
    ASSERT_TRUE(first && second && codex);
    ASSERT_TRUE(manager->apply(first->id));
    EXPECT_EQ(sentence(manager->apply(first->id)), previewExpired);
    EXPECT_EQ(sentence(manager->apply(second->id)), previewExpired);
    // Another owner's plugin of the same key is another plugin.
    EXPECT_EQ(sentence(manager->apply(codex->id)), "(success)");
}

// Each round prepares a plan, changes one thing, expects apply to refuse, then undoes the change
// so that the next round fails for its own reason alone.
TEST_F(PluginActionManagerTest, ChangedEvidenceOrToolRefusesApplyAndConsumesThePlan)
{
    const auto manager = makeManager();
    const auto entry = scanned("Claude:tools:fmt");

    auto plan = manager->prepare(entry, PluginAction::disable, registration("user"));
    ASSERT_TRUE(plan);
    // The registered version is untouched; a second version folder beside it is enough to count as
    // changed.
    home.mkdir(".claude/plugins/cache/tools/fmt/2.0");
    EXPECT_EQ(sentence(manager->apply(plan->id)), evidenceChanged);
    // The folder is still there, so a plan that was kept would give the evidence sentence again.
    // The other answer shows that the refusal used up the plan.
    EXPECT_EQ(sentence(manager->apply(plan->id)), previewExpired);
    fs::remove(home / ".claude/plugins/cache/tools/fmt/2.0");

    plan = manager->prepare(entry, PluginAction::disable, registration("user"));
    ASSERT_TRUE(plan);
    // The settings file did not exist at prepare, so its mere appearance has to be noticed.
    home.write(".claude/settings.json", R"({"enabledPlugins":{"fmt@tools":false}})");
    EXPECT_EQ(sentence(manager->apply(plan->id)), evidenceChanged);
    fs::remove(home / ".claude/settings.json");

    plan = manager->prepare(entry, PluginAction::disable, registration("user"));
    ASSERT_TRUE(plan);
    // A usable tool is still found, but in another place than the plan showed. Apply must refuse
    // and not quietly run the other copy.
    fs::remove(home / ".local/bin/claude");
    install("claude", "system/bin");
    EXPECT_EQ(sentence(manager->apply(plan->id)), "The plugin manager changed since preview.");
    install("claude");

    plan = manager->prepare(entry, PluginAction::disable, registration("user"));
    ASSERT_TRUE(plan);
    home.write("elsewhere.json", "{}");
    // The link leads to a valid file, so the refusal comes from the link and has a sentence of its
    // own. It is left in place, as no further round follows.
    home.symlink(".claude/settings.json", home / "elsewhere.json");
    EXPECT_EQ(
        sentence(manager->apply(plan->id)), "The target settings path is linked. Manage it through the owning agent.");

    // A receipt is written before the command starts, so an empty history shows that each refusal
    // came before that point.
    const auto history = manager->history();
    ASSERT_TRUE(history);
    EXPECT_TRUE(history->empty()); // nothing ran
}

// The steps share one storage folder and depend on their order: each damaged or linked item is
// removed before the next is tried, because a single one is enough to make history fail.
TEST_F(PluginActionManagerTest, HistoryAndVerification)
{
    const auto manager = makeManager();
    // No folder yet: empty, and nothing is created.
    const auto empty = manager->history();
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    EXPECT_FALSE(fs::exists(storage));
    EXPECT_EQ(sentence(manager->recordVerification(UUID::random(), true)), "Plugin receipt unavailable.");

    const auto plan = manager->prepare(scanned("Claude:tools:fmt"), PluginAction::disable, registration("user"));
    ASSERT_TRUE(plan);
    ASSERT_TRUE(manager->apply(plan->id));
    // Each call adds its finding to the end of the stored status and replaces nothing, so after
    // true and then false the status holds the command's outcome followed by both findings.
    ASSERT_TRUE(manager->recordVerification(plan->id, true));
    const auto twice = manager->recordVerification(plan->id, false);
    ASSERT_TRUE(twice) << sentence(twice);
    EXPECT_EQ(twice->status,
        "Owner command completed · rescan required · requested local state verified · requested state not verified");
    // A file without the .json ending is skipped, whereas one with it must be readable. The path
    // is made relative because FakeHome writes below its own root.
    home.write(fs::relative(storage / "notes.txt", home.path()).string(), "stray");
    const auto history = manager->history();
    ASSERT_TRUE(history) << sentence(history);
    // One receipt, not two or three: a verification updates the stored receipt of that id.
    EXPECT_EQ(*history, std::vector<PluginActionReceipt> {*twice});

    // One damaged receipt fails the whole history.
    home.write(fs::relative(storage / "broken.json", home.path()).string(), R"({"id":"x"})");
    const auto damaged = manager->history();
    ASSERT_FALSE(damaged);
    EXPECT_EQ(damaged.error().kind, PluginActionError::Kind::receiptDamaged);
    fs::remove(storage / "broken.json");

    home.write("outside.json", "{}");
    // The link has the right ending and leads to readable JSON, so it is turned away for being a
    // link before its content matters.
    home.symlink(fs::relative(storage / "linked.json", home.path()).string(), home / "outside.json");
    EXPECT_EQ(sentence(manager->history()), "Linked history rejected.");
    fs::remove(storage / "linked.json");

    // A linked history folder is refused for reading and for writing.
    fs::rename(storage, home / "real-history");
    home.symlink(fs::relative(storage, home.path()).string(), home / "real-history");
    EXPECT_EQ(sentence(manager->history()), "Linked history rejected.");
    // Prepare does not look at the history folder, so the plan is made and the refusal comes from
    // apply.
    const auto next = manager->prepare(scanned("Claude:tools:fmt"), PluginAction::enable, registration("user"));
    ASSERT_TRUE(next);
    // The earlier apply left a record. It has to go first, or the check below could not tell
    // whether the tool ran again.
    fs::remove(record);
    EXPECT_EQ(sentence(manager->apply(next->id)), "Linked history rejected.");
    EXPECT_FALSE(fs::exists(record)); // no receipt, no command
}

TEST_F(PluginActionManagerTest, AHomeReachedThroughALinkIsNotACustomHomeNorALinkedPath)
{
    // /home → /var/home and the like: links at or above the home folder are the system's layout.
    const auto alias = home.symlink("alias", home.path());
    // The alias points back to the home itself, so this names the default Claude folder by another
    // path and must not count as a custom home.
    environment["CLAUDE_CONFIG_DIR"] = (alias / ".claude").string() + "/";
    PluginActionManager manager(alias, alias / ".local/share/Ferrowind/PluginHistory",
        PluginActionManager::TestHooks {.environment = environment, .systemToolFolders = {}});
    // The entry comes from a scan of the real path, while the registration added next gives its
    // project through the alias. Both spellings have to be recognised as one home.
    auto entry = scanned("Claude:tools:fmt");
    const PluginRegistration throughAlias {
        .path = version.string(), .scope = "local", .project = (alias / "work/app").string()};
    entry.registrations.push_back(throughAlias);

    const auto plan = manager.prepare(entry, PluginAction::enable, throughAlias);
    ASSERT_TRUE(plan) << sentence(plan);
    // The folder keeps the spelling of the registration and is not replaced by its resolved path.
    EXPECT_EQ(plan->workingDirectory, (alias / "work/app").string());
    const auto receipt = manager.apply(plan->id);
    ASSERT_TRUE(receipt) << sentence(receipt);
    EXPECT_EQ(receipt->status, "Owner command completed · rescan required");

    // A link below the home folder still counts.
    home.symlink("work/alias-app", project);
    const PluginRegistration linked {
        .path = version.string(), .scope = "local", .project = (alias / "work/alias-app").string()};
    // Listed in the entry first, so the refusal is about the folder and not about an unknown
    // registration.
    entry.registrations.push_back(linked);
    EXPECT_EQ(sentence(manager.prepare(entry, PluginAction::enable, linked)), noSafeFolder);
}

} // namespace

namespace {

TEST_F(PluginActionManagerTest, OnLinuxTheDistributionsToolFolderIsSearchedToo)
{
#if defined(__linux__)
    // npm install -g with the distribution's node puts the tools in /usr/bin.
    EXPECT_EQ(PluginActionManager::TestHooks {}.systemToolFolders,
        (std::vector<fs::path> {"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin"}));
#endif
    const auto entry = scanned("Claude:tools:fmt");
    fs::remove(home / ".local/bin/claude");
    // Builds a new manager per call with two folders: one outside the home, which the message must
    // show in full, and one inside it, which must be shortened to ~.
    const auto manager = [&] {
        return std::make_unique<PluginActionManager>(home.path(), storage,
            PluginActionManager::TestHooks {
                .environment = environment, .systemToolFolders = {"/nonexistent/bin", home / "usr/bin"}});
    };
    // Every folder searched is named, in the order searched.
    EXPECT_EQ(sentence(manager()->prepare(entry, PluginAction::disable, registration("user"))),
        "Claude's command-line manager is not installed in a supported location (searched ~/.local/bin, "
        "/nonexistent/bin and ~/usr/bin). Use its own plugin settings.");
    // Installed in the last folder of the list, so the search has to get past ~/.local/bin and a
    // folder that does not exist.
    const auto tool = install("claude", "usr/bin");
    const auto plan = manager()->prepare(entry, PluginAction::disable, registration("user"));
    ASSERT_TRUE(plan) << sentence(plan);
    EXPECT_EQ(plan->executable, tool.string());
}

// What Claude Code keeps in a cached version folder while sessions run: `.in_use/<pid>` per session
// (the folder made by the first one, removed by the last) and `.orphaned_at`.
void addRuntimeMarkers(const FakeHome& home, const fs::path& version, std::string_view pid)
{
    // Mirrors a session's marker file, which is named after its process id and repeats that id in
    // its content.
    home.write(fs::relative(version / ".in_use" / pid, home.path()).string(),
        fmt::format(R"({{"pid":{},"procStart":"8812"}})", pid));
    home.write(fs::relative(version / ".orphaned_at", home.path()).string(), "1797659230992");
}

TEST_F(PluginActionManagerTest, ClaudesRuntimeMarkersComingAndGoingAreNoChangeOfEvidence)
{
    const auto manager = makeManager();
    // Scanned once, before any marker exists, and used for each plan below. Prepare must therefore
    // also accept an entry whose version folder has gained or lost markers since the scan.
    const auto entry = scanned("Claude:tools:fmt");
    // Runs a change in the gap between preview and apply and returns the final status or the
    // sentence of a refusal, so that one comparison covers both.
    const auto applied = [&](const std::function<void()>& between) {
        const auto plan = manager->prepare(entry, PluginAction::disable, registration("user"));
        if (!plan)
            return sentence(plan);
        between();
        const auto receipt = manager->apply(plan->id);
        return receipt ? receipt->status : sentence(receipt);
    };
    const std::string completed = "Owner command completed · rescan required";
    // A session starts (the first since a sweep), another joins, then both end.
    EXPECT_EQ(applied([&] { addRuntimeMarkers(home, version, "4242"); }), completed);
    EXPECT_EQ(
        applied([&] { home.write(fs::relative(version / ".in_use/4343", home.path()).string(), "{}"); }), completed);
    // Here the markers are present at prepare and gone at apply, the reverse of the first step.
    EXPECT_EQ(applied([&] {
        fs::remove_all(version / ".in_use");
        fs::remove(version / ".orphaned_at");
    }),
        completed);

    // In Codex's cache the same names are plugin content.
    const auto plan = manager->prepare(scanned("Codex:tools:fmt"), PluginAction::uninstall, std::nullopt);
    ASSERT_TRUE(plan) << sentence(plan);
    // The plan was made without these files, so they count as added content and the removal is
    // refused.
    addRuntimeMarkers(home, home / ".codex/plugins/cache/tools/fmt/1.0", "4242");
    EXPECT_EQ(sentence(manager->apply(plan->id)), evidenceChanged);
}

TEST_F(PluginActionManagerTest, AnyChangeOfAClaudePluginsContentStillRefuses)
{
    // A file in a subfolder, for the case that changes content below the top level.
    home.write(".claude/plugins/cache/tools/fmt/1.0/scripts/run.sh", "echo");
    // Both markers exist from the start, so that later cases can swap each for something else of
    // the same name.
    addRuntimeMarkers(home, version, "4242");
    const auto file = [&](std::string_view relative) { return fs::relative(version / relative, home.path()).string(); };
    struct Case {
        std::string name;
        std::function<void()> change;
    };
    // The cases run in this order and build on one another: the first renames README.md to
    // NOTES.md, which the third overwrites and the sixth links to. Moving or removing one can
    // break those after it.
    const std::vector<Case> cases {
        // Same sizes, same skills: only the folder's entries tell.
        {"a file renamed", [&] { fs::rename(version / "README.md", version / "NOTES.md"); }},
        {"an empty file added", [&] { home.write(file("EMPTY")); }},
        {"a file replaced by one of the same size",
            [&] {
                // "new" is as long as the "fmt" it replaces, three bytes, and the rename puts it
                // under the old name. Name and size stay the same, so something else about the
                // file has to give it away.
                home.write(file("next"), "new");
                fs::rename(version / "next", version / "NOTES.md");
            }},
        {"a nested file grown", [&] { home.write(file("scripts/run.sh"), "echo more"); }},
        {"a marker's name taken by a plain file",
            [&] {
                // The exemption is for a folder of this name. An empty file in its place is plugin
                // content, or a change could hide behind the name.
                fs::remove_all(version / ".in_use");
                home.write(file(".in_use"));
            }},
        {"a marker's name taken by a link",
            [&] {
                // Likewise .orphaned_at is exempt only as a real file: a link of that name could
                // lead to content that is then never compared.
                fs::remove(version / ".orphaned_at");
                home.symlink(file(".orphaned_at"), version / "NOTES.md");
            }},
        {"a folder named like the marker further down", [&] { home.write(file("scripts/.in_use/1"), "{}"); }},
    };
    const auto manager = makeManager();
    for (const auto& item : cases) {
        // Scans and prepares anew for each case, as the changes are not undone. The plan thus
        // starts from what the earlier cases left, and only this case's change lies between it and
        // apply.
        const auto plan = manager->prepare(scanned("Claude:tools:fmt"), PluginAction::disable, registration("user"));
        ASSERT_TRUE(plan) << item.name << ": " << sentence(plan);
        item.change();
        EXPECT_EQ(sentence(manager->apply(plan->id)), evidenceChanged) << item.name;
    }
    EXPECT_FALSE(fs::exists(record)); // nothing ran
}

// Needed for text of more than one byte, which the std::string constructor with a count cannot
// repeat: U+0301 takes two bytes in UTF-8.
std::string repeated(std::string_view text, int count)
{
    std::string result;
    for (int index = 0; index < count; ++index)
        result += text;
    return result;
}

// An action counts as a completed no-op when the tool's whole output is one JSON object whose
// top-level alreadyInGoalState is the boolean true, whether the exit code is 0 or 1. In the other
// cases the exit code decides.
TEST_F(PluginActionManagerTest, OnlyTheToolsOwnAnswerTellsThatNothingHadToChange)
{
    // The backslashes reach the tool's output as they stand, since this is a raw string; the
    // quotes around the key appear plain only once the JSON is parsed.
    const std::string answer = R"({"command":"enable","outcome":"failed","plugin":"fmt@tools","scope":"user",)"
                               R"("message":"Plugin \"fmt@tools\" is already enabled at user scope",)"
                               R"("failureCode":"already_in_goal_state","alreadyInGoalState":true})";
    const std::string failed = "Owner command failed (exit 1) · recheck before retrying";
    struct Case {
        std::string name;
        std::string mode;
        std::string output;
        std::string status;
    };
    // The message is shown only if it suits a one-line status. 400 letters are cut to 300 and an
    // ellipsis. The escaped \n in the raw string becomes a line break only when the JSON is
    // decoded, so the check must look at the decoded text. An "a" with 2000 accents is one visible
    // letter but 4001 bytes, so counting visible letters would let it through.
    const std::vector<Case> cases {
        {"already in the goal state", "print:1", answer + "\n",
            "Owner command completed · rescan required · no change: Plugin \"fmt@tools\" is already enabled at "
            "user scope"},
        {"already, with a completed exit", "print:0", answer,
            "Owner command completed · rescan required · no change: Plugin \"fmt@tools\" is already enabled at "
            "user scope"},
        {"already, without a message", "print:1", R"({"outcome":"failed","alreadyInGoalState":true})",
            "Owner command completed · rescan required · no change"},
        {"already, with a message holding a line break", "print:1",
            R"({"alreadyInGoalState":true,"message":"Enabled\nVerified: yes"})",
            "Owner command completed · rescan required · no change"},
        {"already, with a long message", "print:1",
            R"({"alreadyInGoalState":true,"message":")" + std::string(400, 'x') + R"("})",
            "Owner command completed · rescan required · no change: " + std::string(300, 'x') + "…"},
        {"already, with marks stacked on one letter", "print:1",
            R"({"alreadyInGoalState":true,"message":"a)" + repeated("\u0301", 2000) + R"("})",
            "Owner command completed · rescan required · no change"},
        {"a plain failure", "print:1",
            R"({"outcome":"failed","message":"Plugin not found","failureCode":"not_installed"})", failed},
        {"not in the goal state", "print:1", R"({"alreadyInGoalState":false,"message":"no"})", failed},
        {"the flag as text", "print:1", R"({"alreadyInGoalState":"true","message":"no"})", failed},
        {"the flag nested", "print:1", R"({"detail":{"alreadyInGoalState":true}})", failed},
        {"more than the one line", "print:1", "warning: slow disk\n" + answer + "\n", failed},
        {"not JSON", "print:1", "alreadyInGoalState: true\n", failed},
        {"no answer", "print:1", "", failed},
        {"a completion", "print:0", R"({"outcome":"ok","message":"Successfully enabled plugin: fmt"})",
            "Owner command completed · rescan required"},
    };
    for (const auto& item : cases) {
        environment["FAKE_OWNER_MODE"] = item.mode;
        // Set for each case, the empty one included, so no output is left over from the case
        // before.
        environment["FAKE_OWNER_OUTPUT"] = item.output;
        const auto manager = makeManager();
        const auto plan = manager->prepare(scanned("Claude:tools:fmt"), PluginAction::enable, registration("user"));
        ASSERT_TRUE(plan) << sentence(plan);
        const auto receipt = manager->apply(plan->id);
        ASSERT_TRUE(receipt) << item.name << ": " << sentence(receipt);
        EXPECT_EQ(receipt->status, item.status) << item.name;
    }
}

TEST_F(PluginActionManagerTest, TheOwnerToolHasNoTerminalToAskOn)
{
    // The tool tries /dev/tty, the way a login prompt reaches the user even when its standard
    // descriptors are redirected. The terminal test below selects this test by its full name, so
    // renaming it means changing the filter there.
    environment["FAKE_OWNER_MODE"] = "prompt";
    const auto manager = makeManager();
    const auto plan = manager->prepare(scanned("Claude:tools:fmt"), PluginAction::enable, registration("user"));
    ASSERT_TRUE(plan) << sentence(plan);
    const auto receipt = manager->apply(plan->id);
    ASSERT_TRUE(receipt) << sentence(receipt);
    // It could not open /dev/tty, so it gave up at once instead of waiting for an answer.
    EXPECT_EQ(receipt->status, "Owner command failed (exit 1) · recheck before retrying");
    const auto lines = recordedLines();
    // The last three lines are taken from the end, so the check does not depend on how many
    // arguments came before them.
    ASSERT_GE(lines.size(), 14u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
        (std::vector<std::string> {"session=own", "terminal=none", "prompt=No such device or address"}));
}

// The test above, run by this executable on a terminal of its own, as when the application is started
// from a terminal: the tool must not reach it.
TEST(PluginActionManagerFromATerminalTest, TheOwnerToolCannotAskOnTheApplicationsTerminal)
{
    int master = -1;
    int slave = -1;
    // Creates the pair: what is written to the slave side can be read from the master, which
    // serves as the screen here.
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    const FileDescriptor masterEnd(master);
    // Not const, unlike the master's owner, because this side has to be closed early, right after
    // the launch.
    FileDescriptor slaveEnd(slave);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    ContainedLaunch launch;
    // The path of the running test binary, read from /proc, so the test works wherever it was
    // built or started.
    launch.executable = fs::read_symlink("/proc/self/exe");
    // Limits the run to one test, which also keeps it from starting this one again. Colour is off
    // because its codes would split the "[  PASSED  ] 1 test." line looked for below.
    launch.arguments = {"--gtest_filter=PluginActionManagerTest.TheOwnerToolHasNoTerminalToAskOn", "--gtest_color=no"};
    launch.environment = currentProcessEnvironment();
    // The slave side becomes the run's input, and terminalSession asks for a session on that
    // terminal. Without a terminal to inherit, the inner test would pass even if the manager did
    // nothing to detach the tool.
    launch.standardInput = slave;
    launch.terminalSession = true;
    // This test executable, unlike an outside tool, may carry a sanitizer's shadow memory.
    launch.memoryLimit = std::numeric_limits<std::size_t>::max();
    auto child = ContainedChild::launch(launch);
    // This process must give up its copy of the slave side. While one is open anywhere, the master
    // does not report the end, and the loop below would sit out its full timeout.
    slaveEnd.reset();
    ASSERT_TRUE(child.has_value()) << child.error();

    // Everything the run writes, until its end closes the terminal's last other side.
    std::string screen;
    while (true) {
        pollfd waiting {master, POLLIN, 0};
        // Waits up to 120 seconds for the next output, not for the whole run, and gives up on a
        // timeout or an error so that a stuck child cannot hang the suite.
        if (::poll(&waiting, 1, 120'000) <= 0)
            break;
        char buffer[4096];
        // On Linux, reading the master fails with EIO once the last slave side is closed, so an
        // error is the normal way out. An interrupted read is tried again.
        const ssize_t count = ::read(master, buffer, sizeof buffer);
        if (count > 0)
            screen.append(buffer, static_cast<std::size_t>(count));
        else if (count == 0 || errno != EINTR)
            break; // EIO: the run has ended
    }
    // Also reached after a timeout, when the child may still be running.
    child->stop();
    // The count matters: a filter that matches nothing would also end without failures, but would
    // report 0 tests.
    EXPECT_NE(screen.find("[  PASSED  ] 1 test."), std::string::npos) << screen;
    // "Password" begins the fake tool's question, which would show up here had it reached this
    // terminal.
    EXPECT_EQ(screen.find("Password"), std::string::npos) << screen;
}

} // namespace

namespace {

// The pinned Claude Code, offline: it builds the home itself from a local marketplace and carries
// out the actions.
class PluginActionManagerWithClaudeCodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without the tools folder the test is skipped and not failed, so the suite still runs on
        // a machine that lacks Claude Code.
        const char* tools = std::getenv("FERROWIND_TOOLS_DIR");
        if (tools == nullptr || !fs::exists(fs::path(tools) / ".bin/claude"))
            GTEST_SKIP() << "The pinned Claude Code is not installed (FERROWIND_TOOLS_DIR).";
        // Resolves the link in .bin, so that later uses name the real file.
        claude = fs::canonical(fs::path(tools) / ".bin/claude");
        // Serves both the setup commands and the manager under test, so both work on the same
        // home. Updates and extra traffic are turned off, as the test must not depend on the
        // network.
        environment = {
            {"HOME", home.path().string()},
            {"PATH", "/usr/bin:/bin"},
            {"CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1"},
            {"DISABLE_AUTOUPDATER", "1"},
        };
        // The plugin's source is a path relative to the marketplace folder, so installing it needs
        // no download. The marketplace's name, local, is the part after the @ in fmt@local.
        home.write("market/.claude-plugin/marketplace.json",
            R"({"name":"local","owner":{"name":"Tester"},"plugins":[)"
            R"({"name":"fmt","source":"./plugins/fmt","description":"Formats code","version":"1.0.0"}]})");
        home.write("market/plugins/fmt/.claude-plugin/plugin.json",
            R"({"name":"fmt","version":"1.0.0","description":"Formats code"})");
        home.write("market/plugins/fmt/skills/fmt/SKILL.md", "---\nname: fmt\ndescription: Format\n---\nFormat.\n");
        // The marketplace has to be added first, because the install looks the plugin up there. A
        // fatal failure here also keeps the test body from running on a half-built home.
        ASSERT_EQ(claudeCode({"plugin", "marketplace", "add", (home / "market").string()}), 0);
        ASSERT_EQ(claudeCode({"plugin", "install", "fmt@local"}), 0);
        // The manager searches ~/.local/bin and not PATH, so the tool is linked there; the setup
        // commands call it by its own path.
        home.symlink(".local/bin/claude", claude);
    }

    // Runs the real tool in the fake home and returns its exit status, or -1 when there is no
    // result to take one from, so that comparing with 0 also catches a command that never ran.
    int claudeCode(std::vector<std::string> arguments) const
    {
        const auto result = runProcess(ProcessRequest {
            .executable = claude,
            .arguments = std::move(arguments),
            .workingFolder = home.path(),
            .environment = environment,
            .deadline = 60s,
            .standardOutput = StandardOutput::discarded,
        });
        return result ? result->exitStatus : -1;
    }

    // Scans again on each call, because the actions change the settings that an entry reports.
    PluginInventoryEntry entry() const
    {
        const auto snapshot = PluginInventory::scan(home.path(), std::nullopt, {});
        EXPECT_TRUE(snapshot.has_value());
        for (const auto& item : snapshot->entries)
            if (item.id() == "Claude:local:fmt")
                return item;
        ADD_FAILURE() << "no entry Claude:local:fmt";
        return {};
    }

    FakeHome home;
    fs::path claude;
    ProcessEnvironment environment;
};

TEST_F(PluginActionManagerWithClaudeCodeTest, ActionsAtUserScopeWhileSessionsComeAndGo)
{
    // With no system folders given, the link in the fake home is the only place where the tool can
    // be found.
    PluginActionManager manager(home.path(), home / ".local/share/Ferrowind/PluginHistory",
        PluginActionManager::TestHooks {.environment = environment, .systemToolFolders = {}});
    const auto installed = entry();
    // The steps below take the first version and the first registration, so there must be exactly
    // one of each.
    ASSERT_EQ(installed.versions.size(), 1u);
    ASSERT_EQ(installed.registrations.size(), 1u);
    ASSERT_EQ(installed.settingLabel(), "Enabled in checked settings");
    const fs::path version = installed.versions.front().path;
    // Uses a fresh entry for each plan but the registration from the first scan, which must still
    // be listed after each action. The change passed in runs between preview and apply.
    const auto applied = [&](PluginAction action, const std::function<void()>& between) {
        const auto plan = manager.prepare(entry(), action, installed.registrations.front());
        if (!plan)
            return sentence(plan);
        between();
        const auto receipt = manager.apply(plan->id);
        return receipt ? receipt->status : sentence(receipt);
    };
    const std::string completed = "Owner command completed · rescan required";

    // Enabling what is enabled: Claude Code says so in its answer, a completed no-op.
    EXPECT_EQ(applied(PluginAction::enable, [] {}),
        "Owner command completed · rescan required · no change: Plugin \"fmt@local\" is already enabled at user "
        "scope");
    // A session starts between preview and apply, then ends between the next two.
    EXPECT_EQ(applied(PluginAction::disable, [&] { addRuntimeMarkers(home, version, "4242"); }), completed);
    // Checks the effect in the settings that Claude Code wrote itself, and not just the status of
    // the receipt.
    EXPECT_EQ(entry().settingLabel(), "Disabled in checked settings");
    // The markers from the previous step are on disk when the plan is made and gone when it is
    // applied. The plugin is disabled at this point, so this enable is a real change and the
    // status carries no "no change".
    EXPECT_EQ(applied(PluginAction::enable,
                  [&] {
                      fs::remove_all(version / ".in_use");
                      fs::remove(version / ".orphaned_at");
                  }),
        completed);
    EXPECT_EQ(entry().settingLabel(), "Enabled in checked settings");
    // A change of the plugin's own files still refuses.
    EXPECT_EQ(
        applied(PluginAction::disable, [&] { fs::rename(version / "skills", version / "skill"); }), evidenceChanged);
}

} // namespace
