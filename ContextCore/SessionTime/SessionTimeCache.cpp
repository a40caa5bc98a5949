#include "ContextCore/SessionTime/SessionTimeCache.h"

#include "ContextCore/SessionTime/SessionTimeLines.h"
#include "ContextCore/Support/AtomicFile.h"
#include "ContextCore/Support/NoFollowFile.h"
#include "ContextCore/Support/SharedWork.h"
#include "ContextCore/Support/UnicodeText.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <simdjson.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <span>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ContextCore::SessionTimeCache {

namespace {

namespace ondemand = simdjson::ondemand;
using simdjson::error_code;

std::string documentHead()
{
    return fmt::format("{{\"version\":{},\"entries\":{{", version);
}

constexpr std::string_view documentTail = "}}";

// Decoding follows the rules StrictJson applies to the same document: integers must be written as
// integers, a double takes integers too, an optional string takes null or absence, keys the cache
// does not know are passed over and a repeated key's last value counts.

error_code readString(ondemand::value value, std::string& into)
{
    std::string_view text;
    if (auto error = value.get_string().get(text))
        return error;
    into.assign(text);
    return simdjson::SUCCESS;
}

error_code readOptionalString(ondemand::value value, std::optional<std::string>& into)
{
    bool isNull = false;
    if (auto error = value.is_null().get(isNull))
        return error;
    if (isNull) {
        into.reset();
        return simdjson::SUCCESS;
    }
    return readString(value, into.emplace());
}

template <RawValueEnum E> error_code readRawValue(ondemand::value value, E& into)
{
    std::string_view text;
    if (auto error = value.get_string().get(text))
        return error;
    const auto parsed = fromString<E>(text);
    if (!parsed)
        return simdjson::INCORRECT_TYPE;
    into = *parsed;
    return simdjson::SUCCESS;
}

// Calls `read(key, field)` for each field of the object `value` (a value or a whole document); the
// first failure ends the walk.
template <class Value, class Read> error_code readFields(Value& value, Read read)
{
    ondemand::object object;
    if (auto error = value.get_object().get(object))
        return error;
    return SessionTimeLines::forEachField(object, read);
}

error_code readSignal(ondemand::value value, SessionTimeSignal& signal)
{
    unsigned found = 0;
    const error_code walked = readFields(value, [&](std::string_view key, ondemand::field& field) {
        error_code error = simdjson::SUCCESS;
        if (key == "time") {
            error = field.value().get_double().get(signal.time);
            found |= 1U;
        } else if (key == "kind") {
            error = readRawValue(field.value(), signal.kind);
            found |= 2U;
        } else if (key == "seconds") {
            error = field.value().get_double().get(signal.seconds);
            found |= 4U;
        }
        return error;
    });
    if (walked)
        return walked;
    return found == 7U ? simdjson::SUCCESS : simdjson::NO_SUCH_FIELD;
}

template <class T, class Read> error_code readArray(ondemand::value value, std::vector<T>& into, Read read)
{
    into.clear();
    ondemand::array array;
    if (auto error = value.get_array().get(array))
        return error;
    // Counted first, so the array is held at its size: the timelines of a large home's cache are
    // most of the scan's memory, and a grown vector is up to twice its size.
    std::size_t count = 0;
    if (auto error = array.count_elements().get(count))
        return error;
    into.reserve(count);
    for (auto elementResult : array) {
        ondemand::value element;
        if (auto error = elementResult.get(element))
            return error;
        if (auto error = read(element, into.emplace_back()))
            return error;
    }
    return simdjson::SUCCESS;
}

// A list's bytes as they are stored: its form's letter, then the bytes in base64.
constexpr char millisecondsLetter = 'm';
constexpr char doublesLetter = 'd';

// A plain string's text where it lies in the document, or, when it holds an escape, unescaped into
// `copy`: base64 and checks need none, so the usual text is not copied out.
error_code readPlainText(ondemand::value value, std::string_view& text, std::string& copy)
{
    ondemand::json_type type;
    if (auto error = value.type().get(type))
        return error;
    if (type != ondemand::json_type::string)
        return simdjson::INCORRECT_TYPE;
    if (auto error = SessionTimeLines::rawJSON(value, text))
        return error;
    if (text.size() < 2 || text.front() != '"' || text.back() != '"')
        return simdjson::INCORRECT_TYPE;
    text = text.substr(1, text.size() - 2);
    if (text.find('\\') != std::string_view::npos) {
        if (auto error = value.get_string().get(text))
            return error;
        copy.assign(text);
        text = copy;
    }
    return simdjson::SUCCESS;
}

std::uint64_t mix(std::uint64_t left, std::uint64_t right)
{
    const auto product = static_cast<unsigned __int128>(left) * right;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

// The writer's checksum of a list: its form, size, last instant and bytes. Checking it costs a
// fraction of walking the list, which a rescan of a large home would do for millions of intervals.
std::uint64_t listChecksum(char letter, std::size_t count, std::int64_t last, std::span<const std::uint8_t> bytes)
{
    constexpr std::uint64_t k0 = 0xa0761d6478bd642fULL;
    constexpr std::uint64_t k1 = 0xe7037ed1a0b428dbULL;
    constexpr std::uint64_t k2 = 0x8ebc6af09c88c6e3ULL;
    std::uint64_t hash = mix(static_cast<std::uint8_t>(letter) ^ k0, count ^ k1)
        ^ mix(static_cast<std::uint64_t>(last) ^ k2, bytes.size() ^ k0);
    std::size_t at = 0;
    for (; at + 16 <= bytes.size(); at += 16) {
        std::uint64_t first = 0;
        std::uint64_t second = 0;
        std::memcpy(&first, bytes.data() + at, 8);
        std::memcpy(&second, bytes.data() + at + 8, 8);
        hash = mix(first ^ k1 ^ hash, second ^ k2);
    }
    std::array<std::uint8_t, 16> tail {};
    if (at < bytes.size())
        std::memcpy(tail.data(), bytes.data() + at, bytes.size() - at);
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    std::memcpy(&first, tail.data(), 8);
    std::memcpy(&second, tail.data() + 8, 8);
    hash = mix(first ^ k1 ^ hash, second ^ k2 ^ (bytes.size() - at));
    return mix(hash ^ k0, k1);
}

// A list's check as it is stored beside it: "size.last.checksum", the checksum in hex.
struct ListCheck {
    std::size_t count = 0;
    std::int64_t last = 0;
    std::uint64_t checksum = 0;
};

std::optional<ListCheck> parseCheck(std::string_view text)
{
    ListCheck check;
    const char* at = text.data();
    const char* end = text.data() + text.size();
    auto parsed = std::from_chars(at, end, check.count);
    if (parsed.ec != std::errc {} || parsed.ptr == end || *parsed.ptr != '.')
        return std::nullopt;
    parsed = std::from_chars(parsed.ptr + 1, end, check.last);
    if (parsed.ec != std::errc {} || parsed.ptr == end || *parsed.ptr != '.')
        return std::nullopt;
    const char* digits = parsed.ptr + 1;
    if (end - digits != 16)
        return std::nullopt;
    parsed = std::from_chars(digits, end, check.checksum, 16);
    if (parsed.ec != std::errc {} || parsed.ptr != end)
        return std::nullopt;
    return check;
}

// The list stored as `text`. With the writer's check beside it, the list is taken once the check
// matches its bytes; without one, its bytes are walked to see that they are a list.
template <class List>
error_code decodeList(std::string_view text, std::optional<std::string_view> checkText, List& list)
{
    if (text.empty() || (text.size() - 1) % 4 != 0)
        return simdjson::INCORRECT_TYPE;
    const auto form = text.front() == millisecondsLetter ? SessionTimeSeriesBytes::Form::milliseconds
        : text.front() == doublesLetter                  ? SessionTimeSeriesBytes::Form::doubles
                                                         : std::optional<SessionTimeSeriesBytes::Form> {};
    if (!form)
        return simdjson::INCORRECT_TYPE;
    std::optional<ListCheck> check;
    if (checkText) {
        check = parseCheck(*checkText);
        if (!check)
            return simdjson::INCORRECT_TYPE;
    }
    const std::string_view encoded = text.substr(1);
    std::vector<std::uint8_t> bytes(encoded.size() / 4 * 3);
    if (!encoded.empty()) {
        const int length = EVP_DecodeBlock(
            bytes.data(), reinterpret_cast<const unsigned char*>(encoded.data()), static_cast<int>(encoded.size()));
        if (length < 0 || static_cast<std::size_t>(length) != bytes.size())
            return simdjson::INCORRECT_TYPE;
        const auto padding = static_cast<std::size_t>(encoded.ends_with("==") ? 2 : encoded.ends_with('=') ? 1 : 0);
        bytes.resize(bytes.size() - padding);
    }
    if (check) {
        if (listChecksum(text.front(), check->count, check->last, bytes) != check->checksum)
            return simdjson::INCORRECT_TYPE;
        list = List::fromCheckedBytes(*form, std::move(bytes), check->count, check->last);
        return simdjson::SUCCESS;
    }
    auto decoded = List::fromBytes(*form, std::move(bytes));
    if (!decoded)
        return simdjson::INCORRECT_TYPE;
    list = std::move(*decoded);
    return simdjson::SUCCESS;
}

// One list field's text and its check's, as the timeline's fields are walked.
struct StoredList {
    std::optional<std::string_view> text;
    std::optional<std::string_view> check;
    std::string textCopy;
    std::string checkCopy;
};

error_code readTimeline(ondemand::value value, SessionTimeline& timeline)
{
    unsigned found = 0;
    // The lists are decoded once the walk is over: a check may come after its list.
    StoredList intervals;
    StoredList prompts;
    const error_code walked = readFields(value, [&](std::string_view key, ondemand::field& field) {
        error_code error = simdjson::SUCCESS;
        if (key == "id") {
            error = readString(field.value(), timeline.id);
            found |= 1U;
        } else if (key == "agent") {
            error = readRawValue(field.value(), timeline.agent);
            found |= 2U;
        } else if (key == "folder") {
            error = readOptionalString(field.value(), timeline.folder);
        } else if (key == "isSubagent") {
            error = field.value().get_bool().get(timeline.isSubagent);
            found |= 4U;
        } else if (key == "intervals") {
            error = readPlainText(field.value(), intervals.text.emplace(), intervals.textCopy);
            found |= 8U;
        } else if (key == "intervalsCheck") {
            error = readPlainText(field.value(), intervals.check.emplace(), intervals.checkCopy);
        } else if (key == "prompts") {
            error = readPlainText(field.value(), prompts.text.emplace(), prompts.textCopy);
            found |= 16U;
        } else if (key == "promptsCheck") {
            error = readPlainText(field.value(), prompts.check.emplace(), prompts.checkCopy);
        } else if (key == "signals") {
            error = readArray(field.value(), timeline.signals, readSignal);
            found |= 32U;
        }
        return error;
    });
    if (walked)
        return walked;
    if (found != 63U)
        return simdjson::NO_SUCH_FIELD;
    if (auto error = decodeList(*intervals.text, intervals.check, timeline.intervals))
        return error;
    return decodeList(*prompts.text, prompts.check, timeline.prompts);
}

template <class Value> error_code readEntry(Value& value, SessionTimeCacheEntry& entry)
{
    unsigned found = 0;
    const error_code walked = readFields(value, [&](std::string_view key, ondemand::field& field) {
        error_code error = simdjson::SUCCESS;
        if (key == "size") {
            error = field.value().get_int64().get(entry.size);
            found |= 1U;
        } else if (key == "modified") {
            error = field.value().get_double().get(entry.modified);
            found |= 2U;
        } else if (key == "skipped") {
            error = field.value().get_int64().get(entry.skipped);
            found |= 4U;
        } else if (key == "scriptedSession") {
            error = readOptionalString(field.value(), entry.scriptedSession);
        } else if (key == "timeline") {
            ondemand::value timeline = field.value();
            bool isNull = false;
            error = timeline.is_null().get(isNull);
            if (!error && isNull)
                entry.timeline.reset();
            else if (!error)
                error = readTimeline(timeline, entry.timeline.emplace());
        }
        return error;
    });
    if (walked)
        return walked;
    return found == 7U ? simdjson::SUCCESS : simdjson::NO_SUCH_FIELD;
}

error_code readDocument(ondemand::document& document, std::optional<std::int64_t>& version, Entries& entries)
{
    ondemand::object root;
    if (auto error = document.get_object().get(root))
        return error;
    bool sawEntries = false;
    for (auto fieldResult : root) {
        ondemand::field field;
        if (auto error = std::move(fieldResult).get(field))
            return error;
        std::string_view key;
        if (auto error = field.unescaped_key().get(key))
            return error;
        if (key == "version") {
            std::int64_t number = 0;
            if (auto error = field.value().get_int64().get(number))
                return error;
            version = number;
        } else if (key == "entries") {
            ondemand::object members;
            if (auto error = field.value().get_object().get(members))
                return error;
            entries.clear();
            sawEntries = true;
            for (auto memberResult : members) {
                ondemand::field member;
                if (auto error = std::move(memberResult).get(member))
                    return error;
                std::string_view path;
                if (auto error = member.unescaped_key().get(path))
                    return error;
                std::string name(path);
                SessionTimeCacheEntry entry;
                ondemand::value value = member.value();
                if (auto error = readEntry(value, entry))
                    return error;
                entries.insert_or_assign(std::move(name), std::move(entry));
            }
        }
    }
    if (!sawEntries)
        return simdjson::NO_SUCH_FIELD;
    // Past the root object only the end may follow.
    const char* rest = nullptr;
    return document.current_location().get(rest) == simdjson::OUT_OF_BOUNDS ? simdjson::SUCCESS
                                                                            : simdjson::TRAILING_CONTENT;
}

std::optional<Entries> decodePadded(const char* bytes, std::size_t length, std::size_t allocated)
{
    ondemand::parser parser;
    ondemand::document document;
    if (parser.iterate(bytes, length, allocated).get(document))
        return std::nullopt;
    std::optional<std::int64_t> documentVersion;
    Entries entries;
    // A cache too odd for simdjson (an exception from a malformed number deep inside, say) is just
    // not a cache.
    try {
        if (readDocument(document, documentVersion, entries))
            return std::nullopt;
    } catch (const simdjson::simdjson_error&) {
        return std::nullopt;
    }
    if (documentVersion != version)
        return std::nullopt;
    return entries;
}

// One member of the entries object, `"key":{…}`, as its text: the key with its quotes, and the value.
struct MemberText {
    std::string_view key;
    std::string_view value;
};

// The members of a document laid out the way encode() writes it, found without parsing it: the
// head and tail exactly, and each member's value starting `{"size":`. None for any other layout,
// which the full parse then reads. The members are only where they seem to be: each is checked
// when it is decoded, and a layout they do not fit (a nested object that starts the same way,
// say) fails there.
std::optional<std::vector<MemberText>> writerMembers(std::string_view text)
{
    const std::string head = documentHead();
    if (text.size() < head.size() + documentTail.size() || !text.starts_with(head) || !text.ends_with(documentTail))
        return std::nullopt;
    const std::size_t begin = head.size();
    const std::size_t end = text.size() - documentTail.size();
    std::vector<MemberText> members;
    if (begin == end)
        return members;
    // A value starts at a "{" after the key's closing quote and colon. A quote inside a string is
    // always escaped, so this pattern only ever lies between tokens.
    constexpr std::string_view valueStart = "\":{\"size\":";
    std::size_t keyAt = begin;
    std::size_t valueAt = std::string_view::npos;
    for (std::size_t at = begin; at < end;) {
        const void* found = std::memchr(text.data() + at, '{', end - at);
        if (found == nullptr)
            break;
        const std::size_t brace = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
        at = brace + 1;
        if (brace < begin + 3 || text.substr(brace - 2, valueStart.size()) != valueStart)
            continue;
        if (valueAt == std::string_view::npos) {
            valueAt = brace;
            continue;
        }
        // The key before it opens with the last quote that follows a comma: a quote inside the key
        // follows its backslash.
        std::size_t quote = brace - 3;
        while (quote > valueAt && !(text[quote] == '"' && text[quote - 1] == ','))
            --quote;
        if (quote <= valueAt + 1)
            return std::nullopt;
        members.push_back({text.substr(keyAt, valueAt - 1 - keyAt), text.substr(valueAt, quote - 1 - valueAt)});
        keyAt = quote;
        valueAt = brace;
    }
    if (valueAt == std::string_view::npos)
        return std::nullopt;
    members.push_back({text.substr(keyAt, valueAt - 1 - keyAt), text.substr(valueAt, end - valueAt)});
    return members;
}

// A key's text with its quotes. Most keys are paths with nothing to unescape, taken as they are;
// the rest are parsed alone.
error_code readKey(std::string_view quoted, std::string& key)
{
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"')
        return simdjson::TAPE_ERROR;
    const std::string_view inner = quoted.substr(1, quoted.size() - 2);
    const bool plain = std::ranges::none_of(
        inner, [](char c) { return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20; });
    if (plain) {
        if (!std::ranges::all_of(inner, [](char c) { return static_cast<unsigned char>(c) < 0x80; })
            && !UnicodeText::isValidUTF8(inner))
            return simdjson::UTF8_ERROR;
        key.assign(inner);
        return simdjson::SUCCESS;
    }
    // In an array of its own, so that what follows the string is checked as well.
    const simdjson::padded_string padded("[" + std::string(quoted) + "]");
    ondemand::parser parser;
    ondemand::document document;
    if (auto error = parser.iterate(padded).get(document))
        return error;
    ondemand::array array;
    if (auto error = document.get_array().get(array))
        return error;
    std::size_t count = 0;
    for (auto elementResult : array) {
        ondemand::value element;
        if (auto error = elementResult.get(element))
            return error;
        if (count++ != 0)
            return simdjson::TAPE_ERROR;
        if (auto error = readString(element, key))
            return error;
    }
    const char* rest = nullptr;
    if (count != 1 || document.current_location().get(rest) != simdjson::OUT_OF_BOUNDS)
        return simdjson::TAPE_ERROR;
    return simdjson::SUCCESS;
}

// One member, parsed where it lies; `limit` is the end of the readable bytes after it.
error_code readMember(ondemand::parser& parser, const MemberText& member, const char* limit, std::string& key,
    SessionTimeCacheEntry& entry)
{
    if (auto error = readKey(member.key, key))
        return error;
    ondemand::document document;
    const auto available = static_cast<std::size_t>(limit - member.value.data());
    if (auto error = parser.iterate(member.value.data(), member.value.size(), available).get(document))
        return error;
    if (auto error = readEntry(document, entry))
        return error;
    const char* rest = nullptr;
    return document.current_location().get(rest) == simdjson::OUT_OF_BOUNDS ? simdjson::SUCCESS
                                                                            : simdjson::TRAILING_CONTENT;
}

// The cache's text in anonymous pages, handed back to the system as its members are decoded: on a
// large home it is over a hundred megabytes, about as much as the timelines decoded from it.
class TextPages {
public:
    explicit TextPages(std::size_t size)
    {
        void* pages = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (pages != MAP_FAILED) {
            data_ = static_cast<char*>(pages);
            size_ = size;
        }
    }
    ~TextPages()
    {
        if (data_ != nullptr)
            ::munmap(data_, size_);
    }
    TextPages(const TextPages&) = delete;
    TextPages& operator=(const TextPages&) = delete;

    char* data() const { return data_; }
    std::size_t size() const { return size_; }

    // Gives back the whole pages inside [from, to); read again, they hold zeros.
    void release(const char* from, const char* to) const
    {
        static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        const auto first = (reinterpret_cast<std::uintptr_t>(from) + page - 1) / page * page;
        const auto last = reinterpret_cast<std::uintptr_t>(to) / page * page;
        if (first < last)
            ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
    }

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
};

// How many threads decode members at once at most, this one included, and never more than the
// machine has processors.
constexpr std::size_t decoders = 8;

// The members decoded on up to `decoders` threads, a repeated key's last value counting; none when
// one of them fails. With `pages`, each member's text is handed back once it is decoded.
std::optional<Entries> decodeMembers(const std::vector<MemberText>& members, const char* limit, const TextPages* pages)
{
    std::vector<std::pair<std::string, SessionTimeCacheEntry>> decoded(members.size());
    std::atomic<std::size_t> next {0};
    std::atomic<bool> failed {false};
    const auto work = [&] {
        ondemand::parser parser;
        for (auto index = next.fetch_add(1); index < members.size() && !failed.load(); index = next.fetch_add(1)) {
            const MemberText& member = members[index];
            error_code error = simdjson::SUCCESS;
            try {
                error = readMember(parser, member, limit, decoded[index].first, decoded[index].second);
            } catch (const simdjson::simdjson_error&) {
                error = simdjson::TAPE_ERROR;
            }
            if (error) {
                failed = true;
                return;
            }
            if (pages != nullptr)
                pages->release(member.key.data(), member.value.data() + member.value.size());
        }
    };
    const auto threads = std::min<std::size_t>(
        std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, decoders), members.size());
    runSharedWork(threads, work);
    if (failed)
        return std::nullopt;
    Entries entries;
    entries.reserve(decoded.size());
    for (auto& [key, entry] : decoded)
        entries.insert_or_assign(std::move(key), std::move(entry));
    return entries;
}

// Strings as nlohmann writes them without ensure_ascii: the two-character escapes it knows, \u00xx
// for the other control characters, everything else as it is.
bool appendString(std::string& out, std::string_view text)
{
    // Paths and ids are nearly always ASCII, which needs no UTF-8 check.
    if (!std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; })
        && !UnicodeText::isValidUTF8(text))
        return false;
    out.push_back('"');
    std::size_t plain = 0;
    const auto flush = [&](std::size_t upTo) {
        out.append(text.substr(plain, upTo - plain));
        plain = upTo + 1;
    };
    for (std::size_t index = 0; index < text.size(); ++index) {
        const auto byte = static_cast<unsigned char>(text[index]);
        if (byte >= 0x20 && byte != '"' && byte != '\\')
            continue;
        flush(index);
        switch (byte) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            fmt::format_to(std::back_inserter(out), "\\u{:04x}", byte);
            break;
        }
    }
    out.append(text.substr(plain));
    out.push_back('"');
    return true;
}

