/*
 * Turns a usage report and the view's choices into finished texts and flags, so the view only has
 * to draw them. make() asks ActivityAnswers::build for the matching sessions and their sums, then
 * words the results. The recorded folders and the check for an indexed agent read the full session
 * list instead, ignoring the chosen folder and days. Nothing is kept between calls: equal input
 * and locale give equal content.
 */
#include "app/Usage/ActivityAnswersContent.h"

#include "app/Core/FerrowindNavigation.h"
#include "app/Shell/ShellText.h"

#include "ContextCore/Usage/ActivityAnswers.h"

#include <algorithm>

namespace Ferrowind {

using ContextCore::ActivityAnswers;
using ContextCore::AgentRuntime;
using ContextCore::LocalUsageReport;
using ContextCore::UsageSession;

namespace {

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

// The key must already be lower case, as agentKey() returns it, because only the session's side is
// lowered here. An agent stored as "Codex" then matches the key "codex".
bool agentMatches(const UsageSession& session, const QString& key)
{
    return text(session.agent).toLower() == key;
}

QString evidence(const UsageSession& session)
{
    // A session without models leaves this list empty, and the second line then ends after
    // "Models: ".
    QStringList models;
    for (const auto& model : session.models)
        models.append(displayName(model.model));
    return QStringLiteral("Session: ") + displayName(session.sessionID) + QStringLiteral("\nModels: ")
        + models.join(QStringLiteral(", "))
        + QStringLiteral("\nNo task outcome or file-by-file token attribution is supplied by this index.");
}

} // namespace

// Lowers the same display text that make() puts into its sentences, so the label and the lookup
// key come from one source.
QString ActivityAnswersContent::agentKey(AgentRuntime runtime)
{
    return displayText(runtime).toLower();
}

// A missing report or one without a session list gives an empty list. The paths come back as
// recorded, because they are later used as filter values and not just shown.
QStringList ActivityAnswersContent::foldersRecordedFor(const LocalUsageReport* report, AgentRuntime runtime)
{
    QStringList folders;
    if (!report || !report->sessions)
        return folders;
    const QString key = agentKey(runtime);
    for (const auto& session : *report->sessions) {
        // Sessions without a project or with one that is not an absolute path are left out, since
        // they name no folder the filter could be set to.
        if (session.project && session.project->starts_with('/') && agentMatches(session, key))
            folders.append(text(*session.project));
    }
    // Plain ascending order of the texts, the order the menu lists them in.
    std::ranges::sort(
        folders, [](const QString& left, const QString& right) { return left.toStdString() < right.toStdString(); });
    // std::unique drops equal neighbours only, so the sort above has to come first: "/b", "/a",
    // "/b" sorts to "/a", "/b", "/b" and ends as "/a", "/b".
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    return folders;
}

ActivityAnswersContent ActivityAnswersContent::make(const Input& input, const QLocale& locale)
{
    ActivityAnswersContent content;
    const QString name = displayText(input.runtime);
    const QString key = agentKey(input.runtime);
    // Static, so the reference below stays valid when there is no report. The rest of the function
    // then runs the same way on an empty list.
    static const std::vector<UsageSession> none;
    const auto& sessions = input.report && input.report->sessions ? *input.report->sessions : none;
    // Zero days becomes no limit at all, while 7 is passed on as a limit of 7.
    const auto answers = ActivityAnswers::build(sessions, input.runtime, input.folder.toStdString(),
        input.days == 0 ? std::nullopt : std::optional<std::int64_t>(input.days), input.now);

    content.folderMenuTitle
        = input.folder.isEmpty() ? QStringLiteral("All recorded folders") : QStringLiteral("Change folder");
    content.recordedFolders = foldersRecordedFor(input.report, input.runtime);
    if (!input.folder.isEmpty())
        content.folderPath = displayName(input.folder);

    // Asks whether the agent occurs anywhere in the report, whatever the filters. That separates
    // "0 indexed … sessions match", where the filters excluded everything, from an agent that has
    // no session index.
    const bool agentIndexed = input.report && input.report->sessions
        && std::ranges::any_of(
            *input.report->sessions, [&key](const UsageSession& session) { return agentMatches(session, key); });
    // Loading comes first, so during a refresh the count is hidden even if an earlier report still
    // supplies the sessions below it.
    if (input.usageLoading)
        content.countLine = QStringLiteral("Reading local history…");
    else if (agentIndexed)
        content.countLine = QString::number(answers.sessions.size()) + QStringLiteral(" indexed ") + name
            + QStringLiteral(" sessions match");
    else
        content.countLine = name + QStringLiteral(" session index unavailable");

    content.filterStatement = QStringLiteral("Filtered by last activity")
        + (input.folder.isEmpty() ? QStringLiteral("; all recorded projects")
                                  : QStringLiteral("; this folder and descendants"))
        + QStringLiteral(". Counts do not prove task completion.");
    // One non-zero count is enough to show the note, and both numbers are printed, so one of them
    // may read 0.
    if (answers.missingDates > 0 || answers.missingProjects > 0)
        content.missingNote = QStringLiteral("Agent index has ") + QString::number(answers.missingDates)
            + QStringLiteral(" sessions without usable dates and ") + QString::number(answers.missingProjects)
            + QStringLiteral(" without project attribution. Relevant filters exclude these records.");
    content.showsHint = answers.sessions.empty();
    // An error does not clear the answers: sessions from a report that is still held appear
    // together with this line.
    if (input.usageError)
        content.errorLine = QStringLiteral("History refresh did not complete: ") + *input.usageError;
    content.refreshTitle = input.usageLoading ? QStringLiteral("Refreshing…") : QStringLiteral("Refresh history");
    content.refreshEnabled = !input.usageLoading;

    content.showsSessions = !answers.sessions.empty();
    // Grouping follows the locale passed in, so 1234 reads "1,234" in US English and differently
    // elsewhere.
    const auto grouped = [&locale](std::uint64_t value) { return locale.toString(static_cast<qulonglong>(value)); };
    content.sums = grouped(answers.input) + QStringLiteral(" input · ") + grouped(answers.cached)
        + QStringLiteral(" cache reads · ") + grouped(answers.output) + QStringLiteral(" output");
    for (const auto& session : answers.largest) {
        LargestSession entry;
        entry.id = text(session.id());
        entry.project = session.project ? displayName(*session.project) : QStringLiteral("Project not recorded");
        entry.detail = grouped(session.totals.totalTokens) + QStringLiteral(" total tokens · ")
            + (session.lastActivity ? displayName(*session.lastActivity) : QStringLiteral("Date unavailable"));
        entry.evidence = evidence(session);
        // The same absolute-path test as in foldersRecordedFor(). The raw path is kept here for
        // use as a folder, while the project text above went through displayName().
        if (session.project && session.project->starts_with('/'))
            entry.reviewFolder = text(*session.project);
        content.largest.push_back(std::move(entry));
    }
    return content;
}

} // namespace Ferrowind
