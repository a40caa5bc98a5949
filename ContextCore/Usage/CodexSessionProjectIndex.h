#pragma once

// Where each Codex session ran: Codex's state database maps a session's rollout log to its working
// folder. Read-only, within a row budget and a deadline; any failure only costs those projects.

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <stop_token>
#include <string>

namespace ContextCore {

struct CodexSessionProjectIndex {
    enum class IndexError {
        unreadable, // the database could not be opened, the query prepared or a step run
        boundedScanExceeded, // more rows than the budget, or the deadline (or a stop request) came
    };

    static constexpr std::size_t rowBudget = 100'000;
    static constexpr std::size_t longestFolder = 4096; // bytes of UTF-8

    std::optional<std::filesystem::path> databaseURL; // absent: the two default places
    std::optional<std::filesystem::path> sessionsRoot; // absent: ~/.codex/sessions
    std::optional<std::filesystem::path> home; // absent: the current user's home folder
    std::chrono::milliseconds deadline {10'000}; // counted from the prepared query

    // Session key (the log's path below the sessions folder, without ".jsonl") → working folder.
    // No readable database at the candidate places gives an empty map.
    std::expected<std::map<std::string, std::string>, IndexError> load(std::stop_token stopToken = {}) const;

    friend bool operator==(const CodexSessionProjectIndex&, const CodexSessionProjectIndex&) = default;
};

// A plain sentence for logs and tests; the failure itself is never shown, it only costs projects.
std::string errorDescription(CodexSessionProjectIndex::IndexError error);

} // namespace ContextCore
