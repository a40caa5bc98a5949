/*
 * Tests the usage history view, first through its static helpers (filter toggling, number format,
 * tones, breakdown ranking) and then as a live widget on a UsageDeskFixture model. The widget
 * tests put a report into the model, build the view, change something through the view or the
 * model, and read the result back from child widgets found by object name. Rows and labels are
 * rebuilt through queued events, so settle() has to run before they are read, whereas the selected
 * period and the fold state can be read at once.
 */
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/ShellAccessibility.h"
#include "app/Usage/UnifiedUsageHistoryView.h"
#include "app/Usage/UsageSectionTitle.h"
#include "app/tests/TestSupport/SettingsTestCase.h"
#include "app/tests/TestSupport/UsageDeskFixture.h"

#include "QuillonUI/Components/QNPalette.h"
#include "QuillonUI/Dashboard/QNStackedBarChart.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

using namespace Ferrowind;
using ContextCore::UsageChartMetric;
using ContextCore::UsageChartScale;
using ContextCore::UsageHistoryGrouping;
using ContextCore::UsageHistoryProjection;
using Testing::UsageDeskFixture;
using Testing::usageModel;
using Testing::usageReport;
using View = UnifiedUsageHistoryView;

namespace {

using Agents = std::set<std::string>;

// Seven models on two days, largest first: model-a 7000 … model-g 1000, with model-a and model-b
// on both days.
ContextCore::LocalUsageReport sevenModels()
{
    // The second day sums to 28,000 tokens and the first to 1,500, so the range holds 29,500. Over
    // both days model-a has 8000 and model-b 6500, which keeps the order from a to g.
    std::vector<ContextCore::UsageModel> models;
    for (int i = 0; i < 7; ++i)
        models.push_back(usageModel(std::string("model-") + char('a' + i), std::uint64_t(7 - i) * 1000));
    return usageReport({{"2026-12-17", "codex", {usageModel("model-a", 1000), usageModel("model-b", 500)}},
        {"2026-12-18", "claude", models}});
}

QStringList rowIDs(const View& view)
{
    QStringList ids;
    // Hidden rows and rows without a parent do not count, so call settle() first to have rebuilt
    // rows on show. What follows the prefix is the series id, such as "model:model-a".
    for (const QWidget* row : view.findChildren<QWidget*>(QRegularExpression(QStringLiteral("^breakdownRow:"))))
        if (!row->isHidden() && row->parentWidget())
            ids.append(row->objectName().mid(QStringLiteral("breakdownRow:").size()));
    return ids;
}

QString labelText(const QWidget& root, const QString& name)
{
    const auto* label = root.findChild<QLabel*>(name);
    // A missing label yields a text that names it, so a comparison fails with a readable message
    // instead of a null dereference.
    return label ? label->text() : QStringLiteral("<missing %1>").arg(name);
}

// Queued presses, the queued showing of rebuilt rows and the deletion of the old ones.
void settle()
{
    // processEvents() does not carry out deferred deletions, so they are sent explicitly. Handling
    // one event can queue another, which the next round picks up.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace

class UnifiedUsageHistoryViewTests : public Testing::SettingsTestCase {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // This slot hides the base class's slot of the same name, so the base setup runs only
        // through this call.
        Testing::SettingsTestCase::initTestCase();
        // The window's look, so the snapshots show the screens as the application draws them.
        if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
            QApplication::setStyle(fusion);
        // Comes after the style, because switching styles can reset the application's palette.
        QApplication::setPalette(FerrowindTheme::applicationPalette());
    }

    void agentFilterToggles_data()
    {
        QTest::addColumn<Agents>("current");
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<Agents>("stored");
        // An empty set means that no filter is stored and every agent counts. Switching one off
        // therefore has to write out the others by name.
        QTest::newRow("codex off from every agent") << Agents {} << "codex" << Agents {"claude", "devin"};
        QTest::newRow("claude off") << Agents {"claude", "devin"} << "claude" << Agents {"devin"};
        // Removing the last name leaves the empty set, which includes every agent again, so a
        // filter that excludes everyone cannot be stored.
        QTest::newRow("the last one off clears the filter") << Agents {"devin"} << "devin" << Agents {};
        QTest::newRow("codex back on") << Agents {"devin"} << "codex" << Agents {"codex", "devin"};
        // Adding claude would name all three offered agents, and that is stored as the empty set.
        QTest::newRow("the last missing one on clears it") << Agents {"codex", "devin"} << "claude" << Agents {};
        // A stored name that is not among the offered agents is kept, and codex joins it. With
        // claude and devin still out, the filter does not collapse.
        QTest::newRow("a filter of an agent not offered") << Agents {"cursor"} << "codex" << Agents {"codex", "cursor"};
    }

    void agentFilterToggles()
    {
        QFETCH(Agents, current);
        QFETCH(QString, pressed);
        QFETCH(Agents, stored);
        QCOMPARE(View::toggled(pressed.toStdString(), {"claude", "codex", "devin"}, current), stored);
    }

    void formatIsLocaleIndependentExceptForCurrency_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<UsageChartMetric>("metric");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        const auto generated = UsageChartMetric::generated;
        // Below one thousand there is no suffix and no decimal, so 999.4 is rounded to 999.
        QTest::newRow("whole number") << 999.4 << generated << "en_US"
                                      << "999";
        QTest::newRow("thousand") << 1000.0 << generated << "en_US"
                                  << "1.0K";
        QTest::newRow("two and a half thousand") << 2500.0 << generated << "en_US"
                                                 << "2.5K";
        // The suffix is chosen from the value before rounding: 999,999 is under a million, so it
        // is divided by a thousand and 999.999 rounds to 1000.0.
        QTest::newRow("threshold before dividing") << 999'999.0 << generated << "en_US"
                                                   << "1000.0K";
        QTest::newRow("millions") << 1.26e6 << UsageChartMetric::cacheRead << "en_US"
                                  << "1.3M";
        QTest::newRow("billions") << 12.34e9 << generated << "en_US"
                                  << "12.3B";
        // German would write 2,5 here. Token counts ignore the locale, and only costs follow it.
        QTest::newRow("a comma locale keeps the point") << 2500.0 << generated << "de_DE"
                                                        << "2.5K";
        QTest::newRow("grouping below 1000 never shows") << 999.0 << generated << "de_DE"
                                                         << "999";
        QTest::newRow("not a number") << std::nan("") << generated << "en_US"
                                      << "0";
        // Costs are never shortened to K or M. They keep two decimals and the locale's grouping.
        QTest::newRow("cost without a suffix") << 1500.0 << UsageChartMetric::estimatedCost << "en_US"
                                               << "$1,500.00";
        // The C and POSIX locales name no currency: amounts read as in US English.
        QTest::newRow("cost under the C locale") << 0.78 << UsageChartMetric::estimatedCost << "C"
                                                 << "$0.78";
        QTest::newRow("cost under POSIX") << 1500.0 << UsageChartMetric::estimatedCost << "POSIX"
                                          << "$1,500.00";
    }

