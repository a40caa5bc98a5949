#pragma once

#include "ContextCore/Discovery/AIContextContributionList.h"
#include "ContextCore/Discovery/AIContextVocabulary.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ContextCore {

// Start-up pressure thresholds, in estimated tokens.
inline constexpr std::int64_t pressureElevatedTokenThreshold = 8000;
inline constexpr std::int64_t pressureHeavyTokenThreshold = 20000;

// Heavy from 20,000 estimated tokens, elevated from 8,000, else light (negative counts are light).
constexpr AIContextPressure classifyPressure(std::int64_t estimatedTokens)
{
    if (estimatedTokens >= pressureHeavyTokenThreshold)
        return AIContextPressure::heavy;
    if (estimatedTokens >= pressureElevatedTokenThreshold)
        return AIContextPressure::elevated;
    return AIContextPressure::light;
}

// What one agent would load when it starts working in one folder, and how heavy that is.
struct AIContextFolderRanking {
    std::string id; // "<provider raw value>:<path>"
    std::string path; // the ranking root as given
    AIContextProvider provider = AIContextProvider::codex;
    std::int64_t instructionBytes = 0; // global + inherited + local automatic instructions
    std::int64_t globalBytes = 0;
    std::int64_t inheritedBytes = 0;
    std::int64_t localBytes = 0;
    std::int64_t skillCount = 0; // skill contributions that are not installed-only
    std::int64_t skillBytes = 0;
    std::int64_t conditionalCount = 0;
    std::int64_t installedOnlyCount = 0;
    AIContextContributionList sources; // in order; home-level runs shared between rankings
    std::vector<std::string> notes;

    // Instruction bytes / 4, rounded up; 0 for negative bytes.
    std::int64_t estimatedStartupTokens() const;
    AIContextPressure pressure() const { return classifyPressure(estimatedStartupTokens()); }
    // Sources that are instructions loaded automatically (global, inherited or local origin).
    std::int64_t automaticInstructionSourceCount() const;
    // The ranking list's text search; defined with the folder ranking computation.
    bool matches(std::string_view search) const;

    friend bool operator==(const AIContextFolderRanking&, const AIContextFolderRanking&) = default;
};

// True for an instruction file that reaches the agent without being asked for.
bool isAutomaticInstructionSource(const AIContextContribution& contribution);

} // namespace ContextCore
