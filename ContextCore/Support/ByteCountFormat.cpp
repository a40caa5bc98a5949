/*
 * Turns a signed byte count into short text with integer arithmetic alone. The sign is split off
 * first, the magnitude picks a unit, and the scaled value is rounded and then stripped of trailing
 * zeros.
 */
#include "ContextCore/Support/ByteCountFormat.h"

#include <array>
#include <string_view>

#include <fmt/format.h>

namespace ContextCore::ByteCountFormat {

namespace {

struct Unit {
    std::string_view name;
    int decimals;
};

constexpr std::array<Unit, 6> units {{
    {"KB", 0},
    {"MB", 1},
    {"GB", 2},
    {"TB", 2},
    {"PB", 2},
    {"EB", 2},
}};

std::string formatMagnitude(unsigned __int128 bytes)
{
    if (bytes == 0)
        return "Zero KB";
    if (bytes == 1)
        return "1 byte";
    if (bytes < 1000)
        return fmt::format("{} bytes", static_cast<std::uint64_t>(bytes));

    unsigned __int128 unitSize = 1000;
    std::size_t index = 0;
    while (index + 1 < units.size() && bytes >= unitSize * 1000) {
        unitSize *= 1000;
        ++index;
    }
    // Integer rounding keeps half-up exact; a value that rounds up to 1000 moves to the next unit.
    for (;;) {
        const Unit& unit = units[index];
        unsigned __int128 scale = 1;
        for (int i = 0; i < unit.decimals; ++i)
            scale *= 10;
        const unsigned __int128 scaled = (bytes * scale + unitSize / 2) / unitSize;
        // 999,500 bytes round to 1000 KB, so the loop runs again in MB and gives 1 MB.
        if (scaled >= 1000 * scale && index + 1 < units.size()) {
            unitSize *= 1000;
            ++index;
            continue;
        }
        auto whole = static_cast<std::uint64_t>(scaled / scale);
        auto fraction = static_cast<std::uint64_t>(scaled % scale);
        int decimals = unit.decimals;
        // 1,500,000,000 bytes scale to 150, leaving fraction 50, which shortens to 5 with one
        // decimal: 1.5 GB.
        while (decimals > 0 && fraction % 10 == 0) {
            fraction /= 10;
            --decimals;
        }
        if (decimals == 0)
            return fmt::format("{} {}", whole, unit.name);
        // Padding to the remaining decimals keeps leading zeros: 1,050,000,000 bytes leave
        // fraction 5 with two decimals, printed as 1.05 GB.
        return fmt::format("{}.{:0{}} {}", whole, fraction, decimals, unit.name);
    }
}

} // namespace

std::string file(std::int64_t bytes)
{
    // Widened before negation, because the lowest 64-bit value has no positive counterpart in 64
    // bits.
    if (bytes < 0)
        return "-" + formatMagnitude(static_cast<unsigned __int128>(-static_cast<__int128>(bytes)));
    return formatMagnitude(static_cast<unsigned __int128>(bytes));
}

} // namespace ContextCore::ByteCountFormat
