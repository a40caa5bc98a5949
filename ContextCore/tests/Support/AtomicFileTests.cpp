/*
 * Exercises file writes that replace their target in one step, along with the folder locks, moves,
 * swaps and private folders that belong with them. Each test works in a throwaway home, then
 * compares bytes, mode bits and a sorted folder listing, so a leftover temporary file shows up as
 * an extra name. Failures come back as std::expected errors, checked by kind and often by path or
 * errno. Several tests change state of the whole process, such as the umask, a file-size limit,
 * TMPDIR or the folder sync hook, and must put it back; they can't share a process with tests
 * running in parallel.
 */
#include "ContextCore/Support/AtomicFile.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ContextCore;
namespace fs = std::filesystem;
using Kind = FileWriteError::Kind;

namespace {

// Hidden names are included, which is what exposes a leftover temporary file. The names are sorted
// because directory order is unspecified, and a folder that can't be opened gives an empty list
// instead of an exception.
std::vector<std::string> entries(const fs::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

// Uses lstat so that a link is reported itself and not its target. The mask drops the file type
// and keeps the permission, set-id and sticky bits. If lstat fails, the check fails and the result
// is 0.
mode_t modeOf(const fs::path& path)
{
    struct stat status { };
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// Sets the umask for as long as the object lives. umask returns the old value as it sets the new
// one, and the destructor puts that back, also when an ASSERT leaves the test early.
class UmaskScope {
public:
    explicit UmaskScope(mode_t mask)
        : previous_(::umask(mask))
    {
    }
    ~UmaskScope() { ::umask(previous_); }

private:
    mode_t previous_;
};

} // namespace

TEST(AtomicFile, WritesThenReplacesWithExactlyTheGivenBytes)
{
    Testing::FakeHome home;
    const auto target = home / "store.json";
    // The length of 18 is spelled out because a string built from the literal alone would stop at
    // the nul after 4 bytes. The large text is 3145735 bytes, no multiple of a block size. The
    // empty one comes last, so any bytes kept from the longer file before it would be seen.
    const std::string contents[] = {
        R"({"a":1})",
        std::string("with\0nul\nand lines", 18),
        std::string(3 * 1024 * 1024 + 7, 'x'),
        "",
    };
    for (const auto& bytes : contents) {
        ASSERT_TRUE(writeFileAtomically(target, bytes).has_value()) << bytes.size();
        EXPECT_EQ(Testing::readFile(target), bytes) << bytes.size();
        EXPECT_EQ(entries(home.path()), std::vector<std::string> {"store.json"});
    }
}

TEST(AtomicFile, PiecesAreWrittenInOrderAsOneFile)
{
    Testing::FakeHome home;
    const auto target = home / "pieces.json";
    // More pieces than one vectored write takes, empty ones among them, and a large one.
    std::vector<std::string> texts;
    // Each seventh piece is empty: 7 gives "", 8 gives "8,".
    for (int index = 0; index < 2500; ++index)
        texts.push_back(index % 7 == 0 ? std::string() : std::to_string(index) + ",");
    // This makes 2501 pieces. Even with the 358 empty ones skipped, 2143 remain, more than twice
    // the 1024 that Linux takes in one vectored write. The large piece in the middle gives a short
    // write the chance to stop inside a piece, with others still to come.
    texts.insert(texts.begin() + 1200, std::string(3 * 1024 * 1024 + 7, 'x'));
    const std::vector<std::vector<std::string>> cases = {{}, {""}, {"", "", "a"}, {"only"}, texts};
    for (const auto& pieces : cases) {
        // The views point into the strings of this case, which outlive the call. An empty list of
        // pieces must still produce a file, with no bytes in it.
        const std::vector<std::string_view> views(pieces.begin(), pieces.end());
        std::string joined;
        for (const auto& piece : pieces)
            joined += piece;
        ASSERT_TRUE(writeFileAtomically(target, std::span<const std::string_view>(views), 0600).has_value())
            << pieces.size();
        EXPECT_EQ(Testing::readFile(target), joined) << pieces.size();
        EXPECT_EQ(modeOf(target), 0600u);
        EXPECT_EQ(entries(home.path()), std::vector<std::string> {"pieces.json"});
    }
}

TEST(AtomicFile, PiecesProducedOverTimeArePutInPlaceOnlyWhenTheProducerFinishes)
{
    Testing::FakeHome home;
    const auto target = home / "store.json";
    ASSERT_TRUE(writeFileAtomically(target, std::string_view("old")).has_value());

    // Written as they come, in as many calls as the producer makes.
    const auto produced = writeFileAtomically(
        target,
        [&](const PieceWriter& write) {
            // The old file stays in place while the new one is written.
            EXPECT_EQ(Testing::readFile(target), "old");
            // Each round passes a span of one piece. A false from write means the piece wasn't
            // written, and handing it on ends the producer. The empty piece adds nothing, so the
            // file reads "abcd".
            for (const std::string_view piece : {"a", "", "bc", "d"})
                if (!write(std::span<const std::string_view>(&piece, 1)))
                    return false;
            return true;
        },
        0600);
    ASSERT_TRUE(produced.has_value());
    EXPECT_EQ(Testing::readFile(target), "abcd");
    EXPECT_EQ(entries(home.path()), std::vector<std::string> {"store.json"});

    // A producer that gives up leaves the old file and no temporary one.
    const auto cancelled = writeFileAtomically(
        target,
        [&](const PieceWriter& write) {
            // The piece is written before the producer returns false, so there is a half-filled
            // temporary file to remove.
            const std::string_view piece = "half";
            write(std::span<const std::string_view>(&piece, 1));
            return false;
        },
        0600);
    ASSERT_FALSE(cancelled.has_value());
    // Giving up has its own errno, which tells it apart from a write that failed on the disk.
    EXPECT_EQ(cancelled.error().systemError, ECANCELED);
    EXPECT_EQ(Testing::readFile(target), "abcd");
    EXPECT_EQ(entries(home.path()), std::vector<std::string> {"store.json"});

    // A refused target is refused before the producer runs.
    home.symlink("link.json", target);
    bool called = false;
    // The assignment both records that the producer ran and returns true, so a run would show in
    // the flag and would also count as a finished file.
    const auto refused = writeFileAtomically(home / "link.json", [&](const PieceWriter&) { return called = true; });
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, Kind::targetIsSymbolicLink);
    EXPECT_FALSE(called);
}

TEST(AtomicFile, WritesARelativeTargetInTheCurrentFolder)
{
    Testing::FakeHome home;
    const auto previous = fs::current_path();
    fs::current_path(home.path());
    // A bare name has an empty parent path, which has to be taken as the current folder and not as
    // a missing one.
    const auto written = writeFileAtomically("relative.json", "r");
    // Put back before the first ASSERT, since a failing one returns at once and would leave the
    // process in the test's folder.
    fs::current_path(previous);
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(Testing::readFile(home / "relative.json"), "r");
}

TEST(AtomicFile, NewFilesGetTheGivenModeAndReplacementsKeepTheOldOne)
{
    // With an existing file the expected mode is the old one, otherwise it is the given one, and
    // the umask takes no part. In the first row a umask of 0077 would cut 0644 down to 0600 if it
    // applied. In the last row the old file is read-only and can still be replaced, because that
    // needs write permission on the folder and not on the file.
    const struct {
        mode_t umask;
        std::optional<mode_t> existingMode;
        mode_t givenMode;
        mode_t expected;
    } cases[] = {
        {0077, std::nullopt, 0644, 0644},
        {0000, std::nullopt, 0600, 0600},
        {0022, std::nullopt, 0666, 0666},
        {0000, 0600, 0644, 0600},
        {0077, 0640, 0600, 0640},
        {0022, 0400, 0644, 0400},
    };
    for (const auto& c : cases) {
        Testing::FakeHome home;
        const auto target = home / "settings.json";
        if (c.existingMode) {
            home.write("settings.json", "old");
            fs::permissions(target, static_cast<fs::perms>(*c.existingMode));
        }
        // Starts after the old file is set up, so that only the write being tested runs under this
        // umask.
        UmaskScope mask(c.umask);
        ASSERT_TRUE(writeFileAtomically(target, "new", c.givenMode).has_value());
        EXPECT_EQ(modeOf(target), c.expected) << std::oct << c.umask << " " << c.givenMode;
        EXPECT_EQ(Testing::readFile(target), "new");
    }
}

TEST(AtomicFile, RefusesBadTargetsAndLeavesTheFolderAsItWas)
{
    Testing::FakeHome home;
    const auto linked = home.write("real.json", "keep me");
    home.symlink("link.json", linked);
    home.symlink("dangling.json", home / "nowhere.json");
    home.mkdir("folder.json/inside");
    home.write("plain-file", "x");
    ASSERT_EQ(::mkfifo((home / "pipe.json").c_str(), 0600), 0);

    // A missing parent and a parent that is a plain file are told apart. The invalid names are
    // "..", the empty name left by a trailing slash, and 300 characters where Linux file systems
    // allow 255 bytes. Both links are refused, whether or not their target exists.
    const struct {
        fs::path target;
        Kind kind;
    } cases[] = {
        {home / "missing-folder" / "a.json", Kind::folderMissing},
        {home / "folder.json", Kind::targetIsFolder},
        {home / "link.json", Kind::targetIsSymbolicLink},
        {home / "dangling.json", Kind::targetIsSymbolicLink},
        {home / "pipe.json", Kind::targetNotRegularFile},
        {home / "plain-file" / "a.json", Kind::notAFolder},
        {home / "folder.json" / "..", Kind::invalidName},
        {home.path() / "", Kind::invalidName},
        {home / std::string(300, 'n'), Kind::invalidName},
    };
    // Compared again after each refusal, so a temporary file left by one row is blamed on that
    // row.
    const auto before = entries(home.path());
    for (const auto& [target, kind] : cases) {
        const auto written = writeFileAtomically(target, "new");
        ASSERT_FALSE(written.has_value()) << target;
        EXPECT_EQ(written.error().kind, kind) << target;
        EXPECT_FALSE(errorDescription(written.error()).empty());
        EXPECT_EQ(entries(home.path()), before) << target;
        EXPECT_EQ(entries(home / "folder.json"), std::vector<std::string> {"inside"});
    }
    // Neither link was written through: the real file keeps its text and the dangling link's
    // target wasn't created.
    EXPECT_EQ(Testing::readFile(linked), "keep me");
    EXPECT_FALSE(fs::exists(home / "nowhere.json"));
    EXPECT_TRUE(fs::is_symlink(home / "link.json"));
}

TEST(AtomicFile, AFailedWriteRemovesTheTemporaryFileAndKeepsTheOriginal)
{
    Testing::FakeHome home;
    const auto target = home.write("history.json", "original");

    // A file-size limit makes the write itself fail after the temporary file exists.
    struct sigaction ignore { };
    // Going over the limit sends SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write returns EFBIG instead.
    ignore.sa_handler = SIG_IGN;
    struct sigaction previousAction { };
    ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &previousAction), 0);
    struct rlimit previousLimit { };
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &previousLimit), 0);
    struct rlimit small = previousLimit;
    // Only the soft limit is lowered, so it can be raised again without special rights. The first
    // 16 of the 4096 bytes still fit, so the failure can come after a partial write.
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit covers every file the process writes, so it is lifted straight after this call,
    // before a check can print its output or leave the test.
    const auto written = writeFileAtomically(target, std::string(4096, 'z'));
    ::setrlimit(RLIMIT_FSIZE, &previousLimit);
    ::sigaction(SIGXFSZ, &previousAction, nullptr);

    ASSERT_FALSE(written.has_value());
    // EFBIG is reported as lack of space, with the original errno kept beside it. The path is the
    // target's, not that of the temporary file, whose name means nothing to a reader.
    EXPECT_EQ(written.error().kind, Kind::noSpace);
    EXPECT_EQ(written.error().systemError, EFBIG);
    EXPECT_EQ(written.error().path, target);
    EXPECT_EQ(Testing::readFile(target), "original");
    EXPECT_EQ(entries(home.path()), std::vector<std::string> {"history.json"});
}

