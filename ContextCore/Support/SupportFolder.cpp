#include "ContextCore/Support/SupportFolder.h"

#include <cstdlib>

namespace ContextCore {

std::filesystem::path supportFolder(const std::filesystem::path& home, const std::optional<std::string>& xdgDataHome)
{
    // A relative XDG_DATA_HOME is invalid by the base-directory rules and is ignored.
    if (xdgDataHome && !xdgDataHome->empty() && xdgDataHome->front() == '/')
        return std::filesystem::path(*xdgDataHome) / "Ferrowind";
    return home / ".local" / "share" / "Ferrowind";
}

std::filesystem::path supportFolder(const std::filesystem::path& home)
{
    const char* value = std::getenv("XDG_DATA_HOME");
    return supportFolder(home, value ? std::optional<std::string>(value) : std::nullopt);
}

} // namespace ContextCore
