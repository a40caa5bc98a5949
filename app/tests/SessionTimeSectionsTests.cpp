// The session-time screen's sections over hand-made reports: the figures and texts each section
// shows, the period chart's labels and the table's partial periods, and renders of the sections.
#include "app/SessionTime/SessionTimeAnswer.h"
#include "app/SessionTime/SessionTimeClockSections.h"
#include "app/SessionTime/SessionTimeFormat.h"
#include "app/SessionTime/SessionTimePeriodSections.h"
#include "app/SessionTime/SessionTimeSignalSections.h"
#include "app/SessionTime/SessionTimeView.h"
#include "app/Shell/ContextChoiceMenu.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/SymbolIcon.h"
#include "app/tests/TestSupport/SettingsTestCase.h"

#include "QuillonUI/Components/QNPalette.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

// The report's `signals` field, not Qt's keyword; no Qt header follows.
#undef signals

using namespace Ferrowind;
using ContextCore::SessionTimeActivity;
using ContextCore::SessionTimeGroup;
using ContextCore::SessionTimePeriod;
using ContextCore::SessionTimeReport;
using ContextCore::SessionTimeScale;
using ContextCore::SessionTimeSignalKind;
using ContextCore::SessionTimeState;
namespace F = SessionTimeFormat;

namespace {

constexpr double monday = 1'767'571'200; // 2026-01-05T00:00:00Z, a Monday
// In UTC each day has this length, so monday + n * day is the midnight n days later: monday + 3 *
// day is Thursday, January 8.
constexpr double day = 86'400;

ContextCore::Instant at(double seconds)
{
    return *ContextCore::instantFromSecondsSince1970(seconds);
}

SessionTimePeriod period(double start, double length, std::map<SessionTimeGroup, double> seconds = {})
{
    SessionTimePeriod p;
    p.start = at(start);
    // The end is exclusive and equals the start of the next period: a week from January 5 ends at
    // midnight of January 12.
    p.end = at(start + length);
    p.groupSeconds = std::move(seconds);
    return p;
}

SessionTimeReport reportWith(SessionTimeScale scale, std::vector<SessionTimePeriod> periods)
{
    SessionTimeReport report;
    report.filter.scale = scale;
    // A fixed zone, so that the titles name the same day on each machine.
    report.filter.timeZone = ContextCore::TimeZone::utc();
    // Only the periods are filled in. The report's own totals stay empty, as nothing here adds
    // them up.
    report.periods = std::move(periods);
    return report;
}

// Days with session time, one after the other.
SessionTimeReport daysWithTime(int count)
{
    std::vector<SessionTimePeriod> periods;
    for (int index = 0; index < count; ++index)
        periods.push_back(period(monday + index * day, day, {{SessionTimeGroup::model, 600.0 + index}}));
    return reportWith(SessionTimeScale::day, std::move(periods));
}

// A report with something in every section, for the renders.
SessionTimeReport richReport(int days)
{
    // Zero days leave just the day scale and the UTC zone set; the periods are added below.
    SessionTimeReport report = daysWithTime(0);
    for (int index = 0; index < days; ++index) {
        // The remainders vary the bars from day to day and bring some groups down to 0: CI/CD on
        // every third day, subagents on every second one.
        SessionTimePeriod p = period(monday + index * day, day,
            {{SessionTimeGroup::localRuns, 1800.0 + 300 * (index % 5)}, {SessionTimeGroup::ciCD, 900.0 * (index % 3)},
                {SessionTimeGroup::model, 2400}, {SessionTimeGroup::subagents, 600.0 * (index % 2)},
                {SessionTimeGroup::otherTools, 300}, {SessionTimeGroup::you, 1200}});
        p.prompts = 10 + index;
        p.sessions = 2 + index % 3;
        p.activeSeconds = 3600;
        // Live sessions weighted by time: 5400 over 3600 active seconds is an average of 1.5,
        // while the history figures below give 7200 / 3600 = 2.
        p.activeLiveWeighted = 5400;
        p.peakLive = 3;
        // The first three days have 2 of 12 to 14 prompts covered, the fourth has 10 of 15, and
        // the ratio falls from there. All of them lie below 0.8, so each period of this report is
        // a partial one.
        p.claudePrompts = index < 3 ? 2 : 10;
        p.historyPrompts = 12 + index;
        p.historySessions = 4;
        p.historyActiveSeconds = 3600;
        p.historyLiveWeighted = 7200;
        p.historyPeakLive = 4;
        report.periods.push_back(p);
    }
    // Set by hand and not added up from the periods, so a changed number of days leaves these
    // totals as they are.
    report.sessions = 14;
    report.prompts = 12345;
    report.groupSeconds
        = {{SessionTimeGroup::localRuns, 9000}, {SessionTimeGroup::ciCD, 3240}, {SessionTimeGroup::model, 16800},
            {SessionTimeGroup::subagents, 1800}, {SessionTimeGroup::otherTools, 2100}, {SessionTimeGroup::you, 8400}};
    report.stateSeconds = {{SessionTimeState::working, 20000}, {SessionTimeState::waitingOnYou, 8000},
        {SessionTimeState::ciOnly, 1800}, {SessionTimeState::backgroundOnly, 600}};
    report.liveWhileActive = {{1, 3600}, {2, 1800}, {3, 900}, {5, 300}};
    report.workingWhileActive = {{0, 1200}, {1, 4000}, {2, 1400}};
    report.activitySeconds = {{SessionTimeActivity::unitTests, 5400}, {SessionTimeActivity::ciWait, 3000},
        {SessionTimeActivity::buildCodegen, 2400}, {SessionTimeActivity::model, 16800}};
    report.subagentGroupSeconds = {{SessionTimeGroup::localRuns, 720}};
    report.subagentSessions = 3;
    report.signals = {{SessionTimeSignalKind::ciFixCycle, {2, 5400}}, {SessionTimeSignalKind::toolError, {3, 0}}};
    // Fourteen folders are two more than the panel shows. The paths lie under /home/al, the home
    // that the render test passes in, so they can be shortened to ~.
    for (int index = 0; index < 14; ++index)
        report.folders.push_back({"/home/al/code/project-" + std::to_string(index), 3, 1200 + index,
            {{SessionTimeGroup::localRuns, 3600.0 - index * 100}, {SessionTimeGroup::model, 1800}}});
    report.earliestTranscript = at(monday);
    report.earliestHistory = at(monday - 40 * day);
    return report;
}

// Keeps the order of the rows, so a comparison checks the order as well as the names.
QStringList titles(const QList<SessionTimeClockSections::BarRow>& rows)
{
    QStringList all;
    for (const auto& row : rows)
        all.append(row.title);
    return all;
}

} // namespace