TEST(AtomicFile, TheTemporaryFileIsHiddenBesideTheTargetAndNeverLooksLikeJson)
{
    Testing::FakeHome home;
    // The watch catches names that are gone again by the time the write returns. A rename into the
    // folder raises IN_MOVED_TO and not IN_CREATE, so just the temporary files are reported.
    // Non-blocking mode makes the read loop end once the queue is empty.
    const int watcher = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watcher, 0);
    ASSERT_GE(::inotify_add_watch(watcher, home.path().c_str(), IN_CREATE), 0);

    // 250 letters and ".json" make 255, the longest name allowed. With a dot in front and ".tmp"
    // behind, the full name no longer fits, so the temporary name has to shorten it.
    const std::string longName = std::string(250, 'l') + ".json";
    for (const auto& name : {std::string("usage.json"), longName})
        ASSERT_TRUE(writeFileAtomically(home / name, "{}").has_value()) << name.size();

    std::vector<std::string> created;
    // The kernel fills this with inotify_event records that are read in place, so the buffer needs
    // their alignment.
    alignas(inotify_event) char buffer[8192];
    // One read can return several events. Each is a header followed by event->len bytes of padded
    // name, so the next one starts at the sum of the two; stepping by the header alone would land
    // inside the name.
    for (ssize_t count; (count = ::read(watcher, buffer, sizeof buffer)) > 0;) {
        for (char* at = buffer; at < buffer + count;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            created.emplace_back(event->name);
            at += sizeof(inotify_event) + event->len;
        }
    }
    ::close(watcher);

    // One temporary file for each write. It is an ASSERT because the checks below index both
    // entries.
    ASSERT_EQ(created.size(), 2u);
    for (const auto& name : created) {
        EXPECT_TRUE(name.starts_with(".")) << name;
        EXPECT_TRUE(name.ends_with(".tmp")) << name;
        EXPECT_FALSE(name.ends_with(".json")) << name;
        EXPECT_LE(name.size(), 255u);
        // Marked as this writer's, for the target it replaces.
        EXPECT_TRUE(atomicWriteTemporaryTarget(name)) << name;
    }
    EXPECT_TRUE(created[0].starts_with(".usage.json.ferrowind-")) << created[0];
    EXPECT_TRUE(isAtomicWriteTemporaryOf(created[0], "usage.json")) << created[0];
    // Although the long name was cut, the temporary file must still be recognised as belonging to
    // its full target name.
    EXPECT_TRUE(isAtomicWriteTemporaryOf(created[1], longName)) << created[1];
    EXPECT_EQ(entries(home.path()), (std::vector<std::string> {longName, "usage.json"}));
}

