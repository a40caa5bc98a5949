/*
 * Runs a scan by passing one mutable State through the collecting steps, then turning what it
 * gathered into a report: items are moved out and sorted, folders are ranked over the sorted
 * items, and coverage is read from the counters. discover goes through four phases, while
 * discoverFolder collects the home-level files and then climbs from the chosen folder towards the
 * root. sortedItems empties the state's items, so it has to come after the last collecting step
 * and before the ranking.
 */
#include "ContextCore/Discovery/AIContextDiscovery.h"

#include "ContextCore/Discovery/AIContextScanState.h"
#include "ContextCore/Discovery/FolderRanking.h"
#include "ContextCore/Discovery/PluginCaches.h"
#include "ContextCore/Discovery/ProjectFolderWalk.h"
#include "ContextCore/Support/FileDescriptor.h"
#include "ContextCore/Support/PathUtilities.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>

namespace fs = std::filesystem;

namespace ContextCore::AIContextDiscovery {

namespace {

// The steady clock does not jump when the system time is set, so the difference cannot come out
// negative.
double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Items by path in byte order (ids equal paths); the scan keeps them keyed by id until now.
std::vector<AIContextItem> sortedItems(State& state)
{
    std::vector<AIContextItem> items;
    items.reserve(state.items.size());
    for (auto& [id, item] : state.items)
        items.push_back(std::move(item));
    std::ranges::sort(items, [](const AIContextItem& a, const AIContextItem& b) {
        // The sort is not stable, so the id settles equal paths; otherwise their order could
        // depend on how the container hands them out.
        if (a.path != b.path)
            return a.path < b.path;
        return a.id < b.id;
    });
    // The values were moved from above, so the emptied shells are dropped before anything can read
    // them.
    state.items.clear();
    return items;
}

AIContextCoverage coverageOf(const State& state)
{
    AIContextCoverage coverage;
    coverage.roots = state.coverageRoots;
    coverage.visitedEntries = state.visited;
    coverage.itemLimitReached = state.itemLimitReached;
    coverage.entryLimitReached = state.entryLimitReached;
    coverage.unreadableCount = state.unreadable;
    coverage.skippedLinks = state.skippedLinks;
    coverage.notes = state.notes;
    for (auto& note : brokenLinkNotes(state))
        coverage.notes.push_back(std::move(note));
    coverage.projectDepthReached = state.projectDepthReached;
    coverage.skillDepthReached = state.skillDepthReached;
    coverage.pluginEntryLimitReached = state.pluginEntryLimitReached;
    coverage.pluginItemLimitReached = state.pluginItemLimitReached;
    coverage.brokenSkillLinks = state.brokenSkillLinks;
    return coverage;
}

// The length of the shortest leading part of a standard absolute path that holds a blocked
// component; npos when none does. A folder above the path is blocked exactly when it is at least
// that long.
std::size_t blockedPrefixLength(std::string_view path)
{
    // If ".x" is a blocked name, "/home/a/.x/b" gives 10: the empty component before the first
    // slash is skipped, "home" and "a" pass, and ".x" ends at offset 10. "/home/a/.x" is then
    // blocked (10 >= 10) and "/home/a" is not (7 < 10).
    std::size_t start = 0;
    while (start < path.size()) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start && isBlockedName(path.substr(start, end - start)))
            return end;
        start = end + 1;
    }
    return std::string_view::npos;
}

} // namespace

std::string errorDescription(const FolderScanError& error)
{
    // The generic lambda picks the overload for whichever error is held; the explicit std::string
    // gives both alternatives the single return type that std::visit requires.
    return std::visit([](const auto& failure) { return std::string(errorDescription(failure)); }, error);
}

std::vector<std::string> brokenLinkNotes(const State& state)
{
    if (state.brokenSkillLinks <= 0)
        return {};
    return {std::to_string(state.brokenSkillLinks) + " broken or unreadable skill "
        + (state.brokenSkillLinks == 1 ? "link" : "links") + ". Setup health lists them per skills folder."};
}

