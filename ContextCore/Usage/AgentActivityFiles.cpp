#include "ContextCore/Usage/AgentActivityFiles.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <sys/stat.h>
#include <utility>

namespace ContextCore {

namespace {

namespace fs = std::filesystem;
using Directory = BoundedDirectoryReader::EntryType;
using Clock = std::chrono::steady_clock;

constexpr std::array<std::string_view, 5> neverEntered {"mcps", "canvases", "memory", "tool-results", "node_modules"};

bool isNeverEntered(std::string_view name)
{
    return std::ranges::find(neverEntered, name) != neverEntered.end();
}

// Whether a regular file is one of the runtime's activity files. Names and extensions compare
// exactly, case included: "a.JSONL" is not a Codex log.
bool counts(AgentRuntime runtime, const fs::path& path)
{
    const auto extension = path.extension();
    switch (runtime) {
    case AgentRuntime::codex:
    case AgentRuntime::claude:
        return extension == ".jsonl";
    case AgentRuntime::cursor:
        return (extension == ".txt" || extension == ".jsonl")
            && path.native().find("/agent-transcripts/") != std::string::npos;
    case AgentRuntime::devin:
        return extension == ".json";
    case AgentRuntime::grok:
        return (extension == ".jsonl" || extension == ".json") && path.filename() != "prompt_history.jsonl";
    }
    return false;
}

Instant modificationTime(const struct stat& status)
{
    return Instant {std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec))};
}

double secondsUntil(Clock::time_point deadline)
{
    return std::chrono::duration<double>(deadline - Clock::now()).count();
}

// One listed folder whose entries are being walked; entries directly in the root are at level 1.
struct Frame {
    std::vector<BoundedDirectoryReader::Entry> entries;
    std::size_t next = 0;
    int level = 1;
};

AgentActivityFiles finished(AgentActivityFiles result, std::string_view status, bool partial)
{
    result.status = std::string(status);
    result.partial = partial;
    return result;
}

} // namespace

std::string_view AgentActivityFiles::activityFolder(AgentRuntime runtime)
{
    switch (runtime) {
    case AgentRuntime::codex:
        return ".codex/sessions";
    case AgentRuntime::claude:
        return ".claude/projects";
    case AgentRuntime::cursor:
        return ".cursor/projects";
    case AgentRuntime::devin:
        return ".local/share/devin/cli/transcripts";
    case AgentRuntime::grok:
        return ".grok/sessions";
    }
    return ".codex/sessions";
}

AgentActivityFiles AgentActivityFiles::scan(AgentRuntime runtime, const fs::path& home, std::int64_t maximumEntries,
    std::stop_token stop, const AgentActivityScanOptions& options)
{
    const fs::path root = home / activityFolder(runtime);
    AgentActivityFiles result;
    result.runtime = runtime;
    result.root = root.string();

    // A dangling link at the root counts as nothing there.
    struct stat status { };
    if (::stat(root.c_str(), &status) != 0)
        return finished(std::move(result), noFolderStatus, false);
    if (::lstat(root.c_str(), &status) == 0 && S_ISLNK(status.st_mode))
        return finished(std::move(result), linkedRootStatus, true);

    // Every listing goes through the bounded reader, so a folder on a dead mount costs at most what
    // is left of the deadline instead of holding the walk.
    const auto deadline = Clock::now()
        + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.deadlineSeconds));
    auto rootListing = BoundedDirectoryReader::typedChildren(root, secondsUntil(deadline), options.read);
    if (!rootListing)
        return finished(std::move(result), unreadableStatus, true);

    std::vector<Frame> stack;
    stack.push_back({std::move(*rootListing), 0, 1});
    std::int64_t looked = 0;
    bool stoppedEarly = false;
    bool unreadable = false;
    std::vector<AgentActivityFile> found;

    // Depth first, each folder in name order, a folder's contents right after the folder itself.
    while (!stack.empty()) {
        auto& frame = stack.back();
        if (frame.next == frame.entries.size()) {
            stack.pop_back();
            continue;
        }
        const int level = frame.level;
        const auto entry = std::move(frame.entries[frame.next++]);
        const auto name = entry.path.filename().native();
        if (name.starts_with('.'))
            continue;

        if (++looked > maximumEntries || Clock::now() > deadline || stop.stop_requested()) {
            stoppedEarly = true;
            break;
        }

        auto type = entry.type;
        bool haveStatus = false;
        if (type == Directory::unknown) {
            if (::lstat(entry.path.c_str(), &status) != 0) {
                unreadable = true;
                continue;
            }
            haveStatus = true;
            type = S_ISLNK(status.st_mode) ? Directory::symbolicLink
                : S_ISDIR(status.st_mode)  ? Directory::directory
                : S_ISREG(status.st_mode)  ? Directory::regular
                                           : Directory::other;
        }

        if (type == Directory::directory) {
            if (level > deepestEnteredLevel || isNeverEntered(name))
                continue;
            auto listing = BoundedDirectoryReader::typedChildren(entry.path, secondsUntil(deadline), options.read);
            if (!listing) {
                unreadable = true;
                continue;
            }
            stack.push_back({std::move(*listing), 0, level + 1});
            continue;
        }
        // Links are neither followed nor listed; FIFOs, sockets and devices are not activity files.
        if (type != Directory::regular || !counts(runtime, entry.path))
            continue;
        if (!haveStatus && ::lstat(entry.path.c_str(), &status) != 0) {
            unreadable = true; // gone between the listing and now
            continue;
        }
        if (!S_ISREG(status.st_mode))
            continue; // replaced by something else since the listing
        found.push_back({entry.path.string(), modificationTime(status)});
    }

    std::ranges::stable_sort(found,
        [](const AgentActivityFile& left, const AgentActivityFile& right) { return left.modified > right.modified; });
    const bool overLimit = found.size() > maximumFiles;
    if (overLimit)
        found.resize(maximumFiles);
    result.files = std::move(found);

    if (stoppedEarly || unreadable)
        return finished(std::move(result), partialStatus, true);
    if (result.files.empty())
        return finished(std::move(result), noMatchStatus, false);
    return finished(std::move(result), foundStatus, overLimit);
}

} // namespace ContextCore
