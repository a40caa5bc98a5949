/*
 * Runs SkillDocumentReader on files in a temporary folder tree: read takes a path, a byte limit,
 * an optional item kind and a root folder, and returns the text or one SkillDocumentReadError.
 * Between them the tests cover the file name, links and file type, size and content, and changes
 * during the read. readAt passes the fake home as the root, while tests about the root itself call
 * read directly. The last test uses detail::read, whose callback lets it alter the file between
 * two stages.
 */
#include "ContextCore/Discovery/AIContextItem.h"
#include "ContextCore/Skills/SkillDocumentReader.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <gtest/gtest.h>

#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace ContextCore;
using ContextCore::Testing::FakeHome;
using Error = SkillDocumentReadError;
namespace fs = std::filesystem;

namespace {

// Sizes built from this follow a change of the reader's limit; the literal 262'145 further down
// does not and must be changed with it.
constexpr std::int64_t bound = SkillDocumentReader::maximumBytes;

std::expected<SkillDocument, Error> readAt(const FakeHome& home, const fs::path& file, std::int64_t limit = bound,
    std::optional<AIContextKind> kind = std::nullopt)
{
    return SkillDocumentReader::read(file, limit, kind, home.path());
}

} // namespace

TEST(SkillDocumentReader, SentencesOfTheFailures)
{
    EXPECT_EQ(errorDescription(Error::unsupportedFile), "This file type is not available in the text viewer.");
    EXPECT_EQ(errorDescription(Error::symlink), "The file or one of its parent folders is a symbolic link.");
    EXPECT_EQ(errorDescription(Error::notRegularFile), "This item is not a regular text file.");
    EXPECT_EQ(errorDescription(Error::changedDuringRead), "The file changed while it was being read. Try again.");
    EXPECT_EQ(errorDescription(Error::binary), "This file contains binary data and cannot be shown as text.");
    EXPECT_EQ(errorDescription(Error::invalidUTF8), "This file is not valid UTF-8 text.");
    EXPECT_EQ(
        errorDescription(Error::unreadable), "The file could not be read. It may have moved or become unavailable.");
}

