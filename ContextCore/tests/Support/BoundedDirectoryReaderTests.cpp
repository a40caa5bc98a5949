#include "ContextCore/Discovery/AIContextScanState.h"
#include "ContextCore/Support/BoundedDirectoryReader.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <limits>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

using namespace ContextCore;
namespace Reader = ContextCore::BoundedDirectoryReader;

namespace {

// Readers that hang until released one by one, like listings of a dead network volume.
class StuckReaders {
public:
    Reader::Reader reader()
    {
        return [this](const std::filesystem::path& directory) -> Reader::Listing {
            std::unique_lock lock(mutex_);
            ++waiting_;
            changed_.notify_all();
            changed_.wait(lock, [this] { return released_ > 0; });
            --released_;
            --waiting_;
            changed_.notify_all();
            return std::vector<std::filesystem::path> {directory / "late"};
        };
    }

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
    return std::vector<std::filesystem::path> {directory / "entry"};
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
        callers.push_back(
            std::async(std::launch::async, [&] { return Reader::children("/dead", 0.05, stuck.reader()); }));
    stuck.waitUntilWaiting(Reader::maximumListingsInFlight);
    for (auto& caller : callers) {
        const auto result = caller.get();
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message, Reader::timedOutMessage);
    }

    const auto started = std::chrono::steady_clock::now();
    const auto ninth = Reader::children("/x", 0.1, quick);
    ASSERT_FALSE(ninth.has_value());
    EXPECT_EQ(ninth.error().message, "Directory access is still pending. Retry when unavailable locations recover.");
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(90));

    // A timeout of zero (or below) waits for nothing.
    const auto immediate = Reader::children("/x", -1, quick);
    ASSERT_FALSE(immediate.has_value());
    EXPECT_EQ(immediate.error().message, Reader::pendingMessage);

    stuck.release(1);
    const auto next = Reader::children("/x", 5, quick);
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(*next, std::vector<std::filesystem::path> {"/x/entry"});
}

TEST(BoundedDirectoryReader, ZeroTimeoutWithAFreePermitOnlyTakesAFinishedListing)
{
    StuckReaders stuck;
    // The previous test's listings may still be handing their permits back.
    auto result = Reader::children("/slow", 0, stuck.reader());
    for (int attempt = 0; attempt < 500 && !result && result.error().message == Reader::pendingMessage; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        result = Reader::children("/slow", 0, stuck.reader());
    }
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "Directory access timed out; check folder permissions or volume availability.");
    stuck.waitUntilWaiting(1);
    stuck.release(1);
    stuck.waitUntilWaiting(0);
    // The released listing gave its permit back.
    EXPECT_TRUE(listsWithin(5));
}

TEST(BoundedDirectoryReader, ReaderErrorsPassUnchanged)
{
    const auto failing = [](const std::filesystem::path&) -> Reader::Listing {
        return std::unexpected(SkillManagementError {"custom failure"});
    };
    const auto result = Reader::children("/x", 5, failing);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), SkillManagementError {"custom failure"});

    const auto throwing = [](const std::filesystem::path&) -> Reader::Listing { throw std::runtime_error("boom"); };
    EXPECT_FALSE(Reader::children("/x", 5, throwing).has_value());
    EXPECT_TRUE(listsWithin(5));
}

TEST(BoundedDirectoryReader, HugeAndInfiniteTimeoutsStillList)
{
    const auto one = [](const std::filesystem::path& folder) -> Reader::Listing {
        return std::vector<std::filesystem::path> {folder / "a.md"};
    };
    for (const double timeout : {1e12, 1e300, std::numeric_limits<double>::infinity()}) {
        const auto result = Reader::children("/x", timeout, one);
        ASSERT_TRUE(result.has_value()) << timeout;
        EXPECT_EQ(result->size(), 1u);
    }
}

