/*
 * Checks the generator and its argument parser by comparing whole results. A written tree is
 * flattened by listing into a map from relative path to contents, so two homes compare with one
 * equality. Commands and summaries are compared through the defaulted operator== in the header, so
 * a field added there takes part without a change here.
 */
#include "ContextCore/tests/TestSupport/FakeHome.h"
#include "bench/SyntheticHome.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace Ferrowind::Bench;

namespace {

std::map<std::string, std::string> listing(const fs::path& root)
{
    std::map<std::string, std::string> entries;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const auto relative = fs::relative(it->path(), root).string();
        // Links are tested first because is_regular_file follows them: a link to a file would
        // otherwise be listed with that file's contents. An absolute target is made relative to
        // the root, so /t/a/home/x under /t/a/home is listed as "-> x" and homes in different
        // places can still match.
        if (it->is_symlink())
            entries[relative] = "-> " + fs::read_symlink(it->path()).lexically_relative(root).string();
        else if (it->is_regular_file())
            entries[relative] = ContextCore::Testing::readFile(it->path());
        else
            entries[relative] = "/";
    }
    return entries;
}

} // namespace

TEST(SyntheticHome, SameSeedSameTreeOtherSeedOtherTree)
{
    ContextCore::Testing::FakeHome a, b, c;
    const auto size = SyntheticHomeSize::small();
    const auto first = writeSyntheticHome(a / "home", 42, size);
    const auto second = writeSyntheticHome(b / "home", 42, size);
    writeSyntheticHome(c / "home", 43, size);
    EXPECT_EQ(first, second);
    // The summary counts all written bytes, so the logs are only a lower bound.
    EXPECT_GE(first.bytes, size.logBytes);
    EXPECT_EQ(listing(a / "home"), listing(b / "home"));
    EXPECT_NE(listing(a / "home"), listing(c / "home"));
    EXPECT_TRUE(fs::exists(a / "home/Projects/app0000/AGENTS.md"));
    EXPECT_TRUE(fs::exists(a / "home/.claude/CLAUDE.md"));
}

TEST(SyntheticHome, RefusesAFolderThatIsNotEmpty)
{
    ContextCore::Testing::FakeHome home;
    // The file also brings home/home into being, so the writer meets a folder with one entry.
    home.write("home/existing.txt", "x");
    EXPECT_THROW(writeSyntheticHome(home / "home", 1, SyntheticHomeSize::small()), std::runtime_error);
}

TEST(SyntheticHome, TheProgramTakesAFolderASizeAndASeedButNoOption)
{
    struct Case {
        std::vector<std::string> arguments;
        std::optional<SyntheticHomeCommand> expected;
    };
    // Sizes given by a count leave unnamed fields at zero: large=50 expects no logs, and
    // memory=250 expects 6 × 250 = 1500 documents. The seed "-1" is refused for its leading dash,
    // before it could be read as a number.
    const Case cases[] = {
        {{"home"}, SyntheticHomeCommand {"home", SyntheticHomeSize::small(), 1}},
        {{"home", "large", "7"}, SyntheticHomeCommand {"home", SyntheticHomeSize::large(), 7}},
        {{"home", "medium"}, SyntheticHomeCommand {"home", SyntheticHomeSize::small(), 1}},
        {{"/dev/shm/x-y", "small", "42"}, SyntheticHomeCommand {"/dev/shm/x-y", SyntheticHomeSize::small(), 42}},
        {{"home", "plugins=2500", "7"},
            SyntheticHomeCommand {"home", SyntheticHomeSize {.pluginSkills = 2500, .pluginHistory = true}, 7}},
        {{"home", "large=50", "42"},
            SyntheticHomeCommand {"home",
                SyntheticHomeSize {.projects = 1000,
                    .nestedFoldersPerProject = 8,
                    .filesPerNestedFolder = 5,
                    .skills = 2500,
                    .pluginSkills = 300},
                42}},
        {{"home", "memory=250"},
            SyntheticHomeCommand {"home", SyntheticHomeSize {.memoryProjectStores = 250, .memoryDocuments = 1500}, 1}},
        {{"home", "memory=500,6000"},
            SyntheticHomeCommand {"home", SyntheticHomeSize {.memoryProjectStores = 500, .memoryDocuments = 6000}, 1}},
        {{}, std::nullopt},
        {{"--help"}, std::nullopt},
        {{"-h"}, std::nullopt},
        {{"home", "--large"}, std::nullopt},
        {{"home", "large", "-1"}, std::nullopt},
    };
    for (const auto& test : cases) {
        // The cases share one assertion, so the trace tells which arguments failed.
        SCOPED_TRACE(::testing::PrintToString(test.arguments));
        EXPECT_EQ(syntheticHomeCommand(test.arguments), test.expected);
    }
}
