#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ContextCore {

// A random (version 4) UUID: the identity of a plan and the name of its receipt.
struct UUID {
    std::array<std::uint8_t, 16> bytes {};

    // Sixteen bytes from OpenSSL's generator with the version and variant bits set.
    static UUID random();

    // Reads the canonical 8-4-4-4-12 hexadecimal form in either case; anything else gives no value,
    // so a UUID read from a file can name a file beside it without leaving that folder.
    static std::optional<UUID> fromString(std::string_view text);

    // The canonical upper-case form, "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
    std::string string() const;

    friend bool operator==(const UUID&, const UUID&) = default;
    friend auto operator<=>(const UUID&, const UUID&) = default;
};

} // namespace ContextCore
