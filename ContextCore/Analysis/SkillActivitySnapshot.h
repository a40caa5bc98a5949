#pragma once

#include "ContextCore/Skills/AgentRuntime.h"
#include "ContextCore/Support/ISO8601.h"
#include "ContextCore/Support/RawValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ContextCore {

// The kinds of sign that a skill was used. The raw values are the stored form.
enum class SkillActivityEvidence {
    toolCall,
    fileRead,
    pathReference,
    slashCommand,
    explicitMention,
};

template <> struct RawValueTable<SkillActivityEvidence> {
    static constexpr std::array entries {
        std::pair {SkillActivityEvidence::toolCall, std::string_view("Skill tool call")},
        std::pair {SkillActivityEvidence::fileRead, std::string_view("Skill file read")},
        std::pair {SkillActivityEvidence::pathReference, std::string_view("Skill path in a tool call")},
        std::pair {SkillActivityEvidence::slashCommand, std::string_view("Slash command")},
        std::pair {SkillActivityEvidence::explicitMention, std::string_view("Explicit $skill mention")},
    };
};

// One sign of use. Never holds prompt or response text: only where and when a skill showed up.
struct SkillActivityObservation {
    std::string name; // as the log gives it; may carry a prefix ending in a colon
    AgentRuntime runtime = AgentRuntime::codex;
    SkillActivityEvidence evidence = SkillActivityEvidence::toolCall;
    std::string session;
    std::string day; // local calendar day, "yyyy-MM-dd"; may be empty
    std::optional<std::string> project;
    std::optional<std::string> skillPath;
    bool failed = false; // meaningful for tool calls

    friend bool operator==(const SkillActivityObservation&, const SkillActivityObservation&) = default;
};

// What one scan covered for one runtime.
struct SkillActivityCoverage {
    AgentRuntime runtime = AgentRuntime::codex;
    std::int64_t files = 0;
    bool partial = false;
    std::string note;
    std::int64_t skippedRecords = 0;
    std::int64_t unreadableFiles = 0;
    std::optional<std::string> firstDay;
    std::optional<std::string> lastDay;

    // "2025-03-01 to 2025-03-09", one day alone when both are equal, nothing when either is missing.
    std::optional<std::string> dayRange() const;

    friend bool operator==(const SkillActivityCoverage&, const SkillActivityCoverage&) = default;
};

// The result of one scan.
struct SkillActivitySnapshot {
    std::vector<SkillActivityObservation> observations; // in the order the scan produced them
    std::vector<SkillActivityCoverage> coverage; // one per runtime scanned
    Instant scannedAt {};

    friend bool operator==(const SkillActivitySnapshot&, const SkillActivitySnapshot&) = default;
};

} // namespace ContextCore
