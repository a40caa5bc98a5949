#pragma once

#include "ContextCore/Allowance/ProviderQuotaError.h"
#include "ContextCore/Allowance/ProviderQuotaReceipt.h"
#include "ContextCore/Support/ISO8601.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace ContextCore {

// Turns a provider tool's decoded answer into a reading. Pure functions: the collectors of the
// quota client feed them, and so can tests.
namespace ProviderQuotaParser {

using Json = nlohmann::ordered_json;

// Codex app server's answer to "account/rateLimits/read" (the whole line with "id" 1).
std::expected<ProviderQuotaStatus, ProviderQuotaError> codex(const Json& answer, Instant checkedAt);

// Grok's billing result (already unwrapped from an inner "result").
std::expected<ProviderQuotaStatus, ProviderQuotaError> grok(const Json& billing, Instant checkedAt);

// Claude Code's cleaned "/usage" screen: the current-session and all-models weekly windows (both
// required), per-model weekly windows, plan, paid credits and the count of allowance resets.
std::expected<ProviderQuotaStatus, ProviderQuotaError> claude(std::string_view screen, Instant checkedAt);

// The screen's bytes without terminal control sequences; erasing and cursor movement become a line
// break, carriage returns become line breaks, and ill-formed UTF-8 becomes U+FFFD.
std::string cleanTerminal(std::string_view raw);

// The resets left, from one trimmed line of the screen ("Reset used · 2 resets left").
std::optional<std::uint64_t> claudeResetCount(std::string_view line);

// Bytes as UTF-8, each ill-formed sequence replaced by U+FFFD.
std::string repairedUTF8(std::string_view bytes);

// A JSON number as a whole number of that type: only finite, integral values in range (3.0 counts,
// 3.5, 1e300 and NaN do not), so an odd answer gives "absent" instead of undefined behaviour.
std::optional<std::uint64_t> exactUInt64(const Json& value);
std::optional<std::int64_t> exactInt64(const Json& value);

} // namespace ProviderQuotaParser

} // namespace ContextCore