    void formatIsLocaleIndependentExceptForCurrency()
    {
        QFETCH(double, value);
        QFETCH(UsageChartMetric, metric);
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QCOMPARE(View::format(value, metric, QLocale(locale)), text);
    }

    void tonesByPosition()
    {
        QCOMPARE(View::tone(0), FerrowindTheme::mint());
        QCOMPARE(View::tone(1), FerrowindTheme::blue());
        QCOMPARE(View::tone(2), FerrowindTheme::amber());
        QCOMPARE(View::tone(3), FerrowindTheme::muted());
        QCOMPARE(View::tone(4), FerrowindTheme::coral());
        // Every position from the fifth on shares coral, so the tones tell apart only the first
        // four series.
        QCOMPARE(View::tone(7), FerrowindTheme::coral());
    }

    void breakdownRanksThePeriodOrTheRange()
    {
        UsageHistoryProjection projection;
        // The series are deliberately out of order, with b ahead of a at the same value, so that a
        // ranking which merely kept the input order would fail.
        projection.series = {{"b", "B", 5}, {"a", "A", 5}, {"c", "C", 2}, {"z", "Z", 0}};
        projection.buckets = {{"2026-12-17", {{"a", 1}, {"c", 2}}}, {"2026-12-18", {{"a", 4}, {"b", 5}}}};
        // The sum of the series, 5 + 5 + 2 + 0. It is set by hand because the projection is built
        // directly and not computed from a report.
        projection.total = 12;

        // The range: equal values by id, the zero series left out.
        View::Breakdown range = View::breakdown(projection, std::nullopt);
        QCOMPARE(range.period, std::nullopt);
        QCOMPARE(range.total, 12.0);
        QCOMPARE(range.rows.size(), std::size_t(3));
        QCOMPARE(range.rows[0].series.id, std::string("a"));
        QCOMPARE(range.rows[1].series.id, std::string("b"));
        QCOMPARE(range.rows[2].series.id, std::string("c"));

        // One period: its own values and total; a series absent there is left out.
        View::Breakdown day = View::breakdown(projection, QStringLiteral("2026-12-17"));
        QCOMPARE(day.period, std::optional<std::string>("2026-12-17"));
        // Only this day's values count: 1 for a and 2 for c.
        QCOMPARE(day.total, 3.0);
        QCOMPARE(day.rows.size(), std::size_t(2));
        QCOMPARE(day.rows[0], (View::BreakdownRow {{"c", "C", 2}, 2}));
        // A row keeps the series with its value over the range, here 5, next to its value in the
        // period, here 1. The period's value decides the order, so c comes before a.
        QCOMPARE(day.rows[1], (View::BreakdownRow {{"a", "A", 5}, 1}));

        // A period the buckets no longer have falls back to the range.
        QCOMPARE(View::breakdown(projection, QStringLiteral("2026-11-01")), range);
    }

