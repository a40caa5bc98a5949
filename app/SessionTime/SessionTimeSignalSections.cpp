/*
 * Turns a session-time report into the closing sections of its screen in two stages. Plain
 * functions first reduce the report or snapshot to rows of finished text, and the widget builders
 * then lay those rows out without calculating anything further. The report and snapshot are only
 * read, and nothing is kept between calls, so fresh data needs a fresh set of widgets. The folder
 * table relies on its headers and rows having the same columns in the same order.
 */
#include "app/SessionTime/SessionTimeSignalSections.h"

#include "app/SessionTime/SessionTimeFormat.h"
#include "app/SessionTime/SessionTimeSection.h"
#include "app/Shell/DateStyle.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/ScreenScaffold.h"
#include "app/Shell/SelectableLabel.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/SymbolIcon.h"
#include "app/Shell/TextStyle.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <array>
#include <utility>

// The report's `signals` field, not Qt's keyword; no Qt header follows.
#undef signals

namespace Ferrowind::SessionTimeSignalSections {

using ContextCore::SessionTimeGroup;
using ContextCore::SessionTimeReport;
using ContextCore::SessionTimeSignalKind;
using ContextCore::SessionTimeSnapshot;

namespace {

// A group absent from the map counts as zero seconds, so callers can add groups without checking
// for them first.
double secondsAt(const std::map<SessionTimeGroup, double>& seconds, SessionTimeGroup group)
{
    const auto found = seconds.find(group);
    return found == seconds.end() ? 0 : found->second;
}

// The order here is the order on screen, and frictionRows walks this table rather than the report.
// A kind without an entry is therefore not shown, even if the report counts it; adding one also
// means raising the array size.
const std::array<std::pair<SessionTimeSignalKind, const char*>, 6> frictionLabels {{
    {SessionTimeSignalKind::ciFixCycle, "Fixing after a CI failure"},
    {SessionTimeSignalKind::ciHandBack, "Turns that ended with CI still running"},
    {SessionTimeSignalKind::commandTimeout, "Commands that hit a timeout"},
    {SessionTimeSignalKind::interrupt, "Turns you interrupted"},
    {SessionTimeSignalKind::toolError, "Failed tool calls"},
    {SessionTimeSignalKind::compaction, "Context compactions"},
}};

// Two-way choice: whatever is not claude reads as Codex, so a further agent would need its own
// case here.
QString agentName(ContextCore::SessionTimeAgent agent)
{
    return agent == ContextCore::SessionTimeAgent::claude ? QStringLiteral("Claude") : QStringLiteral("Codex");
}

} // namespace

QList<FrictionRow> frictionRows(const SessionTimeReport& report)
{
    QList<FrictionRow> rows;
    for (const auto& [kind, label] : frictionLabels) {
        const auto found = report.signals.find(kind);
        // A kind the report lacks becomes a default total, which goes through the same formatting
        // as the others.
        const ContextCore::SessionTimeSignalTotal total
            = found == report.signals.end() ? ContextCore::SessionTimeSignalTotal {} : found->second;
        QString value = SessionTimeFormat::plainCount(total.count);
        // The time is added only when there is some. A count of 2 with 5400 seconds gives "2 · 1.5
        // h", while 2 with no seconds stays "2".
        if (total.seconds > 0)
            value += QStringLiteral(" · ") + SessionTimeFormat::hours(total.seconds);
        rows.append({QString::fromUtf8(label), value});
    }
    return rows;
}

// These five titles line up by position with the five cells folderRows puts in a row, and
// foldersPanel also takes the width of its divider from them. Change both functions together.
QStringList folderHeaders()
{
    return {QStringLiteral("Folder"), QStringLiteral("Sessions"), QStringLiteral("Prompts"),
        QStringLiteral("Session time"), QStringLiteral("CI + local")};
}

QList<QStringList> folderRows(const SessionTimeReport& report, const QString& home)
{
    QList<QStringList> rows;
    for (const auto& folder : report.folders) {
        // Tested before appending, so the list stops at the limit, and a report with fewer folders
        // simply gives fewer rows.
        if (rows.size() == folderRowLimit)
            break;
        const double session = folder.sessionSeconds();
        // The share is local runs plus CI/CD over session time: 1200 s and 600 s out of 7200 s
        // give 0.25. A folder without session time has no share at all, which avoids a division by
        // zero and keeps it distinct from a real share of 0.
        const std::optional<double> share = session > 0
            ? std::optional((secondsAt(folder.groupSeconds, SessionTimeGroup::localRuns)
                                + secondsAt(folder.groupSeconds, SessionTimeGroup::ciCD))
                / session)
            : std::nullopt;
        rows.append({displayPath(folder.folder, home), SessionTimeFormat::plainCount(folder.sessions),
            SessionTimeFormat::groupedCount(folder.prompts), SessionTimeFormat::hours(session),
            SessionTimeFormat::percent(share)});
    }
    return rows;
}

// One line per coverage entry, in the snapshot's order. A null snapshot, as before the first read,
// gives an empty list, so notes then starts directly with the note texts.
QList<CoverageLine> coverageLines(const SessionTimeSnapshot* snapshot)
{
    QList<CoverageLine> lines;
    if (!snapshot)
        return lines;
    for (const auto& coverage : snapshot->coverage)
        lines.append({agentName(coverage.agent) + QStringLiteral(": ") + QString::fromStdString(coverage.note),
            coverage.partial});
    return lines;
}

QStringList noteTexts(const SessionTimeReport& report)
{
    // The system's zone and locale, not the report's zone.
    const DateStyle date(DateStyle::Form::abbreviatedDate);
    QStringList notes;
    if (report.earliestTranscript)
        notes.append(QStringLiteral("Earliest surviving transcript: ")
            + date.format(ContextCore::secondsSince1970(*report.earliestTranscript))
            + QStringLiteral(". Claude Code deletes transcripts after cleanupPeriodDays (30 by default); raise it in "
                             "~/.claude/settings.json to keep more."));
    if (report.earliestHistory)
        notes.append(QStringLiteral("Claude prompt history reaches back to ")
            + date.format(ContextCore::secondsSince1970(*report.earliestHistory)) + QStringLiteral("."));
    // The wording here and in the next note is fixed text. Figures such as the 2 hours are not
    // taken from the scanner's settings, so a change to those rules has to be repeated here by
    // hand.
    notes.append(QStringLiteral("Commands, tool output and replies are read in memory only to choose a category; no "
                                "text is stored or shown. Categories come from command text, so a push chained "
                                "with a CI wait counts as CI."));
    notes.append(QStringLiteral("Waiting on you is time a session sat idle; transcripts cannot show whether you "
                                "were reading, testing or away. Gaps over 2 hours count as away. Scripted codex "
                                "exec runs are excluded."));
    return notes;
}

// Lays out what frictionRows returns, one line widget per kind. The lines are separate widgets
// rather than grid cells so that each can carry an accessible name of its own.
QWidget* signalsPanel(const SessionTimeReport& report)
{
    QVBoxLayout* column = nullptr;
    QWidget* panel = SessionTimeSection::panel(18, 8, &column);
    panel->setObjectName(QStringLiteral("friction"));
    column->addWidget(SessionTimeSection::heading(QStringLiteral("Friction")));
    const QFont callout = textFont(TextStyle::callout);
    for (const FrictionRow& row : frictionRows(report)) {
        auto* line = new QWidget;
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        // The label takes the spare width and the value none, which pushes the values to the
        // panel's right edge.
        layout->addWidget(makeText(row.label, callout, FerrowindTheme::palette().foreground, line), 1);
        QLabel* value = makeText(row.value, callout, FerrowindTheme::muted(), line);
        value->setObjectName(QStringLiteral("frictionValue"));
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        layout->addWidget(value, 0);
        // Joins label and value, so a screen reader can announce the line as one item, such as
        // "Failed tool calls, 3".
        line->setAccessibleName(row.label + QStringLiteral(", ") + row.value);
        column->addWidget(line);
    }
    column->addWidget(SessionTimeSection::caption2(
        QStringLiteral("Fix time runs from a CI result reporting a failure to the next git operation in the same "
                       "turn. Hand-back time is the wait on you that followed.")));
    column->addStretch(1);
    return panel;
}

// Builds the grid with the headers in row 0, the divider in row 1 and the folders from row 2 on.
// Without folders the headers and divider still appear.
QWidget* foldersPanel(const SessionTimeReport& report, const QString& home)
{
    QVBoxLayout* column = nullptr;
    QWidget* panel = SessionTimeSection::panel(18, 10, &column);
    panel->setObjectName(QStringLiteral("folders"));
    column->addWidget(SessionTimeSection::heading(QStringLiteral("Folders")));
    auto* table = new QWidget;
    table->setObjectName(QStringLiteral("folderGrid"));
    auto* grid = new QGridLayout(table);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(6);
    const QStringList headers = folderHeaders();
    const QFont headerFont = textFont(TextStyle::caption, QFont::DemiBold);
    for (int c = 0; c < headers.size(); ++c) {
        QLabel* header = makeText(headers[c], headerFont, FerrowindTheme::muted(), table);
        // Column 0 holds paths and aligns left. The others hold figures and align right, as their
        // cells below do.
        grid->addWidget(header, 0, c, c == 0 ? Qt::AlignLeft : Qt::AlignRight);
    }
    // Spans as many columns as there are headers, so the line follows when a column is added.
    grid->addWidget(ScreenScaffold::divider(table), 1, 0, 1, static_cast<int>(headers.size()));
    const QFont body = textFont(TextStyle::caption);
    const QList<QStringList> rows = folderRows(report, home);
    for (int r = 0; r < rows.size(); ++r) {
        // The path only ever in a plain-text label: one line, shortened in the middle, selectable.
        auto* path = new SelectableLabel(rows[r][0], table);
        path->setObjectName(QStringLiteral("folderPath"));
        path->setFont(body);
        setTextColor(path, FerrowindTheme::palette().foreground);
        path->setElideMode(Qt::ElideMiddle);
        // Ignoring the label's own width keeps a long path from widening the table; the path is
        // elided to whatever the column gets. The column stretch set after the loop is what gives
        // it that room.
        path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        // The offset of 2 skips the header and divider rows, so the first folder lands in grid row
        // 2.
        grid->addWidget(path, r + 2, 0);
        for (int c = 1; c < rows[r].size(); ++c)
            grid->addWidget(
                makeText(rows[r][c], body, FerrowindTheme::palette().foreground, table), r + 2, c, Qt::AlignRight);
    }
    grid->setColumnStretch(0, 1);
    column->addWidget(table);
    return panel;
}

// Stacks the coverage lines above the note texts. The snapshot may be null; the report is still
// needed for the dated notes.
QWidget* notes(const SessionTimeReport& report, const SessionTimeSnapshot* snapshot)
{
    auto* notes = new QWidget;
    notes->setObjectName(QStringLiteral("notes"));
    auto* column = new QVBoxLayout(notes);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const QFont caption = textFont(TextStyle::caption);
    for (const CoverageLine& line : coverageLines(snapshot)) {
        // The partial flag picks the colour here and the symbol below, so the warning does not
        // depend on colour alone.
        const QColor color = line.partial ? FerrowindTheme::amber() : FerrowindTheme::muted();
        auto* row = new QWidget(notes);
        row->setObjectName(QStringLiteral("coverageLine"));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        auto* icon = new SymbolView(
            line.partial ? QStringLiteral("exclamationmark.triangle") : QStringLiteral("checkmark.circle"), color,
            pixelSize(TextStyle::caption) + 2, row);
        layout->addWidget(icon, 0, Qt::AlignTop);
        QLabel* text = makeText(line.text, caption, color, row);
        text->setWordWrap(true);
        layout->addWidget(text, 1);
        column->addWidget(row);
    }
    for (const QString& note : noteTexts(report))
        column->addWidget(SessionTimeSection::caption(note));
    return notes;
}

} // namespace Ferrowind::SessionTimeSignalSections
