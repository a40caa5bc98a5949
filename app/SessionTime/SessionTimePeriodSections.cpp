/*
 * Builds the two by-period panels, a stacked bar chart and a table, from one report. Both look up
 * titles by a period's index in the report, so a title list passed in needs an entry for each
 * period, even those a builder skips. The chart follows the report's order and drops periods
 * without session time; the table runs backwards and also keeps periods known only from prompts or
 * history. The table's scroll area sets its own height and, when the vertical bar needs room,
 * narrows the grid.
 */
#include "app/SessionTime/SessionTimePeriodSections.h"

#include "app/SessionTime/SessionTimeFormat.h"
#include "app/SessionTime/SessionTimeSection.h"
#include "app/Shell/FerrowindTheme.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cmath>

namespace Ferrowind::SessionTimePeriodSections {

using ContextCore::SessionTimeGroup;
using ContextCore::SessionTimePeriod;
using ContextCore::SessionTimeReport;
using ContextCore::SessionTimeScale;

namespace {

// chartSeries and chartCategories both walk this array, so a category's values come in the order
// of the series. A change of order or a new group belongs here, not in one of the two loops.
constexpr std::array chartedGroups {SessionTimeGroup::localRuns, SessionTimeGroup::ciCD, SessionTimeGroup::model,
    SessionTimeGroup::subagents, SessionTimeGroup::otherTools};

double secondsOf(const std::map<SessionTimeGroup, double>& seconds, SessionTimeGroup group)
{
    const auto found = seconds.find(group);
    return found == seconds.end() ? 0 : found->second;
}

QString scaleWord(SessionTimeScale scale)
{
    return scale == SessionTimeScale::day ? QStringLiteral("day") : QStringLiteral("week");
}

// The table's scroll view: as tall as the grid up to the cap, with room for a horizontal bar when
// the grid is wider than the panel. A grid that fits the panel never scrolls sideways: when a long
// grid's vertical bar takes part of the room, the grid gives up as much of its column spacing.
class GridScrollArea : public QScrollArea {
public:
    explicit GridScrollArea(SessionTimePeriodGrid* grid)
        : grid_(grid)
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // The grid keeps the size that resizeEvent gives it; a resizable widget would be stretched
        // by the scroll area itself.
        setWidgetResizable(false);
        setObjectName(QStringLiteral("periodTableScroll"));
        viewport()->setObjectName(QStringLiteral("periodTableViewport"));
        setStyleSheet(
            QStringLiteral("#periodTableScroll, #periodTableViewport, #periodGrid { background: transparent; }"));
        viewport()->setAutoFillBackground(false);
        grid->setAutoFillBackground(false);
        // The scroll area owns the grid from here on; `grid_` only keeps its type at hand for the
        // size hints.
        setWidget(grid);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Wheel events over the horizontal bar go to the bar, not to this class's wheelEvent, so
        // they have to be caught by a filter.
        horizontalScrollBar()->installEventFilter(this);
    }

    QSize sizeHint() const override
    {
        const QSize grid = grid_->sizeHint();
        // Height for the bar is added only when the grid is wider than the area. Without it the
        // bar would cover part of the last row and cause vertical scrolling in a table that is
        // otherwise short enough.
        const bool wide = grid.width() > width() && width() > 0;
        const int bar = wide ? horizontalScrollBar()->sizeHint().height() : 0;
        return {grid.width(), std::min(tableMaximumHeight, grid.height() + bar)};
    }
    // A minimum width of 0 lets the panel become narrower than the grid, which is when the
    // horizontal bar comes into use. The height has no such slack.
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    // A vertical wheel scrolls the table down, never sideways (Qt turns it sideways over the
    // horizontal bar, and when there is nothing to scroll down): the page scrolls on instead.
    static bool upright(const QWheelEvent* event)
    {
        // Both deltas have to agree, and equal values count as upright. A mouse that reports no
        // pixel delta has 0 against 0 there, so its angle decides: (0, 120) is upright, (120, 0)
        // is not.
        return std::abs(event->angleDelta().y()) >= std::abs(event->angleDelta().x())
            && std::abs(event->pixelDelta().y()) >= std::abs(event->pixelDelta().x());
    }

    void wheelEvent(QWheelEvent* event) override
    {
        // A maximum of 0 means there is nothing to scroll down. Ignoring the event passes it on to
        // the parent widgets.
        if (upright(event) && verticalScrollBar()->maximum() == 0) {
            event->ignore();
            return;
        }
        QScrollArea::wheelEvent(event);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == horizontalScrollBar() && event->type() == QEvent::Wheel
            && upright(static_cast<QWheelEvent*>(event))) {
            // Both steps are needed: returning true keeps the bar from scrolling sideways, and
            // ignoring the event lets it travel on to the parents.
            event->ignore();
            return true;
        }
        return QScrollArea::eventFilter(watched, event);
    }

