#include "ContextCore/Support/UnicodeText.h"

#include <gtest/gtest.h>

using namespace ContextCore;

TEST(UnicodeText, TrimRemovesWhiteSpaceAndLineBreaksAtBothEnds)
{
    // Beyond ASCII, the no-break and ideographic spaces, the line and paragraph separators and
    // U+0085 go too, while the space between a and b stays.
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
    // E9 is é in Latin-1, but in UTF-8 it opens a three-byte sequence, which is left unfinished
    // here.
    EXPECT_FALSE(UnicodeText::isValidUTF8("caf\xe9"));
    EXPECT_FALSE(UnicodeText::isValidUTF8("\xc0\xaf")); // overlong
    EXPECT_FALSE(UnicodeText::isValidUTF8("\xed\xa0\x80")); // surrogate
    EXPECT_FALSE(UnicodeText::isValidUTF8("\xf0\x9f\x98")); // cut short
    // Seven bytes, 1 + 2 + 4, but three code points.
    EXPECT_EQ(UnicodeText::codePointCount("aé😀"), 3U);
}

TEST(UnicodeText, ControlAndFormatCharacters)
{
    struct Case {
        const char* text;
        bool control;
    };
    // U+200E and U+FEFF are invisible format characters and count as well, as does text that
    // cannot be decoded.
    for (const auto& [text, control] : {Case {"/home/me/app", false}, Case {"/home/é 😀", false}, Case {"", false},
             Case {"a\nb", true}, Case {"a\x7f", true}, Case {"a\u0085", true}, Case {"a\u200e", true},
             Case {"a\ufeff", true}, Case {"caf\xe9", true}})
        EXPECT_EQ(UnicodeText::containsControlCharacter(text), control) << text;
}

TEST(UnicodeText, AlphanumericWithExtras)
{
    EXPECT_TRUE(UnicodeText::isAlphanumericOr("-Users-me-app", "-._"));
    EXPECT_TRUE(UnicodeText::isAlphanumericOr("-Üsers-mé_1.x٣", "-._"));
    EXPECT_TRUE(UnicodeText::isAlphanumericOr("e\u0301", "")); // a combining mark counts
    // Empty text has no character to object to, so a caller that needs a name must check for
    // emptiness itself.
    EXPECT_TRUE(UnicodeText::isAlphanumericOr("", ""));
    EXPECT_FALSE(UnicodeText::isAlphanumericOr("-Users-me app", "-._"));
    EXPECT_FALSE(UnicodeText::isAlphanumericOr("a/b", "-._"));
    EXPECT_FALSE(UnicodeText::isAlphanumericOr("a-b", ""));
    EXPECT_FALSE(UnicodeText::isAlphanumericOr("caf\xe9", "-"));
}

TEST(UnicodeText, WellFormedSequenceLengthAtAnOffset)
{
    struct Case {
        std::string_view bytes;
        std::size_t offset;
        std::size_t length;
    };
    // Zero means that no well-formed sequence starts at the offset. Otherwise the length covers
    // the whole sequence: é at offset 1 gives 2, for C3 A9. F4 90 80 80 would decode to U+110000,
    // one past the last code point.
    for (const auto& [bytes, offset, length] : {
             Case {"a", 0, 1},
             Case {"x\xC3\xA9", 1, 2}, // é
             Case {"\xE2\x82\xAC", 0, 3}, // €
             Case {"\xF0\x9F\x98\x80", 0, 4}, // an emoji
             Case {"\xE2\x80\xAE", 0, 3}, // U+202E is well-formed; showing it safely is the caller's part
             Case {"\x80", 0, 0}, // a stray continuation byte
             Case {"\xC0\xAF", 0, 0}, // overlong
             Case {"\xE0\x80\xAF", 0, 0}, // overlong
             Case {"\xED\xA0\x80", 0, 0}, // a surrogate
             Case {"\xF4\x90\x80\x80", 0, 0}, // past U+10FFFF
             Case {"\xE2\x82", 0, 0}, // cut short
             Case {"\xF0\x9F\x98", 0, 0}, // cut short
             Case {"\xFF", 0, 0},
         }) {
        EXPECT_EQ(UnicodeText::wellFormedSequenceLength(bytes, offset), length) << testing::PrintToString(bytes);
    }
}
