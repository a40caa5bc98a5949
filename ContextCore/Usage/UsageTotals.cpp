/*
 * Decodes token counts and a cost from JSON and adds counts without wrapping round. The total is
 * read as its own field, not worked out from the others.
 */
#include "ContextCore/Usage/UsageTotals.h"

#include <limits>

namespace ContextCore {

// A sum past the largest 64-bit value stays at that value: the maximum plus 1 gives the maximum,
// not 0.
std::uint64_t saturatingAdd(std::uint64_t left, std::uint64_t right)
{
    std::uint64_t sum = 0;
    if (__builtin_add_overflow(left, right, &sum))
        return std::numeric_limits<std::uint64_t>::max();
    return sum;
}

// Cache reads are left out of this sum.
std::uint64_t UsageTotals::generatedTokens() const
{
    return saturatingAdd(saturatingAdd(inputTokens, cacheCreationTokens), outputTokens);
}

std::expected<UsageTotals, JsonDecodingError> UsageTotals::decode(const StrictJson& json)
{
    const auto object = json.object();
    if (!object)
        return std::unexpected(object.error());
    UsageTotals totals;
    // Pairs each JSON key with the member it fills. The first field that fails to decode ends the
    // whole decode with its error.
    for (auto [key, field] : {std::pair {"input_tokens", &totals.inputTokens},
             std::pair {"cache_creation_tokens", &totals.cacheCreationTokens},
             std::pair {"cache_read_tokens", &totals.cacheReadTokens},
             std::pair {"output_tokens", &totals.outputTokens}, std::pair {"total_tokens", &totals.totalTokens}}) {
        const auto value = (*object)[key].uint64();
        if (!value)
            return std::unexpected(value.error());
        *field = *value;
    }
    const auto cost = (*object)["cost_usd"].number();
    if (!cost)
        return std::unexpected(cost.error());
    totals.costUSD = *cost;
    return totals;
}

} // namespace ContextCore
