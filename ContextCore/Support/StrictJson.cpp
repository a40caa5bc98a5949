/*
 * Checks nlohmann JSON on the way in and on the way out, reporting failures as std::expected
 * values. For reading, parse builds a document under a depth limit, a StrictJson wraps it,
 * operator[] steps down without failing, and a typed reader fetches the value through
 * requiredValue or optionalValue and checks its type. A step that cannot be taken is stored as a
 * fault, carried along and surfaces in the reader. For writing, dump walks the whole value first
 * and serialises it only if the walk finds no fault.
 */
#include "ContextCore/Support/StrictJson.h"

#include "ContextCore/Support/UnicodeText.h"

#include <fmt/format.h>

#include <cmath>
#include <limits>

namespace ContextCore {

namespace {

using Json = StrictJson::Json;
using Error = JsonDecodingError;

// Integers give integer whether nlohmann stores them signed or unsigned, so unsignedInteger and
// number never come from here; they serve only as wanted types. Binary and discarded values end as
// absent.
JsonType typeOf(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return JsonType::null;
    case Json::value_t::boolean:
        return JsonType::boolean;
    case Json::value_t::string:
        return JsonType::string;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return JsonType::integer;
    case Json::value_t::number_float:
        return JsonType::floatingPoint;
    case Json::value_t::array:
        return JsonType::array;
    case Json::value_t::object:
        return JsonType::object;
    case Json::value_t::binary:
    case Json::value_t::discarded:
        break;
    }
    return JsonType::absent;
}

// The wording includes any article, so it fits after both "must be" and "not", as in: "a.b" must
// be an integer, not a floating-point number.
std::string_view phrase(JsonType type)
{
    switch (type) {
    case JsonType::absent:
        return "nothing";
    case JsonType::null:
        return "null";
    case JsonType::boolean:
        return "true or false";
    case JsonType::string:
        return "a string";
    case JsonType::integer:
        return "an integer";
    case JsonType::unsignedInteger:
        return "a non-negative integer";
    case JsonType::floatingPoint:
        return "a floating-point number";
    case JsonType::number:
        return "a number";
    case JsonType::array:
        return "an array";
    case JsonType::object:
        return "an object";
    }
    return "a value";
}

// An empty path stands for the root, so a root of the wrong type gives: The document must be an
// object, not an array.
std::string place(const std::string& path)
{
    return path.empty() ? std::string("The document") : fmt::format("\"{}\"", path);
}

std::unexpected<Error> wrongType(const Json& value, const std::string& path, JsonType wanted)
{
    return std::unexpected(Error {Error::Kind::wrongType, path, wanted, typeOf(value), 0});
}

// The found type is fixed to integer because callers get here only after the value has proved to
// be one.
std::unexpected<Error> outOfRange(const std::string& path, JsonType wanted)
{
    return std::unexpected(Error {Error::Kind::outOfRange, path, wanted, JsonType::integer, 0});
}

// Returns a copy, so the text stays valid after the document is gone, unlike a StrictJson place.
std::expected<std::string, Error> toString(const Json& value, const std::string& path)
{
    if (!value.is_string())
        return wrongType(value, path, JsonType::string);
    return value.get_ref<const std::string&>();
}

std::expected<bool, Error> toBoolean(const Json& value, const std::string& path)
{
    if (!value.is_boolean())
        return wrongType(value, path, JsonType::boolean);
    return value.get<bool>();
}

// Unsigned is tested first because is_number_integer is also true for unsigned values, and reading
// a large one as signed would wrap. nlohmann stores literals without a minus sign as unsigned, so
// 9223372036854775807 passes here and 9223372036854775808 gives outOfRange.
std::expected<std::int64_t, Error> toInt64(const Json& value, const std::string& path)
{
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return outOfRange(path, JsonType::integer);
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    return wrongType(value, path, JsonType::integer);
}

std::expected<std::uint64_t, Error> toUInt64(const Json& value, const std::string& path)
{
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>();
    // Parsed text reaches this branch only with a minus sign, so -1 gives outOfRange rather than
    // wrongType. A document built in code can also hold a non-negative signed value, which
    // converts unchanged.
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number < 0)
            return outOfRange(path, JsonType::unsignedInteger);
        return static_cast<std::uint64_t>(number);
    }
    return wrongType(value, path, JsonType::unsignedInteger);
}

