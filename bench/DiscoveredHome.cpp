/*
 * Writes a synthetic home into a scratch folder and keeps what discovery finds there. The
 * environment and the settings path are redirected before discovery runs, so code that follows
 * them stays inside the folder. One discovery report then yields the policy catalog and the
 * project list. A failed discovery aborts the process, so a constructed object always holds a
 * result.
 */
#include "bench/DiscoveredHome.h"

#include "bench/SyntheticHome.h"

#include "ContextCore/Discovery/AIContextDiscovery.h"
#include "ContextCore/Discovery/AIContextProjectCatalog.h"
#include "ContextCore/Skills/SkillPolicyResolver.h"

#include <QSettings>
#include <QString>

#include <cstdlib>
#include <string>

#include <unistd.h>

namespace Ferrowind::Bench {

DiscoveredHome::DiscoveredHome(std::string_view name)
    : root(std::string(name) + "-bench")
    , home(root / "home")
{
    SyntheticHomeSize size = SyntheticHomeSize::large();
    size.logBytes = 0;
    writeSyntheticHome(home, 11, size);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(
        QSettings::IniFormat, QSettings::UserScope, QString::fromStdString((root / "settings").string()));
    ContextCore::AIContextDiscovery::Limits limits = FerrowindDiscoveryDefaults::limits();
    limits.maximumItems = 50'000;
    const ContextCore::AIContextDiscovery::Configuration configuration(
        home, std::nullopt, {}, {}, limits, std::nullopt);
    auto report = ContextCore::AIContextDiscovery::discover(configuration, {});
    if (!report)
        std::abort();
    // The catalog and the projects are both derived from the report, so moving it into place must
    // come last.
    discovery.catalog = ContextCore::SkillPolicyResolver::resolve(*report);
    discovery.projects = ContextCore::AIContextProjectCatalog::projects(*report);
    discovery.report = std::move(*report);
}

} // namespace Ferrowind::Bench