// Room for any number writeNumber writes: nlohmann's longest double is 24 characters.
constexpr std::size_t numberRoom = 32;

// A double with nlohmann's own digits, so a cache reads back, and compares, exactly as before;
// written at `at`, which has numberRoom bytes. Returns the end, or null for a number JSON lacks.
char* writeNumber(char* at, double value)
{
    if (!std::isfinite(value))
        return nullptr;
    // Whole seconds below 10^15 are the integer and ".0" in nlohmann's layout too.
    if (value == std::trunc(value) && std::fabs(value) < 1e15 && !(value == 0 && std::signbit(value))) {
        char* end = std::to_chars(at, at + numberRoom, static_cast<std::int64_t>(value)).ptr;
        *end++ = '.';
        *end++ = '0';
        return end;
    }
    return nlohmann::detail::to_chars(at, at + numberRoom, value);
}

bool appendNumber(std::string& out, double value)
{
    std::array<char, numberRoom> buffer {};
    char* end = writeNumber(buffer.data(), value);
    if (end == nullptr)
        return false;
    out.append(buffer.data(), end);
    return true;
}

void appendInteger(std::string& out, std::int64_t value)
{
    const fmt::format_int digits(value);
    out.append(digits.data(), digits.size());
}

void appendBool(std::string& out, bool value)
{
    out.append(value ? "true" : "false");
}

