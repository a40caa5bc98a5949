/*
 * Checks the usage desk by what its widgets show: each widget test puts reports, errors and
 * selections into a fixture's model, then reads labels, menus and rows back by object name. The
 * desk reacts to model changes and clicks through queued work, so a test must let the event queue
 * drain before it reads rebuilt rows. Layout and text formatting are tested as plain static
 * functions without a widget. The local history panel and the source details are built anew for
 * each state, so they are read at once. The last test draws the whole section with all its
 * chapters open and saves the picture.
 */
#include "app/Shell/Badges.h"
#include "app/Shell/ContextChoiceMenu.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/ShellAccessibility.h"
#include "app/Usage/FocusDeskView.h"
#include "app/Usage/UsageAllowanceView.h"
#include "app/Usage/UsageLocalHistory.h"
#include "app/Window/SourcesHubView.h"
#include "app/tests/TestSupport/SettingsTestCase.h"
#include "app/tests/TestSupport/UsageDeskFixture.h"

#include "QuillonUI/Components/QNPalette.h"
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
using ContextCore::EvidenceQuality;
using ContextCore::UsageService;
using Desk = FocusDeskView;
using Testing::UsageDeskFixture;
using Testing::usageModel;
using Testing::usageReport;
using Testing::usageSession;

namespace {

// Queued presses, the queued showing of rebuilt rows and the deletion of the old ones.
void settle()
{
    // One pass is not enough when handling an event queues more work: a press may queue a rebuild,
    // which in turn queues the showing of new rows. Three rounds let such a chain finish.
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::processEvents();
        // Objects released with deleteLater stay alive here unless their deletion is sent
        // explicitly, because processEvents called outside a running event loop leaves those
        // events waiting. Without this line old rows would still be found and counted beside the
        // new ones.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Gives null when the desk has no chapter of that key; most callers use the result directly, so
// the key must name an existing chapter.
QWidget* chapter(const Desk& desk, const QString& key)
{
    return desk.findChild<QWidget*>(QStringLiteral("chapter:") + key);
}

QString chapterDetail(const Desk& desk, const QString& key)
{
    // The chapter and its detail label must both exist, since neither lookup is tested for null.
    // The label is found whether the chapter is open or folded.
    return chapter(desk, key)->findChild<QLabel*>(QStringLiteral("chapterDetail"))->text();
}

QStringList rows(const QWidget* root, const QString& prefix)
{
    // The prefix becomes part of a regular expression unescaped, so a character with a special
    // meaning there would act as a pattern. The leading ^ keeps out names that merely contain the
    // prefix, and the search covers all descendants, not just direct children.
    QStringList names;
    for (const QWidget* row : root->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^") + prefix)))
        names.append(row->objectName());
    return names;
}

QString labelText(const QWidget* root, const QString& name)
{
    // A missing label yields a text naming it, so a comparison fails with a readable message
    // instead of a null access. The root itself must not be null.
    const auto* label = root->findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("<missing %1>").arg(name);
}

// A report with `count` Codex sessions today, each in its own project.
ContextCore::LocalUsageReport projects(int count)
{
    // The day total comes from a single model row and does not depend on count; count changes just
    // the session list. With 3, the sessions are s0 to s2 in /work/project-0 to /work/project-2,
    // carrying the numbers 100 to 102.
    ContextCore::LocalUsageReport report = usageReport({{"2026-12-18", "codex", {usageModel("gpt-5", 5000)}}});
    std::vector<ContextCore::UsageSession> sessions;
    for (int i = 0; i < count; ++i)
        sessions.push_back(usageSession("s" + std::to_string(i), "codex", "/work/project-" + std::to_string(i),
            "2026-12-18T10:00:00Z", std::uint64_t(100 + i)));
    report.sessions = sessions;
    return report;
}

} // namespace

// Qt Test runs the private slots in the order they are declared and feeds a slot from the one of
// the same name ending in _data. Each widget test makes its own fixture and desk, so no model
// state is meant to pass from one test to the next.
class FocusDeskViewTests : public Testing::SettingsTestCase {
    Q_OBJECT

private slots:
    // This declaration takes the place of the base class's function of the same name, so the
    // shared setup needs the qualified call below.
    void initTestCase()
    {
        Testing::SettingsTestCase::initTestCase();
        // The window's look, so the snapshots show the screens as the application draws them.
        if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
            QApplication::setStyle(fusion);
        // The palette follows the style because changing the application style can replace the
        // colours. If Fusion cannot be created, the current style stays and the palette is still
        // applied.
        QApplication::setPalette(FerrowindTheme::applicationPalette());
    }

    void layoutConditions_data()
    {
        // The rows sit on both sides of each limit: compact below 860 wide or below 700 high,
        // narrow below 600 wide, side by side from 680 wide. The first two limits are tested
        // apart: 859 comes with an ample height of 2000, and 699 with an ample width of 900.
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("compact");
        QTest::addColumn<bool>("narrow");
        QTest::addColumn<bool>("sideBySide");
        QTest::newRow("default") << QSize(1000, 800) << false << false << true;
        QTest::newRow("859 wide") << QSize(859, 2000) << true << false << true;
        QTest::newRow("699 high") << QSize(900, 699) << true << false << true;
        QTest::newRow("860 x 700") << QSize(860, 700) << false << false << true;
        QTest::newRow("680 wide") << QSize(680, 900) << true << false << true;
        QTest::newRow("679 wide") << QSize(679, 900) << true << false << false;
        QTest::newRow("600 wide") << QSize(600, 900) << true << false << false;
        QTest::newRow("599 wide") << QSize(599, 900) << true << true << false;
    }

    void layoutConditions()
    {
        QFETCH(QSize, size);
        QFETCH(bool, compact);
        QFETCH(bool, narrow);
        QFETCH(bool, sideBySide);
        // The expected value is filled by position, so the order compact, narrow, sideBySide has
        // to match the order of the members in Layout.
        QCOMPARE(Desk::Layout::of(size), (Desk::Layout {compact, narrow, sideBySide}));
    }

    void menuWidths()
    {
        // One size stands for each kind of layout: narrow, compact, and neither. A width of 599 is
        // also compact, yet gets 300 for all three menus, so narrow takes precedence over compact.
        QCOMPARE(Desk::MenuWidths::of(Desk::Layout::of({599, 900})), (Desk::MenuWidths {300, 300, 300}));
        QCOMPARE(Desk::MenuWidths::of(Desk::Layout::of({859, 900})), (Desk::MenuWidths {164, 182, 132}));
        QCOMPARE(Desk::MenuWidths::of(Desk::Layout::of({1000, 800})), (Desk::MenuWidths {186, 216, 150}));
    }

    void tokenTexts_data()
    {
        // The unit is chosen from the raw count, before rounding. So 999,950 stays in thousands,
        // where 999.95 rounds to 1000.0K instead of moving up to 1.0M, and 999,999,999 likewise
        // gives 1000.0M. Billions are the largest unit, which leaves the greatest 64-bit count
        // with a long number before its B.
        QTest::addColumn<qulonglong>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("999") << 999ULL << "999";
        QTest::newRow("1000") << 1000ULL << "1.0K";
        QTest::newRow("999,950") << 999'950ULL << "1000.0K";
        QTest::newRow("999,999,999") << 999'999'999ULL << "1000.0M";
        QTest::newRow("a billion") << 1'000'000'000ULL << "1.0B";
        QTest::newRow("the largest count") << 18'446'744'073'709'551'615ULL << "18446744073.7B";
    }

    void tokenTexts()
    {
        QFETCH(qulonglong, count);
        QFETCH(QString, text);
        QCOMPARE(Desk::formatTokens(count), text);
        // The suffixed forms keep their point in a comma locale.
        if (count >= 1000)
            QCOMPARE(Desk::formatTokens(count, QLocale(QLocale::German, QLocale::Germany)), text);
    }

    void shortTimes()
    {
        // The locale is passed in, so the results do not hang on the settings of the machine. The
        // first four inputs must come back unchanged: plain words, a space in place of the T,
        // missing seconds, and a month of 13.
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        QCOMPARE(Desk::shortTime(QStringLiteral("yesterday"), us), QStringLiteral("yesterday"));
        QCOMPARE(Desk::shortTime(QStringLiteral("2025-01-05 15:04:05Z"), us), QStringLiteral("2025-01-05 15:04:05Z"));
        QCOMPARE(Desk::shortTime(QStringLiteral("2025-01-05T15:04Z"), us), QStringLiteral("2025-01-05T15:04Z"));
        QCOMPARE(Desk::shortTime(QStringLiteral("2025-13-05T15:04:05Z"), us), QStringLiteral("2025-13-05T15:04:05Z"));
        // The exact wording is left open; the text must differ from the input and show the full
        // year. Noon-time hours on 5 January are far enough from New Year that no time zone can
        // change that year.
        const QString whole = Desk::shortTime(QStringLiteral("2025-01-05T15:04:05Z"), us);
        QVERIFY(whole != QStringLiteral("2025-01-05T15:04:05Z"));
        QVERIFY2(whole.contains(QStringLiteral("2025")), qPrintable(whole));
        // A fraction of a second is accepted and dropped: 05.5 gives the same text as 05.
        QCOMPARE(Desk::shortTime(QStringLiteral("2025-01-05T15:04:05.5Z"), us), whole);
    }

    void withoutAReportEveryChapterSaysSo()
    {
        // The fixture is declared before the desk in each test because the desk works on a raw
        // pointer to its model. Locals are destroyed in reverse order, so the desk goes first.
        UsageDeskFixture fixture;
        Desk desk(fixture.model.get());
        desk.resize(1000, 800);
        QVERIFY(!desk.showDiagnostics());
        // The desk is not shown in this test, so isVisible would be false for every child.
        // isHidden tells whether the chapter itself has been hidden.
        QVERIFY(chapter(desk, QStringLiteral("models"))->isHidden());
        auto* toggle = desk.findChild<QAbstractButton*>(QStringLiteral("diagnosticsToggle"));
        QCOMPARE(toggle->accessibleName(), QStringLiteral("Show usage diagnostics"));
        toggle->click();
        QVERIFY(desk.showDiagnostics());
        QCOMPARE(toggle->accessibleName(), QStringLiteral("Hide usage diagnostics"));
        QCOMPARE(labelText(toggle, QStringLiteral("title")), QStringLiteral("hide usage diagnostics"));
        settle();

        // The details are read while the chapters are still folded, so the header line has to be
        // filled without opening its chapter.
        QCOMPARE(chapterDetail(desk, QStringLiteral("summary")), QStringLiteral("Local history · Codex"));
        QCOMPARE(chapterDetail(desk, QStringLiteral("models")), QStringLiteral("No observed model data"));
        QCOMPARE(chapterDetail(desk, QStringLiteral("projects")), QStringLiteral("No session-level attribution"));
        QCOMPARE(chapterDetail(desk, QStringLiteral("sessions")), QStringLiteral("Latest 0 of 0"));
        QCOMPARE(
            chapterDetail(desk, QStringLiteral("sources")), QStringLiteral("What these numbers can—and cannot—say"));

        // The model menu offers only "All observed" and is disabled.
        auto* modelMenu = desk.findChild<ContextChoiceMenuView*>(QStringLiteral("modelMenu"));
        // Stops the test here if the menu is missing, since the next lines use the pointer.
        QVERIFY(modelMenu);
        QVERIFY(!modelMenu->isEnabled());
        QCOMPARE(modelMenu->menu()->actions().size(), 1);
        QCOMPARE(modelMenu->selectedTitle(), QStringLiteral("All observed"));

        for (const QString& key : {QStringLiteral("models"), QStringLiteral("projects"), QStringLiteral("sessions")})
            desk.setChapterExpanded(key, true);
        settle();
        // The empty lines of the chapters share one object name, so each search starts from its
        // own chapter; a search from the desk could return the wrong one.
        QCOMPARE(labelText(chapter(desk, QStringLiteral("models")), QStringLiteral("emptyLine")),
            QStringLiteral("No model breakdown is available for this service and range."));
        QCOMPARE(labelText(chapter(desk, QStringLiteral("projects")), QStringLiteral("emptyLine")),
            QStringLiteral("No project attribution is available for this selection."));
        QCOMPARE(labelText(chapter(desk, QStringLiteral("sessions")), QStringLiteral("emptyLine")),
            QStringLiteral("No indexed sessions are available for this selection."));
        QCOMPARE(
            ShellAccessibility::value(
                chapter(desk, QStringLiteral("models"))->findChild<QAbstractButton*>(QStringLiteral("chapterHeader"))),
            QStringLiteral("Expanded"));

        // Devin has no session rows in this source.
        fixture.usage().setUsageService(UsageService::devin);
        // Nothing is called on the desk after the service changes: it has to pick up the change
        // from the model by itself.
        settle();
        QCOMPARE(labelText(chapter(desk, QStringLiteral("sessions")), QStringLiteral("emptyLine")),
            QStringLiteral("Devin supplies window counts, not individual session rows in this source."));

        // Closing the area keeps each chapter's state.
        toggle->click();
        // Folding the whole area hides the chapters but leaves their expanded flags alone, so
        // being hidden and being collapsed are separate states.
        QVERIFY(chapter(desk, QStringLiteral("models"))->isHidden());
        toggle->click();
        QVERIFY(desk.isChapterExpanded(QStringLiteral("models")));
    }

    void widthsDriveMenusAndTheAllowancePanel()
    {
        UsageDeskFixture fixture;
        Desk desk(fixture.model.get());
        desk.setShowDiagnostics(true);
        // The desk is shown before it is resized, because Qt holds back the resize event of a
        // hidden widget until it is shown, and the layout depends on that size.
        desk.show();
        desk.resize(599, 900);
        settle();
        QVERIFY(desk.layout().narrow);
        QVERIFY(desk.allowanceView()->isStacked());
        QVERIFY(!desk.allowanceView()->isSideBySide());
        // More than one menu may carry the same name, so every match is compared instead of the
        // first one found.
        for (const char* name : {"serviceMenu", "modelMenu", "rangeMenu"})
            for (auto* menu : desk.findChildren<ContextChoiceMenuView*>(QLatin1String(name)))
                QCOMPARE(menu->sizeHint().width(), 300);
        // 600 is the first width that no longer stacks the panel, and 680 the first that puts its
        // parts side by side. At 680 the desk is still compact, hence the service menu's 164.
        desk.resize(600, 900);
        settle();
        QVERIFY(!desk.allowanceView()->isStacked());
        desk.resize(680, 900);
        settle();
        QVERIFY(desk.allowanceView()->isSideBySide());
        for (auto* menu : desk.findChildren<ContextChoiceMenuView*>(QStringLiteral("serviceMenu")))
            QCOMPARE(menu->sizeHint().width(), 164);
    }

    void projectsFoldAtTwelve()
    {
        UsageDeskFixture fixture;
        // The report is set before the desk exists, so the desk must read the model's current
        // state when it is built. The 13-project report below arrives later and tests the update
        // path.
        fixture.usage().setUsageReport(projects(12));
        Desk desk(fixture.model.get());
        desk.resize(1000, 800);
        desk.setShowDiagnostics(true);
        desk.setChapterExpanded(QStringLiteral("projects"), true);
        settle();
        QWidget* projectsChapter = chapter(desk, QStringLiteral("projects"));
        QCOMPARE(
            chapterDetail(desk, QStringLiteral("projects")), QStringLiteral("12 attributed or unattributed projects"));
        // Exactly twelve projects fit without folding, so there is no button yet.
        QCOMPARE(rows(projectsChapter, QStringLiteral("project:")).size(), 12);
        QVERIFY(!projectsChapter->findChild<QPushButton*>(QStringLiteral("moreProjects")));

        fixture.usage().setUsageReport(projects(13));
        settle();
        // The thirteenth project adds a button, not a row: twelve stay listed while the button's
        // text gives the full count.
        QCOMPARE(rows(projectsChapter, QStringLiteral("project:")).size(), 12);
        auto* more = projectsChapter->findChild<QPushButton*>(QStringLiteral("moreProjects"));
        QVERIFY(more);
        QCOMPARE(more->text(), QStringLiteral("Show all 13 projects"));
        more->click();
        settle();
        QCOMPARE(rows(projectsChapter, QStringLiteral("project:")).size(), 13);
        // The button is looked up afresh because the click rebuilds the rows and may delete the
        // old button during settle, so the earlier pointer must not be used again. The chapter
        // widget itself outlives the rebuild.
        QCOMPARE(projectsChapter->findChild<QPushButton*>(QStringLiteral("moreProjects"))->text(),
            QStringLiteral("Show fewer projects"));
        // The row is keyed by the full path, which also serves as its detail, while the name is
        // the last part of the path.
        const QWidget* row = projectsChapter->findChild<QWidget*>(QStringLiteral("project:/work/project-3"));
        QCOMPARE(labelText(row, QStringLiteral("name")), QStringLiteral("project-3"));
        QCOMPARE(labelText(row, QStringLiteral("detail")), QStringLiteral("/work/project-3"));

        desk.setChapterExpanded(QStringLiteral("sessions"), true);
        settle();
        // The sessions are cut at twelve as well, and the detail line still counts all 13.
        QCOMPARE(chapterDetail(desk, QStringLiteral("sessions")), QStringLiteral("Latest 12 of 13"));
        QCOMPARE(rows(chapter(desk, QStringLiteral("sessions")), QStringLiteral("session:")).size(), 12);
    }

    void modelRowsMarkPricing()
    {
        UsageDeskFixture fixture;
        // The two trailing flags select the pricing state: true, true gives the fallback badge,
        // false, true the unpriced one, and leaving them out gives no badge.
        fixture.usage().setUsageReport(usageReport({{"2026-12-18", "codex",
            {usageModel("priced", 3000), usageModel("fallback", 2000, 0, true, true),
                usageModel("unpriced", 1000, 0, false, true)}}}));
        Desk desk(fixture.model.get());
        desk.setShowDiagnostics(true);
        desk.setChapterExpanded(QStringLiteral("models"), true);
        settle();
        QWidget* models = chapter(desk, QStringLiteral("models"));
        QCOMPARE(chapterDetail(desk, QStringLiteral("models")), QStringLiteral("3 observed · local history"));
        const QWidget* priced = models->findChild<QWidget*>(QStringLiteral("model:priced"));
        const QWidget* fallback = models->findChild<QWidget*>(QStringLiteral("model:fallback"));
        const QWidget* unpriced = models->findChild<QWidget*>(QStringLiteral("model:unpriced"));
        // All three rows are required here, as the searches below start from them.
        QVERIFY(priced && fallback && unpriced);
        QVERIFY(!priced->findChild<QLabel*>(QStringLiteral("badge")));
        QCOMPARE(labelText(priced, QStringLiteral("cost")), QStringLiteral("Est. $3.00"));
        QCOMPARE(labelText(fallback, QStringLiteral("badge")), QStringLiteral("FALLBACK"));
        QCOMPARE(labelText(fallback, QStringLiteral("cost")), QStringLiteral("Est. $2.00"));
        QCOMPARE(labelText(unpriced, QStringLiteral("badge")), QStringLiteral("UNPRICED"));
        // An unpriced model shows a sentence and no amount, so its 1000 tokens cannot be read as
        // costing nothing.
        QCOMPARE(labelText(unpriced, QStringLiteral("cost")), QStringLiteral("Cost incomplete"));

        // The model menu offers the names; a change of range returns it to "All observed".
        auto* menu = desk.findChild<ContextChoiceMenuView*>(QStringLiteral("modelMenu"));
        QVERIFY(menu->isEnabled());
        // Three model names plus "All observed" make four entries.
        QCOMPARE(menu->menu()->actions().size(), 4);
        // The choice is made in the model instead of the menu, so this checks that the menu
        // follows it. The menu is searched for again after each change, as a rebuild may have
        // replaced it.
        fixture.usage().setUsageModel(QStringLiteral("fallback"));
        settle();
        QCOMPARE(desk.findChild<ContextChoiceMenuView*>(QStringLiteral("modelMenu"))->selectedTitle(),
            QStringLiteral("fallback"));
        fixture.usage().setUsageRange(ContextCore::UsageRange::week);
        settle();
        QCOMPARE(desk.findChild<ContextChoiceMenuView*>(QStringLiteral("modelMenu"))->selectedTitle(),
            QStringLiteral("All observed"));
    }

    void localHistoryPanel()
    {
        UsageDeskFixture fixture;
        UsageModel& usage = fixture.usage();
        // Each call builds a new panel from the model's state and slice at that moment, and the
        // returned pointer owns it. No settling is needed, and the inner blocks below end each
        // panel's life before the model changes again.
        const auto panel = [&fixture] {
            return std::unique_ptr<QWidget>(
                UsageLocalHistory::panel(*fixture.model, fixture.model->usage().usageSlice()));
        };

        // No report: the dash, unavailable, "ccusage " alone and no "Updated".
        {
            const auto shown = panel();
            QCOMPARE(labelText(shown.get(), QStringLiteral("headline")), QStringLiteral("—"));
            QCOMPARE(shown->findChild<EvidenceBadge*>()->text(), QStringLiteral("unavailable"));
            QCOMPARE(labelText(shown.get(), QStringLiteral("emptyMessage")),
                QStringLiteral("Local ccusage history has not been loaded."));
            QCOMPARE(labelText(shown.get(), QStringLiteral("sourceName")), QStringLiteral("ccusage "));
            QVERIFY(!shown->findChild<QLabel*>(QStringLiteral("sourceUpdated")));
            QCOMPARE(labelText(shown.get(), QStringLiteral("caption")), QStringLiteral("Generated tokens · 30 days"));
        }

        // A report without the selected service's rows: a slice of no observations is no data.
        usage.setUsageReport(usageReport({{"2026-12-18", "claude", {usageModel("opus", 2000)}}}));
        // Codex is the selected service and the report holds just a Claude row, so the slice is
        // empty although a report is loaded. The panel therefore shows the dash beside a source
        // version and an update time.
        QVERIFY(UsageLocalHistory::evidence(usage, usage.usageSlice()) == EvidenceQuality::unavailable);
        QCOMPARE(UsageLocalHistory::emptyMessage(usage),
            QStringLiteral("No local usage was observed for this service, model, and range."));
        {
            const auto shown = panel();
            QCOMPARE(labelText(shown.get(), QStringLiteral("headline")), QStringLiteral("—"));
            QCOMPARE(labelText(shown.get(), QStringLiteral("sourceName")), QStringLiteral("ccusage 20.0.24"));
            QVERIFY(labelText(shown.get(), QStringLiteral("sourceUpdated")).startsWith(QStringLiteral("Updated ")));
        }

        // Unpriced and fallback: only the unpriced warning, and an incomplete cost.
        usage.setUsageReport(usageReport({{"2026-12-18", "codex",
            {usageModel("gpt-5", 1'260'000, 5000), usageModel("mystery", 10, 0, false, true)}}}));
        QVERIFY(UsageLocalHistory::evidence(usage, usage.usageSlice()) == EvidenceQuality::derived);
        {
            const auto shown = panel();
            // 1,260,000 tokens are 1.26 million and round to 1.3M; the ten of the second model do
            // not move that.
            QCOMPARE(labelText(shown.get(), QStringLiteral("headline")), QStringLiteral("1.3M"));
            QCOMPARE(labelText(shown->findChild<QWidget*>(QStringLiteral("cost")), QStringLiteral("value")),
                QStringLiteral("Incomplete"));
            QCOMPARE(labelText(shown->findChild<QWidget*>(QStringLiteral("cacheRead")), QStringLiteral("value")),
                QStringLiteral("5.0K"));
            QCOMPARE(labelText(shown.get(), QStringLiteral("pricingWarning")),
                QStringLiteral("Some models are unpriced; cost is incomplete."));
            // A search by name returns one match and would hide a second warning, so the labels
            // are counted. The second model carries the fallback flag as well and must not add
            // another.
            QCOMPARE(shown->findChildren<QLabel*>(QStringLiteral("pricingWarning")).size(), 1);
        }
        // A failed refresh beside the kept report makes it partial, but never for Devin.
        usage.setUsageError(QStringLiteral("ccusage timed out."));
        // The same report was derived a moment ago; the error alone lowers it to partial.
        QVERIFY(UsageLocalHistory::evidence(usage, usage.usageSlice()) == EvidenceQuality::partial);
        usage.setUsageService(UsageService::devin);
        QVERIFY(!UsageLocalHistory::isPartial(usage));
        QCOMPARE(UsageLocalHistory::emptyMessage(usage),
            QStringLiteral("No indexed Devin sessions were observed for this range."));

        // Cursor: its own sentence, unless a read is running.
        usage.setUsageService(UsageService::cursor);
        // The error set above is still in place here, and Cursor's own sentence is shown in spite
        // of it.
        QVERIFY(UsageLocalHistory::emptyMessage(usage).startsWith(QStringLiteral("No verified Cursor usage source")));
        usage.setIsUsageLoading(true);
        QCOMPARE(UsageLocalHistory::emptyMessage(usage), QStringLiteral("Reading bounded local usage history…"));
        {
            const auto shown = panel();
            auto* refresh = shown->findChild<QPushButton*>(QStringLiteral("refreshHistory"));
            QCOMPARE(refresh->text(), QStringLiteral("Reading…"));
            // The button is disabled while a read runs, so it cannot be pressed for a second one.
            QVERIFY(!refresh->isEnabled());
        }
        // Loading has to end before the next messages are tested, because its sentence came ahead
        // of even the Cursor one.
        usage.setIsUsageLoading(false);

        // An unavailable report speaks with its own failure, or the fixed sentence.
        usage.setUsageService(UsageService::codex);
        // The earlier error is cleared so that the text can come from the report itself: first its
        // own failure, then, once that is reset, the fixed sentence.
        usage.setUsageError(std::nullopt);
        ContextCore::LocalUsageReport unavailable = ContextCore::LocalUsageReport::unavailable("No logs.");
        usage.setUsageReport(unavailable);
        QCOMPARE(UsageLocalHistory::emptyMessage(usage), QStringLiteral("No logs."));
        unavailable.error.reset();
        usage.setUsageReport(unavailable);
        QCOMPARE(UsageLocalHistory::emptyMessage(usage), QStringLiteral("Local history is unavailable."));
    }

    void sourceDetails()
    {
        UsageDeskFixture fixture;
        UsageModel& usage = fixture.usage();
        // Turns each row into "title = value". The number 7 is the length of "source:", which is
        // cut from the object name. The checks by index rely on the rows being found in the order
        // they were added, and the strings are copied out before the widget is deleted.
        const auto lines = [&fixture] {
            const std::unique_ptr<QWidget> details(UsageLocalHistory::sourceDetails(*fixture.model));
            QStringList shown;
            for (const QWidget* line : details->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^source:"))))
                shown.append(line->objectName().mid(7) + QStringLiteral(" = ")
                    + line->findChild<QLabel*>(QStringLiteral("value"))->text());
            return shown;
        };
        const QStringList bare = lines();
        QCOMPARE(bare.size(), 5);
        QCOMPARE(bare[0], QStringLiteral("Local report = No ccusage report loaded"));
        // Without a report the allowance line comes second; with one, the sessions line takes that
        // place, so an index does not mean the same line in both lists.
        QCOMPARE(bare[1], QStringLiteral("Allowance = No live check for the selected service"));
        QVERIFY(bare[2].endsWith(QStringLiteral("verified live adapter · unavailable")));

        ContextCore::LocalUsageReport report = usageReport({{"2026-12-18", "codex", {usageModel("gpt-5", 10)}}});
        report.provenance.sourceFingerprint = "sha256:0123456789abcdef0123456789abcdef";
        report.provenance.detectedAgents = std::vector<std::string> {};
        report.provenance.unpricedModels = {"mystery", "other"};
        usage.setUsageReport(report);
        usage.setUsageError(QStringLiteral("ccusage timed out."));
        const QStringList full = lines();
        // A failed refresh does not change the state of the kept report: its line still reads
        // ready, and the failure gets a line of its own further down.
        QCOMPARE(full[0], QStringLiteral("Local report = ccusage 20.0.24 · ready · generated 2026-12-18T11:00:00Z"));
        QVERIFY(full[1].startsWith(QStringLiteral("Sessions = Local sessions are separate")));
        // The ID is cut to 24 characters and an ellipsis follows: "sha256:" takes 7 and leaves 17
        // of the digits.
        QCOMPARE(full[2], QStringLiteral("Source ID = sha256:0123456789abcdef0\u2026"));
        QCOMPARE(full[3], QStringLiteral("Local warning = ccusage timed out."));
        QCOMPARE(full[4], QStringLiteral("Unpriced models = mystery, other"));
        // The sessions, source ID, warning and unpriced lines come on top of the five shown
        // without a report, which makes nine.
        QCOMPARE(full.size(), 9);
        // The ellipsis is added even when nothing was cut. Forty characters give 24 plus the
        // ellipsis, so 25.
        QCOMPARE(UsageLocalHistory::sourceID("sha256:ab"), QStringLiteral("sha256:ab\u2026"));
        QCOMPARE(UsageLocalHistory::sourceID(std::string(40, 'f')).size(), 25);
    }

    void theSectionIsTheDeskWithItsFoldoutsClosed()
    {
        UsageDeskFixture fixture;
        // Three projects give the project and session chapters rows to draw while staying under
        // the limit of twelve.
        fixture.usage().setUsageReport(projects(3));
        LiveRunsView view(*fixture.model);
        QuillonUI::qnTheme(&view, FerrowindTheme::palette());
        auto* desk = view.findChild<FocusDeskView*>();
        QVERIFY(desk);
        QVERIFY(!desk->showDiagnostics());
        // No size was set on the view, so this is the desk's page size before any resize.
        QCOMPARE(desk->pageSize(), QSize(1000, 800));
        desk->setShowDiagnostics(true);
        // All five chapters are opened so that the picture includes their contents; the tall 2400
        // height leaves room for them.
        for (const QString& key : {QStringLiteral("summary"), QStringLiteral("models"), QStringLiteral("projects"),
                 QStringLiteral("sessions"), QStringLiteral("sources")})
            desk->setChapterExpanded(key, true);
        QVERIFY(
            !QuillonUI::Testing::saveSnapshot(&view, QStringLiteral("usage-desk-diagnostics"), 1180, 2400).isEmpty());
    }
};

// Supplies the main function and the application object that widgets need. The moc file is
// included afterwards because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_MAIN(FocusDeskViewTests)
#include "FocusDeskViewTests.moc"