// Whether another process can take the folder's lock now: a child tries and reports.
bool anotherProcessCanLock(const std::filesystem::path& folder)
{
    const pid_t child = ::fork();
    // The exit code carries the answer: 0 for a lock taken, 1 for busy, 2 for any other error. The
    // second take runs only after the first has failed, to read its error. _exit leaves out the
    // exit handlers and buffered output copied from the parent, which would otherwise run twice.
    if (child == 0)
        ::_exit(FolderLock::take(folder) ? 0 : FolderLock::isBusy(FolderLock::take(folder).error()) ? 1 : 2);
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    // A code of 2 fails the test here, so a broken lock call can't pass for a busy one.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(AtomicFile, AFolderLockHasOneHolderAcrossProcessesAndAddsNothingToTheFolder)
{
    Testing::FakeHome home;
    const auto folder = home.mkdir("history");
    {
        // The inner block sets how long the lock is held: it is released when this object is
        // destroyed, and the check after the block depends on that.
        auto held = FolderLock::take(folder);
        ASSERT_TRUE(held);
        EXPECT_FALSE(anotherProcessCanLock(folder));
        // A second holder in this process is refused too, at once when it does not wait.
        const auto second = FolderLock::take(folder);
        ASSERT_FALSE(second);
        // POSIX record locks would grant a second request from the same process, so this refusal
        // asks for a lock that belongs to its holder and not to the process.
        EXPECT_TRUE(FolderLock::isBusy(second.error()));
    }
    EXPECT_TRUE(anotherProcessCanLock(folder));
    // Locking leaves no lock file behind that a listing of the folder would pick up.
    EXPECT_TRUE(std::filesystem::is_empty(folder));

    // A link to a folder that can be locked is refused, and not as busy, so a caller that retries
    // while busy doesn't wait on it.
    const auto link = home.symlink("linked", folder);
    const auto linked = FolderLock::take(link);
    ASSERT_FALSE(linked);
    EXPECT_FALSE(FolderLock::isBusy(linked.error()));
    EXPECT_FALSE(FolderLock::take(home / "missing"));
}

TEST(AtomicFile, ExchangeSwapsTwoItemsWithTheirContents)
{
    Testing::FakeHome home;
    home.write("live/SKILL.md", "new skill");
    home.write("live/scripts/run.sh", "echo new");
    home.write("backup/SKILL.md", "old skill");
    home.write("note.txt", "a file");

    // Each name ends up with everything the other had. The scripts folder existed on one side
    // only, so it would still be under live if the contents had been merged or copied over.
    ASSERT_TRUE(exchange(home / "live", home / "backup").has_value());
    EXPECT_EQ(Testing::readFile(home / "live/SKILL.md"), "old skill");
    EXPECT_FALSE(fs::exists(home / "live/scripts"));
    EXPECT_EQ(Testing::readFile(home / "backup/SKILL.md"), "new skill");
    EXPECT_EQ(Testing::readFile(home / "backup/scripts/run.sh"), "echo new");

    // A file and a folder swap as well.
    ASSERT_TRUE(exchange(home / "note.txt", home / "backup").has_value());
    // After the first swap the backup folder holds the new skill, so that is what now sits at
    // note.txt, while the plain file has become backup.
    EXPECT_EQ(Testing::readFile(home / "backup"), "a file");
    EXPECT_EQ(Testing::readFile(home / "note.txt/SKILL.md"), "new skill");

    const auto missing = exchange(home / "live", home / "absent");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind, Kind::missing);
    // The error names the side that is absent, here the second argument, and the existing folder
    // stays where it was.
    EXPECT_EQ(missing.error().path, home / "absent");
    EXPECT_EQ(Testing::readFile(home / "live/SKILL.md"), "old skill");
}

