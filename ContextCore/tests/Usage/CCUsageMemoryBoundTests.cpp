#include "ContextCore/Usage/CCUsageMemoryBound.h"

#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <memory>
#include <string>
#include <utility>

using namespace ContextCore;
using Testing::FakeHome;
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t MiB = std::uint64_t {1} << 20;
constexpr std::uint64_t GiB = std::uint64_t {1} << 30;

} // namespace

TEST(CCUsageMemoryBoundTests, TheLimitGrowsWithTheLogsUpToHalfTheMachine)
{
    struct Case {
        const char* name;
        std::uint64_t physicalMemory;
        std::optional<std::uint64_t> logBytes;
        std::uint64_t limit;
    };
    const Case cases[] = {
        {"no logs", 24 * GiB, 0, 512 * MiB},
        {"one byte", 24 * GiB, 1, 512 * MiB + 2},
        // The volume that a fixed 4 GiB refused: 6.4 GB of logs.
        {"6.4 GB", 32 * GiB, 6'400'000'000, 512 * MiB + 12'800'000'000},
        {"6.4 GB on 24 GiB", 24 * GiB, 6'400'000'000, 12 * GiB},
        {"just below half", 24 * GiB, (12 * GiB - 512 * MiB) / 2 - 1, 12 * GiB - 2},
        {"at half", 24 * GiB, (12 * GiB - 512 * MiB) / 2, 12 * GiB},
        {"past half", 24 * GiB, 100 * GiB, 12 * GiB},
        {"a small machine", 512 * MiB, 0, 256 * MiB},
        {"unknown machine", 0, 100 * GiB, 512 * MiB + 200 * GiB},
        {"so much it overflows", 0, UINT64_MAX / 2 + 1, SIZE_MAX},
        // Unmeasured logs: the whole share, or the fixed bound where the machine's size is unknown.
        {"unmeasured", 24 * GiB, std::nullopt, 12 * GiB},
        {"unmeasured, unknown machine", 0, std::nullopt, defaultMemoryLimit},
    };
    // 256 MiB for the tool and 16 MiB for each of its 16 threads.
    for (const auto& [name, physicalMemory, logBytes, limit] : cases) {
        const CCUsageMemoryBound bound {.processors = 16, .physicalMemory = physicalMemory};
        EXPECT_EQ(bound.limit(logBytes), limit) << name;
    }
    EXPECT_EQ(CCUsageMemoryBound {}.base, 256 * MiB);
    EXPECT_EQ(CCUsageMemoryBound {}.perProcessor, 16 * MiB);
    EXPECT_EQ(CCUsageMemoryBound {}.bytesPerLogByte, 2u);

    // The threads' share follows the processors; none known counts as one.
    for (const auto& [processors, limit] :
        {std::pair {0U, 272 * MiB}, {1U, 272 * MiB}, {2U, 288 * MiB}, {64U, 1280 * MiB}})
        EXPECT_EQ((CCUsageMemoryBound {.processors = processors}.limit(0)), limit) << processors;

    EXPECT_GT(CCUsageMemoryBound::currentPhysicalMemory(), 0u);
    cpu_set_t set;
    ASSERT_EQ(::sched_getaffinity(0, sizeof set, &set), 0);
    EXPECT_EQ(CCUsageMemoryBound::currentProcessors(), static_cast<unsigned>(CPU_COUNT(&set)));
}

TEST(CCUsageMemoryBoundTests, TheLogFoldersFollowTheToolsSettings)
{
    FakeHome home;
    const auto h = home.path();
    EXPECT_EQ(CCUsageMemoryBound::logFolders(h, {}),
        (std::vector<fs::path> {h / ".config/claude/projects", h / ".claude/projects", h / ".codex/sessions",
            h / ".codex/archived_sessions", h / ".grok/sessions"}));

    // A Claude folder that holds "projects" stands for it; one that does not is read as it is.
    home.mkdir("a/projects");
    home.mkdir("b");
    const ProcessEnvironment settings {
        {"CLAUDE_CONFIG_DIR",
            (h / "a").string() + ", " + (h / "b").string() + ",," + (h / "a/").string() + ",relative"},
        {"CODEX_HOME", (h / "codex").string()}, {"GROK_HOME", (h / "grok").string()}};
    EXPECT_EQ(CCUsageMemoryBound::logFolders(h, settings),
        (std::vector<fs::path> {
            h / "a/projects", h / "b", h / "codex/sessions", h / "codex/archived_sessions", h / "grok/sessions"}));

    // Empty settings count as none.
    EXPECT_EQ(CCUsageMemoryBound::logFolders(h, {{"CLAUDE_CONFIG_DIR", " "}, {"CODEX_HOME", ""}}),
        CCUsageMemoryBound::logFolders(h, {}));
}

TEST(CCUsageMemoryBoundTests, LogBytesAreTheSizesOfTheLogFilesWithoutFollowingLinks)
{
    FakeHome home;
    home.write(".claude/projects/-p/a.jsonl", std::string(1000, 'a'));
    home.write(".claude/projects/-p/sub/agents/b.jsonl", std::string(200, 'b'));
    home.write(".claude/projects/-p/notes.txt", std::string(5000, 'n')); // not a log
    home.write(".codex/sessions/2025/06/01/rollout.jsonl", std::string(30, 'c'));
    home.write(".grok/sessions/x/summary.json", std::string(4, 'g'));
    home.write("elsewhere/huge.jsonl", std::string(7000, 'e'));
    home.symlink(".claude/projects/-p/linked.jsonl", home / "elsewhere/huge.jsonl");
    home.symlink(".claude/projects/linked-folder", home / "elsewhere");
    const auto sparse = home.write(".codex/sessions/2025/06/02/sparse.jsonl");
    fs::resize_file(sparse, 3 * GiB); // its size, not what it takes on disk

    const auto folders = CCUsageMemoryBound::logFolders(home.path(), {});
    EXPECT_EQ(CCUsageMemoryBound::logBytes(folders), 1000 + 200 + 30 + 4 + 3 * GiB);
    // A folder given may be a link; nothing there is nothing.
    const auto linkedRoot = home.symlink("linked-root", home / "elsewhere");
    EXPECT_EQ(CCUsageMemoryBound::logBytes({linkedRoot, home / "missing"}), 7000u);
    EXPECT_EQ(CCUsageMemoryBound::logBytes({}), 0u);
}

TEST(CCUsageMemoryBoundTests, AWalkThatCannotFinishMeasuresNothing)
{
    FakeHome home;
    for (int index = 0; index < 10; ++index)
        home.write(".claude/projects/-p" + std::to_string(index) + "/s.jsonl", "{}");
    const auto folders = CCUsageMemoryBound::logFolders(home.path(), {});
    ASSERT_EQ(CCUsageMemoryBound::logBytes(folders), 20u);

    // Twenty entries are looked at: ten folders and a file in each.
    EXPECT_EQ(CCUsageMemoryBound::logBytes(folders, {}, {.maximumEntries = 20}), 20u);
    EXPECT_EQ(CCUsageMemoryBound::logBytes(folders, {}, {.maximumEntries = 19}), std::nullopt);
    // Folders below the deepest level are left out, as the tool's own walk would not go there either.
    EXPECT_EQ(CCUsageMemoryBound::logBytes(folders, {}, {.deepestLevel = 1}), 0u);

    // A listing that fails, or one that hangs past the deadline (released once the walk is over).
    const auto released = std::make_shared<std::atomic<bool>>(false);
    const CCUsageLogListing failing {.read = [](const fs::path& folder) -> BoundedDirectoryReader::TypedListing {
        if (folder.filename() == "-p3")
            return std::unexpected(SkillManagementError {"unreadable"});
        return BoundedDirectoryReader::statusReader(folder);
    }};
    EXPECT_EQ(CCUsageMemoryBound::logBytes(folders, {}, failing), std::nullopt);
    const CCUsageLogListing hanging {
        .deadlineSeconds = 0.2, .read = [released](const fs::path& folder) -> BoundedDirectoryReader::TypedListing {
            if (folder.filename() == "-p3")
                released->wait(false);
            return BoundedDirectoryReader::statusReader(folder);
        }};
    EXPECT_EQ(CCUsageMemoryBound::logBytes(folders, {}, hanging), std::nullopt);
    *released = true;
    released->notify_all();

    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(CCUsageMemoryBound::logBytes(folders, stop.get_token()), std::nullopt);
}
