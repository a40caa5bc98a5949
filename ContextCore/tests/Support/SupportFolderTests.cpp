/*
 * Checks that the data folder follows an absolute XDG value and otherwise falls back under the
 * given home, and that a temporary home can be written to, linked in and removed by its own
 * destruction.
 */
#include "ContextCore/Support/SupportFolder.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <gtest/gtest.h>

using namespace ContextCore;

TEST(SupportFolder, FollowsXdgDataHomeOnlyWhenAbsolute)
{
    struct Case {
        std::optional<std::string> xdg;
        std::string expected;
    };
    const Case cases[] = {
        {std::nullopt, "/h/.local/share/Ferrowind"},
        {"", "/h/.local/share/Ferrowind"},
        {"relative/data", "/h/.local/share/Ferrowind"},
        {"/data", "/data/Ferrowind"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(supportFolder("/h", c.xdg), std::filesystem::path(c.expected)) << c.xdg.value_or("<unset>");
}

TEST(FakeHome, LivesOutsideRefusedFoldersAndCleansUp)
{
    // Declared outside the block so the path outlives the home, whose destructor must remove the
    // folder.
    std::filesystem::path kept;
    {
        Testing::FakeHome home;
        kept = home.path();
        EXPECT_FALSE(Testing::hasRefusedComponent(home.path()));
        const auto file = home.write("Projects/app/AGENTS.md", "# rules\n");
        EXPECT_EQ(Testing::readFile(file), "# rules\n");
        home.symlink("linked", home / "Projects");
        EXPECT_TRUE(std::filesystem::is_symlink(home / "linked"));
    }
    EXPECT_FALSE(std::filesystem::exists(kept));
    EXPECT_TRUE(Testing::hasRefusedComponent("/x/Build/y"));
    // A component that merely begins like a refused one is accepted.
    EXPECT_FALSE(Testing::hasRefusedComponent("/x/buildings/y"));
}
