/*
 * Holds the search, agent, sort, page and open project, and derives the list from them. A filter
 * or sort change goes through a setter that also returns to the first page and closes the open
 * project. To show a list, the owner passes the projects to the row filter, which drops and sorts
 * them, and then cuts the current page out of the result. After the projects themselves change,
 * the owner must report the new counts so that the page stays in range.
 */
#include "app/Sources/ProjectsContextState.h"
#include "app/Shell/ShellText.h"

#include "app/Shell/LocalizedText.h"
#include "app/Shell/ViewStateField.h"

#include "ContextCore/Support/LocalizedOrder.h"
#include "ContextCore/Support/UnicodeText.h"

#include <algorithm>

namespace Ferrowind {

using ContextCore::AIContextItem;
using ContextCore::AIContextProject;
using ContextCore::AIContextProjectLocation;
using ContextCore::AIContextProvider;

// Assigns the fields directly instead of through setPage, since it clears both anyway.
void ProjectsContextState::reset()
{
    page_ = 0;
    selectedProjectID_.reset();
}

bool ProjectsContextState::setSearch(const QString& value)
{
    return changeField(search_, value, [this] { reset(); });
}

bool ProjectsContextState::setProvider(const QString& value)
{
    return changeField(provider_, value, [this] { reset(); });
}

bool ProjectsContextState::setSort(ProjectSort value)
{
    return changeField(sort_, value, [this] { reset(); });
}

bool ProjectsContextState::setAscending(bool value)
{
    return changeField(ascending_, value, [this] { reset(); });
}

bool ProjectsContextState::setPage(int value)
{
    // Negative pages become 0. There is no upper limit here, as the number of rows isn't known;
    // projectsChanged and visibleRows deal with a page past the end.
    return changeField(page_, std::max(value, 0), [this] { selectedProjectID_.reset(); });
}

void ProjectsContextState::toggle(const std::string& projectID)
{
    if (selectedProjectID_ == projectID)
        selectedProjectID_.reset();
    else
        selectedProjectID_ = projectID;
}

bool ProjectsContextState::projectsChanged(int projectCount, int rowCount)
{
    const int before = page_;
    // projectCount_ starts at -1, so the first report is recorded without counting as a change and
    // without a reset.
    const bool first = projectCount_ < 0;
    if (!first && projectCount != projectCount_)
        reset();
    projectCount_ = projectCount;
    // Zero-based index of the last page with rows: 25 rows give 24 / 12 = 2, and 24 rows give 23 /
    // 12 = 1. For no rows, -1 / 12 is 0 and the page is 0.
    const int last = std::max(0, (rowCount - 1) / pageSize);
    if (page_ > last)
        setPage(last);
    return page_ != before;
}

bool ProjectsContextState::passesAgent(const AIContextProject& project, const QString& provider)
{
    if (provider == allAgentsChoice())
        return true;
    return std::ranges::any_of(project.providers,
        [&](AIContextProvider candidate) { return fromUtf8(ContextCore::toString(candidate)) == provider; });
}

// One hit in the project path, a provider name, a location path or a file name is enough. The
// short lists are tried first, and the walk through the files comes last.
bool ProjectsContextState::passesSearch(const AIContextProject& project, const QString& query)
{
    if (query.isEmpty())
        return true;
    if (LocalizedText::contains(project.path, query))
        return true;
    for (AIContextProvider provider : project.providers)
        if (LocalizedText::contains(ContextCore::toString(provider), query))
            return true;
    for (const AIContextProjectLocation& location : project.locations) {
        if (LocalizedText::contains(location.path, query))
            return true;
        for (const AIContextItem& item : location.items)
            if (LocalizedText::contains(item.name, query))
                return true;
    }
    return false;
}

bool ProjectsContextState::ordered(
    const AIContextProject& a, const AIContextProject& b, ProjectSort sort, bool ascending)
{
    int comparison = 0;
    switch (sort) {
    case ProjectSort::name:
        comparison = ContextCore::LocalizedOrder::compare(a.name, b.name);
        break;
    case ProjectSort::files:
        // Compares instead of subtracting, so large counts can neither overflow nor wrap round.
        comparison = a.projectItemCount < b.projectItemCount ? -1 : (a.projectItemCount > b.projectItemCount ? 1 : 0);
        break;
    case ProjectSort::size:
        comparison = a.projectLogicalBytes < b.projectLogicalBytes
            ? -1
            : (a.projectLogicalBytes > b.projectLogicalBytes ? 1 : 0);
        break;
    }
    // Ties go by path in code point order of the canonical form, so that one name spelled composed
    // or decomposed sorts alike (UTF-8 byte order is code point order).
    if (comparison == 0)
        return a.path != b.path && ContextCore::UnicodeText::nfc(a.path) < ContextCore::UnicodeText::nfc(b.path);
    // Strict in both directions, as a sort needs; ties have already been settled above, so
    // reversing the direction leaves their path order alone.
    return ascending ? comparison < 0 : comparison > 0;
}

std::vector<AIContextProject> ProjectsContextState::rows(const std::vector<AIContextProject>& projects) const
{
    // Prepared once, outside the loop, because it is the same for every project.
    const QString query = LocalizedText::query(search_);
    std::vector<AIContextProject> kept;
    for (const AIContextProject& project : projects)
        if (passesAgent(project, provider_) && passesSearch(project, query))
            kept.push_back(project);
    // Projects that ordered can't tell apart keep the order in which they came in.
    std::ranges::stable_sort(kept,
        [this](const AIContextProject& a, const AIContextProject& b) { return ordered(a, b, sort_, ascending_); });
    return kept;
}

// The result points into the given vector, which must outlive it and stay unchanged while it is in
// use.
std::span<const AIContextProject> ProjectsContextState::visibleRows(const std::vector<AIContextProject>& rows) const
{
    // The cast comes before the subtraction: size() is unsigned, and 0 - 1 would wrap to a huge
    // number.
    const int last = std::max(0, (static_cast<int>(rows.size()) - 1) / pageSize);
    // A page past the end is limited for this call and page_ stays as it is. With 25 rows and page
    // 5, last is 2, start is 24 and the slice holds one row.
    const std::size_t start = static_cast<std::size_t>(std::min(page_, last)) * pageSize;
    const std::size_t begin = std::min(start, rows.size());
    const std::size_t count = std::min<std::size_t>(pageSize, rows.size() - begin);
    return std::span<const AIContextProject>(rows).subspan(begin, count);
}

QString ProjectsContextState::countCaption(std::int64_t rowCount, const QLocale& locale)
{
    return locale.toString(static_cast<qlonglong>(rowCount)) + QStringLiteral(" matching projects");
}

QStringList ProjectsContextState::agentChoices()
{
    QStringList choices {allAgentsChoice()};
    for (AIContextProvider provider : ContextCore::allCases<AIContextProvider>())
        if (provider != AIContextProvider::project)
            choices.push_back(fromUtf8(ContextCore::toString(provider)));
    return choices;
}

} // namespace Ferrowind
