#pragma once

#include "ContextCore/Memory/MemoryInventory.h"

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace Ferrowind {

// The memory screen's view state and what the list derives from it: filters, selection, page, the
// scan's flags and the duplicate comparison's results. The screen owns one; nothing here touches a
// widget, so every rule of the list is tested on plain values.
class MemoryLibraryState {
public:
    static constexpr std::int64_t pageSize = 8;
    static QString allTypesChoice() { return QStringLiteral("All types"); }
    // "All types", "Instructions", "Rule", "Saved memory".
    static QStringList typeChoices();

    const std::optional<ContextCore::MemoryInventory>& snapshot() const { return snapshot_; }
    const QString& query() const { return query_; }
    const std::optional<ContextCore::AgentRuntime>& agent() const { return agent_; }
    const QString& kind() const { return kind_; }
    const std::optional<ContextCore::MemoryEntry>& selected() const { return selected_; }
    bool loading() const { return loading_; }
    const std::optional<QString>& failure() const { return failure_; }
    const std::optional<std::set<std::string>>& duplicatePaths() const { return duplicatePaths_; }
    const std::vector<std::vector<ContextCore::MemoryEntry>>& duplicateGroups() const { return duplicateGroups_; }
    const std::optional<QString>& compareNote() const { return compareNote_; }
    bool comparing() const { return comparing_; }
    const QUuid& comparisonID() const { return comparisonID_; }
    bool duplicatesOnly() const { return duplicatesOnly_; }
    std::int64_t page() const { return page_; }

    // A filter change returns to the first page and clears the selection. They return whether the
    // value changed.
    bool setQuery(const QString& value);
    bool setAgent(const std::optional<ContextCore::AgentRuntime>& value);
    bool setKind(const QString& value);
    bool setDuplicatesOnly(bool value);
    // Turning the page clears the selection.
    void setPage(std::int64_t value);
    void select(const std::optional<ContextCore::MemoryEntry>& entry) { selected_ = entry; }

    // A scan starts: the comparison, its filter, the page and the selection are reset and the
    // shown inventory stays until the scan ends. A comparison still running is dropped: its
    // identity is no longer current.
    void beginScan();
    // The scan's inventory, with `extraNotes` after its own notes.
    void finishScan(ContextCore::MemoryInventory inventory, const std::vector<std::string>& extraNotes);
    void failScan(const QString& message);
    // A fixed inventory: shown as given, never scanned.
    void setFixture(ContextCore::MemoryInventory inventory);

    // A comparison starts under a fresh identity, which is returned.
    QUuid beginComparison();
    // Applies a comparison's groups only while `id` is current; false when it was dropped.
    bool finishComparison(const QUuid& id, const ContextCore::MemoryComparison& comparison);
    bool failComparison(const QUuid& id, const QString& message);

    // The entries that pass the filters, larger first and equal sizes by path.
    std::vector<ContextCore::MemoryEntry> matches() const;
    std::span<const ContextCore::MemoryEntry> visibleRows(const std::vector<ContextCore::MemoryEntry>& matches) const;
    bool hasDuplicate(const std::string& path) const;
    // The other members of the first duplicate group that holds `path`, in the group's order.
    std::vector<ContextCore::MemoryEntry> identicalCopies(const std::string& path) const;

    static bool passes(const ContextCore::MemoryEntry& entry, const std::optional<ContextCore::AgentRuntime>& agent,
        const QString& kind, const std::optional<std::set<std::string>>& duplicatePaths, bool duplicatesOnly,
        const QString& query);
    // At least one page.
    static std::int64_t pageCount(std::int64_t count);
    // "1 / 2".
    static QString pageLabel(std::int64_t page, std::int64_t count);
    // "9 documents · largest first".
    static QString countLine(std::int64_t count);
    // "3 instruction & rule files · 2 saved-memory files".
    static QString summaryHeadline(const ContextCore::MemoryInventory& inventory);
    static QString comparisonNote(std::size_t groups, int skipped);
    // "Cursor: local formats only. …" for the agents without a verified memory adapter; empty for
    // the others.
    static QString agentNote(const std::optional<ContextCore::AgentRuntime>& agent);
    static QString agentName(const std::optional<ContextCore::AgentRuntime>& agent);

private:
    void resetSelection();

    std::optional<ContextCore::MemoryInventory> snapshot_;
    QString query_;
    std::optional<ContextCore::AgentRuntime> agent_;
    QString kind_ = allTypesChoice();
    std::optional<ContextCore::MemoryEntry> selected_;
    bool loading_ = false;
    std::optional<QString> failure_;
    std::optional<std::set<std::string>> duplicatePaths_;
    std::vector<std::vector<ContextCore::MemoryEntry>> duplicateGroups_;
    std::optional<QString> compareNote_;
    bool comparing_ = false;
    QUuid comparisonID_ = QUuid::createUuid();
    bool duplicatesOnly_ = false;
    std::int64_t page_ = 0;
};

} // namespace Ferrowind
