// The application over a home with Claude and Codex logs of today and yesterday, Codex's thread
// database and Devin's session index, read by the pinned ccusage beside the executable. The window
// opens on the usage desk; the first refresh reads the history, which the desk then charts.
#include "app/Core/FerrowindModel.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/SelectableLabel.h"
#include "app/Usage/FocusDeskView.h"
#include "app/Usage/UnifiedUsageHistoryView.h"
#include "app/Usage/UsageAllowanceView.h"
#include "app/Window/FerrowindApp.h"
#include "app/Window/FerrowindMainWindow.h"
#include "app/Window/RootView.h"
#include "app/tests/TestSupport/LaunchedApp.h"
#include "app/tests/TestSupport/TemporarySettings.h"

#include "ContextCore/tests/TestSupport/FakeHome.h"
#include "QuillonUI/Components/QNPalette.h"
#include "QuillonUI/Dashboard/QNStackedBarChart.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMap>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>
#include <QTimeZone>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace Ferrowind;
using ContextCore::UsageHistoryGrouping;
using ContextCore::UsageService;

namespace {

// Moving to UTC first makes the text end in Z, whatever zone the caller's value is in.
std::string iso(const QDateTime& moment)
{
    return moment.toUTC().toString(Qt::ISODateWithMs).toStdString();
}

// Runs one or more SQL statements, creating the file and its folders when absent. QCOMPARE and
// QVERIFY2 return from this function alone, so after a failure the caller still goes on to its
// next line.
void execute(const std::filesystem::path& database, const std::string& sql)
{
    std::filesystem::create_directories(database.parent_path());
    sqlite3* handle = nullptr;
    QCOMPARE(
        sqlite3_open_v2(database.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    char* message = nullptr;
    const int result = sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &message);
    // The message is null on success. On failure it is copied before sqlite3_free releases it, and
    // the result is checked only after the handle is closed, so a failed statement leaves nothing
    // open.
    const QString failure = QString::fromUtf8(message ? message : "");
    sqlite3_free(message);
    sqlite3_close_v2(handle);
    QVERIFY2(result == SQLITE_OK, qPrintable(failure));
}

// Yields one JSONL record with its newline, so results can be joined directly. The id also forms
// the request id, which keeps records distinct while their ids differ. With an output of 4000 the
// counts add up to 1200 + 300 + 9000 + 4000 = 14500.
std::string claudeLine(const std::string& id, const std::string& at, const std::string& model, int output)
{
    return R"({"type":"assistant","sessionId":"s1","timestamp":")" + at
        + R"(","cwd":"/work/ferrowind","message":{"id":")" + id + R"(","model":")" + model
        + R"(","usage":{"input_tokens":1200,"output_tokens":)" + std::to_string(output)
        + R"(,"cache_creation_input_tokens":300,"cache_read_input_tokens":9000}},"requestId":"req_)" + id + "\"}\n";
}

// Today's and yesterday's activity, in the zone the tests run in (UTC).
void writeHome(const ContextCore::Testing::FakeHome& home)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime today = now.addSecs(-60);
    const QDateTime yesterday = QDateTime(now.date().addDays(-1), QTime(12, 0), QTimeZone::utc());
    home.write(".claude/projects/-work-ferrowind/s1.jsonl",
        claudeLine("msg_1", iso(yesterday), "claude-opus-4-20250514", 4000)
            + claudeLine("msg_2", iso(today), "claude-sonnet-4-20250514", 2500));

