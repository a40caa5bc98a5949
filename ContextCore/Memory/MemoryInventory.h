#pragma once

#include "ContextCore/Discovery/AIContextItem.h"
#include "ContextCore/Memory/MemoryEntry.h"
#include "ContextCore/Memory/MemoryPaths.h"
#include "ContextCore/Skills/SkillDocument.h"
#include "ContextCore/Skills/SkillDocumentReader.h"
#include "ContextCore/Support/Cancellation.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace ContextCore {

// Documents with identical contents, and how many could not be compared.
struct MemoryComparison {
    std::vector<std::vector<MemoryEntry>> groups; // two or more members each, input order kept
    int skipped = 0;

    friend bool operator==(const MemoryComparison&, const MemoryComparison&) = default;
};

// The memory documents of one scan: discovered instruction and rule files plus the saved memories
// of Codex (~/.codex/memories) and Claude Code (~/.claude/projects/<p>/memory), with notes on what
// the scan could not see. It only reads metadata; nothing here changes a file.
struct MemoryInventory {
    std::vector<MemoryEntry> entries; // unique by path, sorted by path (byte order)
    std::vector<std::string> notes; // unique, sorted
    AIContextDate checkedAt {};

    friend bool operator==(const MemoryInventory&, const MemoryInventory&) = default;

    static constexpr std::string_view availabilityNote
        = "Files show potential availability, not what a running agent loaded. Imports, managed policies, custom "
          "memory roots and cloud memories are not resolved.";
    static constexpr std::string_view codexReadOnlyNote
        = "Codex memory storage is indexed as local evidence and is read-only here. Cursor, Devin and Grok managed "
          "memory has no verified local adapter; use their own memory controls.";
    static constexpr std::string_view claudeUnlistedNote = "Claude memory stores could not be listed.";
    static constexpr std::string_view claudeStoreLimitNote
        = "Partial memory scan: only 500 Claude project stores checked.";
    static constexpr std::string_view folderNote
        = "Instructions use the selected folder's applicable sources. Saved stores remain visible separately because "
          "folder ownership is not verified; do not assume they load in this folder.";
    static constexpr std::string_view walkRefusedNote = "Partial memory scan: depth, time or entry limit reached.";
    static constexpr std::string_view walkStoppedNote = "Partial memory scan: entry or time limit reached.";
    static constexpr std::string_view linkedLocationPrefix = "Linked memory location skipped: ";
    static constexpr std::string_view unavailableLocationPrefix = "Memory directory unavailable: ";
    // Then the path and ".": an item inside a store that is a link, not a regular file or folder
    // (a FIFO, a device), or a document larger than maximumDocumentBytes.
    static constexpr std::string_view skippedItemPrefix = "Skipped linked, non-regular or oversized memory file: ";

    // Folders below a store root that are walked; deeper ones give walkRefusedNote.
    static constexpr int maximumStoreDepth = 4;
    static constexpr int maximumClaudeProjects = 500;
    static constexpr double deadlineSeconds = 10;
    static constexpr double listingTimeoutSeconds = 2;
    // Documents are read, compared and edited up to 256 KiB.
    static constexpr std::int64_t maximumDocumentBytes = SkillDocumentReader::maximumBytes;

    // Lists the instruction and rule items among `items` and walks both memory stores of `home`
    // (links resolved), visiting at most `limit` directory entries within the deadline. `folder` is
    // the folder the screen is focused on, if any; it only adds a note. Fails only when stopped.
    static std::expected<MemoryInventory, CancellationError> scan(const std::vector<AIContextItem>& items,
        const std::filesystem::path& home, const std::optional<std::filesystem::path>& folder, int limit,
        std::stop_token stopToken = {});

    // Groups documents whose texts are byte-identical. Unreadable, linked, non-text and oversized
    // documents are counted as skipped. Fails only when stopped. `home` is the folder at and above
    // which links belong to the system (the process's home folder when absent).
    static std::expected<MemoryComparison, CancellationError> compare(const std::vector<MemoryEntry>& entries,
        const std::optional<std::filesystem::path>& home = std::nullopt, std::stop_token stopToken = {});

    // The entry's document, at most 256 KiB, read as a rule document never through a link.
    static std::expected<SkillDocument, SkillDocumentReadError> read(
        const MemoryEntry& entry, const std::optional<std::filesystem::path>& home = std::nullopt);
};

namespace MemoryInventoryDetail {

// read() by path, with the home folder's forms worked out once by the caller and the reader's
// observer for tests that change a file mid-read.
std::expected<SkillDocument, SkillDocumentReadError> readDocument(std::string_view path,
    const std::optional<MemoryPaths::HomeForms>& home, const SkillDocumentReader::detail::ReadObserver& observer);

// compare() with the reader's observer.
std::expected<MemoryComparison, CancellationError> compare(const std::vector<MemoryEntry>& entries,
    const std::optional<std::filesystem::path>& home, std::stop_token stopToken,
    const SkillDocumentReader::detail::ReadObserver& observer);

} // namespace MemoryInventoryDetail

} // namespace ContextCore