    void sevenSeriesShowFourAndOtherInCoralAndFoldTheBreakdown()
    {
        UsageDeskFixture fixture;
        fixture.usage().setUsageReport(sevenModels());
        View view(fixture.model.get());
        QuillonUI::qnTheme(&view, FerrowindTheme::palette());
        view.resize(1000, 700);
        view.show();
        settle();

        // Legend: four series and "Other (3)" in coral.
        const auto* other = view.findChild<QWidget*>(QStringLiteral("legend:other"));
        QVERIFY(other);
        QCOMPARE(view.findChildren<QWidget*>(QRegularExpression(QStringLiteral("^legend:"))).size(), 5);
        QCOMPARE(other->findChild<QLabel*>()->text(), QStringLiteral("Other (3)"));
        QuillonUI::QNStackedBarChart* chart = view.chart();
        QVERIFY(chart);
        QCOMPARE(chart->series().size(), 5);
        // The folded series come last in the chart: model-a to model-d keep their own bars, and e,
        // f and g are added up behind them.
        QCOMPARE(chart->series().back().color, FerrowindTheme::coral());
        QCOMPARE(chart->categories().size(), 2);
        QCOMPARE(chart->tickCount(), 3);
        // The view draws the legend from its own "legend:" widgets, so the chart's built-in one
        // stays off.
        QVERIFY(!chart->isLegendVisible());
        QCOMPARE(chart->accessibleName(), QStringLiteral("Historical usage by model"));

        // Breakdown: six of seven rows, then all of them.
        QCOMPARE(labelText(view, QStringLiteral("breakdownHeader")), QStringLiteral("selected range"));
        // 28,000 from the second day and 1,500 from the first make 29,500. The total covers all
        // seven models although only six rows are on show.
        QCOMPARE(labelText(view, QStringLiteral("breakdownTotal")), QStringLiteral("29.5K"));
        QCOMPARE(rowIDs(view).size(), 6);
        auto* more = view.findChild<QPushButton*>(QStringLiteral("breakdownMore"));
        QVERIFY(more);
        QCOMPARE(more->text(), QStringLiteral("show all 7 models"));
        more->click();
        settle();
        QCOMPARE(rowIDs(view).size(), 7);
        // The click rebuilds the breakdown and settle() deletes what was replaced, so the button
        // is looked up again and the old pointer is not reused.
        more = view.findChild<QPushButton*>(QStringLiteral("breakdownMore"));
        QCOMPARE(more->text(), QStringLiteral("show fewer"));
        QVERIFY(view.showAllBreakdown());

        // Inspecting a day: its rows and total; the menu names it.
        view.setSelectedPeriod(QStringLiteral("2026-12-17"));
        settle();
        QCOMPARE(labelText(view, QStringLiteral("breakdownHeader")), QStringLiteral("2026-12-17"));
        // 1000 for model-a and 500 for model-b, the only two models used on that day.
        QCOMPARE(labelText(view, QStringLiteral("breakdownTotal")), QStringLiteral("1.5K"));
        QCOMPARE(rowIDs(view), (QStringList {QStringLiteral("model:model-a"), QStringLiteral("model:model-b")}));
        QCOMPARE(view.findChild<QPushButton*>(QStringLiteral("periodMenu"))->text(), QStringLiteral("2026-12-17"));
        QVERIFY(
            !QuillonUI::Testing::saveSnapshot(&view, QStringLiteral("usage-history-by-model"), 1000, 560).isEmpty());

        // A stale period: the breakdown reads the range, the menu keeps the stored period.
        view.setSelectedPeriod(QStringLiteral("2026-01-01"));
        settle();
        QCOMPARE(labelText(view, QStringLiteral("breakdownHeader")), QStringLiteral("selected range"));
        QCOMPARE(labelText(view, QStringLiteral("breakdownTotal")), QStringLiteral("29.5K"));
        QCOMPARE(view.findChild<QPushButton*>(QStringLiteral("periodMenu"))->text(), QStringLiteral("2026-01-01"));

        // The menu's first item clears the period.
        QMenu* menu = view.findChild<QPushButton*>(QStringLiteral("periodMenu"))->menu();
        // One item for the entire range and one for each of the two days.
        QCOMPARE(menu->actions().size(), 3);
        QCOMPARE(menu->actions().front()->text(), QStringLiteral("entire selected range"));
        menu->actions().front()->trigger();
        settle();
        QCOMPARE(view.selectedPeriod(), std::nullopt);
        QCOMPARE(view.findChild<QPushButton*>(QStringLiteral("periodMenu"))->text(),
            QStringLiteral("entire selected range"));
    }

