#pragma once

#include "ContextCore/Discovery/AIContextItem.h"

#include <QLocale>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Ferrowind {

// The files of one source label, the unit the inventory lists and opens.
struct SourceGroup {
    std::string source;
    std::vector<ContextCore::AIContextItem> items;

    friend bool operator==(const SourceGroup&, const SourceGroup&) = default;
};

// The source inventory's view state and everything it derives from a report's items. The screen
// owns one and redraws from it; nothing here touches a widget, so the rules are tested on their own.
class SourceInventoryState {
public:
    static constexpr int pageSize = 8;
    static QString allChoice() { return QStringLiteral("All"); }

    const QString& search() const { return search_; }
    const QString& provider() const { return provider_; }
    const QString& kind() const { return kind_; }
    const QString& scope() const { return scope_; }
    ContextCore::AIContextFileSort sort() const { return sort_; }
    bool ascending() const { return ascending_; }
    const std::optional<std::string>& expandedSource() const { return expandedSource_; }
    int page() const { return page_; }

    // Each setter applies the resets of its field: a change returns to the first page and closes
    // the open group. Setting the current value changes nothing. They return whether it changed.
    bool setSearch(const QString& value);
    bool setProvider(const QString& value);
    bool setKind(const QString& value);
    bool setScope(const QString& value);
    bool setSort(ContextCore::AIContextFileSort value);
    bool setAscending(bool value);
    // Turning the page closes the open group.
    bool setPage(int value);
    // Opens the group, or closes it when it is the open one; opening one closes the other.
    void toggle(const std::string& source);
    // Called with the number of groups after every change of the items or the filters: a page past
    // the last one that holds groups moves back to that last page.
    void groupCountChanged(int groupCount);

    std::vector<ContextCore::AIContextItem> filteredItems(const std::vector<ContextCore::AIContextItem>& items) const;
    std::vector<SourceGroup> groups(const std::vector<ContextCore::AIContextItem>& filtered) const;
    // The groups of the current page.
    std::span<const SourceGroup> pageGroups(const std::vector<SourceGroup>& groups) const;

    static std::int64_t uniquePhysicalDocuments(const std::vector<ContextCore::AIContextItem>& filtered);
    static int lastPage(int total, int size);
    // "N exposures · M physical files · G source groups", numbers in the locale's grouping.
    static QString countsLine(
        std::int64_t exposures, std::int64_t physicalFiles, std::int64_t groups, const QLocale& locale = QLocale());

private:
    void resetPaging();

    QString search_;
    QString provider_ = allChoice();
    QString kind_ = allChoice();
    QString scope_ = allChoice();
    ContextCore::AIContextFileSort sort_ = ContextCore::AIContextFileSort::name;
    bool ascending_ = true;
    std::optional<std::string> expandedSource_;
    int page_ = 0;
    int groupCount_ = -1;
};

} // namespace Ferrowind
