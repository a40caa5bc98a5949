#pragma once

#include <cstdint>
#include <string>

namespace ContextCore {

// File sizes as people read them: decimal units, "Zero KB", "1 byte", "N bytes" below 1000, then KB
// without decimals, MB with one, GB and larger with two, rounded half up, trailing zeros dropped.
namespace ByteCountFormat {

std::string file(std::int64_t bytes);

} // namespace ByteCountFormat

} // namespace ContextCore