TEST(BoundedDirectoryReader, ManyConcurrentCallersAllGetTheirOwnListing)
{
    std::vector<std::future<bool>> callers;
    for (int index = 0; index < 64; ++index)
        callers.push_back(std::async(std::launch::async, [index] {
            const auto folder = std::filesystem::path("/f") / std::to_string(index);
            const auto result = Reader::children(folder, 10, quick);
            return result && *result == std::vector<std::filesystem::path> {folder / "entry"};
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
    ASSERT_EQ(::mkfifo((home / "pipe").c_str(), 0600), 0);

    auto listing = Reader::children(home / "dir", 2);
    ASSERT_TRUE(listing.has_value());
    std::ranges::sort(*listing);
    EXPECT_EQ(*listing,
        (std::vector<std::filesystem::path> {home / "dir/.hidden", home / "dir/sub", home / "dir/visible.md"}));

    const auto missing = Reader::children(home / "missing", 2);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message, "The folder “missing” doesn’t exist.");

    for (const char* notFolder : {"file.txt", "pipe"}) {
        const auto result = Reader::children(home / notFolder, 2);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message,
            fmt::format("The file “{}” couldn’t be opened because it isn’t a folder.", notFolder));
    }
}

TEST(BoundedDirectoryReader, TypedListingTellsFoldersFilesAndLinksApartWithoutFollowingLinks)
{
    Testing::FakeHome home;
    home.mkdir("dir/sub");
    home.write("dir/file.md");
    home.symlink("dir/link", home / "dir/sub");
    home.symlink("dir/dangling", home / "nowhere");
    ASSERT_EQ(::mkfifo((home / "dir/pipe").c_str(), 0600), 0);

    auto listing = Reader::typedChildren(home / "dir", 2);
    ASSERT_TRUE(listing.has_value());
    std::ranges::sort(*listing, {}, &Reader::Entry::path);
    using Type = Reader::EntryType;
    // tmpfs gives every entry's type; elsewhere a type may be unknown, which a status call settles.
    const std::vector<std::pair<std::string, Type>> expected {{"dangling", Type::symbolicLink},
        {"file.md", Type::regular}, {"link", Type::symbolicLink}, {"pipe", Type::other}, {"sub", Type::directory}};
    ASSERT_EQ(listing->size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ((*listing)[i].path, home / "dir" / expected[i].first);
        const auto type = (*listing)[i].type;
        EXPECT_TRUE(type == expected[i].second || type == Type::unknown) << expected[i].first;

        // The walkers' reading of an entry is the same from the listed type and from a status call.
        const auto listed = AIContextDiscovery::entryKind((*listing)[i]);
        const auto looked = AIContextDiscovery::entryKind({(*listing)[i].path, Type::unknown});
        EXPECT_EQ(listed.isLink, looked.isLink) << expected[i].first;
        EXPECT_EQ(listed.isFolder, looked.isFolder) << expected[i].first;
        EXPECT_EQ(looked.isLink, expected[i].second == Type::symbolicLink) << expected[i].first;
        EXPECT_EQ(looked.isFolder, expected[i].second == Type::directory) << expected[i].first;
    }
    const auto gone = AIContextDiscovery::entryKind({home / "dir/gone", Type::unknown});
    EXPECT_FALSE(gone.isLink || gone.isFolder);

    // An injected reader's types pass through unchanged; the plain listing is its paths.
    const auto injected
        = Reader::typedChildren("/x", 2, [](const std::filesystem::path& folder) -> Reader::TypedListing {
              return std::vector<Reader::Entry> {{folder / "a", Type::unknown}, {folder / "b", Type::directory}};
          });
    ASSERT_TRUE(injected.has_value());
    EXPECT_EQ(*injected, (std::vector<Reader::Entry> {{"/x/a", Type::unknown}, {"/x/b", Type::directory}}));
    auto plain = Reader::children(home / "dir", 2);
    ASSERT_TRUE(plain.has_value());
    std::ranges::sort(*plain);
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : *listing)
        paths.push_back(entry.path);
    EXPECT_EQ(*plain, paths);
}

