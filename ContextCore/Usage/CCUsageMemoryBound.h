#pragma once

// How much private memory one ccusage run may take. The tool holds much of what it reads: over real
// Claude Code and Codex logs it needs about one and a half bytes per byte of log, while one line
// without end (a sparse file of zeros) takes three and more. So the bound grows with the logs the
// tool will read, with room for the tool itself and its threads, and never passes a share of the
// machine's memory: real volume gets through, runaway growth still ends.

#include "ContextCore/Support/BoundedDirectoryReader.h"
#include "ContextCore/Support/Process.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <vector>

namespace ContextCore {

// How the logs are measured: file sizes from directory listings, never contents. Tests inject a
// listing that fails or hangs and lower the limits.
struct CCUsageLogListing {
    double deadlineSeconds = 5.0;
    std::int64_t maximumEntries = 1'000'000;
    int deepestLevel = 16; // folders below this listing level are not entered
    BoundedDirectoryReader::TypedReader read = BoundedDirectoryReader::statusReader;
};

struct CCUsageMemoryBound {
    std::size_t base = std::size_t {256} << 20; // the tool itself over next to no logs: tables, report
    // The tool reads with a thread per processor it may use, each holding a file's worth and more.
    std::size_t perProcessor = std::size_t {16} << 20;
    unsigned processors = 1; // those the tool may use
    std::uint64_t bytesPerLogByte = 2; // per byte of the logs it will read
    std::uint64_t physicalMemory = 0; // the machine's; 0 when not known, which leaves no share to cap at

    // base + perProcessor × processors + bytesPerLogByte × logBytes, at most half of physicalMemory.
    // Logs that could not be measured (nothing) get that half, or defaultMemoryLimit on a machine of
    // unknown size.
    std::size_t limit(std::optional<std::uint64_t> logBytes) const;

    // The physical memory of this machine; 0 when the system does not say.
    static std::uint64_t currentPhysicalMemory();
    // The processors this process, and so the tool it starts, may run on; at least 1.
    static unsigned currentProcessors();

    // The folders the tool reads the logs of Claude Code, Codex and Grok from: ~/.config/claude/projects
    // and ~/.claude/projects, or those CLAUDE_CONFIG_DIR names (comma-separated; a folder holding
    // "projects" stands for that); sessions and archived_sessions in CODEX_HOME (~/.codex); sessions
    // in GROK_HOME (~/.grok). Each once, in that order.
    static std::vector<std::filesystem::path> logFolders(
        const std::filesystem::path& home, const ProcessEnvironment& environment);

    // The bytes in the ".jsonl" and ".json" files below `folders`, links not followed (a folder given
    // may itself be one). A folder that does not exist holds nothing. Nothing when the walk could not
    // finish: a listing failed or hung, the entry limit or the deadline was reached, or `stop` asked.
    static std::optional<std::uint64_t> logBytes(const std::vector<std::filesystem::path>& folders,
        std::stop_token stop = {}, const CCUsageLogListing& listing = {});

    friend bool operator==(const CCUsageMemoryBound&, const CCUsageMemoryBound&) = default;
};

} // namespace ContextCore
