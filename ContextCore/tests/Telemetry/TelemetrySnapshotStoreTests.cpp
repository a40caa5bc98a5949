/*
 * Exercises the snapshot store against a real file in a temporary home, with a clock that the
 * tests move by hand. Most tests append readings or write the file directly, then compare the list
 * that append() returns with what a second store loads from disk. Between them they fix the rules
 * for replacing, ageing out, capping and sorting readings, and what happens with damaged files and
 * failed writes. The clock and the dates of the readings have to be moved together, because age is
 * judged by the clock and not by the newest reading. The last test runs appends from several
 * threads on one store.
 */
#include "ContextCore/Telemetry/TelemetrySnapshotStore.h"

#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ContextCore {
namespace {

using Json = nlohmann::ordered_json;
using Testing::FakeHome;
using Testing::readFile;

constexpr double day = 86'400;
// A clock well past the reference date, so readings days before it are still positive seconds.
constexpr double clockStart = 800'000'000;

// Turns seconds after the reference date into an instant. The cast cuts off anything below a
// microsecond, so the whole and half seconds used in these tests convert exactly.
Instant at(double seconds)
{
    return referenceDate
        + std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::duration<double>(seconds));
}

// Only the date differs between two readings made here, so dates are enough to tell which ones a
// list kept.
ObservabilitySnapshot reading(double seconds)
{
    ObservabilitySnapshot snapshot = ObservabilitySnapshot::unavailable("reading", at(seconds));
    snapshot.collectorReachable = true;
    return snapshot;
}

// Reduces snapshots to their dates in list order, so comparing the result checks order as well as
// content.
std::vector<double> dates(const std::vector<ObservabilitySnapshot>& list)
{
    std::vector<double> seconds;
    for (const ObservabilitySnapshot& snapshot : list)
        seconds.push_back(referenceDateSeconds(snapshot.generatedAt));
    return seconds;
}

// A store in a fresh folder whose clock the test moves.
struct StoreFixture {
    // Members are initialised in the order declared, and the store's initialiser uses both home
    // and now, so the store has to come last.
    FakeHome home;
    // The clock callbacks hold their own copy of this pointer, so they share one time value with
    // the test and keep it alive as long as they exist.
    std::shared_ptr<std::atomic<double>> now = std::make_shared<std::atomic<double>>(clockStart);
    TelemetrySnapshotStore store {home / "Ferrowind", [now = now] { return at(now->load()); }};

    // Gives what a load at the current clock would return, not the raw file: readings that are too
    // old are dropped on the way. Tests that care about the file's real content parse it
    // themselves.
    std::vector<double> stored() const
    {
        // A second store on the same file reads what the first wrote.
        const TelemetrySnapshotStore other(home / "Ferrowind", [now = now] { return at(now->load()); });
        return dates(other.load());
    }
};