// Works on reports filled in by hand, without a scan or a model. The functions that give rows,
// texts and figures are checked directly; widgets are built where layout, scrolling or the drawn
// result matters.
class SessionTimeSectionsTests : public Testing::SettingsTestCase {
    Q_OBJECT

private slots:
    void figuresUseFixedFormats()
    {
        QCOMPARE(F::hours(12240), QStringLiteral("3.4 h"));
        QCOMPARE(F::hours(0), QStringLiteral("0.0 h"));
        // Shares round to whole percents, so 0.999 reads 100%. A share of 0 and a missing share
        // are kept apart: 0% against a dash.
        const std::pair<std::optional<double>, QString> shares[]
            = {{0.4216, QStringLiteral("42%")}, {0.999, QStringLiteral("100%")}, {0.456, QStringLiteral("46%")},
                {0.0, QStringLiteral("0%")}, {std::nullopt, QStringLiteral("—")}};
        for (const auto& [share, text] : shares)
            QCOMPARE(F::percent(share), text);
        QCOMPARE(F::twoDecimals(1.5), QStringLiteral("1.50"));
        QCOMPARE(F::twoDecimals(std::nullopt), QStringLiteral("—"));
        // groupedCount follows the default locale, so the comma expected here needs an English
        // one; plainCount does not group.
        QCOMPARE(F::groupedCount(12345), QStringLiteral("12,345"));
        QCOMPARE(F::plainCount(12345), QStringLiteral("12345"));
        // A user locale with a decimal comma changes grouping, never the fixed formats.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(F::hours(5400), QStringLiteral("1.5 h"));
        QCOMPARE(F::groupedCount(12345), QStringLiteral("12.345"));
        // The default locale belongs to the whole process, and later slots expect 12,345 with a
        // comma.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void partialPeriodsAndTheirLiveAverage()
    {
        SessionTimePeriod p = period(monday, day);
        QVERIFY(!F::isPartial(p)); // no history
        // A history of 0 prompts gives no ratio to judge by, so the period is not partial and
        // nothing is divided by 0.
        p.historyPrompts = 0;
        QVERIFY(!F::isPartial(p));
        p.historyPrompts = 100;
        p.claudePrompts = 80;
        QVERIFY(!F::isPartial(p)); // exactly 0.8
        // 79 / 100 falls below the limit of 0.8, while the limit itself still counts as complete.
        p.claudePrompts = 79;
        QVERIFY(F::isPartial(p));

        p.activeSeconds = 3600;
        p.activeLiveWeighted = 5400;
        p.historyActiveSeconds = 1800;
        p.historyLiveWeighted = 4500;
        // For a partial period the history's figure is used, 4500 / 1800 = 2.5, and marked with ≈.
        // With false it is the transcripts' 5400 / 3600 = 1.5.
        QCOMPARE(F::live(p, true), QStringLiteral("≈2.5"));
        QCOMPARE(F::live(p, false), QStringLiteral("1.5"));
        p.historyActiveSeconds = 0; // a partial period without history activity: the transcripts' figure
        QCOMPARE(F::live(p, true), QStringLiteral("1.5"));
        // No active time in either source leaves nothing to divide by, hence the dash.
        p.activeSeconds = 0;
        QCOMPARE(F::live(p, true), QStringLiteral("—"));
    }

    void periodTitlesInTheReportZone()
    {
        const auto week = reportWith(SessionTimeScale::week, {period(monday, 7 * day)});
        // The period ends at midnight of January 12, yet the title names January 11, the last day
        // inside the week.
        QCOMPARE(F::PeriodTitles(week.filter).title(week.periods[0]), QStringLiteral("Jan 5, 2026 – Jan 11"));
        const auto days = reportWith(SessionTimeScale::day, {period(monday, day)});
        QCOMPARE(F::PeriodTitles(days.filter).title(days.periods[0]), QStringLiteral("Mon, Jan 5"));
        // The same instant is still Sunday in New York.
        auto york = days;
        york.filter.timeZone = *ContextCore::TimeZone::named("America/New_York");
        // Midnight UTC is 19:00 of the day before at UTC-5.
        QCOMPARE(F::PeriodTitles(york.filter).title(york.periods[0]), QStringLiteral("Sun, Jan 4"));
    }

    void chartLabelsFollowTheStride_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("labelled");
        // The rows agree with a stride of count / 8 rounded up, which keeps the labels to eight at
        // most: 9 / 8 gives 2, and 60 / 8 = 7.5 gives 8.
        QTest::newRow("8: all") << 8 << QList<int> {0, 1, 2, 3, 4, 5, 6, 7};
        QTest::newRow("9: every second") << 9 << QList<int> {0, 2, 4, 6, 8};
        QTest::newRow("16: every second") << 16 << QList<int> {0, 2, 4, 6, 8, 10, 12, 14};
        QTest::newRow("60: every eighth") << 60 << QList<int> {0, 8, 16, 24, 32, 40, 48, 56};
        QTest::newRow("1") << 1 << QList<int> {0};
    }

