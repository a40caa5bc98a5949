/*
 * Keeps a rolling history of telemetry readings in one JSON file, read in full on each call and
 * rewritten in full by a successful append. load() and append() take the mutex and then share one
 * path: read the file, skip what does not decode, apply the limits on age and count. append() goes
 * on to add or replace a reading, applies the limits again, makes the folder, encodes and writes.
 * No list is held between calls; the object has only its path, clock and mutex.
 */
#include "ContextCore/Telemetry/TelemetrySnapshotStore.h"

#include "ContextCore/Support/HomeFolder.h"
#include "ContextCore/Support/NoFollowFile.h"
#include "ContextCore/Support/SupportFolder.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <utility>

namespace ContextCore {

// Prefers the text of the underlying error and falls back to a general sentence when none is held,
// as in a default-constructed error.
std::string errorDescription(const TelemetrySnapshotStoreError& error)
{
    switch (error.kind) {
    case TelemetrySnapshotStoreError::Kind::folderUnavailable:
    case TelemetrySnapshotStoreError::Kind::writeFailed:
        if (error.file)
            return errorDescription(*error.file);
        return "The telemetry history could not be written.";
    case TelemetrySnapshotStoreError::Kind::encodingFailed:
        if (error.encoding)
            return errorDescription(*error.encoding);
        return "The telemetry history could not be encoded.";
    }
    // Reached only if kind holds a value outside the enumeration. The switch has no default, so a
    // compiler can warn about a new Kind that is not handled.
    return "The telemetry history could not be written.";
}

// The path is settled here once; a later change of home folder does not move an existing store.
TelemetrySnapshotStore::TelemetrySnapshotStore(std::optional<std::filesystem::path> directory, Clock now)
    : fileURL_((directory ? *directory : supportFolder(currentHomeFolder())) / fileName)
    , now_(std::move(now))
{
}

TelemetrySnapshotStore::Clock TelemetrySnapshotStore::systemClock()
{
    return [] { return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()); };
}

std::vector<ObservabilitySnapshot> TelemetrySnapshotStore::load() const
{
    const std::lock_guard lock(mutex_);
    return loadLocked();
}

// The caller must hold mutex_. append() uses this and not load(), because locking a std::mutex
// twice on one thread is undefined behaviour.
std::vector<ObservabilitySnapshot> TelemetrySnapshotStore::loadLocked() const
{
    return retained(readStored());
}

std::vector<ObservabilitySnapshot> TelemetrySnapshotStore::readStored() const
{
    const std::optional<NoFollowFile> file = NoFollowFile::open(fileURL_);
    if (!file)
        return {};
    const std::optional<struct stat> status = file->status();
    // The size is tested before reading, so an oversized file is not brought into memory. A file
    // of exactly 67,108,864 bytes still passes.
    if (!status || !S_ISREG(status->st_mode) || static_cast<std::uint64_t>(status->st_size) > maximumFileBytes)
        return {};
    const std::optional<std::string> text = file->readBounded(maximumFileBytes);
    // The file may have grown since status() was taken, so the limit is tested again on the text
    // itself.
    if (!text || text->size() > maximumFileBytes)
        return {};
    const auto document = StrictJson::parse(*text);
    if (!document || !document->is_array())
        return {};
    const auto entries = StrictJson(*document).array();
    if (!entries)
        return {};
    std::vector<ObservabilitySnapshot> list;
    list.reserve(entries->size());
    for (const StrictJson& entry : *entries) {
        // A damaged entry, or one written by a newer version, costs only itself.
        if (auto snapshot = ObservabilitySnapshot::decode(entry))
            list.push_back(std::move(*snapshot));
    }
    return list;
}

// Asks the clock on each call, so the cutoffs used within one append() can differ slightly.
Instant TelemetrySnapshotStore::cutoff() const
{
    return now_() - std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::duration<double>(retention));
}

std::vector<ObservabilitySnapshot> TelemetrySnapshotStore::retained(std::vector<ObservabilitySnapshot> list) const
{
    // Taken once, so all entries are judged against the same moment. An entry exactly at the
    // cutoff stays.
    const Instant cutoff = this->cutoff();
    std::erase_if(list, [cutoff](const ObservabilitySnapshot& snapshot) { return snapshot.generatedAt < cutoff; });
    // Sorting has to come before the trim below, which removes from the front, and append() relies
    // on it to find the newest reading at back(). Entries with equal times keep their order.
    std::stable_sort(
        list.begin(), list.end(), [](const ObservabilitySnapshot& left, const ObservabilitySnapshot& right) {
            return left.generatedAt < right.generatedAt;
        });
    // With 340 entries left, the first 4, the oldest, are erased.
    const auto maximum = static_cast<std::size_t>(maximumSnapshots);
    if (list.size() > maximum)
        list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(list.size() - maximum));
    return list;
}

std::expected<std::vector<ObservabilitySnapshot>, TelemetrySnapshotStoreError> TelemetrySnapshotStore::append(
    const ObservabilitySnapshot& snapshot) const
{
    const std::lock_guard lock(mutex_);
    std::vector<ObservabilitySnapshot> list = loadLocked();
    // A reading already past the retention window would replace the newest entry and then be pruned
    // itself, losing that entry; it is dropped before it can replace anything. A reading dated before
    // the newest one but still retained replaces it: its difference is negative.
    if (snapshot.generatedAt >= cutoff()) {
        // With the newest reading at 12:00:00, one at 12:04:59 is 299 s later and replaces it,
        // while one at 12:05:00 is 300 s later and is added.
        if (!list.empty()
            && std::chrono::duration<double>(snapshot.generatedAt - list.back().generatedAt).count()
                < replacementInterval)
            list.back() = snapshot;
        else
            list.push_back(snapshot);
    }
    // The change above can break the order or the limit: a replacement may be older than the entry
    // before it, and a 337th entry pushes out the oldest.
    list = retained(std::move(list));

    // This and the write below run even when the reading was dropped, so the pruned list still
    // reaches the file.
    if (auto made = makePrivateFolder(fileURL_.parent_path()); !made)
        return std::unexpected(TelemetrySnapshotStoreError {
            .kind = TelemetrySnapshotStoreError::Kind::folderUnavailable, .file = made.error(), .encoding = {}});

    StrictJson::Json document = StrictJson::Json::array();
    for (const ObservabilitySnapshot& entry : list)
        document.push_back(entry.json());
    // Everything is encoded before the file is touched, so a reading that cannot be encoded fails
    // the append and leaves the stored history in place.
    const auto bytes = StrictJson::dump(document);
    if (!bytes)
        return std::unexpected(TelemetrySnapshotStoreError {
            .kind = TelemetrySnapshotStoreError::Kind::encodingFailed, .file = {}, .encoding = bytes.error()});
    if (auto written = writeFileAtomically(fileURL_, *bytes, 0600); !written)
        return std::unexpected(TelemetrySnapshotStoreError {
            .kind = TelemetrySnapshotStoreError::Kind::writeFailed, .file = written.error(), .encoding = {}});
    return list;
}

} // namespace ContextCore