    void clickingABarInspectsItsPeriod()
    {
        UsageDeskFixture fixture;
        fixture.usage().setUsageReport(sevenModels());
        View view(fixture.model.get());
        view.resize(1000, 700);
        view.show();
        // The chart has its final geometry only once the window is on screen, and the click
        // position below is computed from its plot rectangle.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        settle();
        QuillonUI::QNStackedBarChart* chart = view.chart();
        const QRectF plot = chart->plotRect();
        // Two bars with an index from zero, so 1 is the later day, 2026-12-18. The point is in the
        // chart's own coordinates, as mouseClick expects.
        const QPoint second = QuillonUI::QNStackedBarLayout::barRect(plot, 2, 1).center().toPoint();
        QTest::mouseClick(chart, Qt::LeftButton, {}, second);
        settle();
        QCOMPARE(view.selectedPeriod(), std::optional(QStringLiteral("2026-12-18")));
        // Hovering elsewhere does not move a clicked period; a second click on it lets go.
        QTest::mouseMove(chart, QuillonUI::QNStackedBarLayout::barRect(plot, 2, 0).center().toPoint());
        QCOMPARE(view.selectedPeriod(), std::optional(QStringLiteral("2026-12-18")));
        // Clicking the bar of the period already held clears it, so the same point selects first
        // and then releases.
        QTest::mouseClick(chart, Qt::LeftButton, {}, second);
        settle();
        QCOMPARE(view.selectedPeriod(), std::nullopt);
    }