// False for a list of doubles that holds one JSON could not write, as the arrays it replaced.
template <class List> bool appendList(std::string& out, const List& list)
{
    if (list.form() == SessionTimeSeriesBytes::Form::doubles) {
        for (const auto& value : list) {
            if constexpr (std::is_same_v<typename List::value_type, double>) {
                if (!std::isfinite(value))
                    return false;
            } else if (!std::isfinite(value.start) || !std::isfinite(value.end)) {
                return false;
            }
        }
    }
    out.push_back('"');
    out.push_back(list.form() == SessionTimeSeriesBytes::Form::milliseconds ? millisecondsLetter : doublesLetter);
    const auto bytes = list.bytes();
    const std::size_t at = out.size();
    out.resize(at + (bytes.size() + 2) / 3 * 4 + 1);
    const int length = EVP_EncodeBlock(
        reinterpret_cast<unsigned char*>(out.data() + at), bytes.data(), static_cast<int>(bytes.size()));
    out.resize(at + static_cast<std::size_t>(length));
    out.push_back('"');
    return true;
}

void appendCheck(std::string& out, const SessionTimeSeriesBytes& list)
{
    out.push_back('"');
    out.append(listCheck(list));
    out.push_back('"');
}

bool appendTimeline(std::string& out, const SessionTimeline& timeline)
{
    out.append("{\"id\":");
    if (!appendString(out, timeline.id))
        return false;
    out.append(",\"agent\":\"");
    out.append(toString(timeline.agent));
    out.push_back('"');
    if (timeline.folder) {
        out.append(",\"folder\":");
        if (!appendString(out, *timeline.folder))
            return false;
    }
    out.append(",\"isSubagent\":");
    appendBool(out, timeline.isSubagent);
    out.append(",\"intervals\":");
    if (!appendList(out, timeline.intervals))
        return false;
    out.append(",\"intervalsCheck\":");
    appendCheck(out, timeline.intervals);
    out.append(",\"prompts\":");
    if (!appendList(out, timeline.prompts))
        return false;
    out.append(",\"promptsCheck\":");
    appendCheck(out, timeline.prompts);
    bool first = true;
    out.append(",\"signals\":[");
    for (const auto& signal : timeline.signals) {
        out.append(first ? "{\"time\":" : ",{\"time\":");
        first = false;
        if (!appendNumber(out, signal.time))
            return false;
        out.append(",\"kind\":\"");
        out.append(toString(signal.kind));
        out.append("\",\"seconds\":");
        if (!appendNumber(out, signal.seconds))
            return false;
        out.push_back('}');
    }
    out.append("]}");
    return true;
}

