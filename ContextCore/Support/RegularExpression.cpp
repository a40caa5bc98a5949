#include "ContextCore/Support/RegularExpression.h"

#include "ContextCore/Support/UnicodeText.h"

#include <fmt/format.h>
#include <pcre2.h>

#include <algorithm>

namespace ContextCore {

namespace {

constexpr std::size_t jitStackStartBytes = 32 * 1024;
constexpr std::size_t jitStackMaxBytes = 4 * 1024 * 1024;

// A JIT stack must not be used by two matches at once, so each thread gets its own; the stack's
// memory is reserved up front but only touched as a match needs it.
struct ThreadJitStack {
    pcre2_jit_stack* stack = pcre2_jit_stack_create(jitStackStartBytes, jitStackMaxBytes, nullptr);
    ~ThreadJitStack()
    {
        if (stack)
            pcre2_jit_stack_free(stack);
    }
};

pcre2_jit_stack* threadJitStack(void*)
{
    // Without a stack PCRE2 falls back to a small one on the machine stack, still bounded.
    thread_local ThreadJitStack holder;
    return holder.stack;
}

std::string pcreMessage(int code)
{
    PCRE2_UCHAR buffer[256];
    const int length = pcre2_get_error_message(code, buffer, sizeof buffer);
    if (length < 0)
        return fmt::format("PCRE2 error {}", code);
    return std::string(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

RegularExpressionError matchError(int code)
{
    switch (code) {
    case PCRE2_ERROR_MATCHLIMIT:
    case PCRE2_ERROR_DEPTHLIMIT:
    case PCRE2_ERROR_HEAPLIMIT:
    case PCRE2_ERROR_JIT_STACKLIMIT:
        return {RegularExpressionError::Kind::limitReached, 0, code, pcreMessage(code)};
    default:
        return {RegularExpressionError::Kind::matchFailed, 0, code, pcreMessage(code)};
    }
}

struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
using MatchData = std::unique_ptr<pcre2_match_data, MatchDataDeleter>;

bool isContinuationByte(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

} // namespace

std::string errorDescription(const RegularExpressionError& error)
{
    using Kind = RegularExpressionError::Kind;
    switch (error.kind) {
    case Kind::invalidPattern:
        return fmt::format("The regular expression is invalid at offset {}: {}.", error.offset, error.detail);
    case Kind::invalidSubject:
        return "The text is not valid UTF-8, so the regular expression was not applied.";
    case Kind::invalidStart:
        return fmt::format("The search cannot start at byte {}: it is not the start of a character.", error.offset);
    case Kind::limitReached:
        return "The regular expression needed too much work on this text and was stopped.";
    case Kind::matchFailed:
        return fmt::format("The regular expression could not be applied: {}.", error.detail);
    }
    return "The regular expression failed.";
}

std::optional<RegexCapture> RegexMatch::group(std::size_t index) const
{
    if (index >= groups.size())
        return std::nullopt;
    return groups[index];
}

std::optional<RegexCapture> RegexMatch::named(std::string_view name) const
{
    const auto found = std::ranges::find(names, name, &RegexGroupName::name);
    if (found == names.end())
        return std::nullopt;
    return group(found->index);
}

struct RegularExpression::Compiled {
    std::string pattern;
    pcre2_code* code = nullptr;
    pcre2_match_context* context = nullptr;
    std::size_t captureCount = 0;
    std::vector<RegexGroupName> names;

    Compiled() = default;
    Compiled(const Compiled&) = delete;
    Compiled& operator=(const Compiled&) = delete;
    ~Compiled()
    {
        pcre2_match_context_free(context);
        pcre2_code_free(code);
    }

    // One pcre2_match call. The subject was checked for UTF-8 once by the caller, so PCRE2 need not
    // check it again on every step of an iteration.
    int run(std::string_view subject, std::size_t start, std::uint32_t flags, pcre2_match_data* data) const
    {
        // PCRE2 10.42 wants a real pointer even for an empty subject.
        const auto* bytes = reinterpret_cast<PCRE2_SPTR>(subject.empty() ? "" : subject.data());
        flags |= PCRE2_NO_UTF_CHECK;
        int result = pcre2_match(code, bytes, subject.size(), start, flags, data, context);
        // The interpreter keeps its backtracking on the heap within the depth and heap limits, so a
        // pattern too deep for the JIT stack still gets an answer.
        if (result == PCRE2_ERROR_JIT_STACKLIMIT)
            result = pcre2_match(code, bytes, subject.size(), start, flags | PCRE2_NO_JIT, data, context);
        // \K inside a look-around could end a match before its start; PCRE2 refuses such patterns by
        // default, and the callers rely on an ordered whole match.
        const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(data);
        if (result >= 0 && vector[1] < vector[0])
            return PCRE2_ERROR_INTERNAL;
        return result;
    }

    RegexMatch extract(std::string_view subject, pcre2_match_data* data, int result) const
    {
        const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(data);
        RegexMatch match;
        match.groups.reserve(captureCount + 1);
        for (std::size_t index = 0; index <= captureCount; ++index) {
            const PCRE2_SIZE begin = vector[2 * index];
            const PCRE2_SIZE end = vector[2 * index + 1];
            if (static_cast<int>(index) >= result || begin == PCRE2_UNSET || end < begin) {
                match.groups.emplace_back(std::nullopt);
                continue;
            }
            match.groups.emplace_back(RegexCapture {begin, std::string(subject.substr(begin, end - begin))});
        }
        match.names = names;
        return match;
    }

    MatchData matchData() const { return MatchData(pcre2_match_data_create_from_pattern(code, nullptr)); }
};

RegularExpression::RegularExpression(std::shared_ptr<const Compiled> compiled)
    : compiled_(std::move(compiled))
{
}

std::expected<RegularExpression, RegularExpressionError> RegularExpression::compile(
    std::string_view pattern, RegexOptions options, RegexLimits limits)
{
    // \C could split a character and break the UTF-8 guarantees the matcher relies on.
    std::uint32_t flags = PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY | PCRE2_NEVER_BACKSLASH_C;
    if (hasOption(options, RegexOptions::caseInsensitive))
        flags |= PCRE2_CASELESS;
    if (hasOption(options, RegexOptions::multiline))
        flags |= PCRE2_MULTILINE;
    if (hasOption(options, RegexOptions::dotAll))
        flags |= PCRE2_DOTALL;

    auto compiled = std::make_shared<Compiled>();
    compiled->pattern = std::string(pattern);
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    compiled->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(compiled->pattern.c_str()), compiled->pattern.size(),
        flags, &errorCode, &errorOffset, nullptr);
    if (!compiled->code)
        return std::unexpected(RegularExpressionError {
            RegularExpressionError::Kind::invalidPattern, errorOffset, errorCode, pcreMessage(errorCode)});

    // A JIT failure (no JIT on this machine, out of executable memory) leaves the interpreter, which
    // gives the same answers.
    if (!hasOption(options, RegexOptions::interpreterOnly))
        pcre2_jit_compile(compiled->code, PCRE2_JIT_COMPLETE);

    compiled->context = pcre2_match_context_create(nullptr);
    if (!compiled->context)
        return std::unexpected(RegularExpressionError {
            RegularExpressionError::Kind::matchFailed, 0, PCRE2_ERROR_NOMEMORY, pcreMessage(PCRE2_ERROR_NOMEMORY)});
    pcre2_set_match_limit(compiled->context, limits.matchLimit);
    pcre2_set_depth_limit(compiled->context, limits.depthLimit);
    pcre2_set_heap_limit(compiled->context, limits.heapLimitKiB);
    // The callback hands each calling thread its own stack, so the context itself is shared read-only.
    pcre2_jit_stack_assign(compiled->context, threadJitStack, nullptr);

    std::uint32_t captureCount = 0;
    pcre2_pattern_info(compiled->code, PCRE2_INFO_CAPTURECOUNT, &captureCount);
    compiled->captureCount = captureCount;

    // The name table: entries of a fixed size, each the group number in two big-endian bytes and
    // then the zero-terminated name.
    std::uint32_t nameCount = 0;
    std::uint32_t entrySize = 0;
    PCRE2_SPTR table = nullptr;
    pcre2_pattern_info(compiled->code, PCRE2_INFO_NAMECOUNT, &nameCount);
    pcre2_pattern_info(compiled->code, PCRE2_INFO_NAMEENTRYSIZE, &entrySize);
    pcre2_pattern_info(compiled->code, PCRE2_INFO_NAMETABLE, &table);
    for (std::uint32_t entry = 0; entry < nameCount && table; ++entry) {
        const PCRE2_SPTR row = table + static_cast<std::size_t>(entry) * entrySize;
        const std::size_t index = (static_cast<std::size_t>(row[0]) << 8) | row[1];
        compiled->names.push_back(RegexGroupName {std::string(reinterpret_cast<const char*>(row + 2)), index});
    }

    return RegularExpression(std::move(compiled));
}

const std::string& RegularExpression::pattern() const
{
    return compiled_->pattern;
}

std::size_t RegularExpression::captureCount() const
{
    return compiled_->captureCount;
}

std::expected<bool, RegularExpressionError> RegularExpression::matches(std::string_view subject) const
{
    if (!UnicodeText::isValidUTF8(subject))
        return std::unexpected(RegularExpressionError {RegularExpressionError::Kind::invalidSubject, 0, 0, {}});
    const MatchData data = compiled_->matchData();
    if (!data)
        return std::unexpected(matchError(PCRE2_ERROR_NOMEMORY));
    const int result = compiled_->run(subject, 0, 0, data.get());
    if (result == PCRE2_ERROR_NOMATCH)
        return false;
    if (result < 0)
        return std::unexpected(matchError(result));
    return true;
}

std::expected<std::optional<RegexMatch>, RegularExpressionError> RegularExpression::firstMatch(
    std::string_view subject, std::size_t start) const
{
    if (!UnicodeText::isValidUTF8(subject))
        return std::unexpected(RegularExpressionError {RegularExpressionError::Kind::invalidSubject, 0, 0, {}});
    if (start > subject.size() || (start < subject.size() && isContinuationByte(subject[start])))
        return std::unexpected(RegularExpressionError {RegularExpressionError::Kind::invalidStart, start, 0, {}});

    const MatchData data = compiled_->matchData();
    if (!data)
        return std::unexpected(matchError(PCRE2_ERROR_NOMEMORY));
    const int result = compiled_->run(subject, start, 0, data.get());
    if (result == PCRE2_ERROR_NOMATCH)
        return std::optional<RegexMatch>();
    if (result < 0)
        return std::unexpected(matchError(result));
    return compiled_->extract(subject, data.get(), result);
}

std::expected<std::vector<RegexMatch>, RegularExpressionError> RegularExpression::allMatches(
    std::string_view subject) const
{
    if (!UnicodeText::isValidUTF8(subject))
        return std::unexpected(RegularExpressionError {RegularExpressionError::Kind::invalidSubject, 0, 0, {}});

    const MatchData data = compiled_->matchData();
    if (!data)
        return std::unexpected(matchError(PCRE2_ERROR_NOMEMORY));

    std::vector<RegexMatch> found;
    std::size_t offset = 0;
    std::uint32_t flags = 0;
    while (offset <= subject.size()) {
        const int result = compiled_->run(subject, offset, flags, data.get());
        if (result == PCRE2_ERROR_NOMATCH)
            break;
        if (result < 0)
            return std::unexpected(matchError(result));
        RegexMatch match = compiled_->extract(subject, data.get(), result);
        const std::size_t begin = match.whole().offset;
        const std::size_t end = begin + match.whole().text.size();
        found.push_back(std::move(match));
        // PCRE2 itself steps over the character after an empty match (a whole UTF-8 sequence), so
        // every round either moves forward or forbids the empty match that stopped it.
        flags = end == begin ? PCRE2_NOTEMPTY_ATSTART : 0;
        offset = end;
    }
    return found;
}

std::expected<std::string, RegularExpressionError> RegularExpression::replaceAll(
    std::string_view subject, std::string_view replacement) const
{
    auto found = allMatches(subject);
    if (!found)
        return std::unexpected(found.error());
    std::string result;
    result.reserve(subject.size());
    std::size_t copied = 0;
    for (const RegexMatch& match : *found) {
        const RegexCapture& whole = match.whole();
        result.append(subject.substr(copied, whole.offset - copied));
        result.append(replacement);
        copied = whole.offset + whole.text.size();
    }
    result.append(subject.substr(copied));
    return result;
}

} // namespace ContextCore
