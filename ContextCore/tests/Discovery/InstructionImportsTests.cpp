/*
 * Checks how @path imports in instruction files are parsed, resolved against the disk and followed
 * from file to file, and how the bounded text reader refuses input. The tests climb in that order:
 * tokens and prose lines from plain text, then base and locate for one path, references for one
 * text, and closure for the whole chain, which InstructionImportCache keeps per file. Resolution
 * goes by folder listings, held in a Listings map that the caller passes in, so letter case can be
 * compared with the names on disk. Several tests depend on a time limit or a stop token, because a
 * listing may hang or a file may hold thousands of imports.
 */
#include "ContextCore/Discovery/InstructionImports.h"
#include "ContextCore/Support/BoundedDirectoryReader.h"
#include "ContextCore/Support/BoundedTextReader.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace fs = std::filesystem;
using namespace ContextCore;
using ContextCore::Testing::FakeHome;
using Kind = InstructionImports::Status::Kind;

namespace {

// Drops the line numbers, so the token table can compare the import texts alone.
std::vector<std::string> raws(std::string_view text)
{
    std::vector<std::string> result;
    for (const auto& token : InstructionImports::importTokens(text))
        result.push_back(token.raw);
    return result;
}

const InstructionImports::Allows everything = [](const fs::path&) { return true; };

} // namespace

// An @ starts an import at the beginning of the text or after white space, where a no-break space
// and a leading byte order mark also count. After a bracket, a letter or another @ it does not.
// Closing punctuation is cut off the end, so "@docs/setup.md." gives docs/setup.md. The rest needs
// an extension: docs/README and version.2 fail, a ten-letter extension passes and the
// thirteen-letter one fails. A bare .env is refused, yet ./.env is accepted.
TEST(InstructionImports, TokenTable)
{
    struct Case {
        std::string text;
        std::vector<std::string> tokens;
    };
    const std::vector<Case> cases = {
        {"See @docs/setup.md.", {"docs/setup.md"}},
        {"mail me at al@example.com", {}},
        {"(@notes.md)", {}},
        {"@someone and @version.2", {}},
        {"@.env", {}},
        {"@./.env", {"./.env"}},
        {"@https://example.com/a.md", {}},
        {"@{{file}}.md and @$HOME/x.md and @<x>.md", {}},
        {"@a.md and @b.md", {"a.md", "b.md"}},
        {"@~/x.md @../x.md @/etc/x.md", {"~/x.md", "../x.md", "/etc/x.md"}},
        {"trailing @x.md\"')]}>;:!?,", {"x.md"}},
        {"tab\t@x.md", {"x.md"}},
        {"nbsp\xC2\xA0@x.md", {"x.md"}},
        {"`@code.md` then @prose.md", {"prose.md"}},
        {"@docs/README", {}},
        {"@archive.tar.gz", {"archive.tar.gz"}},
        {"@a.ThisIsElevenX", {}},
        {"@a.abcdefghij", {"a.abcdefghij"}},
        {"@dir/", {}},
        {"@@x.md", {}},
        {"@a.md@b.md", {}},
        {"\xEF\xBB\xBF@first.md", {"first.md"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(raws(c.text), c.tokens) << c.text;
}

TEST(InstructionImports, FencesAndLineNumbers)
{
    const std::string text = "@one.md\n```swift\n@hidden.md\n````\n@two.md\n~~~\n@x.md\n";
    const auto tokens = InstructionImports::importTokens(text);
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0], (InstructionImports::Token {"one.md", 1}));
    EXPECT_EQ(tokens[1], (InstructionImports::Token {"two.md", 5}));

    // Token lines count from 1, but the index of a prose line counts from 0. A code span is
    // replaced by as many spaces, so "a `b` c" keeps its seven columns, and the text after the
    // last newline is a line of its own even when empty.
    const auto lines = InstructionImports::proseLines("a `b` c\n\n");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "a     c");
    EXPECT_EQ(lines[1].index, 1);
    EXPECT_EQ(lines[2].text, "");
}

