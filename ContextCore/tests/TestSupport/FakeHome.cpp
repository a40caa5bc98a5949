/*
 * Builds a uniquely named folder for a test, fills it through small helpers and removes the whole
 * tree on destruction. The constructor picks a parent, lets mkdtemp create the folder and then
 * checks the finished path against the scans' own name lists, so a test stops with a clear error
 * instead of finding nothing. The writing helpers join a relative name onto root_, create the
 * folders above it and return the joined path.
 */
#include "ContextCore/tests/TestSupport/FakeHome.h"

#include "ContextCore/Discovery/AIContextScanState.h"
#include "ContextCore/Discovery/ProjectFolderWalk.h"
#include "ContextCore/Support/ASCIIText.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ContextCore::Testing {

namespace {

fs::path fixtureParent()
{
    // The error_code overload turns a missing /dev/shm into false rather than an exception, so the
    // search goes on to $HOME.
    std::error_code error;
    if (fs::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0)
        return "/dev/shm";
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    throw std::runtime_error("No place for fixture homes: neither /dev/shm nor $HOME is usable.");
}

} // namespace

bool hasRefusedComponent(const fs::path& path)
{
    // The names come from the scans themselves, so a fixture can never sit where a scan won't look.
    for (const auto& component : path) {
        const std::string name = component.string();
        // The generated names are compared with the lowercased component, so a capitalised
        // spelling is refused too.
        if (AIContextDiscovery::isBlockedName(name)
            || std::ranges::any_of(AIContextDiscovery::generatedProjectDirectories,
                [&](std::string_view skipped) { return ASCIIText::lowercased(name) == skipped; }))
            return true;
    }
    return false;
}

FakeHome::FakeHome()
{
    // mkdtemp replaces the six X's in place, so this must be a writable string, and afterwards it
    // holds the real folder name.
    std::string pattern = (fixtureParent() / "ferrowind-home-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("Could not create a fixture home folder.");
    root_ = pattern;
    if (hasRefusedComponent(root_))
        throw std::runtime_error("Fixture home path contains a folder name the scan refuses: " + root_.string());
}

FakeHome::~FakeHome()
{
    // An exception leaving a destructor would end the program, so a failed removal is dropped.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

fs::path FakeHome::write(std::string_view relative, std::string_view content) const
{
    // Joining an absolute path would replace root_ altogether, so the name passed in has to be
    // relative.
    const fs::path target = root_ / relative;
    fs::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out)
        throw std::runtime_error("Could not write fixture file " + target.string());
    return target;
}

fs::path FakeHome::writeScript(std::string_view relative, std::string_view body, ScriptMode mode) const
{
    const fs::path script = write(relative, "#!/bin/sh\n" + std::string(body) + "\n");
    // Set explicitly, because a newly created file gets no execute bit and its mode depends on the
    // umask.
    fs::permissions(script, mode == ScriptMode::executable ? fs::perms(0755) : fs::perms(0644));
    return script;
}

fs::path FakeHome::mkdir(std::string_view relative) const
{
    const fs::path target = root_ / relative;
    fs::create_directories(target);
    return target;
}

fs::path FakeHome::symlink(std::string_view relative, const fs::path& target) const
{
    const fs::path link = root_ / relative;
    fs::create_directories(link.parent_path());
    fs::create_symlink(target, link);
    return link;
}

std::string readFile(const fs::path& path)
{
    // A file that cannot be opened reads as an empty string, not as an error.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

} // namespace ContextCore::Testing