TEST(BoundedDirectoryReader, StatusListingGivesEachEntrysOwnStatusInNameOrder)
{
    Testing::FakeHome home;
    home.mkdir("dir/sub");
    home.write("dir/b.jsonl", "12345");
    home.write("dir/a.jsonl", "");
    home.symlink("dir/link", home / "dir/b.jsonl");
    home.symlink("dir/dangling", home / "nowhere");
    ASSERT_EQ(::mkfifo((home / "dir/pipe").c_str(), 0600), 0);
    const timespec times[2] = {{0, UTIME_OMIT}, {1'700'000'000, 123'456'789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (home / "dir/b.jsonl").c_str(), times, 0), 0);

    auto listing = Reader::typedChildren(home / "dir", 2, Reader::statusReader);
    ASSERT_TRUE(listing.has_value());
    using Type = Reader::EntryType;
    const std::vector<std::pair<std::string, Type>> expected {{"a.jsonl", Type::regular}, {"b.jsonl", Type::regular},
        {"dangling", Type::symbolicLink}, {"link", Type::symbolicLink}, {"pipe", Type::other},
        {"sub", Type::directory}};
    ASSERT_EQ(listing->size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& entry = (*listing)[i];
        EXPECT_EQ(entry.path, home / "dir" / expected[i].first);
        EXPECT_EQ(entry.type, expected[i].second) << expected[i].first;
        // The entry's own status, a link's included, exactly as lstat gives it.
        struct stat status { };
        ASSERT_EQ(::lstat(entry.path.c_str(), &status), 0) << expected[i].first;
        ASSERT_TRUE(entry.status.has_value()) << expected[i].first;
        EXPECT_EQ(*entry.status, (Reader::EntryStatus {status.st_size, status.st_mtim.tv_sec, status.st_mtim.tv_nsec}))
            << expected[i].first;
    }
    EXPECT_EQ(*(*listing)[1].status, (Reader::EntryStatus {5, 1'700'000'000, 123'456'789}));
    // The plain typed listing leaves the status out.
    const auto plain = Reader::typedChildren(home / "dir", 2);
    ASSERT_TRUE(plain.has_value());
    EXPECT_TRUE(std::ranges::none_of(*plain, [](const Reader::Entry& entry) { return entry.status.has_value(); }));
    // A folder that cannot be listed fails as with any reader.
    EXPECT_FALSE(Reader::typedChildren(home / "missing", 2, Reader::statusReader).has_value());
}

TEST(BoundedDirectoryReader, ListingStartedAheadHoldsItsPermitAndWaitsFromWhenItIsTaken)
{
    const auto typedStuck = [](StuckReaders& stuck) {
        return [reader = stuck.reader()](const std::filesystem::path& folder) -> Reader::TypedListing {
            auto listing = reader(folder);
            std::vector<Reader::Entry> entries;
            for (auto& path : *listing)
                entries.push_back({std::move(path), Reader::EntryType::unknown});
            return entries;
        };
    };
    ASSERT_TRUE(listsWithin(5)); // earlier tests' listings have handed their permits back

    StuckReaders stuck;
    std::vector<Reader::PendingListing> ahead;
    const int startable = Reader::maximumListingsInFlight - Reader::permitsKeptForWaitingCallers;
    for (int index = 0; index < startable; ++index) {
        auto started = Reader::tryStart("/dead", typedStuck(stuck));
        ASSERT_TRUE(started.has_value()) << index;
        ahead.push_back(std::move(*started));
    }
    stuck.waitUntilWaiting(startable);
    // The last permits are kept for callers that wait: nothing more starts ahead, but a listing
    // asked for now still runs.
    EXPECT_FALSE(Reader::tryStart("/x").has_value());
    EXPECT_TRUE(listsWithin(5));
    // Once those are taken too, nothing starts, and nothing waits.
    std::vector<std::future<Reader::Listing>> waiting;
    for (int index = 0; index < Reader::permitsKeptForWaitingCallers; ++index)
        waiting.push_back(
            std::async(std::launch::async, [&] { return Reader::children("/dead", 0.05, stuck.reader()); }));
    stuck.waitUntilWaiting(Reader::maximumListingsInFlight);
    for (auto& caller : waiting)
        EXPECT_EQ(caller.get().error().message, Reader::timedOutMessage);
    EXPECT_EQ(Reader::children("/x", 0, quick).error().message, Reader::pendingMessage);

    // Taking a hung listing waits its own timeout from then on, and fails as a listing would.
    const auto started = std::chrono::steady_clock::now();
    const auto late = ahead[0].take(0.05);
    ASSERT_FALSE(late.has_value());
    EXPECT_EQ(late.error().message, Reader::timedOutMessage);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(45));

    // Once the readers return, each result is there to take, even one taken late.
    stuck.release(Reader::maximumListingsInFlight);
    for (std::size_t index = 1; index < ahead.size(); ++index) {
        const auto result = ahead[index].take(5);
        ASSERT_TRUE(result.has_value()) << index;
        EXPECT_EQ(*result, (std::vector<Reader::Entry> {{"/dead/late", Reader::EntryType::unknown}}));
    }
    EXPECT_TRUE(listsWithin(5));
}

namespace {

// A typed reader that notes every folder it lists, and can hold the listing of one folder until
// released, like a dead mount. Its readers share what they touch: a worker may still be in one
// after the test has moved on.
class RecordingReader {
public:
    explicit RecordingReader(std::filesystem::path held = {})
        : shared_(std::make_shared<Shared>())
    {
        shared_->held = std::move(held);
    }

    Reader::TypedReader reader()
    {
        return [shared = shared_](const std::filesystem::path& folder) -> Reader::TypedListing {
            std::unique_lock lock(shared->mutex);
            shared->listed.push_back(folder);
            shared->changed.notify_all();
            if (folder == shared->held)
                shared->changed.wait(lock, [&] { return shared->released; });
            lock.unlock();
            return Reader::typedReader(folder);
        };
    }

    // Waits until `count` folders have been listed (or begun, for the held one).
    std::vector<std::filesystem::path> waitForListings(std::size_t count)
    {
        std::unique_lock lock(shared_->mutex);
        shared_->changed.wait(lock, [&] { return shared_->listed.size() >= count; });
        return shared_->listed;
    }

    void release()
    {
        std::lock_guard lock(shared_->mutex);
        shared_->released = true;
        shared_->changed.notify_all();
    }

    ~RecordingReader() { release(); }

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<std::filesystem::path> listed;
        std::filesystem::path held;
        bool released = false;
    };
    std::shared_ptr<Shared> shared_;
};

// Waits until every permit is free: the listings of earlier tests may still be handing theirs back.
// All of them are taken at once by listings that return together.
void waitUntilEveryPermitIsFree()
{
    std::mutex mutex;
    std::condition_variable changed;
    int inside = 0;
    const auto together = [&](const std::filesystem::path&) -> Reader::Listing {
        std::unique_lock lock(mutex);
        ++inside;
        changed.notify_all();
        changed.wait(lock, [&] { return inside == Reader::maximumListingsInFlight; });
        return std::vector<std::filesystem::path> {};
    };
    std::vector<std::future<Reader::Listing>> listings;
    for (int index = 0; index < Reader::maximumListingsInFlight; ++index)
        listings.push_back(std::async(std::launch::async, [&] { return Reader::children("/x", 30, together); }));
    for (auto& listing : listings)
        ASSERT_TRUE(listing.get().has_value());
}

// Folders handed over are entered; below them, folders one level down.
bool oneLevelOfFolders(const Reader::Entry& entry, int level)
{
    return level <= 1 && entry.type == Reader::EntryType::directory;
}

} // namespace

TEST(BoundedDirectoryReader, FoldersHandedOverAreListedAheadWithWhatTheWalkListsBelowThem)
{
    Testing::FakeHome home;
    home.write("a/x/deep/file.md");
    home.write("a/y/file.md");
    home.write("a/file.md");
    home.mkdir("b");
    waitUntilEveryPermitIsFree();
    RecordingReader recording;
    Reader::ListingsAhead ahead;
    auto handover = ahead.handOver({home / "a", home / "b"}, oneLevelOfFolders, recording.reader());
    handover.reach(0);
    auto listed = recording.waitForListings(4);
    std::ranges::sort(listed);
    EXPECT_EQ(listed, (std::vector<std::filesystem::path> {home / "a", home / "a/x", home / "a/y", home / "b"}));

    home.write("a/later.md"); // listed before: not in the listing taken
    const auto a = ahead.take(home / "a", 5);
    ASSERT_TRUE(a.has_value() && a->has_value());
    std::vector<std::filesystem::path> names;
    for (const auto& entry : **a)
        names.push_back(entry.path);
    EXPECT_EQ(names, (std::vector<std::filesystem::path> {home / "a/file.md", home / "a/x", home / "a/y"}));
    for (const char* folder : {"a/x", "a/y", "b"}) {
        const auto taken = ahead.take(home / folder, 5);
        EXPECT_TRUE(taken.has_value() && taken->has_value()) << folder;
    }
    // Each listing is taken once; the one beyond the levels asked for is left to the walk.
    EXPECT_FALSE(ahead.take(home / "a", 5).has_value());
    EXPECT_FALSE(ahead.take(home / "a/x/deep", 5).has_value());
    EXPECT_EQ(ahead.pending(), 0u);
    EXPECT_EQ(recording.waitForListings(4).size(), 4u);
}

TEST(BoundedDirectoryReader, AFolderNoWorkerHasBegunIsLeftToTheWalk)
{
    Testing::FakeHome home;
    home.mkdir("a");
    waitUntilEveryPermitIsFree();
    // Every permit a listing ahead may take is held by hung listings: nothing is listed ahead.
    StuckReaders stuck;
    std::vector<Reader::PendingListing> holding;
    for (int index = 0; index < Reader::maximumListingsInFlight - Reader::permitsKeptForWaitingCallers; ++index) {
        auto started = Reader::tryStart("/dead", [reader = stuck.reader()](const std::filesystem::path& folder) {
            reader(folder);
            return Reader::TypedListing {};
        });
        ASSERT_TRUE(started.has_value());
        holding.push_back(std::move(*started));
    }
    stuck.waitUntilWaiting(Reader::maximumListingsInFlight - Reader::permitsKeptForWaitingCallers);
    Reader::ListingsAhead ahead;
    RecordingReader recording;
    auto handover = ahead.handOver({home / "a"}, oneLevelOfFolders, recording.reader());
    handover.reach(0);
    EXPECT_EQ(ahead.pending(), 1u);
    EXPECT_FALSE(ahead.take(home / "a", 5).has_value());
    EXPECT_EQ(ahead.pending(), 0u);
}

TEST(BoundedDirectoryReader, TakingAFolderWhoseListingHangsWaitsTheTakersTimeout)
{
    Testing::FakeHome home;
    home.mkdir("a");
    waitUntilEveryPermitIsFree();
    RecordingReader recording(home / "a");
    Reader::ListingsAhead ahead;
    auto handover = ahead.handOver({home / "a"}, oneLevelOfFolders, recording.reader());
    handover.reach(0);
    recording.waitForListings(1);
    const auto started = std::chrono::steady_clock::now();
    const auto taken = ahead.take(home / "a", 0.05);
    ASSERT_TRUE(taken.has_value());
    ASSERT_FALSE(taken->has_value());
    EXPECT_EQ(taken->error().message, Reader::timedOutMessage);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(45));
    // Given up, it is the walk's to list again; the hung worker keeps its permit until it returns.
    EXPECT_FALSE(ahead.take(home / "a", 5).has_value());
    recording.release();
    EXPECT_TRUE(listsWithin(5));
}

TEST(BoundedDirectoryReader, DroppingAHandoverDropsWhatWasListedAhead)
{
    Testing::FakeHome home;
    std::vector<std::filesystem::path> folders;
    for (int index = 0; index < 200; ++index)
        folders.push_back(home.mkdir("f" + std::to_string(index)));
    waitUntilEveryPermitIsFree();
    Reader::ListingsAhead ahead;
    RecordingReader recording;
    {
        auto handover = ahead.handOver(folders, oneLevelOfFolders, recording.reader());
        handover.reach(0);
        recording.waitForListings(1);
        // The workers stay within the window past the walk.
        EXPECT_LE(ahead.pending(), folders.size());
    }
    EXPECT_EQ(ahead.pending(), 0u);
    EXPECT_FALSE(ahead.take(folders.front(), 5).has_value());
    EXPECT_TRUE(listsWithin(5));
    EXPECT_LE(recording.waitForListings(1).size(), Reader::ListingsAhead::window + 6);
}

TEST(BoundedDirectoryReader, ScanTakesAListingMadeAheadInsteadOfListingAgain)
{
    Testing::FakeHome home;
    home.write("dir/a.md");
    AIContextDiscovery::State state {AIContextDiscovery::Configuration {home.path()}};
    waitUntilEveryPermitIsFree();
    RecordingReader recording;
    auto handover = state.ahead.handOver({home / "dir"}, oneLevelOfFolders, recording.reader());
    handover.reach(0);
    recording.waitForListings(1);
    home.write("dir/b.md"); // may or may not be seen: the listing started before
    const auto entries = state.typedChildren(home / "dir");
    EXPECT_EQ(state.ahead.pending(), 0u);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].path, home / "dir/a.md");
    // Listed again, the folder is read anew.
    const auto again = state.typedChildren(home / "dir");
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[1].path, home / "dir/b.md");

    // A folder outside the allowed roots is neither handed over by a walk nor listed.
    AIContextDiscovery::Configuration limited {home.path()};
    limited.allowedRoots = std::vector<std::filesystem::path> {home / "elsewhere"};
    AIContextDiscovery::State confined {limited};
    const auto listing = Reader::typedChildren(home.path(), 2);
    ASSERT_TRUE(listing.has_value());
    AIContextDiscovery::ListingPrefetcher prefetcher(
        confined, *listing, [](const Reader::Entry&) { return true; }, oneLevelOfFolders);
    prefetcher.ahead(0);
    EXPECT_EQ(confined.ahead.pending(), 0u);
    EXPECT_TRUE(confined.typedChildren(home / "dir").empty());
    EXPECT_EQ(confined.unreadable, 0);
}

