#pragma once

#include "ContextCore/Discovery/AIContextVocabulary.h"
#include "ContextCore/Skills/SkillDocument.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>

namespace ContextCore {

// The one bounded way to read an instruction, rule, agent-definition or skill document for display
// or editing: never through a symbolic link, regular files only, with change detection.
namespace SkillDocumentReader {

// The largest bound any read may use (256 KiB).
inline constexpr std::int64_t maximumBytes = 262'144;

// Reads at most `bound` bytes (clamped to 1 … maximumBytes) of `file`.
//
// Links are refused on the file and on every folder of its path below `linkCheckRoot`. Folders at
// and above that root (the home folder, or the scanned root) belong to the system's own layout,
// such as /home being a link to /var/home, and are not examined. Without a root, the home folder
// of the process is used; a file outside the root has every folder of its path examined.
std::expected<SkillDocument, SkillDocumentReadError> read(const std::filesystem::path& file, std::int64_t bound,
    std::optional<AIContextKind> documentKind = std::nullopt,
    const std::optional<std::filesystem::path>& linkCheckRoot = std::nullopt);

namespace detail {

// Points in a read where tests change the file underneath the reader.
enum class ReadStage { statusTaken, opened, contentRead };
using ReadObserver = std::function<void(ReadStage)>;

std::expected<SkillDocument, SkillDocumentReadError> read(const std::filesystem::path& file, std::int64_t bound,
    std::optional<AIContextKind> documentKind, const std::optional<std::filesystem::path>& linkCheckRoot,
    const ReadObserver& observer);

} // namespace detail

} // namespace SkillDocumentReader

} // namespace ContextCore
