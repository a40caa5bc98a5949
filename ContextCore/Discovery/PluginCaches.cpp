/*
 * Finds skills in two further kinds of place: the plugin caches of Codex and Claude under home,
 * and the extra roots named in the configuration. Both walks add their folder to the shared
 * state's coverage roots, then hand it to the state's skills walk and stop at its first failure. A
 * plugin cache must first pass a check of its resolved path, while an extra root is classified
 * purely by its path text.
 */
#include "ContextCore/Discovery/PluginCaches.h"

#include "ContextCore/Support/ASCIIText.h"
#include "ContextCore/Support/PathUtilities.h"

#include <algorithm>
#include <array>
#include <utility>

namespace fs = std::filesystem;

namespace ContextCore::AIContextDiscovery {

namespace {

struct LibraryMarker {
    std::string_view marker;
    AIContextProvider provider;
};

// The first matching row wins, so for a path holding two markers the table order decides, not
// their position in the path.
constexpr std::array<LibraryMarker, 7> libraryMarkers {{
    {"/.agents/skills/", AIContextProvider::agents},
    {"/.codex/skills/", AIContextProvider::codex},
    {"/.claude/skills/", AIContextProvider::claude},
    {"/.cursor/skills/", AIContextProvider::cursor},
    {"/.grok/skills/", AIContextProvider::grok},
    {"/.config/devin/skills/", AIContextProvider::devin},
    {"/.config/cognition/skills/", AIContextProvider::devin},
}};

} // namespace

WalkResult discoverPlugins(State& state)
{
    constexpr std::array caches {std::pair {AIContextProvider::codex, ".codex/plugins/cache"},
        std::pair {AIContextProvider::claude, ".claude/plugins/cache"}};
    for (const auto& [provider, folder] : caches) {
        const fs::path cache = state.configuration.home / folder;
        state.coverageRoots.push_back(cache.native());
        // Links are resolved first so that the check below judges the folder really reached, not
        // the name under home.
        const fs::path pluginRoot = resolvingSymlinks(cache.native());
        if (!pluginRootIsSafe(pluginRoot)) {
            ++state.skippedLinks;
            continue;
        }
        if (auto done = state.skills(cache, provider, std::string(toString(provider)) + " \xC2\xB7 Installed plugins",
                AIContextOrigin::installedOnly, AIContextScope::global, 0, {}, pluginRoot);
            !done)
            return done;
    }
    return {};
}

bool pluginRootIsSafe(const fs::path& url)
{
    for (const auto& component : url) {
        const auto name = ASCIIText::lowercased(component.native());
        // The cache paths themselves end in plugins/cache, so a blocked list holding that name
        // would refuse them without this exemption.
        if (name == "cache" || name == "caches")
            continue;
        if (std::ranges::find(blocked, std::string_view(name)) != blocked.end())
            return false;
    }
    return true;
}

WalkResult discoverSelectedSkillRoots(State& state)
{
    const std::string home = state.configuration.home.native();
    for (const auto& library : state.configuration.additionalSkillRoots) {
        const std::string path = standardizedPath(library.native());
        state.coverageRoots.push_back(path);
        // The closing slash lets a root that is itself a skills folder match: /work/.claude/skills
        // becomes /work/.claude/skills/, which contains the marker.
        const std::string candidate = path == "/" ? path : path + "/";

        auto provider = AIContextProvider::project;
        for (const auto& row : libraryMarkers) {
            if (candidate.find(row.marker) != std::string::npos) {
                provider = row.provider;
                break;
            }
        }
        // Provider and scope are judged apart. With home /home/u, /home/u/.codex/skills/x is
        // global, while /work/.codex/skills is still Codex but has project scope.
        const bool atHome = std::ranges::any_of(libraryMarkers, [&](const LibraryMarker& row) {
            return std::string_view(candidate).starts_with(appendingPathComponent(home, row.marker.substr(1)));
        });
        const auto scope = atHome ? AIContextScope::global : AIContextScope::project;
        const auto origin
            = provider == AIContextProvider::project ? AIContextOrigin::installedOnly : AIContextOrigin::conditional;
        const std::string source = "Added library \xC2\xB7 " + lastPathComponent(library.native());
        if (auto done = state.skills(library, provider, source, origin, scope); !done)
            return done;
    }
    return {};
}

} // namespace ContextCore::AIContextDiscovery