TEST(InstructionImports, CarriageReturnLineFeedIsOneBreak)
{
    const std::string text = "intro\r\n```\r\n@hidden.md\r\n```\r\nsee @a.md\r\n@b.md";
    const auto tokens = InstructionImports::importTokens(text);
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0], (InstructionImports::Token {"a.md", 5}));
    EXPECT_EQ(tokens[1], (InstructionImports::Token {"b.md", 6}));
    const auto lines = InstructionImports::proseLines("a\r\nb");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "a");
}

// base only splits the path and needs no files on disk. It picks the home, the root or the
// importing file's folder as the start, drops empty parts such as the one in /etc//x.md, and keeps
// ".." as a part to be resolved later.
TEST(InstructionImports, BaseFolders)
{
    const fs::path file = "/w/p/CLAUDE.md";
    const fs::path home = "/h";
    EXPECT_EQ(InstructionImports::base("~/x/y.md", file, home), (InstructionImports::Base {"/h", {"x", "y.md"}}));
    EXPECT_EQ(InstructionImports::base("/etc//x.md", file, home), (InstructionImports::Base {"/", {"etc", "x.md"}}));
    EXPECT_EQ(InstructionImports::base("../x.md", file, home), (InstructionImports::Base {"/w/p", {"..", "x.md"}}));
}

TEST(InstructionImports, Resolution)
{
    FakeHome home;
    home.write("p/docs/guide.md", "g");
    home.write("p/x.md", "x");
    home.write("up.md", "u");
    home.mkdir("p/folder.md");
    // This file is never written: references gets its text as an argument and needs the path only
    // for the folder that relative imports start from.
    const fs::path file = home / "p/CLAUDE.md";
    const auto refs = InstructionImports::references(file,
        "@docs/guide.md @Docs/Guide.md @absent.md @folder.md @../up.md @~/up.md @./x.md @docs/none/deep.md",
        home.path());
    ASSERT_EQ(refs.size(), 8u);
    const std::string root = home.path().string();
    EXPECT_EQ(refs[0].status, InstructionImports::Status::found());
    EXPECT_EQ(refs[0].actualPath, root + "/p/docs/guide.md");
    EXPECT_EQ(refs[1].status, InstructionImports::Status::caseMismatch(root + "/p/docs/guide.md"));
    // On a case mismatch the requested path keeps the spelling of the import, while the actual
    // path has the names found on disk.
    EXPECT_EQ(refs[1].requestedPath, root + "/p/Docs/Guide.md");
    EXPECT_EQ(refs[1].actualPath, root + "/p/docs/guide.md");
    EXPECT_EQ(refs[2].status.kind, Kind::missing);
    EXPECT_FALSE(refs[2].actualPath);
    // folder.md exists but is a folder, which counts as missing.
    EXPECT_EQ(refs[3].status.kind, Kind::missing);
    EXPECT_EQ(refs[4].status.kind, Kind::found);
    EXPECT_EQ(refs[4].actualPath, root + "/up.md");
    EXPECT_EQ(refs[5].actualPath, root + "/up.md");
    EXPECT_EQ(refs[6].actualPath, root + "/p/x.md");
    EXPECT_EQ(refs[7].status.kind, Kind::missing);
    // The requested path ends at the first part that is absent, so it names docs/none and not the
    // deep.md below it.
    EXPECT_EQ(refs[7].requestedPath, root + "/p/docs/none");

    InstructionImports::Listings listings;
    // Nothing is left after "~/", so the request is the home folder itself, and a folder is not an
    // importable file.
    const auto homeItself = InstructionImports::locate("~/", file, home.path(), listings);
    EXPECT_EQ(homeItself.status.kind, Kind::missing);
    EXPECT_EQ(homeItself.requested, root);
}

