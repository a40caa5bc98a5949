/*
 * Exercises compiling a pattern and then running matches, firstMatch, allMatches and replaceAll on
 * UTF-8 text, with results checked as byte offsets and captured text. A helper compiles the
 * pattern, and the operations return either a value or a RegularExpressionError, so the tests
 * assert has_value() before they dereference. Several tests run the same inputs twice, with
 * default options and with interpreterOnly, so that both ways of executing a pattern must agree.
 * The later tests cover work limits, long subjects and sharing one compiled expression between
 * threads.
 */
#include "ContextCore/Support/RegularExpression.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace ContextCore;

namespace {

// Uses EXPECT_TRUE because the ASSERT macros return without a value and so cannot be used in a
// function that returns one. The error is read only in the failing branch of the conditional, so a
// good pattern adds just its own text to the message.
RegularExpression compiled(std::string_view pattern, RegexOptions options = RegexOptions::none, RegexLimits limits = {})
{
    auto expression = RegularExpression::compile(pattern, options, limits);
    EXPECT_TRUE(expression.has_value()) << pattern << ": " << (expression ? "" : errorDescription(expression.error()));
    return std::move(*expression);
}

using Spans = std::vector<std::pair<std::size_t, std::string>>;

// Reduces each match to its offset and whole text so that a table can list expected results as
// plain pairs, such as {8, "wörld"}. Numbered and named groups are dropped here, so a test that
// cares about them must look at the matches directly.
Spans spans(const std::vector<RegexMatch>& matches)
{
    Spans result;
    for (const RegexMatch& match : matches)
        result.emplace_back(match.whole().offset, match.whole().text);
    return result;
}

} // namespace

TEST(RegularExpression, CompileFailureNamesTheOffset)
{
    const auto unclosed = RegularExpression::compile("ab(cd");
    // The parenthesis opens at byte 2, but its absence is only known once the pattern runs out.
    // "ab(cd" has five bytes, so the reported offset is 5, the end of the pattern and not the
    // place of the open parenthesis.
    ASSERT_FALSE(unclosed.has_value());
    EXPECT_EQ(unclosed.error().kind, RegularExpressionError::Kind::invalidPattern);
    EXPECT_EQ(unclosed.error().offset, 5u);
    EXPECT_NE(errorDescription(unclosed.error()).find("offset 5"), std::string::npos);
    EXPECT_NE(errorDescription(unclosed.error()).find("missing closing parenthesis"), std::string::npos);

    // In order: a repeat range whose minimum exceeds its maximum, a group name used twice, a
    // pattern that is not UTF-8, a character range that runs backwards, and the \C escape. Only
    // the kind is checked, so these cases do not fix which offset is reported.
    for (const std::string_view bad : {"a{2,1}", "(?<n>a)(?<n>b)", "caf\xe9", "[z-a]", "\\C"}) {
        const auto result = RegularExpression::compile(bad);
        ASSERT_FALSE(result.has_value()) << bad;
        EXPECT_EQ(result.error().kind, RegularExpressionError::Kind::invalidPattern) << bad;
    }
}

