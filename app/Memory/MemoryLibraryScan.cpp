/*
 * Turns a folder, or a ready list of items, into a memory inventory. A chosen folder first goes
 * through discovery and ranking, which yield the items, the focus path and extra notes; without
 * one, the given items are used directly. Both ways end in the same inventory scan, and a stop
 * request comes back as a `cancelled` error, apart from real failures.
 */
#include "app/Memory/MemoryLibraryScan.h"

#include "ContextCore/Discovery/AIContextDiscovery.h"

#include <system_error>

namespace Ferrowind::MemoryLibraryScan {

namespace fs = std::filesystem;
using ContextCore::AIContextItem;
using ContextCore::AIContextOrigin;

QString expandedFolder(const QString& text, const QString& home)
{
    // "~user/x" is left alone: only the current user's home is known here.
    if (text == QStringLiteral("~"))
        return home;
    // `mid(1)` drops only the tilde and keeps the slash: "~/notes" with home "/home/me" becomes
    // "/home/me/notes".
    if (text.startsWith(QStringLiteral("~/")))
        return home + text.mid(1);
    return text;
}

std::expected<Result, MemoryLibraryScanError> run(
    const std::string& folder, const std::vector<AIContextItem>& items, const fs::path& home, std::stop_token stopToken)
{
    using Kind = MemoryLibraryScanError::Kind;
    const auto cancelled = [] { return std::unexpected(MemoryLibraryScanError {Kind::cancelled, {}}); };

    std::vector<AIContextItem> chosenItems;
    const std::vector<AIContextItem>* scanned = &items;
    std::vector<std::string> extraNotes;
    std::optional<fs::path> focus;
    if (!folder.empty()) {
        // A relative path would resolve against wherever the process started, not anything the
        // user sees, so it counts as no folder at all.
        std::error_code error;
        const fs::path path(folder);
        // The overload with `error` does not throw, so a path that cannot be examined gets the
        // same message as a missing one.
        if (!path.is_absolute() || !fs::is_directory(path, error))
            return std::unexpected(MemoryLibraryScanError {
                Kind::failed, std::string(ContextCore::AIContextDiscovery::chooseExistingFolderMessage)});
        auto report = ContextCore::AIContextDiscovery::discoverFolder(path, home, stopToken);
        if (!report) {
            if (std::holds_alternative<ContextCore::CancellationError>(report.error()))
                return cancelled();
            return std::unexpected(MemoryLibraryScanError {
                Kind::failed, ContextCore::AIContextDiscovery::errorDescription(report.error())});
        }
        // Keeps the sources that rank for this folder and drops those that are merely installed.
        // An item that contributes to two rankings is added twice here.
        const auto rankings = ContextCore::AIContextDiscovery::rankings(report->items, path, home, false);
        for (const auto& ranking : rankings)
            for (const auto& contribution : ranking.sources)
                if (contribution.origin != AIContextOrigin::installedOnly)
                    chosenItems.push_back(contribution.item());
        extraNotes = report->coverage.limitReasons();
        extraNotes.insert(extraNotes.end(), report->coverage.notes.begin(), report->coverage.notes.end());
        // Switches the pointer to the local list, so the caller's items are neither copied nor
        // changed.
        scanned = &chosenItems;
        focus = path;
    }
    if (stopToken.stop_requested())
        return cancelled();
    auto inventory = ContextCore::MemoryInventory::scan(*scanned, home, focus, entryLimit, stopToken);
    // An inventory scan without a result is reported as cancelled, so the controller shows no
    // message for it.
    if (!inventory)
        return cancelled();
    return Result {std::move(*inventory), std::move(extraNotes)};
}

} // namespace Ferrowind::MemoryLibraryScan
