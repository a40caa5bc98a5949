/*
 * Checks SkillFolderTree against real folders on disk: reading a folder into a map from relative
 * path to content, hashing that map or the folder itself, writing a map back out, and telling
 * whether a path exists. Tests build a folder under a FakeHome, hand it to the static functions
 * and compare the result or the exact sentence of the refusal. The wording of refusals is
 * therefore pinned here, and rewording a message means changing these expectations too. One test
 * also passes a callback that alters a file between the walk and the read.
 */
#include "ContextCore/Changes/SkillFolderTree.h"

#include <gtest/gtest.h>

#include "ContextCore/Support/Sha256.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"
#include "ContextCore/tests/TestSupport/KilledSave.h"

#include <fstream>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace ContextCore {
namespace {

namespace fs = std::filesystem;
using Testing::FakeHome;
using Testing::readFile;

// 53 bytes long. Tests take its size and digest from the constant itself, so its text can change
// without recalculating them, as long as it stays a valid skill document.
constexpr std::string_view validSkill = "---\nname: review\ndescription: Reviews code.\n---\nBody\n";
constexpr std::string_view protectedSentence
    = "This folder includes protected configuration or credential files. Select a self-contained skill folder.";

// Gives a result as one comparable string. The marker for success makes an unexpected success show
// up as a plain mismatch, and error() is not asked of a result that holds a value.
template <class T> std::string failure(const SkillLibraryResult<T>& result)
{
    return result ? std::string("<success>") : errorDescription(result.error());
}

// GoogleTest builds a new fixture object for each test, so `home` starts anew every time. The
// helpers pass this home's path along; a test working in another FakeHome has to call
// SkillFolderTree directly, as the table of refusals does.
class SkillFolderTreeTests : public ::testing::Test {
protected:
    FakeHome home;

    // Returns the parent of the written document, because the functions under test take the skill
    // folder and not SKILL.md.
    fs::path skill(const std::string& name, std::string_view text = validSkill) const
    {
        return home.write("skills/" + name + "/SKILL.md", text).parent_path();
    }