// Integers beyond 2^53 in size may be rounded by the conversion: 9007199254740993 comes back as
// 9007199254740992.
std::expected<double, Error> toNumber(const Json& value, const std::string& path)
{
    if (!value.is_number())
        return wrongType(value, path, JsonType::number);
    return value.get<double>();
}

// Applies a conversion to a required value (g++ 12's std::expected has no and_then).
template <typename Convert>
auto converted(std::expected<const Json*, Error> found, Convert convert)
    -> decltype(convert(std::declval<const Json&>()))
{
    if (!found)
        return std::unexpected(found.error());
    // The first star opens the expected and the second follows the pointer, which requiredValue
    // never leaves null on success.
    return convert(**found);
}

// Lifts a required conversion into an optional read: no value stays no value.
template <typename Convert>
auto optionally(std::expected<const Json*, Error> found, Convert convert)
    -> std::expected<std::optional<typename decltype(convert(std::declval<const Json&>()))::value_type>, Error>
{
    if (!found)
        return std::unexpected(found.error());
    // A null pointer inside a successful expected is optionalValue's sign for absent or null, and
    // must be caught before the double dereference below.
    if (!*found)
        return std::nullopt;
    auto converted = convert(**found);
    // A value that is present but of the wrong type stays an error; it never turns into an empty
    // optional.
    if (!converted)
        return std::unexpected(converted.error());
    return std::move(*converted);
}

// Finds where a text stops being JSON, for the message; nlohmann's DOM parser without exceptions
// only says that it failed.
class FaultLocator final : public nlohmann::json_sax<Json> {
public:
    std::size_t position = 0;

    // The events return true to keep the parser going, since the values themselves are not needed;
    // only parse_error stops it.
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    // For [1,x] the parser has read four characters when it meets x, so position becomes 3, the
    // zero-based byte of x. An empty text gives 0.
    bool parse_error(std::size_t where, const std::string&, const nlohmann::detail::exception&) override
    {
        // nlohmann counts the characters read, the faulty one included.
        position = where > 0 ? where - 1 : 0;
        return false;
    }
};

} // namespace

// Which fields are read depends on the kind: byteOffset only for malformed, found only for
// wrongType, and no path for malformed or tooDeep. A missingKey error carries the wanted type too,
// but its sentence leaves it out.
std::string errorDescription(const JsonDecodingError& error)
{
    using Kind = JsonDecodingError::Kind;
    switch (error.kind) {
    case Kind::malformed:
        return fmt::format("The text is not valid JSON (near byte {}).", error.byteOffset);
    case Kind::tooDeep:
        return "The JSON nests arrays and objects too deeply.";
    case Kind::missingKey:
        return fmt::format("{} is missing.", place(error.path));
    case Kind::nullValue:
        return fmt::format("{} is null, but it must be {}.", place(error.path), phrase(error.expected));
    case Kind::wrongType:
        return fmt::format("{} must be {}, not {}.", place(error.path), phrase(error.expected), phrase(error.found));
    case Kind::outOfRange:
        return fmt::format("{} is out of range for {}.", place(error.path), phrase(error.expected));
    }
    // Reached only if kind holds a value outside the enum, since each case above returns.
    return "The JSON could not be read.";
}

// The path is empty for encodeText and for a fault in the top value of dump; place then says "The
// document".
std::string errorDescription(const JsonEncodingError& error)
{
    switch (error.kind) {
    case JsonEncodingError::Kind::invalidUTF8:
        return fmt::format("{} holds text that is not valid UTF-8, so it was not written.", place(error.path));
    case JsonEncodingError::Kind::nonFiniteNumber:
        return fmt::format("{} is not a finite number, so it was not written.", place(error.path));
    case JsonEncodingError::Kind::tooDeep:
        return fmt::format("{} nests arrays and objects too deeply to be written.", place(error.path));
    }
    return "The JSON could not be written.";
}