TEST(RegularExpression, MatchesFollowUnicodeAndTheOptions)
{
    // The expected value is whether the pattern is found anywhere in the subject, not whether it
    // covers the subject. That is why "foo(?=bar)" is true for "foobar", and why cases about the
    // entire text spell out ^ and $.
    struct Case {
        std::string_view pattern;
        RegexOptions options;
        std::string_view subject;
        bool expected;
    };
    const Case cases[] = {
        // $ is the very end unless multiline is asked for.
        {"^[a-z]+$", RegexOptions::none, "abc\n", false},
        {"^[a-z]+$", RegexOptions::none, "abc", true},
        {"^[a-z]+$", RegexOptions::multiline, "abc\n", true},
        {"^b$", RegexOptions::none, "a\nb\nc", false},
        {"^b$", RegexOptions::multiline, "a\nb\nc", true},
        {"a.b", RegexOptions::none, "a\nb", false},
        {"a.b", RegexOptions::dotAll, "a\nb", true},
        // Look-behind and look-ahead, both ways.
        {"(?<=@)\\w+", RegexOptions::none, "me@host", true},
        {"(?<=@)\\w+", RegexOptions::none, "me at host", false},
        {"(?<!x)y", RegexOptions::none, "xy", false},
        {"(?<!x)y", RegexOptions::none, "zy", true},
        {"foo(?=bar)", RegexOptions::none, "foobar", true},
        {"foo(?=bar)", RegexOptions::none, "foobaz", false},
        {"foo(?!bar)", RegexOptions::none, "foobar", false},
        // \w, \d and \b know Unicode.
        {"^\\w$", RegexOptions::none, "é", true},
        {"^\\w+$", RegexOptions::none, "日本語", true},
        {"^\\w+$", RegexOptions::none, "a-b", false},
        {"^\\d$", RegexOptions::none, "٣", true},
        {"\\bcafé\\b", RegexOptions::none, "un café noir", true},
        {"\\bcaf\\b", RegexOptions::none, "un café noir", false},
        {"^.$", RegexOptions::none, "😀", true},
        // Case folding beyond ASCII.
        {"^émile$", RegexOptions::none, "ÉMILE", false},
        {"^émile$", RegexOptions::caseInsensitive, "ÉMILE", true},
        {"^σ$", RegexOptions::caseInsensitive, "Σ", true},
        {"^ÅNGSTRÖM$", RegexOptions::caseInsensitive, "ångström", true},
        {"^[a-z]+$", RegexOptions::caseInsensitive | RegexOptions::multiline, "x\nABC\n", true},
        {"", RegexOptions::none, "", true},
    };
    for (const Case& c : cases) {
        // RegexOptions::none leaves the case's options unchanged when combined with |, while
        // interpreterOnly adds one more flag. A row therefore has to give the same answer both
        // ways.
        for (const RegexOptions engine : {RegexOptions::none, RegexOptions::interpreterOnly}) {
            const auto result = compiled(c.pattern, c.options | engine).matches(c.subject);
            // An error and a plain "no match" are different results: the first has no value at
            // all, the second holds false. Checking has_value() first keeps a failed run from
            // passing as an expected false.
            ASSERT_TRUE(result.has_value()) << c.pattern;
            EXPECT_EQ(*result, c.expected) << c.pattern << " on " << c.subject;
        }
    }
}

TEST(RegularExpression, FirstMatchReportsGroupsByNumberAndName)
{
    const auto expression = compiled("(?<year>\\d{4})-(?<month>\\d{2})(?:-(?<day>\\d{2}))?");
    // The count covers the three named groups. The whole match is not included, and neither is the
    // (?:...) wrapper that makes the day optional.
    EXPECT_EQ(expression.captureCount(), 3u);

    const auto found = expression.firstMatch("on 2024-05, é 2025-01-02");
    ASSERT_TRUE(found.has_value());
    // Two layers are unwrapped: the outer one says whether the search ran without error, the inner
    // one whether it found anything. Both must be checked before the double dereference below.
    ASSERT_TRUE(found->has_value());
    const RegexMatch& match = **found;
    EXPECT_EQ(match.whole(), (RegexCapture {3, "2024-05"}));
    EXPECT_EQ(match.named("year"), (RegexCapture {3, "2024"}));
    // The match starts at byte 3, after "on ". Four digits and a hyphen come before the month, so
    // it sits at 3 + 5 = 8.
    EXPECT_EQ(match.named("month"), (RegexCapture {8, "05"}));
    EXPECT_EQ(match.group(2), match.named("month"));
    // A group that took no part is absent; so are unknown names and numbers.
    EXPECT_EQ(match.named("day"), std::nullopt);
    EXPECT_EQ(match.named("hour"), std::nullopt);
    // Valid numbers end at captureCount(), which is 3 here, so 4 is the first number past the end
    // and gives nullopt instead of an error.
    EXPECT_EQ(match.group(4), std::nullopt);

    // Offsets count bytes: "é" takes two.
    const auto second = expression.firstMatch("on 2024-05, é 2025-01-02", 5);
    ASSERT_TRUE(second.has_value() && second->has_value());
    // Starting at byte 5 leaves "24-05" of the first date, too few digits for the year, so the
    // search moves on. The text up to the second date is 3 + 7 + 2 bytes, then two for "é" and one
    // for the space, which gives 15. Offsets are still counted from the start of the subject, not
    // from the start position.
    EXPECT_EQ((*second)->whole(), (RegexCapture {15, "2025-01-02"}));
    EXPECT_EQ((*second)->named("day"), (RegexCapture {23, "02"}));

    // An empty group is present and empty, not absent.
    const auto empty = compiled("a(x*)b").firstMatch("ab");
    ASSERT_TRUE(empty.has_value() && empty->has_value());
    // The group matches zero characters between "a" and "b", so its capture has a real position,
    // byte 1, with empty text.
    EXPECT_EQ((*empty)->group(1), (RegexCapture {1, ""}));

    const auto none = expression.firstMatch("no dates here");
    // Finding nothing is a successful search: the outer result has a value and the optional inside
    // it is empty.
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());
}

