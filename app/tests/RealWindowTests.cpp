// The real application window over a fixture home, driven as a user would: the checks here are
// about what the whole window shows (colours in force where a widget sits, scrolling, focus), which
// a widget rendered alone cannot show. Each case saves the window it looked at to the snapshots.
#include "app/Core/FerrowindModel.h"
#include "app/Shell/Disclosure.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/HeaderButton.h"
#include "app/Shell/RefreshContinuityBanner.h"
#include "app/Shell/SelectableLabel.h"
#include "app/Shell/Sidebar.h"
#include "app/Sources/CoverageView.h"
#include "app/Sources/ProjectRow.h"
#include "app/Sources/ProjectsContextView.h"
#include "app/Window/FerrowindApp.h"
#include "app/Window/FerrowindMainWindow.h"
#include "app/Window/RootView.h"
#include "app/Window/SourcesHubView.h"
#include "app/tests/TestSupport/Gate.h"
#include "app/tests/TestSupport/LaunchedApp.h"
#include "app/tests/TestSupport/TemporarySettings.h"

#include "ContextCore/Discovery/AIContextProject.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <atomic>
#include <memory>

using namespace Ferrowind;

namespace {

// The lightest pixel of `image` inside `area`, as HSL lightness (0 to 255).
int lightestIn(const QImage& image, const QRect& area)
{
    // An area wholly outside the image leaves this at 0, so a caller that asks for light pixels
    // fails instead of passing on nothing.
    int lightest = 0;
    // Clipping keeps the reads below within the image. Both rectangles must be in image pixels,
    // which is what areaIn returns.
    const QRect inside = area.intersected(image.rect());
    // bottom() and right() name the last row and column inside a QRect, hence <=. An empty
    // intersection has bottom() below top(), and the loop does not run.
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            lightest = std::max(lightest, image.pixelColor(x, y).lightness());
    return lightest;
}

// Where `widget` lies in the grab of `window`, in the grab's pixels.
QRect areaIn(QWidget* window, QWidget* widget, qreal ratio)
{
    // mapTo gives the position in logical points, while a grab has ratio times as many pixels. At
    // ratio 2, a widget at (10, 20) of 100 by 30 points becomes (20, 40) and 200 by 60 pixels.
    const QRect logical(widget->mapTo(window, QPoint(0, 0)), widget->size());
    return QRect((QPointF(logical.topLeft()) * ratio).toPoint(), (QSizeF(logical.size()) * ratio).toSize());
}

// True for a dark surface carrying light text: most pixels dark, the lightest nearly white.
bool isDarkWithLightText(const QImage& image)
{
    // A grab that produced nothing counts as not dark, so the check built on it fails.
    if (image.isNull())
        return false;
    qint64 dark = 0;
    int lightest = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int lightness = image.pixelColor(x, y).lightness();
            dark += lightness < 80 ? 1 : 0;
            lightest = std::max(lightest, lightness);
        }
    // More than 70 percent must be dark, worked out in 64-bit whole numbers: of 200 by 100 = 20000
    // pixels, at least 14001. The second condition rejects a surface that is dark but shows no
    // light text.
    return dark * 10 > qint64 {image.width()} * image.height() * 7 && lightest > 180;
}

// Saves the grab of `widget` under `name` and tells whether it is dark with light text.
bool savedDark(QWidget* widget, const QString& name)
{
    const QPixmap shot = widget->grab();
    // Without the variable the pictures land in the folder the test runs from.
    const QString folder = qEnvironmentVariable("FERROWIND_SNAPSHOT_DIR", QDir::currentPath());
    QDir().mkpath(folder);
    shot.save(QDir(folder).filePath(name + QStringLiteral(".png")), "PNG");
    // The verdict comes from the picture in memory, so it does not depend on the file just
    // written.
    return isDarkWithLightText(shot.toImage());
}

