#pragma once

#include "ContextCore/Discovery/AIContextProject.h"
#include "app/Sources/ProjectSort.h"

#include <QLocale>
#include <QString>

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Ferrowind {

// The projects screen's view state and the lists it derives from the model's projects. The screen
// owns one; nothing here touches a widget.
class ProjectsContextState {
public:
    static constexpr int pageSize = 12;
    static QString allAgentsChoice() { return QStringLiteral("All agents"); }

    const QString& search() const { return search_; }
    const QString& provider() const { return provider_; }
    ProjectSort sort() const { return sort_; }
    bool ascending() const { return ascending_; }
    int page() const { return page_; }
    const std::optional<std::string>& selectedProjectID() const { return selectedProjectID_; }

    // A change of the search, the agent, the key or the direction returns to the first page and
    // collapses the expanded project. They return whether the value changed.
    bool setSearch(const QString& value);
    bool setProvider(const QString& value);
    bool setSort(ProjectSort value);
    bool setAscending(bool value);
    // Turning the page collapses the expanded project.
    bool setPage(int value);
    void toggle(const std::string& projectID);
    void select(const std::string& projectID) { selectedProjectID_ = projectID; }

    // Called after every change of the model's projects with their number and the number of rows
    // that pass the filter. A change in the number of projects returns to the first page and
    // collapses; otherwise a page that the filtered rows no longer reach moves back to the last
    // page that holds rows, so the list never stands empty without its notice.
    // Returns whether the page changed.
    bool projectsChanged(int projectCount, int rowCount);

    std::vector<ContextCore::AIContextProject> rows(const std::vector<ContextCore::AIContextProject>& projects) const;
    // The current page of rows; a page past the end shows the last page that holds rows.
    std::span<const ContextCore::AIContextProject> visibleRows(
        const std::vector<ContextCore::AIContextProject>& rows) const;

    static bool passesAgent(const ContextCore::AIContextProject& project, const QString& provider);
    static bool passesSearch(const ContextCore::AIContextProject& project, const QString& query);
    // Whether a goes before b under the key and direction; equal keys by path, always ascending.
    static bool ordered(const ContextCore::AIContextProject& a, const ContextCore::AIContextProject& b,
        ProjectSort sort, bool ascending);
    // "N matching projects", N in the locale's grouping.
    static QString countCaption(std::int64_t rowCount, const QLocale& locale = QLocale());
    // "All agents" and the providers other than the project provider, in declaration order.
    static QStringList agentChoices();

private:
    void reset();

    QString search_;
    QString provider_ = allAgentsChoice();
    ProjectSort sort_ = ProjectSort::files;
    bool ascending_ = false;
    int page_ = 0;
    std::optional<std::string> selectedProjectID_;
    int projectCount_ = -1;
};

} // namespace Ferrowind