// The root has an empty path and no fault. Only the address is kept, so the result of parse must
// be stored in a variable before it is wrapped here.
StrictJson::StrictJson(const Json& document)
    : value_(&document)
{
}

// Callers keep to three states: a value without a fault, neither of them (absent), or a fault with
// a null value. A fault together with a value would make isPresent disagree with the readers.
StrictJson::StrictJson(const Json* value, std::string path, std::optional<JsonDecodingError> fault)
    : value_(value)
    , path_(std::move(path))
    , fault_(std::move(fault))
{
}

// Comments in the text, and anything but whitespace after the value, count as malformed because
// nlohmann's strict defaults are kept.
std::expected<StrictJson::Json, JsonDecodingError> StrictJson::parse(std::string_view text, std::size_t depthLimit)
{
    // The DOM parser keeps its own stack, so depth cannot overflow it; the limit protects what
    // comes after (dumping, walking), and the callback drops the too-deep part at once.
    bool tooDeep = false;
    // nlohmann passes the number of containers already open, so the outermost one has depth 0.
    // With a limit of 2, [[1]] opens at 0 and 1 and passes, while [[[1]]] opens a third at 2 and
    // is refused. Returning false drops that container but does not stop the parse, hence the
    // flag.
    const Json::parser_callback_t limitDepth = [&tooDeep, depthLimit](int depth, Json::parse_event_t event, Json&) {
        const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
        if (opens && static_cast<std::size_t>(depth) >= depthLimit) {
            tooDeep = true;
            return false;
        }
        return true;
    };
    // The last argument turns exceptions off, so bad text yields a discarded value instead of a
    // throw.
    Json parsed = Json::parse(text.begin(), text.end(), limitDepth, false);
    // Tested before the result, because a document whose deep part was dropped can look complete.
    // Text that is both too deep and malformed is reported as tooDeep.
    if (tooDeep)
        return std::unexpected(Error {Error::Kind::tooDeep, {}, JsonType::absent, JsonType::absent, 0});
    if (parsed.is_discarded()) {
        // Reads the text a second time, a cost paid only on failure.
        FaultLocator locator;
        Json::sax_parse(text.begin(), text.end(), &locator);
        return std::unexpected(
            Error {Error::Kind::malformed, {}, JsonType::absent, JsonType::absent, locator.position});
    }
    return parsed;
}