// A worker listing ahead that meets an exception (from the walk's own test of what it lists, or a
// reader throwing something that is no standard exception) leaves the folder to the walk and goes
// on; it never ends the process.
TEST(BoundedDirectoryReader, AnExceptionWhileListingAheadLeavesTheFolderToTheWalk)
{
    struct Case {
        const char* name;
        bool throwFromWillList;
    };
    for (const Case test : {Case {"will-list", true}, Case {"reader", false}}) {
        SCOPED_TRACE(test.name);
        Testing::FakeHome home;
        home.write("a/x/file.md");
        home.mkdir("b");
        waitUntilEveryPermitIsFree();
        RecordingReader recording;
        const auto reader = [&, read = recording.reader()](const std::filesystem::path& folder) {
            auto listing = read(folder);
            if (!test.throwFromWillList && folder == home / "a")
                throw 42;
            return listing;
        };
        const auto willList = [&](const Reader::Entry& entry, int level) {
            if (test.throwFromWillList)
                throw std::runtime_error("no room");
            return oneLevelOfFolders(entry, level);
        };
        Reader::ListingsAhead ahead;
        auto handover = ahead.handOver({home / "a", home / "b"}, willList, reader);
        handover.reach(0);
        recording.waitForListings(2);
        // Whatever the worker got to, the walk finds either a listing or nothing to take.
        for (const char* folder : {"a", "b"}) {
            const auto taken = ahead.take(home / folder, 5);
            if (taken) {
                EXPECT_TRUE(taken->has_value()) << folder;
            }
        }
        EXPECT_FALSE(ahead.take(home / "a", 5).has_value());
        // The permits came back: every one can be taken again.
        waitUntilEveryPermitIsFree();
    }
}

