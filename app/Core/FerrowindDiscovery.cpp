#include "app/Core/FerrowindDiscovery.h"

#include "ContextCore/Discovery/AIContextDiscoveryConfiguration.h"

#include <QDir>
#include <QFile>
#include <QSettings>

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
    for (const QString& root : QSettings().value(QStringLiteral("ferrowindSkillRoots")).toStringList())
        roots.emplace_back(QFile::encodeName(root).toStdString());
    return roots;
}

} // namespace

DiscoverFunction discover()
{
    return [](const std::vector<std::filesystem::path>& extraRoots,
              std::stop_token) -> std::expected<FerrowindDiscovery, FerrowindDiscoveryError> {
        const ContextCore::AIContextDiscovery::Configuration configuration(
            QFile::encodeName(QDir::homePath()).toStdString(), std::nullopt, extraRoots, storedSkillRoots(), limits(),
            std::nullopt);
        // The scan, the skill catalog and the project catalog are wired in here as the core gains them.
        static_cast<void>(configuration);
        return std::unexpected(FerrowindDiscoveryError{QStringLiteral("Local context discovery is not available in this build.")});
    };
}

} // namespace Ferrowind::FerrowindDiscoveryDefaults