bool appendEntry(std::string& out, const std::string& key, const SessionTimeCacheEntry& entry)
{
    if (!appendString(out, key))
        return false;
    out.append(":{\"size\":");
    appendInteger(out, entry.size);
    out.append(",\"modified\":");
    if (!appendNumber(out, entry.modified))
        return false;
    out.append(",\"skipped\":");
    appendInteger(out, entry.skipped);
    if (entry.timeline) {
        out.append(",\"timeline\":");
        if (!appendTimeline(out, *entry.timeline))
            return false;
    }
    if (entry.scriptedSession) {
        out.append(",\"scriptedSession\":");
        if (!appendString(out, *entry.scriptedSession))
            return false;
    }
    out.push_back('}');
    return true;
}

} // namespace

std::string listCheck(const SessionTimeSeriesBytes& list)
{
    const char letter = list.form() == SessionTimeSeriesBytes::Form::milliseconds ? millisecondsLetter : doublesLetter;
    return fmt::format("{}.{}.{:016x}", list.size(), list.lastMilliseconds(),
        listChecksum(letter, list.size(), list.lastMilliseconds(), list.bytes()));
}

std::optional<Entries> decode(std::string_view text)
{
    const simdjson::padded_string padded(text);
    const char* limit = padded.data() + padded.size() + simdjson::SIMDJSON_PADDING;
    if (const auto members = writerMembers(padded))
        if (auto entries = decodeMembers(*members, limit, nullptr))
            return entries;
    return decodePadded(padded.data(), padded.size(), padded.size() + simdjson::SIMDJSON_PADDING);
}

