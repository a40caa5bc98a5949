/*
 * Writes small Claude and Codex session files into a fake home, scans it and checks the snapshot
 * and the cache file left on disk. Each scan uses a new scanner, so the files and the cache are
 * all that carries over from one scan to the next. Many tests therefore scan once to fill the
 * cache, change one thing and scan again. Coverage rows come with Claude first and Codex second,
 * and their notes and cached counts show whether a file was parsed or reused. Other tests cover
 * which files are found, their order, the scan limits and which history prompts are kept.
 */
#include "ContextCore/SessionTime/SessionTimeScanner.h"
#include "ContextCore/Support/ISO8601.h"
#include "ContextCore/Support/StrictJson.h"
#include "ContextCore/tests/SessionTime/EarlierAgentFiles.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <sys/time.h>

using namespace ContextCore;
using Testing::FakeHome;
using Json = nlohmann::ordered_json;

namespace {

constexpr double base = 1'740'824'430; // 2025-03-01T10:20:30Z

// Rounds to whole microseconds before building the instant, because a plain cast would cut a value
// just below a whole number down by one. The text has milliseconds, so offsets finer than that are
// lost.
std::string iso(double offset)
{
    const auto micros = static_cast<std::int64_t>(std::llround((base + offset) * 1e6));
    return formatISO8601(Instant {std::chrono::microseconds {micros}}, FractionalSeconds::milliseconds);
}

// One prompt and one reply: a transcript the Claude reader turns into a timeline.
std::string claudeTranscript(const std::string& session, std::string_view entrypoint = "cli")
{
    std::string text;
    for (const auto& [type, at] : {std::pair {"user", 0.0}, std::pair {"assistant", 30.0}}) {
        // The entrypoint decides how the session is treated: "cli" gives a timeline, while the
        // tests pass "sdk-cli" or "sdk-ts" to get a scripted session that is left out. The uuid
        // joins session and type, so the two records differ.
        Json line = {{"type", type}, {"entrypoint", entrypoint}, {"cwd", "/home/me/app"}, {"sessionId", session},
            {"uuid", session + type}, {"timestamp", iso(at)}};
        // The pair holds plain character pointers. Comparing those with == would compare
        // addresses, so one side is wrapped to compare the text.
        if (std::string_view(type) == "user") {
            line["message"] = {{"role", "user"}, {"content", "do the thing"}};
        } else {
            line["message"] = {{"role", "assistant"}, {"stop_reason", "end_turn"},
                {"content", Json::array({{{"type", "text"}, {"text", "Done."}}})}};
        }
        // One JSON record per line, with a line break after the last one too, so transcripts can
        // be joined by adding the strings, as the mixed transcript test does.
        text += line.dump() + "\n";
    }
    return text;
}

// One session record and one turn of 40 s. The start and the end carry the same turn id, which
// ties them together. The originator "codex-tui" marks a terminal session; one test swaps that
// text to get a file that is left out.
std::string codexRollout(const std::string& id = "c-1")
{
    const auto line = [](std::string_view type, double at, Json payload) {
        return Json {{"timestamp", iso(at)}, {"type", type}, {"payload", std::move(payload)}}.dump() + "\n";
    };
    return line("session_meta", 0,
               {{"id", id}, {"timestamp", iso(0)}, {"cwd", "/home/me/app"}, {"originator", "codex-tui"},
                   {"source", "cli"}})
        + line("event_msg", 0,
            {{"type", "task_started"}, {"turn_id", "A"}, {"turn_attribution", {{"turn_trigger", "user"}}}})
        + line("event_msg", 40, {{"type", "task_complete"}, {"turn_id", "A"}});
}

// A subagent's transcript as Claude Code 2.0 wrote it: every record a sidechain record of the
// agent, in the session `session`; a prompt from its parent at `from` and a reply 20 s later.
std::string sidechainTranscript(const std::string& session, const std::string& agent, double from)
{
    std::string text;
    for (const auto& [type, at] : {std::pair {"user", from}, std::pair {"assistant", from + 20}}) {
        // The session id is the parent's, and only agentId names the subagent. The scanner must
        // not take this file for a second transcript of the session itself.
        Json line = {{"parentUuid", nullptr}, {"isSidechain", true}, {"userType", "external"}, {"cwd", "/home/me/app"},
            {"sessionId", session}, {"version", "2.0.14"}, {"agentId", agent}, {"type", type}, {"uuid", agent + type},
            {"timestamp", iso(at)}};
        if (std::string_view(type) == "user") {
            line["message"] = {{"role", "user"}, {"content", "look into the tests"}};
        } else {
            line["message"] = {{"role", "assistant"}, {"stop_reason", "end_turn"},
                {"content", Json::array({{{"type", "text"}, {"text", "They pass."}}})}};
        }
        text += line.dump() + "\n";
    }
    return text;
}

// The history gives its time as whole milliseconds since 1970, unlike the ISO text in transcripts.
// Both are offsets from base, so a history prompt can be placed against a transcript.
std::string historyLine(double at, const std::string& session)
{
    return Json {{"display", "x"}, {"timestamp", static_cast<std::int64_t>((base + at) * 1000)},
               {"project", "/home/me/app"}, {"sessionId", session}}
               .dump()
        + "\n";
}

struct Scan {
    SessionTimeSnapshot snapshot;
    // The done and total of each progress call, in the order the calls came.
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
};

// A home with the scanner's own folder placed inside it, so the cache belongs to the test that
// made it.
struct ScannerHome : FakeHome {
    std::filesystem::path cacheFolder() const { return *this / "support/Ferrowind"; }

