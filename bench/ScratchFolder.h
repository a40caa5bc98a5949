#pragma once

#include <filesystem>
#include <string_view>

namespace Ferrowind::Bench {

// A private folder for a benchmark's files, "/dev/shm/ferrowind-<name>-XXXXXX" made by mkdtemp: in
// memory, so a large home is written quickly, and never under /tmp or a build folder, which discovery
// refuses to enter. Removed with everything in it when this object goes. A folder that cannot be
// made ends the program: no measurement means anything without it.
class ScratchFolder {
public:
    explicit ScratchFolder(std::string_view name = "bench");
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return path_ / relative; }

    // The same kind of folder, kept until the program exits: for homes that statics share between
    // benchmarks, which outlive every object a benchmark could hold.
    static std::filesystem::path keptUntilExit(std::string_view name = "bench");

private:
    std::filesystem::path path_;
};

} // namespace Ferrowind::Bench
