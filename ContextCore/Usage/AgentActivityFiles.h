#pragma once

// The newest local activity files of one agent (rollout logs, transcripts, session records): a
// bounded, read-only walk of the agent's activity folder that reads directory entries and file
// metadata only, never contents. They show that an agent ran and where its history lives, also for
// agents without usage figures.

#include "ContextCore/Skills/AgentRuntime.h"
#include "ContextCore/Support/BoundedDirectoryReader.h"
#include "ContextCore/Support/ISO8601.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace ContextCore {

struct AgentActivityFile {
    std::string path; // absolute
    Instant modified; // the content modification time

    const std::string& id() const { return path; }
    friend bool operator==(const AgentActivityFile&, const AgentActivityFile&) = default;
};

// How a scan walks; the defaults are the application's. Tests shorten the deadline and inject a
// listing that hangs, as a dead network mount would.
struct AgentActivityScanOptions {
    double deadlineSeconds = 3.0;
    BoundedDirectoryReader::TypedReader read = BoundedDirectoryReader::typedReader;
};

struct AgentActivityFiles {
    static constexpr std::size_t maximumFiles = 200;
    // Directories below this listing level are not entered: files lie at most one level deeper.
    static constexpr int deepestEnteredLevel = 6;

    static constexpr std::string_view noFolderStatus = "No local activity folder found";
    static constexpr std::string_view linkedRootStatus = "Linked activity root not scanned";
    static constexpr std::string_view unreadableStatus = "Local activity folder is unreadable";
    static constexpr std::string_view partialStatus = "Partial local activity scan";
    static constexpr std::string_view noMatchStatus = "No matching activity files found";
    static constexpr std::string_view foundStatus = "Local activity files found";

    AgentRuntime runtime = AgentRuntime::codex;
    std::string root; // the activity folder's absolute path, in every case
    std::vector<AgentActivityFile> files; // at most 200, newest first
    std::string status; // one of the six status lines above
    bool partial = false; // the listing may be incomplete

    // Never fails: a missing, linked or unlistable folder, unreadable entries, the entry limit
    // (entries looked at, not files kept), the deadline and `stop` each end in a status line, with
    // the files found until then. Links are never followed, hidden entries never looked at, and
    // "mcps", "canvases", "memory", "tool-results" and "node_modules" never entered.
    static AgentActivityFiles scan(AgentRuntime runtime, const std::filesystem::path& home, std::int64_t maximumEntries,
        std::stop_token stop = {}, const AgentActivityScanOptions& options = {});

    // The activity folder below the home folder: ".codex/sessions", ".claude/projects", ….
    static std::string_view activityFolder(AgentRuntime runtime);

    friend bool operator==(const AgentActivityFiles&, const AgentActivityFiles&) = default;
};

} // namespace ContextCore
