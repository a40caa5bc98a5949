#pragma once

#include "ContextCore/Analysis/SkillActivitySnapshot.h"
#include "ContextCore/Support/AtomicFile.h"
#include "ContextCore/Support/StrictJson.h"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace ContextCore {

// Why the last scan could not be kept. The underlying error is carried unchanged.
struct SkillActivityStoreError {
    enum class Kind {
        folderFailed, // the folder for the file could not be made; nothing was written
        encodingFailed, // the snapshot holds text that is not UTF-8; nothing was written
        writeFailed, // the file could not be replaced; the previous one is still there
    };
    Kind kind = Kind::writeFailed;
    std::optional<FileWriteError> fileError;
    std::optional<JsonEncodingError> encodingError;

    friend bool operator==(const SkillActivityStoreError&, const SkillActivityStoreError&) = default;
};

std::string errorDescription(const SkillActivityStoreError& error);

// Keeps the last skill activity snapshot in "skill-activity.json". Loads and saves run one at a
// time; the store keeps no snapshot in memory.
class SkillActivitySnapshotStore {
public:
    static constexpr std::string_view fileName = "skill-activity.json";
    // A stored snapshot larger than this is taken as damaged rather than read into memory.
    static constexpr std::size_t maximumFileBytes = std::size_t {256} * 1024 * 1024;

    // The file goes in `directory`, or in the support folder when there is none. Touches no file.
    explicit SkillActivitySnapshotStore(std::optional<std::filesystem::path> directory = std::nullopt);

    const std::filesystem::path& fileURL() const { return fileURL_; }

    // No snapshot when the file is missing, unreadable, a link, too large or does not decode.
    std::optional<SkillActivitySnapshot> load() const;

    // Replaces the whole file atomically; on any failure the previous file stays.
    std::expected<void, SkillActivityStoreError> save(const SkillActivitySnapshot& snapshot) const;

    // The stored form, for tests and for the store itself.
    static std::expected<std::string, JsonEncodingError> encode(const SkillActivitySnapshot& snapshot);
    static std::optional<SkillActivitySnapshot> decode(std::string_view bytes);

private:
    std::filesystem::path fileURL_;
    mutable std::mutex mutex_;
};

} // namespace ContextCore
