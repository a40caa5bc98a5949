#pragma once

// Devin CLI's own record of its sessions: its local sessions.db, read-only, counted per range, day
// and model into the Devin part of the usage history. Costs are never computed.

#include "ContextCore/Support/ISO8601.h"
#include "ContextCore/Support/TimeZones.h"
#include "ContextCore/Usage/LocalUsageReport.h"

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

namespace ContextCore {

enum class DevinUsageError {
    unreadable, // open, prepare or a step failed, or a writer held the database past the busy time-out
    timedOut, // the scan was still running at its deadline
};

std::string errorDescription(DevinUsageError error);

struct DevinUsageClient {
    std::optional<std::filesystem::path> databaseURL; // absent: ~/.local/share/devin/cli/sessions.db
    std::optional<std::filesystem::path> home; // absent: the current user's home folder
    std::chrono::milliseconds deadline {30'000}; // counted from the open

    // Counts the database as of `now`, with days cut in `zone`. A missing or unreadable file is not a
    // failure but an "unavailable" part; any failure after the open discards everything counted.
    std::expected<DevinUsage, DevinUsageError> load(
        Instant now, const TimeZone& zone, std::stop_token stopToken = {}) const;
    // Now, in the system's zone.
    std::expected<DevinUsage, DevinUsageError> load(std::stop_token stopToken = {}) const;

    friend bool operator==(const DevinUsageClient&, const DevinUsageClient&) = default;
};

} // namespace ContextCore