    void chartLabelsFollowTheStride()
    {
        QFETCH(int, count);
        QFETCH(QList<int>, labelled);
        const auto categories = SessionTimePeriodSections::chartCategories(daysWithTime(count));
        QCOMPARE(categories.size(), count);
        QList<int> shown;
        for (int index = 0; index < count; ++index) {
            // Thinning takes away the label only; each category keeps its title.
            QVERIFY(!categories[index].title.isEmpty());
            if (!categories[index].label.isEmpty())
                shown.append(index);
        }
        QCOMPARE(shown, labelled);
    }

    void chartKeepsPeriodsWithSessionTime()
    {
        auto report = daysWithTime(3);
        report.periods[1].groupSeconds = {{SessionTimeGroup::you, 900}}; // waiting alone is no session time
        report.periods[2].historyPrompts = 10;
        // 1 of 10 prompts is below 0.8, so this day is partial and drawn at an opacity of 0.35.
        report.periods[2].claudePrompts = 1;
        const auto categories = SessionTimePeriodSections::chartCategories(report);
        QCOMPARE(categories.size(), 2);
        // Values are hours in the order of the series, so the 600 seconds of model time land in
        // the third place. Waiting on you has no place among the five.
        QCOMPARE(categories[0].values, (QList<double> {0, 0, 600.0 / 3600, 0, 0}));
        QCOMPARE(categories[0].opacity, 1.0);
        QCOMPARE(categories[1].opacity, 0.35);
        // Keys are the periods' start seconds as text. They leave out the same day as the
        // categories, so the two lists match by index.
        QCOMPARE(SessionTimePeriodSections::chartKeys(report),
            (QStringList {QString::number(qint64(monday)), QString::number(qint64(monday + 2 * day))}));
        QCOMPARE(SessionTimePeriodSections::chartSeries().size(), 5);
        QCOMPARE(SessionTimePeriodSections::chartSeries()[1].name, QStringLiteral("CI/CD"));
    }