std::expected<AIContextDiscoveryReport, CancellationError> discover(
    const Configuration& configuration, std::stop_token stopToken)
{
    const auto start = std::chrono::steady_clock::now();
    // The token is moved into the state, so later steps must take it from state.stopToken and not
    // from the parameter.
    State state(configuration, std::move(stopToken));
    state.notes.emplace_back(openingNote);

    // The unary plus turns each lambda into a plain function pointer, because the braced list
    // needs one common type. The first phase that fails ends the run and the later ones do not
    // start.
    for (auto phase : {+[](State& s) { return s.discoverGlobals(); }, +[](State& s) { return discoverProjects(s); },
             +[](State& s) { return discoverPlugins(s); }, +[](State& s) { return discoverSelectedSkillRoots(s); }}) {
        if (auto done = phase(state); !done)
            return std::unexpected(done.error());
    }

    AIContextDiscoveryReport report;
    report.items = sortedItems(state);
    // The ranking reads report.items, since the state's own items are gone by now. The filter and
    // the two pointers borrow from the state, which must stay alive during the call.
    report.folderRankings = rank(
        report.items, state.rankingRoots, configuration.home, true,
        [&state](const fs::path& url) { return state.allows(url); }, 0, state.stopToken, &state.gitEntries,
        &state.instructionFolders);
    // rank takes the stop token but returns a plain list, so a stop during the ranking can only be
    // noticed here; without this check a list cut short could pass as complete.
    if (auto done = state.checkCancellation(); !done)
        return std::unexpected(done.error());
    report.coverage = coverageOf(state);
    report.elapsed = secondsSince(start);
    return report;
}

std::expected<AIContextDiscoveryReport, FolderScanError> discoverFolder(
    const fs::path& folder, const fs::path& home, std::stop_token stopToken)
{
    // Resolving links first keeps the climb below consistent: parentPath shortens the text while
    // openat follows ".." on disk, and the two agree only when no component is a link.
    const std::string chosen = resolvingSymlinks(folder.native());
    if (!isExistingFolder(chosen))
        return std::unexpected(SkillManagementError {std::string(chooseExistingFolderMessage)});

    const auto start = std::chrono::steady_clock::now();
    // An empty list of project roots, unlike an absent one, keeps the six default folders out of
    // this scan.
    State state(Configuration(home, std::vector<fs::path> {}), std::move(stopToken));
    state.notes.emplace_back(openingNote);
    if (auto done = state.discoverGlobals(); !done)
        return std::unexpected(done.error());

    const std::string resolvedHome = resolvingSymlinks(state.configuration.home.native());
    // Each folder above the chosen one is reached from the one below it through "..", and its
    // markers are looked at relative to it: a deep folder's path is not walked again for every
    // marker of every ancestor. Without a handle the markers are looked at by their whole paths.
    const auto blockedFrom = blockedPrefixLength(chosen);
    // O_PATH gives a handle that serves only as a starting point for relative lookups, so the
    // folder itself need not be readable.
    FileDescriptor folderHandle(::open(chosen.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (std::string current = chosen; current != "/" && !current.empty(); current = parentPath(current)) {
        if (auto done = state.checkCancellation(); !done)
            return std::unexpected(done.error());
        // Both sides have their links resolved, so a home folder given through a link is still
        // recognised and not treated as a project folder.
        if (current != resolvedHome) {
            state.coverageRoots.push_back(current);
            // current only gets shorter, so once it drops below blockedFrom the remaining
            // ancestors are all unblocked. When nothing is blocked, npos exceeds every length and
            // the flag stays false.
            const FolderLook look {nullptr, folderHandle.get(), current.size() >= blockedFrom};
            if (auto done = projectMarkers(state, current, look); !done)
                return std::unexpected(done.error());
        }
        // This step also runs for the home folder, otherwise the handle would lag one level behind
        // current. The parent is opened through the old handle before that one is replaced; if the
        // open fails, the handle stays negative and the remaining ancestors go by whole paths.
        if (folderHandle.get() >= 0)
            folderHandle = FileDescriptor(::openat(folderHandle.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    }

    AIContextDiscoveryReport report;
    report.items = sortedItems(state);
    report.coverage = coverageOf(state);
    // This run calls neither discoverProjects nor discoverPlugins, so their limits are held false
    // and cannot make the report partial or add a reason to it.
    report.coverage.projectDepthReached = false;
    report.coverage.pluginEntryLimitReached = false;
    report.coverage.pluginItemLimitReached = false;
    report.coverage.notes.emplace_back(targetedNote);
    report.folderRankings = rank(report.items, {chosen}, home, true, {}, state.stopToken);
    if (auto done = state.checkCancellation(); !done)
        return std::unexpected(done.error());
    report.elapsed = secondsSince(start);
    return report;
}

std::vector<AIContextFolderRanking> rankings(
    const std::vector<AIContextItem>& items, const fs::path& folder, const fs::path& home, bool preserveSkillAliases)
{
    // rank's flag has the opposite sense: true, which both scans pass, counts a skill reached
    // through two paths once.
    return rank(items, {resolvingSymlinks(folder.native())}, home, !preserveSkillAliases);
}

} // namespace ContextCore::AIContextDiscovery