    void resetRulesFollowTheModelsChoices()
    {
        UsageDeskFixture fixture;
        UsageModel& usage = fixture.usage();
        usage.setUsageReport(sevenModels());
        View view(fixture.model.get());
        auto* title = view.findChild<UsageSectionTitle*>();
        QCOMPARE(title->detailLabel()->text(), View::detail(UsageHistoryGrouping::model));
        QVERIFY(title->detailLabel()->text().contains(QStringLiteral("including Devin")));

        // A scale change clears the period only.
        view.setSelectedPeriod(QStringLiteral("2026-12-17"));
        view.setShowAllBreakdown(true);
        usage.setUsageScale(UsageChartScale::week);
        // There is no settle() here on purpose: the period must be gone by the time the model's
        // setter returns.
        QCOMPARE(view.selectedPeriod(), std::nullopt);
        QVERIFY(view.showAllBreakdown());

        // So do the metric, the range and the agents.
        for (const auto& change :
            std::vector<std::function<void()>> {[&] { usage.setUsageMetric(UsageChartMetric::cacheRead); },
                [&] { usage.setUsageRange(ContextCore::UsageRange::week); },
                [&] { usage.setUsageHistoryAgents({"codex"}); }}) {
            // Set again in each round because the previous change cleared it. Without this, the
            // later rounds would pass without testing anything.
            view.setSelectedPeriod(QStringLiteral("2026-12-17"));
            change();
            QCOMPARE(view.selectedPeriod(), std::nullopt);
            // Still open from the single call before the loop, so none of these changes may fold
            // the breakdown.
            QVERIFY(view.showAllBreakdown());
        }

        // "Project" switches the sentence, clears the period and folds the breakdown.
        view.setSelectedPeriod(QStringLiteral("2026-12-17"));
        usage.setUsageHistoryGrouping(UsageHistoryGrouping::project);
        QCOMPARE(view.selectedPeriod(), std::nullopt);
        // Grouping is the one choice here that also folds the list, since its rows now stand for
        // other things than before.
        QVERIFY(!view.showAllBreakdown());
        QCOMPARE(title->detailLabel()->text(),
            QStringLiteral(
                "Local history, not allowance. Projects come from agent sessions, bucketed by last activity."));
    }

    void agentFilterDrawsTheChoiceAndWritesTheModel()
    {
        UsageDeskFixture fixture;
        UsageModel& usage = fixture.usage();
        usage.setUsageReport(sevenModels());
        View view(fixture.model.get());
        view.resize(1000, 700);
        // The buttons are looked up by visibility below, so the view has to be on show.
        view.show();
        settle();
        // Devin is offered although the report holds only claude and codex.
        QCOMPARE(usage.availableHistoryAgents(), (std::vector<std::string> {"claude", "codex", "devin"}));
        // Several buttons can carry the same object name, one for each arrangement of the
        // controls. The lookup is repeated on every use, so no pointer is kept across a rebuild,
        // and null means that none is visible.
        const auto toggle = [&view](const QString& key) {
            // The arrangement on show carries the filter that is used.
            for (auto* button : view.findChildren<QAbstractButton*>(QStringLiteral("agent:") + key))
                if (button->isVisible())
                    return button;
            // The cast gives both returns the same type, which a lambda without a declared return
            // type needs.
            return static_cast<QAbstractButton*>(nullptr);
        };
        for (const QString& key : {QStringLiteral("claude"), QStringLiteral("codex"), QStringLiteral("devin")}) {
            QVERIFY(toggle(key));
            QCOMPARE(ShellAccessibility::value(toggle(key)), QStringLiteral("Included"));
        }
        QCOMPARE(toggle(QStringLiteral("codex"))->accessibleName(), QStringLiteral("Filter Codex"));
        toggle(QStringLiteral("codex"))->click();
        settle();
        // No filter was stored before, so switching codex off writes the two remaining agents into
        // the model.
        QCOMPARE(usage.usageHistoryAgents(), (Agents {"claude", "devin"}));
        QCOMPARE(ShellAccessibility::value(toggle(QStringLiteral("codex"))), QStringLiteral("Excluded"));
        QCOMPARE(ShellAccessibility::value(toggle(QStringLiteral("claude"))), QStringLiteral("Included"));
    }

