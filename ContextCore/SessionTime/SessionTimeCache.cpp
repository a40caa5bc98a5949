#include "ContextCore/SessionTime/SessionTimeCache.h"

#include "ContextCore/SessionTime/SessionTimeLines.h"
#include "ContextCore/Support/AtomicFile.h"
#include "ContextCore/Support/NoFollowFile.h"
#include "ContextCore/Support/UnicodeText.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <simdjson.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <iterator>
#include <utility>

#include <sys/stat.h>

namespace ContextCore::SessionTimeCache {

namespace {

namespace ondemand = simdjson::ondemand;
using simdjson::error_code;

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

// [start, end, activity, background]; elements after the fourth are passed over.
error_code readInterval(ondemand::value value, SessionTimeInterval& interval)
{
    ondemand::array array;
    if (auto error = value.get_array().get(array))
        return error;
    std::size_t index = 0;
    for (auto elementResult : array) {
        ondemand::value element;
        if (auto error = elementResult.get(element))
            return error;
        error_code error = simdjson::SUCCESS;
        switch (index) {
        case 0:
            error = element.get_double().get(interval.start);
            break;
        case 1:
            error = element.get_double().get(interval.end);
            break;
        case 2:
            error = readRawValue(element, interval.activity);
            break;
        case 3:
            error = element.get_bool().get(interval.background);
            break;
        default:
            break;
        }
        if (error)
            return error;
        ++index;
    }
    return index >= 4 ? simdjson::SUCCESS : simdjson::INDEX_OUT_OF_BOUNDS;
}

// Calls `read(key, field)` for each field of the object `value`; the first failure ends the walk.
template <class Read> error_code readFields(ondemand::value value, Read read)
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
    for (auto elementResult : array) {
        ondemand::value element;
        if (auto error = elementResult.get(element))
            return error;
        if (auto error = read(element, into.emplace_back()))
            return error;
    }
    return simdjson::SUCCESS;
}

error_code readTimeline(ondemand::value value, SessionTimeline& timeline)
{
    unsigned found = 0;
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
            error = readArray(field.value(), timeline.intervals, readInterval);
            found |= 8U;
        } else if (key == "prompts") {
            error = readArray(field.value(), timeline.prompts,
                [](ondemand::value element, double& prompt) { return element.get_double().get(prompt); });
            found |= 16U;
        } else if (key == "signals") {
            error = readArray(field.value(), timeline.signals, readSignal);
            found |= 32U;
        }
        return error;
    });
    if (walked)
        return walked;
    return found == 63U ? simdjson::SUCCESS : simdjson::NO_SUCH_FIELD;
}

error_code readEntry(ondemand::value value, SessionTimeCacheEntry& entry)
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
                if (auto error = readEntry(member.value(), entry))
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

// `[start,end,"activity",background]` in three appends: a large home's cache holds millions.
bool appendInterval(std::string& out, const SessionTimeInterval& interval)
{
    std::array<char, 2 * numberRoom + 4> buffer {};
    char* at = buffer.data();
    *at++ = '[';
    if (!(at = writeNumber(at, interval.start)))
        return false;
    *at++ = ',';
    if (!(at = writeNumber(at, interval.end)))
        return false;
    *at++ = ',';
    *at++ = '"';
    out.append(buffer.data(), at);
    out.append(toString(interval.activity));
    out.append(interval.background ? "\",true]" : "\",false]");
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
    out.append(",\"intervals\":[");
    bool first = true;
    for (const auto& interval : timeline.intervals) {
        if (!first)
            out.push_back(',');
        first = false;
        if (!appendInterval(out, interval))
            return false;
    }
    out.append("],\"prompts\":[");
    first = true;
    for (const double prompt : timeline.prompts) {
        if (!first)
            out.push_back(',');
        first = false;
        if (!appendNumber(out, prompt))
            return false;
    }
    out.append("],\"signals\":[");
    first = true;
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

std::optional<Entries> decode(std::string_view text)
{
    const simdjson::padded_string padded(text);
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
    auto text = file->readBounded(expected);
    if (!text || text->size() > expected)
        return std::nullopt;
    const std::size_t length = text->size();
    text->resize(length + simdjson::SIMDJSON_PADDING);
    return decodePadded(text->data(), length, text->size());
}

std::optional<std::string> encodeMember(const std::string& key, const SessionTimeCacheEntry& entry)
{
    std::string out;
    // Room for the usual layout up front, so a large timeline is not copied as the text grows;
    // pages reserved and never written cost no memory.
    if (entry.timeline)
        out.reserve(key.size() + 256 + entry.timeline->intervals.size() * 64 + entry.timeline->prompts.size() * 24
            + entry.timeline->signals.size() * 80);
    if (!appendEntry(out, key, entry))
        return std::nullopt;
    return out;
}

namespace {

std::string documentHead()
{
    return fmt::format("{{\"version\":{},\"entries\":{{", version);
}

constexpr std::string_view documentTail = "}}";

} // namespace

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
