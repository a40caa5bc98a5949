/*
 * Makes, reads and writes 128-bit identifiers held as 16 bytes in text order. random fills the
 * bytes and then fixes the version and variant bits, while parse and uuidString are inverses,
 * except that the output is upper case whatever case was read.
 */
#include "ContextCore/Support/UUID.h"

#include <openssl/rand.h>

#include <cstdlib>

namespace ContextCore {

namespace {

constexpr std::string_view hexDigits = "0123456789ABCDEF";

bool isGroupSeparator(std::size_t index)
{
    return index == 8 || index == 13 || index == 18 || index == 23;
}

std::optional<std::uint8_t> hexValue(char digit)
{
    if (digit >= '0' && digit <= '9')
        return static_cast<std::uint8_t>(digit - '0');
    if (digit >= 'a' && digit <= 'f')
        return static_cast<std::uint8_t>(digit - 'a' + 10);
    if (digit >= 'A' && digit <= 'F')
        return static_cast<std::uint8_t>(digit - 'A' + 10);
    return std::nullopt;
}

} // namespace

UUID UUID::random()
{
    UUID value;
    // Without random bytes every identifier could collide with an earlier one, and receipts would be
    // overwritten: there is no safe way on, so stop rather than hand out a predictable one.
    if (RAND_bytes(value.bytes.data(), static_cast<int>(value.bytes.size())) != 1)
        std::abort();
    // The high four bits of byte 6 become 4, the version, and the top two bits of byte 8 become
    // 10, the variant: 0xAB turns into 0x4B and 0xFF into 0xBF. The other 122 bits stay random.
    value.bytes[6] = static_cast<std::uint8_t>((value.bytes[6] & 0x0F) | 0x40);
    value.bytes[8] = static_cast<std::uint8_t>((value.bytes[8] & 0x3F) | 0x80);
    return value;
}

std::optional<UUID> UUID::parse(std::string_view text)
{
    if (text.size() != 36)
        return std::nullopt;
    UUID value;
    std::size_t byte = 0;
    for (std::size_t index = 0; index < text.size();) {
        if (isGroupSeparator(index)) {
            if (text[index] != '-')
                return std::nullopt;
            ++index;
            continue;
        }
        // Each group has an even number of digits, so a pair never straddles a hyphen, and index +
        // 1 reaches 35 at most. The 32 digits fill exactly 16 bytes.
        const auto high = hexValue(text[index]);
        const auto low = isGroupSeparator(index + 1) ? std::nullopt : hexValue(text[index + 1]);
        if (!high || !low)
            return std::nullopt;
        value.bytes[byte++] = static_cast<std::uint8_t>((*high << 4) | *low);
        index += 2;
    }
    return value;
}

std::string UUID::uuidString() const
{
    std::string text;
    text.reserve(36);
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        // Hyphens go before bytes 4, 6, 8 and 10, which puts them at characters 8, 13, 18 and 23,
        // where parse expects them.
        if (index == 4 || index == 6 || index == 8 || index == 10)
            text.push_back('-');
        text.push_back(hexDigits[bytes[index] >> 4]);
        text.push_back(hexDigits[bytes[index] & 0x0F]);
    }
    return text;
}

} // namespace ContextCore
