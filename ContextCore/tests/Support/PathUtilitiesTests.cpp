/*
 * Checks path helpers and a locale-aware comparison of names. Helpers such as standardizedPath and
 * isSameOrBelow are given made-up paths, while resolvingSymlinks looks at the disk, so its tests
 * first build folders and links in a FakeHome. LocalizedOrder keeps its locale between calls, so
 * each of its tests sets one before comparing and sets it again at the end.
 */
#include "ContextCore/Support/LocalizedOrder.h"
#include "ContextCore/Support/PathUtilities.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <gtest/gtest.h>

using namespace ContextCore;

TEST(PathUtilities, StandardizedPath)
{
    // At the root a ".." has nowhere to climb and disappears, but in a relative path it must stay
    // once nothing is left to cancel: "a/../../b" drops "a" with the first ".." and keeps the
    // second.
    const std::pair<std::string, std::string> cases[] = {
        {"/h/./x/..", "/h"},
        {"/a//b/", "/a/b"},
        {"/..", "/"},
        {"/", "/"},
        {"/a/b/../../..", "/"},
        {"a/../../b", "../b"},
        {"./a", "a"},
        {".", "."},
        {"", ""},
        {"/a/./b/./c", "/a/b/c"},
        // Already standard: returned as written. Names that merely start with dots are names.
        {"/a/b.md", "/a/b.md"},
        {"a/b", "a/b"},
        {"/.a/..b/...", "/.a/..b/..."},
        {"/a/.", "/a"},
        {"/a/..", "/"},
        {"//a", "/a"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(standardizedPath(input), expected) << input;
}

TEST(PathUtilities, ResolvingSymlinksResolvesWhatExistsAndKeepsTheRest)
{
    Testing::FakeHome home;
    // The expected values below use this path as it stands, so they hold only if it contains no
    // symbolic links itself.
    const auto root = home.path().string();
    home.mkdir("real/inner");
    home.symlink("link", home / "real");
    // A relative target counts from the folder that holds the link, here the home.
    home.symlink("relative", "real/inner");
    home.symlink("loopA", home / "loopB");
    home.symlink("loopB", home / "loopA");

    EXPECT_EQ(resolvingSymlinks(root + "/link/inner"), root + "/real/inner");
    EXPECT_EQ(resolvingSymlinks(root + "/link/missing/deeper"), root + "/real/missing/deeper");
    EXPECT_EQ(resolvingSymlinks(root + "/relative/.."), root + "/real"); // ".." climbs from the target
    EXPECT_EQ(resolvingSymlinks(root + "/./link/../real"), root + "/real");
    // A ".." after a name that does not exist just removes that name, and links behind it are
    // still resolved.
    EXPECT_EQ(resolvingSymlinks(root + "/missing/../link"), root + "/real");
    EXPECT_EQ(canonicalPath(root + "/link/"), root + "/real");
    // A cycle ends without hanging; the path stays absolute.
    EXPECT_EQ(resolvingSymlinks(root + "/loopA").front(), '/');
}

TEST(PathUtilities, ResolvingSymlinksOfFilesAndDeepPaths)
{
    Testing::FakeHome home;
    const auto root = home.path().string();
    home.write("real/file.md");
    home.symlink("fileLink", home / "real/file.md");
    home.symlink("dangling", home / "nowhere");
    // A path as deep as a long checkout gets, with a link near its top.
    std::string deep = "real";
    for (int level = 0; level < 300; ++level)
        deep += "/d";
    home.mkdir(deep);
    home.symlink("top", home / "real");

    // Cutting 5 characters removes "real/", so the same 300 levels are reached through the link
    // "top". A dangling link resolves to its absent target. A ".." after a regular file climbs to
    // the file's folder, although the system itself would refuse such a path.
    const std::pair<std::string, std::string> cases[] = {
        {root + "/fileLink", root + "/real/file.md"},
        {root + "/real/file.md", root + "/real/file.md"},
        {root + "/real/file.md/", root + "/real/file.md"},
        {root + "/real/file.md/..", root + "/real"},
        {root + "/dangling", root + "/nowhere"},
        {root + "/dangling/x/..", root + "/nowhere"},
        {root + "/top/" + deep.substr(5), root + "/" + deep},
        {root + "/top/" + deep.substr(5) + "/missing", root + "/" + deep + "/missing"},
        {root + "/" + deep + "/../d", root + "/" + deep},
        {"/", "/"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(resolvingSymlinks(input), expected) << input.size() << " " << input.substr(input.size() - 20);
}

TEST(PathUtilities, ComponentBoundaryTests)
{
    EXPECT_TRUE(isSameOrBelow("/x/work", "/x/work"));
    EXPECT_TRUE(isSameOrBelow("/x/work/app", "/x/work"));
    // "/x/work" is a prefix of the text, but the match ends inside a component.
    EXPECT_FALSE(isSameOrBelow("/x/workshop", "/x/work"));
    // The root already ends in a slash, so simply adding another before comparing would find
    // nothing below it.
    EXPECT_TRUE(isSameOrBelow("/x", "/"));

    EXPECT_EQ(abbreviatingWithTilde("/home/al/x", "/home/al"), "~/x");
    EXPECT_EQ(abbreviatingWithTilde("/home/al", "/home/al/"), "~");
    EXPECT_EQ(abbreviatingWithTilde("/home/alice/x", "/home/al"), "/home/alice/x");
    EXPECT_EQ(abbreviatingWithTilde("/srv/home/al/x", "/home/al"), "/srv/home/al/x");

    EXPECT_EQ(lastPathComponent("/a/b/"), "b");
    // The root has no name of its own and is returned as it is.
    EXPECT_EQ(lastPathComponent("/"), "/");
    EXPECT_EQ(parentPath("/a/b"), "/a");
    EXPECT_EQ(parentPath("/a"), "/");
    EXPECT_EQ(appendingPathComponent("/a/", "b"), "/a/b");
    EXPECT_EQ(appendingPathComponent("/", "b"), "/b");
}

TEST(LocalizedOrder, CaseInsensitiveWithNumericRuns)
{
    LocalizedOrder::setLocale("en_US");
    // Digits compare as numbers, 2 before 10; by characters, "1" would put file10 first.
    EXPECT_LT(LocalizedOrder::compare("file2", "file10"), 0);
    EXPECT_EQ(LocalizedOrder::compare("Readme", "readme"), 0);
    // Comparing bytes would put "B" (66) before "a" (97).
    EXPECT_LT(LocalizedOrder::compare("apple", "Banana"), 0);
    EXPECT_LT(LocalizedOrder::compare("Agent definition", "Instruction"), 0);
    // Case is ignored, but accents still make names differ.
    EXPECT_NE(LocalizedOrder::compare("resume", "résumé"), 0);
    LocalizedOrder::setLocale("");
}

TEST(LocalizedOrder, PosixLocalesStillIgnoreCase)
{
    // C.UTF-8 maps to ICU's en_US_POSIX, a code-point collation that would put "Deploy" before "codex".
    for (const char* locale : {"en_US_POSIX", "C", "C.UTF-8", ""}) {
        LocalizedOrder::setLocale(locale);
        EXPECT_LT(LocalizedOrder::compare("codex-only", "Deploy"), 0) << locale;
        EXPECT_LT(LocalizedOrder::compare("app9", "app10"), 0) << locale;
    }
    LocalizedOrder::setLocale("");
}
