/*
 * Checks how a recorded project, either a path or a name with its folders joined by dashes,
 * becomes a short name and a longer detail text.
 */
#include "ContextCore/Usage/UsageProjectIdentity.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace ContextCore;

TEST(UsageProjectIdentityTest, NameOfEncodedNamesAndPaths)
{
    // A leading dash marks the encoded form: empty pieces are dropped and at most the last two are
    // kept, since a dash inside a folder name looks the same as a separator. Paths give their last
    // folder, ignoring trailing slashes.
    const std::vector<std::pair<std::string, std::string>> cases {
        {"-Users-me-work-app", "work-app"},
        {"-Users", "Users"},
        {"--a--b", "a-b"},
        {"-", ""},
        {"---", ""},
        {"/Users/me/app", "app"},
        {"/Users/me/app/", "app"},
        {"/Users/me/app//", "app"},
        {"/", "/"},
        {"//", "/"},
        // Never resolved against the process's folder.
        {"", ""},
        {"app/x", "x"},
        {"app", "app"},
    };
    for (const auto& [project, expected] : cases)
        EXPECT_EQ(UsageProjectIdentity::name(project), expected) << '"' << project << '"';
}

TEST(UsageProjectIdentityTest, Detail)
{
    EXPECT_EQ(UsageProjectIdentity::detail(std::nullopt), "No project identity recorded");
    EXPECT_EQ(UsageProjectIdentity::detail("-Users-me-app"), "Claude project slug \u00b7 -Users-me-app");
    EXPECT_EQ(UsageProjectIdentity::detail("/Users/me/app"), "/Users/me/app");
    EXPECT_EQ(UsageProjectIdentity::detail(""), "");
}