TEST(TelemetrySnapshotStoreTests, AReadingWithinFiveMinutesOfTheNewestReplacesIt)
{
    struct Case {
        const char* name;
        std::vector<double> offsets; // appended in this order
        std::vector<double> expected;
    };
    // A reading replaces the newest one when they lie less than 300 s apart, in either direction.
    // With 0, 250, 600, the 250 replaces 0, and 600 is 350 s later, so it is added. With steps of
    // 200 s the newest keeps moving, so each reading replaces the last and only 800 remains. In
    // the last case 350 is 50 s before 400 and still replaces it.
    const std::vector<Case> cases {
        {"0, 250, 600", {0, 250, 600}, {250, 600}},
        {"exactly 300 apart", {0, 300}, {0, 300}},
        {"every 200 s", {0, 200, 400, 600, 800}, {800}},
        {"dated before the newest", {0, 400, 350}, {0, 350}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        StoreFixture fixture;
        std::vector<ObservabilitySnapshot> returned;
        for (const double offset : testCase.offsets) {
            // The clock follows the reading's own date, so age plays no part in these cases.
            fixture.now->store(clockStart + offset);
            auto appended = fixture.store.append(reading(clockStart + offset));
            ASSERT_TRUE(appended.has_value()) << errorDescription(appended.error());
            returned = *appended;
        }
        std::vector<double> expected;
        for (const double offset : testCase.expected)
            expected.push_back(clockStart + offset);
        EXPECT_EQ(dates(returned), expected);
        EXPECT_EQ(fixture.stored(), expected);
    }

    // After the second of 0, 250, 600 only 250 is stored.
    StoreFixture fixture;
    ASSERT_TRUE(fixture.store.append(reading(clockStart)).has_value());
    ASSERT_TRUE(fixture.store.append(reading(clockStart + 250)).has_value());
    EXPECT_EQ(fixture.stored(), std::vector<double> {clockStart + 250});
}

TEST(TelemetrySnapshotStoreTests, KeepsFourteenDaysAndAtMost336Readings)
{
    {
        SCOPED_TRACE("336 hourly readings plus one");
        StoreFixture fixture;
        Json document = Json::array();
        // Hour 0 lies 335 hours before clockStart and hour 335 exactly on it. The hourly spacing
        // is far beyond five minutes, so no reading replaces another.
        for (int hour = 0; hour < 336; ++hour)
            document.push_back(reading(clockStart - 335 * 3600.0 + hour * 3600.0).json());
        fixture.home.write("Ferrowind/telemetry-snapshots.json", document.dump());
        ASSERT_EQ(fixture.store.load().size(), 336U);
        fixture.now->store(clockStart + 3600);
        const auto appended = fixture.store.append(reading(clockStart + 3600));
        ASSERT_TRUE(appended.has_value());
        ASSERT_EQ(appended->size(), 336U);
        // The 337th reading pushes out the oldest, which moves the front from 335 to 334 hours
        // before clockStart.
        EXPECT_EQ(referenceDateSeconds(appended->front().generatedAt), clockStart - 334 * 3600.0);
        EXPECT_EQ(referenceDateSeconds(appended->back().generatedAt), clockStart + 3600);
        EXPECT_EQ(fixture.stored().size(), 336U);
    }
    {
        SCOPED_TRACE("a reading 20 days old is not kept; the rest is written");
        StoreFixture fixture;
        ASSERT_TRUE(fixture.store.append(reading(clockStart - 2 * day)).has_value());
        ASSERT_TRUE(fixture.store.append(reading(clockStart - day)).has_value());
        // The append succeeds even though its own reading is missing from the result: being too
        // old is not an error.
        const auto appended = fixture.store.append(reading(clockStart - 20 * day));
        ASSERT_TRUE(appended.has_value());
        const std::vector<double> rest {clockStart - 2 * day, clockStart - day};
        EXPECT_EQ(dates(*appended), rest);
        EXPECT_EQ(fixture.stored(), rest);
    }
    {
        SCOPED_TRACE("a reading just past retention does not replace the newest stored one");
        StoreFixture fixture;
        // The clock stands at clockStart, so edge + 100 is 100 s short of fourteen days old and is
        // kept, while edge - 100 is 100 s past it. Age must therefore be weighed before
        // replacement, or the list would end up empty.
        const double edge = clockStart - 14 * day;
        ASSERT_TRUE(fixture.store.append(reading(edge + 100)).has_value());
        // 200 s before the newest: it would replace it, then be pruned itself.
        const auto appended = fixture.store.append(reading(edge - 100));
        ASSERT_TRUE(appended.has_value());
        EXPECT_EQ(dates(*appended), std::vector<double> {edge + 100});
        EXPECT_EQ(fixture.stored(), std::vector<double> {edge + 100});
    }
    {
        SCOPED_TRACE("fifteen days later load drops a reading and the next append removes it from the file");
        StoreFixture fixture;
        ASSERT_TRUE(fixture.store.append(reading(clockStart)).has_value());
        ASSERT_TRUE(fixture.store.append(reading(clockStart + 2 * day)).has_value());
        // The readings are now fifteen and thirteen days old, so only the second is still within
        // retention.
        fixture.now->store(clockStart + 15 * day);
        EXPECT_EQ(dates(fixture.store.load()), std::vector<double> {clockStart + 2 * day});
        // load() does not write the pruned list back.
        EXPECT_EQ(Json::parse(readFile(fixture.store.fileURL())).size(), 2U);
        ASSERT_TRUE(fixture.store.append(reading(clockStart + 15 * day)).has_value());
        // The count is two again, but of different readings: the expired one has gone and the new
        // one has taken its place.
        EXPECT_EQ(Json::parse(readFile(fixture.store.fileURL())).size(), 2U);
        EXPECT_EQ(fixture.stored(), (std::vector<double> {clockStart + 2 * day, clockStart + 15 * day}));
    }
    {
        SCOPED_TRACE("an unsorted file loads sorted, equal dates in their order");
        StoreFixture fixture;
        // Both readings carry the same date, so only their notes can show whether sorting kept
        // them in file order.
        ObservabilitySnapshot first = reading(clockStart - 100);
        first.notes = {"first"};
        ObservabilitySnapshot second = reading(clockStart - 100);
        second.notes = {"second"};
        const Json document = Json::array({reading(clockStart).json(), first.json(), second.json()});
        fixture.home.write("Ferrowind/telemetry-snapshots.json", document.dump());
        const auto loaded = fixture.store.load();
        // All three survive although they lie within 100 s of each other: the five-minute rule
        // acts when a reading is appended, not when a file is loaded.
        ASSERT_EQ(loaded.size(), 3U);
        EXPECT_EQ(loaded[0].notes, std::vector<std::string> {"first"});
        EXPECT_EQ(loaded[1].notes, std::vector<std::string> {"second"});
        EXPECT_EQ(loaded[2].generatedAt, at(clockStart));
    }
}

TEST(TelemetrySnapshotStoreTests, WhatCannotBeReadLoadsAsEmptyAndBadEntriesAreSkipped)
{
    // The two valid entries are 500 s apart, and the newer is 500 s before the reading appended
    // below. Neither can be replaced, so the count must grow by exactly one.
    const std::string good = reading(clockStart - 1000).json().dump();
    const std::string newer = reading(clockStart - 500).json().dump();
    struct Case {
        const char* name;
        std::string content;
        std::size_t loaded;
    };
    const std::vector<Case> cases {
        {"empty array", "[]", 0},
        {"an object", "{}", 0},
        {"not JSON", "telemetry", 0},
        {"an empty file", "", 0},
        {"one entry lacks a required key", "[" + good + R"(,{"generatedAt":799999000},)" + newer + "]", 2},
        {"one entry from a newer runtime",
            "[" + good + "," +
                [] {
                    // A single unknown runtime name makes the whole entry undecodable, so the
                    // reading is dropped as a unit while its neighbours still load.
                    Json entry = reading(clockStart - 700).json();
                    entry["agents"][0]["runtime"] = "Windsurf";
                    return entry.dump();
                }()
                + "," + newer + "]",
            2},
        {"a number among the entries", "[" + good + ",7]", 1},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        StoreFixture fixture;
        fixture.home.write("Ferrowind/telemetry-snapshots.json", testCase.content);
        EXPECT_EQ(fixture.store.load().size(), testCase.loaded);
        // Appending works even when the file was unusable. The new list is built from whatever
        // loaded, so the unreadable content is gone from the file afterwards.
        const auto appended = fixture.store.append(reading(clockStart));
        ASSERT_TRUE(appended.has_value());
        EXPECT_EQ(appended->size(), testCase.loaded + 1);
        EXPECT_EQ(fixture.stored().size(), testCase.loaded + 1);
    }

    StoreFixture missing;
    EXPECT_TRUE(missing.store.load().empty());
    EXPECT_FALSE(std::filesystem::exists(missing.home / "Ferrowind")) << "load() makes nothing";

    // The file is never read through a link.
    StoreFixture linked;
    // The link's target holds a valid reading, so an empty result can only come from refusing the
    // link, not from bad content.
    const auto elsewhere = linked.home.write("elsewhere.json", "[" + good + "]");
    linked.home.mkdir("Ferrowind");
    linked.home.symlink("Ferrowind/telemetry-snapshots.json", elsewhere);
    EXPECT_TRUE(linked.store.load().empty());
}

TEST(TelemetrySnapshotStoreTests, TheFileIsAPrivateSortedArrayWithReferenceDateSeconds)
{
    StoreFixture fixture;
    ObservabilitySnapshot snapshot = reading(60);
    snapshot.recentRuns
        = std::vector<OTelRun> {{"trace", at(60.5), 12, "codex", "session_loop", 3, EvidenceQuality::measured}};
    snapshot.breakdowns = std::vector<TelemetryBreakdownSection> {
        {"Tools", "n", {{"exec", 3, "calls", "detail", EvidenceQuality::derived}}}};
    snapshot.sourceSchema = "schema";
    // The reading is dated 60 s after the reference date. With the clock left at clockStart it
    // would be some 25 years old and would be dropped before being written.
    fixture.now->store(60);
    ASSERT_TRUE(fixture.store.append(snapshot).has_value());

    const std::string text = readFile(fixture.store.fileURL());
    const Json document = Json::parse(text);
    ASSERT_TRUE(document.is_array());
    ASSERT_EQ(document.size(), 1U);
    // 2001-01-01T00:01:00Z is 60.
    EXPECT_EQ(document[0]["generatedAt"].get<double>(), 60);
    EXPECT_EQ(document[0]["recentRuns"][0]["startedAt"].get<double>(), 60.5);
    EXPECT_EQ(text.find('\n'), std::string::npos) << "compact, like the default encoder";

    std::vector<std::string> unsorted;
    // A lambda cannot name itself, so it receives itself as the first argument. The return type is
    // spelled out because the recursive call needs it before it could be deduced. Arrays are only
    // descended into; it is the keys of objects that must be sorted, and the path of an offending
    // object is recorded.
    const auto walk = [&unsorted](const auto& self, const Json& value, const std::string& path) -> void {
        if (value.is_object()) {
            std::vector<std::string> keys;
            for (const auto& [key, member] : value.items()) {
                keys.push_back(key);
                self(self, member, path + "." + key);
            }
            // This checks the file's own key order, since ordered_json keeps keys as they were
            // parsed.
            if (!std::is_sorted(keys.begin(), keys.end()))
                unsorted.push_back(path);
        } else if (value.is_array()) {
            for (std::size_t index = 0; index < value.size(); ++index)
                self(self, value[index], path + "[" + std::to_string(index) + "]");
        }
    };
    walk(walk, document, "");
    // gtest evaluates the streamed message only when the expectation fails, so front() is not
    // called on an empty vector.
    EXPECT_TRUE(unsorted.empty()) << unsorted.front();

    struct stat status { };
    ASSERT_EQ(::stat(fixture.store.fileURL().c_str(), &status), 0);
    // The mask keeps the set-id and sticky bits along with the permissions, so none of those may
    // be set either. The file is for its owner to read and write, and the folder for its owner
    // alone.
    EXPECT_EQ(status.st_mode & 07777, 0600U);
    ASSERT_EQ(::stat((fixture.home / "Ferrowind").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700U);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(fixture.home / "Ferrowind"))
        names.push_back(entry.path().filename().string());
    // Nothing but the store's file may remain in the folder, so any helper file used while writing
    // has to be gone by the time append() returns.
    EXPECT_EQ(names, std::vector<std::string> {"telemetry-snapshots.json"});
}

TEST(TelemetrySnapshotStoreTests, FailuresLeaveTheFileAsItWas)
{
    {
        SCOPED_TRACE("the folder is a file");
        StoreFixture fixture;
        // A regular file takes the folder's name, so the folder cannot be created, and the append
        // must not remove what is in the way.
        fixture.home.write("Ferrowind", "not a folder");
        const auto appended = fixture.store.append(reading(clockStart));
        ASSERT_FALSE(appended.has_value());
        EXPECT_EQ(appended.error().kind, TelemetrySnapshotStoreError::Kind::folderUnavailable);
        EXPECT_FALSE(errorDescription(appended.error()).empty());
        EXPECT_EQ(readFile(fixture.home / "Ferrowind"), "not a folder");
    }
    {
        SCOPED_TRACE("a number JSON cannot carry");
        StoreFixture fixture;
        ASSERT_TRUE(fixture.store.append(reading(clockStart - 1000)).has_value());
        const std::string before = readFile(fixture.store.fileURL());
        ObservabilitySnapshot snapshot = reading(clockStart);
        // NaN has no JSON form, so encoding fails. The comparison with the earlier text shows that
        // the file is not touched before encoding has succeeded.
        snapshot.agents[0].signals[TelemetrySignal::toolCalls].value = std::numeric_limits<double>::quiet_NaN();
        const auto appended = fixture.store.append(snapshot);
        ASSERT_FALSE(appended.has_value());
        EXPECT_EQ(appended.error().kind, TelemetrySnapshotStoreError::Kind::encodingFailed);
        EXPECT_EQ(readFile(fixture.store.fileURL()), before);
    }
    {
        SCOPED_TRACE("a folder where the file goes");
        StoreFixture fixture;
        // Here the folder itself is usable, so the failure comes at a later step than in the first
        // case and is reported as writeFailed.
        fixture.home.mkdir("Ferrowind/telemetry-snapshots.json");
        const auto appended = fixture.store.append(reading(clockStart));
        ASSERT_FALSE(appended.has_value());
        EXPECT_EQ(appended.error().kind, TelemetrySnapshotStoreError::Kind::writeFailed);
        EXPECT_FALSE(errorDescription(appended.error()).empty());
        EXPECT_TRUE(std::filesystem::is_directory(fixture.store.fileURL()));
    }
}

TEST(TelemetrySnapshotStoreTests, WithoutAFolderTheStoreUsesTheSupportFolder)
{
    // Only the path is asked for. The test neither loads nor appends, because this store points at
    // the user's real support folder and not at a FakeHome.
    const TelemetrySnapshotStore store;
    EXPECT_EQ(store.fileURL().filename(), "telemetry-snapshots.json");
    EXPECT_EQ(store.fileURL().parent_path().filename(), "Ferrowind");
}

TEST(TelemetrySnapshotStoreTests, EachCallRunsWholeBeforeTheNextStarts)
{
    // The clock is asked inside every call (three times per append); it records who asks and
    // dawdles, so calls running side by side would interleave their records.
    FakeHome home;
    // Guards the vector independently of the store. If calls did overlap, the test would then fail
    // on its records and not run into a data race on them.
    std::mutex recordLock;
    std::vector<std::thread::id> callers;
    const TelemetrySnapshotStore store(home / "Ferrowind", [&] {
        {
            const std::lock_guard lock(recordLock);
            callers.push_back(std::this_thread::get_id());
        }
        // Sleeps after the record lock is released, so another thread could add its record during
        // the pause if the store let it in.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return at(clockStart);
    });
    constexpr int perThread = 8;
    {
        // The inner scope ends by destroying the jthreads, which joins them. Only after that may
        // callers be read without the lock.
        std::vector<std::jthread> threads;
        for (int thread = 0; thread < 3; ++thread)
            threads.emplace_back([&store, thread] {
                // Index and thread together give the hours 0 to 23 without repeats; thread 2 at
                // index 7 gives 23. The readings are an hour apart and under a day old, so none is
                // replaced or too old.
                for (int index = 0; index < perThread; ++index)
                    EXPECT_TRUE(store.append(reading(clockStart - 3600.0 * (index * 3 + thread))).has_value());
            });
    }
    // Three threads make eight appends with three clock readings each, 72 records in all. The
    // count is taken before the final load(), which asks the clock as well.
    ASSERT_EQ(callers.size(), static_cast<std::size_t>(3 * 3 * perThread));
    // Steps through the records one append at a time. Three records in a row from the same thread
    // mean that no other call got in between them.
    for (std::size_t call = 0; call < callers.size(); call += 3) {
        EXPECT_EQ(callers[call], callers[call + 1]) << "call " << call;
        EXPECT_EQ(callers[call], callers[call + 2]) << "call " << call;
    }
    // Whatever the order, the file holds a whole list.
    EXPECT_FALSE(store.load().empty());
}

} // namespace
} // namespace ContextCore