// A handover replaced by another drops what it handed over, as a dropped one does.
TEST(BoundedDirectoryReader, AHandoverReplacedByAnotherDropsItsFolders)
{
    Testing::FakeHome home;
    home.mkdir("a");
    home.mkdir("b");
    Reader::ListingsAhead ahead;
    auto handover = ahead.handOver({home / "a"}, oneLevelOfFolders);
    EXPECT_EQ(ahead.pending(), 1u);
    handover = ahead.handOver({home / "b"}, oneLevelOfFolders);
    EXPECT_EQ(ahead.pending(), 1u);
    EXPECT_FALSE(ahead.take(home / "a", 5).has_value());
    handover = {};
    EXPECT_EQ(ahead.pending(), 0u);
}

// At exit the pool ends its idle workers and leaves a listing that never returns to finish on its
// own: the process exits instead of hanging or touching a destroyed pool.
TEST(BoundedDirectoryReaderDeathTest, ProcessExitsWithIdleAndHungWorkers)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
#if defined(__SANITIZE_ADDRESS__)
            // The hung listing and its gate are left behind on purpose: not a leak to report at exit.
            __lsan_disable();
#endif
            for (int index = 0; index < 20; ++index)
                (void)Reader::children("/x", 5, quick);
            auto* gate = new std::promise<void>; // never kept, like a dead mount
            auto future = std::make_shared<std::shared_future<void>>(gate->get_future().share());
            (void)Reader::children("/dead", 0.05, [future](const std::filesystem::path&) -> Reader::Listing {
                future->wait();
                return std::vector<std::filesystem::path> {};
            });
            std::exit(7);
        },
        ::testing::ExitedWithCode(7), "");
}
