/*
 * Turns a usage report and the last file scan into ready-made texts and rows for one agent. make()
 * works from its Input and the locale: heading and refresh state first, then indexed usage, then
 * scanned files. Indexed usage is a three-way choice between sessions, Devin's daily totals and a
 * one-line note. Lists are cut to rowLimit while the counts beside them cover the full data. The
 * one thing read from outside is the existence of a project folder, which a caller can replace
 * through Input::exists.
 */
#include "app/Usage/RecordedActivityContent.h"

#include "app/Core/FerrowindNavigation.h"
#include "app/Shell/ShellText.h"

#include "ContextCore/Usage/ActivityAnswers.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <chrono>

namespace Ferrowind {

using ContextCore::AgentRuntime;
using ContextCore::UsageSession;

namespace {

QString plainNumber(std::size_t value)
{
    return QString::number(value);
}

bool fileSystemHas(const QString& path)
{
    return QFileInfo::exists(path);
}

} // namespace

std::uint64_t RecordedActivityContent::generatedTokens(const UsageSession& session)
{
    return session.totals.generatedTokens();
}

QString RecordedActivityContent::abbreviatedDateTime(const QDateTime& date, const QLocale& locale)
{
    QString dateFormat = locale.dateFormat(QLocale::LongFormat);
    // Drops the weekday with the separators after it, up to the next date field or quoted literal.
    // "dddd, MMMM d, yyyy" becomes "MMMM d, yyyy", and the next line makes that "MMM d, yyyy".
    dateFormat.remove(QRegularExpression(QStringLiteral("d{4}[^dMy']*")));
    dateFormat.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    // Date and time both come from this one local value; a UTC evening can already be the next day
    // here.
    const QDateTime local = date.toLocalTime();
    return locale.toString(local.date(), dateFormat.trimmed()) + QStringLiteral(", ")
        + locale.toString(local.time(), QLocale::ShortFormat);
}

RecordedActivityContent RecordedActivityContent::make(const Input& input, const QLocale& locale)
{
    RecordedActivityContent content;
    const QString name = displayText(input.runtime);
    // Token counts get the locale's digit grouping, while plainNumber() leaves session and file
    // counts ungrouped.
    const auto grouped = [&locale](std::uint64_t value) { return locale.toString(static_cast<qulonglong>(value)); };
    // An empty std::function throws when called, so a missing check falls back to the file system.
    const auto exists = input.exists ? input.exists : std::function<bool(const QString&)>(fileSystemHas);

    content.title = name + QStringLiteral(" recorded activity");
    content.refreshTitle = input.scanning ? QStringLiteral("Reading…") : QStringLiteral("Refresh history");
    // Loading usage blocks the button as well, although its title changes for a file scan alone.
    content.refreshEnabled = !input.scanning && !input.usageLoading;

    // Newest first by the instant of the last activity, not its text; see ActivityAnswers.
    const auto sessions = input.report && input.report->sessions
        ? ContextCore::ActivityAnswers::runtimeSessionsNewestFirst(*input.report->sessions, input.runtime)
        : std::vector<UsageSession> {};
    std::vector<ContextCore::DevinUsageDay> devinDays;
    if (input.runtime == AgentRuntime::devin && input.report && input.report->devin
        && input.report->devin->status == "ready") {
        // A ready report may still lack daily totals; that counts as no days and leads to the note
        // below.
        devinDays = input.report->devin->daily.value_or(std::vector<ContextCore::DevinUsageDay> {});
        // Highest period first, so the row limit below cuts the lowest ones.
        std::ranges::stable_sort(devinDays, std::ranges::greater {}, &ContextCore::DevinUsageDay::period);
    }

    // Sessions take precedence: Devin's daily totals are used just when no session was found for
    // the agent.
    if (!sessions.empty()) {
        content.indexed = Indexed::sessions;
        // Counts the full list: with 12 sessions this says 12 above five rows.
        content.sessionCount = plainNumber(sessions.size())
            + QStringLiteral(" indexed sessions · local usage history, separate from live telemetry");
        for (std::size_t index = 0; index < std::min(sessions.size(), rowLimit); ++index) {
            const auto& session = sessions[index];
            SessionRow row;
            row.project = session.project ? displayName(*session.project) : QStringLiteral("Project not recorded");
            row.detail
                = (session.lastActivity ? displayName(*session.lastActivity) : QStringLiteral("Time not recorded"))
                + QStringLiteral(" · ") + grouped(generatedTokens(session)) + QStringLiteral(" generated tokens");
            // QFileInfo would resolve a relative name against the working directory and could
            // match an unrelated folder, so such projects get no folder to inspect.
            if (session.project && session.project->starts_with('/')) {
                const QString project = QString::fromStdString(*session.project);
                if (exists(project))
                    row.inspectFolder = project;
            }
            content.sessions.push_back(std::move(row));
        }
    } else if (!devinDays.empty()) {
        content.indexed = Indexed::devinDays;
        for (std::size_t index = 0; index < std::min(devinDays.size(), rowLimit); ++index) {
            const auto& day = devinDays[index];
            content.devinDays.push_back(displayName(day.period) + QStringLiteral(" · ") + QString::number(day.sessions)
                + QStringLiteral(" indexed sessions · ") + locale.toString(static_cast<qlonglong>(day.generatedTokens))
                + QStringLiteral(" generated tokens"));
        }
        content.indexedNote = QStringLiteral(
            "Devin's indexed daily totals; a session can occur on several days. These are not live traces.");
    } else {
        content.indexedNote = input.usageLoading
            ? QStringLiteral("Reading indexed usage…")
            : QStringLiteral("No indexed usage available for this agent. File activity below can still show where its "
                             "local history lives.");
    }

    // A scan of another agent is never shown for this one.
    const auto* snapshot = input.snapshot;
    if (snapshot && snapshot->runtime == input.runtime) {
        content.showsFiles = true;
        content.filesTitle = QStringLiteral("Local activity files · ") + plainNumber(snapshot->files.size())
            + QStringLiteral(" retained");
        content.status = QString::fromStdString(snapshot->status);
        content.statusPartial = snapshot->partial;
        content.root = displayPath(snapshot->root, input.home);
        // Folded shows at most five; expanded is still capped by the scanner's own maximum. With
        // three files both give three.
        const std::size_t shown = std::min(
            snapshot->files.size(), input.expanded ? ContextCore::AgentActivityFiles::maximumFiles : rowLimit);
        for (std::size_t index = 0; index < shown; ++index) {
            const auto& file = snapshot->files[index];
            const QString path = QString::fromStdString(file.path);
            // The count is read below as Unix time, so file.modified has to come from a clock with
            // that epoch.
            const auto milliseconds
                = std::chrono::duration_cast<std::chrono::milliseconds>(file.modified.time_since_epoch()).count();
            content.files.push_back({path, displayPath(path, input.home),
                QStringLiteral("Updated ")
                    + abbreviatedDateTime(QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC), locale)});
        }
        // Five files or fewer leave the title unset, as there is nothing to unfold.
        if (snapshot->files.size() > rowLimit)
            content.showAllTitle = input.expanded
                ? QStringLiteral("Show fewer files")
                : QStringLiteral("Show all ") + plainNumber(snapshot->files.size()) + QStringLiteral(" files");
    }
    content.showsCursorDashboard = input.runtime == AgentRuntime::cursor;
    return content;
}

} // namespace Ferrowind