TEST(InstructionImports, UnlistableFolderStopsResolution)
{
    FakeHome home;
    home.write("p/CLAUDE.md");
    // A FIFO where a folder is expected cannot be listed; nothing exists at the requested path.
    ASSERT_EQ(::mkfifo((home / "p/pipe").c_str(), 0600), 0);
    InstructionImports::Listings listings;
    const auto located = InstructionImports::locate("pipe/x.md", home / "p/CLAUDE.md", home.path(), listings);
    EXPECT_EQ(located.status.kind, Kind::missing);
    EXPECT_EQ(located.requested, (home / "p/pipe/x.md").string());
    // A failed listing is not stored, so the map holds p, which was listed to find pipe, but no
    // entry for pipe that could pass for an empty folder.
    EXPECT_FALSE(listings.contains((home / "p/pipe").string()));
    EXPECT_TRUE(listings.contains((home / "p").string()));
}

TEST(InstructionImports, FoldersListedBeforeAreNotListedAgain)
{
    FakeHome home;
    home.write("p/CLAUDE.md");
    home.write("p/a.md", "a");
    home.write("p/b.md", "b");
    home.write("p/NOTES.md", "n");
    home.write("p/notes.md", "n");
    const auto file = home / "p/CLAUDE.md";
    const auto folder = (home / "p").string();
    // Each call starts with empty listings, so an answer can come only from the listed names
    // passed in or from the disk, not from an earlier call.
    const auto locate = [&](std::string_view requested, const InstructionImports::ListedFolders* listed) {
        InstructionImports::Listings listings;
        return InstructionImports::locate(
            requested, file, home.path(), listings, InstructionImports::listingTimeout, listed);
    };

    // The scan's names are the folder's for this run: b.md, made after they were taken, is not there.
    const InstructionImports::ListedFolders before {{folder, {"CLAUDE.md", "a.md"}}};
    EXPECT_EQ(locate("a.md", &before).status.kind, Kind::found);
    EXPECT_EQ(locate("A.md", &before).status, InstructionImports::Status::caseMismatch(folder + "/a.md"));
    EXPECT_EQ(locate("b.md", &before).status.kind, Kind::missing);
    // Without the scan's names the folder is read from disk, where b.md does exist.
    EXPECT_EQ(locate("b.md", nullptr).status.kind, Kind::found);

    // Names that fold alike are told apart by the file system's own order, which only a listing gives.
    const InstructionImports::ListedFolders alike {{folder, {"CLAUDE.md", "NOTES.md", "a.md", "b.md", "notes.md"}}};
    // Compares the whole result with that of a fresh listing instead of naming the winner, since
    // NOTES.md and notes.md both fold to the requested name and their order depends on the file
    // system.
    EXPECT_EQ(locate("Notes.md", &alike), locate("Notes.md", nullptr));
    EXPECT_EQ(locate("b.md", &alike).status.kind, Kind::found);
}