std::expected<std::string, JsonEncodingError> StrictJson::dump(const Json& value, int indent, std::size_t depthLimit)
{
    // Walks with an explicit stack, so a deep value built in code cannot overflow the call stack
    // here; the depth limit then keeps nlohmann's recursive dump safe. Paths are built only for a
    // fault.
    struct Step {
        const Json* value;
        std::size_t parent; // index into `containers`, or npos for the top
        // Null for array elements and for the top; pathOf uses this to choose between a name and
        // an index.
        const std::string* key;
        // Meaningful only for array elements; members and the top store 0.
        std::size_t index;
        // The number of containers around this value, so the top has 0.
        std::size_t depth;
    };
    constexpr std::size_t top = static_cast<std::size_t>(-1);
    // Entries are never removed, so a parent index stays valid for the whole walk. Pointers would
    // not, since growth can move the elements.
    std::vector<Step> containers;
    std::vector<Step> pending {{&value, top, nullptr, 0, 0}};

    // Follows the parents from the fault up to the top, then reads that chain backwards. For {"a":
    // [1, NaN]} the chain is element 1, member a, top; the top adds nothing, so the path is a[1].
    const auto pathOf = [&containers](const Step& step) {
        std::vector<const Step*> chain {&step};
        for (std::size_t at = step.parent; at != top; at = containers[at].parent)
            chain.push_back(&containers[at]);
        std::string path;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const Step& link = **it;
            if (link.parent == top)
                continue;
            if (link.key)
                path += (path.empty() ? "" : ".") + *link.key;
            else
                path += fmt::format("[{}]", link.index);
        }
        return path;
    };

    while (!pending.empty()) {
        // Copied, because pop_back destroys the element and later pushes may move the others.
        const Step step = pending.back();
        pending.pop_back();
        // The key is checked before its value is looked into, matching their order in the text.
        if (step.key && !UnicodeText::isValidUTF8(*step.key))
            return std::unexpected(JsonEncodingError {JsonEncodingError::Kind::invalidUTF8, pathOf(step)});
        const Json& current = *step.value;
        if (current.is_string()) {
            if (!UnicodeText::isValidUTF8(current.get_ref<const std::string&>()))
                return std::unexpected(JsonEncodingError {JsonEncodingError::Kind::invalidUTF8, pathOf(step)});
            continue;
        }
        if (current.is_number_float() && !std::isfinite(current.get<double>()))
            return std::unexpected(JsonEncodingError {JsonEncodingError::Kind::nonFiniteNumber, pathOf(step)});
        // Null, booleans and integers have nothing left to check.
        if (!current.is_structured())
            continue;
        // Counts as parse does: with a limit of 2, [[]] passes, while the innermost array of
        // [[[]]] has depth 2 and fails although it is empty. Testing before the children are
        // pushed keeps the walk from going below the limit.
        if (step.depth >= depthLimit)
            return std::unexpected(JsonEncodingError {JsonEncodingError::Kind::tooDeep, pathOf(step)});
        const std::size_t self = containers.size();
        containers.push_back(step);
        // Pushed last to first, so the first fault in document order is the one reported.
        if (current.is_array()) {
            // The old index is compared before it is lowered, so the body sees size - 1 down to 0,
            // and an empty array never enters it with a wrapped index.
            for (std::size_t index = current.size(); index-- > 0;)
                pending.push_back({&current[index], self, nullptr, index, step.depth + 1});
        } else {
            // ordered_json keeps members in insertion order, so going through them in reverse puts
            // the first member on top of the stack.
            const auto& members = current.get_ref<const Json::object_t&>();
            for (auto it = members.rbegin(); it != members.rend(); ++it)
                pending.push_back({&it->second, self, &it->first, 0, step.depth + 1});
        }
    }

    try {
        return value.dump(indent, ' ', false, Json::error_handler_t::strict);
    } catch (const Json::exception&) {
        // Unreachable after the walk above; kept so no exception leaves here whatever nlohmann does.
        return std::unexpected(JsonEncodingError {JsonEncodingError::Kind::invalidUTF8, {}});
    }
}

// Checking here reports bad text where it enters, before it sits inside a larger value and fails
// the whole dump.
std::expected<StrictJson::Json, JsonEncodingError> StrictJson::encodeText(std::string_view text)
{
    if (!UnicodeText::isValidUTF8(text))
        return std::unexpected(JsonEncodingError {JsonEncodingError::Kind::invalidUTF8, {}});
    return Json(std::string(text));
}

// Never fails by itself. In an empty document, ["summary"] is merely absent; a further
// ["entryCount"] stores missingKey with the path "summary", so the reader names the outermost
// missing part and not the leaf.
StrictJson StrictJson::operator[](std::string_view key) const
{
    std::string childPath = path_.empty() ? std::string(key) : fmt::format("{}.{}", path_, key);
    // The first fault is passed on unchanged while the path still grows, so path() gives the place
    // asked for and the error gives the place that broke.
    if (fault_)
        return StrictJson(nullptr, std::move(childPath), fault_);
    if (!value_)
        return StrictJson(nullptr, std::move(childPath),
            Error {Error::Kind::missingKey, path_, JsonType::object, JsonType::absent, 0});
    if (value_->is_null())
        return StrictJson(
            nullptr, std::move(childPath), Error {Error::Kind::nullValue, path_, JsonType::object, JsonType::null, 0});
    if (!value_->is_object())
        return StrictJson(
            nullptr, std::move(childPath), Error {Error::Kind::wrongType, path_, JsonType::object, typeOf(*value_), 0});
    // Uses find because nlohmann's const operator[] requires the key to exist. The pointer leads
    // into the document itself, so it stays usable after this StrictJson is gone.
    const auto found = value_->find(std::string(key));
    return StrictJson(found == value_->end() ? nullptr : &*found, std::move(childPath), std::nullopt);
}

