#pragma once

#include "ContextCore/Allowance/ProviderQuotaError.h"
#include "ContextCore/Allowance/ProviderQuotaReceipt.h"
#include "ContextCore/Support/ISO8601.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>

namespace ContextCore {

// Turns a provider tool's decoded answer into a reading. Pure functions: the collectors of the
// quota client feed them, and so can tests.
namespace ProviderQuotaParser {

using Json = nlohmann::ordered_json;

// Codex app server's answer to "account/rateLimits/read" (the whole line with "id" 1).
std::expected<ProviderQuotaStatus, ProviderQuotaError> codex(const Json& answer, Instant checkedAt);

// Grok's billing result (already unwrapped from an inner "result").
std::expected<ProviderQuotaStatus, ProviderQuotaError> grok(const Json& billing, Instant checkedAt);

// A JSON number as a whole number of that type: only finite, integral values in range (3.0 counts,
// 3.5, 1e300 and NaN do not), so an odd answer gives "absent" instead of undefined behaviour.
std::optional<std::uint64_t> exactUInt64(const Json& value);
std::optional<std::int64_t> exactInt64(const Json& value);

} // namespace ProviderQuotaParser

} // namespace ContextCore