TEST(SkillDocumentReader, SizesAndTruncation)
{
    FakeHome home;
    // An empty file is a success with no text, not a failure.
    const auto empty = readAt(home, home.write("empty/SKILL.md"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, (SkillDocument {"", 0, false}));

    // A file of exactly the bound is complete, and one byte more sets truncated. The reader
    // therefore has to notice that a further byte exists without returning it.
    const std::string exact(static_cast<std::size_t>(bound), 'a');
    const auto whole = readAt(home, home.write("exact/SKILL.md", exact));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->bytesRead, bound);
    EXPECT_FALSE(whole->truncated);

    const auto oneMore = readAt(home, home.write("more/SKILL.md", exact + "b"));
    ASSERT_TRUE(oneMore);
    EXPECT_EQ(oneMore->bytesRead, bound);
    EXPECT_EQ(oneMore->text, exact);
    EXPECT_TRUE(oneMore->truncated);

    // 262,143 ASCII bytes and a two-byte "é": the bound cuts the letter, which is dropped whole.
    const std::string cut = std::string(static_cast<std::size_t>(bound - 1), 'a') + "\u00e9";
    // Guards the set-up: 262,143 plus 2 is one byte over the bound, provided the letter is encoded
    // as two bytes.
    ASSERT_EQ(cut.size(), 262'145U);
    const auto boundary = readAt(home, home.write("cut/SKILL.md", cut));
    ASSERT_TRUE(boundary);
    EXPECT_EQ(boundary->bytesRead, bound - 1);
    EXPECT_TRUE(boundary->truncated);

    // A four-byte character cut after its third byte.
    const std::string emoji = std::string(static_cast<std::size_t>(bound - 3), 'a') + "\U0001F600";
    const auto emojiCut = readAt(home, home.write("emoji/SKILL.md", emoji));
    ASSERT_TRUE(emojiCut);
    // Three of the four bytes fit, and dropping that partial character takes the count from bound
    // back to bound - 3.
    EXPECT_EQ(emojiCut->bytesRead, bound - 3);

    const fs::path small = home.write("small/SKILL.md", "abc");
    // Limits below one are raised to one, so 0 and -5 behave like 1: from "abc" the reader returns
    // "a" and reports truncation.
    for (const std::int64_t limit : {std::int64_t {0}, std::int64_t {-5}, std::int64_t {1}}) {
        const auto one = readAt(home, small, limit);
        ASSERT_TRUE(one);
        EXPECT_EQ(*one, (SkillDocument {"a", 1, true})) << limit;
    }
    // The limit can lower the bound but not raise it: asking for four times as much still yields
    // bound bytes.
    const auto huge = readAt(home, home.write("huge/SKILL.md", exact + "cd"), bound * 4);
    ASSERT_TRUE(huge);
    EXPECT_EQ(huge->bytesRead, bound);
    EXPECT_TRUE(huge->truncated);
}

TEST(SkillDocumentReader, NamesAndKinds)
{
    FakeHome home;
    struct Case {
        std::string_view relative;
        std::optional<AIContextKind> kind;
        bool accepted;
    };
    // Without a kind, a file passes by a known name or extension, or by lying in a .claude/rules
    // folder, whatever the letter case. A kind can widen this but has to fit the file: README.md
    // passes as a rule and fails as a skill, while agent.toml passes as an agent definition and
    // fails as a rule.
    const Case cases[] = {
        {"a/SKILL.md", std::nullopt, true},
        {"b/Claude.md", std::nullopt, true},
        {"c/.CURSORRULES", std::nullopt, true},
        {"d/AGENTS.override.md", std::nullopt, true},
        {"e/README.md", std::nullopt, false},
        {"e/README.md", AIContextKind::rule, true},
        {"e/README.md", AIContextKind::skill, false},
        {"f/agent.toml", std::nullopt, false},
        {"f/agent.toml", AIContextKind::rule, false},
        {"f/agent.toml", AIContextKind::agentDefinition, true},
        {"g/style.MDC", std::nullopt, true},
        {"proj/.Claude/Rules/notes.md", std::nullopt, true},
        {"proj/.claude/other/notes.md", std::nullopt, false},
        {"h/notes.txt", AIContextKind::rule, false},
    };
    for (const auto& c : cases) {
        const auto result = readAt(home, home.write(c.relative, "text"), bound, c.kind);
        if (c.accepted) {
            EXPECT_TRUE(result) << c.relative;
        } else {
            // ASSERT leaves the test here, since calling error() on a result that holds a value is
            // undefined.
            ASSERT_FALSE(result) << c.relative;
            EXPECT_EQ(result.error(), Error::unsupportedFile) << c.relative;
        }
    }
    // The name is tested before the file system is touched.
    EXPECT_EQ(readAt(home, home / "missing/notes.txt").error(), Error::unsupportedFile);
    // With an accepted name the lookup goes ahead, and the absent file is reported as unreadable.
    EXPECT_EQ(readAt(home, home / "missing/SKILL.md").error(), Error::unreadable);
}

TEST(SkillDocumentReader, LinksAndNonRegularFiles)
{
    FakeHome home;
    // A folder can carry an accepted name, so the name test alone does not settle the type.
    home.mkdir("folder/SKILL.md");
    EXPECT_EQ(readAt(home, home / "folder/SKILL.md").error(), Error::notRegularFile);

    const fs::path fifo = home.mkdir("pipe") / "SKILL.md";
    // Opening a FIFO for reading normally blocks until a writer appears, so a reader that did so
    // would hang this test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(readAt(home, fifo).error(), Error::notRegularFile);

    const fs::path real = home.write("real/CLAUDE.md", "# Real");
    home.symlink("linkfile/CLAUDE.md", real);
    EXPECT_EQ(readAt(home, home / "linkfile/CLAUDE.md").error(), Error::symlink);

    // Here the file itself is regular and a parent folder is the link.
    home.symlink("project/linked", home / "real");
    EXPECT_EQ(readAt(home, home / "project/linked/CLAUDE.md").error(), Error::symlink);

    // "linked/.." climbs from the link's target, so the path names real/../CLAUDE.md (the home
    // folder's), not project/CLAUDE.md: it passes through a link and is refused, not read elsewhere.
    home.write("project/CLAUDE.md", "# Project");
    home.write("CLAUDE.md", "# Home");
    EXPECT_EQ(readAt(home, home / "project/linked/../CLAUDE.md").error(), Error::symlink);

    // A linked top-level folder counts too when the file lies outside the trusted root.
    const fs::path topLevel = fs::path("/dev/shm") / ("ferrowind-link-" + std::to_string(::getpid()));
    // The process id keeps parallel runs apart; this clears a link left by an earlier run that had
    // the same id.
    fs::remove(topLevel);
    fs::create_directory_symlink(home.path(), topLevel);
    const auto viaTopLevel = SkillDocumentReader::read(topLevel / "real/CLAUDE.md", bound, std::nullopt, fs::path("/"));
    // Removed before the assertions, because a failing ASSERT ends the test at once and would
    // leave the link behind.
    fs::remove(topLevel);
    ASSERT_FALSE(viaTopLevel);
    EXPECT_EQ(viaTopLevel.error(), Error::symlink);
}

TEST(SkillDocumentReader, LinksAboveTheHomeFolderAreTheSystemsOwn)
{
    // /home -> /var/home, as some distributions lay it out.
    FakeHome system;
    system.write("var/home/al/.claude/skills/x/SKILL.md", "---\nname: x\n---\n");
    system.symlink("home", system / "var/home");
    const fs::path home = system / "home/al";
    const fs::path file = home / ".claude/skills/x/SKILL.md";

    // Folders down to the root are taken as they are and only what lies below it is examined for
    // links, so the home link above al does not matter.
    const auto fromHome = SkillDocumentReader::read(file, bound, std::nullopt, home);
    ASSERT_TRUE(fromHome);
    EXPECT_EQ(fromHome->text, "---\nname: x\n---\n");

    // Without the home folder as the root, every folder of the path is examined.
    EXPECT_EQ(SkillDocumentReader::read(file, bound, std::nullopt, fs::path("/")).error(), Error::symlink);
    // A root that only shares a prefix of a name is no root ("/…/home/a" is not above "/…/home/al").
    EXPECT_EQ(SkillDocumentReader::read(file, bound, std::nullopt, system / "home/a").error(), Error::symlink);

    // Below the home folder links are refused as always.
    system.symlink("var/home/al/linked", system / "var/home/al/.claude");
    EXPECT_EQ(SkillDocumentReader::read(home / "linked/skills/x/SKILL.md", bound, std::nullopt, home).error(),
        Error::symlink);
}

TEST(SkillDocumentReader, ContentChecks)
{
    FakeHome home;
    // The length is passed because a plain C string would end at the NUL after "ab".
    EXPECT_EQ(readAt(home, home.write("nul/SKILL.md", std::string("ab\0cd", 5))).error(), Error::binary);
    // In Latin-1 these single bytes are accented letters; in UTF-8, 0xE9 and 0xE8 must be followed
    // by continuation bytes.
    EXPECT_EQ(readAt(home, home.write("latin1/SKILL.md", "caf\xe9 cr\xe8me")).error(), Error::invalidUTF8);

    // A NUL byte beyond the bound is never examined.
    const std::string beyond = std::string(static_cast<std::size_t>(bound), 'x') + std::string(1, '\0');
    const auto late = readAt(home, home.write("late/SKILL.md", beyond));
    ASSERT_TRUE(late);
    EXPECT_TRUE(late->truncated);

    // Invalid bytes well before the bound are refused even when the file is truncated.
    const std::string early = "caf\xe9" + std::string(static_cast<std::size_t>(bound), 'x');
    // 0xE9 is followed by x, which is no continuation byte, so this is an invalid sequence and not
    // a character cut off by the bound. Only the latter is dropped quietly.
    EXPECT_EQ(readAt(home, home.write("early/SKILL.md", early)).error(), Error::invalidUTF8);
}

TEST(SkillDocumentReader, FilesChangedWhileRead)
{
    using SkillDocumentReader::detail::ReadStage;
    FakeHome home;
    const fs::path file = home.write("skill/SKILL.md", "---\nname: a\n---\n");

    struct Case {
        std::string_view label;
        ReadStage stage;
        std::function<void()> change;
    };
    // The changes differ in what gives them away: the size for the first two, the modification
    // time for touched, and the identity of the file for the replacements, whose text is the same
    // as before. A replacement before opening means that the status already taken belongs to a
    // different file from the one then opened.
    const Case cases[] = {
        {"grows", ReadStage::contentRead, [&] { std::ofstream(file, std::ios::app) << "more"; }},
        {"shrinks", ReadStage::contentRead, [&] { fs::resize_file(file, 2); }},
        {"touched", ReadStage::contentRead,
            [&] {
                // UTIME_OMIT leaves the access time alone, so only the modification time moves
                // while size and content stay the same.
                const struct timespec times[2] = {{0, UTIME_OMIT}, {12345, 678}};
                ::utimensat(AT_FDCWD, file.c_str(), times, 0);
            }},
        {"replaced after reading", ReadStage::contentRead,
            [&] {
                // The new file is written beside the old one and renamed over it, so the path
                // changes hands in one step while a descriptor already open still refers to the
                // old file.
                home.write("skill/SKILL.md.new", "---\nname: a\n---\n");
                fs::rename(home / "skill/SKILL.md.new", file);
            }},
        {"replaced before opening", ReadStage::statusTaken,
            [&] {
                home.write("skill/SKILL.md.new", "---\nname: a\n---\n");
                fs::rename(home / "skill/SKILL.md.new", file);
            }},
        {"removed", ReadStage::contentRead, [&] { fs::remove(file); }},
    };
    for (const auto& c : cases) {
        // Start from a fresh file, because the case before may have altered, replaced or removed
        // it.
        home.write("skill/SKILL.md", "---\nname: a\n---\n");
        const auto result
            = SkillDocumentReader::detail::read(file, bound, std::nullopt, home.path(), [&](ReadStage stage) {
                  // The callback is told which stage was reached, so the change is made only at
                  // the one the case names.
                  if (stage == c.stage)
                      c.change();
              });
        ASSERT_FALSE(result) << c.label;
        EXPECT_EQ(result.error(), Error::changedDuringRead) << c.label;
    }
}
