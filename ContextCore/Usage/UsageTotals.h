#pragma once

#include "ContextCore/Support/StrictJson.h"

#include <cstdint>
#include <expected>

namespace ContextCore {

// Token counts never wrap: a sum that would pass the largest value stays there.
std::uint64_t saturatingAdd(std::uint64_t left, std::uint64_t right);

// Token and cost totals of one row, model, project or session.
struct UsageTotals {
    std::uint64_t inputTokens = 0;
    std::uint64_t cacheCreationTokens = 0;
    std::uint64_t cacheReadTokens = 0;
    std::uint64_t outputTokens = 0;
    std::uint64_t totalTokens = 0; // as the source reported it
    double costUSD = 0;

    // Input + cache creation + output, saturating; cache reads are never generated tokens.
    std::uint64_t generatedTokens() const;

    static std::expected<UsageTotals, JsonDecodingError> decode(const StrictJson& json);

    friend bool operator==(const UsageTotals&, const UsageTotals&) = default;
};

} // namespace ContextCore
