/*
 * Cache entries are written by SessionTimeCache and compared byte for byte with a reference text
 * built here through StrictJson, then decoded and compared with the entries they came from. The
 * reference takes each list's bytes and check from the library but does the base64 and the JSON
 * itself. Further tests hand decode and load documents made by hand or damaged on purpose, to fix
 * what is refused and what is read by another route. File tests work in a FakeHome, and a refused
 * document yields no result at all, not a partial one.
 */
#include "ContextCore/SessionTime/SessionTimeCache.h"
#include "ContextCore/Support/StrictJson.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using namespace ContextCore;

namespace {

using A = SessionTimeActivity;

// Consecutive pairs of numbers become intervals, and the whole list becomes the prompts, so one
// list exercises both stored forms. The list must not be empty, because its first and last numbers
// are read unconditionally.
SessionTimeCacheEntry entryWith(std::string id, std::optional<std::string> folder, std::vector<double> numbers)
{
    SessionTimeline timeline {std::move(id), SessionTimeAgent::claude, std::move(folder), false, {}, {}, {}};
    // Adding one to the index, not subtracting one from the size, keeps the unsigned bound from
    // wrapping. A last number without a partner makes no interval. The index moves by two, so the
    // flag alternates: true at 0, false at 2, true at 4.
    for (std::size_t index = 0; index + 1 < numbers.size(); index += 2) {
        timeline.intervals.push_back({numbers[index], numbers[index + 1], A::model, index % 4 == 0});
    }
    timeline.prompts = numbers;
    timeline.signals.push_back({numbers.front(), SessionTimeSignalKind::toolError, numbers.back()});
    // The first number doubles as the modified time, so an extreme value at the front also tests
    // how that field is written. There is no scripted session here; tests that need one set it
    // afterwards.
    return {1234, numbers.front(), 2, std::move(timeline), std::nullopt};
}

// A list as the cache stores it: its form's letter and its bytes in base64.
std::string stored(const SessionTimeSeriesBytes& list)
{
    // The order of these letters is the standard base64 alphabet, and a letter's position is the
    // six-bit value it stands for.
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // The letter in front tells the reader which form the bytes are in: m for milliseconds, d for
    // the other form.
    std::string text(1, list.form() == SessionTimeSeriesBytes::Form::milliseconds ? 'm' : 'd');
    const auto bytes = list.bytes();
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        const std::size_t left = std::min<std::size_t>(3, bytes.size() - at);
        std::uint32_t group = 0;
        // Three bytes make a 24-bit group with the first byte highest. Bytes past the end count as
        // zero, so the shifts below hold for a short last group too.
        for (std::size_t index = 0; index < 3; ++index)
            group = group << 8 | (index < left ? bytes[at + index] : 0);
        // A group of n bytes needs n + 1 letters, and the rest is padding. One byte left gives two
        // letters and "==", two bytes give three letters and "=".
        for (std::size_t index = 0; index < 4; ++index)
            text.push_back(index <= left ? alphabet[group >> (18 - 6 * index) & 63] : '=');
    }
    return text;
}

// The member as nlohmann writes it, with the timeline's lists in their stored form.
std::string nlohmannMember(const std::string& key, const SessionTimeCacheEntry& entry)
{
    // The result is compared as text, so the names, their order and the number format must all
    // come out exactly as the cache writes them.
    StrictJson::Json value = StrictJson::Json::object();
    value["size"] = entry.size;
    value["modified"] = entry.modified;
    value["skipped"] = entry.skipped;
    if (entry.timeline) {
        // Each list followed by its check.
        const StrictJson::Json plain = toJson(*entry.timeline);
        StrictJson::Json timeline = StrictJson::Json::object();
        // Fields other than the two lists pass through as toJson made them. The two lists are
        // swapped for their stored text, and each gains a check directly behind it.
        for (const auto& [name, field] : plain.items()) {
            if (name == "intervals") {
                timeline["intervals"] = stored(entry.timeline->intervals);
                timeline["intervalsCheck"] = SessionTimeCache::listCheck(entry.timeline->intervals);
            } else if (name == "prompts") {
                timeline["prompts"] = stored(entry.timeline->prompts);
                timeline["promptsCheck"] = SessionTimeCache::listCheck(entry.timeline->prompts);
            } else {
                timeline[name] = field;
            }
        }
        value["timeline"] = timeline;
    }
    // An absent timeline or scripted session leaves its name out altogether; null is not written
    // for it.
    if (entry.scriptedSession)
        value["scriptedSession"] = *entry.scriptedSession;
    // The results are dereferenced without a test, so this may only be called with a key and an
    // entry that can be written, meaning valid UTF-8 and finite numbers.
    return *StrictJson::dump(*StrictJson::encodeText(key)) + ":" + *StrictJson::dump(value);
}

