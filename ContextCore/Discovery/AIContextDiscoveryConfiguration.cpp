/*
 * Builds a scan's configuration, standardising the home path and choosing the project roots. An
 * absent list brings in the default folders, while an empty one means no project roots at all.
 */
#include "ContextCore/Discovery/AIContextDiscoveryConfiguration.h"

#include "ContextCore/Support/PathUtilities.h"

namespace ContextCore::AIContextDiscovery {

Configuration::Configuration(const std::filesystem::path& home,
    std::optional<std::vector<std::filesystem::path>> projectRoots, std::vector<std::filesystem::path> additionalRoots,
    std::vector<std::filesystem::path> additionalSkillRoots, Limits limits,
    std::optional<std::vector<std::filesystem::path>> allowedRoots)
    : home(standardizedPath(home.string()))
    , additionalRoots(std::move(additionalRoots))
    , additionalSkillRoots(std::move(additionalSkillRoots))
    , allowedRoots(std::move(allowedRoots))
    , limits(limits)
{
    if (projectRoots) {
        this->projectRoots = std::move(*projectRoots);
    } else {
        // The member home is read here, not the parameter of the same name: it is already
        // standardised when the body runs, so the default roots are built on the standardised
        // path.
        for (const char* folder : {"Desktop", "Documents", "Developer", "Projects", "Code", "src"})
            this->projectRoots.emplace_back(appendingPathComponent(this->home.string(), folder));
    }
}

} // namespace ContextCore::AIContextDiscovery