TEST(AtomicFile, MoveWithoutReplacingMovesOnlyIntoAFreePlace)
{
    Testing::FakeHome home;
    home.write("incoming/SKILL.md", "incoming");
    home.write("taken-file", "occupant");
    home.write("taken-folder/SKILL.md", "occupant");
    // The link leads nowhere, so a check that follows links would take this name for free.
    home.symlink("taken-link", home / "nowhere");

    for (const char* taken : {"taken-file", "taken-folder", "taken-link"}) {
        const auto moved = moveWithoutReplacing(home / "incoming", home / taken);
        ASSERT_FALSE(moved.has_value()) << taken;
        EXPECT_EQ(moved.error().kind, Kind::alreadyExists) << taken;
        EXPECT_EQ(moved.error().path, home / taken);
        EXPECT_EQ(errorDescription(moved.error()), std::string("An item named “") + taken + "” already exists.");
    }
    // The source and all three occupants are looked at again after the refusals, so neither a
    // partial move nor an overwrite goes unnoticed.
    EXPECT_EQ(Testing::readFile(home / "incoming/SKILL.md"), "incoming");
    EXPECT_EQ(Testing::readFile(home / "taken-file"), "occupant");
    EXPECT_EQ(Testing::readFile(home / "taken-folder/SKILL.md"), "occupant");
    EXPECT_TRUE(fs::is_symlink(home / "taken-link"));

    ASSERT_TRUE(moveWithoutReplacing(home / "incoming", home / "free").has_value());
    EXPECT_FALSE(fs::exists(home / "incoming"));
    EXPECT_EQ(Testing::readFile(home / "free/SKILL.md"), "incoming");

    // By now the folder has moved to "free", which makes "incoming" the missing source of the
    // first row. The reported path is the side at fault: the source when it is missing or would
    // move into itself, the destination when its parent folder doesn't exist.
    const struct {
        fs::path from;
        fs::path to;
        Kind kind;
        fs::path path;
    } failures[] = {
        {home / "incoming", home / "elsewhere", Kind::missing, home / "incoming"},
        {home / "free", home / "no-folder/free", Kind::folderMissing, home / "no-folder/free"},
        {home / "free", home / "free/inner", Kind::moveIntoItself, home / "free"},
    };
    for (const auto& f : failures) {
        const auto moved = moveWithoutReplacing(f.from, f.to);
        ASSERT_FALSE(moved.has_value()) << f.to;
        EXPECT_EQ(moved.error().kind, f.kind) << f.to;
        EXPECT_EQ(moved.error().path, f.path) << f.to;
    }
    EXPECT_EQ(entries(home / "free"), std::vector<std::string> {"SKILL.md"});
}

