#include "ContextCore/Support/PathUtilities.h"

#include <algorithm>
#include <deque>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ContextCore {

namespace {

// Drops the last component of an absolute path held without its trailing slash ("" is the root).
void dropLast(std::string& absolute)
{
    const auto slash = absolute.rfind('/');
    absolute.resize(slash == std::string::npos ? 0 : slash);
}

std::string readLink(const std::string& path, bool& ok)
{
    std::string target(256, '\0');
    for (;;) {
        const auto length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0) {
            ok = false;
            return {};
        }
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            ok = true;
            return target;
        }
        target.resize(target.size() * 2);
    }
}

// The path of something that exists, with every link resolved by the kernel in one walk: it opens
// the path without reading it and names what it opened. Resolving component by component looks at
// every leading part again, which grows with the square of the depth. None when the path does not
// open (a missing part, a dangling link, a link loop) or cannot be named: the caller then resolves
// it part by part.
std::optional<std::string> kernelResolved(const std::string& path)
{
    const int descriptor = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;
    bool ok = false;
    auto resolved = readLink("/proc/self/fd/" + std::to_string(descriptor), ok);
    ::close(descriptor);
    // A folder removed meanwhile is named with a suffix; resolving part by part settles it.
    if (!ok || !resolved.starts_with('/') || resolved.ends_with(" (deleted)"))
        return std::nullopt;
    return resolved;
}

} // namespace

bool isStandard(std::string_view path)
{
    if (path == "/")
        return true;
    if (path.ends_with('/'))
        return false;
    std::size_t start = path.starts_with('/') ? 1 : 0;
    while (start <= path.size()) {
        const auto slash = std::min(path.find('/', start), path.size());
        const auto piece = path.substr(start, slash - start);
        if (piece.empty() || piece == "." || piece == "..")
            return false;
        start = slash + 1;
    }
    return true;
}

std::vector<std::string_view> pathComponents(std::string_view path)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string standardizedPath(std::string_view path)
{
    if (path.empty())
        return {};
    // Walks standardise every path they record, and nearly all are standard already.
    if (isStandard(path))
        return std::string(path);
    const bool absolute = path.front() == '/';
    std::vector<std::string_view> kept;
    for (auto part : pathComponents(path)) {
        if (part == ".")
            continue;
        if (part == "..") {
            if (!kept.empty() && kept.back() != "..")
                kept.pop_back();
            else if (!absolute)
                kept.push_back(part);
            continue;
        }
        kept.push_back(part);
    }
    std::string result = absolute ? "/" : "";
    for (std::size_t index = 0; index < kept.size(); ++index) {
        if (index > 0)
            result += '/';
        result += kept[index];
    }
    if (result.empty())
        return ".";
    return result;
}

std::string resolvingSymlinks(std::string_view path)
{
    if (path.empty() || path.front() != '/')
        return standardizedPath(path);
    if (auto resolved = kernelResolved(std::string(path)))
        return std::move(*resolved);

    std::deque<std::string> pending;
    for (auto part : pathComponents(path))
        pending.emplace_back(part);

    std::string resolved; // absolute, without trailing slash; empty is the root
    int expansions = 0;
    while (!pending.empty()) {
        std::string part = std::move(pending.front());
        pending.pop_front();
        if (part == ".")
            continue;
        if (part == "..") {
            dropLast(resolved);
            continue;
        }
        std::string candidate = resolved + "/" + part;
        struct stat status { };
        if (expansions < 40 && ::lstat(candidate.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
            bool ok = false;
            const auto target = readLink(candidate, ok);
            if (ok && !target.empty()) {
                ++expansions;
                const auto targetParts = pathComponents(target);
                for (auto it = targetParts.rbegin(); it != targetParts.rend(); ++it)
                    pending.emplace_front(*it);
                if (target.front() == '/')
                    resolved.clear();
                continue;
            }
        }
        resolved = std::move(candidate);
    }
    return resolved.empty() ? "/" : resolved;
}

std::string canonicalPath(std::string_view path)
{
    return resolvingSymlinks(path);
}

bool isSameOrBelow(std::string_view path, std::string_view folder)
{
    if (path == folder)
        return true;
    if (folder.empty())
        return false;
    if (folder.back() == '/')
        return path.starts_with(folder);
    return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

std::string abbreviatingWithTilde(std::string_view path, std::string_view home)
{
    while (home.size() > 1 && home.back() == '/')
        home.remove_suffix(1);
    if (home.empty() || home == "/")
        return std::string(path);
    if (path == home)
        return "~";
    if (path.size() > home.size() && path.starts_with(home) && path[home.size()] == '/')
        return "~" + std::string(path.substr(home.size()));
    return std::string(path);
}

std::string lastPathComponent(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    if (path == "/")
        return "/";
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string parentPath(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    if (slash == 0)
        return "/";
    return std::string(path.substr(0, slash));
}

std::string appendingPathComponent(std::string_view folder, std::string_view name)
{
    while (!name.empty() && name.front() == '/')
        name.remove_prefix(1);
    std::string result(folder);
    if (result.empty())
        return std::string(name);
    if (result.back() != '/')
        result += '/';
    result += name;
    return result;
}

} // namespace ContextCore