TEST(RegularExpression, StartOffsetKeepsTheTextBeforeItForLookBehind)
{
    const auto expression = compiled("(?<=a)b");
    // The search begins at "b", yet the look-behind must see the "a" at byte 0. Passing only the
    // text from byte 1 onwards would lose it and the pattern would fail.
    const auto found = expression.firstMatch("ab", 1);
    ASSERT_TRUE(found.has_value() && found->has_value());
    EXPECT_EQ((*found)->whole(), (RegexCapture {1, "b"}));

    // "é" is two bytes long, so 2 is the end of the subject. That is a valid start, and an empty
    // match can be found there.
    const auto atEnd = compiled("$").firstMatch("é", 2);
    ASSERT_TRUE(atEnd.has_value() && atEnd->has_value());
    EXPECT_EQ((*atEnd)->whole().offset, 2u);

    // Both starts are refused for "é", for different reasons: 1 falls between the two bytes of the
    // character, and 3 lies past the end at 2. The error hands back the start that was given.
    for (const std::size_t start : {std::size_t {1}, std::size_t {3}}) {
        const auto bad = compiled("x").firstMatch("é", start);
        ASSERT_FALSE(bad.has_value()) << start;
        EXPECT_EQ(bad.error().kind, RegularExpressionError::Kind::invalidStart);
        EXPECT_EQ(bad.error().offset, start);
    }
}

TEST(RegularExpression, AllMatchesStepsOverEmptyMatchesByWholeCharacters)
{
    struct Case {
        std::string_view pattern;
        std::string_view subject;
        Spans expected;
    };
    // After an empty match the search moves on by one whole character. In "aé", x* matches at 0,
    // steps over "a" to 1, then over both bytes of "é" to 3; stopping at 2 would split the
    // character. In "baac" the non-empty "aa" ends at 3, and an empty match right there still
    // counts before the one at 4.
    const Case cases[] = {
        {"x*", "aé", {{0, ""}, {1, ""}, {3, ""}}},
        {"a*", "baac", {{0, ""}, {1, "aa"}, {3, ""}, {4, ""}}},
        {"", "", {{0, ""}}},
        {"(?=é)", "éaé", {{0, ""}, {3, ""}}},
        {"\\b", "ab cd", {{0, ""}, {2, ""}, {3, ""}, {5, ""}}},
        {"\\w+", "héllo, wörld", {{0, "héllo"}, {8, "wörld"}}},
        {"é|", "éa😀", {{0, "é"}, {2, ""}, {3, ""}, {7, ""}}},
        {"^\\w", "ab\ncd", {{0, "a"}}},
        {"z", "abc", {}},
    };
    for (const Case& c : cases) {
        for (const RegexOptions engine : {RegexOptions::none, RegexOptions::interpreterOnly}) {
            // Here the engine flag is the entire option set, so the ^ in "^\\w" matches only at
            // the start of the subject and the second line of "ab\ncd" gives no match.
            const auto matches = compiled(c.pattern, engine).allMatches(c.subject);
            ASSERT_TRUE(matches.has_value()) << c.pattern;
            EXPECT_EQ(spans(*matches), c.expected) << c.pattern << " on " << c.subject;
        }
    }

    const auto lines = compiled("^(\\w)(\\w)?$", RegexOptions::multiline).allMatches("ab\nc\n");
    ASSERT_TRUE(lines.has_value());
    // The subject has the lines "ab" and "c", and the final newline adds no third match because
    // the pattern needs at least one word character.
    ASSERT_EQ(lines->size(), 2u);
    EXPECT_EQ((*lines)[1].group(1), (RegexCapture {3, "c"}));
    // The first match filled group 2 with "b", but the second line has just one character. The
    // group must be absent here, so no capture may carry over from one match to the next.
    EXPECT_EQ((*lines)[1].group(2), std::nullopt);
}

