#include "ContextCore/Support/UnicodeText.h"

#include <gtest/gtest.h>

using namespace ContextCore;

TEST(UnicodeText, TrimRemovesWhiteSpaceAndLineBreaksAtBothEnds)
{
    EXPECT_EQ(UnicodeText::trim(" \t\r\n a b \u00a0\u2028\u2029\u0085\u3000"), "a b");
    EXPECT_EQ(UnicodeText::trim(""), "");
    EXPECT_EQ(UnicodeText::trim(" \n "), "");
    // A zero-width space is not White_Space and stays.
    EXPECT_EQ(UnicodeText::trim("\u200bx"), "\u200bx");
}

TEST(UnicodeText, TrimSpacesKeepsLineBreaks)
{
    EXPECT_EQ(UnicodeText::trimSpaces("\t \u00a0x\u2003 "), "x");
    EXPECT_EQ(UnicodeText::trimSpaces("\nx\r"), "\nx\r");
}

TEST(UnicodeText, LowercasingFollowsUnicode)
{
    EXPECT_EQ(UnicodeText::lowercased("Review"), "review");
    EXPECT_EQ(UnicodeText::lowercased("ÉCOLE Ω"), "école ω");
    EXPECT_EQ(UnicodeText::lowercased("ǅ"), "ǆ");
}

TEST(UnicodeText, NfcComposes)
{
    EXPECT_EQ(UnicodeText::nfc("e\u0301"), "\u00e9");
}

TEST(UnicodeText, Utf8Validity)
{
    EXPECT_TRUE(UnicodeText::isValidUTF8("plain é 😀"));
    EXPECT_FALSE(UnicodeText::isValidUTF8("caf\xe9"));
    EXPECT_FALSE(UnicodeText::isValidUTF8("\xc0\xaf")); // overlong
    EXPECT_FALSE(UnicodeText::isValidUTF8("\xed\xa0\x80")); // surrogate
    EXPECT_FALSE(UnicodeText::isValidUTF8("\xf0\x9f\x98")); // cut short
    EXPECT_EQ(UnicodeText::codePointCount("aé😀"), 3U);
}

TEST(UnicodeText, PrefixOfCharactersCutsBetweenGraphemeClusters)
{
    struct Case {
        std::string text;
        std::size_t count;
        std::string expected;
    };
    const std::vector<Case> cases {
        {"abc", 5, "abc"},
        {"abc", 3, "abc"},
        {"abcd", 3, "abc"},
        {"e\u0301e\u0301e\u0301", 2, "e\u0301e\u0301"}, // a letter with a combining accent is one character
        {"\U0001F469\u200D\U0001F4BB!", 1, "\U0001F469\u200D\U0001F4BB"}, // one emoji sequence
        {"ab", 0, ""},
    };
    for (const auto& item : cases)
        EXPECT_EQ(UnicodeText::prefixOfCharacters(item.text, item.count), item.expected) << item.text;
}