// Runs `look` on the next modal dialog of type T that opens, once, then closes it with Escape.
template <typename T> void whenModalOpens(std::function<void(T*)> look)
{
    // Call this before the action that opens the dialog: a modal dialog blocks its caller, and the
    // timer then fires inside the dialog's own event loop. The timer outlives this function, so it
    // lives on the heap and deletes itself after its one use.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, look] {
        // No modal widget, or one of another type, gives null, and the next tick looks again.
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        // Stopped before the wait below, because that wait runs the event loop: at an interval of
        // 20 ms the timer would fire again within the 30 ms and run `look` twice.
        timer->stop();
        // A plain delete would destroy the timer while its own signal is still being delivered.
        timer->deleteLater();
        QTest::qWait(30);
        look(dialog);
        // Comes after `look`, which needs the dialog still open. Rejecting it ends the dialog's
        // loop and lets the code that opened it go on with the answer of a cancelled dialog.
        dialog->reject();
    });
    timer->start();
}

} // namespace

// The cases share one application and one home and run in the order they are declared. What a case
// changes therefore reaches the next ones, which is why cases that add folders, resize the window
// or hold refreshes put that back at their end.
class RealWindowTests : public QObject {
    Q_OBJECT
    std::unique_ptr<Testing::TemporarySettings> settings;
    // Discovery reads this folder through HOME, so it has to outlive the application below.
    std::unique_ptr<ContextCore::Testing::FakeHome> home;
    std::unique_ptr<FerrowindApp> app;
    // While set, discovery runs wait at this gate, so a test can look at the window mid-refresh.
    std::shared_ptr<Testing::Gate> gate;
    // Guards the pointer `gate`, which the test replaces while a discovery run on another thread
    // may be reading it.
    std::mutex gateMutex;

    RootView* root() const { return qobject_cast<RootView*>(app->window()->centralWidget()); }

    // A failed check in here returns from this helper but not from the case that called it; the
    // case is marked as failed and goes on.
    void waitForRefresh()
    {
        QVERIFY(Testing::refreshSettled(*app));
        // Gives the widgets a few turns of the event loop to take over the finished results before
        // a case measures or grabs them.
        QTest::qWait(30);
    }

    // Goes through the sidebar link as a user would. The result is null when the click did not
    // bring up the projects screen, so callers check it before use.
    ProjectsContextView* openProjects()
    {
        QTest::mouseClick(root()->sidebar()->projectsLink(), Qt::LeftButton);
        auto* projects = qobject_cast<ProjectsContextView*>(root()->detail());
        // The outcome of the wait is dropped on purpose: the caller gets the view either way, and
        // its own checks decide.
        if (projects)
            (void)QTest::qWaitFor([projects] { return projects->isVisible(); });
        return projects;
    }

    // Holds the next discovery runs until the returned gate opens.
    std::shared_ptr<Testing::Gate> holdRefreshes()
    {
        // A run picks up the gate when it starts, so this must come before the refresh that is to
        // be held; a run already past that point is not stopped by it.
        std::lock_guard lock(gateMutex);
        gate = std::make_shared<Testing::Gate>();
        return gate;
    }
    void releaseRefreshes()
    {
        // The gate is taken out of the member first and opened afterwards, outside the lock. Runs
        // that start from then on find null and go straight through, while those already waiting
        // hold their own reference and are let go by open().
        std::shared_ptr<Testing::Gate> held;
        {
            std::lock_guard lock(gateMutex);
            held = std::exchange(gate, nullptr);
        }
        // Null when nothing was held, which lets cleanupTestCase call this without knowing how the
        // last case ended.
        if (held)
            held->open();
    }

private slots:
    // The order matters: settings, locale, files and HOME are in place before the application is
    // built, since it may read them from its first step. A failure here makes Qt Test skip the
    // cases.
    void initTestCase()
    {
        settings = std::make_unique<Testing::TemporarySettings>();
        // Cases compare shown text word for word, so the language and number format must not come
        // from the machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        home = std::make_unique<ContextCore::Testing::FakeHome>();
        home->write(".claude/CLAUDE.md", "Home rules\n");
        home->write(".claude/skills/review/SKILL.md", "---\nname: review\n---\nReview.\n");
        // Makes app100 to app113. Three digits in each name keep alphabetical and numeric order
        // the same, the AGENTS.md files run from 40 to 53 bytes so that no two match in size, and
        // indexes 0, 3, 6, 9 and 12 get a second file.
        for (int index = 0; index < 14; ++index) {
            const std::string name = "Projects/app" + std::to_string(100 + index);
            home->write(name + "/.git/HEAD", "ref");
            home->write(name + "/AGENTS.md", std::string(static_cast<std::size_t>(40 + index), 'a'));
            if (index % 3 == 0)
                home->write(name + "/CLAUDE.md", "claude");
        }
        // A project outside the default project folders, reached through a link.
        home->write("elsewhere/client/.git/HEAD", "ref");
        home->write("elsewhere/client/AGENTS.md", "client rules");
        // Links/client is the link and elsewhere/client its target, which gives one project two
        // paths.
        home->symlink("Links/client", home->path() / "elsewhere/client");
        qputenv("HOME", QFile::encodeName(QString::fromStdString(home->path().string())));
        // Stops the run if Qt does not see the fixture as the home folder; otherwise discovery
        // would go through the home of whoever runs the test.
        QCOMPARE(QDir::homePath(), QString::fromStdString(home->path().string()));

        const DiscoverFunction real = FerrowindDiscoveryDefaults::discover();
        // The real discovery runs behind a wrapper that can hold it at the gate, so a case sees
        // genuine results and still controls when they arrive.
        app = std::make_unique<FerrowindApp>(
            [this, real](const std::vector<std::filesystem::path>& roots, std::stop_token stop) {
                // A reference of the run's own keeps the gate alive after releaseRefreshes has
                // cleared the member.
                std::shared_ptr<Testing::Gate> held;
                {
                    // The lock covers the copy and ends before the wait. Waiting with it held
                    // would block releaseRefreshes at the same lock, and the gate would stay shut.
                    std::lock_guard lock(gateMutex);
                    held = gate;
                }
                // The wait is given the run's stop token too, so a request to stop can reach a run
                // that is still held.
                if (held)
                    held->wait(stop);
                return real(roots, stop);
            },
            false);
        app->launch();
        QVERIFY(QTest::qWaitForWindowExposed(app->window()));
        // The time stamp is empty until a first refresh has succeeded. The long limit allows for a
        // slow machine scanning the whole fixture.
        QTRY_VERIFY_WITH_TIMEOUT(app->model()->context().lastSuccessfulRefreshAt().has_value(), 60000);
        waitForRefresh();
    }

