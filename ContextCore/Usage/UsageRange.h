#pragma once

// The time range a usage screen shows, and whether a day text lies in it.

#include "ContextCore/Support/ISO8601.h"
#include "ContextCore/Support/RawValue.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace ContextCore {

enum class UsageRange { week, month, quarter, all };

template <> struct RawValueTable<UsageRange> {
    static constexpr std::array entries {
        std::pair {UsageRange::week, std::string_view("1w")},
        std::pair {UsageRange::month, std::string_view("30d")},
        std::pair {UsageRange::quarter, std::string_view("90d")},
        std::pair {UsageRange::all, std::string_view("all")},
    };
};

std::string_view title(UsageRange range);

// Whether `day` ("yyyy-MM-dd") lies within the range that ends on the day of `now` in the zone named
// `timezone` (the system's zone when no zone has that name). Both bounds are inclusive and compared
// as plain text, so a day text in another form is compared unchanged; `all` includes every text.
bool includes(UsageRange range, std::string_view day, Instant now, std::string_view timezone);

// The first and last day texts of a range, worked out once for testing many days.
struct UsageDayBounds {
    std::string first;
    std::string last;

    bool contains(std::string_view day) const { return day >= first && day <= last; }
    friend bool operator==(const UsageDayBounds&, const UsageDayBounds&) = default;
};

// None for `all`, which includes every text.
std::optional<UsageDayBounds> dayBounds(UsageRange range, Instant now, std::string_view timezone);

} // namespace ContextCore