TEST(InstructionImports, HungListingsMakeImportsUnverifiedWithinTheDeadline)
{
    FakeHome home;
    home.write("p/docs/a.md", "a");
    // Every listing permit is held by a listing that does not return, as on a dead network volume.
    // The hung readers share their gate by ownership: they wake after this test may have ended.
    struct Gate {
        std::mutex mutex;
        std::condition_variable released;
        bool release = false;
    };
    const auto gate = std::make_shared<Gate>();
    std::vector<std::thread> stuck;
    // Uses up all the permits. Each call gives up after 0.05 seconds and lets its thread be
    // joined, but the reader behind it still waits on the gate and keeps its permit.
    for (int i = 0; i < BoundedDirectoryReader::maximumListingsInFlight; ++i)
        stuck.emplace_back([&home, gate] {
            (void)BoundedDirectoryReader::children(home.path(), 0.05, [gate](const fs::path&) {
                std::unique_lock lock(gate->mutex);
                gate->released.wait(lock, [&] { return gate->release; });
                return BoundedDirectoryReader::Listing {};
            });
        });
    for (auto& thread : stuck)
        thread.join();

    InstructionImports::Listings listings;
    // A short deadline stands for the scan's own: the answer comes back unverified when it runs out.
    const auto located = InstructionImports::locate("docs/a.md", home / "p/CLAUDE.md", home.path(), listings, 0.05);
    EXPECT_EQ(located.status.kind, Kind::unverified);
    // Finding docs takes a listing of p, which cannot be had, so resolution stops at that first
    // part. Unverified keeps this apart from missing, which would claim that the file is not
    // there.
    EXPECT_EQ(located.requested, (home / "p/docs").string());
    {
        std::lock_guard lock(gate->mutex);
        // Set under the mutex, so that a reader between testing the flag and going to sleep cannot
        // miss the notification.
        gate->release = true;
    }
    gate->released.notify_all();
    // Once the volume answers again, the same import resolves.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Permits come back only as the woken readers finish, so the import is tried again, with
        // empty listings each time and 20 ms between tries.
        listings.clear();
        if (InstructionImports::locate("docs/a.md", home / "p/CLAUDE.md", home.path(), listings).status.kind
            == Kind::found)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the import never resolved after the listings returned";
}

TEST(InstructionImports, ClosureFollowsCaseMismatchAndEndsCycles)
{
    FakeHome home;
    home.write("p/CLAUDE.md", "Read @Docs/Guide.md\n");
    home.write("p/docs/guide.md", "and @../CLAUDE.md and @more.md\n");
    home.write("p/docs/more.md", "back to @guide.md\n");
    const auto files = InstructionImports::closure(home / "p/CLAUDE.md", home.path(), everything);
    // The root is not part of its own closure, even though guide.md imports it back, and guide.md
    // is not listed again when more.md names it. Imports are followed from the file on disk, so
    // the wrong case in Docs/Guide.md does not end the chain.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].path, (home / "p/docs/guide.md").string());
    EXPECT_EQ(files[0].importer, (home / "p/CLAUDE.md").string());
    EXPECT_EQ(files[0].depth, 1);
    EXPECT_EQ(files[0].bytes, 31);
    EXPECT_EQ(files[1].path, (home / "p/docs/more.md").string());
    EXPECT_EQ(files[1].depth, 2);

    home.write("a.md", "@b.md");
    home.write("b.md", "@a.md");
    const auto fromA = InstructionImports::closure(home / "a.md", home.path(), everything);
    // In a cycle of two files each start yields just the other one: a.md gives b.md, and b.md
    // gives a.md.
    ASSERT_EQ(fromA.size(), 1u);
    EXPECT_EQ(fromA[0].path, (home / "b.md").string());
    const auto fromB = InstructionImports::closure(home / "b.md", home.path(), everything);
    ASSERT_EQ(fromB.size(), 1u);
    EXPECT_EQ(fromB[0].path, (home / "a.md").string());
}

namespace {

// Beside a folder of 20,000 files, a 255 KB file of 17,000 imports that all miss by more than
// letter case: each one asks the folder for a name it does not hold.
std::string hostileImports(const FakeHome& home)
{
    home.mkdir("p/docs");
    for (int i = 0; i < 20000; ++i)
        std::ofstream(home / ("p/docs/note-" + std::to_string(i) + ".md"));
    home.write("p/docs/Guide.md", "guide");
    // The one import that resolves, through a case mismatch in both the folder and the file name.
    // It shows that the misses after it do not spoil a hit.
    std::string text = "@DOCS/guide.md\n";
    for (int i = 0; i < 17000; ++i)
        text += "@docs/x" + std::to_string(i) + ".md\n";
    return text;
}

} // namespace