    void cleanupTestCase()
    {
        // A case that failed halfway may have left its gate shut. It is opened before the
        // application goes, so that no run is still held there during the teardown.
        releaseRefreshes();
        // Destroyed before the home, whose files its discovery reads.
        app.reset();
        home.reset();
    }

    void focusIsARingAndMovesIntoTheOpenedSection()
    {
        app->model()->navigation().setEvidenceOpen(false);
        // With projects selected, the overview row checked below is unselected and can show focus
        // without the fill of a selected row.
        app->model()->navigation().setSection(AppSection::projects);
        // Earlier cases opened menus and dialogs over the window; bring it forward again.
        app->openMainWindow();
        // Qt gives keyboard focus to widgets of the active window, so without this the hasFocus()
        // checks below would time out.
        QApplication::setActiveWindow(app->window());
        QVERIFY(QTest::qWaitForWindowActive(app->window()));
        Sidebar* sidebar = root()->sidebar();
        SidebarRow* usage = sidebar->row(AppSection::overview);
        QVERIFY(usage);
        QVERIFY(!usage->isSelected());
        QTest::qWait(30); // the opened section takes the focus first
        usage->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(usage->hasFocus());
        QTest::qWait(30);
        const QPixmap shot = app->window()->grab();
        QVERIFY(shot.save(QDir(qEnvironmentVariable("FERROWIND_SNAPSHOT_DIR", QDir::currentPath()))
                              .filePath(QStringLiteral("window-focus-ring.png"))));
        const QImage image = shot.toImage();
        const qreal ratio = image.devicePixelRatio();
        // Both samples are taken at mid height, 4 and 1 points in from the row's left edge. At
        // ratio 2 that is 8 and 2 pixels: the first past the ring, the second on it.
        const QRect area = areaIn(app->window(), usage, ratio);
        // The focused row is not filled like the selected one: inside the ring it is the canvas.
        const QColor inside = image.pixelColor(area.left() + int(4 * ratio), area.center().y());
        QVERIFY2(inside.lightness() < 12, qPrintable(inside.name()));
        // Its ring is drawn in the theme's blue, which nothing selected uses.
        const QColor ring = image.pixelColor(area.left() + int(1 * ratio), area.center().y());
        // Blue must also lead green by more than 20, which rules out grey and white: at 200, 200,
        // 200 the blue is strong enough but does not exceed 220.
        QVERIFY2(ring.blue() > 120 && ring.blue() > ring.green() + 20, qPrintable(ring.name()));

        // Opening a section from the keyboard moves the focus into it.
        SidebarRow* skills = sidebar->row(AppSection::skills);
        skills->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(skills->hasFocus());
        QTest::keyClick(skills, Qt::Key_Space);
        // The detail view is asked for anew at each poll, because opening a section can replace
        // it. While nothing has the focus the test is false and the wait goes on.
        QTRY_VERIFY(root()->detail() && root()->detail()->isAncestorOf(QApplication::focusWidget()));
        QTest::mouseClick(root()->sidebar()->projectsLink(), Qt::LeftButton);
        QTRY_VERIFY(qobject_cast<ProjectsContextView*>(root()->detail()));
        QTRY_VERIFY(root()->detail()->isAncestorOf(QApplication::focusWidget()));
    }

