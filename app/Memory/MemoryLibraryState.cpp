/*
 * Keeps the list's filters, page and selection beside the latest inventory and comparison, and
 * works out the visible rows on request. `matches` filters and sorts the snapshot, and
 * `visibleRows` cuts the current page from that result. Scans and comparisons each have a begin
 * step and a finish or fail step. A comparison must hand back the identity it was given at the
 * start, and both a new scan and a new comparison replace that identity.
 */
#include "app/Memory/MemoryLibraryState.h"

#include "app/Shell/LocalizedText.h"
#include "app/Shell/ShellText.h"

#include "ContextCore/Support/RawValue.h"

#include <algorithm>

namespace Ferrowind {

using ContextCore::AgentRuntime;
using ContextCore::MemoryComparison;
using ContextCore::MemoryEntry;
using ContextCore::MemoryInventory;

// Apart from the first, these texts are compared exactly with an entry's category in `passes`, so
// a changed spelling here would match nothing.
QStringList MemoryLibraryState::typeChoices()
{
    return {allTypesChoice(), QStringLiteral("Instructions"), QStringLiteral("Rule"), QStringLiteral("Saved memory")};
}

void MemoryLibraryState::resetSelection()
{
    page_ = 0;
    selected_.reset();
}

bool MemoryLibraryState::setQuery(const QString& value)
{
    if (value == query_)
        return false;
    query_ = value;
    resetSelection();
    return true;
}

bool MemoryLibraryState::setAgent(const std::optional<AgentRuntime>& value)
{
    if (value == agent_)
        return false;
    agent_ = value;
    resetSelection();
    return true;
}

bool MemoryLibraryState::setKind(const QString& value)
{
    if (value == kind_)
        return false;
    kind_ = value;
    resetSelection();
    return true;
}

bool MemoryLibraryState::setDuplicatesOnly(bool value)
{
    if (value == duplicatesOnly_)
        return false;
    duplicatesOnly_ = value;
    resetSelection();
    return true;
}

// Only negative pages are corrected. A page past the end is kept, and `visibleRows` then returns
// no rows.
void MemoryLibraryState::setPage(std::int64_t value)
{
    page_ = std::max<std::int64_t>(0, value);
    selected_.reset();
}

void MemoryLibraryState::beginScan()
{
    loading_ = true;
    failure_.reset();
    // The new identity makes a late result of the old comparison fail its check. `duplicatesOnly_`
    // has to go together with `duplicatePaths_`: with the filter on and no paths, `passes` would
    // reject every entry.
    comparisonID_ = QUuid::createUuid();
    comparing_ = false;
    duplicatePaths_.reset();
    duplicateGroups_.clear();
    compareNote_.reset();
    duplicatesOnly_ = false;
    resetSelection();
}

void MemoryLibraryState::finishScan(MemoryInventory inventory, const std::vector<std::string>& extraNotes)
{
    inventory.notes.insert(inventory.notes.end(), extraNotes.begin(), extraNotes.end());
    snapshot_ = std::move(inventory);
    loading_ = false;
}

void MemoryLibraryState::failScan(const QString& message)
{
    // The previous inventory is dropped, so `matches` is empty after a failure instead of listing
    // old entries beside the message.
    snapshot_.reset();
    failure_ = message;
    loading_ = false;
}

void MemoryLibraryState::setFixture(MemoryInventory inventory)
{
    snapshot_ = std::move(inventory);
}

QUuid MemoryLibraryState::beginComparison()
{
    comparing_ = true;
    comparisonID_ = QUuid::createUuid();
    return comparisonID_;
}

bool MemoryLibraryState::finishComparison(const QUuid& id, const MemoryComparison& comparison)
{
    if (id != comparisonID_)
        return false;
    duplicateGroups_ = comparison.groups;
    std::set<std::string> paths;
    for (const auto& group : comparison.groups)
        for (const MemoryEntry& member : group)
            paths.insert(member.path);
    // Set even when no group was found: an empty set means compared without duplicates, while no
    // set means not compared yet.
    duplicatePaths_ = std::move(paths);
    compareNote_ = comparisonNote(comparison.groups.size(), comparison.skipped);
    // Turns the filter on when there are groups and off when there are none. Page and selection
    // are reset only if that changes the filter, so a repeated comparison with groups keeps them
    // while the filter is on.
    setDuplicatesOnly(!comparison.groups.empty());
    comparing_ = false;
    return true;
}

bool MemoryLibraryState::failComparison(const QUuid& id, const QString& message)
{
    if (id != comparisonID_)
        return false;
    // Only the note and the flag change; groups, paths and filter from an earlier comparison stay
    // in force.
    compareNote_ = message;
    comparing_ = false;
    return true;
}

bool MemoryLibraryState::passes(const MemoryEntry& entry, const std::optional<AgentRuntime>& agent, const QString& kind,
    const std::optional<std::set<std::string>>& duplicatePaths, bool duplicatesOnly, const QString& query)
{
    // An entry without an agent differs from any chosen agent, so it appears only while no agent
    // filter is set.
    if (agent && entry.agent != agent)
        return false;
    if (kind != allTypesChoice() && fromUtf8(entry.category) != kind)
        return false;
    if (duplicatesOnly && (!duplicatePaths || !duplicatePaths->contains(entry.path)))
        return false;
    if (query.isEmpty())
        return true;
    // Agent-less entries search as the empty name, so "other" does not find them.
    const QString agentText = entry.agent ? agentName(entry.agent) : QString();
    // One hit in path, category, scope or agent name is enough; the query is matched as a whole,
    // not word by word.
    return LocalizedText::contains(entry.path, query) || LocalizedText::contains(entry.category, query)
        || LocalizedText::contains(entry.scope, query) || LocalizedText::contains(agentText, query);
}

std::vector<MemoryEntry> MemoryLibraryState::matches() const
{
    std::vector<MemoryEntry> result;
    if (!snapshot_)
        return result;
    for (const MemoryEntry& entry : snapshot_->entries)
        if (passes(entry, agent_, kind_, duplicatePaths_, duplicatesOnly_, query_))
            result.push_back(entry);
    // Compares sizes first and paths only on a tie, which gives pages a steady order from one call
    // to the next.
    std::ranges::stable_sort(result, [](const MemoryEntry& a, const MemoryEntry& b) {
        if (a.bytes != b.bytes)
            return a.bytes > b.bytes;
        return a.path < b.path;
    });
    return result;
}

// The span points into `matches`, so the caller must keep that vector alive and unchanged while
// using the rows. With 19 matches, page 2 starts at 16 and ends at 19, giving three rows; page 5
// has both bounds cut to 19 and gives none.
std::span<const MemoryEntry> MemoryLibraryState::visibleRows(const std::vector<MemoryEntry>& matches) const
{
    const auto count = static_cast<std::int64_t>(matches.size());
    const std::int64_t first = std::min(page_ * pageSize, count);
    const std::int64_t last = std::min(first + pageSize, count);
    return std::span<const MemoryEntry>(matches).subspan(
        static_cast<std::size_t>(first), static_cast<std::size_t>(last - first));
}

bool MemoryLibraryState::hasDuplicate(const std::string& path) const
{
    return duplicatePaths_ && duplicatePaths_->contains(path);
}

std::vector<MemoryEntry> MemoryLibraryState::identicalCopies(const std::string& path) const
{
    for (const auto& group : duplicateGroups_) {
        // Skips groups without this path. The first group that holds it decides the result, and a
        // path in no group gives an empty list.
        if (std::ranges::none_of(group, [&](const MemoryEntry& member) { return member.path == path; }))
            continue;
        std::vector<MemoryEntry> others;
        for (const MemoryEntry& member : group)
            if (member.path != path)
                others.push_back(member);
        return others;
    }
    return {};
}

std::int64_t MemoryLibraryState::pageCount(std::int64_t count)
{
    // Rounds up: 16 entries give 23 / 8 = 2 pages and 17 give 24 / 8 = 3. Zero entries give 7 / 8
    // = 0, which is raised to 1.
    return std::max<std::int64_t>(1, (count + pageSize - 1) / pageSize);
}

QString MemoryLibraryState::pageLabel(std::int64_t page, std::int64_t count)
{
    // `page` counts from zero, so page 1 of 9 entries reads "2 / 2".
    return QStringLiteral("%1 / %2").arg(page + 1).arg(pageCount(count));
}

QString MemoryLibraryState::countLine(std::int64_t count)
{
    return QStringLiteral("%1 documents · largest first").arg(count);
}

QString MemoryLibraryState::summaryHeadline(const MemoryInventory& inventory)
{
    const auto saved = std::ranges::count_if(
        inventory.entries, [](const MemoryEntry& entry) { return entry.category == "Saved memory"; });
    // Everything that is not saved memory counts as an instruction or rule file, whatever its
    // category says.
    const auto others = static_cast<std::int64_t>(inventory.entries.size()) - saved;
    return QStringLiteral("%1 instruction & rule files · %2 saved-memory files").arg(others).arg(saved);
}

QString MemoryLibraryState::comparisonNote(std::size_t groups, int skipped)
{
    return QStringLiteral("%1 groups with identical contents · %2 unreadable or oversized documents excluded. "
                          "Separate scopes may need their own copies.")
        .arg(groups)
        .arg(skipped);
}

QString MemoryLibraryState::agentNote(const std::optional<AgentRuntime>& agent)
{
    // An empty `agent` differs from all three values, so no note appears while every agent is
    // shown.
    if (agent != AgentRuntime::cursor && agent != AgentRuntime::devin && agent != AgentRuntime::grok)
        return {};
    return agentName(agent)
        + QStringLiteral(": local formats only. Managed memory and shared AGENTS.md loading are not fully resolved; "
                         "an empty list does not mean this agent has no memory.");
}

QString MemoryLibraryState::agentName(const std::optional<AgentRuntime>& agent)
{
    // "Other" is for display; `passes` searches agent-less entries under an empty name instead.
    return agent ? fromUtf8(ContextCore::toString(*agent)) : QStringLiteral("Other");
}

} // namespace Ferrowind
