#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ContextCore {

// Compile flags. Every pattern is compiled in UTF mode with Unicode properties (\w, \d, \b and
// case folding follow Unicode) and `$` matches only at the very end of the subject, never before a
// final line break, unless `multiline` is given.
enum class RegexOptions : std::uint32_t {
    none = 0,
    caseInsensitive = 1u << 0,
    multiline = 1u << 1, // ^ and $ also match at line breaks inside the subject
    dotAll = 1u << 2, // . also matches a line break
    interpreterOnly = 1u << 3, // skip the JIT compiler (the limits then apply as depth and heap)
};

constexpr RegexOptions operator|(RegexOptions a, RegexOptions b)
{
    return static_cast<RegexOptions>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}

constexpr bool hasOption(RegexOptions set, RegexOptions flag)
{
    return (static_cast<std::uint32_t>(set) & static_cast<std::uint32_t>(flag)) != 0;
}

// Bounds on one match call, so a pattern that backtracks catastrophically on hostile text stops with
// `limitReached` instead of running for ages. PCRE2 counts the match limit afresh at each starting
// position, so it stops exponential blow-ups; a pattern that is merely quadratic in the line length
// is bounded by the line length times the limit, and the callers bound their lines. The depth and
// heap limits bound the interpreter's memory. The JIT runs on a per-thread stack of at most 4 MiB;
// when that is too small the call is retried on the interpreter under the depth and heap limits.
struct RegexLimits {
    std::uint32_t matchLimit = 10'000'000;
    std::uint32_t depthLimit = 200'000;
    std::uint32_t heapLimitKiB = 64 * 1024;

    friend bool operator==(const RegexLimits&, const RegexLimits&) = default;
};

struct RegularExpressionError {
    enum class Kind {
        invalidPattern, // did not compile; offset is the byte in the pattern where it failed
        invalidSubject, // the subject is not well-formed UTF-8
        invalidStart, // the start offset is past the end or inside a character
        limitReached, // a match, depth or heap limit stopped the search
        matchFailed, // any other failure inside the matcher (out of memory and the like)
    };

    Kind kind = Kind::invalidPattern;
    std::size_t offset = 0;
    int code = 0; // the PCRE2 error code
    std::string detail; // PCRE2's own text for the code

    friend bool operator==(const RegularExpressionError&, const RegularExpressionError&) = default;
};

std::string errorDescription(const RegularExpressionError& error);

// One capture group's part of the subject.
struct RegexCapture {
    std::size_t offset = 0; // byte offset in the subject
    std::string text;

    friend bool operator==(const RegexCapture&, const RegexCapture&) = default;
};

struct RegexGroupName {
    std::string name;
    std::size_t index = 0;

    friend bool operator==(const RegexGroupName&, const RegexGroupName&) = default;
};

struct RegexMatch {
    // Group 0 is the whole match; a group that took no part in the match is empty (which is not the
    // same as a group that matched empty text).
    std::vector<std::optional<RegexCapture>> groups;
    std::vector<RegexGroupName> names;

    const RegexCapture& whole() const { return *groups.front(); }
    std::optional<RegexCapture> group(std::size_t index) const;
    std::optional<RegexCapture> named(std::string_view name) const;

    friend bool operator==(const RegexMatch&, const RegexMatch&) = default;
};

// A compiled PCRE2 pattern. Copies share the compiled code, which is never changed after
// compilation, and every call brings its own match data, so one value can be used from many
// threads at once.
class RegularExpression {
public:
    static std::expected<RegularExpression, RegularExpressionError> compile(
        std::string_view pattern, RegexOptions options = RegexOptions::none, RegexLimits limits = {});

    const std::string& pattern() const;
    std::size_t captureCount() const;

    // True when the pattern matches somewhere in the subject, false when it does not; a limit that
    // stops the search is the error kind limitReached, never a quiet false.
    std::expected<bool, RegularExpressionError> matches(std::string_view subject) const;

    // The leftmost match at or after the byte offset `start` (which must be at a character
    // boundary); look-behinds still see the text before `start`. Each call checks the whole subject
    // for UTF-8, so walk every match with allMatches rather than calling this in a loop.
    std::expected<std::optional<RegexMatch>, RegularExpressionError> firstMatch(
        std::string_view subject, std::size_t start = 0) const;

    // Every non-overlapping match from left to right. After an empty match the search resumes at the
    // same place but may not match empty there again, so "x*" over "aé" gives three empty matches, at
    // bytes 0, 1 and 3. When a limit stops any step the whole call fails.
    std::expected<std::vector<RegexMatch>, RegularExpressionError> allMatches(std::string_view subject) const;

    // Replaces every match (as allMatches finds them) by `replacement`, inserted literally: "$1",
    // "\1" and "${name}" are plain text here, never references to groups.
    std::expected<std::string, RegularExpressionError> replaceAll(
        std::string_view subject, std::string_view replacement) const;

private:
    struct Compiled;
    explicit RegularExpression(std::shared_ptr<const Compiled> compiled);

    std::shared_ptr<const Compiled> compiled_;
};

} // namespace ContextCore
