// The real application window over a fixture home, driven as a user would: the checks here are
// about what the whole window shows (colours in force where a widget sits, scrolling, focus), which
// a widget rendered alone cannot show. Each case saves the window it looked at to the snapshots.
#include "app/Core/FerrowindModel.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/RefreshContinuityBanner.h"
#include "app/Shell/Sidebar.h"
#include "app/Sources/ProjectRow.h"
#include "app/Sources/ProjectsContextView.h"
#include "app/Window/FerrowindApp.h"
#include "app/Window/FerrowindMainWindow.h"
#include "app/Window/RootView.h"
#include "app/tests/TestSupport/Gate.h"
#include "app/tests/TestSupport/TemporarySettings.h"

#include "ContextCore/Discovery/AIContextProject.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <atomic>
#include <memory>

using namespace Ferrowind;

namespace {

// The lightest pixel of `image` inside `area`, as HSL lightness (0 to 255).
int lightestIn(const QImage& image, const QRect& area)
{
    int lightest = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            lightest = std::max(lightest, image.pixelColor(x, y).lightness());
    return lightest;
}

// Where `widget` lies in the grab of `window`, in the grab's pixels.
QRect areaIn(QWidget* window, QWidget* widget, qreal ratio)
{
    const QRect logical(widget->mapTo(window, QPoint(0, 0)), widget->size());
    return QRect((QPointF(logical.topLeft()) * ratio).toPoint(), (QSizeF(logical.size()) * ratio).toSize());
}

} // namespace

class RealWindowTests : public QObject {
    Q_OBJECT
    std::unique_ptr<Testing::TemporarySettings> settings;
    std::unique_ptr<ContextCore::Testing::FakeHome> home;
    std::unique_ptr<FerrowindApp> app;
    // While set, discovery runs wait at this gate, so a test can look at the window mid-refresh.
    std::shared_ptr<Testing::Gate> gate;
    std::mutex gateMutex;

    RootView* root() const { return qobject_cast<RootView*>(app->window()->centralWidget()); }

    void waitForRefresh()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!app->model()->context().isLoading(), 60000);
        QTest::qWait(30);
    }

    ProjectsContextView* openProjects()
    {
        QTest::mouseClick(root()->sidebar()->projectsLink(), Qt::LeftButton);
        auto* projects = qobject_cast<ProjectsContextView*>(root()->detail());
        if (projects)
            (void)QTest::qWaitFor([projects] { return projects->isVisible(); });
        return projects;
    }

    // Holds the next discovery runs until the returned gate opens.
    std::shared_ptr<Testing::Gate> holdRefreshes()
    {
        std::lock_guard lock(gateMutex);
        gate = std::make_shared<Testing::Gate>();
        return gate;
    }
    void releaseRefreshes()
    {
        std::shared_ptr<Testing::Gate> held;
        {
            std::lock_guard lock(gateMutex);
            held = std::exchange(gate, nullptr);
        }
        if (held)
            held->open();
    }

private slots:
    void initTestCase()
    {
        settings = std::make_unique<Testing::TemporarySettings>();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        home = std::make_unique<ContextCore::Testing::FakeHome>();
        home->write(".claude/CLAUDE.md", "Home rules\n");
        home->write(".claude/skills/review/SKILL.md", "---\nname: review\n---\nReview.\n");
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
        home->symlink("Links/client", home->path() / "elsewhere/client");
        qputenv("HOME", QFile::encodeName(QString::fromStdString(home->path().string())));
        QCOMPARE(QDir::homePath(), QString::fromStdString(home->path().string()));

        const DiscoverFunction real = FerrowindDiscoveryDefaults::discover();
        app = std::make_unique<FerrowindApp>(
            [this, real](const std::vector<std::filesystem::path>& roots, std::stop_token stop) {
                std::shared_ptr<Testing::Gate> held;
                {
                    std::lock_guard lock(gateMutex);
                    held = gate;
                }
                if (held)
                    held->wait(stop);
                return real(roots, stop);
            },
            false);
        app->launch();
        QVERIFY(QTest::qWaitForWindowExposed(app->window()));
        QTRY_VERIFY_WITH_TIMEOUT(app->model()->context().lastSuccessfulRefreshAt().has_value(), 60000);
        waitForRefresh();
    }

    void cleanupTestCase()
    {
        releaseRefreshes();
        app.reset();
        home.reset();
    }

    void aFolderChosenThroughALinkIsFoundOnce()
    {
        ProjectsContextView* projects = openProjects();
        QVERIFY(projects);
        const auto link = home->path() / "Links/client";
        const QString real = QString::fromStdString((home->path() / "elsewhere/client").string());
        projects->setFolderChooser(
            [link](QWidget*) { return std::optional<QString>(QString::fromStdString(link.string())); });
        QTest::mouseClick(projects->chooseFolderButton(), Qt::LeftButton);
        QCOMPARE(projects->searchField()->text(), real);
        QCOMPARE(app->model()->navigation().extraRoots(), QStringList {real});
        QTRY_VERIFY_WITH_TIMEOUT(projects->state().selectedProjectID().has_value(), 60000);
        waitForRefresh();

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

        projects->searchField()->clear();
        app->model()->navigation().removeExtraRoot(real);
        app->model()->refresh();
        waitForRefresh();
    }

    void theBannerTitleIsLegibleInTheWindow()
    {
        ProjectsContextView* projects = openProjects();
        QVERIFY(projects);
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
        const QImage shot = app->window()->grab().toImage();
        // White text on the near-black banner: its lightest pixels are nearly white.
        QVERIFY2(lightestIn(shot, areaIn(app->window(), title, shot.devicePixelRatio())) > 200,
            "the banner title is drawn dark");
        releaseRefreshes();
        waitForRefresh();
    }
};

QTEST_MAIN(RealWindowTests)
#include "RealWindowTests.moc"