    void aFolderChosenThroughALinkIsFoundOnce()
    {
        ProjectsContextView* projects = openProjects();
        QVERIFY(projects);
        const auto link = home->path() / "Links/client";
        const QString real = QString::fromStdString((home->path() / "elsewhere/client").string());
        // Stands in for the folder dialog and answers with the link's path, as if the user had
        // picked the link.
        projects->setFolderChooser(
            [link](QWidget*) { return std::optional<QString>(QString::fromStdString(link.string())); });
        QTest::mouseClick(projects->chooseFolderButton(), Qt::LeftButton);
        // The chosen path is resolved before it is used: Links/client went in, and both the search
        // field and the stored root hold elsewhere/client.
        QCOMPARE(projects->searchField()->text(), real);
        QCOMPARE(app->model()->navigation().extraRoots(), QStringList {real});
        // The project becomes selected once the refresh started by the choice has found it, hence
        // the long limit.
        QTRY_VERIFY_WITH_TIMEOUT(projects->state().selectedProjectID().has_value(), 60000);
        waitForRefresh();

        // The search field still holds the real path and filters the list. Had the link and its
        // target been taken for two projects, the count would not be 1.
        QCOMPARE(projects->countLabel()->text(), QStringLiteral("1 matching projects"));
        QCOMPARE(projects->rows().size(), 1);
        ProjectRow* row = projects->rows().front();
        QCOMPARE(QString::fromStdString(row->project().path), real);
        QVERIFY(row->isExpanded());
        // The files are listed once, under the project's own location.
        QCOMPARE(row->project().locations.size(), std::size_t {1});
        QCOMPARE(QString::fromStdString(row->project().locations.front().path), real);
        QVERIFY(!QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("window-linked-folder"), 1180, 740)
                     .isEmpty());