TEST(InstructionImports, ManyMissesBesideALargeFolderResolveQuickly)
{
    FakeHome home;
    home.write("p/CLAUDE.md", hostileImports(home));
    // Comparing every miss with every name took half a minute; one probe per miss takes well
    // under a second. The bound only tells the two apart on a busy machine.
    const auto start = std::chrono::steady_clock::now();
    const auto files = InstructionImports::closure(home / "p/CLAUDE.md", home.path(), everything);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].path, (home / "p/docs/Guide.md").string());
}

TEST(InstructionImports, StoppedClosureEndsAtOnce)
{
    FakeHome home;
    home.write("p/CLAUDE.md", hostileImports(home));
    std::stop_source stop;
    // Stopped before the call, so not even the first import, which would resolve, is returned. A
    // stopped closure is an empty list, not an error.
    stop.request_stop();
    EXPECT_TRUE(InstructionImports::closure(home / "p/CLAUDE.md", home.path(), everything, stop.get_token()).empty());
}

TEST(InstructionImports, OnlyRegularFilesAreImportsWithBytes)
{
    FakeHome home;
    // Devices, a FIFO, and files of /proc and /sys, which are regular by their status (size 0 or
    // 4096) but show live state: each is listed as unreadable, with no bytes, and never read.
    home.write("CLAUDE.md", "@zero.md @random.md @pipe.md @environ.md @cpuinfo.md @online.md @real.md\n");
    home.symlink("zero.md", "/dev/zero");
    home.symlink("random.md", "/dev/urandom");
    ASSERT_EQ(::mkfifo((home / "pipe.md").c_str(), 0600), 0);
    home.symlink("environ.md", "/proc/self/environ");
    home.symlink("cpuinfo.md", "/proc/cpuinfo");
    home.symlink("online.md", "/sys/devices/system/cpu/online");
    home.write("real.md", "real");
    const auto files = InstructionImports::closure(home / "CLAUDE.md", home.path(), everything);
    ASSERT_EQ(files.size(), 7u);
    // Results keep the order of the imports in the text, so the first six are the special files
    // and real.md comes last.
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_TRUE(files[i].unreadable) << files[i].path;
        EXPECT_EQ(files[i].bytes, 0) << files[i].path;
        EXPECT_EQ(files[i].modified, InstructionImports::distantPast()) << files[i].path;
    }
    EXPECT_FALSE(files[6].unreadable);
    EXPECT_EQ(files[6].bytes, 4);
}

TEST(InstructionImports, ChainStopsAtFiveHops)
{
    FakeHome home;
    for (int i = 1; i <= 6; ++i)
        home.write("c" + std::to_string(i) + ".md", "@c" + std::to_string(i + 1) + ".md\n");
    // c7.md exists, so only the limit can keep it out. From c1.md the five hops reach c2.md at
    // depth 1 through c6.md at depth 5.
    home.write("c7.md", "end");
    const auto files = InstructionImports::closure(home / "c1.md", home.path(), everything);
    ASSERT_EQ(files.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(files[static_cast<std::size_t>(i)].depth, i + 1);
        EXPECT_EQ(files[static_cast<std::size_t>(i)].path, (home / ("c" + std::to_string(i + 2) + ".md")).string());
    }
}

TEST(InstructionImports, LargeOrBinaryImportsAreListedButNotFollowed)
{
    FakeHome home;
    home.write("CLAUDE.md", "@big.md @nul.md\n");
    home.write("big.md", "@hidden1.md\n" + std::string(300 * 1024, 'x'));
    // The explicit length of 13 keeps the NUL, which a plain C string would drop: twelve bytes of
    // import line and the NUL itself.
    home.write("nul.md", std::string("@hidden2.md\n\0", 13));
    home.write("hidden1.md");
    home.write("hidden2.md");
    const auto files = InstructionImports::closure(home / "CLAUDE.md", home.path(), everything);
    ASSERT_EQ(files.size(), 2u);
    // The size is the full one, 12 bytes of import line plus 307,200 of filler, although the text
    // is not searched for imports. Both hidden files exist, so a count of two shows that neither
    // was followed.
    EXPECT_EQ(files[0].bytes, 12 + 300 * 1024);
    EXPECT_EQ(files[1].path, (home / "nul.md").string());
}

