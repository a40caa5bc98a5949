/*
 * Turns a session time report into an answer panel and a grid of figure tiles. headline, detail
 * and tileValues read the report and produce finished strings; answer, tile and tiles only arrange
 * those in widgets, so a change of wording or arithmetic belongs in the first group.
 */
#include "app/SessionTime/SessionTimeAnswer.h"

#include "app/SessionTime/SessionTimeFormat.h"
#include "app/SessionTime/SessionTimeSection.h"
#include "app/Shell/AdaptiveGridLayout.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"

#include <QLabel>
#include <QVBoxLayout>

namespace Ferrowind::SessionTimeAnswer {

using ContextCore::SessionTimeGroup;
using ContextCore::SessionTimeReport;
using ContextCore::SessionTimeState;
namespace F = SessionTimeFormat;

namespace {

// A key missing from the map counts as zero time. The lookup uses find because operator[] would
// insert the key and cannot be used on a const map.
template <typename Key> double secondsAt(const std::map<Key, double>& seconds, Key key)
{
    const auto found = seconds.find(key);
    return found == seconds.end() ? 0 : found->second;
}

} // namespace

QString headline(const SessionTimeReport& report)
{
    return F::hours(report.blockingSeconds()) + QStringLiteral(" on CI and local runs");
}

// The CI figure here is the ciOnly entry of stateSeconds, whereas the CI tile reads the ciCD entry
// of groupSeconds. They are separate lookups, so a change to one does not carry over to the other.
QString detail(const SessionTimeReport& report)
{
    return F::percent(report.blockingShare()) + QStringLiteral(" of session time · CI alone stopped all work for ")
        + F::hours(secondsAt(report.stateSeconds, SessionTimeState::ciOnly)) + QStringLiteral(" · ")
        + F::plainCount(report.sessions) + QStringLiteral(" sessions, ") + F::groupedCount(report.prompts)
        + QStringLiteral(" prompts");
}

QList<Tile> tileValues(const SessionTimeReport& report)
{
    QList<Tile> values;
    const double session = report.sessionSeconds();
    // This list fixes the order of the tiles, whatever the order in the map. A group absent from
    // the report still gets its tile, with zero seconds.
    for (SessionTimeGroup group : {SessionTimeGroup::localRuns, SessionTimeGroup::ciCD, SessionTimeGroup::model,
             SessionTimeGroup::subagents, SessionTimeGroup::otherTools}) {
        const double seconds = secondsAt(report.groupSeconds, group);
        // With 1800 of 7200 seconds, percent receives 0.25. A session total of zero skips the
        // division, which would otherwise be 0 / 0 and not a number, and shows a plain text
        // instead.
        values.append({QString::fromUtf8(ContextCore::title(group)), F::hours(seconds),
            session > 0 ? F::percent(seconds / session) + QStringLiteral(" of session time")
                        : QStringLiteral("No session time"),
            F::groupColor(group)});
    }
    // The last tile is an average number of sessions, not a duration, so it has two decimals and
    // no share of session time.
    values.append({QStringLiteral("Live while you work"), F::twoDecimals(report.averageLiveWhileActive()),
        QStringLiteral("Average sessions live"), FerrowindTheme::blue()});
    return values;
}

QWidget* answer(const SessionTimeReport& report)
{
    QVBoxLayout* column = nullptr;
    // The call hands back the panel's layout through column, and the lines after it fill that
    // layout from top to bottom.
    QWidget* panel = SessionTimeSection::panel(18, 8, &column);
    panel->setObjectName(QStringLiteral("answer"));
    column->addWidget(SessionTimeSection::heading(QStringLiteral("What took the time?")));
    QLabel* big
        = makeText(headline(report), textFont(TextStyle::title3, QFont::Bold), FerrowindTheme::palette().foreground);
    big->setObjectName(QStringLiteral("answerHeadline"));
    big->setWordWrap(true);
    column->addWidget(big);
    QLabel* line = makeText(detail(report), textFont(TextStyle::callout), FerrowindTheme::muted());
    line->setObjectName(QStringLiteral("answerDetail"));
    line->setWordWrap(true);
    column->addWidget(line);
    // The text refers to a shared clock "below", so it holds only while this panel stands above
    // that clock on the screen.
    column->addWidget(SessionTimeSection::caption(
        QStringLiteral("Session time adds each session separately, so two sessions running together count twice. "
                       "It is not wall time; the shared clock below is.")));
    return panel;
}

QWidget* tile(const Tile& values)
{
    QVBoxLayout* column = nullptr;
    QWidget* panel = SessionTimeSection::panel(14, 4, &column);
    panel->setObjectName(QStringLiteral("tile"));
    // Only the visible title is lowercased; the accessible name further down uses the title as it
    // was given.
    QLabel* title
        = makeText(values.title.toLower(), textFont(TextStyle::caption2, QFont::Bold), FerrowindTheme::muted());
    title->setObjectName(QStringLiteral("tileTitle"));
    title->setWordWrap(true);
    column->addWidget(title);
    QLabel* value = makeText(values.value, textFont(TextStyle::title2, QFont::DemiBold), values.color);
    value->setObjectName(QStringLiteral("tileValue"));
    column->addWidget(value);
    QLabel* detailText = makeText(values.detail, textFont(TextStyle::caption), FerrowindTheme::muted());
    detailText->setObjectName(QStringLiteral("tileDetail"));
    detailText->setWordWrap(true);
    column->addWidget(detailText);
    // Joins the three texts so that a screen reader can announce the tile as one unit, title
    // first.
    panel->setAccessibleName(values.title + QStringLiteral(", ") + values.value + QStringLiteral(", ") + values.detail);
    return panel;
}

QWidget* tiles(const SessionTimeReport& report)
{
    // Created without a parent, so the caller has to place it in a layout or otherwise take
    // ownership.
    auto* grid = new QWidget;
    grid->setObjectName(QStringLiteral("tiles"));
    auto* layout = new AdaptiveGridLayout(170, QWIDGETSIZE_MAX, 12, 12, grid);
    for (const Tile& values : tileValues(report))
        layout->addWidget(tile(values));
    return grid;
}

} // namespace Ferrowind::SessionTimeAnswer
