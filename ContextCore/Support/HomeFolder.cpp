/*
 * Takes the first absolute path its sources offer, without checking that the folder exists.
 */
#include "ContextCore/Support/HomeFolder.h"

#include <cstdlib>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace ContextCore {

std::filesystem::path currentHomeFolder()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
        return home;
    passwd entry {};
    passwd* result = nullptr;
    std::vector<char> buffer(16 * 1024);
    // A missing entry also returns 0, but with a null result; pw_dir points into buffer, so the
    // returned path must copy it.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr
        && result->pw_dir != nullptr && result->pw_dir[0] == '/')
        return result->pw_dir;
    return "/";
}

} // namespace ContextCore