std::optional<Entries> load(const std::filesystem::path& path)
{
    const auto file = NoFollowFile::open(path);
    if (!file)
        return std::nullopt;
    const auto status = file->status();
    if (!status || !S_ISREG(status->st_mode))
        return std::nullopt;
    // Read up to the size the status gives, not the cap: a buffer of the cap would cost a gigabyte
    // per scan. A file that grows while it is read is judged unreadable this time.
    if (status->st_size < 0 || static_cast<std::uint64_t>(status->st_size) > maximumBytes)
        return std::nullopt;
    const auto expected = static_cast<std::size_t>(status->st_size);
    // Only what this writer wrote is read whole: a file that does not start as its documents do is
    // refused after its first bytes, however large it is.
    const std::string head = documentHead();
    std::string start(head.size(), '\0');
    const auto startLength = file->readAt(0, start.data(), start.size());
    if (!startLength || *startLength != head.size() || start != head)
        return std::nullopt;
    // One byte more than the status gives, to see a file that grew, and simdjson's padding.
    const TextPages pages(expected + 1 + simdjson::SIMDJSON_PADDING);
    if (pages.data() == nullptr)
        return std::nullopt;
    const auto length = file->readAt(0, pages.data(), expected + 1);
    if (!length || *length > expected)
        return std::nullopt;
    if (const auto members = writerMembers(std::string_view(pages.data(), *length))) {
        if (auto entries = decodeMembers(*members, pages.data() + pages.size(), &pages))
            return entries;
        // Members decoded before the one that failed were handed back: the full parse reads it all again.
        const auto again = file->readAt(0, pages.data(), expected + 1);
        if (!again || *again != *length)
            return std::nullopt;
    }
    return decodePadded(pages.data(), *length, pages.size());
}

