#include "ContextCore/Support/NoFollowFile.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace ContextCore;

TEST(NoFollowFile, ReadsUpToOneByteBeyondTheBound)
{
    Testing::FakeHome home;
    const auto file = home.write("notes.md", "abcdef");
    const struct {
        std::size_t bound;
        std::string expected;
    } cases[] = {{0, "a"}, {5, "abcdef"}, {6, "abcdef"}, {7, "abcdef"}, {100, "abcdef"}};
    for (const auto& [bound, expected] : cases) {
        const auto opened = NoFollowFile::open(file);
        ASSERT_TRUE(opened.has_value());
        EXPECT_EQ(opened->readBounded(bound), expected) << bound;
    }
}

TEST(NoFollowFile, RefusesALinkAndNeverBlocksOnAFifo)
{
    Testing::FakeHome home;
    const auto target = home.write("real.md", "text");
    EXPECT_FALSE(NoFollowFile::open(home.symlink("link.md", target)).has_value());
    EXPECT_FALSE(NoFollowFile::open(home / "missing.md").has_value());

    const auto fifo = home / "pipe.md";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto opened = NoFollowFile::open(fifo);
    ASSERT_TRUE(opened.has_value());
    const auto status = opened->status();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(S_ISFIFO(status->st_mode));
    EXPECT_EQ(opened->readBounded(16), "");
}
