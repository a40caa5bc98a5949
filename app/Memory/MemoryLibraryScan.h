#pragma once

#include "ContextCore/Discovery/AIContextItem.h"
#include "ContextCore/Memory/MemoryInventory.h"

#include <QString>

#include <expected>
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

namespace Ferrowind {

// Why a memory scan ended without an inventory: stopped (a newer scan or the screen went away; shown
// nowhere), or a failure whose sentence the screen shows.
struct MemoryLibraryScanError {
    enum class Kind { cancelled, failed };

    Kind kind = Kind::failed;
    std::string message;

    friend bool operator==(const MemoryLibraryScanError&, const MemoryLibraryScanError&) = default;
};

// The memory screen's scan: every discovered location, or one chosen folder with its ancestors and
// the home-level agent folders, then the memory inventory over those items.
namespace MemoryLibraryScan {

inline constexpr int entryLimit = 3000;

struct Result {
    ContextCore::MemoryInventory inventory;
    // The folder scan's limit reasons and coverage notes, shown after the inventory's own notes.
    std::vector<std::string> extraNotes;

    friend bool operator==(const Result&, const Result&) = default;
};

// The folder field's text as a folder: "~" and a leading "~/" become the home folder; anything else
// is kept as typed (the scan refuses what is not an absolute existing folder).
QString expandedFolder(const QString& text, const QString& home);

// Runs on a worker. An empty `folder` scans `items` (the model's discovered items); otherwise the
// folder must be an absolute path to an existing directory ("Choose an existing folder."), which
// is scanned on its own.
std::expected<Result, MemoryLibraryScanError> run(const std::string& folder,
    const std::vector<ContextCore::AIContextItem>& items, const std::filesystem::path& home, std::stop_token stopToken);

} // namespace MemoryLibraryScan

} // namespace Ferrowind