TEST(RegularExpression, ReplaceAllInsertsTheReplacementLiterally)
{
    struct Case {
        std::string_view pattern;
        std::string_view subject;
        std::string_view replacement;
        std::string_view expected;
    };
    // The first row fills the replacement with forms that other regex tools expand, and expects
    // them back unchanged for both words. The "x*" row follows the positions found by allMatches,
    // 0, 1 and 3, so a hyphen lands before "a", before "é" and at the end. With no match the
    // subject comes back as it was.
    const Case cases[] = {
        {"(?<w>\\w+)", "ab cd", "$1\\1${w}$0&", "$1\\1${w}$0& $1\\1${w}$0&"},
        {"x*", "aé", "-", "-a-é-"},
        {"é", "céé", "e", "cee"},
        {"z", "abc", "-", "abc"},
        {"\\s+", " a  b ", "", "ab"},
        {"", "", "+", "+"},
    };
    for (const Case& c : cases) {
        const auto replaced = compiled(c.pattern).replaceAll(c.subject, c.replacement);
        ASSERT_TRUE(replaced.has_value()) << c.pattern;
        EXPECT_EQ(*replaced, c.expected) << c.pattern << " on " << c.subject;
    }
}

TEST(RegularExpression, InvalidUtf8SubjectsAreRefusedByEveryOperation)
{
    const auto expression = compiled("\\w+");
    // These cover different ways to break UTF-8: a lead byte with nothing after it, an overlong
    // form, an encoded surrogate, a four-byte character cut to three, and a byte that UTF-8 does
    // not use. In the third the valid "ok " comes first, and \w+ could match there, but the
    // subject is still refused.
    for (const std::string_view bad : {"caf\xe9", "\xc0\xaf", "ok \xed\xa0\x80", "\xf0\x9f\x98", "\xff"}) {
        const auto isInvalid = [](const RegularExpressionError& error) {
            return error.kind == RegularExpressionError::Kind::invalidSubject;
        };
        const auto matches = expression.matches(bad);
        ASSERT_FALSE(matches.has_value());
        EXPECT_TRUE(isInvalid(matches.error()));
        const auto first = expression.firstMatch(bad);
        ASSERT_FALSE(first.has_value());
        EXPECT_TRUE(isInvalid(first.error()));
        const auto all = expression.allMatches(bad);
        ASSERT_FALSE(all.has_value());
        EXPECT_TRUE(isInvalid(all.error()));
        const auto replaced = expression.replaceAll(bad, "x");
        ASSERT_FALSE(replaced.has_value());
        EXPECT_TRUE(isInvalid(replaced.error()));
        // The sentence carries no offset, unlike the one for an invalid pattern.
        EXPECT_EQ(
            errorDescription(all.error()), "The text is not valid UTF-8, so the regular expression was not applied.");
    }
}

