/*
 * Checks that random identifiers are distinct, carry version 4 and print in the 8-4-4-4-12
 * upper-case form, and that parsing accepts that form in either case but refuses near misses.
 */
#include "ContextCore/Support/UUID.h"

#include <gtest/gtest.h>

#include <set>

using namespace ContextCore;

TEST(UUID, RandomValuesAreVersionFourInCanonicalUpperCase)
{
    std::set<UUID> seen;
    for (int index = 0; index < 200; ++index) {
        const UUID uuid = UUID::random();
        const std::string text = uuid.uuidString();
        ASSERT_EQ(text.size(), 36U);
        EXPECT_EQ(text[8], '-');
        EXPECT_EQ(text[13], '-');
        EXPECT_EQ(text[14], '4') << text;
        // The top two bits of this digit are fixed to binary 10 in the standard variant, which
        // leaves 8, 9, A and B.
        EXPECT_NE(std::string_view("89AB").find(text[19]), std::string_view::npos) << text;
        for (const char character : text)
            EXPECT_TRUE(character == '-' || std::isdigit(character) || (character >= 'A' && character <= 'F')) << text;
        EXPECT_EQ(UUID::parse(text), uuid);
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 200U);
}

TEST(UUID, ReadsOnlyTheCanonicalForm)
{
    const auto upper = UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    ASSERT_TRUE(upper);
    EXPECT_EQ(upper->bytes[0], 0xE6);
    EXPECT_EQ(upper->bytes[15], 0x5F);
    EXPECT_EQ(UUID::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"), upper);
    EXPECT_EQ(upper->uuidString(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");

    // Several of these have the right length of 36, such as the misplaced dash and the leading
    // space before 35 characters, so checking the length alone would let them through.
    for (const std::string_view bad : {
             "",
             "E621E1F8C36C495A93FC0C247A3E6E5F",
             "E621E1F8-C36C-495A-93FC-0C247A3E6E5",
             "E621E1F8-C36C-495A-93FC-0C247A3E6E5F0",
             "E621E1F8-C36C-495A-93FC_0C247A3E6E5F",
             "E621E1F-8C36C-495A-93FC-0C247A3E6E5F",
             "G621E1F8-C36C-495A-93FC-0C247A3E6E5F",
             "../../../../../../../../etc/passwd.md",
             " E621E1F8-C36C-495A-93FC-0C247A3E6E5",
         })
        EXPECT_FALSE(UUID::parse(bad)) << bad;
}
