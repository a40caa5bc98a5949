#pragma once

#include "ContextCore/Analysis/SkillActivitySnapshot.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ContextCore {

// Budgets of one scan, shared by all agents: what one agent uses is gone for the next.
struct SkillActivityLimits {
    std::int64_t maximumFiles = 12'000;
    std::int64_t maximumBytes = 20'000'000'000;
    double maximumSeconds = 90;
    std::int64_t maximumLineBytes = 8'000'000; // newline included
    // Signs of use kept per scan; a line can name thousands of distinct skills, so this is bounded too.
    std::int64_t maximumObservations = 1'000'000;

    friend bool operator==(const SkillActivityLimits&, const SkillActivityLimits&) = default;
};

// Reads the five agents' local session logs for signs that a skill was used. Never changes a file,
// never reads through a symbolic link, never keeps prompt or response text.
class SkillActivityHistory {
public:
    using Limits = SkillActivityLimits;
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // `clock` (steady_clock::now when empty) lets tests place the deadline exactly.
    explicit SkillActivityHistory(std::filesystem::path home, Limits limits = {}, Clock clock = {});

    const std::filesystem::path& home() const { return home_; }
    const Limits& limits() const { return limits_; }

    // Never fails: every problem becomes a count and a note in that agent's coverage entry. The
    // snapshot always holds five coverage entries: codex, claude, cursor, devin, grok.
    SkillActivitySnapshot scan(std::stop_token stop = {}) const;

    // The pieces the readers share, public for their tests.

    // (path, skill folder name) for each ".../skills/<name>/SKILL.md" path in the text, letter case
    // ignored. Paths over 4096 bytes are dropped; a path component never ends in a space, so two
    // paths separated by a space stay two paths.
    static std::vector<std::pair<std::string, std::string>> skillPaths(std::string_view text);
    // The last non-empty ":"-piece, when it is at most 120 bytes.
    static std::optional<std::string> skillName(std::optional<std::string_view> text);
    // "$name" mentions, without duplicates, in order of first appearance.
    static std::vector<std::string> dollarMentions(std::string_view text);
    // Names inside "<command-name>" elements, in order, duplicates included.
    static std::vector<std::string> slashCommands(std::string_view text);
    // A text of 10 or more characters with "-" fifth gives its first ten; a number is seconds since
    // 1970, taken in UTC; anything else gives the empty text.
    static std::string dayFromText(std::string_view text);
    static std::string dayFromSeconds(double seconds);

private:
    std::filesystem::path home_;
    Limits limits_;
    Clock clock_;
};

} // namespace ContextCore
