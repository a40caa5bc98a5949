/*
 * Checks that lowercasing changes only the bytes A to Z: the characters next to both letter
 * ranges, digits and multi-byte UTF-8 letters come through unchanged.
 */
#include "ContextCore/Support/ASCIIText.h"

#include <gtest/gtest.h>

using namespace ContextCore;

TEST(ASCIIText, LowercasesOnlyTheASCIILetters)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"SKILL.md", "skill.md"},
        {"@AZ[`az{", "@az[`az{"},
        {"\xC3\x84rger/\xC4\xB0NDEX.MD", "\xC3\x84rger/\xC4\xB0ndex.md"}, // Ä and İ stay as they are
        {"ABCDEF0123456789", "abcdef0123456789"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(ASCIIText::lowercased(input), expected) << input;
}
