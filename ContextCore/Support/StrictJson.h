#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ContextCore {

// What a decoder wanted or found at a place in a document.
enum class JsonType {
    absent,
    null,
    boolean,
    string,
    integer, // a JSON number written without fraction or exponent
    unsignedInteger, // wanted: an integer that is not negative
    floatingPoint, // found: a number written with a fraction or an exponent ("3.0", "1e20")
    number, // wanted: any number
    array,
    object,
};

struct JsonDecodingError {
    enum class Kind {
        malformed, // not JSON; byteOffset is near the fault
        tooDeep, // more nested arrays and objects than the depth limit
        missingKey, // a required key (or array element) is not there
        nullValue, // a required value is null
        wrongType, // a value of another type
        outOfRange, // an integer that does not fit the wanted type
    };

    Kind kind = Kind::malformed;
    std::string path; // "summary.entryCount", "skills[3].name"; empty for the whole document
    JsonType expected = JsonType::absent;
    JsonType found = JsonType::absent;
    std::size_t byteOffset = 0;

    friend bool operator==(const JsonDecodingError&, const JsonDecodingError&) = default;
};

std::string errorDescription(const JsonDecodingError& error);

struct JsonEncodingError {
    enum class Kind {
        invalidUTF8, // a string or key at `path` is not well-formed UTF-8
        nonFiniteNumber, // NaN or an infinity at `path`, which JSON cannot hold
        tooDeep, // more nested arrays and objects than the depth limit
    };

    Kind kind = Kind::invalidUTF8;
    std::string path;

    friend bool operator==(const JsonEncodingError&, const JsonEncodingError&) = default;
};

std::string errorDescription(const JsonEncodingError& error);

// A read-only place in a parsed document, with the key path that leads to it, whose readers say
// exactly what is wrong and where instead of converting loosely the way nlohmann's get<T> does.
// It points into the document, which must outlive it.
//
// Rules: integers must be written as integers, so 3.7, 3.0 and 1e20 are all refused where an
// integer is wanted (nlohmann would give 3); a double accepts integers too. A required reader refuses
// an absent key (missingKey) and null (nullValue) distinctly; an optional reader takes both as "no
// value", like a missing key. Stepping into an absent key, null or a value of another type is
// remembered, and every reader below that step reports the first fault with its path.
class StrictJson {
public:
    using Json = nlohmann::ordered_json;

    static constexpr std::size_t defaultDepthLimit = 512;

    explicit StrictJson(const Json& document);

    // Parses text without exceptions. Nesting deeper than `depthLimit` arrays and objects is refused,
    // since dumping and walking a value recurse once per level.
    static std::expected<Json, JsonDecodingError> parse(
        std::string_view text, std::size_t depthLimit = defaultDepthLimit);

    // Serialises without exceptions. Bytes that are not UTF-8 fail with the path of the string that
    // holds them rather than being replaced, and NaN or an infinity fails rather than becoming null,
    // so stored data is never silently changed.
    static std::expected<std::string, JsonEncodingError> dump(
        const Json& value, int indent = -1, std::size_t depthLimit = defaultDepthLimit);

    // A JSON string holding `text`, refused when the text is not UTF-8.
    static std::expected<Json, JsonEncodingError> encodeText(std::string_view text);

    StrictJson operator[](std::string_view key) const;
    StrictJson operator[](std::size_t index) const;

    const std::string& path() const { return path_; }
    // True when there is a value here, null included.
    bool isPresent() const { return value_ != nullptr; }
    // The value here, or nullptr when absent.
    const Json* value() const { return value_; }

    std::expected<std::string, JsonDecodingError> string() const;
    std::expected<bool, JsonDecodingError> boolean() const;
    std::expected<std::int64_t, JsonDecodingError> int64() const;
    std::expected<std::uint64_t, JsonDecodingError> uint64() const;
    std::expected<double, JsonDecodingError> number() const;
    // The elements, each with its own path.
    std::expected<std::vector<StrictJson>, JsonDecodingError> array() const;
    // The members in document order, each with its own path.
    std::expected<std::vector<std::pair<std::string, StrictJson>>, JsonDecodingError> members() const;
    // This place, once it is known to hold an object.
    std::expected<StrictJson, JsonDecodingError> object() const;

    std::expected<std::optional<std::string>, JsonDecodingError> optionalString() const;
    std::expected<std::optional<bool>, JsonDecodingError> optionalBoolean() const;
    std::expected<std::optional<std::int64_t>, JsonDecodingError> optionalInt64() const;
    std::expected<std::optional<std::uint64_t>, JsonDecodingError> optionalUInt64() const;
    std::expected<std::optional<double>, JsonDecodingError> optionalNumber() const;
    std::expected<std::optional<std::vector<StrictJson>>, JsonDecodingError> optionalArray() const;
    std::expected<std::optional<StrictJson>, JsonDecodingError> optionalObject() const;

private:
    StrictJson(const Json* value, std::string path, std::optional<JsonDecodingError> fault);

    // The value for a required read: an earlier step's fault, absence and null are errors.
    std::expected<const Json*, JsonDecodingError> requiredValue(JsonType wanted) const;
    // The value for an optional read: nullptr when absent or null; an earlier step's fault is an error.
    std::expected<const Json*, JsonDecodingError> optionalValue() const;

    const Json* value_ = nullptr;
    std::string path_;
    std::optional<JsonDecodingError> fault_;
};

} // namespace ContextCore
