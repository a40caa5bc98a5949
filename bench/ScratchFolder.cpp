/*
 * Creates uniquely named folders and removes them by one of two routes: with the owning object, or
 * through a list emptied at program exit.
 */
#include "bench/ScratchFolder.h"

#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace Ferrowind::Bench {

namespace {

std::filesystem::path madeFolder(std::string_view name)
{
    // mkdtemp replaces the six X characters in place, so the pattern must be writable and
    // afterwards holds the real path.
    std::string pattern = "/dev/shm/ferrowind-" + std::string(name) + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        std::abort();
    return pattern;
}

void removeQuietly(const std::filesystem::path& folder)
{
    // The error code overload reports failures without throwing, which matters in a destructor and
    // an exit handler.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

// Held on the heap so that it outlives every static that uses one of the folders.
std::vector<std::filesystem::path>& foldersRemovedAtExit()
{
    static auto* folders = [] {
        auto* made = new std::vector<std::filesystem::path>;
        // The static's initializer runs once, so the handler is registered once, however many
        // folders are added.
        std::atexit([] {
            for (const auto& folder : foldersRemovedAtExit())
                removeQuietly(folder);
        });
        return made;
    }();
    return *folders;
}

} // namespace

ScratchFolder::ScratchFolder(std::string_view name)
    : path_(madeFolder(name))
{
}

ScratchFolder::~ScratchFolder()
{
    removeQuietly(path_);
}

std::filesystem::path ScratchFolder::keptUntilExit(std::string_view name)
{
    std::filesystem::path folder = madeFolder(name);
    foldersRemovedAtExit().push_back(folder);
    return folder;
}

} // namespace Ferrowind::Bench
