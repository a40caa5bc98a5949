/*
 * Checks a file handle that refuses symbolic links when opened and reads content up to a bound.
 * readBounded returns up to one byte more than the bound, so a caller can tell from the size that
 * the content was too long. A FIFO can be opened, unlike with LineReader, so the kind of file has
 * to be judged from status.
 */
#include "ContextCore/Support/NoFollowFile.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <limits>
#include <string>

using namespace ContextCore;

TEST(NoFollowFile, ReadsUpToOneByteBeyondTheBound)
{
    Testing::FakeHome home;
    const auto file = home.write("notes.md", "abcdef");
    // Bounds 5 and 6 give the same six bytes, but 6 > 5 means too long, while 6 just fits.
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

TEST(NoFollowFile, BufferGrowsWithTheContentNotWithTheBound)
{
    Testing::FakeHome home;
    const auto small = home.write("small.md", "abcdef");
    // A bound this large could never be allocated up front.
    for (const std::size_t bound : {std::size_t(1) << 40, std::numeric_limits<std::size_t>::max()}) {
        const auto opened = NoFollowFile::open(small);
        ASSERT_TRUE(opened.has_value());
        // For the largest size_t, bound + 1 would wrap to 0, so the extra byte needs care.
        EXPECT_EQ(opened->readBounded(bound), "abcdef") << bound;
    }
    // Content over several chunks, cut one byte past the bound or read whole.
    std::string content(100 * 1024 + 7, 'x');
    // Letters at every 4,093rd byte make a lost, repeated or swapped chunk visible, which plain
    // filler would hide.
    for (std::size_t i = 0; i < content.size(); i += 4093)
        content[i] = static_cast<char>('a' + i % 26);
    const auto large = home.write("large.md", content);
    const struct {
        std::size_t bound;
        std::size_t size;
    } cases[] = {{40 * 1024, 40 * 1024 + 1}, {content.size() - 1, content.size()}, {content.size(), content.size()},
        {1 << 20, content.size()}};
    for (const auto& [bound, size] : cases) {
        const auto opened = NoFollowFile::open(large);
        ASSERT_TRUE(opened.has_value());
        EXPECT_EQ(opened->readBounded(bound), content.substr(0, size)) << bound;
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
    // A plain blocking open for reading would wait here for a writer.
    const auto opened = NoFollowFile::open(fifo);
    ASSERT_TRUE(opened.has_value());
    const auto status = opened->status();
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(S_ISFIFO(status->st_mode));
    // With no writer, the read meets the end of the file at once.
    EXPECT_EQ(opened->readBounded(16), "");
}
