#pragma once

#include <string>
#include <string_view>

namespace ContextCore {

// Paths shown to people: the home folder becomes "~", but only as a leading prefix that ends at a
// path-component boundary, so "/home/al/x" reads "~/x" while "/home/alice/x" stays as it is.
namespace PathDisplay {

// `home` may carry trailing slashes; an empty home or the root folder abbreviates nothing.
std::string abbreviatingHome(std::string_view path, std::string_view home);

} // namespace PathDisplay

} // namespace ContextCore