std::optional<std::string> encodeMember(const std::string& key, const SessionTimeCacheEntry& entry)
{
    std::string out;
    // Room for the usual layout up front, so a large timeline is not copied as the text grows;
    // pages reserved and never written cost no memory.
    if (entry.timeline)
        out.reserve(key.size() + 256 + entry.timeline->intervals.bytes().size() * 4 / 3
            + entry.timeline->prompts.bytes().size() * 4 / 3 + entry.timeline->signals.size() * 80);
    if (!appendEntry(out, key, entry))
        return std::nullopt;
    return out;
}

std::string document(const std::vector<std::optional<std::string>>& members)
{
    const std::string head = documentHead();
    std::size_t length = head.size() + 2;
    for (const auto& member : members)
        length += member ? member->size() + 1 : 0;
    std::string out;
    out.reserve(length);
    out.append(head);
    bool first = true;
    for (const auto& member : members) {
        if (!member)
            continue;
        if (!first)
            out.push_back(',');
        first = false;
        out.append(*member);
    }
    out.append(documentTail);
    return out;
}

std::string encode(const std::vector<std::pair<std::string, const SessionTimeCacheEntry*>>& entries)
{
    std::string out = fmt::format("{{\"version\":{},\"entries\":{{", version);
    bool first = true;
    for (const auto& [key, entry] : entries) {
        const std::size_t mark = out.size();
        if (!first)
            out.push_back(',');
        if (appendEntry(out, key, *entry)) {
            first = false;
        } else {
            out.resize(mark);
        }
    }
    out.append("}}");
    return out;
}