TEST(InstructionImports, AllowsFiltersRootAndTargets)
{
    FakeHome home;
    home.write("CLAUDE.md", "@ok.md @secret/no.md\n");
    home.write("ok.md");
    home.write("secret/no.md");
    // The predicate gets the full path of a file, not the text of the import, which is why it can
    // look for a folder name between slashes.
    const InstructionImports::Allows allows
        = [](const fs::path& p) { return p.string().find("/secret/") == std::string::npos; };
    const auto files = InstructionImports::closure(home / "CLAUDE.md", home.path(), allows);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].path, (home / "ok.md").string());
    const InstructionImports::Allows nothing = [](const fs::path&) { return false; };
    EXPECT_TRUE(InstructionImports::closure(home / "CLAUDE.md", home.path(), nothing).empty());
}

TEST(InstructionImports, CacheComputesEachClosureOnce)
{
    FakeHome home;
    home.write("CLAUDE.md", "@a.md\n");
    home.write("a.md");
    InstructionImportCache cache(home.path(), everything);
    const auto path = (home / "CLAUDE.md").string();
    EXPECT_EQ(cache.closure(path).size(), 1u);
    home.write("CLAUDE.md", "nothing now\n");
    // The rewritten file has no imports, so the single result is the remembered one. A cache does
    // not notice edits, and seeing them takes a new cache.
    EXPECT_EQ(cache.closure(path).size(), 1u);
}

// The limit is inclusive: 16 bytes pass with a limit of 16 and 17 are too large. An empty file is
// a successful read of an empty string, which callers must keep apart from a refusal.
TEST(BoundedTextReader, RefusesWhatItCannotReadWhole)
{
    FakeHome home;
    home.write("exact.md", std::string(16, 'a'));
    home.write("over.md", std::string(17, 'a'));
    home.write("empty.md");
    home.write("latin1.md", "caf\xE9");
    home.write("nul.md", std::string("a\0b", 3));
    // The target could be read by itself, so the refusal is due to the link alone.
    home.symlink("link.md", home / "exact.md");
    home.mkdir("folder.md");
    ASSERT_EQ(::mkfifo((home / "fifo.md").c_str(), 0600), 0);

    EXPECT_EQ(BoundedTextReader::read(home / "exact.md", 16), std::string(16, 'a'));
    EXPECT_EQ(BoundedTextReader::read(home / "empty.md", 16), std::string());
    EXPECT_EQ(BoundedTextReader::read(home / "snowman.md", 16).error(), SkillDocumentReadError::unreadable);
    // Each refusal names its cause.
    const std::pair<const char*, SkillDocumentReadError> refusals[] = {
        {"over.md", SkillDocumentReadError::tooLarge},
        {"latin1.md", SkillDocumentReadError::invalidUTF8},
        {"nul.md", SkillDocumentReadError::binary},
        {"link.md", SkillDocumentReadError::symlink},
        {"folder.md", SkillDocumentReadError::notRegularFile},
        {"fifo.md", SkillDocumentReadError::notRegularFile},
        {"missing.md", SkillDocumentReadError::unreadable},
    };
    for (const auto& [name, error] : refusals)
        EXPECT_EQ(BoundedTextReader::read(home / name, 16), std::unexpected(error)) << name;
    // Accents and symbols pass as long as their bytes are valid UTF-8. The limit counts bytes, of
    // which this text has nine, and not its six characters.
    home.write("utf8.md", "caf\xC3\xA9 \xE2\x98\x83");
    EXPECT_EQ(BoundedTextReader::read(home / "utf8.md", 16), std::string("caf\xC3\xA9 \xE2\x98\x83"));
}
