// The application over a home whose agent configuration has three problems: after the first
// refresh, the sidebar's diagnostics entry counts them, in coral because two are errors.
#include "app/Core/FerrowindModel.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/Sidebar.h"
#include "app/Window/FerrowindApp.h"
#include "app/Window/FerrowindMainWindow.h"
#include "app/Window/RootView.h"
#include "app/tests/TestSupport/TemporarySettings.h"

#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <QFile>
#include <QLabel>
#include <QTest>

#include <memory>

using namespace Ferrowind;

// Both fixtures are made once and shared by the whole run, so what is written into the home before
// the app starts is all its audit can find there.
class ConfigurationHealthEndToEndTests : public QObject {
    Q_OBJECT
    std::unique_ptr<Testing::TemporarySettings> settings;
    std::unique_ptr<ContextCore::Testing::FakeHome> home;

private slots:
    void initTestCase()
    {
        // The temporary settings come before the app is built. Unlike the home, they are held
        // until the test object itself is destroyed.
        settings = std::make_unique<Testing::TemporarySettings>();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        home = std::make_unique<ContextCore::Testing::FakeHome>();
        // Valid JSON whose top level is an array instead of an object. Together with the Codex
        // file below it yields the three issues, 2 errors and 1 warning.
        home->write(".claude/settings.json", "[1]");
        home->write(".codex/config.toml",
            "model_reasoning_effort = \"low\"\n\n[mcp_servers.docs]\ncommand = \"no-such-launcher\"\n");
        // HOME has to point at the fake home before discover() and the app run, or they would look
        // at the real user's files.
        qputenv("HOME", QFile::encodeName(QString::fromStdString(home->path().string())));
    }

    void cleanupTestCase() { home.reset(); }

    void theSidebarCountsTheIssuesOfTheFirstRefreshInCoral()
    {
        FerrowindApp app(FerrowindDiscoveryDefaults::discover(), false);
        app.launch();
        QVERIFY(QTest::qWaitForWindowExposed(app.window()));
        auto* root = qobject_cast<RootView*>(app.window()->centralWidget());
        QVERIFY(root);
        DiagnosticsEntry* entry = root->sidebar()->diagnosticsEntry();
        // The refresh finishes in the background, so the line is polled while events are
        // processed, for up to 60 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(entry->issueLine(), QStringLiteral("3 configuration issues"), 60000);
        QCOMPARE(entry->issueColor(), FerrowindTheme::coral());

        const auto& report = app.model()->configurationHealth().configurationHealth();
        QCOMPARE(report.errorCount(), 2);
        QCOMPARE(report.warningCount(), 1);
        QLabel* line = nullptr;
        for (QLabel* label : entry->findChildren<QLabel*>())
            if (label->text() == QStringLiteral("3 configuration issues"))
                line = label;
        // The null test comes first, so a missing label fails here instead of being dereferenced.
        QVERIFY(line && line->isVisible());
        QCOMPARE(line->palette().color(line->foregroundRole()), FerrowindTheme::coral());
    }
};

QTEST_MAIN(ConfigurationHealthEndToEndTests)
#include "ConfigurationHealthEndToEndTests.moc"
