/*
 * Checks AgentActivityFiles::scan against throwaway home folders: which files a runtime counts,
 * how they are ordered and capped, and which status sentence and partial flag come with each
 * outcome. Tests build a tree under a FakeHome, give files known modification times with writeAt,
 * scan, and compare paths relative to the scanned root. writeAt and instantAt count seconds from
 * the same base, so the expected order does not depend on when the tests run. The last two tests
 * replace the folder reader through AgentActivityScanOptions, so that one folder hangs or fails
 * while the others are listed as usual.
 */
#include "ContextCore/Usage/AgentActivityFiles.h"

#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace ContextCore;
using ContextCore::Testing::FakeHome;
namespace fs = std::filesystem;

namespace {

// An entry budget well above the largest tree here (250 files in 13 folders), so only the test
// that passes its own limit ever meets one.
constexpr std::int64_t screenLimit = 12000;

// Writes an empty file with its modification time `seconds` after 2025-01-01T00:00:00Z.
fs::path writeAt(const FakeHome& home, std::string_view relative, std::int64_t seconds)
{
    const auto path = home.write(relative);
    // utimensat takes the access time first and the modification time second; UTIME_OMIT leaves
    // the access time alone.
    const timespec times[2] = {{0, UTIME_OMIT}, {1'735'689'600 + seconds, 0}};
    EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    return path;
}

Instant instantAt(std::int64_t seconds)
{
    // Must use the same base as writeAt: instantAt(50) equals the time of a file written with 50,
    // to the nanosecond.
    return Instant {std::chrono::seconds(1'735'689'600 + seconds)};
}

// Paths relative to the scanned root, in the result's order.
std::vector<std::string> relativePaths(const AgentActivityFiles& result)
{
    std::vector<std::string> paths;
    // Works on the path text alone, so the files need not exist any more, but each path has to lie
    // below result.root.
    for (const auto& file : result.files)
        paths.push_back(fs::path(file.path).lexically_relative(result.root).string());
    return paths;
}

TEST(AgentActivityFiles, MissingDanglingLinkedAndUnlistableRoots)
{
    FakeHome home;
    // Nothing at all.
    auto missing = AgentActivityFiles::scan(AgentRuntime::codex, home.path(), screenLimit);
    // The root is filled in even when the folder is missing, so a caller can say where it looked.
    EXPECT_EQ(missing.root, (home / ".codex/sessions").string());
    EXPECT_EQ(missing.status, "No local activity folder found");
    EXPECT_FALSE(missing.partial);
    EXPECT_TRUE(missing.files.empty());
    EXPECT_EQ(missing.runtime, AgentRuntime::codex);

    // A dangling link counts as nothing there.
    home.mkdir(".claude");
    // The target is never created, so the link exists but resolves to nothing.
    home.symlink(".claude/projects", home / "gone");
    auto dangling = AgentActivityFiles::scan(AgentRuntime::claude, home.path(), screenLimit);
    EXPECT_EQ(dangling.status, "No local activity folder found");
    EXPECT_FALSE(dangling.partial);

    // A link to a real folder full of logs is not walked.
    writeAt(home, "real/sessions/a.jsonl", 1);
    home.mkdir(".grok");
    home.symlink(".grok/sessions", home / "real/sessions");
    auto linked = AgentActivityFiles::scan(AgentRuntime::grok, home.path(), screenLimit);
    EXPECT_EQ(linked.status, "Linked activity root not scanned");
    // Partial, unlike the missing folder: something is there that the scan chose not to look at.
    EXPECT_TRUE(linked.partial);
    EXPECT_TRUE(linked.files.empty());
    // The root stays the path of the link and is not replaced by its target.
    EXPECT_EQ(linked.root, (home / ".grok/sessions").string());

    // A regular file where the folder should be cannot be listed (root ignores chmod 000, so a file
    // stands in for an unreadable folder).
    home.write(".local/share/devin/cli/transcripts", "not a folder");
    auto unlistable = AgentActivityFiles::scan(AgentRuntime::devin, home.path(), screenLimit);
    EXPECT_EQ(unlistable.status, "Local activity folder is unreadable");
    EXPECT_TRUE(unlistable.partial);
    EXPECT_TRUE(unlistable.files.empty());

    // An empty folder: a finished walk with nothing found.
    home.mkdir(".cursor/projects");
    auto empty = AgentActivityFiles::scan(AgentRuntime::cursor, home.path(), screenLimit);
    EXPECT_EQ(empty.status, "No matching activity files found");
    EXPECT_FALSE(empty.partial);
}

TEST(AgentActivityFiles, KeepsTheTwoHundredNewestOfTwoHundredFifty)
{
    FakeHome home;
    // The index is both the name and the time, so file 249 is the newest. Spreading the files over
    // twelve folders makes the cap apply to the whole result and not to one folder: 249 % 12 + 1
    // puts the newest in folder 10.
    for (int index = 0; index < 250; ++index)
        writeAt(home, fmt::format(".codex/sessions/2025/{:02}/rollout-{:03}.jsonl", index % 12 + 1, index), index);
    const auto result = AgentActivityFiles::scan(AgentRuntime::codex, home.path(), screenLimit);
    EXPECT_EQ(result.status, "Local activity files found");
    EXPECT_TRUE(result.partial);
    ASSERT_EQ(result.files.size(), 200U);
    EXPECT_EQ(result.files.front().modified, instantAt(249));
    // Files 0 to 49 are the 50 oldest and drop out, which leaves 50 as the last one kept.
    EXPECT_EQ(result.files.back().modified, instantAt(50));
    EXPECT_TRUE(std::ranges::is_sorted(result.files, std::ranges::greater {}, &AgentActivityFile::modified));
    EXPECT_EQ(relativePaths(result).front(), "2025/10/rollout-249.jsonl");

    // Exactly 200 is complete.
    FakeHome exact;
    // The partial flag means that files were dropped, not that the list is full.
    for (int index = 0; index < 200; ++index)
        writeAt(exact, fmt::format(".codex/sessions/r{:03}.jsonl", index), index);
    const auto complete = AgentActivityFiles::scan(AgentRuntime::codex, exact.path(), screenLimit);
    EXPECT_EQ(complete.status, "Local activity files found");
    EXPECT_FALSE(complete.partial);
    EXPECT_EQ(complete.files.size(), 200U);
}

TEST(AgentActivityFiles, EachRuntimeCountsOnlyItsOwnFiles)
{
    FakeHome home;
    // The names probe the edges of the rules: an extension in capitals, a bare "jsonl" without a
    // dot, a history file, and a folder that differs from agent-transcripts by one letter.
    const std::vector<std::string> names {"a.jsonl", "b.JSONL", "c.json", "d.txt", "prompt_history.jsonl",
        "history.json", "agent-transcripts/e.txt", "agent-transcripts/f.jsonl", "agent-transcripts/g.md",
        "p/agent-transcripts/h.txt", "agent-transcriptsx/i.txt", "jsonl"};
    for (const auto runtime : allAgentRuntimes) {
        for (const auto& name : names)
            writeAt(home, fmt::format("{}/{}", AgentActivityFiles::activityFolder(runtime), name), 1);
    }
    const auto scanned = [&](AgentRuntime runtime) {
        auto result = AgentActivityFiles::scan(runtime, home.path(), screenLimit);
        EXPECT_EQ(result.status, "Local activity files found");
        EXPECT_FALSE(result.partial);
        auto paths = relativePaths(result);
        // All files share one time and their order is not the subject here, so they are sorted by
        // name for the comparison.
        std::ranges::sort(paths);
        return paths;
    };
    EXPECT_EQ(scanned(AgentRuntime::codex),
        (std::vector<std::string> {"a.jsonl", "agent-transcripts/f.jsonl", "prompt_history.jsonl"}));
    EXPECT_EQ(scanned(AgentRuntime::claude),
        (std::vector<std::string> {"a.jsonl", "agent-transcripts/f.jsonl", "prompt_history.jsonl"}));
    // Here the folder decides: .txt and .jsonl count below a folder named exactly
    // agent-transcripts, at the root or deeper, while a.jsonl outside it and g.md inside it do
    // not.
    EXPECT_EQ(scanned(AgentRuntime::cursor),
        (std::vector<std::string> {
            "agent-transcripts/e.txt", "agent-transcripts/f.jsonl", "p/agent-transcripts/h.txt"}));
    EXPECT_EQ(scanned(AgentRuntime::devin), (std::vector<std::string> {"c.json", "history.json"}));
    // Both extensions count, but prompt_history.jsonl is left out although history.json stays.
    EXPECT_EQ(scanned(AgentRuntime::grok),
        (std::vector<std::string> {"a.jsonl", "agent-transcripts/f.jsonl", "c.json", "history.json"}));
}

TEST(AgentActivityFiles, PrunesHiddenNamedDeepAndLinkedEntries)
{
    FakeHome home;
    const std::string root = ".codex/sessions";
    const auto at = [&](std::string_view relative) { return fmt::format("{}/{}", root, relative); };
    // Times rise in the order of writing, so the kept files come back in reverse: level7 (6),
    // memoryx (5), top (1).
    writeAt(home, at("top.jsonl"), 1);
    writeAt(home, at(".hidden.jsonl"), 2);
    writeAt(home, at(".hidden/inside.jsonl"), 3);
    // Placed below x to show that these names are pruned away from the root too; memoryx next
    // shows that the whole name has to match.
    for (const auto* name : {"mcps", "canvases", "memory", "tool-results", "node_modules"})
        writeAt(home, at(fmt::format("x/{}/pruned.jsonl", name)), 4);
    writeAt(home, at("x/memoryx/kept.jsonl"), 5);
    // Files directly in the root are at level 1: level 7 is the deepest found.
    writeAt(home, at("1/2/3/4/5/6/level7.jsonl"), 6);
    // Folder 7 itself sits at level 7, so its files would be at level 8 and are left out.
    writeAt(home, at("1/2/3/4/5/6/7/level8.jsonl"), 7);
    writeAt(home, at("1/2/3/4/5/6/7/8/level9.jsonl"), 8);
    home.symlink(at("link.jsonl"), home / at("top.jsonl"));
    home.symlink(at("linked-folder"), home / "outside");
    // Written after the link to its folder, so the link is not dangling when the scan meets it.
    writeAt(home, "outside/elsewhere.jsonl", 9);
    // A matching name is not enough, the entry has to be a regular file. Asserted, because without
    // the pipe the test would prove nothing about it.
    ASSERT_EQ(::mkfifo((home / at("pipe.jsonl")).c_str(), 0600), 0);

    const auto result = AgentActivityFiles::scan(AgentRuntime::codex, home.path(), screenLimit);
    EXPECT_EQ(result.status, "Local activity files found");
    // Leaving entries out by rule is not a cut-off scan, so the result still counts as complete.
    EXPECT_FALSE(result.partial);
    EXPECT_EQ(relativePaths(result),
        (std::vector<std::string> {"1/2/3/4/5/6/level7.jsonl", "x/memoryx/kept.jsonl", "top.jsonl"}));
}

TEST(AgentActivityFiles, EntryLimitStopsEarlyButKeepsWhatWasFound)
{
    FakeHome home;
    writeAt(home, ".claude/projects/a.jsonl", 1);
    writeAt(home, ".claude/projects/b.jsonl", 2);
    writeAt(home, ".claude/projects/.hidden", 3);

    const auto one = AgentActivityFiles::scan(AgentRuntime::claude, home.path(), 1);
    EXPECT_EQ(one.status, "Partial local activity scan");
    EXPECT_TRUE(one.partial);
    // b.jsonl is newer, yet a.jsonl is the one found: the limit cuts the walk in name order,
    // before the files are sorted by time.
    EXPECT_EQ(relativePaths(one), (std::vector<std::string> {"a.jsonl"}));

    // Hidden entries cost nothing: two visible entries fit a limit of two.
    const auto two = AgentActivityFiles::scan(AgentRuntime::claude, home.path(), 2);
    EXPECT_EQ(two.status, "Local activity files found");
    EXPECT_FALSE(two.partial);
    EXPECT_EQ(relativePaths(two), (std::vector<std::string> {"b.jsonl", "a.jsonl"}));

    // A folder is an entry too; its pruned contents are not.
    writeAt(home, ".claude/projects/node_modules/c.jsonl", 4);
    // The three entries are a.jsonl, b.jsonl and node_modules; c.jsonl inside it is never counted,
    // so three is enough and two is not.
    EXPECT_EQ(AgentActivityFiles::scan(AgentRuntime::claude, home.path(), 3).status, "Local activity files found");
    EXPECT_EQ(AgentActivityFiles::scan(AgentRuntime::claude, home.path(), 2).status, "Partial local activity scan");
    EXPECT_EQ(AgentActivityFiles::scan(AgentRuntime::claude, home.path(), 0).files.size(), 0U);
}

TEST(AgentActivityFiles, EqualTimesKeepTheListingOrder)
{
    FakeHome home;
    // Created out of order, so that the order of creation cannot pass for the order of the
    // listing.
    for (const auto* name : {"b/2.jsonl", "a/9.jsonl", "b/1.jsonl", "c.jsonl", "a/0.jsonl"})
        writeAt(home, fmt::format(".grok/sessions/{}", name), 100);
    writeAt(home, ".grok/sessions/z.json", 200);
    const auto result = AgentActivityFiles::scan(AgentRuntime::grok, home.path(), screenLimit);
    // z.json leads by its time. The ties follow in path order, with the files of a and b ahead of
    // c.jsonl.
    EXPECT_EQ(relativePaths(result),
        (std::vector<std::string> {"z.json", "a/0.jsonl", "a/9.jsonl", "b/1.jsonl", "b/2.jsonl", "c.jsonl"}));
}

TEST(AgentActivityFiles, CancellationStopsBeforeTheFirstEntry)
{
    FakeHome home;
    writeAt(home, ".codex/sessions/a.jsonl", 1);
    std::stop_source source;
    // Requested before the scan starts, so even the one file present must not be reported.
    source.request_stop();
    const auto result = AgentActivityFiles::scan(AgentRuntime::codex, home.path(), screenLimit, source.get_token());
    EXPECT_EQ(result.status, "Partial local activity scan");
    EXPECT_TRUE(result.partial);
    EXPECT_TRUE(result.files.empty());
}

// A listing that blocks until the test lets it go, as a folder on a dead network mount would. The
// state is shared with the reader, which a worker thread may still be leaving after the test ends.
class HangingListing {
public:
    // Lets a waiting reader go even when a test leaves early, so no thread stays blocked for good.
    ~HangingListing() { release(); }

    BoundedDirectoryReader::TypedReader reader(fs::path hungFolder) const
    {
        // The lambda holds its own reference to the state, so the mutex and the condition stay
        // valid for a worker that outlives this object.
        return [state = state_, hungFolder](const fs::path& folder) {
            if (folder == hungFolder) {
                std::unique_lock lock(state->mutex);
                // The predicate covers spurious wakeups and a release that came before the wait:
                // once released, later listings pass straight through.
                state->changed.wait(lock, [&state] { return state->released; });
            }
            return BoundedDirectoryReader::typedReader(folder);
        };
    }

    void release() const
    {
        {
            // Set under the mutex, so a reader cannot check the flag, miss the change and then
            // sleep through the notification.
            std::lock_guard lock(state_->mutex);
            state_->released = true;
        }
        state_->changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool released = false;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

TEST(AgentActivityFiles, AHungListingEndsAtTheDeadlineWithEarlierFiles)
{
    FakeHome home;
    writeAt(home, ".codex/sessions/a/early.jsonl", 1);
    writeAt(home, ".codex/sessions/b/hung.jsonl", 2);
    // The newest file, so it would come first if the walk got past b; its absence shows that the
    // deadline ended the whole scan.
    writeAt(home, ".codex/sessions/c/late.jsonl", 3);
    HangingListing hanging;
    const AgentActivityScanOptions options {.deadlineSeconds = 0.3, .read = hanging.reader(home / ".codex/sessions/b")};

    // Without the bounded listing this would wait for the release below, which never comes first.
    const auto result = AgentActivityFiles::scan(AgentRuntime::codex, home.path(), screenLimit, {}, options);
    hanging.release();
    EXPECT_EQ(result.status, "Partial local activity scan");
    EXPECT_TRUE(result.partial);
    EXPECT_EQ(relativePaths(result), (std::vector<std::string> {"a/early.jsonl"}));
}

TEST(AgentActivityFiles, AFailedSubfolderListingMarksThePartialScanAndGoesOn)
{
    FakeHome home;
    writeAt(home, ".codex/sessions/a/early.jsonl", 1);
    writeAt(home, ".codex/sessions/b/refused.jsonl", 2);
    writeAt(home, ".codex/sessions/c/late.jsonl", 3);
    const auto refused = home / ".codex/sessions/b";
    // Only the reader is replaced; the other options keep their defaults.
    const AgentActivityScanOptions options {
        .read = [refused](const fs::path& folder) -> BoundedDirectoryReader::TypedListing {
            if (folder == refused)
                return std::unexpected(SkillManagementError {"refused"});
            return BoundedDirectoryReader::typedReader(folder);
        }};
    const auto result = AgentActivityFiles::scan(AgentRuntime::codex, home.path(), screenLimit, {}, options);
    EXPECT_EQ(result.status, "Partial local activity scan");
    EXPECT_TRUE(result.partial);
    // Only the files of b are missing. Unlike the hung folder above, a refused one does not end
    // the walk, so c is still listed.
    EXPECT_EQ(relativePaths(result), (std::vector<std::string> {"c/late.jsonl", "a/early.jsonl"}));
}

} // namespace
