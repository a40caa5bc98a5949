#include "ContextCore/Support/UUID.h"

#include <cerrno>
#include <cstddef>

#include <openssl/rand.h>
#include <sys/random.h>

namespace ContextCore {

namespace {

constexpr std::string_view hexDigits = "0123456789ABCDEF";

// Where the dashes go in the 36-character form.
constexpr bool isDashPosition(std::size_t index)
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

// The kernel's generator, for the rare case OpenSSL cannot seed itself; it blocks only until the
// system's entropy pool is first ready.
void fillFromKernel(std::array<std::uint8_t, 16>& bytes)
{
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t count = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        filled += static_cast<std::size_t>(count);
    }
}

} // namespace

UUID UUID::random()
{
    UUID uuid;
    if (::RAND_bytes(uuid.bytes.data(), static_cast<int>(uuid.bytes.size())) != 1)
        fillFromKernel(uuid.bytes);
    uuid.bytes[6] = static_cast<std::uint8_t>((uuid.bytes[6] & 0x0F) | 0x40);
    uuid.bytes[8] = static_cast<std::uint8_t>((uuid.bytes[8] & 0x3F) | 0x80);
    return uuid;
}

std::optional<UUID> UUID::fromString(std::string_view text)
{
    if (text.size() != 36)
        return std::nullopt;
    UUID uuid;
    std::size_t byte = 0;
    for (std::size_t index = 0; index < text.size();) {
        if (isDashPosition(index)) {
            if (text[index] != '-')
                return std::nullopt;
            ++index;
            continue;
        }
        const auto high = hexValue(text[index]);
        const auto low = hexValue(text[index + 1]);
        if (!high || !low || isDashPosition(index + 1))
            return std::nullopt;
        uuid.bytes[byte++] = static_cast<std::uint8_t>((*high << 4) | *low);
        index += 2;
    }
    return uuid;
}

std::string UUID::string() const
{
    std::string text;
    text.reserve(36);
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        if (index == 4 || index == 6 || index == 8 || index == 10)
            text += '-';
        text += hexDigits[bytes[index] >> 4];
        text += hexDigits[bytes[index] & 0x0F];
    }
    return text;
}

} // namespace ContextCore
