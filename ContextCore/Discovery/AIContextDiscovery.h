#pragma once

#include "ContextCore/Discovery/AIContextDiscoveryConfiguration.h"
#include "ContextCore/Discovery/AIContextDiscoveryReport.h"
#include "ContextCore/Support/Cancellation.h"
#include "ContextCore/Support/SkillManagementError.h"

#include <expected>
#include <filesystem>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

// The discovery runs: a full scan from a configuration, and a scan of one chosen folder. Both are
// synchronous, read metadata only (plus Claude instruction files for their @imports) and, when
// cancelled through the stop token, fail without a partial report.
namespace ContextCore::AIContextDiscovery {

inline constexpr std::string_view openingNote
    = "Discovery indexes file metadata. Claude instruction files are read (up to 256 KiB each) only to resolve "
      "@imports for startup estimates. Policy resolution may separately read up to 64 KiB from skill metadata files.";
inline constexpr std::string_view targetedNote
    = "Targeted folder scan. Plugin activation and live prompt loading are not verified; plugin caches are excluded.";
inline constexpr std::string_view chooseExistingFolderMessage = "Choose an existing folder.";

// A folder scan fails when the folder is not an existing directory, or when it is cancelled.
using FolderScanError = std::variant<SkillManagementError, CancellationError>;

// The sentence to show for a folder scan failure.
std::string errorDescription(const FolderScanError& error);

// Home agent folders, project and added roots, plugin caches and added skill libraries; then the
// sorted items, the folder rankings and the coverage.
std::expected<AIContextDiscoveryReport, CancellationError> discover(
    const Configuration& configuration, std::stop_token stopToken = {});

// The home agent folders together with `folder` and each folder above it, ranked for `folder` alone.
std::expected<AIContextDiscoveryReport, FolderScanError> discoverFolder(
    const std::filesystem::path& folder, const std::filesystem::path& home, std::stop_token stopToken = {});

// The rankings of one folder for the given items. With `preserveSkillAliases` a skill reached
// through two paths counts twice.
std::vector<AIContextFolderRanking> rankings(const std::vector<AIContextItem>& items,
    const std::filesystem::path& folder, const std::filesystem::path& home, bool preserveSkillAliases);

struct State;

// The broken skill link note, when the scan met any: "3 broken or unreadable skill links. …"
std::vector<std::string> brokenLinkNotes(const State& state);

} // namespace ContextCore::AIContextDiscovery
