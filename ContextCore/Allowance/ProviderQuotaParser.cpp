/*
 * Turns three kinds of provider output into one ProviderQuotaStatus: JSON answers through codex
 * and grok, and captured terminal text through claude. The JSON readers fetch fields through small
 * lookups that yield nothing for a missing or wrongly typed value, so one odd field drops out
 * without failing the whole reading. The screen reader walks the lines in order and carries a
 * percentage from one line to a later one, so line order matters there. It matches headings
 * exactly, so escape codes have to be stripped with cleanTerminal first. Each reader returns
 * requestFailed when too little usable data remains.
 */
#include "ContextCore/Allowance/ProviderQuotaParser.h"

#include "ContextCore/Support/UnicodeText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace ContextCore::ProviderQuotaParser {

namespace {

// 2^64 and 2^63 exactly, as doubles: the first values past each range.
constexpr double twoTo64 = 18446744073709551616.0;
constexpr double twoTo63 = 9223372036854775808.0;

// Base of the other lookups. The pointer refers into the caller's JSON, so it is valid only while
// that document lives unchanged. A key holding null gives a non-null pointer, which lets callers
// tell null from absent.
const Json* member(const Json& object, const char* key)
{
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

const Json* objectMember(const Json& object, const char* key)
{
    const Json* value = member(object, key);
    return value != nullptr && value->is_object() ? value : nullptr;
}

std::optional<std::string> textMember(const Json& object, const char* key)
{
    const Json* value = member(object, key);
    if (value == nullptr || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

std::optional<bool> booleanMember(const Json& object, const char* key)
{
    const Json* value = member(object, key);
    if (value == nullptr || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

std::optional<double> numberMember(const Json& object, const char* key)
{
    const Json* value = member(object, key);
    if (value == nullptr || !value->is_number())
        return std::nullopt;
    // Integers are converted too, so 42 and 42.0 read alike; the caller still checks that the
    // value is finite.
    return value->get<double>();
}

// Changes ASCII letters only, so the bytes of multi-byte UTF-8 characters pass through untouched.
std::string lowercased(std::string text)
{
    for (auto& character : text)
        if (character >= 'A' && character <= 'Z')
            character = static_cast<char>(character - 'A' + 'a');
    return text;
}

// The two named lengths come first because the general rules would call 10080 minutes a 7-day
// window. Days are tried before hours, so 2880 gives "2-day window" and not "48-hour window"; 180
// gives "3-hour window" and 90 gives "90-minute window".
std::string durationLabel(std::uint64_t minutes)
{
    if (minutes == 300)
        return "5-hour window";
    if (minutes == 10'080)
        return "Weekly window";
    if (minutes % 1440 == 0)
        return fmt::format("{}-day window", minutes / 1440);
    if (minutes % 60 == 0)
        return fmt::format("{}-hour window", minutes / 60);
    return fmt::format("{}-minute window", minutes);
}

// Accepts plain digits with an optional fraction: "12" and "12.50" pass, while "", ".5", "5.",
// "-1" and "1e3" do not.
bool isDecimalText(const std::string& text)
{
    // ^[0-9]+(?:\.[0-9]+)?$
    const auto isDigit = [](char character) { return character >= '0' && character <= '9'; };
    std::size_t position = 0;
    while (position < text.size() && isDigit(text[position]))
        ++position;
    if (position == 0)
        return false;
    if (position == text.size())
        return true;
    if (text[position] != '.')
        return false;
    // Steps over the point first, so the final comparison can demand at least one digit after it.
    const std::size_t fractionStart = ++position;
    while (position < text.size() && isDigit(text[position]))
        ++position;
    return position > fractionStart && position == text.size();
}

// Each field is read on its own, so a malformed balance text still leaves the two flags usable.
// Returns nothing when none of the three could be read, which lets codex treat empty credits as no
// reading at all.
std::optional<ProviderCreditBalance> codexCredits(const Json* credits)
{
    if (credits == nullptr || !credits->is_object())
        return std::nullopt;
    ProviderCreditBalance balance;
    if (const auto text = textMember(*credits, "balance"); text && isDecimalText(*text))
        balance.balance = ExactDecimal::fromText(*text);
    balance.hasCredits = booleanMember(*credits, "hasCredits");
    balance.unlimited = booleanMember(*credits, "unlimited");
    if (!balance.balance && !balance.hasCredits && !balance.unlimited)
        return std::nullopt;
    return balance;
}

// Looks in both the key and the limit's own name, ignoring ASCII case; a missing name counts as
// empty text and cannot match.
bool isSpark(const std::string& key, const Json& limit)
{
    return lowercased(key).find("spark") != std::string::npos
        || lowercased(textMember(limit, "limitName").value_or("")).find("spark") != std::string::npos;
}

// The whole text must be a number: from_chars takes no leading space or plus sign, and the end
// check refuses trailing characters such as "12 USD". It does accept "inf" and "nan", so the
// caller has to test for a finite value.
std::optional<double> parsedNumber(const std::string& text)
{
    double value = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
    if (parsed.ec != std::errc {} || parsed.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<std::uint64_t> exactUInt64(const Json& value)
{
    // The unsigned test comes first because is_number_integer is also true for unsigned values,
    // and reading those as int64_t would turn anything above INT64_MAX negative.
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>();
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        return number < 0 ? std::nullopt : std::optional(static_cast<std::uint64_t>(number));
    }
    if (!value.is_number_float())
        return std::nullopt;
    const double number = value.get<double>();
    // The limit is tested with >= against 2^64 because UINT64_MAX has no exact double and would
    // round up to 2^64. Converting a double outside the target range is undefined, so every test
    // has to come before the cast.
    if (!std::isfinite(number) || std::trunc(number) != number || number < 0 || number >= twoTo64)
        return std::nullopt;
    return static_cast<std::uint64_t>(number);
}

std::optional<std::int64_t> exactInt64(const Json& value)
{
    // Unsigned values need their own upper check: 9223372036854775807 fits, and one more gives
    // nothing.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        return number > static_cast<std::uint64_t>(INT64_MAX) ? std::nullopt
                                                              : std::optional(static_cast<std::int64_t>(number));
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (!value.is_number_float())
        return std::nullopt;
    const double number = value.get<double>();
    // The bounds differ on purpose: -2^63 is exactly INT64_MIN and is allowed, while 2^63 is one
    // past INT64_MAX and is not.
    if (!std::isfinite(number) || std::trunc(number) != number || number < -twoTo63 || number >= twoTo63)
        return std::nullopt;
    return static_cast<std::int64_t>(number);
}

// Works in stages: choose the limits, read plan, windows and credits from them, refuse an empty
// result, sort, then add the reset credits. The chosen limits are held as pointers into answer, so
// nothing is copied until a field is stored.
std::expected<ProviderQuotaStatus, ProviderQuotaError> codex(const Json& answer, Instant checkedAt)
{
    const auto failed = std::unexpected(ProviderQuotaError::requestFailed("Codex"));
    // The presence of the key is enough to fail, whatever it holds, null included.
    if (member(answer, "error") != nullptr)
        return failed;
    const Json* result = objectMember(answer, "result");
    if (result == nullptr)
        return failed;

    std::vector<std::pair<std::string, const Json*>> limits;
    // The map by limit id is preferred, and the single rateLimits object is used only when that
    // map is missing or not an object. Inside the map a "codex" entry wins alone; without one, the
    // other object entries are taken in document order, minus the spark ones.
    if (const Json* byId = objectMember(*result, "rateLimitsByLimitId")) {
        if (const Json* codexLimit = objectMember(*byId, "codex")) {
            limits.emplace_back("codex", codexLimit);
        } else {
            for (const auto& [key, limit] : byId->items())
                if (limit.is_object() && !isSpark(key, limit))
                    limits.emplace_back(key, &limit);
        }
    } else if (const Json* single = objectMember(*result, "rateLimits")) {
        // The single limit is given the id "codex", so its windows get unprefixed labels and its
        // credits are read below.
        limits.emplace_back("codex", single);
    }

    ProviderQuotaStatus status;
    status.provider = "codex";
    status.status = "ready";
    status.source = "codex app-server account/rateLimits/read";
    status.checkedAt = formatISO8601(checkedAt);
    // The first limit with a text planType decides the plan.
    for (const auto& [id, limit] : limits) {
        if (auto plan = textMember(*limit, "planType")) {
            status.plan = std::move(plan);
            break;
        }
    }
    for (const auto& [limitId, limit] : limits) {
        for (const char* key : {"primary", "secondary"}) {
            const Json* window = objectMember(*limit, key);
            if (window == nullptr)
                continue;
            const auto used = numberMember(*window, "usedPercent");
            // The finite test must come before the clamp, since clamp passes NaN straight through.
            if (!used || !std::isfinite(*used))
                continue;
            ProviderQuotaWindow reading;
            const Json* duration = member(*window, "windowDurationMins");
            // A duration that is missing, fractional or negative stays absent, and the label then
            // falls back to "primary" or "secondary".
            reading.windowDurationMinutes = duration != nullptr ? exactUInt64(*duration) : std::nullopt;
            reading.label = reading.windowDurationMinutes ? durationLabel(*reading.windowDurationMinutes) : key;
            // The id joins limit and slot, as in "codex.primary", so two windows of one limit stay
            // distinct.
            reading.id = limitId + "." + key;
            // Windows of other limits carry the limit id in front, giving for example "extra ·
            // Weekly window", because several limits may share a duration.
            if (limitId != "codex")
                reading.label = limitId + " · " + reading.label;
            // Clamping first keeps both figures within 0 to 100 and summing to 100: a reported 120
            // becomes 100 used and 0 remaining.
            reading.usedPercent = std::clamp(*used, 0.0, 100.0);
            reading.remainingPercent = 100.0 - *reading.usedPercent;
            const Json* resetsAt = member(*window, "resetsAt");
            reading.resetsAtUnix = resetsAt != nullptr ? exactInt64(*resetsAt) : std::nullopt;
            status.windows.push_back(std::move(reading));
        }
    }
    // Credits are taken only from the limit with the id "codex"; other limits add windows but no
    // credits.
    for (const auto& [limitId, limit] : limits) {
        if (limitId == "codex") {
            status.credits = codexCredits(member(*limit, "credits"));
            break;
        }
    }
    // Checked before the reset credits are read, so an answer holding reset credits alone still
    // counts as failed.
    if (status.windows.empty() && !status.credits)
        return failed;
    // Known durations come first, shortest first, then the unknown ones; equal durations are
    // ordered by label. Thus 300 minutes precedes 10080, and a window without a duration comes
    // last. Presence is compared first so that the dereferences below happen only when both values
    // exist.
    std::stable_sort(status.windows.begin(), status.windows.end(), [](const auto& left, const auto& right) {
        if (left.windowDurationMinutes.has_value() != right.windowDurationMinutes.has_value())
            return left.windowDurationMinutes.has_value();
        if (left.windowDurationMinutes != right.windowDurationMinutes)
            return *left.windowDurationMinutes < *right.windowDurationMinutes;
        return left.label < right.label;
    });

    if (const Json* resetCredits = objectMember(*result, "rateLimitResetCredits")) {
        // This count is independent of the detail list below, so either can be present without the
        // other.
        if (const Json* available = member(*resetCredits, "availableCount"))
            status.resetCredits = exactUInt64(*available);
        const Json* credits = member(*resetCredits, "credits");
        // One entry that is not an object discards the whole list, leaving the detail counts
        // absent instead of too low. An empty array passes and gives two zero counts.
        const bool arrayOfObjects = credits != nullptr && credits->is_array()
            && std::all_of(credits->begin(), credits->end(), [](const Json& entry) { return entry.is_object(); });
        if (arrayOfObjects) {
            std::uint64_t detailed = 0;
            std::uint64_t withoutExpiry = 0;
            for (const auto& entry : *credits) {
                // A missing or non-text status compares unequal too, so such entries are skipped.
                if (textMember(entry, "status") != "available")
                    continue;
                ++detailed;
                const Json* expiresAt = member(entry, "expiresAt");
                // A missing expiry is unknown and counts only as a detail, whereas an explicit
                // null below means no expiry. Available entries expiring at 100, 50 and null give
                // three details, one without expiry, earliest 50 and latest 100.
                if (expiresAt == nullptr)
                    continue;
                if (expiresAt->is_null()) {
                    ++withoutExpiry;
                    continue;
                }
                // An expiry that is not a whole number in range leaves the entry counted but out
                // of the earliest and latest times.
                if (const auto expiry = exactInt64(*expiresAt)) {
                    if (!status.earliestReportedResetCreditExpiryUnix
                        || *expiry < *status.earliestReportedResetCreditExpiryUnix)
                        status.earliestReportedResetCreditExpiryUnix = expiry;
                    if (!status.latestReportedResetCreditExpiryUnix
                        || *expiry > *status.latestReportedResetCreditExpiryUnix)
                        status.latestReportedResetCreditExpiryUnix = expiry;
                }
            }
            status.resetCreditDetailsCount = detailed;
            status.resetCreditsWithoutExpiryCount = withoutExpiry;
        }
    }
    return status;
}

// Builds one usage window where a share can be found, plus a billing summary in dollars. Amounts
// are read from the nested config object, while the subscription tier and the on-demand switch sit
// on the outer billing object.
std::expected<ProviderQuotaStatus, ProviderQuotaError> grok(const Json& billing, Instant checkedAt)
{
    const auto failed = std::unexpected(ProviderQuotaError::requestFailed("Grok"));
    const Json* config = objectMember(billing, "config");
    if (config == nullptr)
        return failed;

    // Cents to dollars. The sign is kept: a negative amount is a debt, not a credit.
    const auto dollars = [config](const char* key) -> std::optional<double> {
        const Json* money = objectMember(*config, key);
        const Json* cents = money != nullptr ? member(*money, "val") : nullptr;
        // The amount may be a JSON number or numeric text: 1250 and "1250" both become 12.5
        // dollars. Anything else, or a value that is not finite, is absent.
        if (cents == nullptr)
            return std::nullopt;
        std::optional<double> value;
        if (cents->is_number())
            value = cents->get<double>();
        else if (cents->is_string())
            value = parsedNumber(cents->get<std::string>());
        if (!value || !std::isfinite(*value))
            return std::nullopt;
        return *value / 100.0;
    };

    const auto used = dollars("used");
    const auto limit = dollars("monthlyLimit");
    // A reported percentage takes precedence. Otherwise it is derived, and only with a positive
    // limit, which avoids dividing by zero: 15 dollars used of 60 gives 25 percent.
    std::optional<double> share = numberMember(*config, "creditUsagePercent");
    if (!share && used && limit && *limit > 0)
        share = *used / *limit * 100.0;

    const Json* period = objectMember(*config, "currentPeriod");
    const auto fromPeriod
        = [period](const char* key) { return period != nullptr ? textMember(*period, key) : std::nullopt; };
    // Each period field is looked up in currentPeriod first, then start and end fall back to the
    // billingPeriod keys; the type has no fallback.
    auto periodEnd = fromPeriod("end");
    if (!periodEnd)
        periodEnd = textMember(*config, "billingPeriodEnd");
    auto periodType = fromPeriod("type");
    auto periodStart = fromPeriod("start");
    if (!periodStart)
        periodStart = textMember(*config, "billingPeriodStart");

    ProviderQuotaStatus status;
    status.provider = "grok";
    status.status = "ready";
    status.source = "Grok CLI ACP x.ai/billing";
    status.checkedAt = formatISO8601(checkedAt);
    status.plan = textMember(billing, "subscription_tier");
    if (share && std::isfinite(*share)) {
        ProviderQuotaWindow window;
        window.id = "grok.allowance";
        // The type is matched by a case-sensitive substring, so the word may sit inside a longer
        // constant; a missing or different type gives the neutral label.
        if (periodType && periodType->find("WEEKLY") != std::string::npos)
            window.label = "Weekly window";
        else if (periodType && periodType->find("MONTHLY") != std::string::npos)
            window.label = "Monthly window";
        else
            window.label = "Usage window";
        const double usedShare = std::clamp(*share, 0.0, 100.0);
        window.usedPercent = usedShare;
        window.remainingPercent = 100.0 - usedShare;
        // There are two ways to have no time: no end text at all, or text that did not parse. In
        // the second case the raw text is shown as the reset description, so it is not lost.
        const auto end = periodEnd ? std::optional(parseISO8601(*periodEnd)) : std::nullopt;
        if (end && *end)
            window.resetsAtUnix = std::chrono::duration_cast<std::chrono::seconds>((*end)->time_since_epoch()).count();
        else
            window.resetDescription = periodEnd;
        status.windows.push_back(std::move(window));
    }

    GrokBillingSummary summary;
    summary.prepaidUSD = dollars("prepaidBalance");
    summary.onDemandEnabled = booleanMember(billing, "on_demand_enabled");
    summary.onDemandUsedUSD = dollars("onDemandUsed");
    summary.onDemandCapUSD = dollars("onDemandCap");
    summary.unifiedBilling = booleanMember(*config, "isUnifiedBillingUser");
    // Included amounts, period fields and the unified billing flag do not count as a reading by
    // themselves; without a window or one of these four values the answer fails.
    if (status.windows.empty() && !summary.prepaidUSD && !summary.onDemandEnabled && !summary.onDemandUsedUSD
        && !summary.onDemandCapUSD)
        return failed;
    // The period texts are moved only now because the window above still needed the type and the
    // end.
    summary.periodStart = std::move(periodStart);
    summary.periodEnd = std::move(periodEnd);
    summary.periodType = std::move(periodType);
    summary.includedUsedUSD = used;
    summary.includedLimitUSD = limit;
    status.grokBilling = std::move(summary);
    return status;
}

namespace {

// UTF-8 continuation bytes have the top bits 10, so masking with 0xC0 leaves 0x80.
bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Cursor movement and erasing: what separates two pieces of text on the screen.
bool breaksLine(char final)
{
    // Colour changes end in 'm', which is not in this set, so a word whose colour changes midway
    // stays in one piece.
    return std::string_view("ABEFGHJKdf").find(final) != std::string_view::npos;
}

// Splits on ASCII line ends and on the UTF-8 forms of U+0085, U+2028 and U+2029. A carriage return
// followed by a newline yields an extra empty line, and the last line is added even when empty, so
// empty text gives one empty line.
std::vector<std::string> screenLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t at = 0; at < text.size();) {
        const char byte = text[at];
        std::size_t breakLength = 0;
        if (byte == '\n' || byte == '\r' || byte == '\v' || byte == '\f')
            breakLength = 1;
        else if (text.substr(at, 2) == "\xC2\x85")
            breakLength = 2;
        else if (text.substr(at, 3) == "\xE2\x80\xA8" || text.substr(at, 3) == "\xE2\x80\xA9")
            breakLength = 3;
        if (breakLength > 0) {
            lines.push_back(std::move(line));
            // A moved-from string has an unspecified value, so it is cleared before being filled
            // again.
            line.clear();
            at += breakLength;
        } else {
            line.push_back(byte);
            ++at;
        }
    }
    lines.push_back(std::move(line));
    return lines;
}

// Keeps empty fields and returns at least one field, even for empty text. The views point into the
// caller's text. The separator must not be empty, or the loop would make no progress.
std::vector<std::string_view> splitAt(std::string_view text, std::string_view separator)
{
    std::vector<std::string_view> fields;
    while (true) {
        const auto found = text.find(separator);
        fields.push_back(text.substr(0, found));
        if (found == std::string_view::npos)
            return fields;
        text.remove_prefix(found + separator.size());
    }
}

// Runs of spaces give empty fields in splitAt; dropping them here makes "42%   used" two words.
std::vector<std::string_view> words(std::string_view text)
{
    std::vector<std::string_view> result;
    for (const auto field : splitAt(text, " ")) {
        if (!field.empty())
            result.push_back(field);
    }
    return result;
}

// Same whole-text rule as parsedNumber but for a view, and empty text is refused.
std::optional<double> readNumber(std::string_view text)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The section of the usage screen that a percentage line belongs to; none applies until the first
// heading is seen.
enum class ScreenBlock { none, session, week, credits, model };

} // namespace

// Copies well-formed sequences unchanged and puts U+FFFD in place of each broken one. The bytes E2
// 80 followed by "b" become one replacement and "b", because the stray 80 is skipped along with
// its lead byte.
std::string repairedUTF8(std::string_view bytes)
{
    std::string result;
    result.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        if (const auto length = UnicodeText::wellFormedSequenceLength(bytes, at)) {
            result.append(bytes.substr(at, length));
            at += length;
            continue;
        }
        result.append("\xEF\xBF\xBD");
        // One replacement for the lead byte and the continuation bytes that followed it.
        ++at;
        while (at < bytes.size() && isContinuation(static_cast<unsigned char>(bytes[at])))
            ++at;
    }
    return result;
}

// Removes terminal control codes but keeps tabs and line breaks. Carriage returns and cursor moves
// become newlines, so pieces drawn at different places on the screen do not run together. An
// escape sequence cut off by the end of the input ends the scan and is dropped.
std::string cleanTerminal(std::string_view raw)
{
    std::string out;
    out.reserve(raw.size());
    // The unsigned cast matters: where char is signed, bytes from 0x80 up would be negative and be
    // dropped as control characters.
    const auto byteAt = [&](std::size_t at) { return static_cast<unsigned char>(raw[at]); };
    std::size_t at = 0;
    while (at < raw.size()) {
        const unsigned char byte = byteAt(at);
        if (byte == '\t' || byte == '\n') {
            out.push_back(static_cast<char>(byte));
            ++at;
        } else if (byte == '\r') {
            out.push_back('\n');
            ++at;
        } else if (byte == 0x1B) {
            if (at + 1 >= raw.size())
                break;
            const unsigned char next = byteAt(at + 1);
            std::size_t end = at + 2;
            if (next == '[') {
                // A control sequence runs through its parameters up to a final byte between 64 and
                // 126.
                while (end < raw.size() && (byteAt(end) < 64 || byteAt(end) > 126))
                    ++end;
                if (end >= raw.size())
                    break;
                // At most one break is added for a run of moves: "Current session", a move ending
                // in 'H', then "42% used" gives two lines with no blank one between.
                if (breaksLine(raw[end]) && (out.empty() || out.back() != '\n'))
                    out.push_back('\n');
                at = end + 1;
            } else if (next == ']') {
                // An operating system command, such as setting the title, ends either at BEL, one
                // byte, or at ESC and backslash, two bytes; the skip below depends on which was
                // found.
                while (end < raw.size() && byteAt(end) != 7
                    && !(byteAt(end) == 0x1B && end + 1 < raw.size() && raw[end + 1] == '\\'))
                    ++end;
                if (end >= raw.size())
                    break;
                at = end + (byteAt(end) == 7 ? 1 : 2);
            } else if (next >= 0x20 && next <= 0x2F) {
                // Character-set selection and the like ("ESC ( B"): intermediates, then one final
                // byte. Dropping only two bytes would glue the final byte to the next word.
                while (end < raw.size() && byteAt(end) >= 0x20 && byteAt(end) <= 0x2F)
                    ++end;
                if (end >= raw.size())
                    break;
                at = byteAt(end) >= 0x30 && byteAt(end) <= 0x7E ? end + 1 : end;
            } else {
                at += 2;
            }
        } else if (byte < 32) {
            ++at;
        } else {
            out.push_back(static_cast<char>(byte));
            ++at;
        }
    }
    // Repair comes last because dropping control bytes can bring together bytes that were apart in
    // the input.
    return repairedUTF8(out);
}

// Reads the count from lines with one of three known openings, so a similar phrase elsewhere on
// the screen is ignored. "Limits reset · 2 resets left" gives 2, and "no resets left" gives 0,
// which differs from the absent result for an unrelated line.
std::optional<std::uint64_t> claudeResetCount(std::string_view line)
{
    if (!line.starts_with("/limit-reset to refill your limits · ") && !line.starts_with("Reset used · ")
        && !line.starts_with("Limits reset · "))
        return std::nullopt;
    for (const auto field : splitAt(line, " · ")) {
        if (field == "no resets left")
            return 0;
        const auto pieces = words(field);
        // The field must be exactly three words with an all-digit first one; words returns no
        // empty piece, so there is at least one digit.
        if (pieces.size() != 3 || pieces[2] != "left" || (pieces[1] != "reset" && pieces[1] != "resets")
            || !std::ranges::all_of(pieces[0], [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        std::uint64_t count = 0;
        const auto [end, error] = std::from_chars(pieces[0].data(), pieces[0].data() + pieces[0].size(), count);
        // A number too large for 64 bits fails here, and the search goes on to the next field.
        if (error == std::errc() && end == pieces[0].data() + pieces[0].size())
            return count;
    }
    return std::nullopt;
}

// Runs as a small state machine: a heading selects a block, a line ending in "used" stores a
// percentage, and a later "Resets" or amount line turns the two into a window or credits. Both the
// session and the all-models week must be found, or the reading fails.
std::expected<ProviderQuotaStatus, ProviderQuotaError> claude(std::string_view screen, Instant checkedAt)
{
    std::vector<ProviderQuotaWindow> windows;
    std::optional<std::string> plan;
    std::optional<std::uint64_t> resetCount;
    std::optional<ProviderCreditBalance> credits;
    ScreenBlock block = ScreenBlock::none;
    std::string model;
    double used = 0;
    bool usedSeen = false;

    for (const auto& rawLine : screenLines(screen)) {
        const std::string line = UnicodeText::trimSpaces(rawLine);
        // A later match replaces an earlier one, so the last count on the screen wins, while the
        // plan below keeps its first match.
        if (const auto count = claudeResetCount(line))
            resetCount = count;
        if (!plan && line.find(" · Claude ") != std::string::npos) {
            const auto fields = splitAt(line, " · ");
            // The plan is the second field of the line, so "Name · Claude Plan · more" gives
            // "Claude Plan".
            if (fields.size() >= 2)
                plan = std::string(fields[1]);
        }

        const std::string_view view(line);
        std::optional<ScreenBlock> heading;
        if (view == "Current session")
            heading = ScreenBlock::session;
        else if (view == "Current week (all models)")
            heading = ScreenBlock::week;
        else if (view == "Usage credits")
            heading = ScreenBlock::credits;
        else if (view.starts_with("Current week (")) {
            heading = ScreenBlock::model;
            // The name is what follows the parenthesis, without the closing one.
            const auto rest = view.substr(std::string_view("Current week (").size());
            model = std::string(rest.substr(0, rest.empty() ? 0 : rest.size() - 1));
        }
        // A new heading drops any pending percentage, so a value left over from one block cannot
        // be reported under the next.
        if (heading) {
            block = *heading;
            used = 0;
            usedSeen = false;
            continue;
        }

        if (view.ends_with("used")) {
            const auto pieces = words(view);
            const auto percent
                = std::ranges::find_if(pieces, [](std::string_view piece) { return piece.ends_with('%'); });
            if (percent != pieces.end()) {
                const auto number = readNumber(percent->substr(0, percent->size() - 1));
                // A percentage that cannot be read falls through to the checks below and leaves
                // the earlier state as it was.
                if (number && std::isfinite(*number)) {
                    used = std::clamp(*number, 0.0, 100.0);
                    usedSeen = true;
                    continue;
                }
            }
        }

        if (view.starts_with("Resets ") && usedSeen) {
            std::optional<ProviderQuotaWindow> window;
            if (block == ScreenBlock::session)
                window = ProviderQuotaWindow {"current", "Current window", used, 100 - used, {}, {}, {}};
            else if (block == ScreenBlock::week)
                window = ProviderQuotaWindow {"weekly", "Weekly window", used, 100 - used, {}, {}, {}};
            else if (block == ScreenBlock::model) {
                // The id is built from the model name: "Some Name" gives "weekly_model_some_name",
                // labelled "Some Name weekly window".
                std::string id = "weekly_model_" + UnicodeText::lowercased(model);
                std::ranges::replace(id, ' ', '_');
                window = ProviderQuotaWindow {std::move(id), model + " weekly window", used, 100 - used, {}, {}, {}};
            }
            if (window) {
                window->resetDescription = std::string(view.substr(7));
                // A screen that was redrawn may show a block twice; the later reading replaces the
                // earlier one with the same id, so ids stay unique.
                const auto existing
                    = std::ranges::find_if(windows, [&](const ProviderQuotaWindow& w) { return w.id == window->id; });
                if (existing != windows.end())
                    *existing = std::move(*window);
                else
                    windows.push_back(std::move(*window));
            }
            // The percentage is spent even when the block makes no window, so credit amounts have
            // to appear before any "Resets" line of their block.
            used = 0;
            usedSeen = false;
            continue;
        }

        // Text from " spent" on is cut away, then both sides are reduced to digits and points:
        // "$3.50 / $20.00 spent" gives 3.5 and 20. A side that does not form a number is left
        // absent.
        if (block == ScreenBlock::credits && usedSeen && view.find(" / $") != std::string_view::npos) {
            const auto spent = view.find(" spent");
            const auto parts = splitAt(view.substr(0, spent), " / ");
            if (parts.size() == 2) {
                const auto amount = [](std::string_view part) {
                    std::string kept;
                    for (const char c : part) {
                        if ((c >= '0' && c <= '9') || c == '.')
                            kept.push_back(c);
                    }
                    return readNumber(kept);
                };
                credits = ProviderCreditBalance {100 - used, amount(parts[0]), amount(parts[1]), {}, {}, {}};
                used = 0;
                usedSeen = false;
            }
        }
    }

    const auto has = [&](std::string_view id) {
        return std::ranges::any_of(windows, [&](const ProviderQuotaWindow& window) { return window.id == id; });
    };
    if (!has("current") || !has("weekly"))
        return std::unexpected(ProviderQuotaError::requestFailed("Claude"));
    // Session first, week second, models last in order of id, whatever order the screen had.
    const auto rank = [](const ProviderQuotaWindow& window) {
        return window.id == "current" ? 0 : window.id == "weekly" ? 1 : 2;
    };
    std::ranges::stable_sort(windows, [&](const ProviderQuotaWindow& a, const ProviderQuotaWindow& b) {
        if (rank(a) != rank(b))
            return rank(a) < rank(b);
        return rank(a) == 2 && a.id < b.id;
    });

    ProviderQuotaStatus status;
    status.provider = "claude";
    status.status = "ready";
    status.source = "Claude Code /usage";
    status.checkedAt = formatISO8601(checkedAt);
    status.plan = std::move(plan);
    status.windows = std::move(windows);
    status.credits = std::move(credits);
    status.resetCredits = resetCount;
    return status;
}

} // namespace ContextCore::ProviderQuotaParser