    Scan scan(SessionTimeScanLimits limits = {}) const
    {
        Scan result;
        // A new scanner is built for each call. Whatever a second scan reuses must therefore come
        // from the cache file and not from memory.
        result.snapshot
            = SessionTimeScanner(path(), cacheFolder(), limits).scan([&](std::int64_t done, std::int64_t total) {
                  result.progress.emplace_back(done, total);
              });
        return result;
    }

    // Tests that plant a cache write the same location as a literal path, so a change of name here
    // has to be made there as well.
    std::filesystem::path cacheFile() const { return cacheFolder() / "session-time-cache.json"; }
};

// Sets a whole second and leaves size and content alone, which lets a test change just the
// modification time that the cache compares. A failed assertion ends this helper, not the test
// that called it.
void setModified(const std::filesystem::path& path, std::int64_t seconds)
{
    const timeval times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

// One note per coverage row in row order, so index 0 is Claude and index 1 is Codex.
std::vector<std::string> notes(const SessionTimeSnapshot& snapshot)
{
    std::vector<std::string> all;
    for (const auto& row : snapshot.coverage) {
        all.push_back(row.note);
    }
    return all;
}

} // namespace

// Both agents get a row even when nothing is found, and the rows are partial because no file backs
// them. Progress is not called at all when there are no files.
TEST(SessionTimeScanner, EmptyHomeGivesTwoEmptyRowsAndAnEmptyPrivateCache)
{
    ScannerHome home;
    const auto result = home.scan();
    ASSERT_EQ(result.snapshot.coverage.size(), 2u);
    EXPECT_EQ(result.snapshot.coverage[0].agent, SessionTimeAgent::claude);
    EXPECT_EQ(result.snapshot.coverage[1].agent, SessionTimeAgent::codex);
    for (const auto& row : result.snapshot.coverage) {
        EXPECT_EQ(row.note, "No local session files");
        EXPECT_TRUE(row.partial);
        EXPECT_EQ(row.files, 0);
    }
    EXPECT_TRUE(result.progress.empty());
    EXPECT_TRUE(result.snapshot.timelines.empty());
    EXPECT_TRUE(result.snapshot.history.empty());

    // The exact text matters: the cache is written even without entries.
    EXPECT_EQ(Testing::readFile(home.cacheFile()), R"({"version":5,"entries":{}})");
    // The word struct is needed because stat is also the name of the function called below.
    struct stat status { };
    ASSERT_EQ(::stat(home.cacheFile().c_str(), &status), 0);
    // The mask drops the file type bits and leaves the permissions. Only the owner may read or
    // write the cache, and only the owner may enter its folder.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(home.cacheFolder().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST(SessionTimeScanner, UnchangedFilesComeFromTheCacheAndATouchedFileIsReadAgain)
{
    ScannerHome home;
    std::vector<std::filesystem::path> files;
    for (const auto* session : {"s1", "s2", "s3"}) {
        files.push_back(
            home.write(std::string(".claude/projects/-p/") + session + ".jsonl", claudeTranscript(session)));
    }
    const auto first = home.scan();
    EXPECT_EQ(first.snapshot.timelines.size(), 3u);
    // The first number counts all files used, including those from the cache, so "3 files read, 3
    // from cache" means nothing was parsed.
    EXPECT_EQ(first.snapshot.coverage[0].note, "3 files read, 0 from cache");
    EXPECT_FALSE(first.snapshot.coverage[0].partial);
    EXPECT_EQ(first.progress, (std::vector<std::pair<std::int64_t, std::int64_t>> {{1, 3}, {2, 3}, {3, 3}}));

    const auto second = home.scan();
    EXPECT_EQ(second.snapshot.coverage[0].note, "3 files read, 3 from cache");
    EXPECT_EQ(second.snapshot.coverage[0].cachedFiles, 3);
    EXPECT_EQ(second.snapshot.timelines, first.snapshot.timelines);

    // Same size, new modification time: read afresh.
    setModified(files[1], 1'700'000'000);
    const auto third = home.scan();
    EXPECT_EQ(third.snapshot.coverage[0].note, "3 files read, 2 from cache");
    EXPECT_EQ(third.snapshot.timelines.size(), 3u);

    // A cache that is a symbolic link is not read (nor written through).
    std::filesystem::rename(home.cacheFile(), home / "elsewhere.json");
    // The link leads to a cache that was valid a moment ago. Zero cached files can thus come only
    // from refusing the link, not from bad content.
    std::filesystem::create_symlink(home / "elsewhere.json", home.cacheFile());
    EXPECT_EQ(home.scan().snapshot.coverage[0].cachedFiles, 0);
}

// Whether the cache was replaced is read from its link count, not from its time or text, as a
// rewrite could leave both unchanged. A new file put in its place has one name; a file left alone
// still has the second name the test gave it.
TEST(SessionTimeScanner, TheCacheIsRewrittenOnlyWhenAnEntryChanged)
{
    ScannerHome home;
    std::vector<std::filesystem::path> files;
    for (const auto* session : {"s1", "s2", "s3"}) {
        files.push_back(
            home.write(std::string(".claude/projects/-p/") + session + ".jsonl", claudeTranscript(session)));
    }
    files.push_back(home.write(".codex/sessions/2025/03/01/r.jsonl", codexRollout()));
    home.scan();
    // A second name for the cache file: it keeps two names until the file is replaced.
    const auto witness = home / "witness.json";
    // Call this once after each scan to be judged. It reports on the file as the scan left it and
    // then adds the second name for the next check.
    const auto replaced = [&] {
        struct stat status { };
        EXPECT_EQ(::stat(home.cacheFile().c_str(), &status), 0);
        // Has to be read before the new link is made, since that raises the count to 2.
        const bool isNew = status.st_nlink == 1;
        // On the first call there is no witness yet; removing a missing file is not an error.
        // Later the old name must go, or creating the link would fail.
        std::filesystem::remove(witness);
        std::filesystem::create_hard_link(home.cacheFile(), witness);
        return isNew;
    };
    EXPECT_TRUE(replaced());
    const auto written = Testing::readFile(home.cacheFile());

    EXPECT_EQ(home.scan().snapshot.coverage[0].note, "3 files read, 3 from cache");
    EXPECT_FALSE(replaced());
    // Equal text alone would not show that the file was left alone; together with the link count
    // it does.
    EXPECT_EQ(Testing::readFile(home.cacheFile()), written);

    setModified(files[1], 1'700'000'000); // read again
    home.scan();
    EXPECT_TRUE(replaced());
    home.scan();
    // The scan before stored the new modification time, so this one finds no difference and writes
    // nothing.
    EXPECT_FALSE(replaced());

    std::filesystem::remove(files[2]); // its entry goes
    home.scan();
    EXPECT_TRUE(replaced());
    // Three Claude files and one Codex file gave 4 entries; without the removed file 3 are left.
    EXPECT_EQ(Json::parse(Testing::readFile(home.cacheFile()))["entries"].size(), 3u);

    SessionTimeScanLimits limits;
    limits.maximumFiles = 1; // entries beyond the limit go too
    home.scan(limits);
    EXPECT_TRUE(replaced());
    EXPECT_EQ(Json::parse(Testing::readFile(home.cacheFile()))["entries"].size(), 1u);

    // A cache that cannot be read is written anew even when nothing else changed.
    home.write("support/Ferrowind/session-time-cache.json", "{");
    // The limits are the same as before, so the set of entries would be unchanged and only the
    // broken cache can cause the rewrite.
    home.scan(limits);
    EXPECT_EQ(Json::parse(Testing::readFile(home.cacheFile()))["entries"].size(), 1u);
}

// The cache can be written in two ways: along with the reading when there is none yet, or from its
// entries at the end. Both must give the same bytes, or the form of the file would depend on how
// the scan ran.
TEST(SessionTimeScanner, ACacheWrittenWhileFilesAreReadHoldsWhatARewriteWrites)
{
    ScannerHome home;
    for (int index = 0; index < 12; ++index) {
        const auto session = fmt::format("s{:02}", index);
        home.write(fmt::format(".claude/projects/-p{}/{}.jsonl", index % 3, session), claudeTranscript(session));
    }
    // A scripted session gives no timeline but still gets an entry, so later scans need not read
    // it again to find that out.
    home.write(".claude/projects/-p1/scripted.jsonl", claudeTranscript("scripted", "sdk-cli"));
    home.write(std::string(".claude/projects/-p2/bad\xff.jsonl"), claudeTranscript("bad")); // left out
    home.write(".codex/sessions/2025/03/01/r.jsonl", codexRollout());
    // No cache: written while the files are read.
    const auto cold = home.scan();
    const auto written = Testing::readFile(home.cacheFile());
    // 12 plain sessions, the scripted one and the Codex file make 14. The file whose name is not
    // valid UTF-8 has no entry, because JSON text cannot hold that name.
    EXPECT_EQ(Json::parse(written)["entries"].size(), 14u);

    // A cache with one entry more than the files is read, then written anew from its entries at
    // the end: the same document.
    const std::string head = R"({"version":5,"entries":{)";
    ASSERT_TRUE(written.starts_with(head));
    // The extra entry goes in right after the opening text, so the rest stays byte for byte as it
    // was. No such file exists, so the scan has to drop the entry and write the cache anew.
    home.write("support/Ferrowind/session-time-cache.json",
        head + R"("/gone.jsonl":{"size":1,"modified":1.0,"skipped":0},)" + written.substr(head.size()));
    const auto cached = home.scan();
    // 15 files are found and 14 come from the cache. The one with the bad name is read each time,
    // which is why the timelines still match.
    EXPECT_EQ(cached.snapshot.coverage[0].cachedFiles + cached.snapshot.coverage[1].cachedFiles, 14);
    EXPECT_EQ(Testing::readFile(home.cacheFile()), written);
    EXPECT_EQ(cached.snapshot.timelines, cold.snapshot.timelines);
    EXPECT_EQ(cached.snapshot.history, cold.snapshot.history);
    // Progress counts files and not entries: 14 with an entry and 1 without.
    EXPECT_EQ(cold.progress.size(), 15u);
}

// One fault spoils the whole cache: no entry is used, and the file is read from its transcript.
// The timeline must still be there, so a broken cache costs time but no data.
TEST(SessionTimeScanner, AFaultyCacheIsIgnoredAsAWhole)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"version 1", R"({"version":1,"entries":{}})"},
        {"entry without skipped", R"({"version":5,"entries":{"KEY":{"size":1,"modified":1}}})"},
        {"not JSON", "{"},
        {"entries not an object", R"({"version":5,"entries":[]})"},
    };
    for (const auto& [name, text] : cases) {
        ScannerHome home;
        const auto file = home.write(".claude/projects/-p/s1.jsonl", claudeTranscript("s1"));
        home.scan();
        std::string faulty = text;
        if (const auto at = faulty.find("\"KEY\""); at != std::string::npos) {
            // Replaces five characters, the quotes included, because dump adds quotes of its own
            // and escapes the path where needed.
            faulty.replace(at, 5, Json(file.string()).dump());
        }
        home.write("support/Ferrowind/session-time-cache.json", faulty);
        const auto result = home.scan();
        EXPECT_EQ(result.snapshot.coverage[0].cachedFiles, 0) << name;
        EXPECT_EQ(result.snapshot.timelines.size(), 1u) << name;
    }
}

// The name with the byte 0xff is not valid UTF-8 and cannot be a JSON key. Its timeline is still
// reported, and the other entry is still saved, so one odd name does not cost the whole cache.
TEST(SessionTimeScanner, AnEntryThatCannotBeWrittenIsLeftOutAlone)
{
    ScannerHome home;
    home.write(".claude/projects/-p/good.jsonl", claudeTranscript("good"));
    home.write(std::string(".claude/projects/-p/bad\xff.jsonl"), claudeTranscript("bad"));
    const auto first = home.scan();
    EXPECT_EQ(first.snapshot.timelines.size(), 2u);
    const auto cache = Json::parse(Testing::readFile(home.cacheFile()));
    EXPECT_EQ(cache["version"], SessionTimeCache::version);
    ASSERT_EQ(cache["entries"].size(), 1u);
    EXPECT_EQ(cache["entries"].begin().key(), (home / ".claude/projects/-p/good.jsonl").string());
    // Only the good file is reused. The other has no entry and is read again in each scan.
    EXPECT_EQ(home.scan().snapshot.coverage[0].cachedFiles, 1);
}

// Files are taken with Claude first, and a before b. With a limit of one, only a is read, and b
// and the Codex file are reported as not read.
TEST(SessionTimeScanner, TheFileLimitCutsCodexBeforeClaude)
{
    ScannerHome home;
    home.write(".claude/projects/-p/a.jsonl", claudeTranscript("a"));
    home.write(".claude/projects/-p/b.jsonl", claudeTranscript("b"));
    home.write(".codex/sessions/2025/03/01/rollout-1.jsonl", codexRollout());
    SessionTimeScanLimits limits;
    limits.maximumFiles = 1;
    const auto result = home.scan(limits);
    // The total counts the files found, not the limit, so progress stops at 1 of 3.
    EXPECT_EQ(result.progress, (std::vector<std::pair<std::int64_t, std::int64_t>> {{1, 3}}));
    EXPECT_EQ(notes(result.snapshot),
        (std::vector<std::string> {"1 files not read, scan limit reached", "1 files not read, scan limit reached"}));
    // The row counts the files found, whether they were read or not: 2 for Claude although one was
    // cut.
    EXPECT_EQ(result.snapshot.coverage[0].files, 2);
    EXPECT_EQ(result.snapshot.coverage[1].files, 1);
    ASSERT_EQ(result.snapshot.timelines.size(), 1u);
    EXPECT_EQ(result.snapshot.timelines[0].id, "a");
}

// A passed deadline stops parsing but not reuse, since a cached file costs no reading of its
// content. Only b, which was added after the first scan, is skipped.
TEST(SessionTimeScanner, APassedDeadlineStillReusesTheCache)
{
    ScannerHome home;
    home.write(".claude/projects/-p/a.jsonl", claudeTranscript("a"));
    home.write(".codex/sessions/2025/03/01/rollout-1.jsonl", codexRollout());
    const auto first = home.scan();
    EXPECT_EQ(
        notes(first.snapshot), (std::vector<std::string> {"1 files read, 0 from cache", "1 files read, 0 from cache"}));
    home.write(".claude/projects/-p/b.jsonl", claudeTranscript("b"));

    SessionTimeScanLimits limits;
    // With zero seconds the deadline has passed before the first file.
    limits.maximumSeconds = 0;
    const auto second = home.scan(limits);
    EXPECT_EQ(notes(second.snapshot),
        (std::vector<std::string> {"1 files not read, scan limit reached", "1 files read, 1 from cache"}));
    EXPECT_EQ(second.snapshot.timelines.size(), 2u);
    // A file skipped by the deadline still counts in progress: 3 calls for 3 files. Under the file
    // limit the files cut off give no call.
    EXPECT_EQ(second.progress.size(), 3u);
    // The skipped file got no entry, so a later scan reads it.
    EXPECT_EQ(home.scan().snapshot.coverage[0].note, "2 files read, 1 from cache");
}

// The links lead to valid transcripts, so each one followed by mistake would raise a count. What
// counts is main.jsonl, one subagent file and one Codex file; links to files and to folders are
// left out, and so are names that do not end in .jsonl.
TEST(SessionTimeScanner, DiscoveryLeavesOutLinksAndTakesFolderTranscriptsAsSessionFolders)
{
    ScannerHome home;
    const auto outside = home.write("outside/s9.jsonl", claudeTranscript("s9"));
    home.write("outside/sub/s8.jsonl", claudeTranscript("s8"));
    home.write("outside/2025/rollout-9.jsonl", codexRollout());
    home.write(".claude/projects/-p/main.jsonl", claudeTranscript("main"));
    home.symlink(".claude/projects/-p/linked.jsonl", outside);
    home.symlink(".claude/projects/-linked", home / "outside");
    // x.jsonl is a folder here. It must not be read as a transcript, but it is searched like any
    // session folder. The records inside are not sidechain records, so it is the place under
    // subagents that makes this a subagent.
    home.write(".claude/projects/-p/x.jsonl/subagents/agent-1.jsonl", claudeTranscript("main"));
    home.symlink(".claude/projects/-p/y/subagents", home / "outside/sub");
    home.write(".claude/projects/-p/notes.txt", "x");
    home.write(".claude/projects/-p/main.jsonl.bak", "x");
    home.write(".codex/sessions/2025/03/01/rollout-1.jsonl", codexRollout());
    home.symlink(".codex/sessions/2024", home / "outside/2025");

    const auto result = home.scan();
    EXPECT_EQ(result.snapshot.coverage[0].files, 2);
    EXPECT_EQ(result.snapshot.coverage[1].files, 1);
    ASSERT_EQ(result.snapshot.timelines.size(), 3u);
    int subagents = 0;
    for (const auto& timeline : result.snapshot.timelines) {
        subagents += timeline.isSubagent ? 1 : 0;
    }
    EXPECT_EQ(subagents, 1);
}

// Timelines must come out in folder order and not in the order in which files were written or
// listings finished. The files are written backwards so that the order on disk cannot give the
// right answer by chance.
TEST(SessionTimeScanner, FilesAreMetInFolderOrderHoweverManyFoldersAreListedAhead)
{
    ScannerHome home;
    std::vector<std::string> expected;
    // More folders than listings run ahead, written out of order.
    for (int project = 19; project >= 0; --project) {
        const auto folder = fmt::format(".claude/projects/-p{:02}/", project);
        for (const char* name : {"b", "a"}) {
            // The session id differs from the file name: a.jsonl in project 7 holds p07a. The
            // expected ids are therefore those in the records.
            const auto session = fmt::format("p{:02}{}", project, name);
            home.write(folder + name + ".jsonl", claudeTranscript(session));
        }
        if (project % 3 == 0) {
            home.write(folder + "s/subagents/agent-1.jsonl", claudeTranscript(fmt::format("p{:02}s", project)));
        }
    }
    // A name that is only the extension has none; one more dot before it does.
    home.write(".claude/projects/-p00/.jsonl", claudeTranscript("hidden"));
    home.write(".claude/projects/-p00/..jsonl", claudeTranscript("dots"));
    for (int project = 0; project < 20; ++project) {
        // The file ..jsonl sorts before a.jsonl, so its session comes first in project 0. The
        // session "hidden" is not expected at all.
        if (project == 0) {
            expected.push_back("dots");
        }
        expected.push_back(fmt::format("p{:02}a", project));
        expected.push_back(fmt::format("p{:02}b", project));
        if (project % 3 == 0) {
            // A subagent's id is its session's id, a slash and the file name without the
            // extension.
            expected.push_back(fmt::format("p{:02}s/agent-1", project));
        }
    }
    for (int month = 2; month <= 3; ++month) {
        // Days are written from 12 down to 1, while the expected list below counts up.
        for (int day = 12; day >= 1; --day) {
            const auto id = fmt::format("c{:02}{:02}", month, day);
            home.write(
                fmt::format(".codex/sessions/2025/{:02}/{:02}/rollout-{}.jsonl", month, day, id), codexRollout(id));
        }
    }
    for (int month = 2; month <= 3; ++month) {
        for (int day = 1; day <= 12; ++day) {
            expected.push_back(fmt::format("c{:02}{:02}", month, day));
        }
    }

    const auto ids = [](const SessionTimeSnapshot& snapshot) {
        std::vector<std::string> all;
        for (const auto& timeline : snapshot.timelines) {
            all.push_back(timeline.id);
        }
        return all;
    };
    const auto first = home.scan();
    EXPECT_EQ(ids(first.snapshot), expected);
    // 20 projects with 2 files each, 7 subagent files for the projects 0, 3, 6, 9, 12, 15 and 18,
    // and ..jsonl: 40 + 7 + 1 = 48.
    EXPECT_EQ(first.snapshot.coverage[0].files, 48);
    EXPECT_EQ(first.snapshot.coverage[1].files, 24);
    // From the cache, and with one file read again, the order holds.
    const auto cached = home.scan();
    EXPECT_EQ(ids(cached.snapshot), expected);
    EXPECT_EQ(cached.snapshot.coverage[0].cachedFiles + cached.snapshot.coverage[1].cachedFiles, 72);
    setModified(home / ".claude/projects/-p07/a.jsonl", 1'700'000'000);
    const auto touched = home.scan();
    EXPECT_EQ(ids(touched.snapshot), expected);
    // One of the 48 Claude files was touched. It is parsed while the others come from the cache,
    // and it must still land in its old place.
    EXPECT_EQ(touched.snapshot.coverage[0].cachedFiles, 47);
}

// The transcripts behind the links are valid, so an empty result shows that a linked root is
// refused as a whole. Real .claude and .codex folders are made first, so that the root itself is
// the link.
TEST(SessionTimeScanner, LinkedRootFoldersGiveNoFiles)
{
    ScannerHome home;
    home.write("real/claude/projects/-p/a.jsonl", claudeTranscript("a"));
    home.write("real/codex/sessions/r.jsonl", codexRollout());
    home.mkdir(".claude");
    home.mkdir(".codex");
    home.symlink(".claude/projects", home / "real/claude/projects");
    home.symlink(".codex/sessions", home / "real/codex/sessions");
    EXPECT_EQ(
        notes(home.scan().snapshot), (std::vector<std::string> {"No local session files", "No local session files"}));
}

TEST(SessionTimeScanner, AFifoHistoryGivesAnEmptyHistoryAtOnce)
{
    ScannerHome home;
    home.write(".claude/projects/-p/a.jsonl", claudeTranscript("a"));
    home.mkdir(".claude");
    // Opening a FIFO for reading normally waits until something opens it for writing. Nothing does
    // so here, so a scanner that opened it that way would hang this test.
    ASSERT_EQ(::mkfifo((home / ".claude/history.jsonl").c_str(), 0600), 0);
    const auto result = home.scan();
    EXPECT_TRUE(result.snapshot.history.empty());
    EXPECT_EQ(result.snapshot.timelines.size(), 1u);
}

// Covers each way a session can be judged. "live" has one prompt and an interactive transcript, so
// it stays. "bot" has two but is scripted, so it goes. "lone" has one prompt and no transcript and
// goes, while "twice" has no transcript either but stays because of its two prompts.
TEST(SessionTimeScanner, KeepsOnlyTheHistoryOfInteractiveSessions)
{
    ScannerHome home;
    home.write(".claude/projects/-p/live.jsonl", claudeTranscript("live"));
    home.write(".claude/projects/-p/bot.jsonl", claudeTranscript("bot", "sdk-cli"));
    home.write(".claude/history.jsonl",
        historyLine(50, "bot") + historyLine(10, "live") + historyLine(20, "bot") + historyLine(30, "lone")
            + historyLine(40, "twice") + historyLine(60, "twice"));
    const auto first = home.scan();
    std::vector<std::pair<double, std::string>> kept;
    for (const auto& prompt : first.snapshot.history) {
        // The times are whole seconds, which a double holds exactly, so the differences can be
        // compared with ==.
        kept.emplace_back(prompt.time - base, prompt.session);
    }
    EXPECT_EQ(kept, (std::vector<std::pair<double, std::string>> {{10, "live"}, {40, "twice"}, {60, "twice"}}));
    // The scripted verdict is cached with the entry, so a rescan that reads nothing still drops it.
    const auto second = home.scan();
    EXPECT_EQ(second.snapshot.coverage[0].cachedFiles, 2);
    EXPECT_EQ(second.snapshot.history, first.snapshot.history);
}

// The planted cache matches the size and time of each file, so its version alone must make the
// scanner ignore it. If it were used, there would be no timelines, and the Claude session would
// lose its history as scripted.
TEST(SessionTimeScanner, FilesOfEarlierAgentVersionsGiveTimelinesAndKeepTheirHistory)
{
    ScannerHome home;
    const std::vector<std::filesystem::path> files {
        home.write(".claude/projects/-home-me-app/5b1c.jsonl", std::string(Testing::claudeCode2055)),
        home.write(".codex/sessions/2025/03/01/rollout-77.jsonl", Testing::codex077Rollout()),
        home.write(".codex/sessions/2025/03/01/rollout-135.jsonl", Testing::codex0135Rollout()),
    };
    // A single prompt is kept only when its session has an interactive timeline, so this also
    // checks that the old transcript is read as one.
    home.write(".claude/history.jsonl", historyLine(40, "5b1c"));
    // The cache an earlier build left: no timeline for any of them, and the Claude session scripted.
    std::string entries;
    for (const auto& file : files) {
        // The same second is written into the entry below, so the entry would fit the file if its
        // version were accepted.
        setModified(file, 1'740'800'000);
        Json entry = {{"size", std::filesystem::file_size(file)}, {"modified", 1'740'800'000.0}, {"skipped", 0}};
        if (file == files.front()) {
            // Had this old verdict been believed, the history prompt of 5b1c would be dropped.
            entry["scriptedSession"] = "5b1c";
        }
        // Entries are joined by hand with a comma before all but the first; dump quotes and
        // escapes the path used as the key.
        entries += (entries.empty() ? "" : ",") + Json(file.string()).dump() + ":" + entry.dump();
    }
    home.write("support/Ferrowind/session-time-cache.json", R"({"version":2,"entries":{)" + entries + "}}");

    const auto result = home.scan();
    std::vector<std::string> ids;
    for (const auto& timeline : result.snapshot.timelines) {
        ids.push_back(timeline.id);
    }
    std::ranges::sort(ids); // the folder's listing order
    EXPECT_EQ(ids, (std::vector<std::string> {"019b-77", "019e-135", "5b1c"}));
    // No file was taken from the old cache, although sizes and times agree.
    EXPECT_EQ(result.snapshot.coverage[0].cachedFiles + result.snapshot.coverage[1].cachedFiles, 0);
    ASSERT_EQ(result.snapshot.history.size(), 1u);
    EXPECT_EQ(result.snapshot.history[0].session, "5b1c");
}

TEST(SessionTimeScanner, SubagentTranscriptsBesideTheirSessionReadAsInTheirFolder)
{
    // Claude Code 2.0 wrote agent-<id>.jsonl beside the session; later versions into the session's
    // subagents folder. Both layouts give the same snapshot, and the session stays interactive.
    const auto scanOf = [](bool beside) {
        ScannerHome home;
        home.write(".claude/projects/-p/s20.jsonl", claudeTranscript("s20"));
        const std::string folder = beside ? ".claude/projects/-p/" : ".claude/projects/-p/s20/subagents/";
        home.write(folder + "agent-a1.jsonl", sidechainTranscript("s20", "a1", 2));
        home.write(folder + "agent-b2.jsonl", sidechainTranscript("s20", "b2", 4));
        // One prompt is not enough by itself. It stays only while s20 counts as interactive, so a
        // subagent file that spoiled that verdict would show up here.
        home.write(".claude/history.jsonl", historyLine(0, "s20"));
        return home.scan().snapshot;
    };
    const auto beside = scanOf(true);
    const auto inFolder = scanOf(false);
    std::vector<std::pair<std::string, bool>> timelines;
    for (const auto& timeline : beside.timelines) {
        timelines.emplace_back(timeline.id, timeline.isSubagent);
    }
    std::ranges::sort(timelines); // the folder's listing order
    EXPECT_EQ(timelines,
        (std::vector<std::pair<std::string, bool>> {{"s20", false}, {"s20/agent-a1", true}, {"s20/agent-b2", true}}));
    ASSERT_EQ(beside.history.size(), 1u);
    EXPECT_EQ(beside.history, inFolder.history);
    EXPECT_EQ(beside.coverage, inFolder.coverage);
    // Takes its list by value, so sorting leaves the snapshots as they are. The two layouts list
    // files in a different order, and sorting by id leaves only real differences.
    const auto byId = [](std::vector<SessionTimeline> all) {
        std::ranges::sort(all, {}, &SessionTimeline::id);
        return all;
    };
    EXPECT_EQ(byId(beside.timelines), byId(inFolder.timelines));
}

// The name helper.jsonl has no "agent-" and lies beside the session, so only the records can tell
// that it is a subagent. Its id is built from the session in the records and the file name,
// s21/helper, and not from the agent id c3.
TEST(SessionTimeScanner, AFileOfAnAgentsSidechainRecordsIsASubagentWhateverItsName)
{
    ScannerHome home;
    home.write(".claude/projects/-p/s21.jsonl", claudeTranscript("s21"));
    home.write(".claude/projects/-p/helper.jsonl", sidechainTranscript("s21", "c3", 2));
    home.write(".claude/history.jsonl", historyLine(0, "s21"));
    const auto snapshot = home.scan().snapshot;
    ASSERT_EQ(snapshot.timelines.size(), 2u);
    const auto helper = std::ranges::find(snapshot.timelines, "s21/helper", &SessionTimeline::id);
    ASSERT_NE(helper, snapshot.timelines.end());
    EXPECT_TRUE(helper->isSubagent);
    EXPECT_EQ(helper->intervals.size(), 1u);
    EXPECT_EQ(snapshot.history.size(), 1u);
    // A main transcript with one sidechain record among others stays a main transcript.
    std::string mixed = claudeTranscript("s22") + sidechainTranscript("s22", "d4", 2);
    // The file goes into a second project in the same home, and the search by id finds it among
    // the earlier timelines.
    home.write(".claude/projects/-q/s22.jsonl", mixed);
    const auto again = home.scan().snapshot;
    const auto main = std::ranges::find(again.timelines, "s22", &SessionTimeline::id);
    ASSERT_NE(main, again.timelines.end());
    EXPECT_FALSE(main->isSubagent);
}

// Files left out on purpose are still read, so they count in the first number and again in the
// last: 3 read, 2 of them left out. They are told apart from files the scan did not get to, which
// would make a row partial.
TEST(SessionTimeScanner, TheNotesCountFilesLeftOutAsScriptedOrFromAnotherClient)
{
    ScannerHome home;
    home.write(".claude/projects/-p/live.jsonl", claudeTranscript("live"));
    home.write(".claude/projects/-p/bot.jsonl", claudeTranscript("bot", "sdk-cli"));
    home.write(".claude/projects/-p/bot2.jsonl", claudeTranscript("bot2", "sdk-ts"));
    std::string exec = codexRollout("e-1");
    // The 9 is the length of "codex-tui". The text has to be present in the rollout, as replace
    // throws when find returns npos.
    exec.replace(exec.find("codex-tui"), 9, "codex_exec");
    home.write(".codex/sessions/2025/03/01/exec.jsonl", exec);
    const auto first = home.scan();
    EXPECT_EQ(notes(first.snapshot),
        (std::vector<std::string> {"3 files read, 0 from cache, 2 left out as scripted or not from the terminal",
            "1 files read, 0 from cache, 1 left out as scripted or not from the terminal"}));
    EXPECT_EQ(first.snapshot.coverage[0].leftOutFiles, 2);
    EXPECT_EQ(first.snapshot.coverage[1].leftOutFiles, 1);
    // Left out on purpose: the rows are complete.
    EXPECT_FALSE(first.snapshot.coverage[0].partial);
    EXPECT_FALSE(first.snapshot.coverage[1].partial);
    // Cached entries without a timeline count the same.
    EXPECT_EQ(
        notes(home.scan().snapshot)[0], "3 files read, 3 from cache, 2 left out as scripted or not from the terminal");
}

// Calls the rule directly, with the scripted sessions as the second argument and the interactive
// ones as the third. Session d is in both and has two prompts, yet it goes: the scripted verdict
// wins over the other two reasons to keep it.
TEST(SessionTimeScanner, InteractiveHistoryRules)
{
    const auto prompt = [](double time, std::string session) {
        return SessionTimeHistoryPrompt {time, "/w", std::move(session)};
    };
    const std::vector<SessionTimeHistoryPrompt> prompts
        = {prompt(1, "a"), prompt(2, "b"), prompt(3, "b"), prompt(4, "c"), prompt(5, "d"), prompt(6, "d")};
    // a: interactive, one prompt; b: twice; c: once, no timeline; d: twice but scripted and interactive.
    const auto kept = SessionTimeScanner::interactiveHistory(prompts, {"d"}, {"a", "d"});
    EXPECT_EQ(kept, (std::vector<SessionTimeHistoryPrompt> {prompt(1, "a"), prompt(2, "b"), prompt(3, "b")}));
    EXPECT_TRUE(SessionTimeScanner::interactiveHistory({}, {}, {}).empty());
}

// The stop is requested before the scan begins, the earliest point possible. The caller still gets
// a row for each agent, and the cache file is still written.
TEST(SessionTimeScanner, AStoppedScanStillReturnsACompleteSnapshot)
{
    ScannerHome home;
    home.write(".claude/projects/-p/a.jsonl", claudeTranscript("a"));
    std::stop_source stop;
    stop.request_stop();
    // The empty first argument means no progress callback, which the scanner has to accept.
    const auto snapshot = SessionTimeScanner(home.path(), home.cacheFolder()).scan({}, stop.get_token());
    EXPECT_EQ(snapshot.coverage.size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(home.cacheFile()));
}
