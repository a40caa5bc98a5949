/*
 * Turns the flat list of discovered items into the page of groups on show. filteredItems applies
 * the three choices and the search text, groups collects what is left by source, and pageGroups
 * cuts out the current page; the caller hands each result to the next step. The object keeps just
 * the user's choices, the page, the open source and the last group count. groupCountChanged
 * belongs before pageGroups, because it may move the page.
 */
#include "app/Sources/SourceInventoryState.h"
#include "app/Shell/ShellText.h"

#include "app/Shell/LocalizedText.h"
#include "app/Shell/ViewStateField.h"

#include "ContextCore/Discovery/AIContextFileSort.h"
#include "ContextCore/Support/LocalizedOrder.h"

#include <algorithm>
#include <map>
#include <unordered_set>

namespace Ferrowind {

using ContextCore::AIContextFileSort;
using ContextCore::AIContextItem;

namespace {

bool matchesChoice(const QString& choice, std::string_view rawValue)
{
    return choice == SourceInventoryState::allChoice() || choice == fromUtf8(rawValue);
}

} // namespace

void SourceInventoryState::resetPaging()
{
    // Assigned directly, since setPage(0) on page 0 is no change and would leave the group open.
    page_ = 0;
    expandedSource_.reset();
}

bool SourceInventoryState::setSearch(const QString& value)
{
    return changeField(search_, value, [this] { resetPaging(); });
}

bool SourceInventoryState::setProvider(const QString& value)
{
    return changeField(provider_, value, [this] { resetPaging(); });
}

bool SourceInventoryState::setKind(const QString& value)
{
    return changeField(kind_, value, [this] { resetPaging(); });
}

bool SourceInventoryState::setScope(const QString& value)
{
    return changeField(scope_, value, [this] { resetPaging(); });
}

bool SourceInventoryState::setSort(AIContextFileSort value)
{
    return changeField(sort_, value, [this] { resetPaging(); });
}

bool SourceInventoryState::setAscending(bool value)
{
    return changeField(ascending_, value, [this] { resetPaging(); });
}

bool SourceInventoryState::setPage(int value)
{
    // Just the lower end is held here: -1 becomes 0, while a page beyond the groups makes
    // pageGroups return an empty span.
    return changeField(page_, std::max(value, 0), [this] { expandedSource_.reset(); });
}

void SourceInventoryState::toggle(const std::string& source)
{
    if (expandedSource_ == source)
        expandedSource_.reset();
    else
        expandedSource_ = source;
}

void SourceInventoryState::groupCountChanged(int groupCount)
{
    if (groupCount == groupCount_)
        return;
    groupCount_ = groupCount;
    // If 17 groups shrink to 9 on page 2, lastPage(9, 8) is 1, so the page becomes 1 and the open
    // group closes. A page still in range keeps it open.
    setPage(std::min(page_, lastPage(groupCount, pageSize)));
}

int SourceInventoryState::lastPage(int total, int size)
{
    // With a size of 8, 16 entries end on page 1 and 17 on page 2; none gives page 0.
    return std::max(0, (total - 1) / size);
}

std::vector<AIContextItem> SourceInventoryState::filteredItems(const std::vector<AIContextItem>& items) const
{
    const QString query = LocalizedText::query(search_);
    std::vector<AIContextItem> kept;
    for (const AIContextItem& item : items) {
        if (!matchesChoice(provider_, ContextCore::toString(item.provider)))
            continue;
        if (!matchesChoice(kind_, ContextCore::toString(item.kind)))
            continue;
        if (!matchesChoice(scope_, ContextCore::toString(item.scope)))
            continue;
        if (!query.isEmpty() && !LocalizedText::contains(item.name, query) && !LocalizedText::contains(item.path, query)
            && !LocalizedText::contains(item.source, query))
            continue;
        kept.push_back(item);
    }
    return kept;
}

std::vector<SourceGroup> SourceInventoryState::groups(const std::vector<AIContextItem>& filtered) const
{
    std::vector<SourceGroup> result;
    std::map<std::string, std::size_t> index;
    for (const AIContextItem& item : filtered) {
        // The map holds positions, not pointers, because push_back may move the groups. Sources B,
        // A, B put B at 0 and A at 1, and the third item joins 0.
        auto [found, inserted] = index.try_emplace(item.source, result.size());
        if (inserted)
            result.push_back({item.source, {}});
        result[found->second].items.push_back(item);
    }
    for (SourceGroup& group : result)
        group.items = ContextCore::sorted(std::move(group.items), sort_, ascending_);
    // Sorting makes the positions in index stale. sort_ and ascending_ order the files inside a
    // group, never the groups.
    std::stable_sort(result.begin(), result.end(), [](const SourceGroup& a, const SourceGroup& b) {
        return ContextCore::LocalizedOrder::compare(a.source, b.source) < 0;
    });
    return result;
}

std::span<const SourceGroup> SourceInventoryState::pageGroups(const std::vector<SourceGroup>& groups) const
{
    // 17 groups on page 2 give start 16 and count 1. The span points into groups, so that vector
    // must outlive it.
    const std::size_t start = std::min(groups.size(), static_cast<std::size_t>(page_) * pageSize);
    const std::size_t count = std::min<std::size_t>(pageSize, groups.size() - start);
    return std::span<const SourceGroup>(groups).subspan(start, count);
}

std::int64_t SourceInventoryState::uniquePhysicalDocuments(const std::vector<AIContextItem>& filtered)
{
    std::unordered_set<std::string> physical;
    // Two links resolved to the same file count once; an item without a resolved path counts by
    // its own path.
    for (const AIContextItem& item : filtered)
        physical.insert(item.resolvedPath.value_or(item.path));
    return static_cast<std::int64_t>(physical.size());
}

QString SourceInventoryState::countsLine(
    std::int64_t exposures, std::int64_t physicalFiles, std::int64_t groups, const QLocale& locale)
{
    return locale.toString(static_cast<qlonglong>(exposures)) + QStringLiteral(" exposures · ")
        + locale.toString(static_cast<qlonglong>(physicalFiles)) + QStringLiteral(" physical files · ")
        + locale.toString(static_cast<qlonglong>(groups)) + QStringLiteral(" source groups");
}

} // namespace Ferrowind
