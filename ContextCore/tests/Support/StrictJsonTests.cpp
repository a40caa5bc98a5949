/*
 * Exercises strict JSON handling in both directions: parsing text into a Json tree, reading typed
 * values from it through StrictJson, and dumping a tree back to text. Subscripts on a reader build
 * up a key path and do not fail by themselves; a fault on the way down comes out when a typed read
 * is made, with the path where it happened. A reader refers to the tree it was made from, so the
 * tests keep the Json in a named local for as long as they use the reader. Dumping reports faults
 * by path in the same notation.
 */
#include "ContextCore/Support/StrictJson.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

using namespace ContextCore;
using Json = StrictJson::Json;
using Kind = JsonDecodingError::Kind;

namespace {

// On failure this records the text and returns a default Json, so the calling test goes on and may
// report further mismatches.
Json parsed(std::string_view text)
{
    auto json = StrictJson::parse(text);
    EXPECT_TRUE(json.has_value()) << text;
    return json ? *json : Json();
}

// Gives empty arrays nested to the stated depth: nested(3) is "[[[]]]". The text is also what a
// compact dump of such a value looks like, which the dump test relies on.
std::string nested(std::size_t depth)
{
    return std::string(depth, '[') + std::string(depth, ']');
}

// The numbers sit on the edges that matter to the readers: "u" is 2^64-1, the largest uint64,
// "big" is 2^63-1, the largest int64, and "z" and "f" are written as floating point although their
// values are whole.
const char* const document = R"({
  "a": {"b": [0, {"c": 3.7}, {"c": 3}]},
  "s": "x",
  "t": true,
  "n": null,
  "i": -5,
  "u": 18446744073709551615,
  "big": 9223372036854775807,
  "f": 1e20,
  "z": 3.0,
  "arr": [1, 2],
  "obj": {}
})";

} // namespace

TEST(StrictJson, ParseRefusesMalformedTextAndSaysWhere)
{
    struct Case {
        std::string_view text;
        std::size_t byteOffset;
    };
    // Offsets count bytes from zero and point at what could not be accepted. In "[1,]" that is the
    // bracket at 3, and in the text with a trailing x it is 8, after seven bytes of object and a
    // space. Text that ends too early gives its length, 5 for "[1, 2". For "01" the zero is
    // already a complete number, so the 1 at byte 1 is the fault.
    const Case cases[] = {
        {"", 0},
        {"[1,]", 3},
        {"{\"a\":1} x", 8},
        {"{'a':1}", 1},
        {"[1, 2", 5},
        {"\"caf\xe9\"", 5}, // not UTF-8 inside a string: noticed at the next byte
        {"\"\\ud800\"", 7}, // a lone surrogate escape
        {"// note\n1", 0}, // no comments
        {"NaN", 0},
        {"01", 1},
    };
    for (const Case& c : cases) {
        const auto result = StrictJson::parse(c.text);
        ASSERT_FALSE(result.has_value()) << c.text;
        EXPECT_EQ(result.error().kind, Kind::malformed) << c.text;
        EXPECT_EQ(result.error().byteOffset, c.byteOffset) << c.text;
    }
    // The sentence uses the same zero-based count as byteOffset.
    EXPECT_EQ(errorDescription(StrictJson::parse("[1,]").error()), "The text is not valid JSON (near byte 3).");
}

TEST(StrictJson, ParseKeepsKeyOrderAndAcceptsUnicode)
{
    // The three leading bytes are a UTF-8 byte order mark, which parsing skips. The string holds
    // "é" both directly and as an escape.
    const Json json = parsed("\xef\xbb\xbf{\"z\": 1, \"a\": \"é\\u00e9😀\", \"m\": [true, null]}");
    ASSERT_TRUE(json.is_object());
    std::string keys;
    // Joining the keys in iteration order shows that they stay as written; sorted keys would give
    // "amz".
    for (const auto& [key, value] : json.items())
        keys += key;
    EXPECT_EQ(keys, "zam");
    // The escape is decoded while parsing, so both spellings end up as the same character in the
    // value.
    EXPECT_EQ(json["a"], "éé😀");
}