    void resizeEvent(QResizeEvent* event) override
    {
        QScrollArea::resizeEvent(event);
        const QSize grid = grid_->sizeHint();
        int gridWidth = grid.width();
        // Only a grid that fits but is too tall gives up width. In an area of 600 with a vertical
        // bar of 14, a grid of 590 is set to 586 and closes its gaps by 4 in all, while one of 400
        // stays at 400. A grid wider than the area keeps its natural width and scrolls.
        if (gridWidth <= width() && grid.height() > tableMaximumHeight)
            gridWidth = std::min(gridWidth, width() - verticalScrollBar()->sizeHint().width());
        if (grid_->size() != QSize(gridWidth, grid.height()))
            grid_->resize(gridWidth, grid.height());
        // Whether a horizontal bar is needed follows the width.
        const int wanted = sizeHint().height();
        // Setting the height brings on another resize event. The wanted height depends on the
        // width and not on the current height, so the second pass finds it equal and the recursion
        // ends.
        if (height() != wanted)
            setFixedHeight(wanted);
    }

private:
    SessionTimePeriodGrid* grid_;
};

} // namespace

QList<QuillonUI::QNBarSeries> chartSeries()
{
    QList<QuillonUI::QNBarSeries> series;
    for (SessionTimeGroup group : chartedGroups)
        series.append({QString::fromUtf8(ContextCore::title(group)), SessionTimeFormat::groupColor(group)});
    return series;
}

namespace {

std::vector<const SessionTimePeriod*> chartedPeriods(const SessionTimeReport& report)
{
    // The pointers refer into `report.periods`, so they hold only while the report lives and its
    // periods are not changed.
    std::vector<const SessionTimePeriod*> kept;
    for (const auto& period : report.periods)
        if (period.sessionSeconds() > 0)
            kept.push_back(&period);
    return kept;
}

} // namespace

QStringList chartKeys(const SessionTimeReport& report)
{
    QStringList keys;
    // The key is the period's start in whole seconds, which does not vary with the locale as a
    // title does. The periods pass the same test, in the same order, as in chartCategories, so key
    // i belongs to category i.
    for (const SessionTimePeriod* period : chartedPeriods(report))
        keys.append(QString::number(static_cast<qint64>(std::trunc(ContextCore::secondsSince1970(period->start)))));
    return keys;
}

QStringList periodTitles(const SessionTimeReport& report)
{
    // One formatter serves the whole list. Periods without data get a title too, which keeps
    // positions here equal to indexes in the report.
    const SessionTimeFormat::PeriodTitles titles(report.filter);
    QStringList all;
    all.reserve(static_cast<qsizetype>(report.periods.size()));
    for (const auto& period : report.periods)
        all.append(titles.title(period));
    return all;
}

QList<QuillonUI::QNBarCategory> chartCategories(const SessionTimeReport& report)
{
    return chartCategories(report, periodTitles(report));
}

QList<QuillonUI::QNBarCategory> chartCategories(const SessionTimeReport& report, const QStringList& titles)
{
    // Indexes, not pointers, because the title list is addressed by the position in the report
    // while the labels go by the position among the kept periods.
    std::vector<qsizetype> kept;
    for (std::size_t index = 0; index < report.periods.size(); ++index)
        if (report.periods[index].sessionSeconds() > 0)
            kept.push_back(static_cast<qsizetype>(index));
    const auto count = static_cast<std::int64_t>(kept.size());
    QList<QuillonUI::QNBarCategory> categories;
    categories.reserve(static_cast<qsizetype>(kept.size()));
    for (std::int64_t position = 0; position < count; ++position) {
        const qsizetype index = kept[static_cast<std::size_t>(position)];
        const SessionTimePeriod& period = report.periods[static_cast<std::size_t>(index)];
        QuillonUI::QNBarCategory category;
        for (SessionTimeGroup group : chartedGroups)
            category.values.append(secondsOf(period.groupSeconds, group) / 3600);
        category.title = titles.value(index);
        // The stride counts kept periods only: if 10 of 30 have session time, it is 17 / 8 = 2,
        // and positions 0, 2, 4, 6 and 8 are labelled. The full title is set for each category in
        // any case.
        if (SessionTimeFormat::isLabelled(position, count))
            category.label = category.title;
        category.opacity = SessionTimeFormat::isPartial(period) ? 0.35 : 1;
        categories.append(std::move(category));
    }
    return categories;
}

QStringList tableHeaders()
{
    // The ten headers set the order for the ten cells and ten colours that tableRows builds; a
    // column added or moved here has to be added or moved in both lists there.
    return {QStringLiteral("Period"), QStringLiteral("Prompts"), QStringLiteral("Sessions"), QStringLiteral("Live"),
        QStringLiteral("Peak"), QStringLiteral("Local runs"), QStringLiteral("CI/CD"), QStringLiteral("Model"),
        QStringLiteral("CI + local"), QStringLiteral("Coverage")};
}

QList<SessionTimePeriodGrid::Row> tableRows(const SessionTimeReport& report)
{
    return tableRows(report, periodTitles(report));
}

