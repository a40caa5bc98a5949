#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace ContextCore::Testing {

// A throw-away home folder for one test. It lives under /dev/shm (else $HOME), never under /tmp or
// the build folder, because discovery refuses folders named tmp, build, cache, … anywhere in a path.
class FakeHome {
public:
    FakeHome();
    ~FakeHome();
    FakeHome(const FakeHome&) = delete;
    FakeHome& operator=(const FakeHome&) = delete;

    const std::filesystem::path& path() const { return root_; }
    std::filesystem::path operator/(std::string_view relative) const { return root_ / relative; }

    // Writes a file (creating its folders) and returns its absolute path.
    std::filesystem::path write(std::string_view relative, std::string_view content = {}) const;
    enum class ScriptMode { executable, notExecutable };
    // Writes a shell script ("#!/bin/sh", then `body` and a line break), mode 0755 or 0644, and
    // returns its absolute path: a fake outside tool.
    std::filesystem::path writeScript(
        std::string_view relative, std::string_view body, ScriptMode mode = ScriptMode::executable) const;
    // Creates a folder (and its parents) and returns its absolute path.
    std::filesystem::path mkdir(std::string_view relative) const;
    // Creates a symbolic link at `relative` pointing at `target` (taken as given).
    std::filesystem::path symlink(std::string_view relative, const std::filesystem::path& target) const;

private:
    std::filesystem::path root_;
};

// True when a path component is one of the folder names the scans refuse to enter.
bool hasRefusedComponent(const std::filesystem::path& path);

// A small text file read whole, for assertions.
std::string readFile(const std::filesystem::path& path);

} // namespace ContextCore::Testing