TEST(RegularExpression, CatastrophicBacktrackingOnAHostileLineStopsAtTheLimit)
{
    // Without the limits these take exponential time in the length of the line and never return.
    const std::string hostile = std::string(40'000, 'a') + "!";
    // The closing "!" makes $ fail after the long run of "a", which forces the matcher to try
    // other ways of dividing that run between the nested or overlapping repeats. The number of
    // ways grows exponentially, so a limit has to end the search.
    for (const std::string_view pattern : {"^(a+)+$", "(a|aa)+$", "(\\w+\\s?)+$"}) {
        for (const RegexOptions engine : {RegexOptions::none, RegexOptions::interpreterOnly}) {
            const auto expression = compiled(pattern, engine);
            const auto result = expression.matches(hostile);
            ASSERT_FALSE(result.has_value()) << pattern;
            EXPECT_EQ(result.error().kind, RegularExpressionError::Kind::limitReached) << pattern;
            EXPECT_EQ(errorDescription(result.error()),
                "The regular expression needed too much work on this text and was stopped.");
            // allMatches must fail as well, and not return an empty list, which would read as
            // "nothing found".
            const auto all = expression.allMatches(hostile);
            ASSERT_FALSE(all.has_value());
            EXPECT_EQ(all.error().kind, RegularExpressionError::Kind::limitReached);
            // The same pattern still answers on ordinary text.
            EXPECT_EQ(expression.matches("aaaa"), true) << pattern;
        }
    }
}

TEST(RegularExpression, LegitimateDeepMatchesOnLongLinesSucceed)
{
    // Each repetition of a capturing alternation leaves a backtracking point: deep, but within the
    // limits, and beyond the JIT stack it carries on in the interpreter.
    std::string line;
    // Builds a line of 40,000 bytes, all of which the patterns below must consume, since they are
    // anchored at both ends.
    for (int i = 0; i < 20'000; ++i)
        line += "ab";
    for (const std::string_view pattern : {"^(a|b)*$", "^(?:(a)|(b))*$", "^(?:(?:a|b)(?=[ab]|$))*$"}) {
        for (const RegexOptions engine : {RegexOptions::none, RegexOptions::interpreterOnly}) {
            const auto result = compiled(pattern, engine).matches(line);
            // The error text is only built if the assertion fails, so reading error() here does
            // not touch a result that holds a value.
            ASSERT_TRUE(result.has_value()) << pattern << ": " << errorDescription(result.error());
            EXPECT_TRUE(*result) << pattern;
        }
    }
}

TEST(RegularExpression, CallerLimitsApply)
{
    // A run of 30 letters can be split into non-empty pieces in 2^29 ways, about 537 million. Even
    // this short line is therefore far beyond a match limit of 1,000.
    const std::string line = std::string(30, 'a') + "!";
    // Only the match limit is small. The other two are left roomy so that they are not what stops
    // the search.
    const RegexLimits tight {.matchLimit = 1'000, .depthLimit = 200'000, .heapLimitKiB = 64 * 1024};
    for (const RegexOptions engine : {RegexOptions::none, RegexOptions::interpreterOnly}) {
        const auto result = compiled("^(a+)+$", engine, tight).matches(line);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind, RegularExpressionError::Kind::limitReached);
    }

    // The depth limit bounds the interpreter's backtracking memory on long subjects.
    const RegexLimits shallow {.matchLimit = 10'000'000, .depthLimit = 100, .heapLimitKiB = 64 * 1024};
    // Now the depth limit is the small one: 1,000 letters need 1,000 repetitions of the group,
    // against a limit of 100. The subject does match the pattern, so the error comes from the
    // limit alone, and interpreterOnly is set because that is the engine this limit bounds.
    const auto deep = compiled("^(a|b)*$", RegexOptions::interpreterOnly, shallow).matches(std::string(1'000, 'a'));
    ASSERT_FALSE(deep.has_value());
    EXPECT_EQ(deep.error().kind, RegularExpressionError::Kind::limitReached);
}

TEST(RegularExpression, OneCompiledPatternServesManyThreads)
{
    const auto expression = compiled("(?<key>\\w+)=(?<value>[^;]*)");
    auto copy = expression; // copies share the compiled code
    std::vector<std::thread> threads;
    // One counter per thread, so the threads write to separate elements and need no lock.
    std::vector<int> failures(8, 0);
    for (std::size_t t = 0; t < 8; ++t) {
        // The index is captured by value because the loop changes it while threads are running.
        // The rest is captured by reference, which holds because the threads are joined before
        // those locals go away.
        threads.emplace_back([&, t] {
            const std::string subject = "k" + std::to_string(t) + "=v" + std::to_string(t) + ";é=ü;";
            for (int round = 0; round < 300; ++round) {
                const auto matches = copy.allMatches(subject);
                // The order of the tests matters: the result and its size are checked before
                // elements 0 and 1 are read. For thread 3 the subject is "k3=v3;é=ü;", which gives
                // two matches, with value "v3" in the first and key "é" in the second.
                if (!matches || matches->size() != 2 || (*matches)[0].named("value")->text != "v" + std::to_string(t)
                    || (*matches)[1].named("key")->text != "é")
                    ++failures[t];
            }
        });
    }
    // The counters may only be read once the threads that write them have finished.
    for (std::thread& thread : threads)
        thread.join();
    for (std::size_t t = 0; t < 8; ++t)
        EXPECT_EQ(failures[t], 0) << "thread " << t;
    EXPECT_EQ(copy.pattern(), expression.pattern());
}
