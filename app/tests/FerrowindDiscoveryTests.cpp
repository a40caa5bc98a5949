/*
 * Runs the application's real discovery against a fake home and checks its limits, the places it
 * searches and how it reports a stop. `discover()` returns a function that takes the added folders
 * and a stop token and yields either a discovery or an error. `initTestCase` redirects the
 * settings and HOME for the whole process before any scan, and the other tests share that state.
 */
#include "app/Core/FerrowindDiscovery.h"
#include "app/tests/TestSupport/TemporarySettings.h"

#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <QSettings>
#include <QTest>

#include <algorithm>

using namespace Ferrowind;

namespace {

// Compares path text exactly, so another spelling of the same file does not count as a match.
bool hasItem(const FerrowindDiscovery& discovery, const std::filesystem::path& path)
{
    return std::ranges::any_of(discovery.report.items, [&](const auto& item) { return item.path == path.string(); });
}

} // namespace

class FerrowindDiscoveryTests : public QObject {
    Q_OBJECT
    std::unique_ptr<Testing::TemporarySettings> settings;
    // Created in `initTestCase` and kept for the whole run, since HOME points into this folder.
    std::unique_ptr<ContextCore::Testing::FakeHome> home;

private slots:
    void initTestCase()
    {
        settings = std::make_unique<Testing::TemporarySettings>();
        home = std::make_unique<ContextCore::Testing::FakeHome>();
        // A failure here skips the remaining tests, so an unsuitable temporary folder is reported
        // at once and not as missing items later.
        QVERIFY(!ContextCore::Testing::hasRefusedComponent(home->path()));
        qputenv("HOME", QByteArray::fromStdString(home->path().string()));
    }

    void theApplicationsBoundsAreFixed()
    {
        // Pins the values, so a changed default has to be changed here as well.
        const auto limits = FerrowindDiscoveryDefaults::limits();
        QCOMPARE(limits.maximumItems, 5000);
        QCOMPARE(limits.maximumEntries, 100000);
        QCOMPARE(limits.maximumProjectDepth, 4);
        QCOMPARE(limits.maximumSkillDepth, 12);
        QCOMPARE(limits.maximumPluginEntries, 20000);
        QCOMPARE(limits.maximumPluginItems, 2000);
    }

    void discoveryCoversHomeAddedFoldersAndStoredSkillRoots()
    {
        // Each file is reachable by a different route: the home itself, the folder passed to the
        // call, and the stored skill root.
        const auto global = home->write(".codex/AGENTS.md", "# Global\n");
        const auto project = home->write("Work/shop/AGENTS.md", "# Shop\n");
        const auto skill
            = home->write("library/lint/SKILL.md", "---\nname: lint\ndescription: Lint the code.\n---\nBody\n");
        QSettings().setValue(QStringLiteral("ferrowindSkillRoots"),
            QStringList {QString::fromStdString((home->path() / "library").string())});

        // The empty braces make a token that can never request a stop.
        const auto discovery = FerrowindDiscoveryDefaults::discover()({home->path() / "Work/shop"}, {});
        QVERIFY(discovery.has_value());
        QVERIFY(hasItem(*discovery, global));
        QVERIFY(hasItem(*discovery, project));
        QVERIFY(hasItem(*discovery, skill));
        QVERIFY(std::ranges::any_of(discovery->projects,
            [&](const auto& entry) { return entry.path == (home->path() / "Work/shop").string(); }));
        QVERIFY(
            std::ranges::any_of(discovery->catalog.records, [](const auto& record) { return record.name == "lint"; }));

        // The stored skill roots are read on every call.
        QSettings().remove(QStringLiteral("ferrowindSkillRoots"));
        // All three files are still on disk. The project and the skill vanish because their routes
        // are gone, which shows that lying under the home is not enough.
        const auto without = FerrowindDiscoveryDefaults::discover()({}, {});
        QVERIFY(without.has_value());
        QVERIFY(!hasItem(*without, skill));
        QVERIFY(!hasItem(*without, project));
    }

    void aStoppedDiscoveryFails()
    {
        std::stop_source stop;
        // Requested before the call, so the result does not depend on how fast the scan is.
        stop.request_stop();
        const auto discovery = FerrowindDiscoveryDefaults::discover()({}, stop.get_token());
        QVERIFY(!discovery.has_value());
        QVERIFY(!discovery.error().message.isEmpty());
    }
};

QTEST_MAIN(FerrowindDiscoveryTests)
#include "FerrowindDiscoveryTests.moc"