    void notesFollowGroupingAndMetric()
    {
        UsageDeskFixture fixture;
        UsageModel& usage = fixture.usage();
        ContextCore::LocalUsageReport report = sevenModels();
        // Incomplete from the start, so the pricing note below can be absent only because the
        // metric is not a cost.
        report.provenance.pricingComplete = false;
        usage.setUsageReport(report);
        View view(fixture.model.get());
        settle();
        QVERIFY(!view.findChild<QLabel*>(QStringLiteral("groupingNote")));
        QVERIFY(!view.findChild<QLabel*>(QStringLiteral("pricingNote")));
        usage.setUsageHistoryGrouping(UsageHistoryGrouping::provider);
        settle();
        QVERIFY(
            labelText(view, QStringLiteral("groupingNote")).startsWith(QStringLiteral("Model providers are inferred")));
        // The metric changes while the provider grouping stays, and only now does the incomplete
        // pricing matter to what is shown.
        usage.setUsageMetric(UsageChartMetric::estimatedCost);
        settle();
        QCOMPARE(labelText(view, QStringLiteral("pricingNote")),
            QStringLiteral("Pricing incomplete · known estimated costs only"));
        // Costs read as currency on the axis too.
        QVERIFY(view.chart());
        for (double tick : view.chart()->axisTicks())
            QVERIFY(View::format(tick, UsageChartMetric::estimatedCost).startsWith(QLatin1Char('$')));
    }

    void withoutAReportOnlyTheControlsAndTheSentence()
    {
        UsageDeskFixture fixture;
        // The fixture starts without a report and its usage read fails, so the view has nothing to
        // draw.
        View view(fixture.model.get());
        settle();
        QCOMPARE(labelText(view, QStringLiteral("historyEmpty")),
            QStringLiteral("No available activity for these filters."));
        QVERIFY(!view.chart());
        QVERIFY(!view.findChild<QWidget*>(QStringLiteral("legend")));
        QVERIFY(view.findChild<QWidget*>(QStringLiteral("historyControls")));
        auto* refresh = view.findChild<QPushButton*>(QStringLiteral("historyRefresh"));
        QCOMPARE(refresh->text(), QStringLiteral("refresh"));
        fixture.usage().setIsUsageLoading(true);
        // The button is updated in place, within the model's call, so the pointer taken before
        // stays usable. The sentence below is rebuilt later and needs settle().
        QCOMPARE(refresh->text(), QStringLiteral("reading…"));
        QVERIFY(!refresh->isEnabled());
        // The first read is under way: nothing is known yet about these filters.
        settle();
        QCOMPARE(
            labelText(view, QStringLiteral("historyEmpty")), QStringLiteral("Reading bounded local usage history…"));
        fixture.usage().setIsUsageLoading(false);
        settle();
        // With the read over and still no report, the view returns to the sentence it began with.
        QCOMPARE(labelText(view, QStringLiteral("historyEmpty")),
            QStringLiteral("No available activity for these filters."));
    }

    void allZeroRangeDrawsAValidAxis()
    {
        UsageDeskFixture fixture;
        // The day and its model exist but hold zero tokens, which differs from having no report at
        // all.
        fixture.usage().setUsageReport(usageReport({{"2026-12-17", "codex", {usageModel("gpt-5", 0)}}}));
        View view(fixture.model.get());
        view.resize(900, 600);
        settle();
        // The view may leave the chart out for such a range. If it draws one, the axis must run
        // from 0 to 1, because a top of zero would leave no height to scale the bars against.
        if (QuillonUI::QNStackedBarChart* chart = view.chart()) {
            const QList<double> ticks = chart->axisTicks();
            QVERIFY(!ticks.isEmpty());
            QCOMPARE(ticks.front(), 0.0);
            QCOMPARE(ticks.back(), 1.0);
            // Grabbing makes the chart paint, so the drawing code runs with these values too.
            QVERIFY(!view.grab().isNull());
        }
    }
};

QTEST_MAIN(UnifiedUsageHistoryViewTests)
#include "UnifiedUsageHistoryViewTests.moc"