QList<SessionTimePeriodGrid::Row> tableRows(const SessionTimeReport& report, const QStringList& titles)
{
    namespace F = SessionTimeFormat;
    const QColor primary = FerrowindTheme::palette().foreground;
    const QColor muted = FerrowindTheme::muted();
    QList<SessionTimePeriodGrid::Row> rows;
    // Backwards, so the report's last period comes first. The index must be signed: an empty
    // report starts at -1, and an unsigned index would never fall below 0.
    for (auto index = static_cast<qsizetype>(report.periods.size()) - 1; index >= 0; --index) {
        const SessionTimePeriod& period = report.periods[static_cast<std::size_t>(index)];
        // The same test opens isPartial, so a partial period surely has a history count and
        // reading it below is valid.
        const bool hasHistory = period.historyPrompts && *period.historyPrompts >= 1;
        // A period is left out only when it has no prompts, no history and no session time; one
        // known from the history alone still gets a row.
        if (period.prompts < 1 && !hasHistory && !(period.sessionSeconds() > 0))
            continue;
        const bool partial = F::isPartial(period);
        const QColor time = partial ? muted : primary;
        const std::int64_t prompts = partial ? *period.historyPrompts : period.prompts;
        // The history may know prompts but no session count; the transcripts' count then stands
        // in, even for a partial period.
        const std::int64_t sessions = partial && period.historySessions ? *period.historySessions : period.sessions;
        const std::int64_t peak = partial ? period.historyPeakLive : period.peakLive;
        // Capped at 1, since the transcripts can hold more prompts than the history: 12 of 10
        // prints "100%". 30 of 40 prints "75%" and, being under 0.8, also turns the cell amber.
        const QString coverage = hasHistory
            ? F::percent(std::min(double(period.claudePrompts) / double(*period.historyPrompts), 1.0))
            : QStringLiteral("—");
        rows.append({{titles.value(index), F::groupedCount(prompts), F::plainCount(sessions), F::live(period, partial),
                         F::plainCount(peak), F::hours(secondsOf(period.groupSeconds, SessionTimeGroup::localRuns)),
                         F::hours(secondsOf(period.groupSeconds, SessionTimeGroup::ciCD)),
                         F::hours(secondsOf(period.groupSeconds, SessionTimeGroup::model)),
                         F::percent(period.blockingShare()), coverage},
            {primary, primary, primary, primary, primary, time, time, time, time,
                partial ? FerrowindTheme::amber() : muted}});
    }
    return rows;
}

QWidget* periodChart(const SessionTimeReport& report, const QStringList& titles)
{
    QVBoxLayout* column = nullptr;
    QWidget* panel = SessionTimeSection::panel(18, 10, &column);
    panel->setObjectName(QStringLiteral("periodChart"));
    column->addWidget(SessionTimeSection::heading(QStringLiteral("Session time by ") + scaleWord(report.filter.scale)));
    auto* chart = new QuillonUI::QNStackedBarChart(
        chartSeries(), chartCategories(report, titles), chartHeight, QStringLiteral("hours"));
    // The categories already hold hours, so the text only rounds and adds the unit;
    // SessionTimeFormat::hours would divide by 3600 again.
    chart->setValueText([](double hours) { return SessionTimeFormat::fixed(hours, 1) + QStringLiteral(" h"); });
    chart->setAccessibleName(QStringLiteral("Session time by ") + scaleWord(report.filter.scale));
    column->addWidget(chart);
    column->addWidget(SessionTimeSection::caption2(
        QStringLiteral("Faded bars are partial: Claude Code had already deleted most of that period’s transcripts.")));
    return panel;
}

QWidget* periodTable(const SessionTimeReport& report, const QStringList& titles)
{
    QVBoxLayout* column = nullptr;
    QWidget* panel = SessionTimeSection::panel(18, 10, &column);
    panel->setObjectName(QStringLiteral("periodTable"));
    column->addWidget(SessionTimeSection::heading(
        report.filter.scale == SessionTimeScale::day ? QStringLiteral("Every day") : QStringLiteral("Every week")));
    auto* grid = new SessionTimePeriodGrid(tableHeaders(), tableRows(report, titles));
    grid->setObjectName(QStringLiteral("periodGrid"));
    // The grid is painted: assistive tools get its name and size, not its cells.
    grid->setAccessibleName(
        report.filter.scale == SessionTimeScale::day ? QStringLiteral("Every day") : QStringLiteral("Every week"));
    // Counts the grid's rows, not the report's periods, so the periods that tableRows left out are
    // not announced.
    grid->setAccessibleDescription(QStringLiteral("%1 periods").arg(grid->rows().size()));
    column->addWidget(new GridScrollArea(grid));
    column->addWidget(SessionTimeSection::caption2(
        QStringLiteral("Partial periods take prompts, sessions and parallelism from Claude prompt history, which "
                       "outlives transcripts; their time columns cover only the surviving transcripts.")));
    return panel;
}

} // namespace Ferrowind::SessionTimePeriodSections