// Works like the key overload but wants an array. The path takes no dot, so element 3 of skills is
// skills[3] and element 0 of a root array is [0].
StrictJson StrictJson::operator[](std::size_t index) const
{
    std::string childPath = fmt::format("{}[{}]", path_, index);
    if (fault_)
        return StrictJson(nullptr, std::move(childPath), fault_);
    if (!value_)
        return StrictJson(nullptr, std::move(childPath),
            Error {Error::Kind::missingKey, path_, JsonType::array, JsonType::absent, 0});
    if (value_->is_null())
        return StrictJson(
            nullptr, std::move(childPath), Error {Error::Kind::nullValue, path_, JsonType::array, JsonType::null, 0});
    if (!value_->is_array())
        return StrictJson(
            nullptr, std::move(childPath), Error {Error::Kind::wrongType, path_, JsonType::array, typeOf(*value_), 0});
    // An index past the end reads like a missing key.
    return StrictJson(index < value_->size() ? &(*value_)[index] : nullptr, std::move(childPath), std::nullopt);
}

// The wanted type only words the errors made here; whether the value really has that type is left
// to the caller.
std::expected<const StrictJson::Json*, JsonDecodingError> StrictJson::requiredValue(JsonType wanted) const
{
    // Must come first: a faulted place also has a null value_, and would otherwise be reported as
    // missing under its own path.
    if (fault_)
        return std::unexpected(*fault_);
    if (!value_)
        return std::unexpected(Error {Error::Kind::missingKey, path_, wanted, JsonType::absent, 0});
    if (value_->is_null())
        return std::unexpected(Error {Error::Kind::nullValue, path_, wanted, JsonType::null, 0});
    return value_;
}

// Only the last step may be absent. If the parent is absent too, the step has already stored a
// fault and the read fails; use optionalObject on the parent to allow for that.
std::expected<const StrictJson::Json*, JsonDecodingError> StrictJson::optionalValue() const
{
    if (fault_)
        return std::unexpected(*fault_);
    if (!value_ || value_->is_null())
        return nullptr;
    return value_;
}

// Like the scalar readers below, this pairs requiredValue, which handles faults, absence and null,
// with a conversion that checks the type and reports it under path_.
std::expected<std::string, JsonDecodingError> StrictJson::string() const
{
    return converted(requiredValue(JsonType::string), [this](const Json& value) { return toString(value, path_); });
}

std::expected<bool, JsonDecodingError> StrictJson::boolean() const
{
    return converted(requiredValue(JsonType::boolean), [this](const Json& value) { return toBoolean(value, path_); });
}

std::expected<std::int64_t, JsonDecodingError> StrictJson::int64() const
{
    return converted(requiredValue(JsonType::integer), [this](const Json& value) { return toInt64(value, path_); });
}

// Asks for unsignedInteger, so a missing or wrong value is described as needing a non-negative
// integer.
std::expected<std::uint64_t, JsonDecodingError> StrictJson::uint64() const
{
    return converted(
        requiredValue(JsonType::unsignedInteger), [this](const Json& value) { return toUInt64(value, path_); });
}

std::expected<double, JsonDecodingError> StrictJson::number() const
{
    return converted(requiredValue(JsonType::number), [this](const Json& value) { return toNumber(value, path_); });
}

