/*
 * Turns a plugin snapshot, the filters, the clicked id and the page number into the rows, the
 * selection and the labels of the list. A caller gets the filtered entries from matches, hands
 * that vector to visible and selection, and passes its size to pageLabel, caption and nextEnabled,
 * so one filtering run can serve them all. The snapshot is not kept between calls: when a later
 * one is shorter, the stored page or id may no longer exist in it, and the readers clamp or fall
 * back without changing the state.
 */
#include "app/Plugins/PluginLedger.h"

#include "app/Plugins/PluginCountCopy.h"
#include "app/Shell/LocalizedText.h"
#include "app/Shell/ShellText.h"

#include <algorithm>

namespace Ferrowind {

using ContextCore::AgentRuntime;
using ContextCore::PluginInventoryEntry;
using ContextCore::PluginInventorySnapshot;

void PluginLedger::resetPaging()
{
    page_ = 0;
    selected_.reset();
}

bool PluginLedger::setQuery(const QString& value)
{
    // An equal value leaves the page and the clicked entry alone, so setting the same text again
    // does not throw the user back to page one.
    if (value == query_)
        return false;
    query_ = value;
    resetPaging();
    return true;
}

bool PluginLedger::setOwner(std::optional<AgentRuntime> value)
{
    if (value == owner_)
        return false;
    owner_ = value;
    resetPaging();
    return true;
}

bool PluginLedger::setReviewOnly(bool value)
{
    if (value == reviewOnly_)
        return false;
    reviewOnly_ = value;
    resetPaging();
    return true;
}

void PluginLedger::previous()
{
    if (!previousEnabled())
        return;
    --page_;
    selected_.reset();
}

void PluginLedger::next(const PluginInventorySnapshot* snapshot)
{
    // Filters the snapshot afresh to learn the count. A null snapshot gives no matches and so a
    // single page, which makes this a no-op on the first page.
    if (!nextEnabled(static_cast<qsizetype>(matches(snapshot).size())))
        return;
    ++page_;
    selected_.reset();
}

QString PluginLedger::searchText(const PluginInventoryEntry& entry)
{
    return fromUtf8(entry.name) + QLatin1Char(' ') + fromUtf8(entry.marketplace) + QLatin1Char(' ')
        + fromUtf8(entry.summary) + QLatin1Char(' ') + fromUtf8(ContextCore::toString(entry.owner));
}

bool PluginLedger::passes(
    const PluginInventoryEntry& entry, const std::optional<AgentRuntime>& owner, bool reviewOnly, const QString& query)
{
    if (owner && *owner != entry.owner)
        return false;
    // An entry stays in the review list when its version count is anything but one, zero included,
    // or when it has at least one local match.
    if (reviewOnly && entry.versions.size() == 1 && entry.localMatches.empty())
        return false;
    return query.isEmpty() || LocalizedText::contains(searchText(entry), query);
}

std::vector<PluginInventoryEntry> PluginLedger::matches(const PluginInventorySnapshot* snapshot) const
{
    std::vector<PluginInventoryEntry> found;
    if (!snapshot)
        return found;
    for (const PluginInventoryEntry& entry : snapshot->entries)
        if (passes(entry, owner_, reviewOnly_, query_))
            found.push_back(entry);
    return found;
}

int PluginLedger::pageCount(qsizetype matchCount)
{
    // Rounds up: 17 matches give (17 + 7) / 8 = 3 pages. No matches would give 0, raised to 1 so
    // that the last page index cannot be negative.
    return std::max(1, static_cast<int>((matchCount + pageSize - 1) / pageSize));
}

std::vector<PluginInventoryEntry> PluginLedger::visible(const std::vector<PluginInventoryEntry>& matches) const
{
    // With page_ at 4 and 10 matches the last index is 1, so the range runs from 8 to 10. Both
    // bounds are capped at the size, which makes an empty list an empty range.
    const int shown = std::min(page_, lastPageIndex(static_cast<qsizetype>(matches.size())));
    const auto start = std::min(matches.size(), static_cast<std::size_t>(shown) * pageSize);
    const auto end = std::min(matches.size(), start + pageSize);
    return {matches.begin() + static_cast<std::ptrdiff_t>(start), matches.begin() + static_cast<std::ptrdiff_t>(end)};
}

std::optional<PluginInventoryEntry> PluginLedger::selection(const std::vector<PluginInventoryEntry>& matches) const
{
    // The click is looked up by id rather than by position, so it survives a reordered snapshot.
    // An id that no longer matches stays stored and falls through to the shown page's first row.
    if (selected_) {
        const auto found = std::ranges::find_if(
            matches, [&](const PluginInventoryEntry& entry) { return entry.id() == *selected_; });
        if (found != matches.end())
            return *found;
    }
    auto shown = visible(matches);
    if (shown.empty())
        return std::nullopt;
    return std::move(shown.front());
}

QString PluginLedger::pageLabel(qsizetype matchCount) const
{
    const int count = pageCount(matchCount);
    return QString::number(std::min(count, page_ + 1)) + QStringLiteral(" / ") + QString::number(count);
}

QString PluginLedger::caption(qsizetype matchCount)
{
    return PluginCountCopy::counted(matchCount, QStringLiteral("plugin"))
        + QStringLiteral(" · grouped by owner and marketplace");
}

} // namespace Ferrowind