TEST(AtomicFile, MovesAcrossVolumesAreRefusedAndNothingMoves)
{
    Testing::FakeHome home;
    const auto onMemory = home.write("skill/SKILL.md", "memory side");

    // The test runs inside the build tree, which is on the disk rather than in memory.
    std::string pattern = (fs::current_path() / "atomic-volume-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters in this string, so the path below must
    // be built after the call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path onDisk(pattern);
    // This folder lies outside the test's home and needs its own removal. A destructor also covers
    // the skip and failed ASSERTs, and the error_code overload keeps remove_all from throwing out
    // of it.
    struct Cleanup {
        fs::path path;
        ~Cleanup()
        {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    } cleanup {onDisk};
    struct stat memoryStatus {
    }, diskStatus {};
    ASSERT_EQ(::stat(home.path().c_str(), &memoryStatus), 0);
    ASSERT_EQ(::stat(onDisk.c_str(), &diskStatus), 0);
    // Equal device numbers mean one file system, where these moves would succeed and there would
    // be nothing to test.
    if (memoryStatus.st_dev == diskStatus.st_dev)
        GTEST_SKIP() << "the fixture folder and the build folder share one file system";

    const auto diskFile = onDisk / "SKILL.md";
    ASSERT_TRUE(writeFileAtomically(diskFile, "disk side").has_value());

    // All three attempts run before any is checked, in the order listed. They cover a folder
    // leaving the home, a file entering it, and a swap, and the final checks then show that none
    // of them moved anything.
    const std::expected<void, FileWriteError> attempts[] = {
        moveWithoutReplacing(home / "skill", onDisk / "skill"),
        moveWithoutReplacing(diskFile, home / "skill/copy.md"),
        exchange(onMemory, diskFile),
    };
    for (const auto& attempt : attempts) {
        ASSERT_FALSE(attempt.has_value());
        EXPECT_EQ(attempt.error().kind, Kind::differentVolume);
        // EXDEV is what a rename across file systems returns. It has to reach the caller, not set
        // off a copy followed by a delete.
        EXPECT_EQ(attempt.error().systemError, EXDEV);
        EXPECT_EQ(
            errorDescription(attempt.error()), "The item is on a different volume and can't be moved there safely.");
    }
    EXPECT_EQ(Testing::readFile(onMemory), "memory side");
    EXPECT_EQ(Testing::readFile(diskFile), "disk side");
    EXPECT_EQ(entries(onDisk), std::vector<std::string> {"SKILL.md"});
    EXPECT_EQ(entries(home / "skill"), std::vector<std::string> {"SKILL.md"});
}

TEST(AtomicFile, PrivateFoldersAreMadeOwnerOnlyWhateverTheUmask)
{
    // A umask of 0 would let a careless mkdir leave the folder open to everyone, and 0077 would
    // hide that mistake, so both ends are tried.
    for (const mode_t mask : {mode_t {0}, mode_t {0022}, mode_t {0077}}) {
        Testing::FakeHome home;
        UmaskScope scope(mask);
        const auto folder = home / "history/2026/receipts";
        ASSERT_TRUE(makePrivateFolder(folder).has_value());
        // None of the three levels existed before, and the parents made on the way must be as
        // private as the last one.
        for (const auto& made : {home / "history", home / "history/2026", folder})
            EXPECT_EQ(modeOf(made), 0700u) << made << " umask " << std::oct << mask;
        // Making it again is fine.
        EXPECT_TRUE(makePrivateFolder(folder.string() + "/").has_value());
    }
}

TEST(AtomicFile, ExistingPrivateFoldersAreTightenedOnlyWhenAsked)
{
    Testing::FakeHome home;
    const auto folder = home.mkdir("backups");
    fs::permissions(folder, static_cast<fs::perms>(0755));

    // Both calls succeed on a folder that already exists. Keep leaves 0755 alone, and tighten
    // brings the same folder down to 0700.
    ASSERT_TRUE(makePrivateFolder(folder, ExistingFolderMode::keep).has_value());
    EXPECT_EQ(modeOf(folder), 0755u);
    ASSERT_TRUE(makePrivateFolder(folder, ExistingFolderMode::tighten).has_value());
    EXPECT_EQ(modeOf(folder), 0700u);
}

TEST(AtomicFile, PrivateFolderRefusesLinksAndNonFolders)
{
    Testing::FakeHome home;
    const auto real = home.mkdir("real");
    fs::permissions(real, static_cast<fs::perms>(0755));
    home.symlink("linked", real);
    home.symlink("dangling", home / "nowhere");
    home.write("file", "x");
    home.symlink("through-link", real);

    // The folder itself may not be a link, even to a real folder. Below a plain file or a dangling
    // link nothing can be created, which gives notAFolder. The root has no name of its own and
    // counts as invalid.
    const struct {
        fs::path folder;
        Kind kind;
    } cases[] = {
        {home / "linked", Kind::targetIsSymbolicLink},
        {home / "dangling", Kind::targetIsSymbolicLink},
        {home / "file", Kind::notAFolder},
        {home / "file/inner", Kind::notAFolder},
        {home / "dangling/inner", Kind::notAFolder},
        {"/", Kind::invalidName},
    };
    for (const auto& [folder, kind] : cases) {
        const auto made = makePrivateFolder(folder, ExistingFolderMode::tighten);
        ASSERT_FALSE(made.has_value()) << folder;
        EXPECT_EQ(made.error().kind, kind) << folder;
    }
    // Tightening was asked for through a link to this folder, so an unchanged 0755 shows that the
    // mode wasn't changed through the link.
    EXPECT_EQ(modeOf(real), 0755u);
    EXPECT_FALSE(fs::exists(home / "nowhere"));

    // A link among the parents is followed: only the folder itself has to be real.
    ASSERT_TRUE(makePrivateFolder(home / "through-link/inner").has_value());
    EXPECT_EQ(modeOf(real / "inner"), 0700u);
}

TEST(AtomicFile, PrivateTemporaryFolderIsOwnerOnlyAndGoneAfterwards)
{
    Testing::FakeHome home;
    // With no umask, the modes 0700 and 0600 below can come only from the code that creates the
    // folder and the file.
    UmaskScope scope(0);
    fs::path made;
    {
        auto folder = PrivateTemporaryFolder::make(home.path());
        ASSERT_TRUE(folder.has_value());
        // Kept outside the block so the path can still be checked once the folder object is gone.
        made = folder->path();
        EXPECT_EQ(made.parent_path(), home.path());
        EXPECT_EQ(modeOf(made), 0700u);

        const auto file = folder->createFile("input.txt", "tool input");
        ASSERT_TRUE(file.has_value());
        EXPECT_EQ(*file, made / "input.txt");
        EXPECT_EQ(modeOf(*file), 0600u);
        EXPECT_EQ(Testing::readFile(*file), "tool input");

        // The same name again is an error and not an overwrite, so the first content stays.
        const auto again = folder->createFile("input.txt", "other");
        ASSERT_FALSE(again.has_value());
        EXPECT_EQ(again.error().kind, Kind::alreadyExists);
        EXPECT_EQ(Testing::readFile(*file), "tool input");

        // A planted link is never written through.
        const auto outside = home.write("outside.txt", "untouched");
        fs::create_symlink(outside, made / "planted");
        EXPECT_FALSE(folder->createFile("planted", "x").has_value());
        EXPECT_EQ(Testing::readFile(outside), "untouched");

        // A name has to be one plain component. "../escape" would otherwise put the file beside
        // the private folder, and "a/b" in a subfolder.
        for (const char* bad : {"", ".", "..", "../escape", "a/b"}) {
            const auto refused = folder->createFile(bad);
            ASSERT_FALSE(refused.has_value()) << bad;
            EXPECT_EQ(refused.error().kind, Kind::invalidName) << bad;
        }
        EXPECT_FALSE(fs::exists(home / "escape"));

        // What a tool leaves behind, nested folders included, goes too.
        fs::create_directories(made / "work/deeper");
        ASSERT_TRUE(writeFileAtomically(made / "work/deeper/out.log", "log").has_value());

        // Moving hands the folder over: the moved-from object removes nothing when it goes.
        std::optional<PrivateTemporaryFolder> holder;
        {
            auto moved = std::move(folder);
            // The object has now moved twice, and both wrappers hold an emptied one. The wrapper
            // named moved is destroyed at the next brace; if it still owned the folder, input.txt
            // would be gone before the check below.
            holder.emplace(std::move(*moved));
        }
        EXPECT_EQ(holder->path(), made);
        EXPECT_TRUE(fs::exists(made / "input.txt"));
    }
    // The holder was the last owner, and its end at the close of the block removed the folder with
    // everything in it.
    EXPECT_FALSE(fs::exists(made));
    // The planted link was removed as a link: the file it pointed to is still here.
    EXPECT_EQ(entries(home.path()), std::vector<std::string> {"outside.txt"});
}

TEST(AtomicFile, PrivateTemporaryFolderDefaultsToTmpdirAndReportsAMissingParent)
{
    Testing::FakeHome home;
    const char* previous = std::getenv("TMPDIR");
    // Copied because the pointer from getenv may no longer be valid after the setenv calls below.
    const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;

    ::setenv("TMPDIR", home.path().c_str(), 1);
    EXPECT_EQ(defaultTemporaryParent(), home.path());
    {
        // The block makes the folder go away before TMPDIR changes again.
        auto folder = PrivateTemporaryFolder::make();
        ASSERT_TRUE(folder.has_value());
        EXPECT_EQ(folder->path().parent_path(), home.path());
    }
    ::setenv("TMPDIR", "relative/folder", 1);
    // A relative TMPDIR would depend on the current folder, so it is passed over in favour of
    // /tmp.
    EXPECT_EQ(defaultTemporaryParent(), fs::path("/tmp"));
    // A variable that was unset before is unset again, since an empty value isn't the same thing.
    if (saved)
        ::setenv("TMPDIR", saved->c_str(), 1);
    else
        ::unsetenv("TMPDIR");

    const auto missing = PrivateTemporaryFolder::make(home / "absent");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind, Kind::missing);
    EXPECT_EQ(errorDescription(missing.error()), "“absent” couldn't be found.");
}

TEST(AtomicFile, EveryKindHasItsOwnSentenceNamingTheItem)
{
    // The list is kept by hand, so a new kind is tested only once it is added here.
    const Kind kinds[] = {
        Kind::folderMissing,
        Kind::missing,
        Kind::notAFolder,
        Kind::targetIsFolder,
        Kind::targetIsSymbolicLink,
        Kind::targetNotRegularFile,
        Kind::alreadyExists,
        Kind::differentVolume,
        Kind::unsupported,
        Kind::moveIntoItself,
        Kind::invalidName,
        Kind::permissionDenied,
        Kind::readOnlyVolume,
        Kind::noSpace,
        Kind::ioFailed,
    };
    // Two kinds with the same sentence would leave fewer than the 15 entries expected at the end.
    std::set<std::string> sentences;
    for (const auto kind : kinds) {
        const auto sentence = errorDescription(FileWriteError {kind, EIO, "/home/al/store/usage.json"});
        EXPECT_TRUE(sentence.ends_with(".")) << sentence;
        // This sentence speaks of "the item" without a name, so it is the one exception.
        if (kind != Kind::differentVolume) {
            EXPECT_NE(sentence.find("“usage.json”"), std::string::npos) << sentence;
        }
        // Only the last part of the path may appear, so a message doesn't spell out the user's
        // folders.
        EXPECT_EQ(sentence.find("/home/al"), std::string::npos) << sentence;
        sentences.insert(sentence);
    }
    EXPECT_EQ(sentences.size(), std::size(kinds));
    // The general failure adds the system's own text for the errno, here the one for EIO.
    EXPECT_EQ(errorDescription(FileWriteError {Kind::ioFailed, EIO, "a.json"}),
        "“a.json” couldn't be saved: Input/output error.");
}

TEST(AtomicFile, NewFilesAreOwnerOnlyAndNeverReplaceAnything)
{
    Testing::FakeHome home;
    // With the umask at 0, the 0600 below is the mode asked for and not one that was cut down.
    const UmaskScope wide(0);
    const auto backup = home / "backup.md";
    ASSERT_TRUE(writeNewFile(backup, "old text"));
    EXPECT_EQ(Testing::readFile(backup), "old text");
    EXPECT_EQ(modeOf(backup), 0600U);

    // Whatever sits at the name stays as it was: a file, a dangling link, a folder.
    const auto again = writeNewFile(backup, "other");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind, Kind::alreadyExists);
    EXPECT_EQ(Testing::readFile(backup), "old text");

    // An ordinary create would follow this link and make the file it points to. Here the link
    // itself counts as occupying the name.
    const auto dangling = home.symlink("dangling.md", home / "nowhere.md");
    const auto throughLink = writeNewFile(dangling, "text");
    ASSERT_FALSE(throughLink);
    EXPECT_EQ(throughLink.error().kind, Kind::alreadyExists);
    EXPECT_FALSE(fs::exists(home / "nowhere.md"));

    home.mkdir("folder.md");
    EXPECT_EQ(writeNewFile(home / "folder.md", "text").error().kind, Kind::alreadyExists);

    const auto missing = writeNewFile(home / "absent/backup.md", "text");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, Kind::folderMissing);
    EXPECT_EQ(writeNewFile(home.path() / "..", "text").error().kind, Kind::invalidName);
    // None of the refused calls left a temporary file or a partial one.
    EXPECT_EQ(entries(home.path()), (std::vector<std::string> {"backup.md", "dangling.md", "folder.md"}));
}

