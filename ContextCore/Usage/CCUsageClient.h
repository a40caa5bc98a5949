#pragma once

// Reads the local usage history of Claude Code, Codex and Grok through the pinned ccusage tool:
// finds it, checks its version, runs its required and optional reports one after another, asks
// Codex's state database where Codex sessions ran and hands everything to the normaliser.

#include "ContextCore/Support/Process.h"
#include "ContextCore/Support/TimeZones.h"
#include "ContextCore/Usage/CCUsageError.h"
#include "ContextCore/Usage/CCUsageMemoryBound.h"
#include "ContextCore/Usage/LocalUsageReport.h"

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace ContextCore {

// What a load sees of the machine. The application uses current(); tests build their own.
struct CCUsageHost {
    std::filesystem::path home; // the Codex database is looked for here
    std::vector<std::filesystem::path> lookupFolders; // searched in order for "ccusage"
    ProcessEnvironment environment; // the application's own; the tool gets it with a few changes
    SystemZoneSources zoneSources; // decides the zone the days are cut in
    std::filesystem::path temporaryParent; // where the private configuration folders are made
    std::chrono::milliseconds timeout {45'000}; // one tool run
    // One tool run's private memory, from the size of the logs it will read and the machine's memory.
    CCUsageMemoryBound memoryBound;

    // The current user's home, this process's environment and zone, and the standard lookup.
    static CCUsageHost current();
    // The folders the tool is looked for in: the Helpers folder beside the running executable (the
    // bundle's Contents/Helpers), ~/.local/bin, /opt/homebrew/bin and /usr/local/bin. Never PATH.
    static std::vector<std::filesystem::path> standardLookupFolders(
        const std::filesystem::path& helpersFolder, const std::filesystem::path& home);
    // "Helpers" beside the running executable.
    static std::filesystem::path bundledHelpersFolder();

    friend bool operator==(const CCUsageHost&, const CCUsageHost&) = default;
};

// The zone the tool cuts the days in: TZ when the zone database knows it, else the zone
// /etc/localtime names, else UTC. The tool refuses a name that is not an IANA zone, so a POSIX rule
// or an unknown name in TZ must never reach it.
std::string usageTimeZone(const SystemZoneSources& sources);

class CCUsageClient {
public:
    static constexpr std::string_view pinnedVersion = "20.0.24";
    static constexpr std::size_t outputLimit = 41'943'040; // 40 MiB of standard output per run

    // `executableURL`: a tool to use instead of the lookup; it must be a regular executable file.
    explicit CCUsageClient(
        std::optional<std::filesystem::path> executableURL = std::nullopt, CCUsageHost host = CCUsageHost::current());

    // The whole read. `refresh` says the user asked for it; the caller's job helper chooses the
    // thread's priority from it. A stop request ends the running tool and its process group and
    // fails the load with `cancelled`. Blocks the calling thread.
    std::expected<LocalUsageReport, CCUsageError> loadUsage(bool refresh, std::stop_token stopToken = {}) const;

    // The tool that a load would run, or nothing.
    std::optional<std::filesystem::path> resolvedExecutable() const;

    std::optional<std::filesystem::path> executableURL;

private:
    std::expected<std::string, CCUsageError> run(const std::filesystem::path& executable,
        const std::vector<std::string>& arguments, const std::filesystem::path& workingFolder, std::size_t memoryLimit,
        std::stop_token stopToken) const;
    // One report run with a fresh "{}" configuration in a private folder, removed afterwards.
    std::expected<std::string, CCUsageError> runReport(const std::filesystem::path& executable,
        std::vector<std::string> arguments, std::size_t memoryLimit, std::stop_token stopToken) const;

    CCUsageHost host_;
};

} // namespace ContextCore
