#pragma once

#include "ContextCore/Discovery/AIContextDiscoveryConfiguration.h"
#include "ContextCore/Discovery/AIContextDiscoveryReport.h"
#include "ContextCore/Discovery/AIContextProject.h"
#include "ContextCore/Skills/SkillCatalogSnapshot.h"

#include <QString>

#include <expected>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <vector>

namespace Ferrowind {

// What one discovery run hands the model: the report, and the skill catalog and projects built
// from that same report.
struct FerrowindDiscovery {
    ContextCore::AIContextDiscoveryReport report;
    ContextCore::SkillCatalogSnapshot catalog;
    std::vector<ContextCore::AIContextProject> projects;

    friend bool operator==(const FerrowindDiscovery&, const FerrowindDiscovery&) = default;
};

// A failed discovery, as the sentence the user sees.
struct FerrowindDiscoveryError {
    QString message;

    friend bool operator==(const FerrowindDiscoveryError&, const FerrowindDiscoveryError&) = default;
};

// Runs one discovery over the user's added project folders. Called on a worker thread, so it must
// be safe from any thread; it stops early once `stop` is requested.
using DiscoverFunction = std::function<std::expected<FerrowindDiscovery, FerrowindDiscoveryError>(
    const std::vector<std::filesystem::path>& extraRoots, std::stop_token stop)>;

namespace FerrowindDiscoveryDefaults {

// The bounds of the application's discovery runs.
ContextCore::AIContextDiscovery::Limits limits();

// The application's discovery: the home folder with its default project folders, the added
// project folders, the extra skill locations stored under "ferrowindSkillRoots" (read on every
// call), then the skill catalog and the projects of the report.
DiscoverFunction discover();

} // namespace FerrowindDiscoveryDefaults

} // namespace Ferrowind