    SkillLibraryResult<SkillFileTree> tree(const fs::path& folder) const
    {
        return SkillFolderTree::tree(folder, home.path().native());
    }
    SkillLibraryResult<std::string> folderFingerprint(const fs::path& folder) const
    {
        return SkillFolderTree::folderFingerprint(folder, home.path().native());
    }
    SkillLibraryResult<SkillFilePermissions> filePermissions(
        const fs::path& folder, const std::vector<std::string>& names) const
    {
        return SkillFolderTree::filePermissions(folder, names, home.path().native());
    }
};

// ---- Folder trees --------------------------------------------------------------------------------

TEST_F(SkillFolderTreeTests, TreeHoldsEveryFileBelowTheFolderByRelativePath)
{
    const fs::path folder = skill("review");
    home.write("skills/review/scripts/run.sh", "echo hi\n");
    home.write("skills/review/.hidden", "h");
    // An empty folder has no entry in the expected map, which holds files alone.
    home.mkdir("skills/review/empty");
    const auto files = tree(folder);
    ASSERT_TRUE(files) << failure(files);
    EXPECT_EQ(*files,
        (SkillFileTree {{".hidden", "h"}, {"SKILL.md", std::string(validSkill)}, {"scripts/run.sh", "echo hi\n"}}));
}

TEST_F(SkillFolderTreeTests, TreeAcceptsTwoThousandEntriesAndRefusesOneMore)
{
    const fs::path folder = skill("many");
    home.mkdir("skills/many/files");
    // SKILL.md, the "files" folder and 1,998 files: 2,000 entries below the root.
    for (int index = 0; index < 1'998; ++index)
        std::ofstream(folder / "files" / std::to_string(index)) << "x";
    EXPECT_TRUE(tree(folder));

    // An empty folder is enough to pass the limit, so folders count as entries even though the map
    // leaves them out.
    home.mkdir("skills/many/extra");
    EXPECT_EQ(failure(tree(folder)), "This folder exceeds the 2,000-entry management limit.");
}

TEST_F(SkillFolderTreeTests, TreeAcceptsSixteenMebibytesAndRefusesOneByteMore)
{
    const fs::path folder = skill("heavy");
    // The limit covers the files together, so SKILL.md comes off first: 16,777,216 - 53 leaves
    // 16,777,163 bytes for data.bin.
    const std::size_t rest = SkillFolderTree::maximumFolderBytes - validSkill.size();
    home.write("skills/heavy/data.bin", std::string(rest, 'a'));
    const auto files = tree(folder);
    ASSERT_TRUE(files) << failure(files);
    EXPECT_EQ(files->at("data.bin").size(), rest);

    // The extra byte goes into a file of its own, which shows that the folder's total is refused
    // and not the size of one file.
    home.write("skills/heavy/one", "1");
    EXPECT_EQ(failure(tree(folder)), "This folder exceeds the 16 MiB management limit.");
}

TEST_F(SkillFolderTreeTests, TreeRefusesWhatItCannotManage)
{
    struct Case {
        std::string name;
        // Builds the case on disk and returns the path to select. That path need not exist: the
        // root, relative and dot-dot rows create nothing, so their refusals rest on the path
        // alone.
        std::function<fs::path(const FakeHome&)> make;
        // May contain the placeholder LINK for the home's path, which is not known until the row
        // runs.
        std::string sentence;
    };
    // The rows capture this lambda by reference, so it must be declared before `cases` and live as
    // long as they do.
    const auto skillAt = [](const FakeHome& fake, const std::string& relative) {
        return fake.write(relative + "/SKILL.md", validSkill).parent_path();
    };
    const std::vector<Case> cases = {
        {".env.local",
            [&](const FakeHome& fake) {
                fake.write("s/a/.env.local", "K=V");
                return skillAt(fake, "s/a");
            },
            std::string(protectedSentence)},
        {"server.pem",
            [&](const FakeHome& fake) {
                // The protected file lies one folder down, so names have to be checked at depth
                // and not just beside SKILL.md.
                fake.write("s/a/certs/server.pem");
                return skillAt(fake, "s/a");
            },
            std::string(protectedSentence)},
        {"deploy.key",
            [&](const FakeHome& fake) {
                fake.write("s/a/deploy.key");
                return skillAt(fake, "s/a");
            },
            std::string(protectedSentence)},
        {"Settings.JSON",
            [&](const FakeHome& fake) {
                // Refused with its capitals as written, so a comparison against lower-case names
                // has to fold case first.
                fake.write("s/a/Settings.JSON", "{}");
                return skillAt(fake, "s/a");
            },
            std::string(protectedSentence)},
        {".env",
            [&](const FakeHome& fake) {
                fake.write("s/a/.env");
                return skillAt(fake, "s/a");
            },
            std::string(protectedSentence)},
        {".git folder",
            [&](const FakeHome& fake) {
                // The folder is empty: its name is enough for the refusal, without any file
                // inside.
                fake.mkdir("s/a/.git");
                return skillAt(fake, "s/a");
            },
            std::string(protectedSentence)},
        {"through secrets", [&](const FakeHome& fake) { return skillAt(fake, "Secrets/a"); },
            std::string(protectedSentence)},
        {"linked parent",
            [&](const FakeHome& fake) {
                // The link lies above the selected folder, and the expected sentence names the
                // link itself rather than the folder that was selected.
                skillAt(fake, "real/a");
                fake.symlink("linked", fake / "real");
                return fake / "linked/a";
            },
            "The path contains a symbolic link at LINK/linked. Select its physical source from the library."},
        {"SKILL.md link",
            [&](const FakeHome& fake) {
                // The target is a valid regular file, so code that followed the link would find
                // nothing to object to.
                fake.write("elsewhere/SKILL.md", validSkill);
                fake.mkdir("s/a");
                fake.symlink("s/a/SKILL.md", fake / "elsewhere/SKILL.md");
                return fake / "s/a";
            },
            "The path contains a symbolic link at LINK/s/a/SKILL.md. Select its physical source from the library."},
        {"dangling link inside",
            [&](const FakeHome& fake) {
                // A check that follows links would see nothing at this name, because the target is
                // missing. The link itself has to be examined.
                fake.symlink("s/a/gone", fake / "nowhere");
                return skillAt(fake, "s/a");
            },
            "The path contains a symbolic link at LINK/s/a/gone. Select its physical source from the library."},
        {"FIFO",
            [&](const FakeHome& fake) {
                const fs::path folder = skillAt(fake, "s/a");
                ::mkfifo((folder / "pipe").c_str(), 0600);
                return folder;
            },
            "Only regular files and folders can be imported or archived."},
        {"no SKILL.md",
            [&](const FakeHome& fake) {
                fake.write("s/a/README.md", "x");
                return fake / "s/a";
            },
            "Select one skill folder containing SKILL.md."},
        {"root folder", [](const FakeHome&) { return fs::path("/"); }, "Select one skill folder containing SKILL.md."},
        {"SKILL.md not UTF-8",
            [&](const FakeHome& fake) { return fake.write("s/a/SKILL.md", "---\nname: \xff\n---\n").parent_path(); },
            "SKILL.md must be UTF-8 text."},
        {"SKILL.md too large",
            [&](const FakeHome& fake) {
                std::string text(validSkill);
                // Fills the text up to 262,145 bytes, one more than 256 * 1024 = 262,144. After
                // the 53 bytes already there, that means 262,092 letters.
                text.append(262'145 - text.size(), 'x');
                return fake.write("s/a/SKILL.md", text).parent_path();
            },
            "Skill content must be UTF-8 text under 256 KiB."},
        {"relative path", [](const FakeHome&) { return fs::path("skills/a"); }, "Use a normalized absolute path."},
        {"dot-dot component", [&](const FakeHome& fake) { return fake / "s/../s/a"; },
            "Use a normalized absolute path."},
        {"name not UTF-8",
            [&](const FakeHome& fake) {
                // The byte 0xFE cannot occur in UTF-8. One such file name refuses the whole
                // folder, although the folder's own path is normal.
                fake.write("s/a/\xfe.txt", "x");
                return skillAt(fake, "s/a");
            },
            "Use a normalized absolute path."},
    };
    for (const Case& test : cases) {
        // A new home for each row. Many rows reuse s/a, and a protected file or link left by one
        // row would decide the outcome of the next.
        FakeHome fake;
        const fs::path folder = test.make(fake);
        std::string expected = test.sentence;
        // With a home at /tmp/h, "LINK/linked" becomes "/tmp/h/linked". Sentences without the
        // placeholder are compared as they are.
        if (const auto at = expected.find("LINK"); at != std::string::npos)
            expected.replace(at, 4, fake.path().string());
        EXPECT_EQ(failure(SkillFolderTree::tree(folder, fake.path().native())), expected) << test.name;
    }
}

// Covers the gap between the walk noting a file and the read opening it. Whatever happens in that
// gap, the whole call fails with the same error naming the file, and no partial map comes back.
TEST_F(SkillFolderTreeTests, AFileChangedAfterTheWalkSawItFailsWithoutHangingOrOverrunning)
{
    const fs::path folder = skill("racy");
    const fs::path data = home.write("skills/racy/data.txt", "12345");
    const std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> changes = {
        {"turned FIFO",
            [](const fs::path& path) {
                // Opening a FIFO for reading normally blocks until a writer appears, so a read
                // relying on the earlier look would hang here.
                fs::remove(path);
                ::mkfifo(path.c_str(), 0600);
            }},
        {"turned link",
            [&](const fs::path& path) {
                fs::remove(path);
                // The link leads to a readable file in the same folder, so reading through it
                // would deliver the wrong content without any error.
                fs::create_symlink(folder / "SKILL.md", path);
            }},
        {"grown", [](const fs::path& path) { std::ofstream(path, std::ios::app) << std::string(1 << 20, 'x'); }},
        {"replaced",
            [](const fs::path& path) {
                fs::remove(path);
                // The new content is five bytes long like the old, so comparing sizes cannot
                // reveal the replacement.
                std::ofstream(path) << "54321";
            }},
    };
    for (const auto& [name, change] : changes) {
        // Removing comes first because an earlier row may have left a FIFO or a link here. Opening
        // those for writing would block, or overwrite SKILL.md through the link.
        fs::remove(data);
        std::ofstream(data) << "12345";
        // Changes the file the moment the walk has looked at it and is about to read it.
        const auto changing = [&](const std::string& path) {
            if (path == data.string())
                change(path);
        };
        const auto files = SkillFolderTree::tree(folder, home.path().native(), changing);
        ASSERT_FALSE(files) << name;
        EXPECT_EQ(files.error(), SkillLibraryError::changed(data)) << name;
    }
}

// ---- Fingerprints --------------------------------------------------------------------------------

TEST_F(SkillFolderTreeTests, FingerprintsFollowTheDocumentedLines)
{
    const fs::path folder = skill("example");
    const fs::path script = home.write("skills/example/scripts/run.sh", "#!/bin/sh\necho run\n");
    // Mode bits enter the folder fingerprint, so they are set explicitly; otherwise the expected
    // hash would depend on the umask of whoever runs the test.
    fs::permissions(folder, fs::perms(0755));
    fs::permissions(folder / "scripts", fs::perms(0755));
    fs::permissions(folder / "SKILL.md", fs::perms(0644));
    fs::permissions(script, fs::perms(0755));

    const std::string d1 = sha256Hex(validSkill);
    const std::string d2 = sha256Hex("#!/bin/sh\necho run\n");
    const auto files = tree(folder);
    ASSERT_TRUE(files);
    // The content form is one path:digest line per file, joined by line feeds with none at the
    // end, and without mode bits.
    EXPECT_EQ(SkillFolderTree::fingerprint(*files), sha256Hex("SKILL.md:" + d1 + "\nscripts/run.sh:" + d2));
    // Bits are written in decimal: 0644 is 420 and 0755 is 493. File lines come first, then
    // folders marked "d", with the root as "." and subfolders with a leading slash.
    EXPECT_EQ(folderFingerprint(folder),
        sha256Hex("SKILL.md:" + d1 + ":420\nscripts/run.sh:" + d2 + ":493\n.:d:493\n/scripts:d:493"));
    EXPECT_EQ(SkillFolderTree::fingerprint({}), sha256Hex(""));
    // The well-known SHA-256 value for "abc" is written out, so this check does not lean on
    // sha256Hex as the others do.
    EXPECT_EQ(SkillFolderTree::digest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST_F(SkillFolderTreeTests, FingerprintOrderIsByCodePointsAfterComposition)
{
    // "e" + combining acute sorts as "é" (U+00E9), after "z"; capitals sort before small letters.
    const SkillFileTree files {{"Z", "1"}, {"a", "2"}, {"e\u0301", "3"}, {"z", "4"}};
    // Uncomposed, the "e" (U+0065) would sort between "a" and "z"; composed, U+00E9 comes after
    // U+007A. Composition affects the order alone: the hashed line keeps the two code points as
    // given.
    const std::string lines
        = "Z:" + sha256Hex("1") + "\na:" + sha256Hex("2") + "\nz:" + sha256Hex("4") + "\ne\u0301:" + sha256Hex("3");
    EXPECT_EQ(SkillFolderTree::fingerprint(files), sha256Hex(lines));
}

TEST_F(SkillFolderTreeTests, BitsAndEmptyFoldersChangeOnlyTheFolderFingerprint)
{
    const fs::path folder = skill("bits");
    const fs::path script = home.write("skills/bits/run.sh", "echo\n");
    fs::permissions(script, fs::perms(0644));
    const auto contentBefore = SkillFolderTree::fingerprint(*tree(folder));
    const auto folderBefore = folderFingerprint(folder);
    ASSERT_TRUE(folderBefore);

    fs::permissions(script, fs::perms(0755));
    // Serves as the new baseline, so that the empty folder added below is measured apart from the
    // change of bits.
    const auto afterBits = folderFingerprint(folder);
    EXPECT_EQ(SkillFolderTree::fingerprint(*tree(folder)), contentBefore);
    EXPECT_NE(afterBits, folderBefore);

    home.mkdir("skills/bits/empty");
    EXPECT_EQ(SkillFolderTree::fingerprint(*tree(folder)), contentBefore);
    EXPECT_NE(folderFingerprint(folder), afterBits);
}

// ---- Writing trees, permissions, existence -----------------------------------------------------

TEST_F(SkillFolderTreeTests, WriteTreeNeverReplacesAndMasksSpecialBits)
{
    const fs::path target = home / "out/skill";
    // 06541 carries the setuid and setgid bits (06000). Masked to the nine permission bits, it
    // leaves 0541.
    const auto written
        = SkillFolderTree::writeTree({{"SKILL.md", "s"}, {"scripts/run.sh", "r"}}, target, {{"scripts/run.sh", 06541}});
    ASSERT_TRUE(written) << failure(written);
    EXPECT_EQ(readFile(target / "scripts/run.sh"), "r");
    EXPECT_EQ(fs::status(target / "scripts/run.sh").permissions(), fs::perms(0541));
    EXPECT_EQ(filePermissions(target, {"scripts/run.sh"}), (SkillFilePermissions {{"scripts/run.sh", 0541}}));

    const fs::path second = home / "out/second";
    // The obstacle sits in the middle of the order a, b, c. So "a" is written, "b" is refused with
    // its old content kept, and "c" is not reached. Files written before a refusal stay, which a
    // caller wanting all or nothing must allow for.
    home.write("out/second/b", "old");
    const auto refused = SkillFolderTree::writeTree({{"a", "1"}, {"b", "2"}, {"c", "3"}}, second, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(failure(refused), "An item named \u201Cb\u201D already exists.");
    EXPECT_EQ(readFile(second / "a"), "1");
    EXPECT_EQ(readFile(second / "b"), "old");
    EXPECT_FALSE(fs::exists(second / "c"));

    const auto suid = SkillFolderTree::writeTree({{"x", "x"}}, home / "out/third", {{"x", 04755}});
    ASSERT_TRUE(suid);
    EXPECT_EQ(filePermissions(home / "out/third", {"x"}), (SkillFilePermissions {{"x", 0755}}));
}

TEST_F(SkillFolderTreeTests, OnlyTheAtomicWritersOwnTemporaryFilesAreLeftOutOfAFolder)
{
    const fs::path folder = skill("review");
    home.write("skills/review/scripts/run.sh", "echo\n");
    // Both values are taken before the leftovers appear and must come out identical with them
    // present.
    const auto files = tree(folder);
    const auto print = folderFingerprint(folder);
    ASSERT_TRUE(files && print);

    // What a save of ours stopped between writing and renaming leaves beside its target.
    const auto document = Testing::temporaryLeftByKilledSave(folder / "SKILL.md");
    // A second leftover in a subfolder shows that the exclusion also holds below the root.
    const auto script = Testing::temporaryLeftByKilledSave(folder / "scripts/run.sh");
    ASSERT_TRUE(document && script);
    EXPECT_EQ(tree(folder), files);
    EXPECT_EQ(folderFingerprint(folder), print);

    // Every other name is the skill's own, whatever its shape.
    for (const std::string name :
        {".notes.tmp", ".SKILL.md.ab12cd34.tmp", "scripts/.run.sh.0zz9yy8x.tmp", ".notes.abcdefgh.tmp",
            "a/b/.x.12345678.tmp", ".SKILL.md.ferrowind-ABCDEFGH.tmp", "SKILL.md.ab12cd34.tmp"}) {
        SCOPED_TRACE(name);
        // These names come close to that of a real leftover. Widening the exclusion to cover one
        // of them would drop a file of the skill from the map without any error.
        const fs::path file = home.write("skills/review/" + name, "kept");
        const auto withFile = tree(folder);
        ASSERT_TRUE(withFile) << failure(withFile);
        EXPECT_TRUE(withFile->contains(name));
        // The folders a and a/b stay behind, which does not disturb later rows because the map
        // holds files alone.
        fs::remove(file);
    }
}

TEST_F(SkillFolderTreeTests, ExistsSeesDanglingLinks)
{
    EXPECT_FALSE(SkillFolderTree::exists(home / "nothing"));
    home.symlink("dangling", home / "nothing");
    // std::filesystem::exists follows links and would answer false here, yet the name is already
    // taken on disk.
    EXPECT_TRUE(SkillFolderTree::exists(home / "dangling"));
    EXPECT_TRUE(SkillFolderTree::exists(home.path()));
}

} // namespace
} // namespace ContextCore
