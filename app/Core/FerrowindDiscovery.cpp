/*
 * Builds the function FerrowindModel runs on its workers by default: one scan of the home folder,
 * whose report is then turned into a skill catalog and a project list. The returned lambda
 * captures nothing, so each run fetches the limits and stored locations afresh. A scan error ends
 * the run before either derivation.
 */
#include "app/Core/FerrowindDiscovery.h"

#include "ContextCore/Discovery/AIContextDiscovery.h"
#include "ContextCore/Discovery/AIContextProjectCatalog.h"
#include "ContextCore/Skills/SkillPolicyResolver.h"
#include "app/Core/SkillLocationList.h"

#include <QDir>
#include <QFile>

namespace Ferrowind::FerrowindDiscoveryDefaults {

ContextCore::AIContextDiscovery::Limits limits()
{
    ContextCore::AIContextDiscovery::Limits limits;
    limits.maximumItems = 5000;
    limits.maximumEntries = 100000;
    limits.maximumProjectDepth = 4;
    limits.maximumSkillDepth = 12;
    limits.maximumPluginEntries = 20000;
    limits.maximumPluginItems = 2000;
    return limits;
}

namespace {

// The extra skill locations the user stored; read on every run.
std::vector<std::filesystem::path> storedSkillRoots()
{
    std::vector<std::filesystem::path> roots;
    // encodeName gives the file system's 8-bit form, the same conversion FerrowindModel applies to
    // the added project folders.
    for (const QString& root : SkillLocationList::read())
        roots.emplace_back(QFile::encodeName(root).toStdString());
    return roots;
}

} // namespace

DiscoverFunction discover()
{
    return [](const std::vector<std::filesystem::path>& extraRoots,
               std::stop_token stop) -> std::expected<FerrowindDiscovery, FerrowindDiscoveryError> {
        // No project roots: the configuration takes its default folders under the home folder.
        const ContextCore::AIContextDiscovery::Configuration configuration(
            QFile::encodeName(QDir::homePath()).toStdString(), std::nullopt, extraRoots, storedSkillRoots(), limits(),
            std::nullopt);
        // Only the scan receives the stop token; the two derivations below run to their end once
        // it has succeeded.
        auto report = ContextCore::AIContextDiscovery::discover(configuration, stop);
        if (!report)
            return std::unexpected(
                FerrowindDiscoveryError {QString::fromStdString(ContextCore::errorDescription(report.error()))});
        FerrowindDiscovery discovery;
        // Catalog and projects both read the report, so it is moved into the result only after
        // them.
        discovery.catalog = ContextCore::SkillPolicyResolver::resolve(*report);
        discovery.projects = ContextCore::AIContextProjectCatalog::projects(*report);
        discovery.report = std::move(*report);
        return discovery;
    };
}

} // namespace Ferrowind::FerrowindDiscoveryDefaults