bool save(const std::filesystem::path& path, const std::string& text)
{
    if (!makePrivateFolder(path.parent_path()))
        return false;
    return writeFileAtomically(path, text, 0600).has_value();
}

bool save(const std::filesystem::path& path, const std::function<bool(const MemberWriter& add)>& produce)
{
    if (!makePrivateFolder(path.parent_path()))
        return false;
    const auto written = writeFileAtomically(
        path,
        [&](const PieceWriter& write) {
            const std::string head = documentHead();
            if (!write(std::array<std::string_view, 1> {head}))
                return false;
            bool first = true;
            const MemberWriter add = [&](const std::optional<std::string>& member) {
                if (!member)
                    return true;
                const std::array<std::string_view, 2> pieces {first ? "" : ",", *member};
                first = false;
                return write(pieces);
            };
            return produce(add) && write(std::array<std::string_view, 1> {documentTail});
        },
        0600);
    return written.has_value();
}

bool save(const std::filesystem::path& path, const std::vector<std::optional<std::string>>& members)
{
    const std::string head = documentHead();
    std::vector<std::string_view> pieces {head};
    pieces.reserve(members.size() * 2 + 2);
    for (const auto& member : members) {
        if (!member)
            continue;
        if (pieces.size() > 1)
            pieces.emplace_back(",");
        pieces.emplace_back(*member);
    }
    pieces.push_back(documentTail);
    if (!makePrivateFolder(path.parent_path()))
        return false;
    return writeFileAtomically(path, pieces, 0600).has_value();
}

} // namespace ContextCore::SessionTimeCache