    const std::string folder = today.toString(QStringLiteral("yyyy/MM/dd")).toStdString();
    const std::string rollout = ".codex/sessions/" + folder + "/rollout-a.jsonl";
    const std::string at = iso(today);
    // Three records make the session: its identity, the turn's model, then the token count. Total
    // and last usage are equal because there is a single turn. 55000 is 52000 input plus 3000
    // output; the cached and reasoning tokens are already inside those two.
    home.write(rollout,
        R"({"timestamp":")" + at
            + R"(","type":"session_meta","payload":{"id":"abc","cwd":"/work/engine"}})"
              "\n"
              R"({"timestamp":")"
            + at
            + R"(","type":"turn_context","payload":{"model":"gpt-5","cwd":"/work/engine"}})"
              "\n"
              R"({"timestamp":")"
            + at
            + R"(","type":"event_msg","payload":{"type":"token_count","info":{)"
              R"("total_token_usage":{"input_tokens":52000,"cached_input_tokens":20000,"output_tokens":3000,)"
              R"("reasoning_output_tokens":300,"total_tokens":55000},"last_token_usage":{"input_tokens":52000,)"
              R"("cached_input_tokens":20000,"output_tokens":3000,"reasoning_output_tokens":300,"total_tokens":55000}}}})"
              "\n");
    execute(home / ".codex/state_5.sqlite",
        "CREATE TABLE threads(id INTEGER PRIMARY KEY, rollout_path TEXT, cwd TEXT); "
        "INSERT INTO threads(rollout_path, cwd) VALUES ('"
            + (home / rollout).string() + "', '/work/engine');");

    const std::string created = std::to_string(today.toSecsSinceEpoch());
    // The message belongs to its session through d1. Its JSON sits inside a single-quoted SQL
    // string, so it must hold no single quotes of its own.
    execute(home / ".local/share/devin/cli/sessions.db",
        "CREATE TABLE sessions(id TEXT, model TEXT, last_activity_at INTEGER); "
        "CREATE TABLE message_nodes(session_id TEXT, created_at INTEGER, chat_message TEXT); "
        "INSERT INTO sessions VALUES ('d1', 'swe-1.5', "
            + created + "); INSERT INTO message_nodes VALUES ('d1', " + created
            + R"(, '{"role":"assistant","message_id":"m1","metadata":{"metrics":{"input_tokens":700,)"
              R"("output_tokens":80,"cache_read_tokens":40,"cache_creation_tokens":0}}}');)");
}

