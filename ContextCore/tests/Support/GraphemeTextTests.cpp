#include "ContextCore/Support/GraphemeText.h"

#include <gtest/gtest.h>

#include <string>

using namespace ContextCore;

TEST(GraphemeText, CutsAtUserPerceivedCharacters)
{
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467"; // one character, three people
    const std::string accented = "e\u0301"; // e and a combining acute accent
    struct Case {
        std::string text;
        std::size_t count;
        std::string leading;
        std::string trailing;
    };
    const Case cases[] = {
        {"abcdef", 2, "ab", "ef"},
        {"abc", 5, "abc", "abc"},
        {"abc", 0, "", ""},
        {"", 3, "", ""},
        {accented + accented + "x", 1, accented, "x"},
        {accented + accented + "x", 2, accented + accented, accented + "x"},
        {"a" + family + "b", 2, "a" + family, family + "b"},
        {"r\u00e9sum\u00e9", 3, "r\u00e9s", "um\u00e9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GraphemeText::leading(c.text, c.count), c.leading) << c.text << " " << c.count;
        EXPECT_EQ(GraphemeText::trailing(c.text, c.count), c.trailing) << c.text << " " << c.count;
    }
}

TEST(GraphemeText, LongTextsCostOnlyTheCount)
{
    // The excerpt is a view into the text itself, at either end of a long one.
    const std::string text = std::string(50'000'000, 'a') + "tail";
    const auto head = GraphemeText::leading(text, 3);
    EXPECT_EQ(head, "aaa");
    EXPECT_EQ(head.data(), text.data());
    EXPECT_EQ(GraphemeText::trailing(text, 4), "tail");
}