        // Undoes the choice and scans again, so later cases find an unfiltered list without the
        // added root.
        projects->searchField()->clear();
        app->model()->navigation().removeExtraRoot(real);
        app->model()->refresh();
        waitForRefresh();
    }

    void theBannerTitleIsLegibleInTheWindow()
    {
        ProjectsContextView* projects = openProjects();
        QVERIFY(projects);
        // Held before the refresh starts, since the banner shows while a refresh is running and
        // this small home could finish before it is looked at.
        auto held = holdRefreshes();
        app->model()->refresh();
        QTRY_VERIFY(projects->banner());
        QTRY_VERIFY(projects->banner()->isVisible());
        QTest::qWait(30);
        auto* title = projects->banner()->findChild<QLabel*>(QStringLiteral("bannerTitle"));
        QVERIFY(title);
        QCOMPARE(title->text(), QStringLiteral("Refreshing · previous results remain available"));
        const QString file
            = QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("window-refresh-banner"), 1180, 740);
        QVERIFY(!file.isEmpty());
        // A grab of its own, because saveSnapshot returns a file name and the check needs the
        // pixels.
        const QImage shot = app->window()->grab().toImage();
        // White text on the near-black banner: its lightest pixels are nearly white.
        QVERIFY2(lightestIn(shot, areaIn(app->window(), title, shot.devicePixelRatio())) > 200,
            "the banner title is drawn dark");
        // Opened before the wait; the other way round, the wait would be for a run that cannot
        // end.
        releaseRefreshes();
        waitForRefresh();
    }

    void theStandardPiecesAreDark()
    {
        QWidget* window = app->window();
        // The in-window menu bar and its menu.
        QMenuBar* bar = app->window()->menuBar();
        QVERIFY(bar->isVisible());
        QVERIFY2(savedDark(bar, QStringLiteral("window-menu-bar")), "the menu bar is light");
        QMenu* menu = bar->actions().front()->menu();
        QVERIFY(menu);
        // popup() returns at once, where exec() would block here until the menu closed.
        menu->popup(bar->mapToGlobal(QPoint(0, bar->height())));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        QVERIFY2(savedDark(menu, QStringLiteral("window-menu")), "the menu bar's menu is light");
        menu->hide();

        // A tooltip, where the pointer rests on the sort direction button.
        auto* projects = openProjects();
        QVERIFY(projects);
        auto* direction = projects->findChild<QWidget*>(QStringLiteral("direction"));
        QVERIFY(direction);
        QToolTip::showText(direction->mapToGlobal(QPoint(10, 10)), direction->toolTip(), direction);
        QWidget* tip = nullptr;
        // The tooltip's class is private to Qt, so it is found by its class name among the
        // top-level windows.
        QTRY_VERIFY((tip = [] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->inherits("QTipLabel") && top->isVisible())
                    return top;
            // The cast gives both returns the type QWidget*, which the lambda needs to deduce a
            // single return type.
            return static_cast<QWidget*>(nullptr);
        }()));
        QVERIFY2(savedDark(tip, QStringLiteral("window-tooltip")), "the tooltip is light");
        QToolTip::hideText();

        // The About box, from the application menu.
        bool aboutDark = false;
        // Set up before the trigger below, which returns after the box has closed. If no box
        // opens, aboutDark stays false and the check fails.
        whenModalOpens<QMessageBox>(
            [&](QMessageBox* box) { aboutDark = savedDark(box, QStringLiteral("window-about")); });
        menu->actions().front()->trigger();
        QVERIFY2(aboutDark, "the About box is light");

        // The quit review, while work runs.
        bool reviewDark = false;
        // Marks a quota load as running, which is what makes the quit ask first.
        app->model()->allowance().setIsQuotaLoading(true);
        whenModalOpens<QMessageBox>(
            [&](QMessageBox* box) { reviewDark = savedDark(box, QStringLiteral("window-quit-review")); });
        // The review is closed by rejecting it, so the quit must be refused and the window still
        // be there at the end.
        QVERIFY(!app->requestQuit());
        app->model()->allowance().setIsQuotaLoading(false);
        QVERIFY2(reviewDark, "the quit review is light");
        QVERIFY(window->isVisible());
    }

    void bothFolderPickersAreDarkAndOpenInTheHomeFolder()
    {
        const QString homePath = QString::fromStdString(home->path().string());
        QString projectsFolder;
        bool projectsDark = false;
        whenModalOpens<QFileDialog>([&](QFileDialog* dialog) {
            projectsFolder = dialog->directory().absolutePath();
            projectsDark = savedDark(dialog, QStringLiteral("window-choose-folder"));
        });
        // Returns after the dialog was looked at and rejected, so both captured values are set by
        // now and the cancelled choice comes back empty.
        QVERIFY(!ProjectsContextView::chooseWithOpenPanel(app->window()).has_value());
        QCOMPARE(projectsFolder, homePath);
        QVERIFY2(projectsDark, "the projects folder dialog is light");

        QString coverageFolder;
        bool coverageDark = false;
        // Armed a second time, because the first call served one dialog and is spent.
        whenModalOpens<QFileDialog>([&](QFileDialog* dialog) {
            coverageFolder = dialog->directory().absolutePath();
            coverageDark = savedDark(dialog, QStringLiteral("window-add-folder"));
        });
        QVERIFY(CoverageView::chooseWithOpenPanel(app->window()).isEmpty());
        QCOMPARE(coverageFolder, homePath);
        QVERIFY2(coverageDark, "the add-folder dialog is light");
    }

    void theProjectsScreenAtTheMinimumWidth()
    {
        ProjectsContextView* projects = openProjects();
        QVERIFY(projects);
        auto* direction = projects->findChild<QWidget*>(QStringLiteral("direction"));
        QVERIFY(direction);
        const auto left = [projects](QWidget* widget) { return widget->mapTo(projects, QPoint(0, 0)).x(); };
        // The first width leaves more room on the line than the second, which is the minimum the
        // case is about.
        for (const int width : {1180, 960}) {
            app->window()->resize(width, 640);
            QTest::qWait(50);
            QCoreApplication::processEvents();
            // The search field grows up to 380 points before the space between filters and count.
            const int room = projects->width() - 2 * 28;
            // The field must have its full width only when everything fits: with filters of 200
            // and a caption of 120 points, from 380 + 10 + 200 + 28 + 120 = 738 points of room.
            // Below that its width is not checked.
            if (room >= 380 + 10 + direction->parentWidget()->width() + 28 + projects->countLabel()->width())
                QCOMPARE(projects->searchField()->width(), 380);
            // On one line, at least 10 + 8 + 10 points between the filters and the count caption.
            if (projects->countLabel()->mapTo(projects, QPoint(0, 0)).y()
                    == direction->mapTo(projects, QPoint(0, 0)).y()
                        + (direction->height() - projects->countLabel()->height()) / 2
                || left(projects->countLabel()) > left(direction)) {
                // Measured from the right edge of the direction button to the left edge of the
                // caption: a button at 600 that is 32 wide and a caption at 660 leave 28, which
                // just passes.
                const int gap = left(projects->countLabel()) - (left(direction) + direction->width());
                QVERIFY2(gap >= 28, qPrintable(QStringLiteral("gap %1 at %2").arg(gap).arg(width)));
            }
            // Rows that keep the agent names show the whole path.
            for (ProjectRow* row : projects->rows()) {
                auto* path = row->findChild<SelectableLabel*>(QStringLiteral("projectPath"));
                QVERIFY(path);
                if (row->rightBlockIndex() == 0)
                    QVERIFY2(!path->isElided(), qPrintable(path->fullText()));
            }
        }
        QVERIFY(!QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("window-projects-960"), 960, 640)
                     .isEmpty());
        app->window()->resize(1180, 740);
    }

    void anUnfoldedRowKeepsItsHeaderInView()
    {
        app->window()->resize(960, 640);
        ProjectsContextView* projects = openProjects();
        QVERIFY(projects);
        // The case clicks the rows at index 0 and 5.
        QVERIFY(projects->rows().size() >= 6);
        QTest::mouseClick(projects->rows()[0]->header(), Qt::LeftButton);
        QTRY_VERIFY(projects->rows()[0]->isExpanded());
        QTest::qWait(30);
        auto* scroll = projects->findChild<QScrollArea*>(QStringLiteral("screenScroll"));
        QVERIFY(scroll);
        ProjectRow* lower = projects->rows()[5];
        // Copied as text, so the row can be recognised after the click even if the list has built
        // new row widgets.
        const std::string lowerID = lower->project().id;
        // The lower row's header at the top of the view, as after reading down past the open row.
        scroll->verticalScrollBar()->setValue(lower->header()->mapTo(scroll->widget(), QPoint(0, 0)).y() - 10);
        QTest::qWait(30);
        // Should the open row above fold on this click, everything below it moves up by the height
        // of its body while the scroll value stays the same. That would carry the clicked header
        // out of view, which is what the checks below look for.
        QTest::mouseClick(lower->header(), Qt::LeftButton);
        QTest::qWait(50);
        ProjectRow* expanded = nullptr;
        for (ProjectRow* row : projects->rows())
            if (row->isExpanded())
                expanded = row;
        QVERIFY(expanded);
        QCOMPARE(expanded->project().id, lowerID);
        // The scroll follows the row once its layout settles, which takes a few event-loop turns.
        const auto headerRect = [&] {
            // Worked out again at each call, in the viewport's coordinates, so the wait below
            // follows the header while it moves.
            return QRect(expanded->header()->mapTo(scroll->viewport(), QPoint(0, 0)), expanded->header()->size());
        };
        QTRY_VERIFY_WITH_TIMEOUT(scroll->viewport()->rect().contains(headerRect()), 5000);
        const QRect header = headerRect();
        QVERIFY2(scroll->viewport()->rect().contains(header),
            qPrintable(QStringLiteral("header at %1..%2 of %3")
                           .arg(header.top())
                           .arg(header.bottom())
                           .arg(scroll->viewport()->height())));
        QVERIFY(!QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("window-unfolded-lower-row"), 960, 640)
                     .isEmpty());
        QTest::mouseClick(expanded->header(), Qt::LeftButton);
        app->window()->resize(1180, 740);
    }

    void aRefreshKeepsTheScrollPosition()
    {
        app->window()->resize(960, 640);
        // Two added folders, so that one can be removed further down and one remains.
        const QString extraA = QString::fromStdString(home->mkdir("extra/a").string());
        const QString extraB = QString::fromStdString(home->mkdir("extra/b").string());
        app->model()->navigation().addExtraRoots({extraA, extraB});
        app->model()->refresh();
        waitForRefresh();
        app->model()->navigation().setEvidenceOpen(true);
        for (const SourcesMode mode : {SourcesMode::inventory, SourcesMode::diagnostics}) {
            app->model()->navigation().setSourcesMode(mode);
            auto* hub = qobject_cast<SourcesHubView*>(root()->detail());
            QVERIFY(hub);
            QTRY_VERIFY(hub->content()->isVisible());
            // The coverage section is unfolded to make its page long enough to scroll.
            if (auto* coverage = qobject_cast<CoverageView*>(hub->content());
                coverage && coverage->coverageDisclosure())
                coverage->coverageDisclosure()->setExpanded(true);
            auto* scroll = hub->content()->findChild<QScrollArea*>(QStringLiteral("screenScroll"));
            QVERIFY(scroll);
            QTest::qWait(50);
            QScrollBar* bar = scroll->verticalScrollBar();
            // On a page that hardly scrolls, keeping the position would prove nothing.
            QVERIFY2(bar->maximum() > 200, qPrintable(QStringLiteral("too little to scroll: %1").arg(bar->maximum())));
            // Stops 40 short of the end, so a jump to the top and a jump to the bottom both show:
            // with a maximum of 500 the value must stay 460.
            bar->setValue(bar->maximum() - 40);
            const int before = bar->value();
            // A small home can finish its refresh between two polls: count the starts instead.
            QSignalSpy loading(&app->model()->context(), &ContextModel::isLoadingChanged);
            QTest::mouseClick(hub->refreshButton(), Qt::LeftButton);
            // Waits for the refresh to have begun. Without it, waitForRefresh could find the model
            // idle before the click took effect and return too early.
            QTRY_VERIFY(!loading.isEmpty());
            waitForRefresh();
            QTest::qWait(50);
            QCOMPARE(bar->value(), before);

            if (mode == SourcesMode::diagnostics) {
                // Removing an added folder keeps the page where it was too.
                auto* coverage = qobject_cast<CoverageView*>(hub->content());
                QVERIFY(coverage);
                QTest::qWait(50);
                // Starts from the very end, the position most at risk when the page gets shorter.
                bar->setValue(bar->maximum());
                const int atRemove = bar->value();
                QList<FerrowindButton*> removes;
                // findChildren also returns hidden buttons, so those are left out; one visible
                // button per added folder remains.
                for (auto* button : coverage->findChildren<FerrowindButton*>(QStringLiteral("remove")))
                    if (button->isVisible())
                        removes.push_back(button);
                QCOMPARE(removes.size(), 2);
                QTest::mouseClick(removes.back(), Qt::LeftButton);
                waitForRefresh();
                QTest::qWait(50);
                QCOMPARE(app->model()->navigation().extraRoots().size(), 1);
                // The shorter page may force the bar back, so the old value is capped at the new
                // maximum and 60 points of slack are allowed. From 500 with a new maximum of 450,
                // anything from 390 up passes.
                QVERIFY2(bar->value() >= std::min(atRemove, bar->maximum()) - 60,
                    qPrintable(QStringLiteral("scrolled to %1 of %2 from %3")
                                   .arg(bar->value())
                                   .arg(bar->maximum())
                                   .arg(atRemove)));
            }
        }
        QVERIFY(
            !QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("window-diagnostics-scrolled"), 960, 640)
                 .isEmpty());
        // Drops the folder that is still added and scans again, leaving the shared application as
        // the case found it.
        app->model()->navigation().setExtraRoots({});
        app->model()->navigation().setEvidenceOpen(false);
        app->model()->refresh();
        waitForRefresh();
        app->window()->resize(1180, 740);
    }
};

QTEST_MAIN(RealWindowTests)
#include "RealWindowTests.moc"