namespace {

// The folders synced while a FolderSyncScope lives, and the folder whose sync fails.
std::vector<fs::path> syncedFolders;
fs::path failingFolder;

// Stands in for the real folder sync and answers as it would, with 0 for success or an errno. It
// notes the folder before deciding, so a failing sync is recorded too.
int recordFolderSync(const fs::path& folder)
{
    syncedFolders.push_back(folder);
    return folder == failingFolder ? ENOSPC : 0;
}

// Clears the record and sets the failing folder before the hook goes in, so no call sees values
// from an earlier round. Copying is ruled out because the end of a copy would take the hook away
// while the original still needs it.
struct FolderSyncScope {
    explicit FolderSyncScope(fs::path failing)
    {
        syncedFolders.clear();
        failingFolder = std::move(failing);
        setFolderSyncForTesting(recordFolderSync);
    }
    ~FolderSyncScope() { setFolderSyncForTesting(nullptr); }
    FolderSyncScope(const FolderSyncScope&) = delete;
    FolderSyncScope& operator=(const FolderSyncScope&) = delete;
};

} // namespace

TEST(AtomicFile, EveryRenameSyncsBothFoldersAndAFailedFolderSyncIsReported)
{
    // Each case is a function run on a fresh home, with the folders it must sync, in order, and
    // the item its error message must name.
    struct Case {
        const char* name;
        std::function<std::expected<void, FileWriteError>(const Testing::FakeHome&)> run;
        std::vector<std::string> synced; // relative to the home
        std::string failedItem;
    };
    // A rename changes the entries of the folder it leaves and of the one it enters, so both are
    // synced, but a move inside one folder syncs it once. The item named on failure is the
    // destination: "renamed" and not "item", and for the swap the second one.
    const std::vector<Case> cases {
        {"atomic write", [](const auto& home) { return writeFileAtomically(home / "a/file", "x"); }, {"a"}, "file"},
        {"new file", [](const auto& home) { return writeNewFile(home / "a/new", "x"); }, {"a"}, "new"},
        {"move", [](const auto& home) { return moveWithoutReplacing(home / "a/item", home / "b/item"); }, {"a", "b"},
            "item"},
        {"move within a folder",
            [](const auto& home) { return moveWithoutReplacing(home / "a/item", home / "a/renamed"); }, {"a"},
            "renamed"},
        {"swap", [](const auto& home) { return exchange(home / "a/item", home / "b/other"); }, {"a", "b"}, "other"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        for (const bool failing : {false, true}) {
            // A new home for each round, because the run without a failure has already moved or
            // replaced the items.
            Testing::FakeHome home;
            home.write("a/item", "item");
            home.write("b/other", "other");
            // The sync of the last folder the operation touches is the one that fails.
            FolderSyncScope scope(failing ? home / test.synced.back() : fs::path());
            const auto result = test.run(home);
            std::vector<fs::path> expected;
            for (const std::string& folder : test.synced)
                expected.push_back(home / folder);
            // The order counts as well. For the move from a to b, the list is a and then b, also
            // when the sync of b is the one that fails.
            EXPECT_EQ(syncedFolders, expected);
            if (!failing) {
                EXPECT_TRUE(result.has_value());
                continue;
            }
            ASSERT_FALSE(result.has_value());
            // The errno from the sync is translated like one from a write, so ENOSPC becomes
            // noSpace.
            EXPECT_EQ(result.error().kind, Kind::noSpace);
            EXPECT_EQ(errorDescription(result.error()),
                "There isn't enough space to save \u201C" + test.failedItem + "\u201D.");
            // The item is in place all the same, and the error says so.
            EXPECT_TRUE(result.error().inPlace);
        }
    }
}
