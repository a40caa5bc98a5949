/*
 * Exercises a directory reader that allows a limited number of listings at once and stops waiting
 * for one after a timeout. StuckReaders stands in for hanging volumes: its counters, guarded by
 * one mutex, tell a test when listings have arrived and let them go one at a time. Permits outlive
 * a single test, so stuck listings must be drained before a test ends, and a test that needs a
 * permit may have to wait for one to come back. The last test uses the default reader on real
 * files.
 */
#include "ContextCore/Discovery/BoundedDirectoryReader.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace ContextCore;
namespace Reader = ContextCore::BoundedDirectoryReader;

namespace {

// Readers that hang until released one by one, like listings of a dead network volume.
class StuckReaders {
public:
    // The returned function captures this, so the object must outlive the listings started with
    // it. The destructor's wait takes care of those already counted in waiting_.
    Reader::Reader reader()
    {
        return [this](const std::filesystem::path& directory) -> Reader::Listing {
            std::unique_lock lock(mutex_);
            ++waiting_;
            changed_.notify_all();
            // A count instead of a flag lets through as many listings as were released: after
            // release(1) one listing takes released_ from 1 to 0 and the rest sleep on.
            changed_.wait(lock, [this] { return released_ > 0; });
            --released_;
            --waiting_;
            changed_.notify_all();
            return std::vector<std::filesystem::path>{directory / "late"};
        };
    }

    // A listing stays counted after its caller has timed out, because only release() or the
    // destructor ends it.
    void waitUntilWaiting(int count)
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return waiting_ == count; });
    }

    void release(int count)
    {
        {
            std::lock_guard lock(mutex_);
            released_ += count;
        }
        // Listings and waitUntilWaiting share one condition variable, so waking a single thread
        // could pick one whose condition is still false.
        changed_.notify_all();
    }

    ~StuckReaders()
    {
        // Let every hung listing return so its permit goes back before the next test.
        std::unique_lock lock(mutex_);
        released_ += waiting_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return waiting_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int waiting_ = 0;
    int released_ = 0;
};

Reader::Listing quick(const std::filesystem::path& directory)
{
    return std::vector<std::filesystem::path>{directory / "entry"};
}

// Waits until a quick listing can run again, that is until at least one permit is free.
bool listsWithin(double seconds)
{
    return Reader::children("/x", seconds, quick).has_value();
}

} // namespace

TEST(BoundedDirectoryReader, EightStuckListingsMakeTheNinthWaitThenFail)
{
    StuckReaders stuck;
    std::vector<std::future<Reader::Listing>> callers;
    for (int index = 0; index < Reader::maximumListingsInFlight; ++index)
        callers.push_back(std::async(std::launch::async, [&] { return Reader::children("/dead", 0.05, stuck.reader()); }));
    stuck.waitUntilWaiting(Reader::maximumListingsInFlight);
    // The callers give up here while their listings hang on, so every permit is still taken after
    // this loop.
    for (auto& caller : callers) {
        const auto result = caller.get();
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message, Reader::timedOutMessage);
    }

    const auto started = std::chrono::steady_clock::now();
    const auto ninth = Reader::children("/x", 0.1, quick);
    ASSERT_FALSE(ninth.has_value());
    EXPECT_EQ(ninth.error().message, "Directory access is still pending. Retry when unavailable locations recover.");
    // The bound is 10 ms below the 0.1 s timeout, which leaves room for timer rounding but still
    // shows that the call waited.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(90));

    // A timeout of zero (or below) waits for nothing.
    const auto immediate = Reader::children("/x", -1, quick);
    ASSERT_FALSE(immediate.has_value());
    EXPECT_EQ(immediate.error().message, Reader::pendingMessage);

    stuck.release(1);
    const auto next = Reader::children("/x", 5, quick);
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(*next, std::vector<std::filesystem::path>{"/x/entry"});
}

TEST(BoundedDirectoryReader, ZeroTimeoutWithAFreePermitOnlyTakesAFinishedListing)
{
    StuckReaders stuck;
    // The previous test's listings may still be handing their permits back.
    auto result = Reader::children("/slow", 0, stuck.reader());
    // Retries for about 5 seconds (500 times 10 ms). It ends at the first answer other than
    // pending, so just one stuck listing is started.
    for (int attempt = 0; attempt < 500 && !result && result.error().message == Reader::pendingMessage; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        result = Reader::children("/slow", 0, stuck.reader());
    }
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "Directory access timed out; check folder permissions or volume availability.");
    // The caller can return before its listing has begun. Without this wait, the wait for 0 below
    // could succeed before the listing had even arrived.
    stuck.waitUntilWaiting(1);
    stuck.release(1);
    stuck.waitUntilWaiting(0);
    // The released listing gave its permit back.
    EXPECT_TRUE(listsWithin(5));
}

TEST(BoundedDirectoryReader, ReaderErrorsPassUnchanged)
{
    const auto failing = [](const std::filesystem::path&) -> Reader::Listing {
        return std::unexpected(SkillManagementError{"custom failure"});
    };
    const auto result = Reader::children("/x", 5, failing);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), SkillManagementError{"custom failure"});

    // An exception in the reader must come back as an error value, and the listing after it must
    // still get a permit.
    const auto throwing = [](const std::filesystem::path&) -> Reader::Listing { throw std::runtime_error("boom"); };
    EXPECT_FALSE(Reader::children("/x", 5, throwing).has_value());
    EXPECT_TRUE(listsWithin(5));
}

TEST(BoundedDirectoryReader, ManyConcurrentCallersAllGetTheirOwnListing)
{
    std::vector<std::future<bool>> callers;
    for (int index = 0; index < 64; ++index)
        callers.push_back(std::async(std::launch::async, [index] {
            // Each caller asks for a different folder, for example /f/7 expecting /f/7/entry, so
            // swapped results would show.
            const auto folder = std::filesystem::path("/f") / std::to_string(index);
            const auto result = Reader::children(folder, 10, quick);
            return result && *result == std::vector<std::filesystem::path>{folder / "entry"};
        }));
    for (auto& caller : callers)
        EXPECT_TRUE(caller.get());
}

TEST(BoundedDirectoryReader, DefaultReaderListsHiddenEntriesAndExplainsFailures)
{
    Testing::FakeHome home;
    home.write("dir/.hidden");
    home.write("dir/visible.md");
    home.mkdir("dir/sub");
    home.write("file.txt");
    // Opening a pipe for reading blocks while nobody writes to it, so this entry must be
    // recognized as no folder without waiting for the timeout.
    ASSERT_EQ(::mkfifo((home / "pipe").c_str(), 0600), 0);

    auto listing = Reader::children(home / "dir", 2);
    ASSERT_TRUE(listing.has_value());
    // Directory iteration has no fixed order, so the listing is sorted before it is compared.
    std::ranges::sort(*listing);
    EXPECT_EQ(*listing, (std::vector<std::filesystem::path>{home / "dir/.hidden", home / "dir/sub", home / "dir/visible.md"}));

    const auto missing = Reader::children(home / "missing", 2);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message, "The folder “missing” doesn’t exist.");

    for (const char* notFolder : {"file.txt", "pipe"}) {
        const auto result = Reader::children(home / notFolder, 2);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message, fmt::format("The file “{}” couldn’t be opened because it isn’t a folder.", notFolder));
    }
}
