#include "ContextCore/Support/PathDisplay.h"

#include "ContextCore/Support/PathUtilities.h"

namespace ContextCore::PathDisplay {

// One rule for every path shown to people: the scan's path helpers already carry it.
std::string abbreviatingHome(std::string_view path, std::string_view home)
{
    return abbreviatingWithTilde(path, home);
}

} // namespace ContextCore::PathDisplay
