/*
 * Builds the wording the skill library shows: headings, counts, labels, empty states and longer
 * explanations. Each function assembles a new string from its arguments and keeps nothing between
 * calls, so the same input gives the same text. Names of enum values come from displayText and
 * paths go through displayPath or displayName, which leaves only the sentence around them to this
 * code. Counts are written by one local helper, so they look alike everywhere.
 */
#include "app/SkillLibrary/SkillLibraryText.h"

#include "app/Core/FerrowindNavigation.h"
#include "app/Shell/ShellText.h"

#include "ContextCore/Skills/SkillOrganizationIndex.h"
#include "ContextCore/Skills/SkillOwnership.h"

#include <QStringList>

namespace Ferrowind::SkillLibraryText {

using ContextCore::SkillSortField;

namespace {

// Takes 64 bits so that int counts widen without loss. QString::number writes plain digits with no
// group separators, whatever the locale: 1234 becomes "1234".
QString number(std::int64_t value)
{
    return QString::number(value);
}

} // namespace

QString matchingDefinitions(std::size_t count)
{
    // The size is unsigned, so it is cast to the helper's signed type explicitly.
    return number(static_cast<std::int64_t>(count)) + QStringLiteral(" matching definitions");
}

// shownPage counts from 0, so page 0 of 3 reads "1 / 3". Neither value is clamped; the caller has
// to pass a page that exists.
QString pageIndicator(int shownPage, int pageCount)
{
    return number(shownPage + 1) + QStringLiteral(" / ") + number(pageCount);
}

QString headingTitle(SkillSortField field, SkillSortField sortField, bool ascending)
{
    // The direction matters for the sorted column alone; for the others ascending is ignored and
    // the two-way arrow is used.
    const QString arrow = field != sortField ? QStringLiteral(" \u2195")
        : ascending                          ? QStringLiteral(" \u2191")
                                             : QStringLiteral(" \u2193");
    return displayText(field) + arrow;
}

QString headingAccessibleName(SkillSortField field, SkillSortField sortField, bool ascending)
{
    // Says in words what headingTitle says with an arrow, so both must make the same choice for
    // the same arguments.
    if (field != sortField)
        return displayText(field) + QStringLiteral(", sortable");
    return displayText(field)
        + (ascending ? QStringLiteral(", sorted ascending") : QStringLiteral(", sorted descending"));
}

QString directionTitle(bool ascending)
{
    return ascending ? QStringLiteral("Ascending \u2191") : QStringLiteral("Descending \u2193");
}

QString agentLabel(const ContextCore::SkillRecord& record)
{
    const std::vector<ContextCore::AgentRuntime> runtimes = record.exposedRuntimes();
    if (runtimes.empty()) {
        // Ownership is looked up just for a record without runtimes, to tell a plugin's skill from
        // one that no agent reaches.
        return ContextCore::ownership(record) == ContextCore::SkillOwnership::plugin
            ? QStringLiteral("Cached \u00B7 activation unverified")
            : QStringLiteral("No known agent route");
    }
    QStringList names;
    // The names keep the order in which exposedRuntimes returned them.
    for (ContextCore::AgentRuntime runtime : runtimes)
        names.push_back(displayText(runtime));
    return names.join(QStringLiteral(", "));
}

QString invocationLabel(const ContextCore::SkillRecord& record, std::optional<ContextCore::AgentRuntime> agent)
{
    return QString::fromStdString(ContextCore::SkillOrganizationIndex::invocation(record, agent));
}

std::optional<QString> activityLabel(const ContextCore::SkillActivitySummary& summary)
{
    // No value, rather than an empty string, tells the caller that there is no activity to show.
    if (summary.isEmpty())
        return std::nullopt;
    QStringList parts;
    // Counts of zero are left out, so separators stand between real parts only. With 3 calls, 0
    // typed, 2 read sessions, 0 path sessions and a last date, the result is "3 skill calls · 2
    // read sessions · last 2025-05-02".
    if (const int calls = summary.toolCalls(); calls >= 1)
        parts.push_back(number(calls) + QStringLiteral(" skill calls"));
    if (const int typed = summary.explicitInvocations(); typed > 0)
        parts.push_back(number(typed) + QStringLiteral(" typed invocations"));
    if (const int reads = summary.fileReadSessions(); reads > 0)
        parts.push_back(number(reads) + QStringLiteral(" read sessions"));
    if (const int paths = summary.pathReferenceSessions(); paths > 0)
        parts.push_back(number(paths) + QStringLiteral(" path sessions"));
    // The date is copied as the summary gives it, with no parsing or local format.
    if (const std::optional<std::string> last = summary.lastSeen())
        parts.push_back(QStringLiteral("last ") + QString::fromStdString(*last));
    return parts.join(QStringLiteral(" \u00B7 "));
}

QString copiesLine(int copies, const ContextCore::SkillRecord& record)
{
    return number(copies) + QStringLiteral(" matching instruction copies \u00B7 ")
        + displayText(ContextCore::ownership(record));
}

QString displayedPath(const std::string& id, const QString& home)
{
    return displayPath(id, home);
}

QString emptyTitle(bool loading)
{
    // Loading is checked first, so a scan in progress is not reported as a search without matches.
    return loading ? QStringLiteral("Scanning skill locations\u2026") : QStringLiteral("No matching skills");
}

QString emptyDescription(bool noRecords)
{
    // Separates a library with nothing in it from one whose records are all filtered out, because
    // the user has to do something different in each case.
    return noRecords ? QStringLiteral("Add a skill folder or search location to begin.")
                     : QStringLiteral("Try another search, agent, or ownership filter.");
}

QString locationMenuTitle(const std::optional<std::string>& location)
{
    // An empty optional means that no location is chosen.
    return location ? displayName(*location) : QStringLiteral("All locations");
}

QString sourcesFrom(const QString& mapLocation, const QString& home)
{
    return QStringLiteral("Sources from: ") + displayPath(mapLocation, home);
}

QString countsLine(const ContextCore::SkillInventoryAnswers& answers)
{
    // Only the last noun follows its number: 1 extra copy ends in "copy", while 0 or 2 end in
    // "copies".
    return number(static_cast<std::int64_t>(answers.local.size())) + QStringLiteral(" local definitions \u00B7 ")
        + number(answers.uniqueNames) + QStringLiteral(" unique names \u00B7 ") + number(answers.extraInstructionCopies)
        + QStringLiteral(" matching instruction ")
        + (answers.extraInstructionCopies == 1 ? QStringLiteral("copy") : QStringLiteral("copies"));
}

QString reachLine(const ContextCore::SkillInventoryAnswers& answers)
{
    return number(answers.globalCount) + QStringLiteral(" available globally \u00B7 ")
        + number(answers.projectOnlyCount) + QStringLiteral(" project-only \u00B7 ") + number(answers.noAccessCount)
        + QStringLiteral(" with no known agent route");
}

QString agentButtonTitle(const ContextCore::SkillInventoryAnswers& answers, ContextCore::AgentRuntime runtime)
{
    return displayText(runtime) + QStringLiteral(": ") + number(answers.count(runtime));
}

QString managePluginsTitle(int pluginCount)
{
    return QStringLiteral("Manage plugins \u00B7 ") + number(pluginCount) + QStringLiteral(" skill files");
}

QString verifiedContentsText(const ContextCore::SkillInventoryAnswers& answers)
{
    // The adjacent literals inside the macro are joined at compile time, so the space before the
    // break has to stay.
    return number(answers.uniqueInstructions) + QStringLiteral(" distinct instruction contents verified; ")
        + number(answers.unverifiedInstructions)
        + QStringLiteral(" definitions could not be compared. Matching instructions do not prove matching support "
                         "files or interchangeable workflows.");
}

QString excludedText(const ContextCore::SkillInventoryAnswers& answers)
{
    // Names the three groups that the local counts leave out, so the sentence has to change if
    // those counts start to include one of them.
    return number(answers.pluginCount) + QStringLiteral(" plugin definitions, ") + number(answers.systemCount)
        + QStringLiteral(" system definitions and ") + number(answers.archivedCount)
        + QStringLiteral(" archived definitions are excluded from local counts. They remain visible in the full list "
                         "when in scope.");
}

} // namespace Ferrowind::SkillLibraryText
