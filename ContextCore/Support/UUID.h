#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ContextCore {

// A 128-bit identifier. Fresh ones are random (version 4, from OpenSSL's generator); the text form
// is the canonical one: 36 characters, upper-case hexadecimal in groups of 8, 4, 4, 4 and 12.
struct UUID {
    std::array<std::uint8_t, 16> bytes {};

    static UUID random();

    // Reads the canonical text in either case; anything else gives no value.
    static std::optional<UUID> parse(std::string_view text);

    std::string uuidString() const;

    friend bool operator==(const UUID&, const UUID&) = default;
    friend auto operator<=>(const UUID&, const UUID&) = default;
};

} // namespace ContextCore