std::string encodeOne(const std::string& key, const SessionTimeCacheEntry& entry)
{
    return SessionTimeCache::encode({{key, &entry}});
}

} // namespace

TEST(SessionTimeCache, WritesExactlyWhatNlohmannWroteAndReadsItBack)
{
    // The keys and texts cover quotes, backslashes, control characters and characters of two to
    // four bytes. The numbers include some that cannot be kept as whole milliseconds: 1e-7 is less
    // than one, and the largest double is far beyond a 64-bit count of them.
    const std::vector<std::pair<std::string, SessionTimeCacheEntry>> cases = {
        {"/home/ann/.claude/projects/-p/s1.jsonl",
            entryWith("s1", "/home/ann/app", {1'740'824'430, 1'740'824'460.5, 1'740'824'430.123, 0.1})},
        {"/q/\"quoted\" and \\back\\slash.jsonl", entryWith("id \"x\"", "C:\\dir", {0, -0.0, -1.5, 1e-7})},
        {"/ctl/\x01\x1f\b\f\n\r\t\x7f.jsonl",
            entryWith("tab\there", "new\nline", {1e15, 1e16, 1e20, 123456789012345.0})},
        {"/ü/日本/🙂.jsonl", entryWith("é", "/home/zoë/📁", {5e-324, 1.7976931348623157e308, 2.5, 3})},
        {"/no/timeline.jsonl", {7, 1'700'000'000.25, 0, std::nullopt, "scripted \"one\""}},
    };
    for (const auto& [key, entry] : cases) {
        const auto text = encodeOne(key, entry);
        // Equal text is a stronger demand than equal values: a changed escape or number format
        // fails here even if it would decode to the same entry.
        EXPECT_EQ(text, R"({"version":5,"entries":{)" + nlohmannMember(key, entry) + "}}") << key;
        EXPECT_EQ(SessionTimeCache::encodeMember(key, entry), nlohmannMember(key, entry)) << key;

        const auto decoded = SessionTimeCache::decode(text);
        ASSERT_TRUE(decoded) << key;
        ASSERT_EQ(decoded->size(), 1u) << key;
        ASSERT_TRUE(decoded->contains(key)) << key;
        EXPECT_EQ(decoded->at(key), entry) << key;
        // And what StrictJson reads from it is the same text again.
        EXPECT_TRUE(StrictJson::parse(text)) << key;
    }

    // Several members keep their order; document() joins members made apart.
    std::vector<std::pair<std::string, const SessionTimeCacheEntry*>> all;
    // A member is optional because one that cannot be encoded still keeps its place in the list.
    std::vector<std::optional<std::string>> members;
    std::string expected = R"({"version":5,"entries":{)";
    for (const auto& [key, entry] : cases) {
        // The pointer refers to the entry inside cases, which is neither changed nor moved while
        // it is in use.
        all.emplace_back(key, &entry);
        members.push_back(SessionTimeCache::encodeMember(key, entry));
        // Only before the first member does the text end in an opening brace. A finished member
        // ends in a closing one, so later members get a comma in front.
        expected += (expected.back() == '{' ? "" : ",") + nlohmannMember(key, entry);
    }
    expected += "}}";
    EXPECT_EQ(SessionTimeCache::encode(all), expected);
    EXPECT_EQ(SessionTimeCache::document(members), expected);
    EXPECT_EQ(SessionTimeCache::decode(expected)->size(), cases.size());

    // Saved piece by piece, the file holds the same document, left-out members and all.
    Testing::FakeHome home;
    const auto path = home / "support" / "session-time-cache.json";
    // The gaps end up at the front, after the first real member and at the end. A comma written
    // for a gap would show up in one of these three places.
    members.insert(members.begin() + 1, std::nullopt);
    members.insert(members.begin(), std::nullopt);
    members.push_back(std::nullopt);
    ASSERT_TRUE(SessionTimeCache::save(path, members));
    EXPECT_EQ(Testing::readFile(path), expected);
    // Saving over the longer file must replace it: if old bytes stayed behind the short document,
    // the comparison below would fail.
    ASSERT_TRUE(SessionTimeCache::save(path, std::vector<std::optional<std::string>> {std::nullopt}));
    EXPECT_EQ(Testing::readFile(path), R"({"version":5,"entries":{}})");
}

TEST(SessionTimeCache, AnEntryThatCannotBeWrittenIsLeftOutAlone)
{
    const auto good = entryWith("good", "/w", {1, 2});
    // The byte 0xff can occur nowhere in UTF-8, so the folder cannot be written as JSON text.
    auto badFolder = entryWith("b", std::string("/bad\xff"), {1, 2});
    // JSON has no form for NaN. It stands last in the list, so it reaches an interval's end, a
    // prompt and the signal, while the modified time stays 1.
    auto notANumber = entryWith("n", "/w", {1, std::numeric_limits<double>::quiet_NaN()});
    auto infinite = good;
    // Only the modified time is spoiled here and the timeline stays good, so the number outside
    // the lists must be checked as well.
    infinite.modified = std::numeric_limits<double>::infinity();
    auto badSession = good;
    // The byte 0xc3 opens a two-byte character, but 0x28 is a plain bracket and cannot continue
    // it.
    badSession.scriptedSession = std::string("\xc3\x28");

    // The second row pairs a good entry with a key that is not UTF-8, so the key alone is enough
    // to drop a member. Good entries stand first and last to show that the five between them take
    // nothing else along.
    const std::vector<std::pair<std::string, const SessionTimeCacheEntry*>> entries = {
        {"/a.jsonl", &good},
        {"/bad\xfe.jsonl", &good},
        {"/b.jsonl", &badFolder},
        {"/n.jsonl", &notANumber},
        {"/i.jsonl", &infinite},
        {"/s.jsonl", &badSession},
        {"/z.jsonl", &good},
    };
    const auto text = SessionTimeCache::encode(entries);
    EXPECT_EQ(text,
        R"({"version":5,"entries":{)" + nlohmannMember("/a.jsonl", good) + "," + nlohmannMember("/z.jsonl", good)
            + "}}");
    // The bounds skip the good entries at both ends. Each bad member must come back as no value,
    // which is the gap that document() and save() pass over.
    for (std::size_t index = 1; index + 1 < entries.size(); ++index)
        EXPECT_FALSE(SessionTimeCache::encodeMember(entries[index].first, *entries[index].second)) << index;
    EXPECT_EQ(SessionTimeCache::decode(text)->size(), 2u);
    EXPECT_EQ(SessionTimeCache::document({std::nullopt, std::nullopt}), R"({"version":5,"entries":{}})");
}

TEST(SessionTimeCache, ReadsByTheStrictRules)
{
    const SessionTimeIntervals oneInterval {{1, 2, A::model, true}};
    const SessionTimePrompts onePrompt {1};
    // No checks are given with these lists, and they must still be read. A check is compared only
    // where one is present.
    const std::string lists = R"("intervals":")" + stored(oneInterval) + R"(","prompts":")" + stored(onePrompt) + "\"";
    // 1000 becomes 2000 in zigzag form, and 2000 as a varint is the two bytes D0 0F. Start and
    // length therefore take four bytes and the code a fifth, which is why the stored text ends in
    // one "=".
    const std::string timeline = R"({"id":"s","agent":"Claude","isSubagent":false,)" + lists + R"(,"signals":[]})";
    // The interval's bytes: start 1000 ms, length 1000 ms (zigzag varints), then its code.
    EXPECT_EQ(stored(oneInterval), "m0A/QD4A=");
    // The three closing braces end the entry, the entries and the document, so the argument holds
    // only the fields of one entry.
    const auto member = [](const std::string& fields) { return R"({"version":5,"entries":{"/k":{)" + fields + "}}}"; };
    // (document, entries it holds, or -1 when it is not a cache)
    const std::vector<std::pair<std::string, int>> cases = {
        {R"({"version":5,"entries":{}})", 0},
        {R"({"entries":{},"version":5})", 0},
        {R"( {"version":5,"entries":{}} )", 0},
        {R"({"version":5,"entries":{}} x)", -1},
        {R"({"version":1,"entries":{}})", -1},
        {R"({"version":2,"entries":{}})", -1},
        {R"({"version":"3","entries":{}})", -1},
        {R"({"version":5.0,"entries":{}})", -1},
        {R"({"entries":{}})", -1},
        {R"({"version":5})", -1},
        {R"({"version":5,"entries":[]})", -1},
        {"", -1},
        {"{", -1},
        {member(R"("size":1,"modified":1,"skipped":0)"), 1},
        {member(R"("size":1,"modified":1.5,"skipped":0,"scriptedSession":null,"timeline":null,"later":[1,{}])"), 1},
        {member(R"("size":1.0,"modified":1,"skipped":0)"), -1},
        {member(R"("size":1,"modified":"1","skipped":0)"), -1},
        {member(R"("size":1,"modified":1)"), -1},
        {member(R"("size":1,"modified":1,"skipped":0,"scriptedSession":3)"), -1},
        {member(R"("size":1,"modified":1,"skipped":0,"timeline":)" + timeline), 1},
        {member(R"("size":1,"modified":1,"skipped":0,"timeline":{"id":"s"})"), -1},
        // A list's text with an escape in it reads as JSON reads it.
        {member(
             R"("size":1,"modified":1,"skipped":0,"timeline":)"
             R"({"id":"s","agent":"Claude","isSubagent":false,"intervals":"m0A\/QD4A=","prompts":"m","signals":[]})"),
            1},
        // Lists in another form, cut short, naming no activity, with an over-long number, or not
        // in base64.
        {member(
             R"("size":1,"modified":1,"skipped":0,"timeline":)"
             R"({"id":"s","agent":"Claude","isSubagent":false,"intervals":"m//////////////8BAIA=","prompts":"m","signals":[]})"),
            -1},
        {member(
             R"("size":1,"modified":1,"skipped":0,"timeline":)"
             R"({"id":"s","agent":"Claude","isSubagent":false,"intervals":[[1,2,"model",true]],"prompts":"m","signals":[]})"),
            -1},
        {member(R"("size":1,"modified":1,"skipped":0,"timeline":)"
                R"({"id":"s","agent":"Claude","isSubagent":false,"intervals":"m","prompts":"m","signals":[]})"),
            1},
        {member(R"("size":1,"modified":1,"skipped":0,"timeline":)"
                R"({"id":"s","agent":"Claude","isSubagent":false,"intervals":"m0A/Q","prompts":"m","signals":[]})"),
            -1},
        {member(R"("size":1,"modified":1,"skipped":0,"timeline":)"
                R"({"id":"s","agent":"Claude","isSubagent":false,"intervals":"m0A/QDw==","prompts":"m","signals":[]})"),
            -1},
        {member(R"("size":1,"modified":1,"skipped":0,"timeline":)"
                R"({"id":"s","agent":"Claude","isSubagent":false,"intervals":"m0A/QD38=","prompts":"m","signals":[]})"),
            -1},
        {member(R"("size":1,"modified":1,"skipped":0,"timeline":)"
                R"({"id":"s","agent":"Claude","isSubagent":false,"intervals":"x0A/QD4A=","prompts":"m","signals":[]})"),
            -1},
        {member(R"("size":1,"modified":1,"skipped":0,"timeline":)"
                R"({"id":"s","agent":"Claude","isSubagent":false,"intervals":"m0A/Q*4A=","prompts":"m","signals":[]})"),
            -1},
        {member(R"("size":1,"modified":1,"skipped":0,"timeline":)"
                R"({"id":"s","agent":"Gemini","isSubagent":false,"intervals":"m","prompts":"m","signals":[]})"),
            -1},
        {member("\"size\":1,\"modified\":1,\"skipped\":0,\"scriptedSession\":\"\xff\""), -1},
    };
    for (const auto& [text, count] : cases) {
        const auto decoded = SessionTimeCache::decode(text);
        // An empty cache and a refused one must stay apart: zero entries still needs a value, and
        // only -1 expects none.
        if (count < 0) {
            EXPECT_FALSE(decoded) << text;
        } else {
            ASSERT_TRUE(decoded) << text;
            EXPECT_EQ(decoded->size(), static_cast<std::size_t>(count)) << text;
        }
    }
    const auto read = SessionTimeCache::decode(member(R"("size":1,"modified":1,"skipped":0,"timeline":)" + timeline));
    ASSERT_TRUE(read && read->contains("/k"));
    // The timeline text names no folder, so the field is read as absent and does not make the
    // entry fail.
    const SessionTimeCacheEntry expected {1, 1, 0,
        SessionTimeline {"s", SessionTimeAgent::claude, std::nullopt, false, {{1, 2, A::model, true}}, {1}, {}},
        std::nullopt};
    EXPECT_EQ(read->at("/k"), expected);
}

// A document laid out as the writer lays it out may be split into members without a full parse.
// Such a shortcut must give the same entries, and the same refusals, as the full parse gives.
TEST(SessionTimeCache, DocumentsInTheWritersLayoutReadAsAnyOther)
{
    const auto full
        = [](const std::string& key, const SessionTimeCacheEntry& entry) { return nlohmannMember(key, entry); };
    // The two entries differ in id, folder and numbers, so a mix-up between members, or the wrong
    // value kept for a repeated key, cannot pass unnoticed.
    const auto first = entryWith("s1", "/home/ann/app", {1'740'824'430, 1'740'824'460.5});
    const auto second = entryWith("s2", std::nullopt, {1, 2, 3, 4});
    const SessionTimeCacheEntry bare {1, 1, 0, std::nullopt, std::nullopt};
    const std::string head = R"({"version":5,"entries":{)";
    // (document, the keys and entries it holds, or none when it is not a cache)
    using Expected = std::optional<std::vector<std::pair<std::string, SessionTimeCacheEntry>>>;
    // The difficult rows place text such as },"/b":{"size": inside a key, an id or a folder, where
    // the writer escapes its quotes. A search for member boundaries that ignored escapes would cut
    // there. The refused rows have an entry with a field missing, a brace too many, a raw control
    // character or invalid UTF-8 in a key, a key without its opening quote, or a comma with
    // nothing after it.
    const std::vector<std::pair<std::string, Expected>> cases = {
        {head + full("/a", first) + "," + full("/b", second) + "}}", {{{"/a", first}, {"/b", second}}}},
        // Keys that look like member boundaries, and a key given twice: its last value counts.
        {head + full(R"(/x","/y":{"size":1,)", first) + "," + full("/a\\\",\"b", second) + "}}",
            {{{R"(/x","/y":{"size":1,)", first}, {"/a\\\",\"b", second}}}},
        {head + full("/a", first) + "," + full("/a", second) + "}}", {{{"/a", second}}}},
        // Strings that end the way a member does.
        {head + full("/a", entryWith(R"(},"/b":{"size":)", "},", {1, 2})) + "," + full("/b", bare) + "}}",
            {{{"/a", entryWith(R"(},"/b":{"size":)", "},", {1, 2})}, {"/b", bare}}}},
        // A nested object that starts like an entry: the layout does not fit, the document still reads.
        {head + R"("/a":{"size":1,"modified":1,"skipped":0,"later":{"x":{"size":2}}},)" + full("/b", bare) + "}}",
            {{{"/a", bare}, {"/b", bare}}}},
        {head + R"("/a":{"size":1,"modified":1,"skipped":0,"later":[{"x":{"size":2}}]})" + "}}", {{{"/a", bare}}}},
        // Escapes in a key are read as JSON reads them.
        {head + R"("\u002fa\/b":{"size":1,"modified":1,"skipped":0})" + "}}", {{{"/a/b", bare}}}},
        {head + R"("/a":{"size":1,"modified":1,"skipped":0},"/b":{"size":1,"modified":1})" + "}}", std::nullopt},
        {head + R"("/a":{"size":1,"modified":1,"skipped":0}},"/b":{"size":1,"modified":1,"skipped":0})" + "}}",
            std::nullopt},
        {head + "\"/a\x01\":{\"size\":1,\"modified\":1,\"skipped\":0}}}", std::nullopt},
        {head + "\"/a\xff\":{\"size\":1,\"modified\":1,\"skipped\":0}}}", std::nullopt},
        {head + R"(/a":{"size":1,"modified":1,"skipped":0})" + "}}", std::nullopt},
        {head + R"("/a":{"size":1,"modified":1,"skipped":0},)" + "}}", std::nullopt},
        {head + "}}}", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        const auto decoded = SessionTimeCache::decode(text);
        // A space in front is another layout: the full parse must agree.
        EXPECT_TRUE(decoded == SessionTimeCache::decode(" " + text)) << text;
        // A refused document has no entries to compare, and going on would dereference an empty
        // result.
        if (!expected) {
            EXPECT_FALSE(decoded) << text;
            continue;
        }
        ASSERT_TRUE(decoded) << text;
        // The expected keys in a row are distinct, so an equal size together with every key found
        // means there are no extra entries.
        EXPECT_EQ(decoded->size(), expected->size()) << text;
        for (const auto& [key, entry] : *expected) {
            ASSERT_TRUE(decoded->contains(key)) << key << " in " << text;
            EXPECT_EQ(decoded->at(key), entry) << key << " in " << text;
        }
    }
}

// load is stricter than decode: it takes a file only if it begins with exactly the bytes the
// writer puts first. A space in front, another order of the two names or spacing inside is enough
// to refuse it.
TEST(SessionTimeCache, AFileThatDoesNotStartAsTheWritersDocumentsIsRefused)
{
    Testing::FakeHome home;
    const SessionTimeCacheEntry bare {1, 1, 0, std::nullopt, std::nullopt};
    const std::string member = nlohmannMember("/a", bare);
    // (file, whether it loads); each decodes as a cache.
    const std::vector<std::pair<std::string, bool>> cases = {
        {R"({"version":5,"entries":{)" + member + "}}", true},
        {R"( {"version":5,"entries":{)" + member + "}}", false},
        {R"({"entries":{)" + member + R"(},"version":5})", false},
        {R"({ "version": 5, "entries": {)" + member + "}}", false},
    };
    for (const auto& [text, loads] : cases) {
        // Decoding first shows that the content is a good cache, so a failed load below can only
        // come from the way the file begins.
        ASSERT_TRUE(SessionTimeCache::decode(text)) << text;
        const auto path = home.write("session-time-cache.json", text);
        EXPECT_EQ(SessionTimeCache::load(path).has_value(), loads) << text;
    }
    // Shorter than the head, and zeros.
    EXPECT_FALSE(SessionTimeCache::load(home.write("session-time-cache.json", R"({"version":5)")));
    // The file is long enough to hold the head but contains none of it, so length alone must not
    // let it through.
    EXPECT_FALSE(SessionTimeCache::load(home.write("session-time-cache.json", std::string(4096, '\0'))));
}

TEST(SessionTimeCache, AFileWhoseLayoutFailsLateIsStillReadWhole)
{
    // Members of many pages are decoded and their pages handed back before the last one shows the
    // layout does not fit: the file is then read again for the full parse.
    std::vector<double> numbers;
    // Steps of a quarter second are whole milliseconds. With 4000 numbers, each entry gets 2000
    // intervals and 4000 prompts, enough for its member to span several pages.
    for (int index = 0; index < 4000; ++index)
        numbers.push_back(1'740'824'430 + index * 0.25);
    std::vector<std::pair<std::string, SessionTimeCacheEntry>> entries;
    for (int index = 0; index < 16; ++index)
        entries.emplace_back(fmt::format("/p/s{}.jsonl", index), entryWith(fmt::format("s{}", index), "/w", numbers));
    const SessionTimeCacheEntry bare {1, 1, 0, std::nullopt, std::nullopt};
    std::string text = R"({"version":5,"entries":{)";
    for (const auto& [key, entry] : entries)
        text += nlohmannMember(key, entry) + ",";
    // The nested object that opens with "size" looks like the start of an entry, and it stands in
    // the last member so that the others have been handled by then. The five braces close x,
    // later, the entry, the entries and the document.
    text += R"("/z":{"size":1,"modified":1,"skipped":0,"later":{"x":{"size":2}}}}})";
    Testing::FakeHome home;
    const auto path = home.write("session-time-cache.json", text);

    const auto loaded = SessionTimeCache::load(path);
    ASSERT_TRUE(loaded);
    // The extra one is "/z". Members met before the layout failed must be neither lost nor counted
    // twice.
    EXPECT_EQ(loaded->size(), entries.size() + 1);
    for (const auto& [key, entry] : entries)
        EXPECT_EQ(loaded->at(key), entry) << key;
    EXPECT_EQ(loaded->at("/z"), bare);
}

TEST(SessionTimeCache, AListThatDoesNotMatchItsCheckIsNotRead)
{
    // Each damaged list is still a list of the same size and last instant, so only the check tells
    // it from the one written.
    const auto entry = entryWith("s", "/w", {1'740'824'430, 1'740'824'460.5, 1'740'824'470, 1'740'824'480});
    const auto& timeline = *entry.timeline;
    SessionTimeIntervals otherIntervals;
    // The loop copies each interval, so the entry keeps its own. entryWith makes every interval a
    // model one, so all of them change activity while their times stay put.
    for (auto interval : timeline.intervals) {
        interval.activity = interval.activity == A::model ? A::ciWait : A::model;
        otherIntervals.push_back(interval);
    }
    // Only the third prompt moves, by one second. The count and the last instant stay as they
    // were.
    const SessionTimePrompts otherPrompts {1'740'824'430, 1'740'824'460.5, 1'740'824'471, 1'740'824'480};
    // If the size or last instant differed, a list could be refused for that reason, and the cases
    // below would no longer show that the checksum is compared.
    ASSERT_EQ(otherIntervals.size(), timeline.intervals.size());
    ASSERT_EQ(otherIntervals.lastMilliseconds(), timeline.intervals.lastMilliseconds());
    ASSERT_EQ(otherPrompts.size(), timeline.prompts.size());
    ASSERT_EQ(otherPrompts.lastMilliseconds(), timeline.prompts.lastMilliseconds());

    const std::string text = encodeOne("/k", entry);
    // Every call damages a fresh copy of the good text, so each document has one fault. If the
    // wanted part is not found the test fails, since an undamaged document would otherwise be
    // taken for a damaged one.
    const auto replaced = [&](std::string_view from, std::string_view to) {
        std::string damaged = text;
        const auto at = damaged.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            damaged.replace(at, from.size(), to);
        return damaged;
    };
    const std::string intervalsCheck = SessionTimeCache::listCheck(timeline.intervals);
    const std::string promptsCheck = SessionTimeCache::listCheck(timeline.prompts);
    // The edits rely on how a check is laid out. They take its first character as the size and put
    // a 9 two characters in, before the last instant, which works only while the size has one
    // digit. The last character becomes 0, or 1 if it was 0, so it is sure to change.
    const std::vector<std::string> damaged = {
        replaced(stored(timeline.intervals), stored(otherIntervals)),
        replaced(stored(timeline.prompts), stored(otherPrompts)),
        // A check whose size, last instant or checksum was changed, or that is not a check.
        replaced(intervalsCheck, "3" + intervalsCheck.substr(1)),
        replaced(promptsCheck, promptsCheck.substr(0, 2) + "9" + promptsCheck.substr(2)),
        replaced(intervalsCheck,
            intervalsCheck.substr(0, intervalsCheck.size() - 1) + (intervalsCheck.back() == '0' ? "1" : "0")),
        replaced(intervalsCheck, intervalsCheck + "0"),
        replaced(R"("promptsCheck":")" + promptsCheck + "\"", R"("promptsCheck":4)"),
    };
    Testing::FakeHome home;
    for (const auto& document : damaged) {
        EXPECT_FALSE(SessionTimeCache::decode(document)) << document;
        EXPECT_FALSE(SessionTimeCache::load(home.write("session-time-cache.json", document))) << document;
    }

    // Written by a writer that kept no checks, the lists are walked and read as they are: the
    // damaged intervals then read as other figures, which is what the check stands against.
    const auto withoutChecks = [&](std::string document) {
        for (const auto& check :
            {R"(,"intervalsCheck":")" + intervalsCheck + "\"", R"(,"promptsCheck":")" + promptsCheck + "\""}) {
            const auto at = document.find(check);
            EXPECT_NE(at, std::string::npos) << check;
            if (at != std::string::npos)
                document.erase(at, check.size());
        }
        return document;
    };
    const auto read = SessionTimeCache::decode(withoutChecks(text));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->at("/k"), entry);
    // The first damaged document is the one with swapped intervals. Its check still has the
    // original text, so withoutChecks can find and remove it.
    const auto other = SessionTimeCache::decode(withoutChecks(damaged.front()));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->at("/k").timeline->intervals, otherIntervals);
}
