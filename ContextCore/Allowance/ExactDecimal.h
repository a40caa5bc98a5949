#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ContextCore {

// A decimal number kept exactly, as digits and a power of ten, so a balance such as "12.50" is never
// rounded through a binary double. Held in one canonical form (no leading or trailing zero digits,
// zero without a sign), so equal numbers compare equal: 12.50 == 12.5.
struct ExactDecimal {
    bool negative = false;
    std::string digits; // the significand's digits; empty for zero
    std::int32_t exponent = 0; // the value is digits × 10^exponent

    // Reads [-]digits[.digits][(e|E)[+|-]digits] as a whole; nothing else (no spaces, no "+", no
    // "NaN", no comma) is a number here.
    static std::optional<ExactDecimal> fromText(std::string_view text);

    // Plain positional text without exponent: "12.5", "-0.004", "1200".
    std::string text() const;
    double toDouble() const;

    friend bool operator==(const ExactDecimal&, const ExactDecimal&) = default;
};

} // namespace ContextCore
