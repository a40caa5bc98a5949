#include "ContextCore/Support/PathDisplay.h"

namespace ContextCore::PathDisplay {

std::string abbreviatingHome(std::string_view path, std::string_view home)
{
    while (home.size() > 1 && home.back() == '/')
        home.remove_suffix(1);
    // With "/" as home every absolute path would turn into "~/…", which says nothing useful.
    if (home.empty() || home == "/")
        return std::string(path);
    if (path == home)
        return "~";
    if (path.size() > home.size() && path.starts_with(home) && path[home.size()] == '/')
        return "~" + std::string(path.substr(home.size()));
    return std::string(path);
}

} // namespace ContextCore::PathDisplay
