#pragma once

#include "ContextCore/Support/ISO8601.h"

#include <chrono>
#include <optional>
#include <string_view>

namespace ContextCore {

// When the application may check the provider allowances by itself, and when a reading is too old
// to trust. A check runs outside tools on the user's account, so it runs only when the user opted
// in, the panel is on screen and the application is in front, and at most every 900 seconds.
namespace AllowanceAutoCheckPolicy {

// The least time between two automatic checks, and the age at which a reading turns stale.
inline constexpr std::chrono::seconds minimumInterval {900};

// A last attempt in the future (the clock went back) allows a check rather than blocking it.
bool shouldCheck(bool enabled, std::optional<Instant> lastAttempt, Instant now, bool isVisible, bool isActive);

// Unreadable, future and 900-second-old readings are all stale.
bool isStale(std::string_view checkedAt, Instant now);

// An ISO 8601 date-time with a zone, with or without fractional seconds.
std::optional<Instant> checkDate(std::string_view text);

} // namespace AllowanceAutoCheckPolicy

} // namespace ContextCore
