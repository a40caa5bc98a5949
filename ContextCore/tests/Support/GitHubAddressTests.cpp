#include "ContextCore/Support/GitHubAddress.h"

#include <gtest/gtest.h>

namespace ContextCore {
namespace {

TEST(GitHubAddressTests, SeparatesTheUrlPartsAndTellsAbsentFromEmpty)
{
    const auto full = parseUrlComponents("https://me:secret@github.com:8443/acme/tool?x=1#top");
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->scheme, "https");
    EXPECT_EQ(full->user, "me");
    EXPECT_EQ(full->password, "secret");
    EXPECT_EQ(full->host, "github.com");
    EXPECT_EQ(full->port, "8443");
    EXPECT_EQ(full->path, "/acme/tool");
    EXPECT_EQ(full->query, "x=1");
    EXPECT_EQ(full->fragment, "top");

    const auto empties = parseUrlComponents("https://@github.com/a/b?#");
    ASSERT_TRUE(empties.has_value());
    EXPECT_EQ(empties->user, "");
    EXPECT_EQ(empties->password, std::nullopt);
    EXPECT_EQ(empties->query, "");
    EXPECT_EQ(empties->fragment, "");

    EXPECT_EQ(parseUrlComponents("https://github.com/a b"), std::nullopt);
    EXPECT_EQ(parseUrlComponents("https://github.com/a%2"), std::nullopt);
    EXPECT_EQ(parseUrlComponents("https://github.com:port/a/b"), std::nullopt);
}

TEST(GitHubAddressTests, AcceptsOnlyAnHttpsOwnerAndRepositoryOnGitHub)
{
    struct Case {
        const char* address;
        bool accepted;
    };
    const Case cases[] = {
        {"https://github.com/acme/tool", true},
        {"https://github.com/acme/tool.git", true},
        {"https://github.com/acme/tool/", true},
        {"https://github.com:443/acme/tool", true},
        {"https://github.com//acme//tool", true},
        {"https://github.com/acme", false},
        {"https://github.com/acme/tool/tree/main/skills", false},
        {"https://github.com/acme/tool?ref=main", false},
        {"https://github.com/acme/tool?", false},
        {"https://github.com/acme/tool#readme", false},
        {"https://me@github.com/acme/tool", false},
        {"https://:pw@github.com/acme/tool", false},
        {"http://github.com/acme/tool", false},
        {"HTTPS://github.com/acme/tool", false},
        {"https://GitHub.com/acme/tool", false},
        {"https://www.github.com/acme/tool", false},
        {"https://gitlab.com/acme/tool", false},
        {"git@github.com:acme/tool.git", false},
        {"", false},
        {"not a url", false},
    };
    for (const auto& test : cases)
        EXPECT_EQ(isGitHubRepositoryAddress(test.address), test.accepted) << test.address;
}

} // namespace
} // namespace ContextCore