TEST(StrictJson, NestingDeeperThanTheLimitIsRefusedWithoutCrashing)
{
    // With no limit passed in, 512 levels are accepted and 513 are not, so the limit itself is
    // still allowed.
    EXPECT_TRUE(StrictJson::parse(nested(512)).has_value());
    // The last input has a million opening brackets and no closing ones. It must come back as
    // tooDeep and not malformed, so the depth has to be checked on the way in, before the end of
    // the text is reached.
    for (const std::string& deep : {nested(513), nested(10'000), std::string(1'000'000, '[')}) {
        const auto result = StrictJson::parse(deep);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind, Kind::tooDeep) << deep.size();
    }
    EXPECT_EQ(
        errorDescription(StrictJson::parse(nested(513)).error()), "The JSON nests arrays and objects too deeply.");

    // Objects count as well as arrays; scalars do not.
    EXPECT_TRUE(StrictJson::parse(R"({"a": [1, {"b": 2}]})", 3).has_value());
    // The levels are the outer object, the array, the object inside it and the empty object under
    // "b". That makes four against a limit of 3, so even an empty container takes up a level.
    EXPECT_EQ(StrictJson::parse(R"({"a": [{"b": {}}]})", 3).error().kind, Kind::tooDeep);
    // A bare number opens no container and passes with a limit of 0, while the empty array below
    // already needs one level.
    EXPECT_TRUE(StrictJson::parse("7", 0).has_value());
    EXPECT_EQ(StrictJson::parse("[]", 0).error().kind, Kind::tooDeep);
}

TEST(StrictJson, ReadersRefuseWrongTypesWithTheKeyPath)
{
    const Json json = parsed(document);
    const StrictJson root(json);

    struct Case {
        std::string_view what;
        // The read is stored as a function so that rows with different value types fit one table,
        // and so that it runs inside the loop, next to the checks on its result.
        std::function<std::optional<JsonDecodingError>()> read;
        JsonDecodingError expected;
    };
    // The parameter is auto because the readers return different value types. A read that
    // unexpectedly succeeds becomes nullopt, which the loop below reports under the name of the
    // case.
    const auto fault = [](auto result) -> std::optional<JsonDecodingError> {
        if (result)
            return std::nullopt;
        return result.error();
    };
    // The expected errors list kind, path, type wanted and type found. A number with the right
    // form that does not fit is outOfRange, so -5 read as unsigned is found to be an integer; 3.0
    // read as an integer is wrongType even though its value is whole. When a step on the way down
    // fails, the wanted type is the container that step needed: ["missing"]["x"] wants an object
    // at "missing", whatever the final read asks for.
    const Case cases[] = {
        {"3.7 for an integer", [&] { return fault(root["a"]["b"][1]["c"].int64()); },
            {Kind::wrongType, "a.b[1].c", JsonType::integer, JsonType::floatingPoint}},
        {"3.0 for an integer", [&] { return fault(root["z"].int64()); },
            {Kind::wrongType, "z", JsonType::integer, JsonType::floatingPoint}},
        {"1e20 for an integer", [&] { return fault(root["f"].int64()); },
            {Kind::wrongType, "f", JsonType::integer, JsonType::floatingPoint}},
        {"1e20 for an unsigned", [&] { return fault(root["f"].uint64()); },
            {Kind::wrongType, "f", JsonType::unsignedInteger, JsonType::floatingPoint}},
        {"2^64-1 for an int64", [&] { return fault(root["u"].int64()); },
            {Kind::outOfRange, "u", JsonType::integer, JsonType::integer}},
        {"-5 for an unsigned", [&] { return fault(root["i"].uint64()); },
            {Kind::outOfRange, "i", JsonType::unsignedInteger, JsonType::integer}},
        {"a string for an integer", [&] { return fault(root["s"].int64()); },
            {Kind::wrongType, "s", JsonType::integer, JsonType::string}},
        {"a string for a number", [&] { return fault(root["s"].number()); },
            {Kind::wrongType, "s", JsonType::number, JsonType::string}},
        {"a boolean for a string", [&] { return fault(root["t"].string()); },
            {Kind::wrongType, "t", JsonType::string, JsonType::boolean}},
        {"a string for a boolean", [&] { return fault(root["s"].boolean()); },
            {Kind::wrongType, "s", JsonType::boolean, JsonType::string}},
        {"an array for an object", [&] { return fault(root["arr"].object()); },
            {Kind::wrongType, "arr", JsonType::object, JsonType::array}},
        {"an object for an array", [&] { return fault(root["obj"].array()); },
            {Kind::wrongType, "obj", JsonType::array, JsonType::object}},
        {"an array for members", [&] { return fault(root["arr"].members()); },
            {Kind::wrongType, "arr", JsonType::object, JsonType::array}},
        {"optional readers still check the type", [&] { return fault(root["s"].optionalInt64()); },
            {Kind::wrongType, "s", JsonType::integer, JsonType::string}},
        {"missing required key", [&] { return fault(root["missing"].string()); },
            {Kind::missingKey, "missing", JsonType::string, JsonType::absent}},
        {"null required value", [&] { return fault(root["n"].string()); },
            {Kind::nullValue, "n", JsonType::string, JsonType::null}},
        {"null required array", [&] { return fault(root["n"].array()); },
            {Kind::nullValue, "n", JsonType::array, JsonType::null}},
        {"index past the end", [&] { return fault(root["arr"][5].int64()); },
            {Kind::missingKey, "arr[5]", JsonType::integer, JsonType::absent}},
        // A fault on the way down is reported where it happened, even to an optional read.
        {"inside a missing key", [&] { return fault(root["missing"]["x"].optionalString()); },
            {Kind::missingKey, "missing", JsonType::object, JsonType::absent}},
        {"inside null", [&] { return fault(root["n"]["x"][0].optionalInt64()); },
            {Kind::nullValue, "n", JsonType::object, JsonType::null}},
        {"key into a string", [&] { return fault(root["s"]["x"].string()); },
            {Kind::wrongType, "s", JsonType::object, JsonType::string}},
        {"key into an array", [&] { return fault(root["arr"]["k"].string()); },
            {Kind::wrongType, "arr", JsonType::object, JsonType::array}},
        {"index into an object", [&] { return fault(root["obj"][0].string()); },
            {Kind::wrongType, "obj", JsonType::array, JsonType::object}},
        {"index into a missing element", [&] { return fault(root["arr"][9][0].string()); },
            {Kind::missingKey, "arr[9]", JsonType::array, JsonType::absent}},
    };
    for (const Case& c : cases) {
        const auto error = c.read();
        // This has to stop the test before the error is dereferenced below.
        ASSERT_TRUE(error.has_value()) << c.what;
        EXPECT_EQ(*error, c.expected) << c.what << ": " << errorDescription(*error);
    }
}

TEST(StrictJson, ReadersReturnWellTypedValues)
{
    const Json json = parsed(document);
    const StrictJson root(json);

    // Steps through object, array and object again; the sibling at index 1 holds 3.7 and would be
    // refused by the same read.
    EXPECT_EQ(root["a"]["b"][2]["c"].int64(), 3);
    EXPECT_EQ(root["i"].int64(), -5);
    // The largest int64 must arrive exactly. A detour through double would round it, since a
    // double has only 53 bits of precision.
    EXPECT_EQ(root["big"].int64(), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(root["u"].uint64(), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(root["arr"][1].uint64(), 2u);
    EXPECT_EQ(root["f"].number(), 1e20);
    EXPECT_EQ(root["i"].number(), -5.0); // a double accepts integers
    EXPECT_EQ(root["s"].string(), "x");
    EXPECT_EQ(root["t"].boolean(), true);

    // Optional reads: absent and null are both "no value".
    EXPECT_EQ(root["missing"].optionalString().value(), std::optional<std::string>());
    // The key exists here and holds null, yet the optional read gives the same empty result as for
    // a key that is not there.
    EXPECT_EQ(root["n"].optionalString().value(), std::optional<std::string>());
    EXPECT_EQ(root["n"].optionalBoolean().value(), std::optional<bool>());
    // 3.0 is refused by int64() but is an ordinary value for a read that asks for a number.
    EXPECT_EQ(root["z"].optionalNumber().value(), std::optional<double>(3.0));
    EXPECT_EQ(root["i"].optionalInt64().value(), std::optional<std::int64_t>(-5));
    EXPECT_EQ(root["arr"][0].optionalUInt64().value(), std::optional<std::uint64_t>(1));
    EXPECT_EQ(root["t"].optionalBoolean().value(), std::optional<bool>(true));
    // The outer check says the read had no error, the inner one below says there was no array. A
    // null value passes the first and fails the second.
    ASSERT_TRUE(root["n"].optionalArray().has_value());
    EXPECT_FALSE(root["n"].optionalArray()->has_value());
    ASSERT_TRUE(root["missing"].optionalObject().has_value());
    EXPECT_FALSE(root["missing"].optionalObject()->has_value());
    ASSERT_TRUE(root["obj"].optionalObject().has_value() && root["obj"].optionalObject()->has_value());
    // Optional covers only absent and null. A value of another type remains an error.
    EXPECT_EQ(root["s"].optionalArray().error().kind, Kind::wrongType);

    // Presence is about the key and not the value, so null counts as present. This tells apart the
    // two cases that optional reads treat alike.
    EXPECT_TRUE(root["n"].isPresent());
    EXPECT_FALSE(root["missing"].isPresent());
    // Compares addresses: the reader points into the parsed tree and has not copied the value. The
    // tree must therefore outlive its readers and any pointer taken from them.
    EXPECT_EQ(root["a"]["b"].value(), &json["a"]["b"]);
}

TEST(StrictJson, ArraysAndMembersCarryTheirPaths)
{
    const Json json = parsed(R"({"skills": [{"name": "a"}, {"name": "b"}, {"name": "c"}, {"title": "d"}],
                                 "summary": {"entryCount": 4, "kind": "k"}})");
    const StrictJson root(json);

    // array() returns one reader per element, each already carrying its index in the path, so
    // errors found later in a loop still name the element.
    const auto skills = root["skills"].array();
    ASSERT_TRUE(skills.has_value());
    ASSERT_EQ(skills->size(), 4u);
    EXPECT_EQ((*skills)[2].path(), "skills[2]");
    EXPECT_EQ((*skills)[2]["name"].string(), "c");
    // The last element has "title" in place of "name". The other elements are unaffected, because
    // the fault belongs to this one read.
    const auto fourth = (*skills)[3]["name"].string();
    ASSERT_FALSE(fourth.has_value());
    EXPECT_EQ(fourth.error().path, "skills[3].name");
    EXPECT_EQ(errorDescription(fourth.error()), "\"skills[3].name\" is missing.");

    // members() pairs each key with a reader for its value, in document order, so the tests can
    // address them by position.
    const auto members = root["summary"].members();
    ASSERT_TRUE(members.has_value());
    ASSERT_EQ(members->size(), 2u);
    EXPECT_EQ((*members)[0].first, "entryCount");
    EXPECT_EQ((*members)[0].second.path(), "summary.entryCount");
    EXPECT_EQ((*members)[0].second.int64(), 4);
    EXPECT_EQ((*members)[1].first, "kind");

    const auto top = root.members();
    ASSERT_TRUE(top.has_value());
    // A member of the top level has just its key as path, with no leading dot, because the
    // document's own path is empty.
    EXPECT_EQ((*top)[1].second.path(), "summary");

    // The whole document has an empty path and is named as such.
    const Json scalar = parsed("12");
    // The scalar is a named local because the reader made here refers to it. Reading it as an
    // object fails at the root, where there is no key to report.
    const auto notObject = StrictJson(scalar).object();
    ASSERT_FALSE(notObject.has_value());
    EXPECT_EQ(notObject.error().path, "");
    EXPECT_EQ(errorDescription(notObject.error()), "The document must be an object, not an integer.");
}

TEST(StrictJson, ErrorSentences)
{
    const Json json = parsed(document);
    const StrictJson root(json);
    // Sentences quote the path and name both types in words. The ones below show that null gets
    // its own wording, as does a value that is out of range.
    EXPECT_EQ(errorDescription(root["a"]["b"][1]["c"].int64().error()),
        "\"a.b[1].c\" must be an integer, not a floating-point number.");
    EXPECT_EQ(errorDescription(root["n"].string().error()), "\"n\" is null, but it must be a string.");
    EXPECT_EQ(errorDescription(root["i"].uint64().error()), "\"i\" is out of range for a non-negative integer.");
    // The boolean type is described by its two values, not by a type name.
    EXPECT_EQ(errorDescription(root["t"].number().error()), "\"t\" must be a number, not true or false.");
}

TEST(StrictJson, DumpRefusesInvalidUtf8WithThePathInsteadOfThrowing)
{
    Json json = Json::object();
    // The first element holds valid text, so the check has to go past it and give index 1 in the
    // path.
    json["skills"] = Json::array({Json {{"name", "ok é"}}, Json {{"name", "caf\xe9"}}});
    const auto refused = StrictJson::dump(json);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), (JsonEncodingError {JsonEncodingError::Kind::invalidUTF8, "skills[1].name"}));
    EXPECT_EQ(errorDescription(refused.error()),
        "\"skills[1].name\" holds text that is not valid UTF-8, so it was not written.");

    // The first fault in document order is the one named; keys are checked too.
    Json keys = Json::object();
    // Here the value is a plain number and the key is what is not UTF-8. Both "a" and "z" hold a
    // fault, and "a" was added first, so it decides the error.
    keys["a"] = Json::object({{"ok", 1}, {"b\xff", 2}});
    keys["z"] = "\xc0\xaf";
    // The path repeats the faulty key with its raw byte, so an error path is not necessarily valid
    // UTF-8 itself.
    EXPECT_EQ(StrictJson::dump(keys).error().path, "a.b\xff");
    // A bare string is the entire document, so its fault has the empty path.
    EXPECT_EQ(StrictJson::dump(Json("\xed\xa0\x80")).error().path, "");

    // encodeText makes the same check for a single string while a Json value is being built, so
    // bad text can be caught before it enters a tree. On success it gives a Json string, as the
    // last line shows.
    const auto encoded = StrictJson::encodeText("caf\xe9");
    ASSERT_FALSE(encoded.has_value());
    EXPECT_EQ(encoded.error().kind, JsonEncodingError::Kind::invalidUTF8);
    EXPECT_EQ(StrictJson::encodeText("café"), Json("café"));
}

TEST(StrictJson, DumpRefusesNumbersJsonCannotHold)
{
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
             -std::numeric_limits<double>::infinity()}) {
        // The bad number comes after finite ones, at the top level and inside the array, so the
        // path must point at "usage[1]" and not at the first number seen.
        const Json json = {{"ok", 1.5}, {"usage", Json::array({0.25, bad})}};
        const auto refused = StrictJson::dump(json);
        ASSERT_FALSE(refused.has_value()) << bad;
        EXPECT_EQ(refused.error(), (JsonEncodingError {JsonEncodingError::Kind::nonFiniteNumber, "usage[1]"}));
    }
    EXPECT_EQ(errorDescription(JsonEncodingError {JsonEncodingError::Kind::nonFiniteNumber, "usage[1]"}),
        "\"usage[1]\" is not a finite number, so it was not written.");
    // A number too large for a double is malformed text, never an infinity.
    EXPECT_EQ(StrictJson::parse("[1e400]").error().kind, Kind::malformed);
}