    void tableRowsNewestFirstWithPartialPeriods()
    {
        // 5400 s of local runs out of 7200 s in total: the row shows 1.5 h, 0.5 h of model time
        // and a share of 75%.
        SessionTimePeriod full
            = period(monday, day, {{SessionTimeGroup::localRuns, 5400}, {SessionTimeGroup::model, 1800}});
        full.prompts = 1234;
        full.sessions = 3;
        full.peakLive = 2;
        full.activeSeconds = 100;
        full.activeLiveWeighted = 150;
        // 80 of 100 is exactly the limit, so the row keeps the transcripts' 1,234 prompts and does
        // not take the history's 100.
        full.historyPrompts = 100;
        full.claudePrompts = 80;
        // Here the history's counts win: 79 of 100 is partial, so the row shows 100 prompts, 7
        // sessions and a peak of 4 in place of the transcripts' 2 prompts and 1 session.
        SessionTimePeriod partial = period(monday + day, day);
        partial.prompts = 2;
        partial.sessions = 1;
        partial.historyPrompts = 100;
        partial.historySessions = 7;
        partial.historyPeakLive = 4;
        partial.claudePrompts = 79;
        // Neither the transcripts nor the history know this day, so it gets no row: four periods
        // make three rows.
        SessionTimePeriod empty = period(monday + 2 * day, day);
        // History alone is enough for a row. None of its prompts is covered, which gives 0 / 3 =
        // 0%, and the history sessions and peak that were not set read 0.
        SessionTimePeriod historyOnly = period(monday + 3 * day, day);
        historyOnly.historyPrompts = 3;
        const auto report = reportWith(SessionTimeScale::day, {full, partial, empty, historyOnly});
        const auto rows = SessionTimePeriodSections::tableRows(report);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].cells,
            (QStringList {QStringLiteral("Thu, Jan 8"), QStringLiteral("3"), QStringLiteral("0"), QStringLiteral("—"),
                QStringLiteral("0"), QStringLiteral("0.0 h"), QStringLiteral("0.0 h"), QStringLiteral("0.0 h"),
                QStringLiteral("—"), QStringLiteral("0%")}));
        QCOMPARE(rows[1].cells,
            (QStringList {QStringLiteral("Tue, Jan 6"), QStringLiteral("100"), QStringLiteral("7"), QStringLiteral("—"),
                QStringLiteral("4"), QStringLiteral("0.0 h"), QStringLiteral("0.0 h"), QStringLiteral("0.0 h"),
                QStringLiteral("—"), QStringLiteral("79%")}));
        QCOMPARE(rows[2].cells,
            (QStringList {QStringLiteral("Mon, Jan 5"), QStringLiteral("1,234"), QStringLiteral("3"),
                QStringLiteral("1.5"), QStringLiteral("2"), QStringLiteral("1.5 h"), QStringLiteral("0.0 h"),
                QStringLiteral("0.5 h"), QStringLiteral("75%"), QStringLiteral("80%")}));
        // A partial period's time columns are muted and its coverage amber.
        QCOMPARE(rows[1].colors[5], FerrowindTheme::muted());
        QCOMPARE(rows[1].colors[9], FerrowindTheme::amber());
        QCOMPARE(rows[2].colors[5], FerrowindTheme::palette().foreground);
        QCOMPARE(rows[2].colors[9], FerrowindTheme::muted());
        // More Claude prompts than the history knows reads 100%.
        full.claudePrompts = 150;
        QCOMPARE(SessionTimePeriodSections::tableRows(reportWith(SessionTimeScale::day, {full}))[0].cells[9],
            QStringLiteral("100%"));
    }

    void theTableScrollsSidewaysOnlyWhenItDoesNotFit_data()
    {
        QTest::addColumn<int>("rows");
        // The grid wider than the table's room by this much; below zero it fits.
        QTest::addColumn<int>("overflow");
        // Forty rows bring in the vertical bar. The case of -4 fits by less than the usual width
        // of a scroll bar, so with forty rows it shows whether the room for the vertical bar is
        // counted in.
        for (int rows : {5, 40})
            for (int overflow : {40, -4, -40})
                QTest::addRow("%d rows, %d over", rows, overflow) << rows << overflow;
    }

    void theTableScrollsSidewaysOnlyWhenItDoesNotFit()
    {
        QFETCH(int, rows);
        QFETCH(int, overflow);
        const SessionTimeReport report = richReport(rows);
        QWidget host;
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(
            SessionTimePeriodSections::periodTable(report, SessionTimePeriodSections::periodTitles(report)));
        host.resize(900, 600);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        auto* area = host.findChild<QScrollArea*>(QStringLiteral("periodTableScroll"));
        auto* grid = host.findChild<SessionTimePeriodGrid*>();
        QVERIFY(area && grid);
        // The host width at which the table's room is the grid's width plus the overflow.
        const int natural = grid->sizeHint().width();
        // host minus area is what surrounds the table. With a host of 900, an area of 880, a grid
        // of 700 and an overflow of 40, the host becomes 900 - 880 + 700 - 40 = 680, which leaves
        // 660 for the area.
        host.resize(host.width() - area->width() + natural - overflow, 600);
        // The new size reaches the area through the layout, perhaps later, so the width is polled.
        // The next line lets the scroll bars settle before they are read.
        QTRY_COMPARE(area->width(), natural - overflow);
        QCoreApplication::processEvents();

        QScrollBar* across = area->horizontalScrollBar();
        if (overflow < 0) {
            // Fits, also beside the vertical bar of a long table.
            QCOMPARE(across->maximum(), 0);
            QVERIFY(!across->isVisible());
        } else {
            QVERIFY(across->maximum() > 0);
            QVERIFY(across->isVisible());
            // The bar takes no row from view.
            QVERIFY(area->viewport()->height()
                >= std::min(grid->height(), SessionTimePeriodSections::tableMaximumHeight - across->height()));
        }
        // The vertical bar shows exactly when the grid is taller than the view, so a horizontal
        // bar must not bring it up by taking height from a short table.
        QCOMPARE(area->verticalScrollBar()->isVisible(), grid->height() > area->viewport()->height());
    }

    // A page scrolled down with the pointer over a table that is a little too wide never scrolls the
    // table sideways; a long table takes the wheel itself, only downwards.
    void aVerticalWheelOverTheTableNeverScrollsItSideways_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("short") << 5;
        QTest::newRow("long") << 40;
    }

    void aVerticalWheelOverTheTableNeverScrollsItSideways()
    {
        QFETCH(int, rows);
        const SessionTimeReport report = richReport(rows);
        QScrollArea page;
        page.setWidgetResizable(true);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(
            SessionTimePeriodSections::periodTable(report, SessionTimePeriodSections::periodTitles(report)));
        page.setWidget(content);
        page.resize(900, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto* area = content->findChild<QScrollArea*>(QStringLiteral("periodTableScroll"));
        auto* grid = content->findChild<SessionTimePeriodGrid*>();
        QVERIFY(area && grid);
        // The table's room 12 points short of the grid.
        const int natural = grid->sizeHint().width();
        page.resize(page.width() - area->width() + natural - 12, 600);
        QTRY_COMPARE(area->width(), natural - 12);
        QCoreApplication::processEvents();
        // Without a sideways range the bar would stay at 0 whatever the wheel does, and the checks
        // below would prove nothing.
        QVERIFY(area->horizontalScrollBar()->maximum() > 0);

        // Over the table and over its horizontal bar, which the page brings under the pointer. A
        // wheel the table leaves unused goes on to the page (Qt passes an ignored wheel to the parent).
        const bool tableScrolls = area->verticalScrollBar()->maximum() > 0;
        // The bar is tried as well because a horizontal QScrollBar, left to itself, also moves on
        // a vertical wheel.
        for (QWidget* under : {area->viewport(), static_cast<QWidget*>(area->horizontalScrollBar())}) {
            const QPointF at(4, 4);
            // One notch down: a notch is 120 units, and a negative y scrolls towards the end.
            // sendEvent delivers the wheel at once, so the bars can be read right after it.
            QWheelEvent wheel(at, under->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
            QApplication::sendEvent(under, &wheel);
            QCOMPARE(area->horizontalScrollBar()->value(), 0);
            // Only a table with rows out of view may use the wheel over its rows. Over the
            // horizontal bar the wheel must stay unused for both tables, or the page would stop
            // scrolling there.
            if (under == area->viewport())
                QCOMPARE(wheel.isAccepted(), tableScrolls);
            else
                QVERIFY(!wheel.isAccepted());
        }
        // The long table has moved down by now; the short one has nowhere to go and stays at 0.
        QCOMPARE(area->verticalScrollBar()->value() > 0, tableScrolls);
        // Sideways wheels still scroll it sideways.
        QWheelEvent across(QPointF(4, 4), area->viewport()->mapToGlobal(QPointF(4, 4)), QPoint(), QPoint(-120, 0),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(area->viewport(), &across);
        // The loop left the bar at 0, so a value above it comes from this one sideways notch.
        QVERIFY(area->horizontalScrollBar()->value() > 0);
    }

    void barsScaleToTheLongestRow()
    {
        namespace C = SessionTimeClockSections;
        // No rows give the neutral scale 1. Rows that are all 0 give 0.0001, so that value / scale
        // does not divide by 0.
        QCOMPARE(C::barScale({}), 1.0);
        QCOMPARE(C::barScale({{QStringLiteral("a"), 0, {}}, {QStringLiteral("b"), 0, {}}}), 0.0001);
        QCOMPARE(C::barScale({{QStringLiteral("a"), 2, {}}, {QStringLiteral("b"), 5, {}}}), 5.0);
        // The width is value / scale of the room, so 2.5 / 5 of 300 is 150, with a floor of 2 that
        // keeps a row of 0 visible.
        QCOMPARE(C::barWidth(5, 5, 300), 300.0);
        QCOMPARE(C::barWidth(2.5, 5, 300), 150.0);
        QCOMPARE(C::barWidth(0, 0.0001, 300), 2.0);
        QCOMPARE(C::barValue(42.4, QStringLiteral("%")), QStringLiteral("42%"));
        // 1.25 lies exactly between two results and goes to the even digit, 1.2.
        QCOMPARE(C::barValue(1.25, QStringLiteral("h")), QStringLiteral("1.2 h"));
    }

    void sharedClockAndParallelWork()
    {
        namespace C = SessionTimeClockSections;
        SessionTimeReport report;
        // An empty report still has its four rows and both captions. The averages have no time to
        // divide by and read as dashes.
        QVERIFY(C::sharedClockCaption(report).endsWith(QStringLiteral(" 0.0 h with a session live.")));
        QCOMPARE(C::sharedClockRows(report).size(), 4);
        QCOMPARE(C::parallelCaption(report),
            QStringLiteral(
                "— live on average, — actually executing. You count as active for 15 minutes after a prompt."));
        // Shares of an empty total must come out as 0, not as the result of 0 / 0.
        for (const auto& row : C::parallelRows(report))
            QCOMPARE(row.value, 0.0);

        // Five and nine live count as four or more; a count of 0 adds to the total only.
        report.liveWhileActive = {{0, 100}, {1, 400}, {5, 300}, {9, 200}};
        const auto rows = C::parallelRows(report);
        QCOMPARE(titles(rows),
            (QStringList {QStringLiteral("1 session"), QStringLiteral("2 sessions"), QStringLiteral("3 sessions"),
                QStringLiteral("4 or more")}));
        // The total is 100 + 400 + 300 + 200 = 1000 s: 400 of it is 40%, and 300 + 200 is 50%. The
        // 100 s with no session live are why the rows add up to 90% only.
        QCOMPARE(rows[0].value, 40.0);
        QCOMPARE(rows[1].value, 0.0);
        QCOMPARE(rows[3].value, 50.0);
        // 5400 + 1800 = 7200 s makes the 2.0 h of the caption, while the rows keep the states
        // apart: 1.5 h for the first and 0 for the second, whose state has no entry here.
        report.stateSeconds = {{SessionTimeState::working, 5400}, {SessionTimeState::ciOnly, 1800}};
        QCOMPARE(C::sharedClockRows(report)[0].value, 1.5);
        QCOMPARE(C::sharedClockRows(report)[1].value, 0.0);
        QVERIFY(C::sharedClockCaption(report).endsWith(QStringLiteral(" 2.0 h with a session live.")));
    }

    void blockingDetailKeepsTheTenLongest()
    {
        namespace C = SessionTimeClockSections;
        SessionTimeReport report;
        // Eleven activities, one more than the list keeps.
        const SessionTimeActivity blocking[] = {SessionTimeActivity::ciWait, SessionTimeActivity::ciLogs,
            SessionTimeActivity::ciRerun, SessionTimeActivity::deployCheck, SessionTimeActivity::unitTests,
            SessionTimeActivity::e2e, SessionTimeActivity::lintFormat, SessionTimeActivity::buildCodegen,
            SessionTimeActivity::install, SessionTimeActivity::localStack, SessionTimeActivity::database};
        // Raised by 360 before each store: ciWait, the first, gets 3960 s and database, the last,
        // 7560 s. Sorted from the longest, database leads and ciWait is the one cut.
        double seconds = 3600;
        for (SessionTimeActivity activity : blocking)
            report.activitySeconds[activity] = seconds += 360;
        report.activitySeconds[SessionTimeActivity::model] = 99999; // not blocking
        const auto rows = C::blockingRows(report);
        QCOMPARE(rows.size(), 10);
        // The panel is given no parent here, so the unique_ptr has to delete it.
        std::unique_ptr<QWidget> panel(C::blockingDetail(report));
        QCOMPARE(panel->findChildren<QLabel*>(QStringLiteral("barTitle")).size(), 10);
        QCOMPARE(rows.front().title, QString::fromUtf8(ContextCore::title(SessionTimeActivity::database)));
        QVERIFY(!titles(rows).contains(QString::fromUtf8(ContextCore::title(SessionTimeActivity::ciWait))));
        for (qsizetype index = 1; index < rows.size(); ++index)
            QVERIFY(rows[index - 1].value >= rows[index].value);
        QCOMPARE(rows.back().color, FerrowindTheme::amber()); // CI rerun, of CI/CD

        // With no subagent time there is no caption at all, rather than one full of zeros.
        QVERIFY(!C::subagentCaption(report));
        // 600 s of model time belong to neither figure of the caption, so both read 0.0 h while
        // the session count still appears.
        report.subagentGroupSeconds = {{SessionTimeGroup::model, 600}};
        report.subagentSessions = 2;
        QCOMPARE(*C::subagentCaption(report),
            QStringLiteral("Subagents ran another 0.0 h of local runs and 0.0 h of CI across 2 subagent sessions, "
                           "alongside their parents."));
    }

    void frictionFoldersAndNotes()
    {
        namespace S = SessionTimeSignalSections;
        SessionTimeReport report;
        report.signals = {{SessionTimeSignalKind::ciFixCycle, {2, 5400}}, {SessionTimeSignalKind::interrupt, {3, 0}}};
        const auto friction = S::frictionRows(report);
        // The list keeps its six rows whatever the report holds; a kind without a signal reads 0.
        QCOMPARE(friction.size(), 6);
        // Hours follow the count only where time was recorded: 5400 s adds 1.5 h, while the 0 s of
        // the interrupts leave a bare 3.
        QCOMPARE(
            friction[0], (S::FrictionRow {QStringLiteral("Fixing after a CI failure"), QStringLiteral("2 · 1.5 h")}));
        QCOMPARE(friction[1].value, QStringLiteral("0"));
        QCOMPARE(friction[3], (S::FrictionRow {QStringLiteral("Turns you interrupted"), QStringLiteral("3")}));

        // Twenty folders are more than the twelve rows the table keeps. The first two are then
        // replaced by special cases.
        for (int index = 0; index < 20; ++index)
            report.folders.push_back({"/home/al/p" + std::to_string(index), 1, 2, {}});
        report.folders[0] = {"/home/al", 2, 12345, {{SessionTimeGroup::localRuns, 1800}, {SessionTimeGroup::you, 900}}};
        report.folders[1] = {"/home/alice/x", 1, 0, {{SessionTimeGroup::model, 3600}}};
        // Shortening works on whole path parts: /home/al becomes ~ and /home/al/p2 becomes ~/p2,
        // while /home/alice/x stays as it is though it begins with the same letters.
        const auto folders = S::folderRows(report, QStringLiteral("/home/al"));
        QCOMPARE(folders.size(), 12);
        // Waiting on you is no session time, so only the 1800 s count: 0.5 h, all of it local
        // runs, hence 100%.
        QCOMPARE(folders[0],
            (QStringList {QStringLiteral("~"), QStringLiteral("2"), QStringLiteral("12,345"), QStringLiteral("0.5 h"),
                QStringLiteral("100%")}));
        // An hour of model time alone has a share of 0%. The folder after it has no time at all,
        // so its share is a dash.
        QCOMPARE(folders[1],
            (QStringList {QStringLiteral("/home/alice/x"), QStringLiteral("1"), QStringLiteral("0"),
                QStringLiteral("1.0 h"), QStringLiteral("0%")}));
        QCOMPARE(folders[2],
            (QStringList {QStringLiteral("~/p2"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("0.0 h"),
                QStringLiteral("—")}));

        // A null snapshot is valid input and gives no lines.
        QVERIFY(S::coverageLines(nullptr).isEmpty());
        ContextCore::SessionTimeSnapshot snapshot;
        // The flag before the text marks a partial read and comes back as the second field of the
        // coverage line.
        snapshot.coverage = {{ContextCore::SessionTimeAgent::claude, 3, 0, 0, 0, 0, false, "Read 3 files."},
            {ContextCore::SessionTimeAgent::codex, 9, 0, 4, 0, 0, true, "Skipped 4 files."}};
        QCOMPARE(S::coverageLines(&snapshot),
            (QList<S::CoverageLine> {
                {QStringLiteral("Claude: Read 3 files."), false}, {QStringLiteral("Codex: Skipped 4 files."), true}}));

        // Without dates, only the two fixed notes.
        QCOMPARE(S::noteTexts(report).size(), 2);
        // Noon keeps the calendar day the same in zones from UTC-12 to just short of UTC+12.
        // Thirty days before January 5 is December 6.
        report.earliestTranscript = at(monday + 12 * 3600);
        report.earliestHistory = at(monday - 30 * day + 12 * 3600);
        const QStringList notes = S::noteTexts(report);
        QCOMPARE(notes.size(), 4);
        QVERIFY2(notes[0].startsWith(QStringLiteral("Earliest surviving transcript: Jan 5, 2026. Claude Code deletes")),
            qPrintable(notes[0]));
        QCOMPARE(notes[1], QStringLiteral("Claude prompt history reaches back to Dec 6, 2025."));
    }

    void answerAndTiles()
    {
        namespace A = SessionTimeAnswer;
        SessionTimeReport empty;
        QCOMPARE(A::headline(empty), QStringLiteral("0.0 h on CI and local runs"));
        QCOMPARE(A::detail(empty),
            QStringLiteral("— of session time · CI alone stopped all work for 0.0 h · 0 sessions, 0 prompts"));
        // The first five tiles are times and share one detail text when there is no session time.
        // The sixth is an average and shows a dash instead.
        for (const auto& tile : A::tileValues(empty).mid(0, 5)) {
            QCOMPARE(tile.value, QStringLiteral("0.0 h"));
            QCOMPARE(tile.detail, QStringLiteral("No session time"));
        }
        QCOMPARE(A::tileValues(empty)[5],
            (A::Tile {QStringLiteral("Live while you work"), QStringLiteral("—"),
                QStringLiteral("Average sessions live"), FerrowindTheme::blue()}));

        SessionTimeReport report;
        // 4216 + 5784 = 10000 s, so CI/CD has 42.16% of the time, shown as 42%, and 4216 / 3600 =
        // 1.17 h, shown as 1.2 h.
        report.groupSeconds = {{SessionTimeGroup::ciCD, 4216}, {SessionTimeGroup::model, 5784}};
        report.stateSeconds = {{SessionTimeState::ciOnly, 1800}};
        report.sessions = 2;
        report.prompts = 12345;
        // 1 * 1800 + 2 * 1800 over 3600 s is an average of 1.50 live sessions.
        report.liveWhileActive = {{1, 1800}, {2, 1800}};
        QCOMPARE(A::headline(report), QStringLiteral("1.2 h on CI and local runs"));
        QCOMPARE(A::detail(report),
            QStringLiteral("42% of session time · CI alone stopped all work for 0.5 h · 2 sessions, 12,345 prompts"));
        const auto tiles = A::tileValues(report);
        QCOMPARE(tiles.size(), 6);
        QCOMPARE(tiles[1],
            (A::Tile {QStringLiteral("CI/CD"), QStringLiteral("1.2 h"), QStringLiteral("42% of session time"),
                FerrowindTheme::amber()}));
        QCOMPARE(tiles[5].value, QStringLiteral("1.50"));
        // 999 of 1000 s rounds up to 100% although some model time is left.
        report.groupSeconds = {{SessionTimeGroup::ciCD, 999}, {SessionTimeGroup::model, 1}};
        QCOMPARE(A::tileValues(report)[1].detail, QStringLiteral("100% of session time"));

        // The drawn tile lower-cases its title.
        std::unique_ptr<QWidget> drawn(A::tile(tiles[1]));
        QCOMPARE(drawn->findChild<QLabel*>(QStringLiteral("tileTitle"))->text(), QStringLiteral("ci/cd"));
    }

    void menusAndProgress()
    {
        // With a total of 0 there is no count to show, and the fraction checked below stays 0
        // instead of dividing by 0.
        QCOMPARE(SessionTimeView::progressText(0, 0), QStringLiteral("Reading sessions…"));
        QCOMPARE(SessionTimeView::progressText(20, 143), QStringLiteral("Reading 20 of 143 files…"));
        // These counts are written without grouping, unlike the prompt counts in the sections.
        QCOMPARE(SessionTimeView::progressText(1200, 14300), QStringLiteral("Reading 1200 of 14300 files…"));
        QCOMPARE(SessionTimeView::progressFraction(5, 0), 0.0);
        QCOMPARE(SessionTimeView::progressFraction(20, 80), 0.25);

        const auto london = SessionTimeView::zoneChoices(QStringLiteral("Europe/London"), QStringLiteral("GMT"));
        QStringList labels;
        for (const auto& choice : london)
            labels.append(choice.title);
        QCOMPARE(labels,
            (QStringList {QStringLiteral("System (GMT)"), QStringLiteral("IST (India)"), QStringLiteral("GST (Dubai)"),
                QStringLiteral("New York"), QStringLiteral("UTC")}));
        QCOMPARE(london[0].value, QString());
        QCOMPARE(london[3].value, QStringLiteral("America/New_York"));
        // Without a short name the zone's ID takes its place in the title.
        QCOMPARE(SessionTimeView::zoneChoices(QStringLiteral("Etc/Unknown"), {})[0].title,
            QStringLiteral("System (Etc/Unknown)"));
        // Tokyo leads to six choices where London gives five: the London list has no second entry
        // for London, which its System choice already covers.
        QCOMPARE(SessionTimeView::zoneChoices(QStringLiteral("Asia/Tokyo"), QStringLiteral("JST")).size(), 6);

        const QStringList keys {QStringLiteral("~/a"), QStringLiteral("~/b")};
        QCOMPARE(SessionTimeView::workspaceChoices(keys, {}).size(), 3);
        QCOMPARE(SessionTimeView::workspaceChoices(keys, QStringLiteral("~/b"))[2].value, QStringLiteral("~/b"));
        // A chosen folder that is not among the keys stays on offer, right after All folders, so
        // the current choice can still be shown: 1 + 1 + 2 = 4 entries.
        const auto kept = SessionTimeView::workspaceChoices(keys, QStringLiteral("~/gone"));
        QCOMPARE(kept[0].title, QStringLiteral("All folders"));
        QCOMPARE(kept[1].value, QStringLiteral("~/gone"));
        QCOMPARE(kept.size(), 4);
        // A folder name is shown, never read as markup or a control character.
        const auto odd = SessionTimeView::workspaceChoices({QStringLiteral("~/R&D\nx")}, {});
        // The value must stay the exact folder name, line break included; only the title spells
        // the break out as two visible characters.
        QCOMPARE(odd[1].value, QStringLiteral("~/R&D\nx"));
        QCOMPARE(odd[1].title, QStringLiteral("~/R&D\\nx"));
        ContextChoiceMenuView menu(QStringLiteral("Folder"), 210);
        menu.setEntries({odd[1].title});
        // Qt reads a single & in an action's text as the mark for a shortcut key, so it is doubled
        // there to appear as itself.
        QCOMPARE(menu.menu()->actions()[0]->text(), QStringLiteral("~/R&&D\\nx"));
        menu.setSelectedFlags({true});
        // The title comes back as it was given, without the doubled &, so it can be compared with
        // the choices.
        QCOMPARE(menu.selectedTitle(), odd[1].title);
    }

    void sectionsRender()
    {
        // Twenty-four days give the chart a label on every third day, 24 / 8 = 3.
        const SessionTimeReport report = richReport(24);
        for (int width : {1000, 560}) {
            auto host = std::make_unique<QWidget>();
            host->setPalette(FerrowindTheme::applicationPalette());
            host->setAutoFillBackground(true);
            QuillonUI::qnTheme(host.get(), FerrowindTheme::palette());
            auto* column = new QVBoxLayout(host.get());
            column->setContentsMargins(20, 20, 20, 20);
            column->addWidget(SessionTimeAnswer::answer(report));
            column->addWidget(SessionTimeAnswer::tiles(report));
            column->addWidget(
                SessionTimePeriodSections::periodChart(report, SessionTimePeriodSections::periodTitles(report)));
            column->addWidget(
                SessionTimePeriodSections::periodTable(report, SessionTimePeriodSections::periodTitles(report)));
            column->addWidget(SessionTimeClockSections::sharedClock(report));
            column->addWidget(SessionTimeClockSections::blockingDetail(report));
            column->addWidget(SessionTimeSignalSections::signalsPanel(report));
            column->addWidget(SessionTimeSignalSections::foldersPanel(report, QStringLiteral("/home/al")));
            ContextCore::SessionTimeSnapshot snapshot;
            snapshot.coverage = {{ContextCore::SessionTimeAgent::claude, 3, 0, 0, 0, 0, false, "Read 3 files."},
                {ContextCore::SessionTimeAgent::codex, 9, 0, 4, 0, 0, true, "Skipped 4 files over the limit."}};
            column->addWidget(SessionTimeSignalSections::notes(report, &snapshot));
            // heightForWidth is -1 when nothing in the layout depends on the width. Taking the
            // larger value leaves room for text that wraps at 560 and does not fall below the size
            // hint.
            const int height = std::max(host->heightForWidth(width), host->sizeHint().height());
            // An empty result counts as a failed picture. The width is part of the name, so the
            // second pass does not write over the first.
            QVERIFY(!QuillonUI::Testing::saveSnapshot(
                host.get(), QStringLiteral("session-time-sections-%1").arg(width), width, height)
                         .isEmpty());
            // Twelve folder rows of fourteen.
            QCOMPARE(host->findChildren<QLabel*>(QStringLiteral("folderPath")).size(), 12);
            // The partial coverage line: amber, with the warning triangle.
            const auto coverage = host->findChildren<QWidget*>(QStringLiteral("coverageLine"));
            // The lines follow the order of the coverage list, so index 1 is the partial Codex
            // entry and index 0 the complete Claude one.
            QCOMPARE(coverage.size(), 2);
            auto* warning = coverage[1]->findChild<SymbolView*>();
            QCOMPARE(warning->symbol(), QStringLiteral("exclamationmark.triangle"));
            QCOMPARE(warning->color(), FerrowindTheme::amber());
            QCOMPARE(coverage[1]->findChild<QLabel*>()->palette().color(QPalette::WindowText), FerrowindTheme::amber());
            QCOMPARE(coverage[0]->findChild<SymbolView*>()->symbol(), QStringLiteral("checkmark.circle"));
        }
    }
};

// The Q_OBJECT class is declared in a source file, so moc's output is included right below;
// without it the class would lack its meta-object code and not link.
QTEST_MAIN(SessionTimeSectionsTests)
#include "SessionTimeSectionsTests.moc"