// Checks only that this is an array. Elements may be null or of mixed types, and each is judged
// when it is read.
std::expected<std::vector<StrictJson>, JsonDecodingError> StrictJson::array() const
{
    const auto found = requiredValue(JsonType::array);
    if (!found)
        return std::unexpected(found.error());
    const Json& value = **found;
    if (!value.is_array())
        return wrongType(value, path_, JsonType::array);
    std::vector<StrictJson> elements;
    elements.reserve(value.size());
    // The elements point into the document, not into this vector, so they can be copied out and
    // kept as long as the document lives.
    for (std::size_t index = 0; index < value.size(); ++index)
        elements.push_back(StrictJson(&value[index], fmt::format("{}[{}]", path_, index), std::nullopt));
    return elements;
}

std::expected<std::vector<std::pair<std::string, StrictJson>>, JsonDecodingError> StrictJson::members() const
{
    // Success proves that value_ is not null and holds an object, which the direct uses of value_
    // below rely on.
    const auto checked = object();
    if (!checked)
        return std::unexpected(checked.error());
    std::vector<std::pair<std::string, StrictJson>> result;
    result.reserve(value_->size());
    for (const auto& [key, member] : value_->get_ref<const Json::object_t&>()) {
        std::string memberPath = path_.empty() ? key : fmt::format("{}.{}", path_, key);
        result.emplace_back(key, StrictJson(&member, std::move(memberPath), std::nullopt));
    }
    return result;
}

// Lets a decoder reject a wrong type once, before it reads any member; an empty object passes.
std::expected<StrictJson, JsonDecodingError> StrictJson::object() const
{
    const auto found = requiredValue(JsonType::object);
    if (!found)
        return std::unexpected(found.error());
    if (!(*found)->is_object())
        return wrongType(**found, path_, JsonType::object);
    // The copy has no fault, since requiredValue would have returned it above.
    return *this;
}

// Shares toString with string(), so the two differ only in how they treat absence and null. The
// other optional scalar readers pair up the same way.
std::expected<std::optional<std::string>, JsonDecodingError> StrictJson::optionalString() const
{
    return optionally(optionalValue(), [this](const Json& value) { return toString(value, path_); });
}

std::expected<std::optional<bool>, JsonDecodingError> StrictJson::optionalBoolean() const
{
    return optionally(optionalValue(), [this](const Json& value) { return toBoolean(value, path_); });
}

std::expected<std::optional<std::int64_t>, JsonDecodingError> StrictJson::optionalInt64() const
{
    return optionally(optionalValue(), [this](const Json& value) { return toInt64(value, path_); });
}

std::expected<std::optional<std::uint64_t>, JsonDecodingError> StrictJson::optionalUInt64() const
{
    return optionally(optionalValue(), [this](const Json& value) { return toUInt64(value, path_); });
}

std::expected<std::optional<double>, JsonDecodingError> StrictJson::optionalNumber() const
{
    return optionally(optionalValue(), [this](const Json& value) { return toNumber(value, path_); });
}

// An empty array gives an empty vector, which stays distinct from the nullopt for absent or null.
std::expected<std::optional<std::vector<StrictJson>>, JsonDecodingError> StrictJson::optionalArray() const
{
    auto found = optionalValue();
    if (!found)
        return std::unexpected(found.error());
    if (!*found)
        return std::nullopt;
    // Faults, absence and null are dealt with above, so the only error array() can still return is
    // wrongType.
    auto elements = array();
    if (!elements)
        return std::unexpected(elements.error());
    return std::move(*elements);
}

// The way to step into a part that may be left out: test the optional, then read members from the
// place inside it.
std::expected<std::optional<StrictJson>, JsonDecodingError> StrictJson::optionalObject() const
{
    auto found = optionalValue();
    if (!found)
        return std::unexpected(found.error());
    if (!*found)
        return std::nullopt;
    // With absence and null already handled, this fails only for a value that is not an object.
    auto self = object();
    if (!self)
        return std::unexpected(self.error());
    return std::move(*self);
}

} // namespace ContextCore