QStringList legend(const QWidget* history)
{
    // Items are matched by object name at any depth. One with no SelectableLabel inside adds
    // nothing, so the list can be shorter than the number of items.
    QStringList labels;
    for (const QWidget* item : history->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^legend:"))))
        if (const auto* label = item->findChild<SelectableLabel*>())
            labels.append(label->fullText());
    return labels;
}

// The height a section takes at a width in the desk's column.
int naturalHeight(const QWidget* section, int width)
{
    // The section must already have a layout. When that layout gives no positive height for the
    // width, the size hint stands in.
    const int height = section->layout()->totalHeightForWidth(width);
    return height > 0 ? height : section->sizeHint().height();
}

// Queued rebuilds, the layout passes that follow them and the deletion of replaced widgets.
void settle()
{
    // One pass is not enough, since a rebuild can post a layout request that posts more work.
    // Nothing here waits for a process or a timer still to come, so callers wait for those
    // separately.
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::processEvents();
        // processEvents can leave deleteLater requests pending, so they are delivered by hand.
        // Otherwise findChild could still return a widget that has been replaced.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace

// Renders the window holding `chart` at `scale` and checks a strip of the plot beside the axis,
// where no bar stands: every row a grid line touches differs from the surface as much as the
// strongest row does, and each line touches exactly one row.
void gridLinesCoverWholeDeviceRows(QuillonUI::QNStackedBarChart* chart, double scale)
{
    QWidget* window = chart->window();
    // Only the nearest enclosing scroll area is moved. The containment check below fails if part
    // of the chart still lies outside the window, where its rows could not be read.
    for (QWidget* parent = chart->parentWidget(); parent; parent = parent->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(parent)) {
            scroll->ensureWidgetVisible(chart, 0, 0);
            break;
        }
    }
    QCoreApplication::processEvents();
    const QRect shown(chart->mapTo(window, QPoint(0, 0)), chart->size());
    QVERIFY2(window->rect().contains(shown), "the chart is in view");
    // Sizes round up so that a partial last pixel has room: 1180 by 740 becomes 1475 by 925 at
    // 1.25. The device pixel ratio lets the window paint in its own coordinates while the checks
    // below read device pixels.
    QImage image(QSize(int(std::ceil(window->width() * scale)), int(std::ceil(window->height() * scale))),
        QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::black);
    window->render(&image);
    image.save(QDir(qEnvironmentVariable("FERROWIND_SNAPSHOT_DIR", QDir::currentPath()))
                   .filePath(QStringLiteral("usage-desk-window-scale-%1.png").arg(scale)));
    const QRectF plot = chart->plotRect().translated(chart->mapTo(window, QPoint(0, 0)));
    // Columns round inward: with the plot's left edge at 100 and a scale of 1.25, the strip is
    // columns 128 to 140. Rows round outward and reach 3 logical pixels past the plot, so lines on
    // its top and bottom edges are counted too.
    const int left = int(std::ceil((plot.left() + 2) * scale));
    const int right = int((plot.left() + 12) * scale);
    const int top = int(std::floor((plot.top() - 3) * scale));
    const int bottom = int(std::ceil((plot.bottom() + 3) * scale));
    // The surface is the strip's most common colour.
    QMap<QRgb, int> counts;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            ++counts[image.pixel(x, y)];
    QRgb common = 0;
    // A colour missing from the map counts as 0, so the starting value gives way to the first
    // colour found. A tie keeps the colour met first.
    for (auto count = counts.cbegin(); count != counts.cend(); ++count)
        if (count.value() > counts.value(common))
            common = count.key();
    const QColor surface = QColor::fromRgba(common);
    QList<int> strength;
    for (int y = top; y <= bottom; ++y) {
        int strongest = 0;
        for (int x = left; x <= right; ++x) {
            const QColor c = image.pixelColor(x, y);
            strongest = std::max({strongest, std::abs(c.red() - surface.red()), std::abs(c.green() - surface.green()),
                std::abs(c.blue() - surface.blue())});
        }
        strength.append(strongest);
    }
    const int full = *std::max_element(strength.begin(), strength.end());
    QVERIFY(full > 8);
    int touched = 0;
    for (qsizetype row = 0; row < strength.size(); ++row) {
        // Differences up to 2 pass as surface. With a full strength of 20, a row at 18 or more is
        // fully covered, while one from 3 to 17 is partly covered and fails.
        if (strength[row] <= 2)
            continue;
        ++touched;
        QVERIFY2(strength[row] >= full - 2,
            qPrintable(
                QStringLiteral("scale %1: row %2 at %3 of %4").arg(scale).arg(top + row).arg(strength[row]).arg(full)));
    }
    // The count catches what the strength test cannot: lines split evenly over two rows would make
    // every touched row equally strong, but would touch two rows per tick.
    QCOMPARE(touched, int(chart->axisTicks().size()));
}

// Qt Test runs the private slots in declaration order, with initTestCase first and cleanupTestCase
// last. The tests share one running application, and the diagnostics test relies on the history
// that the chart test waited for.
class UsageDeskEndToEndTests : public QObject {
    Q_OBJECT
    std::unique_ptr<Testing::TemporarySettings> settings;
    std::unique_ptr<ContextCore::Testing::FakeHome> home;
    std::unique_ptr<FerrowindApp> app;

private slots:
    void initTestCase()
    {
        settings = std::make_unique<Testing::TemporarySettings>();
        // Set before the application is built, because a new default does not change QLocale
        // objects that already exist. The expected texts, such as 35.0K, use the US decimal point.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        home = std::make_unique<ContextCore::Testing::FakeHome>();
        writeHome(*home);
        app = Testing::launchOver(home->path());
        // Stops the run if Qt resolves another home folder, as the expected counts hold only for
        // the logs written above.
        QCOMPARE(QDir::homePath(), QString::fromStdString(home->path().string()));
        QVERIFY(QTest::qWaitForWindowExposed(app->window()));
    }

    void cleanupTestCase()
    {
        // The application goes first, so the home's files are still there while it shuts down. The
        // settings outlive both and go with the test object.
        app.reset();
        home.reset();
    }

    void theDeskChartsTheFirstRead()
    {
        auto* root = qobject_cast<RootView*>(app->window()->centralWidget());
        QVERIFY(root);
        auto* desk = root->detail()->findChild<FocusDeskView*>();
        QVERIFY(desk);
        UsageModel& usage = app->model()->usage();
        // While the first read runs, the history says it is reading rather than that nothing matched.
        // Checked at once, without turning the event loop, which could deliver the read's end first.
        if (usage.isUsageLoading() && !usage.usageReport()) {
            // Skipped when the read has already ended, so the reading message is checked only on
            // runs that catch it in progress.
            const auto* empty = desk->historyView()->findChild<QLabel*>(QStringLiteral("historyEmpty"));
            QVERIFY(empty);
            QCOMPARE(empty->text(), QStringLiteral("Reading bounded local usage history…"));
            QVERIFY(!QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("usage-desk-first-read"), 1180, 740)
                         .isEmpty());
        }
        // Devin's read has a loading flag of its own, so waiting for the usage report alone could
        // let the checks run before it ends.
        QTRY_VERIFY_WITH_TIMEOUT(usage.usageReport() && !usage.isUsageLoading() && !usage.isDevinLoading(), 120000);
        QVERIFY2(!usage.usageError(), qPrintable(usage.usageError().value_or(QString())));
        QCOMPARE(usage.usageReport()->status, std::string("ready"));
        settle();

        UnifiedUsageHistoryView* history = desk->historyView();
        QVERIFY(history->chart());
        QCOMPARE(history->chart()->categories().size(), 2); // yesterday and today
        // The Claude names stand in the usage records themselves, while gpt-5 comes from the
        // turn_context record, as the Codex token count names no model.
        const QStringList labels = legend(history);
        QVERIFY2(labels.contains(QStringLiteral("gpt-5")), qPrintable(labels.join(QStringLiteral(", "))));
        QVERIFY2(
            labels.contains(QStringLiteral("claude-opus-4-20250514")), qPrintable(labels.join(QStringLiteral(", "))));
        QVERIFY2(
            labels.contains(QStringLiteral("claude-sonnet-4-20250514")), qPrintable(labels.join(QStringLiteral(", "))));
        QuillonUI::Testing::showOffscreen(app->window(), 1180, 740);
        settle();
        // Side by side with the breakdown, the chart column gets its whole height.
        const QWidget* column = history->findChild<QWidget*>(QStringLiteral("chartColumn"));
        QCOMPARE(column->height(), column->heightForWidth(column->width()));
        QVERIFY(
            !QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("usage-desk-window"), 1180, 740).isEmpty());
        // Where the chart sits in the window, at fractional scales its grid lines still each cover
        // whole device rows at full strength, not two rows at part of it.
        for (const double scale : {1.25, 1.5})
            gridLinesCoverWholeDeviceRows(history->chart(), scale);
        QVERIFY(!QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("usage-desk-window-narrow"), 599, 900)
                     .isEmpty());
        // The window keeps room for its sidebar; a desk of its own over the same model shows the
        // narrow layout.
        {
            // This desk has no parent, so the palette is applied to it directly. The block
            // destroys it while the model it reads is still alive.
            FocusDeskView narrow(app->model());
            QuillonUI::qnTheme(&narrow, FerrowindTheme::palette());
            QuillonUI::Testing::showOffscreen(&narrow, 599, 1300);
            settle();
            // The stacked chart gets its whole height.
            const QWidget* chart = narrow.findChild<QWidget*>(QStringLiteral("historyChart"));
            QCOMPARE(chart->height(), chart->heightForWidth(chart->width()));
            // layout() here is the desk's own and returns its layout state, not the QLayout that
            // QWidget::layout() gives.
            QVERIFY(narrow.layout().narrow);
            QVERIFY(narrow.allowanceView()->isStacked());
            QVERIFY(!QuillonUI::Testing::saveSnapshot(&narrow, QStringLiteral("usage-desk-599"), 599, 1300).isEmpty());
        }

        // The whole history window, by model, then by project.
        QVERIFY(!QuillonUI::Testing::saveSnapshot(
            history, QStringLiteral("usage-desk-history-by-model"), 1100, naturalHeight(history, 1100))
                     .isEmpty());
        // The change goes through the model and the view follows, so the legend is read only after
        // settling. The expected name, engine, is the last part of the Codex session's folder,
        // /work/engine.
        usage.setUsageHistoryGrouping(UsageHistoryGrouping::project);
        settle();
        QVERIFY(history->findChild<QLabel*>(QStringLiteral("groupingNote")));
        const QStringList projects = legend(history);
        QVERIFY2(projects.contains(QStringLiteral("engine")), qPrintable(projects.join(QStringLiteral(", "))));
        QVERIFY(!QuillonUI::Testing::saveSnapshot(
            history, QStringLiteral("usage-desk-history-by-project"), 1100, naturalHeight(history, 1100))
                     .isEmpty());
        usage.setUsageHistoryGrouping(UsageHistoryGrouping::model);
        settle();
    }

    // No read is awaited here: the report loaded by the earlier test is still in the model, so
    // this test depends on that one having run.
    void diagnosticsOpenOnTheChapters()
    {
        auto* root = qobject_cast<RootView*>(app->window()->centralWidget());
        auto* desk = root->detail()->findChild<FocusDeskView*>();
        QVERIFY(desk);
        auto* toggle = desk->findChild<QAbstractButton*>(QStringLiteral("diagnosticsToggle"));
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(desk->showDiagnostics());
        for (const QString& key : {QStringLiteral("summary"), QStringLiteral("models"), QStringLiteral("projects"),
                 QStringLiteral("sessions"), QStringLiteral("sources")}) {
            auto* header = desk->findChild<QWidget*>(QStringLiteral("chapter:") + key)
                               ->findChild<QAbstractButton*>(QStringLiteral("chapterHeader"));
            QTest::mouseClick(header, Qt::LeftButton);
        }
        settle();
        // Looks the label up on each call instead of keeping a pointer, since a change of service
        // may replace it.
        const auto detail = [desk](const QString& key) {
            return desk->findChild<QWidget*>(QStringLiteral("chapter:") + key)
                ->findChild<QLabel*>(QStringLiteral("chapterDetail"))
                ->text();
        };
        // Codex is the service shown before any switch. Its single rollout accounts for the one
        // model, one project and one session below.
        QCOMPARE(detail(QStringLiteral("summary")), QStringLiteral("Local history · Codex"));
        QCOMPARE(detail(QStringLiteral("models")), QStringLiteral("1 observed · local history"));
        QCOMPARE(detail(QStringLiteral("projects")), QStringLiteral("1 attributed or unattributed projects"));
        QCOMPARE(detail(QStringLiteral("sessions")), QStringLiteral("Latest 1 of 1"));
        const QWidget* summary = desk->findChild<QWidget*>(QStringLiteral("localHistoryPanel"));
        QVERIFY(summary);
        // The figure matches uncached input plus output: 52000 - 20000 + 3000 = 35000.
        QCOMPARE(summary->findChild<QLabel*>(QStringLiteral("headline"))->text(), QStringLiteral("35.0K"));
        const QWidget* otel = desk->findChild<QWidget*>(QStringLiteral("source:OTEL"));
        QVERIFY(otel);
        QVERIFY(otel->findChild<QLabel*>(QStringLiteral("value"))->text().endsWith(QStringLiteral("· unavailable")));
        QVERIFY(!QuillonUI::Testing::saveSnapshot(desk, QStringLiteral("usage-desk-diagnostics-codex"), 1180, 2600)
                     .isEmpty());

        // The same desk now follows Claude, whose log holds two records with different models,
        // hence the count of 2. No later test needs the service switched back.
        app->model()->usage().setUsageService(UsageService::claude);
        settle();
        QCOMPARE(detail(QStringLiteral("models")), QStringLiteral("2 observed · local history"));
        QVERIFY(!QuillonUI::Testing::saveSnapshot(desk, QStringLiteral("usage-desk-diagnostics-claude"), 1180, 2600)
                     .isEmpty());
    }
};

// QTEST_MAIN creates the application object before the test object, as widgets require. The moc
// include is needed because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(UsageDeskEndToEndTests)
#include "UsageDeskEndToEndTests.moc"
