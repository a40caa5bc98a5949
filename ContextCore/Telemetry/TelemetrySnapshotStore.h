#pragma once

#include "ContextCore/Support/AtomicFile.h"
#include "ContextCore/Support/ISO8601.h"
#include "ContextCore/Support/StrictJson.h"
#include "ContextCore/Telemetry/ObservabilitySnapshot.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ContextCore {

// Why a telemetry reading could not be kept.
struct TelemetrySnapshotStoreError {
    enum class Kind {
        folderUnavailable, // the store's folder could not be made
        encodingFailed, // a reading holds something JSON cannot carry
        writeFailed, // the file could not be replaced
    };

    Kind kind = Kind::writeFailed;
    std::optional<FileWriteError> file; // folderUnavailable, writeFailed
    std::optional<JsonEncodingError> encoding; // encodingFailed

    friend bool operator==(const TelemetrySnapshotStoreError&, const TelemetrySnapshotStoreError&) = default;
};

std::string errorDescription(const TelemetrySnapshotStoreError& error);

// The rolling history of telemetry readings: one file, a JSON array oldest first, at most one
// reading per five minutes, fourteen days and never more than 336 readings. The file names trace ids
// and services, so it is private (0600, in a folder made 0700). Every call holds one lock for its
// whole read-modify-write and reads the file afresh: two stores on one file are tolerated, last
// writer wins. Calls do file work; the application makes them off its main thread.
class TelemetrySnapshotStore {
public:
    using Clock = std::function<Instant()>;

    static constexpr double retention = 1'209'600; // 14 days, in seconds
    static constexpr std::int64_t maximumSnapshots = 336;
    // A reading that follows the newest one this closely replaces it.
    static constexpr double replacementInterval = 300;
    static constexpr std::string_view fileName = "telemetry-snapshots.json";
    // A larger file is not ours to decode; it counts as empty.
    static constexpr std::size_t maximumFileBytes = 64 * 1024 * 1024;

    // No directory: the support folder. Nothing is read, made or tested here.
    explicit TelemetrySnapshotStore(
        std::optional<std::filesystem::path> directory = std::nullopt, Clock now = systemClock());

    static Clock systemClock();

    const std::filesystem::path& fileURL() const { return fileURL_; }

    // The stored readings still retained. A missing, unreadable, oversized or non-array file gives
    // the empty list; an entry that does not decode is skipped, so one damaged or newer-version
    // reading costs only itself. The pruned list is not written back.
    std::vector<ObservabilitySnapshot> load() const;

    // Adds a reading (replacing the newest when less than five minutes older), prunes, writes the
    // file atomically and returns the list written. On failure the file is as it was.
    std::expected<std::vector<ObservabilitySnapshot>, TelemetrySnapshotStoreError> append(
        const ObservabilitySnapshot& snapshot) const;

private:
    std::vector<ObservabilitySnapshot> loadLocked() const;
    // The decodable entries of the file as they stand.
    std::vector<ObservabilitySnapshot> readStored() const;
    Instant cutoff() const;
    std::vector<ObservabilitySnapshot> retained(std::vector<ObservabilitySnapshot> list) const;

    std::filesystem::path fileURL_;
    Clock now_;
    mutable std::mutex mutex_;
};

} // namespace ContextCore