TEST(StrictJson, DumpWritesUnicodeVerbatimAndRoundTrips)
{
    // In this raw literal the \n and \" are JSON escapes, so the parsed value holds a real newline
    // and real quotes.
    const Json json = parsed(R"({"b": "é😀\n\"q\"", "a": [1, -2, 0.5, true, null], "c": {}})");
    // With no indent the output has no spaces. Keys stay in the order b, a, c, characters beyond
    // ASCII are written as they are, and the newline and quotes are escaped again.
    EXPECT_EQ(StrictJson::dump(json), R"({"b":"é😀\n\"q\"","a":[1,-2,0.5,true,null],"c":{}})");
    // The second argument is the number of spaces per level, and giving it also puts each element
    // on its own line.
    EXPECT_EQ(StrictJson::dump(Json::array({1}), 2), "[\n  1\n]");
    const auto text = StrictJson::dump(json, 4);
    ASSERT_TRUE(text.has_value());
    // Indentation changes the text but not the value, so parsing the output has to give an equal
    // tree.
    EXPECT_EQ(StrictJson::parse(*text), json);
}

TEST(StrictJson, DumpRefusesValuesNestedBeyondTheLimit)
{
    // Starts with one empty array and wraps it depth - 1 times, so build(3) is [[[]]]. The loop
    // begins at 1 because the innermost array already counts as a level.
    const auto build = [](std::size_t depth) {
        Json value = Json::array();
        for (std::size_t level = 1; level < depth; ++level)
            value = Json::array({std::move(value)});
        return value;
    };
    // 512 is the default limit for writing as well as for parsing, so what can be dumped at this
    // depth can also be read back.
    EXPECT_EQ(StrictJson::dump(build(512)), nested(512));
    const auto refused = StrictJson::dump(build(513));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind, JsonEncodingError::Kind::tooDeep);
    // Far beyond the limit the answer must still be an error value; the depth check has to end the
    // descent before the nesting uses up the stack.
    EXPECT_EQ(StrictJson::dump(build(20'000)).error().kind, JsonEncodingError::Kind::tooDeep);

    // Four levels deep: the outer object, the object under "a", the array under "b" and the empty
    // object inside it. It fits a limit of 4, and with a limit of 3 the error names "a.b[0]", the
    // first value that lies too deep.
    Json object = {{"a", {{"b", Json::array({Json::object()})}}}};
    EXPECT_TRUE(StrictJson::dump(object, -1, 4).has_value());
    EXPECT_EQ(
        StrictJson::dump(object, -1, 3).error(), (JsonEncodingError {JsonEncodingError::Kind::tooDeep, "a.b[0]"}));
}
