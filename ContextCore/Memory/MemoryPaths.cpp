/*
 * Answers questions about where a path lies relative to the home folder, as pure text comparison
 * except where links are resolved. Callers build the two home forms once and pass them to the
 * later queries, which standardise the path before comparing it.
 */
#include "ContextCore/Memory/MemoryPaths.h"

#include "ContextCore/Support/PathUtilities.h"

namespace ContextCore::MemoryPaths {

std::string mapped(std::string_view path)
{
    return std::string(path);
}

bool same(std::string_view first, std::string_view second)
{
    return mapped(first) == mapped(second);
}

HomeForms homeForms(const std::filesystem::path& home)
{
    return HomeForms {
        .given = standardizedPath(home.string()),
        .resolved = resolvingSymlinks(home.string()),
    };
}

namespace {

std::optional<std::string> below(std::string_view path, std::string_view folder)
{
    if (!isSameOrBelow(path, folder))
        return std::nullopt;
    // Equal lengths mean the folder itself, which is an empty string and not a missing value.
    if (path.size() == folder.size())
        return std::string();
    // "/" as the folder leaves the whole path below it.
    const std::size_t start = folder == "/" ? 1 : folder.size() + 1;
    // Skips the separator too: "/home/me/a" below "/home/me" (8 characters) starts at 9 and gives
    // "a".
    return std::string(path.substr(start));
}

} // namespace

std::optional<std::string> relativeToHome(std::string_view path, const HomeForms& home)
{
    const std::string standard = standardizedPath(mapped(path));
    if (auto relative = below(standard, mapped(home.given)))
        return relative;
    return below(standard, mapped(home.resolved));
}

std::optional<std::filesystem::path> linkCheckRoot(std::string_view path, const HomeForms& home)
{
    const std::string standard = standardizedPath(mapped(path));
    if (isSameOrBelow(standard, home.given))
        return std::filesystem::path(home.given);
    if (isSameOrBelow(standard, home.resolved))
        return std::filesystem::path(home.resolved);
    return std::nullopt;
}

bool isLinked(std::string_view path, const HomeForms& home)
{
    const std::string standard = standardizedPath(mapped(path));
    const std::string resolved = mapped(resolvingSymlinks(standard));
    if (const auto relative = relativeToHome(standard, home)) {
        // With /home linking to /var/home, "/home/me/x" resolves to "/var/home/me/x", which is
        // also what is expected here, so the home's own link does not count.
        const std::string expected
            = relative->empty() ? home.resolved : appendingPathComponent(home.resolved, *relative);
        return resolved != mapped(expected);
    }
    return resolved != standard;
}

} // namespace ContextCore::MemoryPaths
