#include "ContextCore/tests/TestSupport/FakeHome.h"
#include "bench/SyntheticHome.h"

#include <gtest/gtest.h>

#include <map>

namespace fs = std::filesystem;
using namespace Ferrowind::Bench;

namespace {

std::map<std::string, std::string> listing(const fs::path& root)
{
    std::map<std::string, std::string> entries;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const auto relative = fs::relative(it->path(), root).string();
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
    EXPECT_GE(first.bytes, size.logBytes);
    EXPECT_EQ(listing(a / "home"), listing(b / "home"));
    EXPECT_NE(listing(a / "home"), listing(c / "home"));
    EXPECT_TRUE(fs::exists(a / "home/Projects/app0000/AGENTS.md"));
    EXPECT_TRUE(fs::exists(a / "home/.claude/CLAUDE.md"));
}

TEST(SyntheticHome, RefusesAFolderThatIsNotEmpty)
{
    ContextCore::Testing::FakeHome home;
    home.write("home/existing.txt", "x");
    EXPECT_THROW(writeSyntheticHome(home / "home", 1, SyntheticHomeSize::small()), std::runtime_error);
}
