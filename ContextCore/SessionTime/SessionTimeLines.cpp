/*
 * Reads a session log line by line under a size limit and a deadline, and turns pieces of those
 * lines into times and plain text. read hands each accepted line to the caller's callback, which
 * can parse it in place, take dates through plausibleTime and content through text or rawJSON.
 * rawJSON only cuts a value out; resultReportsFailure parses such a cut later and has its text
 * classified. Nothing here keeps state between calls: parsers and string buffers belong to the
 * caller, which can reuse their memory from line to line.
 */
#include "ContextCore/SessionTime/SessionTimeLines.h"

#include "ContextCore/SessionTime/SessionCommandClassifier.h"

#include <date/date.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <utility>

namespace ContextCore {

// The system's reason is added only when systemError is not 0 and strerrordesc_np knows the
// number; otherwise the shorter sentence is used. The unreadable kind leaves the switch and is
// worded after it.
std::string errorDescription(const SessionTimeReadError& error)
{
    switch (error.kind) {
    case SessionTimeReadError::Kind::deadline:
        return "The session file was not read to the end before the scan's time ran out.";
    case SessionTimeReadError::Kind::unreadable:
        break;
    case SessionTimeReadError::Kind::readFailed:
        if (const char* reason = error.systemError != 0 ? ::strerrordesc_np(error.systemError) : nullptr)
            return fmt::format("The session file could not be read to the end ({}).", reason);
        return "The session file could not be read to the end.";
    }
    if (const char* reason = error.systemError != 0 ? ::strerrordesc_np(error.systemError) : nullptr)
        return fmt::format("The session file could not be opened ({}).", reason);
    return "The session file could not be opened.";
}

namespace SessionTimeLines {

namespace {

// Compares the byte directly, so a byte of a UTF-8 sequence, negative where char is signed, is
// simply no digit; std::isdigit is undefined for such a value.
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The unsigned decimal number of `count` digits at `at`, or none.
std::optional<int> field(std::string_view text, std::size_t at, std::size_t count)
{
    // There is no bounds check, so the caller must know that at + count lies within the text. "05"
    // gives 0, then 0 * 10 + 5 = 5.
    int value = 0;
    for (std::size_t index = at; index < at + count; ++index) {
        if (!isDigit(text[index]))
            return std::nullopt;
        value = value * 10 + (text[index] - '0');
    }
    return value;
}

// One body for both text overloads, as simdjson's value and document offer the same calls without
// a common base. An error can leave part of the text in `into`, so the result code must be checked
// before the string is used.
template <class Value> simdjson::error_code textOf(Value& value, std::string& into)
{
    into.clear();
    simdjson::ondemand::json_type type;
    if (auto error = value.type().get(type))
        return error;
    if (type == simdjson::ondemand::json_type::string) {
        std::string_view text;
        if (auto error = value.get_string().get(text))
            return error;
        into.assign(text);
        return simdjson::SUCCESS;
    }
    // Numbers, booleans, null and a lone object have no plain text: they succeed with the empty
    // string set above.
    if (type != simdjson::ondemand::json_type::array)
        return simdjson::SUCCESS;

    simdjson::ondemand::array elements;
    if (auto error = value.get_array().get(elements))
        return error;
    // One element that is no object empties the whole result, even after text was gathered:
    // [{"text":"a"}, 5] appends "a", meets 5 and is cleared at the end. The walk still goes on, so
    // that errors it meets later in the array are returned.
    bool allObjects = true;
    bool first = true;
    for (auto element : elements) {
        simdjson::ondemand::value item;
        if (auto error = element.get(item))
            return error;
        simdjson::ondemand::json_type itemType;
        if (auto error = item.type().get(itemType))
            return error;
        if (itemType != simdjson::ondemand::json_type::object) {
            allObjects = false;
            continue;
        }
        if (!allObjects)
            continue;
        simdjson::ondemand::object object;
        if (auto error = item.get_object().get(object))
            return error;
        for (auto memberResult : object) {
            simdjson::ondemand::field member;
            if (auto error = std::move(memberResult).get(member))
                return error;
            std::string_view key;
            if (auto error = member.unescaped_key().get(key))
                return error;
            // The first "text" member decides for its object: the loop leaves the object after it,
            // whether or not its value is a string.
            if (key != "text")
                continue;
            simdjson::ondemand::value text = member.value();
            simdjson::ondemand::json_type textType;
            if (auto error = text.type().get(textType))
                return error;
            if (textType != simdjson::ondemand::json_type::string)
                break;
            std::string_view piece;
            if (auto error = text.get_string().get(piece))
                return error;
            // `first` changes with the first appended piece, not the first element, so objects
            // without text add no blank line: [{"type":"image"},{"text":"a"},{"text":"b"}] gives
            // "a" and "b" with one newline between.
            if (!first)
                into.push_back('\n');
            into.append(piece);
            first = false;
            break;
        }
    }
    if (!allObjects)
        into.clear();
    return simdjson::SUCCESS;
}

// simdjson's raw token can run on through the whitespace before the next token, so 42 followed by
// a space and a comma would otherwise keep the space.
std::string_view trimmedToken(std::string_view token)
{
    while (
        !token.empty() && (token.back() == ' ' || token.back() == '\n' || token.back() == '\r' || token.back() == '\t'))
        token.remove_suffix(1);
    return token;
}

} // namespace

std::expected<std::int64_t, SessionTimeReadError> read(const std::filesystem::path& path,
    const SessionTimeReadLimits& limits, const std::function<bool(std::string_view line)>& body)
{
    // The limit counts the newline; the line reader's counts the content only, so it keeps every
    // line that could fit and the newline is judged here.
    const std::uint64_t limit = static_cast<std::uint64_t>(std::max<std::int64_t>(limits.maximumLineBytes, 0));
    LineReaderOptions options;
    options.maximumLineLength = static_cast<std::size_t>(limit);
    options.deadline = limits.deadline;
    options.stopToken = limits.stopToken;
    // Two more than simdjson asks for, so the bytes after a line's "\r\n" still hold its padding.
    options.paddingAfterLine = simdjson::SIMDJSON_PADDING + 2;
    auto reader = LineReader::open(path, std::move(options));
    if (!reader)
        return std::unexpected(
            SessionTimeReadError {SessionTimeReadError::Kind::unreadable, reader.error().systemError});

    // Lines are short and many: the clock is read before the first and every 64th, the stop token
    // (one load) before each.
    constexpr std::uint32_t linesPerClockCheck = 64;
    // Zero makes the first call read the clock. Each read then sets 63, and the counter must run
    // down to 0 before the next. The decrement at 0 wraps the unsigned value, which is defined,
    // and it is set again just below.
    std::uint32_t untilClockCheck = 0;
    const auto passed = [&] {
        if (limits.stopToken.stop_requested())
            return true;
        if (untilClockCheck-- != 0)
            return false;
        untilClockCheck = linesPerClockCheck - 1;
        return std::chrono::steady_clock::now() >= limits.deadline;
    };
    std::int64_t skipped = 0;
    while (true) {
        // The reader has the same deadline but looks at it per chunk, and one chunk can hold many
        // short lines that would still be handed on after the time ran out.
        if (passed())
            return std::unexpected(SessionTimeReadError {SessionTimeReadError::Kind::deadline, 0});
        const auto line = reader->next();
        // No line can mean the end of the file, a read error or a stop inside the reader; the
        // summary after the loop tells which.
        if (!line)
            break;
        // The reader leaves the line break in its buffer after the text ("\r\n" or "\n"), and
        // spaces after a last line that has none.
        const char* bytes = line->text.data();
        std::size_t length = line->text.size();
        if (bytes[length] == '\r')
            length += 2;
        else if (bytes[length] == '\n')
            length += 1;
        // With a limit of 100, 99 bytes and a newline pass, while 100 bytes and a newline pass the
        // line reader but are skipped here. Lines the reader itself found too long are in its own
        // count, so the two are added at the end.
        if (length > limit) {
            ++skipped;
            continue;
        }
        if (!body(std::string_view(bytes, length)))
            break;
    }

    const LineReadSummary& summary = reader->summary();
    switch (summary.end) {
    case LineReadEnd::deadline:
    case LineReadEnd::stopped:
        return std::unexpected(SessionTimeReadError {SessionTimeReadError::Kind::deadline, 0});
    case LineReadEnd::readFailed:
        return std::unexpected(SessionTimeReadError {SessionTimeReadError::Kind::readFailed, summary.systemError});
    case LineReadEnd::endOfFile:
    case LineReadEnd::byteLimit:
        break;
    }
    return skipped + static_cast<std::int64_t>(summary.linesSkippedTooLong);
}

std::optional<double> timestamp(std::string_view text)
{
    // 19 is the length of "2024-05-01T10:20:30", the shortest text holding all six fields, which
    // keeps the field calls below within bounds.
    if (text.size() < 19)
        return std::nullopt;
    const auto year = field(text, 0, 4);
    const auto month = field(text, 5, 2);
    const auto day = field(text, 8, 2);
    const auto hour = field(text, 11, 2);
    const auto minute = field(text, 14, 2);
    const auto second = field(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second)
        return std::nullopt;

    // Each digit weighs a tenth of the one before: ".25" adds 0.2 and 0.05. `index` ends just past
    // the last digit, where an offset would begin.
    double fraction = 0;
    std::size_t index = 19;
    if (text.size() > 19 && text[19] == '.') {
        double multiplier = 0.1;
        for (index = 20; index < text.size() && isDigit(text[index]); ++index) {
            fraction += (text[index] - '0') * multiplier;
            multiplier /= 10;
        }
    }

    // `index` never passes the end of the text, so the subtraction cannot wrap. "+02:00" gives
    // 7200, which is subtracted at the end: 10:00 at that offset is 08:00 UTC.
    double offset = 0;
    if (text.size() - index >= 6 && (text[index] == '+' || text[index] == '-')) {
        const auto offsetHours = field(text, index + 1, 2);
        const auto offsetMinutes = field(text, index + 4, 2);
        if (offsetHours && offsetMinutes)
            offset = (text[index] == '-' ? -1 : 1) * (*offsetHours * 3600.0 + *offsetMinutes * 60.0);
    }

    // timegm's arithmetic without its time-zone lock, which every reading thread would queue on:
    // months past 12 carry into the year, days and times past their range carry on as seconds.
    const int monthIndex = *month - 1;
    // Integer division rounds toward zero, so months below 1 need their own branch. Month 13 has
    // index 12 and carry 1, January of the next year; month 00 has index -1 and carry -1, December
    // of the year before.
    const int carry = monthIndex >= 0 ? monthIndex / 12 : -((11 - monthIndex) / 12);
    const date::year_month_day first {
        date::year {*year + carry}, date::month {static_cast<unsigned>(monthIndex - carry * 12 + 1)}, date::day {1}};
    // Counting on from the first of the month lets a day past its end roll over: April 31 is April
    // 1 plus 30 days, May 1.
    const auto days = static_cast<std::int64_t>(date::sys_days(first).time_since_epoch().count()) + (*day - 1);
    const auto seconds = days * 86'400 + *hour * 3600 + *minute * 60 + *second;
    return (static_cast<double>(seconds) - offset) + fraction;
}

bool isPlausible(double time, double readStart)
{
    return time >= earliestTime && time <= readStart + latestAfterRead;
}

std::optional<double> plausibleTime(std::optional<std::string_view> text, double readStart)
{
    if (!text)
        return std::nullopt;
    const auto parsed = timestamp(*text);
    if (!parsed || !isPlausible(*parsed, readStart))
        return std::nullopt;
    return parsed;
}

bool resultReportsFailure(
    simdjson::ondemand::parser& parser, std::string_view line, std::string_view raw, std::string& scratch)
{
    // Counts the bytes from the start of `raw` to the end of the line. With the padding behind the
    // line added, this is the readable size simdjson is told, so it parses without a copy.
    const auto available = static_cast<std::size_t>(line.data() + line.size() - raw.data());
    simdjson::ondemand::document document;
    // Content that does not parse counts as no failure. A simdjson parser serves one document at a
    // time, so `parser` must not be the one still walking the line.
    if (parser.iterate(raw.data(), raw.size(), available + simdjson::SIMDJSON_PADDING).get(document))
        return false;
    if (text(document, scratch))
        return false;
    return SessionCommandClassifier::reportsFailure(scratch);
}

double now()
{
    // The wall clock, because it is compared with timestamps written in the files; read's deadline
    // uses the steady clock, which clock changes do not move.
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

simdjson::error_code text(simdjson::ondemand::value value, std::string& into)
{
    return textOf(value, into);
}

simdjson::error_code text(simdjson::ondemand::document& document, std::string& into)
{
    return textOf(document, into);
}

// The view points into the parsed buffer and lasts only as long as those bytes. Taking the raw
// text of an object or array walks past it, so the value cannot be read again afterwards.
simdjson::error_code rawJSON(simdjson::ondemand::value value, std::string_view& into)
{
    simdjson::ondemand::json_type type;
    if (auto error = value.type().get(type))
        return error;
    switch (type) {
    case simdjson::ondemand::json_type::object: {
        simdjson::ondemand::object object;
        if (auto error = value.get_object().get(object))
            return error;
        return object.raw_json().get(into);
    }
    case simdjson::ondemand::json_type::array: {
        simdjson::ondemand::array array;
        if (auto error = value.get_array().get(array))
            return error;
        return array.raw_json().get(into);
    }
    // A string keeps its quotes and escapes here, so the result is still valid JSON to parse
    // later.
    default: {
        into = trimmedToken(value.raw_json_token());
        return simdjson::SUCCESS;
    }
    }
}

} // namespace SessionTimeLines

} // namespace ContextCore
