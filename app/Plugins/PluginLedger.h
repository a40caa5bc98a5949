#pragma once

#include "ContextCore/Plugins/PluginInventorySnapshot.h"
#include "ContextCore/Skills/AgentRuntime.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace Ferrowind {

// The list half of the plugins screen as plain state: the filters, the clicked entry and the page,
// and what they make of a snapshot. Everything derived is computed on each call from the snapshot
// given; nothing is cached.
class PluginLedger {
public:
    static constexpr int pageSize = 8;

    const QString& query() const { return query_; }
    const std::optional<ContextCore::AgentRuntime>& owner() const { return owner_; }
    bool reviewOnly() const { return reviewOnly_; }
    const std::optional<std::string>& selected() const { return selected_; }
    int page() const { return page_; }

    // Each filter change returns to the first page and clears the clicked entry; the setters return
    // whether anything changed. The query is kept exactly as typed.
    bool setQuery(const QString& value);
    bool setOwner(std::optional<ContextCore::AgentRuntime> value);
    bool setReviewOnly(bool value);
    // A row click.
    void select(const std::string& id) { selected_ = id; }
    // The paging buttons: one page back or on, clearing the clicked entry. Previous does nothing on
    // the first page, next nothing on the last.
    void previous();
    void next(const ContextCore::PluginInventorySnapshot* snapshot);

    // The snapshot's entries that pass the agent, review and search filters, in snapshot order.
    std::vector<ContextCore::PluginInventoryEntry> matches(const ContextCore::PluginInventorySnapshot* snapshot) const;
    // The shown page of `matches`: the stored page, clamped to the last page for display only.
    std::vector<ContextCore::PluginInventoryEntry> visible(
        const std::vector<ContextCore::PluginInventoryEntry>& matches) const;
    // The clicked entry while it still matches (on any page), else the first visible entry.
    std::optional<ContextCore::PluginInventoryEntry> selection(
        const std::vector<ContextCore::PluginInventoryEntry>& matches) const;

    static int pageCount(qsizetype matchCount);
    static int lastPageIndex(qsizetype matchCount) { return pageCount(matchCount) - 1; }
    // "2 / 5": the smaller of the page count and page + 1, over the page count.
    QString pageLabel(qsizetype matchCount) const;
    bool previousEnabled() const { return page_ > 0; }
    bool nextEnabled(qsizetype matchCount) const { return page_ + 1 < pageCount(matchCount); }
    // "9 plugins · grouped by owner and marketplace".
    static QString caption(qsizetype matchCount);

    // The text a query is searched in: name, marketplace, summary and the owner's name, joined by spaces.
    static QString searchText(const ContextCore::PluginInventoryEntry& entry);
    static bool passes(const ContextCore::PluginInventoryEntry& entry,
        const std::optional<ContextCore::AgentRuntime>& owner, bool reviewOnly, const QString& query);

private:
    void resetPaging();

    QString query_;
    std::optional<ContextCore::AgentRuntime> owner_;
    bool reviewOnly_ = false;
    std::optional<std::string> selected_;
    int page_ = 0;
};

} // namespace Ferrowind
