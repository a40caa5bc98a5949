// The plugin screens over the real plugin core: ledger, count texts, inspector, action and history
// sheets and the screen itself, on fixture homes under /dev/shm. The owners' tools need accounts,
// so the fake owner program stands in for `claude` and `codex` in <home>/.local/bin; it really
// rewrites enabledPlugins, so every verdict comes from a real rescan.
#include "QuillonUI/Components/QNPalette.h"
#include "app/Core/ContextUpdateActivity.h"
#include "app/Core/FerrowindModel.h"
#include "app/Plugins/PluginActionSheet.h"
#include "app/Plugins/PluginActionVerdict.h"
#include "app/Plugins/PluginCountCopy.h"
#include "app/Plugins/PluginHistorySheet.h"
#include "app/Plugins/PluginInspector.h"
#include "app/Plugins/PluginInventoryView.h"
#include "app/Plugins/PluginLedger.h"
#include "app/Plugins/PluginLedgerView.h"
#include "app/Plugins/PluginPathRow.h"
#include "app/Shell/ContentUnavailableView.h"
#include "app/Shell/Disclosure.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/tests/TestSupport/FakeDiscovery.h"
#include "app/tests/TestSupport/SettingsTestCase.h"

#include "ContextCore/Plugins/PluginInventory.h"
#include "ContextCore/Support/SupportFolder.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

using namespace Ferrowind;
using ContextCore::AgentRuntime;
using ContextCore::PluginAction;
using ContextCore::PluginActionPlan;
using ContextCore::PluginCacheVersion;
using ContextCore::PluginInventoryEntry;
using ContextCore::PluginInventorySnapshot;
using ContextCore::PluginPreference;
using ContextCore::PluginRegistration;
using ContextCore::Testing::FakeHome;
namespace fs = std::filesystem;

namespace {

// Builds an entry in the marketplace "market" with the given number of cached versions:
// entry("fmt", AgentRuntime::claude, 2) has 1.0 at /h/cache/market/fmt/1.0 and 2.0 at
// /h/cache/market/fmt/2.0. The paths exist on no disk, so such entries suit tests that hand a
// snapshot over directly. Registrations and preferences stay empty and the registry counts as
// unchecked until a test says otherwise.
PluginInventoryEntry entry(std::string name, AgentRuntime owner = AgentRuntime::claude, int versions = 1,
    std::vector<std::string> localMatches = {})
{
    // The name is moved into made here, so the loop has to read made.name; the parameter no longer
    // holds a usable value.
    PluginInventoryEntry made {.owner = owner, .marketplace = "market", .name = std::move(name)};
    for (int index = 0; index < versions; ++index)
        made.versions.push_back({.path = fmt::format("/h/cache/market/{}/{}.0", made.name, index + 1),
            .version = fmt::format("{}.0", index + 1)});
    made.localMatches = std::move(localMatches);
    return made;
}

PluginInventorySnapshot snapshotOf(std::vector<PluginInventoryEntry> entries)
{
    return {.entries = std::move(entries)};
}

// Gives plugin00, plugin01 and so on, in that order. The two digits matter to queries: in a list
// of 20, "plugin1" matches plugin10 to plugin19 and not plugin01, which contains "plugin0"
// instead.
PluginInventorySnapshot numbered(int count)
{
    std::vector<PluginInventoryEntry> entries;
    for (int index = 0; index < count; ++index)
        entries.push_back(entry(fmt::format("plugin{:02}", index)));
    return snapshotOf(std::move(entries));
}

// Reads the colour from the widget's palette instead of from drawn pixels, so a test can compare
// it with a theme colour without rendering. The widget must not be null.
QColor textColour(const QWidget* widget)
{
    return widget->palette().color(QPalette::WindowText);
}

// Keeps the order of the entries, so a comparison with an expected list checks the sequence as
// well as the members.
QStringList names(const std::vector<PluginInventoryEntry>& entries)
{
    QStringList found;
    for (const auto& item : entries)
        found.push_back(QString::fromStdString(item.name));
    return found;
}

} // namespace

// Runs each test on a home folder of its own. init creates the folder and points the environment
// at it, the helpers below fill it with a plugin and an owner program, and cleanup waits for
// background work before the next init replaces the folder. The environment belongs to the whole
// process, so a value a test changes lasts until init sets it again.
class PluginScreenTests : public Testing::SettingsTestCase {
    Q_OBJECT

    std::unique_ptr<FakeHome> home;
    // The folder of the one cached version of fmt@tools. init sets the path, but nothing exists
    // there before writeClaudePlugin creates it.
    fs::path version;
    // The file in which the fake owner notes the arguments it was run with, handed to it through
    // FAKE_OWNER_RECORD.
    QString ownerRecord;
    // Stands in for the application's jobs in the sheets built without a screen.
    std::unique_ptr<BackgroundJobs> jobs;

    QString homePath() const { return QString::fromStdString(home->path().string()); }

    // Puts the fake owner into the home's .local/bin under the name of the tool it plays.
    // FAKE_PLUGIN_OWNER is a macro the build must define as the path of that program.
    void installOwner(std::string_view name) const
    {
        const fs::path tool = *home / fmt::format(".local/bin/{}", name);
        fs::create_directories(tool.parent_path());
        // A test may call writeClaudePlugin several times on one home. Without overwrite_existing,
        // copy_file would throw the second time because the tool is already there.
        fs::copy_file(FAKE_PLUGIN_OWNER, tool, fs::copy_options::overwrite_existing);
        fs::permissions(tool, fs::perms(0755));
    }

    // One Claude plugin, fmt@tools, with one cached version and the given registry records.
    void writeClaudePlugin(const std::string& registrations)
    {
        // The folder names carry the identity: cache/tools/fmt/1.0 is marketplace, plugin and
        // version, and has to agree with the key fmt@tools used in the registry and the settings.
        // The scan then reports the plugin under the id Claude:tools:fmt.
        home->mkdir(".claude/plugins/cache/tools/fmt/1.0");
        home->write(".claude/plugins/cache/tools/fmt/1.0/.claude-plugin/plugin.json",
            R"({"name":"fmt","description":"Formats code before review."})");
        home->write(".claude/plugins/cache/tools/fmt/1.0/skills/fmt/SKILL.md", "---\nname: fmt\n---\nFormat.\n");
        // The records are pasted between the brackets as they are, so several must arrive already
        // joined by commas. The doubled braces are the formatter's way of writing a literal brace.
        home->write(".claude/plugins/installed_plugins.json",
            fmt::format(R"({{"version":2,"plugins":{{"fmt@tools":[{}]}}}})", registrations));
        // The plugin starts enabled, so a disable has something to change and a verdict after it
        // cannot pass on the starting state.
        home->write(".claude/settings.json", R"({"enabledPlugins":{"fmt@tools":true}})");
        installOwner("claude");
    }

    // One registry record that points at the cached version for the user scope. It reads version,
    // so it works only after init has run.
    std::string userRegistration() const
    {
        return fmt::format(R"({{"installPath":"{}","scope":"user"}})", version.string());
    }

    // Returns the entry with this id, such as Claude:tools:fmt, from a real scan of the fixture. A
    // sheet that goes on to preview and apply needs this instead of a hand-made entry, because the
    // manager compares the previewed evidence with what is on the disk.
    PluginInventoryEntry scanned(std::string_view id) const
    {
        const auto snapshot = ContextCore::PluginInventory::scan(home->path(), std::nullopt, {});
        // A failed scan skips the loop and ends in qFatal just as a missing id does. qFatal aborts
        // the process, so the function cannot run off its end without a value.
        if (snapshot)
            for (const auto& found : snapshot->entries)
                if (found.id() == id)
                    return found;
        qFatal("no entry %s", std::string(id).c_str());
    }

    // Each call makes a new manager over the same history folder on disk. A receipt written
    // through one manager can therefore be read through another, which the test of a command that
    // outlives its sheet relies on.
    std::shared_ptr<ContextCore::PluginActionManager> manager() const
    {
        return std::make_shared<ContextCore::PluginActionManager>(
            home->path(), ContextCore::supportFolder(home->path()) / "PluginHistory");
    }

    // A screen over a fresh model whose discovery finds nothing, shown at `width`.
    std::unique_ptr<PluginInventoryView> screen(
        FerrowindModel& model, PluginInventoryView::Setup setup = {}, int width = 1180)
    {
        // The view is built on a reference to the model. The tests declare the model before the
        // view, so it is destroyed after it.
        auto view = std::make_unique<PluginInventoryView>(model, std::move(setup));
        QuillonUI::qnTheme(view.get(), FerrowindTheme::palette());
        QuillonUI::Testing::showOffscreen(view.get(), width, 900);
        return view;
    }

    // Passes at once when no scan is running, so callers must have started one first. On a
    // time-out the macro returns from this helper alone; the failure is recorded and the calling
    // test goes on with its next line.
    void waitForScan(PluginInventoryView& view) { QTRY_VERIFY_WITH_TIMEOUT(!view.isLoading(), 30000); }

private slots:
    void initTestCase()
    {
        Testing::SettingsTestCase::initTestCase();
        // The application's dark palette, so the snapshots show the screens as the window does.
        QApplication::setPalette(FerrowindTheme::applicationPalette());
        // Both variables can send the tools' configuration elsewhere. Left set by the developer's
        // shell, they could lead a scan out of the fixture home and make results depend on the
        // machine.
        qunsetenv("CLAUDE_CONFIG_DIR");
        qunsetenv("CODEX_HOME");
    }

    void init()
    {
        Testing::SettingsTestCase::init();
        home = std::make_unique<FakeHome>();
        // Has to follow the new home: the path is built from it and would otherwise still name the
        // folder of the test before.
        version = *home / ".claude/plugins/cache/tools/fmt/1.0";
        qputenv("HOME", QFile::encodeName(homePath()));
        // History goes under XDG_DATA_HOME, as the support folder decides.
        qputenv("XDG_DATA_HOME", QFile::encodeName(homePath() + QStringLiteral("/data")));
        // The fake owner runs as a child process and takes its orders from the environment it
        // inherits, so all of this must be set before a test applies an action.
        ownerRecord = homePath() + QStringLiteral("/owner-record.txt");
        qputenv("FAKE_OWNER_RECORD", QFile::encodeName(ownerRecord));
        // The starting mode for each test. Tests that need more set enable:false, after which the
        // setting reads false, or exit:1, which makes the command fail. Setting it here keeps one
        // test's mode from leaking into the next.
        qputenv("FAKE_OWNER_MODE", "exit:0");
        qputenv("FAKE_OWNER_KEY", "fmt@tools");
        qputenv("FAKE_OWNER_SETTINGS", QFile::encodeName(homePath() + QStringLiteral("/.claude/settings.json")));
        // Shares the global thread pool, which is why cleanup can wait for this object's work by
        // waiting for that pool.
        jobs = std::make_unique<BackgroundJobs>(QThreadPool::globalInstance());
    }

    void cleanup()
    {
        // Sheets are top-level windows; none may outlive its test.
        QList<QPointer<QDialog>> sheets;
        // Collects first and deletes afterwards. Deleting a dialog also deletes its children, and
        // a child can be a dialog that is in the list too; its QPointer then turns null, and
        // deleting null does nothing.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(widget))
                sheets.push_back(dialog);
        for (const QPointer<QDialog>& sheet : sheets)
            delete sheet.data();
        // A command goes on after its sheet is gone, and it still uses the home folder and the
        // environment. The count must fall to zero before the next init may change either.
        QTRY_COMPARE_WITH_TIMEOUT(ContextUpdateActivity::operations(), std::int64_t(0), 60000);
        // The pool has to be idle before jobs goes, so that no task is still at work for an object
        // that has been destroyed.
        QThreadPool::globalInstance()->waitForDone();
        jobs.reset();
        // Outside a running event loop, objects given to deleteLater would stay alive. Sending
        // their events by hand makes them go now instead of during a later test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Checks singular and plural for each count on its own, since one line can mix them: two
    // plugins of which one has a version and the other none read "2 plugins found · 1 cached
    // version".
    void countTexts()
    {
        auto two = entry("fmt", AgentRuntime::claude, 2);
        QCOMPARE(PluginCountCopy::summary(snapshotOf({two})), QStringLiteral("1 plugin found · 2 cached versions"));
        QCOMPARE(PluginCountCopy::summary(snapshotOf({})), QStringLiteral("0 plugins found · 0 cached versions"));
        QCOMPARE(PluginCountCopy::summary(snapshotOf({entry("a"), entry("b", AgentRuntime::codex, 0)})),
            QStringLiteral("2 plugins found · 1 cached version"));
        // The entry has two versions and no registrations, yet 0 count as unreferenced. Its
        // registry was not checked, and without that check nothing can be said about references.
        QCOMPARE(PluginCountCopy::references(snapshotOf({two})),
            QStringLiteral("1 plugin has multiple versions · 0 versions are not referenced by the checked Claude "
                           "registry"));
        // A verified registry that references neither of two versions: two unreferenced.
        auto verified = two;
        verified.registryVerified = true;
        verified.registrations = {{.path = "/elsewhere", .scope = "user"}};
        // Both entries have several versions, which gives 2 plugins. Only the checked one adds to
        // the second number: its registration points elsewhere, so both of its versions are
        // unreferenced, while the other entry's two versions are left out.
        QCOMPARE(PluginCountCopy::references(snapshotOf({verified, two})),
            QStringLiteral("2 plugins have multiple versions · 2 versions are not referenced by the checked Claude "
                           "registry"));
        // Now one of the two version paths matches the registration exactly, so one version
        // remains unreferenced.
        verified.registrations = {{.path = two.versions[0].path, .scope = "user"}};
        QCOMPARE(PluginCountCopy::references(snapshotOf({verified})),
            QStringLiteral("1 plugin has multiple versions · 1 version is not referenced by the checked Claude "
                           "registry"));
        const QString tail
            = QStringLiteral(" across cached versions. Files and declared components do not prove runtime activation.");
        QCOMPARE(PluginCountCopy::capabilities(1), QStringLiteral("1 unique skill directory name") + tail);
        QCOMPARE(PluginCountCopy::capabilities(0), QStringLiteral("0 unique skill directory names") + tail);
        QCOMPARE(PluginCountCopy::capabilities(2), QStringLiteral("2 unique skill directory names") + tail);
    }

    // The ledger stores a page counted from 0 and shows it counted from 1, with eight rows to a
    // page. It keeps no snapshot of its own: the list or its size is passed in with each question,
    // so the answer follows whatever list the caller holds at that time.
    void ledgerPagesEightAtATime()
    {
        PluginLedger ledger;
        // No snapshot yet is a valid state and gives an empty list.
        QVERIFY(ledger.matches(nullptr).empty());
        QCOMPARE(PluginLedger::caption(0), QStringLiteral("0 plugins · grouped by owner and marketplace"));
        QCOMPARE(PluginLedger::caption(1), QStringLiteral("1 plugin · grouped by owner and marketplace"));
        // An empty list still has one page, so the label reads 1 / 1 and not 1 / 0.
        QCOMPARE(ledger.pageLabel(0), QStringLiteral("1 / 1"));
        QVERIFY(!ledger.previousEnabled());
        QVERIFY(!ledger.nextEnabled(0));

        const auto eight = numbered(8);
        // Eight entries fill one page exactly. The ninth opens the second page, as the next block
        // shows.
        QCOMPARE(PluginLedger::pageCount(8), 1);
        QVERIFY(!ledger.nextEnabled(8));
        QCOMPARE(ledger.visible(ledger.matches(&eight)).size(), std::size_t(8));

        const auto nine = numbered(9);
        QCOMPARE(PluginLedger::pageCount(9), 2);
        QVERIFY(ledger.nextEnabled(9));
        // next takes the snapshot because it needs the number of matches to know where to stop.
        ledger.next(&nine);
        QCOMPARE(ledger.page(), 1);
        QCOMPARE(names(ledger.visible(ledger.matches(&nine))), QStringList {QStringLiteral("plugin08")});
        QVERIFY(!ledger.nextEnabled(9));
        // On the last page another next changes nothing: nine entries have pages 0 and 1, and the
        // stored page stays 1.
        ledger.next(&nine);
        QCOMPARE(ledger.page(), 1);

        // A rescan that shrinks the list under the stored page shows the last page; only the
        // display is clamped, and each Previous lowers the stored page.
        const auto many = numbered(40);
        for (int step = 0; step < 4; ++step)
            ledger.next(&many);
        // 40 entries make five pages, stored as 0 to 4, so four steps from the start reach the
        // last one.
        QCOMPARE(ledger.page(), 4);
        // 17 entries need three pages of 8, 8 and 1. The stored page 4 is shown as page index 2,
        // which holds the single entry plugin16.
        const auto three = numbered(17);
        QCOMPARE(ledger.pageLabel(17), QStringLiteral("3 / 3"));
        QVERIFY(!ledger.nextEnabled(17));
        QVERIFY(ledger.previousEnabled());
        QCOMPARE(names(ledger.visible(ledger.matches(&three))), QStringList {QStringLiteral("plugin16")});
        // The stored page goes from 4 to 3, still beyond the last index 2, so the label does not
        // move yet.
        ledger.previous();
        QCOMPARE(ledger.page(), 3);
        QCOMPARE(ledger.pageLabel(17), QStringLiteral("3 / 3"));
        // Two more steps bring the stored page from 3 to 1. That lies inside the list again, so
        // the label reads 2 / 3 and the page begins at entry 8.
        ledger.previous();
        ledger.previous();
        QCOMPARE(ledger.pageLabel(17), QStringLiteral("2 / 3"));
        QCOMPARE(names(ledger.visible(ledger.matches(&three))).front(), QStringLiteral("plugin08"));
    }

    // Each row sets a search text, an owner and the review switch, and lists the names that must
    // remain. The names stand in the order of the snapshot built in the test below, because the
    // comparison is sensitive to order.
    void ledgerFilters_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("owner"); // -1: all agents
        QTest::addColumn<bool>("reviewOnly");
        QTest::addColumn<QStringList>("expected");
        const QStringList all {QStringLiteral("single"), QStringLiteral("overlap"), QStringLiteral("uncached"),
            QStringLiteral("twice"), QStringLiteral("codexone")};
        QTest::newRow("no filter") << QString() << -1 << false << all;
        // An entry is up for review when it has a matching local instruction, no cached version or
        // more than one. "single" and "codexone" have one version and no match, so they drop out.
        QTest::newRow("review filter") << QString() << -1 << true
                                       << QStringList {QStringLiteral("overlap"), QStringLiteral("uncached"),
                                              QStringLiteral("twice")};
        // The query is not trimmed. The searched text of an entry joins its fields with spaces, so
        // a lone space is found in all five.
        QTest::newRow("one space matches all") << QStringLiteral(" ") << -1 << false << all;
        // An empty summary leaves two spaces between the marketplace and the owner.
        QTest::newRow("two spaces") << QStringLiteral("  ") << -1 << false
                                    << QStringList {QStringLiteral("overlap"), QStringLiteral("uncached"),
                                           QStringLiteral("twice"), QStringLiteral("codexone")};
        QTest::newRow("owner name in lower case")
            << QStringLiteral("codex") << -1 << false << QStringList {QStringLiteral("codexone")};
        QTest::newRow("marketplace") << QStringLiteral("MARKET") << -1 << false << all;
        QTest::newRow("summary") << QStringLiteral("formats") << -1 << false << QStringList {QStringLiteral("single")};
        // The cached versions do lie under /h/cache, so this row would list entries if paths were
        // part of the searched text.
        QTest::newRow("paths are not searched") << QStringLiteral("/h/cache") << -1 << false << QStringList {};
        // The column holds plain integers, so the enum is stored as its number and turned back
        // into an owner in the test.
        QTest::newRow("agent filter") << QString() << static_cast<int>(AgentRuntime::codex) << false
                                      << QStringList {QStringLiteral("codexone")};
        QTest::newRow("grok has none") << QString() << static_cast<int>(AgentRuntime::grok) << false << QStringList {};
    }

    // Builds one snapshot for all rows and applies the three filters together, as they combine on
    // the screen.
    void ledgerFilters()
    {
        QFETCH(QString, query);
        QFETCH(int, owner);
        QFETCH(bool, reviewOnly);
        QFETCH(QStringList, expected);
        // The only entry with a summary. It proves that summaries are searched, and it is the one
        // without the double space the "two spaces" row looks for.
        auto single = entry("single");
        single.summary = "Formats code";
        // Each entry stands for one case: a plain one, one with a matching local instruction, one
        // without cached versions, one with two, and one of another owner.
        const auto snapshot = snapshotOf({single, entry("overlap", AgentRuntime::claude, 1, {"/home/dev/skills/a"}),
            entry("uncached", AgentRuntime::claude, 0), entry("twice", AgentRuntime::claude, 2),
            entry("codexone", AgentRuntime::codex)});
        PluginLedger ledger;
        ledger.setQuery(query);
        // Any negative number means no owner filter; other numbers are cast back to the enum value
        // they came from.
        ledger.setOwner(owner < 0 ? std::nullopt : std::optional(static_cast<AgentRuntime>(owner)));
        ledger.setReviewOnly(reviewOnly);
        QCOMPARE(names(ledger.matches(&snapshot)), expected);
    }

    // Two calls are easily confused here. selected gives the id that was clicked, if there still
    // is one, while selection gives the entry to inspect: the clicked one if it is among the
    // matches, otherwise the first row of the page shown.
    void ledgerSelectionFollowsClicksPagesAndFilters()
    {
        const auto snapshot = numbered(20);
        PluginLedger ledger;
        // Nothing is clicked, so the first row of the first page is inspected. The 20 entries make
        // pages 00 to 07, 08 to 15 and 16 to 19.
        QCOMPARE(ledger.selection(ledger.matches(&snapshot))->name, std::string("plugin00"));
        ledger.next(&snapshot);
        ledger.select(entry("plugin09").id());
        // A clicked entry stays inspected while the user pages away from it.
        ledger.next(&snapshot);
        QCOMPARE(ledger.page(), 2);
        // Moving forward has dropped the click on plugin09.
        QVERIFY(!ledger.selected());
        // The same id is chosen again while page index 2 is shown, although the entry belongs to
        // page index 1. selection looks through all matches, not just the visible rows, and so
        // still finds it.
        ledger.select(entry("plugin09").id());
        QCOMPARE(ledger.selection(ledger.matches(&snapshot))->name, std::string("plugin09"));
        // Previous clears it: the first row of the page is inspected.
        ledger.previous();
        QCOMPARE(ledger.selection(ledger.matches(&snapshot))->name, std::string("plugin08"));
        // Typing returns to the first page and clears the selection; setting the same text does not.
        ledger.next(&snapshot);
        ledger.select(entry("plugin17").id());
        // The return value tells whether the text changed. A real change resets both the page and
        // the click, since the old ones refer to a different list of matches.
        QVERIFY(ledger.setQuery(QStringLiteral("plugin1")));
        QCOMPARE(ledger.page(), 0);
        QVERIFY(!ledger.selected());
        ledger.select(entry("plugin12").id());
        // The same text again returns false and leaves the click alone, so a redraw that sets an
        // unchanged query does not lose the user's choice.
        QVERIFY(!ledger.setQuery(QStringLiteral("plugin1")));
        QVERIFY(ledger.selected());
        // A clicked entry the filters remove gives way to the first row of the page.
        QVERIFY(ledger.setReviewOnly(false) == false);
        ledger.setOwner(AgentRuntime::claude);
        // Chosen while "plugin1" still matches it; the narrower query that follows clears this
        // click, which is why it is set once more below.
        ledger.select(entry("plugin12").id());
        ledger.setQuery(QStringLiteral("plugin15"));
        // Selecting an id outside the matches is accepted and stored. plugin15 is the sole match
        // of the query, so it is inspected in place of plugin12.
        ledger.select(entry("plugin12").id());
        QCOMPARE(ledger.selection(ledger.matches(&snapshot))->name, std::string("plugin15"));
    }

    // Checks that the widgets follow the ledger through real clicks. The snapshot is given in the
    // setup, so the screen has its list at once and there is no scan to wait for.
    void ledgerViewDrawsRowsAndPagingBar()
    {
        FerrowindModel model(Testing::FakeDiscovery().function());
        auto view = screen(model, {.snapshot = numbered(9)});
        QVERIFY(view->ledgerView());
        QCOMPARE(view->ledgerView()->caption()->text(), QStringLiteral("9 plugins · grouped by owner and marketplace"));
        // Nine entries give eight rows on the first page and one on the second.
        QCOMPARE(view->ledgerView()->rows().size(), 8);
        QCOMPARE(view->ledgerView()->pageLabel()->text(), QStringLiteral("1 / 2"));
        QVERIFY(!view->ledgerView()->previousButton()->isEnabled());
        QVERIFY(view->ledgerView()->nextButton()->isEnabled());
        // The first row is highlighted while nothing has been clicked.
        QVERIFY(view->ledgerView()->rows().front()->isSelectedRow());
        // This pointer is used before the first click only. Paging redraws the list, so the later
        // lines ask the view for its rows again.
        PluginLedgerRow* row = view->ledgerView()->rows().front();
        QCOMPARE(row->accessibleName(), QStringLiteral("Inspect plugin00 for Claude"));
        // The entry has no skill names, no size and no enablement setting, which gives the zero
        // texts and the amber line about enablement.
        QCOMPARE(row->lines(),
            (QStringList {QStringLiteral("plugin00"), QStringLiteral("1 version"), QStringLiteral("Claude · market"),
                QStringLiteral("0 skill names · Zero KB"), QStringLiteral("Enablement unverified")}));
        QCOMPARE(textColour(row->settingLabel()), FerrowindTheme::amber());

        QTest::mouseClick(view->ledgerView()->nextButton(), Qt::LeftButton);
        QCOMPARE(view->ledgerView()->rows().size(), 1);
        QCOMPARE(view->ledgerView()->pageLabel()->text(), QStringLiteral("2 / 2"));
        QVERIFY(!view->ledgerView()->nextButton()->isEnabled());
        QTest::mouseClick(view->ledgerView()->rows().front(), Qt::LeftButton);
        // An id is made of owner, marketplace and name, here Claude:market:plugin08, so a freshly
        // built entry with the same three parts has the same id as the one in the list.
        QCOMPARE(view->ledger().selected(), std::optional(entry("plugin08").id()));
        QTest::mouseClick(view->ledgerView()->previousButton(), Qt::LeftButton);
        // Going back clears the click, so the highlight and the inspected entry both return to the
        // first row of the first page.
        QVERIFY(!view->ledger().selected());
        QCOMPARE(view->selection()->name, std::string("plugin00"));
        QVERIFY(view->ledgerView()->rows().front()->isSelectedRow());
    }

    // Builds one entry that fills all parts of the inspector and one that leaves them empty, and
    // compares the texts of each. The texts are checked as a list of whole labels, so a part of a
    // longer label does not count as a match.
    void inspectorShowsTheEntry()
    {
        PluginInventoryEntry shown = entry("fmt", AgentRuntime::claude, 0);
        shown.summary = "Formats code.";
        shown.registryVerified = true;
        // The two versions differ on purpose. The first has an incomplete size, a skill, a date
        // and a registration; the second has none of these. Each text about a version can then be
        // traced to one of them.
        shown.versions = {
            {.path = "/home/dev/.claude/plugins/cache/m/p/1.0",
                .version = "1.0",
                .bytes = 1'200'000,
                .sizeComplete = false,
                .skillNames = {"fmt"},
                .components = {"Hooks", "MCP"},
                .modified = ContextCore::referenceDate},
            {.path = "/home/dev/.claude/plugins/cache/m/p/0.9",
                .version = "0.9",
                .bytes = 10,
                .components = {"Agents", "MCP"}},
        };
        // Both registrations point at version 1.0, so 0.9 is the one version without a reference,
        // and the inspector counts 1.
        shown.registrations = {{.path = "/home/dev/.claude/plugins/cache/m/p/1.0", .scope = "managed"},
            {.path = "/home/dev/.claude/plugins/cache/m/p/1.0", .scope = "project", .project = "/home/dev/app"}};
        shown.preferences = {{.path = "/home/dev/.claude/settings.json", .enabled = false}};
        // One path lies below the home, one merely starts with the same letters and one lies
        // outside. Only the first may be shortened with a tilde.
        shown.localMatches = {"/home/dev/skills/a", "/home/devx/a", "/opt/x"};
        int managed = 0;
        PluginInspector inspector(shown, QStringLiteral("/home/dev"), [&](const PluginInventoryEntry&) { ++managed; });
        const QStringList texts = inspector.texts();
        // The sizes use decimal units: 1200000 bytes read 1.2 MB, with "At least" because the
        // first size is incomplete. The components of both versions are merged and sorted, so MCP
        // appears once in "Agents, Hooks, MCP".
        for (const QString& expected : {QStringLiteral("fmt"), QStringLiteral("Claude · market"),
                 QStringLiteral("Formats code."), QStringLiteral("1 version not referenced by the checked registry"),
                 QStringLiteral("Installation references checked against Claude’s local registry."),
                 QStringLiteral("Registered · Managed"), QStringLiteral("Registered · Project"),
                 QStringLiteral("~/app"), QStringLiteral("Explicitly disabled"),
                 QStringLiteral("~/.claude/settings.json"), QStringLiteral("Referenced by installation registry"),
                 QStringLiteral("Not referenced by checked registry · review with owner"),
                 QStringLiteral("At least 1.2 MB · 1 skill file"), QStringLiteral("10 bytes · 0 skill files"),
                 QStringLiteral("Folder modified Jan 1, 2001 · not last use"),
                 QStringLiteral("~/.claude/plugins/cache/m/p/1.0"), PluginCountCopy::capabilities(1),
                 QStringLiteral("Also found: Agents, Hooks, MCP"), QStringLiteral("~/skills/a"),
                 QStringLiteral("/home/devx/a"), QStringLiteral("/opt/x")})
            QVERIFY2(texts.contains(expected),
                qPrintable(expected + QStringLiteral(" in ") + texts.join(QStringLiteral(" | "))));
        // The second version has no date, so the line must appear once and not twice.
        QCOMPARE(texts.count(QStringLiteral("Folder modified Jan 1, 2001 · not last use")), 1);
        QVERIFY(!texts.contains(QStringLiteral("No verified installation scope.")));
        QCOMPARE(inspector.versionsGroup()->title(), QStringLiteral("Versions (2)"));
        QVERIFY(inspector.matchesGroup());
        QCOMPARE(inspector.matchesGroup()->title(), QStringLiteral("Matching local instructions (3)"));
        // The groups start closed, yet their contents were part of the texts above: the list does
        // not depend on what is unfolded.
        for (Disclosure* group : {inspector.accessGroup(), inspector.versionsGroup(), inspector.capabilitiesGroup()})
            QVERIFY(!group->isExpanded());
        QTest::mouseClick(inspector.manageButton(), Qt::LeftButton);
        QCOMPARE(managed, 1);

        // The path rows show the file manager's wording.
        PluginPathRow* row = nullptr;
        // Picks the row of the project registration by its full path. The displayed text would not
        // do, since the row shows the shortened form ~/app.
        for (PluginPathRow* candidate : inspector.findChildren<PluginPathRow*>())
            if (candidate->path() == QStringLiteral("/home/dev/app"))
                row = candidate;
        QVERIFY(row);
        QCOMPARE(row->revealButton()->toolTip(), QStringLiteral("Show in File Manager"));
        // The accessible name uses the last part of the path, so a screen reader can tell the many
        // similar buttons apart.
        QCOMPARE(row->revealButton()->accessibleName(), QStringLiteral("Show app in File Manager"));

        // An entry with nothing registered, set or matched, and not checked against the registry.
        PluginInventoryEntry bare = entry("bare", AgentRuntime::codex, 1);
        // An empty callback is enough here because this inspector's button is not clicked.
        PluginInspector plain(bare, QStringLiteral("/home/dev"), {});
        const QStringList plainTexts = plain.texts();
        for (const QString& expected : {QStringLiteral("No verified installation scope."),
                 QStringLiteral("No supported explicit enablement setting found in the checked files."),
                 QStringLiteral("Current installation is not verified. Cached versions alone cannot establish it."),
                 QStringLiteral("Installation reference unverified"), QStringLiteral("Zero KB · 0 skill files"),
                 PluginCountCopy::capabilities(0),
                 QStringLiteral("No skill files discovered. This plugin may provide tools or other capabilities.")})
            QVERIFY2(plainTexts.contains(expected), qPrintable(expected));
        // With no matching instructions the group is left out altogether, so the accessor returns
        // null and not an empty group.
        QVERIFY(!plain.matchesGroup());
        // Neither line may appear in an empty form: the entry has no components, and its version
        // has no date.
        QVERIFY(std::ranges::none_of(plainTexts, [](const QString& text) {
            return text.startsWith(QStringLiteral("Also found")) || text.startsWith(QStringLiteral("Folder modified"));
        }));
        // The summary line is left out when empty: the owner line is followed by the divider.
        QCOMPARE(plainTexts.mid(0, 3),
            (QStringList {QStringLiteral("bare"), QStringLiteral("Codex · market"),
                QStringLiteral("Check whether this plugin is enabled")}));
    }

    // Shortening applies when the path begins with the home followed by a slash. The rows cover
    // the ways in which a plain text search for the home would go wrong.
    void pathRowsAbbreviateOnlyALeadingHome_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("shown");
        QTest::newRow("below home") << QStringLiteral("/home/dev/.claude/plugins/cache/m/p/1.0")
                                    << QStringLiteral("/home/dev") << QStringLiteral("~/.claude/plugins/cache/m/p/1.0");
        QTest::newRow("longer name") << QStringLiteral("/home/devx/a") << QStringLiteral("/home/dev")
                                     << QStringLiteral("/home/devx/a");
        QTest::newRow("outside") << QStringLiteral("/opt/x") << QStringLiteral("/home/dev") << QStringLiteral("/opt/x");
        // The home folder itself has nothing after it to shorten, so it stays as it is and does
        // not become a bare tilde.
        QTest::newRow("home itself") << QStringLiteral("/home/dev") << QStringLiteral("/home/dev")
                                     << QStringLiteral("/home/dev");
        QTest::newRow("home inside") << QStringLiteral("/srv/home/dev/x") << QStringLiteral("/home/dev")
                                     << QStringLiteral("/srv/home/dev/x");
        // The home may end in a slash. Only the leading occurrence is replaced, so the second
        // /home/dev survives inside the result.
        QTest::newRow("home twice") << QStringLiteral("/home/dev/home/dev/x") << QStringLiteral("/home/dev/")
                                    << QStringLiteral("~/home/dev/x");
        // With the root as home, any absolute path would begin with it; the path is left
        // unshortened.
        QTest::newRow("root home") << QStringLiteral("/x") << QStringLiteral("/") << QStringLiteral("/x");
    }

    void pathRowsAbbreviateOnlyALeadingHome()
    {
        QFETCH(QString, path);
        QFETCH(QString, home);
        QFETCH(QString, shown);
        QCOMPARE(PluginPathRow::abbreviated(path, home), shown);
        PluginPathRow row(path, home);
        QCOMPARE(row.displayText(), shown);
        // The label may hold zero-width spaces, at which a long path can break over lines. They
        // are invisible but would make the comparison fail, so they are taken out of the copy
        // first.
        QCOMPARE(row.label()->text().remove(QChar(0x200B)), shown);
    }

    // Tests the verdict without running anything. It takes the snapshot after the action, the
    // entry from before it, the plan, the id of the chosen registration and the home, and answers
    // whether the snapshot proves the requested state. Missing evidence has to count as no, which
    // is what the negative cases check.
    void verdicts()
    {
        const fs::path homeFolder = home->path();
        const std::string homeText = homeFolder.string();
        PluginInventoryEntry claude = entry("fmt");
        claude.registryVerified = true;
        // Both registrations share one cached version and differ by scope, so removing one leaves
        // the plugin installed through the other.
        const PluginRegistration user {.path = claude.versions[0].path, .scope = "user"};
        const PluginRegistration project {.path = claude.versions[0].path, .scope = "project", .project = "/work/app"};
        claude.registrations = {user, project};
        PluginActionPlan uninstall {.owner = AgentRuntime::claude, .action = PluginAction::uninstall, .scope = "user"};
        // Returns a copy of the entry that has just the registrations passed in, that is, those
        // left over after the action.
        const auto without = [&](std::vector<PluginRegistration> left) {
            auto changed = claude;
            changed.registrations = std::move(left);
            return changed;
        };
        using PluginActionVerdict::verified;
        QVERIFY(verified(snapshotOf({without({project})}), claude, uninstall, user.id(), homeFolder));
        // The chosen registration is still there, so the uninstall is not proved.
        QVERIFY(!verified(snapshotOf({claude}), claude, uninstall, user.id(), homeFolder));
        // The registration is missing here too, but the registry was not checked, so its absence
        // proves nothing.
        auto unverified = without({project});
        unverified.registryVerified = false;
        QVERIFY(!verified(snapshotOf({unverified}), claude, uninstall, user.id(), homeFolder));
        // Gone after removing its last registration: verified when the rescan is whole and read the
        // registry.
        QVERIFY(verified(snapshotOf({}), claude, uninstall, user.id(), homeFolder));
        // A scan that stopped at its limit may have missed the plugin. The empty list is then no
        // proof of removal.
        PluginInventorySnapshot partial;
        partial.notes = {std::string(ContextCore::PluginInventory::scanLimitNote)};
        QVERIFY(!verified(partial, claude, uninstall, user.id(), homeFolder));
        // The same holds when the registry could not be read, because a Claude registration is
        // known from the registry alone.
        PluginInventorySnapshot noRegistry;
        noRegistry.notes = {std::string(ContextCore::PluginInventory::registryNote)};
        QVERIFY(!verified(noRegistry, claude, uninstall, user.id(), homeFolder));

        const PluginInventoryEntry codex = entry("fmt", AgentRuntime::codex);
        PluginActionPlan remove {.owner = AgentRuntime::codex, .action = PluginAction::uninstall, .scope = "user"};
        // The rescan still contains a plugin with the same name and marketplace, but of the other
        // owner. It must not be taken for the Codex one, which is gone.
        QVERIFY(verified(snapshotOf({claude}), codex, remove, {}, homeFolder));
        // Claude's registry has no bearing on a Codex plugin, so the note that blocked the verdict
        // above does not block this one. The scan limit in the next line still does.
        QVERIFY(verified(noRegistry, codex, remove, {}, homeFolder));
        QVERIFY(!verified(partial, codex, remove, {}, homeFolder));
        QVERIFY(!verified(snapshotOf({codex}), codex, remove, {}, homeFolder));

        // Enable of a project registration: exactly that folder's .claude/settings.json, enabled.
        const fs::path app = home->mkdir("work/app");
        // The working directory decides which folder's settings file is consulted, and the scope
        // decides which file name within it.
        PluginActionPlan enable {.owner = AgentRuntime::claude,
            .action = PluginAction::enable,
            .scope = "project",
            .workingDirectory = app.string()};
        // Gives the rescan a single setting, so each case below differs by one thing: the file it
        // was found in or its value.
        const auto withPreference = [&](std::string path, bool enabled) {
            auto changed = claude;
            changed.preferences = {{.path = std::move(path), .enabled = enabled}};
            return snapshotOf({changed});
        };
        const std::string projectSettings = (app / ".claude/settings.json").string();
        QVERIFY(verified(withPreference(projectSettings, true), claude, enable, project.id(), homeFolder));
        QVERIFY(!verified(withPreference(projectSettings, false), claude, enable, project.id(), homeFolder));
        // The right value in the wrong file. settings.local.json belongs to the local scope, so it
        // cannot prove a change made in the project scope.
        QVERIFY(!verified(withPreference((app / ".claude/settings.local.json").string(), true), claude, enable,
            project.id(), homeFolder));
        // This spelling leads to the same kind of file, but the paths are compared as written. The
        // extra ./ makes it a different text and the verdict a no.
        QVERIFY(!verified(withPreference(homeText + "/work/./app/.claude/settings.json", true), claude, enable,
            project.id(), homeFolder));
        // With the scope changed to local, the file refused two cases earlier becomes the one that
        // is looked for.
        enable.scope = "local";
        QVERIFY(verified(withPreference((app / ".claude/settings.local.json").string(), true), claude, enable,
            project.id(), homeFolder));
        // For the user scope the working directory is the home itself, so the setting has to come
        // from the home's own .claude/settings.json.
        PluginActionPlan disable {.owner = AgentRuntime::claude,
            .action = PluginAction::disable,
            .scope = "user",
            .workingDirectory = homeText};
        QVERIFY(verified(
            withPreference(homeText + "/.claude/settings.json", false), claude, disable, user.id(), homeFolder));
        // An entry that has vanished has no setting to read. That proves an uninstall in the cases
        // above, but not a disable.
        QVERIFY(!verified(snapshotOf({}), claude, disable, user.id(), homeFolder));

        QCOMPARE(PluginActionVerdict::resultText("Owner command completed · rescan required", true),
            QStringLiteral("Owner command completed · rescan required\nVerified: the requested local state is present "
                           "after rescan."));
        QCOMPARE(PluginActionVerdict::resultText("S", false),
            QStringLiteral("S\nThe requested state is not verified. Review current evidence before retrying."));
    }

    // Applies the verdict to a home reached through a symbolic link. Paths are compared as text,
    // so a settings path built from the link would differ from the one in the scan although both
    // name one file.
    void aLinkedHomeVerifiesAsTheScanSpellsIt()
    {
        // The scan names files through the resolved home; the verdict must spell them the same way.
        const fs::path real = home->mkdir("real");
        // The link and its target both lie inside the fixture home, and the files are written
        // through the target.
        const fs::path linked = home->symlink("linked", real);
        home->write("real/.claude/plugins/cache/tools/fmt/1.0/README.md", "fmt");
        // The registry names the resolved path of the version.
        home->write("real/.claude/plugins/installed_plugins.json",
            fmt::format(R"({{"version":2,"plugins":{{"fmt@tools":[{{"installPath":"{}","scope":"user"}}]}}}})",
                (real / ".claude/plugins/cache/tools/fmt/1.0").string()));
        home->write("real/.claude/settings.json", R"({"enabledPlugins":{"fmt@tools":false}})");
        const auto rescan = ContextCore::PluginInventory::scan(linked, std::nullopt, {});
        QVERIFY(rescan);
        QCOMPARE(rescan->entries.size(), std::size_t(1));
        const auto& found = rescan->entries.front();
        // The plan keeps the linked spelling, as it would when the user's home is a link. The
        // resolving has to happen in the verdict.
        PluginActionPlan disable {.owner = AgentRuntime::claude,
            .action = PluginAction::disable,
            .scope = "user",
            .workingDirectory = linked.string()};
        // Checks the spelling by itself first. If the next line alone failed, it would not show
        // whether the path or the value was the cause.
        QCOMPARE(PluginActionVerdict::settingsFile(disable, linked), (real / ".claude/settings.json").string());
        QVERIFY(PluginActionVerdict::verified(*rescan, found, disable, found.registrations.front().id(), linked));
    }

    // Each sheet lives in a block of its own and scans again, because the registry is rewritten
    // between the blocks and a sheet keeps the entry it was given.
    void sheetChoicesFollowOwnerAndRegistrations()
    {
        // One user registration: preselected, previewable at once.
        writeClaudePlugin(userRegistration());
        {
            PluginActionSheet sheet(*jobs, scanned("Claude:tools:fmt"), manager(), home->path(), {});
            // A Claude sheet starts with Disable, the first of its three choices.
            QVERIFY(sheet.action() == PluginAction::disable);
            QCOMPARE(sheet.actionChoices(),
                (QStringList {QStringLiteral("Disable"), QStringLiteral("Enable"), QStringLiteral("Uninstall")}));
            // The first choice is a heading and not a registration. The sheet nevertheless starts
            // on the user installation when that is the only one.
            QCOMPARE(sheet.registrationChoices(),
                (QStringList {QStringLiteral("Select a scope"), QStringLiteral("User installation")}));
            QVERIFY(!sheet.registrationID().empty());
            QVERIFY(sheet.previewButton()->isEnabled());
            QCOMPARE(sheet.instructions(), PluginActionSheet::claudeInstructions());
            QCOMPARE(sheet.instructions().scheme(), QStringLiteral("https"));
        }
        // Two: "Select a scope" until one is picked.
        const fs::path app = home->mkdir("work/app");
        // The second record adds a project registration in a folder that exists. The helper writes
        // both into the same registry list, joined by the comma.
        writeClaudePlugin(userRegistration() + ","
            + fmt::format(
                R"({{"installPath":"{}","scope":"project","projectPath":"{}"}})", version.string(), app.string()));
        {
            PluginActionSheet sheet(*jobs, scanned("Claude:tools:fmt"), manager(), home->path(), {});
            // With two candidates the sheet must not guess, since a command sent to the wrong
            // scope would change another installation. The id stays empty and preview is blocked.
            QVERIFY(sheet.registrationID().empty());
            QCOMPARE(sheet.registrationChoices(),
                (QStringList {QStringLiteral("Select a scope"), QStringLiteral("User installation"),
                    QStringLiteral("project · ") + QString::fromStdString(app.string())}));
            QVERIFY(!sheet.previewButton()->isEnabled());
            // The last registration is the project one, in the order the choices were listed
            // above.
            sheet.setRegistrationID(sheet.registrations().back().id());
            QVERIFY(sheet.previewButton()->isEnabled());
        }
        // Managed only: nothing to pick, the amber notice.
        writeClaudePlugin(fmt::format(R"({{"installPath":"{}","scope":"managed"}})", version.string()));
        {
            PluginActionSheet sheet(*jobs, scanned("Claude:tools:fmt"), manager(), home->path(), {});
            // A managed registration is left out of the choices, so just the heading remains and
            // the sheet can preview nothing.
            QCOMPARE(sheet.registrationChoices(), QStringList {QStringLiteral("Select a scope")});
            QVERIFY(!sheet.previewButton()->isEnabled());
            auto* notice = sheet.findChild<QLabel*>(QStringLiteral("ownerNotice"));
            QVERIFY(notice);
            QCOMPARE(notice->text(),
                QStringLiteral("No supported registration verified. Use Claude’s /plugin manager to resolve "
                               "installation first."));
            QCOMPARE(textColour(notice), FerrowindTheme::amber());
            // Called past the disabled button. preview has to refuse by itself when no
            // registration is chosen, so there is no plan afterwards.
            sheet.preview();
            QVERIFY(!sheet.plan());
        }
        // Codex: uninstall only, no registration picker.
        PluginActionSheet codex(*jobs, entry("fmt", AgentRuntime::codex), manager(), home->path(), {});
        // Codex allows removal alone, so the sheet starts there and needs no scope to enable the
        // preview. The entry can be hand-made because nothing is applied.
        QVERIFY(codex.action() == PluginAction::uninstall);
        QCOMPARE(codex.actionChoices(), QStringList {QStringLiteral("Uninstall")});
        QVERIFY(codex.registrationChoices().isEmpty());
        QVERIFY(codex.previewButton()->isEnabled());
        QCOMPARE(codex.findChild<QLabel*>(QStringLiteral("ownerNotice"))->text(),
            QStringLiteral("Codex removal deletes the local cache. Enable/disable is available in Codex's own plugin "
                           "settings; this CLI does not expose it."));
        QCOMPARE(codex.instructions(), PluginActionSheet::codexInstructions());
        // Asking for an action the owner does not offer is ignored, and the sheet stays with
        // Uninstall.
        codex.setAction(PluginAction::disable);
        QVERIFY(codex.action() == PluginAction::uninstall);
        QVERIFY(!QuillonUI::Testing::saveSnapshot(&codex, QStringLiteral("plugin-sheet-codex"), 650, 520).isEmpty());
    }

    // Follows one action from choice to plan to result and then into the history. The steps have
    // to come in this order: apply needs the plan that preview produces in the background, and the
    // history needs the receipt that the command leaves.
    void sheetDisablesThroughTheOwnerAndVerifies()
    {
        writeClaudePlugin(userRegistration());
        // Set before apply, because the fake owner inherits the environment as it is when it
        // starts.
        qputenv("FAKE_OWNER_MODE", "enable:false");
        int changed = 0;
        // One manager serves both the action sheet and the history sheet further down.
        auto shared = manager();
        PluginActionSheet sheet(*jobs, scanned("Claude:tools:fmt"), shared, home->path(), [&] { ++changed; });
        QuillonUI::Testing::showOffscreen(&sheet, 650, 520);
        QVERIFY(!QuillonUI::Testing::saveSnapshot(&sheet, QStringLiteral("plugin-sheet-choice"), 650, 520).isEmpty());

        sheet.preview();
        // The plan arrives from background work, so it is waited for. Reading it straight after
        // preview would find nothing.
        QTRY_VERIFY_WITH_TIMEOUT(sheet.plan().has_value(), 30000);
        QVERIFY(!sheet.failure());
        QCOMPARE(
            sheet.findChild<QLabel*>(QStringLiteral("planHeading"))->text(), QStringLiteral("Disable · user scope"));
        // The preview shows the full path of the tool in the fixture home and the exact arguments.
        // The record read at the end shows that the same arguments were really used.
        QCOMPARE(sheet.findChild<QLabel*>(QStringLiteral("command"))->text(),
            homePath() + QStringLiteral("/.local/bin/claude plugin disable fmt@tools --scope user --json"));
        QCOMPARE(sheet.applyButton()->text(), QStringLiteral("Apply disable"));
        QVERIFY(!QuillonUI::Testing::saveSnapshot(&sheet, QStringLiteral("plugin-sheet-plan"), 650, 520).isEmpty());

        // Taken before apply so that the count can be compared as a difference: one more while the
        // command runs, and the same as before when it is over.
        const auto before = ContextUpdateActivity::operations();
        // Called directly (the end-to-end test clicks): no event runs before the busy state is read.
        QVERIFY(sheet.applyButton()->isEnabled());
        sheet.apply();
        QVERIFY(sheet.isBusy());
        QCOMPARE(ContextUpdateActivity::operations(), before + 1);
        QVERIFY(!sheet.doneButton()->isEnabled());
        // Both buttons are locked while the command runs, so it can be neither started twice nor
        // left through Done.
        QVERIFY(!sheet.applyButton()->isEnabled());
        QVERIFY(sheet.texts().contains(QStringLiteral("Running owner action and checking local evidence…")));
        // While busy the sheet cannot be dismissed.
        sheet.reject();
        // The rejection was ignored, so the running action keeps its sheet until there is a result
        // to show.
        QVERIFY(sheet.isVisible());

        QTRY_VERIFY_WITH_TIMEOUT(sheet.result().has_value(), 60000);
        // Two parts joined by a line break: the status of the command, and the verdict from the
        // rescan. A command that ended well would not be enough for the second.
        QCOMPARE(*sheet.result(),
            QStringLiteral("Owner command completed · rescan required\nVerified: the requested local state is present "
                           "after rescan."));
        QCOMPARE(ContextUpdateActivity::operations(), before);
        // The owner of the sheet is told once, which lets it scan again.
        QCOMPARE(changed, 1);
        QVERIFY(!sheet.isBusy());
        QVERIFY(!sheet.failure());
        QCOMPARE(textColour(sheet.findChild<QLabel*>(QStringLiteral("result"))), FerrowindTheme::mint());
        // After a result there is nothing left to preview or apply. The accessors return null for
        // those buttons, so callers must check before they use them.
        QVERIFY(!sheet.previewButton() && !sheet.applyButton());
        QVERIFY(sheet.doneButton()->isEnabled());
        QVERIFY(!QuillonUI::Testing::saveSnapshot(&sheet, QStringLiteral("plugin-sheet-result"), 650, 520).isEmpty());
        // The owner ran with the previewed command in the home folder, and really changed the setting.
        const QString record = QString::fromStdString(ContextCore::Testing::readFile(ownerRecord.toStdString()));
        // The owner writes one argument to a line, so this text proves their order as well as
        // their presence.
        QVERIFY(record.contains(QStringLiteral("arg=disable\narg=fmt@tools\narg=--scope\narg=user\narg=--json\n")));
        QVERIFY(QString::fromStdString(ContextCore::Testing::readFile(*home / ".claude/settings.json"))
                    .contains(QStringLiteral("false")));

        // The history lists the receipt with the verdict the manager appended.
        PluginHistorySheet history(*jobs, shared);
        // The receipts are loaded in the background, and the list stays empty until then.
        QTRY_VERIFY_WITH_TIMEOUT(history.isLoaded(), 30000);
        QCOMPARE(history.receipts().size(), std::size_t(1));
        const QStringList texts = history.texts();
        // One receipt gives five texts: the action, then owner with scope and time, the working
        // folder, the status, and a dash.
        QCOMPARE(texts.size(), 5);
        QCOMPARE(texts[0], QStringLiteral("Disable fmt@tools"));
        // The time of the receipt is the moment of the run, so the expected text is built from the
        // receipt itself in the short format of the current locale.
        QCOMPARE(texts[1],
            QStringLiteral("Claude · user · ")
                + QLocale().toString(
                    QDateTime::fromMSecsSinceEpoch(std::chrono::duration_cast<std::chrono::milliseconds>(
                        history.receipts()[0].date.time_since_epoch())
                                                       .count()),
                    QLocale::ShortFormat));
        QCOMPARE(texts[2], homePath());
        // Only the end is compared: the verdict is appended to the status the command already had.
        QVERIFY2(texts[3].endsWith(QStringLiteral(" · requested local state verified")), qPrintable(texts[3]));
        QCOMPARE(texts[4], QStringLiteral("—"));
        QuillonUI::Testing::showOffscreen(&history, 650, 500);
        QVERIFY(!QuillonUI::Testing::saveSnapshot(&history, QStringLiteral("plugin-history"), 650, 500).isEmpty());
        // The receipt is stored under XDG_DATA_HOME.
        QVERIFY(fs::is_directory(*home / "data/Ferrowind/PluginHistory"));
    }

    // Writes three receipts by hand, oldest first, under random file names. Neither the names nor
    // the order of writing can then produce the expected order; it has to come from the dates.
    void theHistoryListsReceiptsNewestFirst()
    {
        const fs::path storage = ContextCore::supportFolder(home->path()) / "PluginHistory";
        fs::create_directories(storage);
        fs::permissions(storage, fs::perms::owner_all);
        // Day 2 gets another action, so the middle receipt can be told from its neighbours by more
        // than its number.
        for (int day = 1; day <= 3; ++day) {
            const ContextCore::PluginActionReceipt receipt {.id = ContextCore::UUID::random(),
                .pluginKey = fmt::format("p{}@m", day),
                .owner = "Claude",
                .action = day == 2 ? "Uninstall" : "Disable",
                .scope = "user",
                .workingDirectory = home->path().string(),
                .date = ContextCore::referenceDate + std::chrono::days(day),
                .status = "Owner command completed · rescan required · requested local state verified"};
            // Encoded with the product's own function, so the files have the form the history
            // reads.
            const auto text = ContextCore::encodeReceipt(receipt);
            QVERIFY(text);
            // The file name is the receipt's own id, matching the id inside it.
            home->write(fmt::format("data/Ferrowind/PluginHistory/{}.json", receipt.id.uuidString()), *text);
        }
        PluginHistorySheet history(*jobs, manager());
        QuillonUI::Testing::showOffscreen(&history, 650, 500);
        QTRY_VERIFY_WITH_TIMEOUT(history.isLoaded(), 30000);
        const QStringList texts = history.texts();
        // Three receipts with five texts each. The titles therefore stand at 0, 5 and 10, and the
        // dashes at 4, 9 and 14.
        QCOMPARE(texts.size(), 15);
        QCOMPARE(texts[0], QStringLiteral("Disable p3@m"));
        QCOMPARE(texts[5], QStringLiteral("Uninstall p2@m"));
        QCOMPARE(texts[10], QStringLiteral("Disable p1@m"));
        // The reference date is the start of 1 January 2001 and p1 lies one day later, which gives
        // 1/2/01. The text has this form with US date formats and a clock on UTC.
        QCOMPARE(texts[11], QStringLiteral("Claude · user · 1/2/01 12:00 AM"));
        for (int index : {4, 9, 14})
            QCOMPARE(texts[index], QStringLiteral("—"));
        // The list scrolls; no entry is squeezed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The deferred deletions are sent first, so that labels replaced after loading are gone.
        // The layout then has to settle before heights are compared.
        QCoreApplication::processEvents();
        QVERIFY(
            !QuillonUI::Testing::saveSnapshot(&history, QStringLiteral("plugin-history-three"), 650, 500).isEmpty());
        // A label that wraps needs more height the narrower it is. A height below heightForWidth
        // would mean that its text is cut off.
        for (QLabel* label : history.findChild<QWidget*>(QStringLiteral("sheetContent"))->findChildren<QLabel*>())
            QVERIFY2(label->height() >= label->heightForWidth(label->width()),
                qPrintable(QStringLiteral("%1: %2 < %3 at %4")
                               .arg(label->text())
                               .arg(label->height())
                               .arg(label->heightForWidth(label->width()))
                               .arg(label->width())));
    }

    // One bad receipt makes the whole load fail, and the sheet must say so instead of looking
    // merely empty.
    void anUnreadableHistoryShowsItsFailure()
    {
        const fs::path storage = ContextCore::supportFolder(home->path()) / "PluginHistory";
        fs::create_directories(storage);
        fs::permissions(storage, fs::perms::owner_all);
        // The name is a well-formed UUID, so the file is taken for a receipt and the failure comes
        // from its content.
        home->write("data/Ferrowind/PluginHistory/6F9619FF-8B86-D011-B42D-00CF4FC964FF.json", "not json");
        PluginHistorySheet history(*jobs, manager());
        // Loading also counts as finished when it failed. Waiting for receipts instead would run
        // into the time-out.
        QTRY_VERIFY_WITH_TIMEOUT(history.isLoaded(), 30000);
        QVERIFY(history.failure());
        const QStringList texts = history.texts();
        // The failure stands below the text for an empty history, so there are two texts and no
        // receipt.
        QCOMPARE(texts.size(), 2);
        QCOMPARE(texts[0], QStringLiteral("No plugin actions yet."));
        QCOMPARE(texts[1], *history.failure());
        QVERIFY(texts[1].startsWith(QStringLiteral("The plugin receipt ")));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The failure is the last label. Labels still waiting for deletion would also be found
        // here, which is why their events are sent first.
        const auto labels = history.findChild<QWidget*>(QStringLiteral("sheetContent"))->findChildren<QLabel*>();
        QCOMPARE(textColour(labels.back()), FerrowindTheme::amber());
    }

    // A command that fails still ends in a result and not in a failure: it did run, and the
    // receipt and the verdict tell how it went.
    void aFailedOwnerCommandIsAmberAndNotVerified()
    {
        writeClaudePlugin(userRegistration());
        // The owner exits with status 1 and the plugin stays enabled, so the rescan cannot find
        // the disabled state either.
        qputenv("FAKE_OWNER_MODE", "exit:1");
        int changed = 0;
        PluginActionSheet sheet(*jobs, scanned("Claude:tools:fmt"), manager(), home->path(), [&] { ++changed; });
        sheet.preview();
        QTRY_VERIFY_WITH_TIMEOUT(sheet.plan().has_value(), 30000);
        const auto before = ContextUpdateActivity::operations();
        sheet.apply();
        QTRY_VERIFY_WITH_TIMEOUT(sheet.result().has_value(), 60000);
        // The exit status appears in the first part, and the second comes from the rescan.
        QCOMPARE(*sheet.result(),
            QStringLiteral("Owner command failed (exit 1) · recheck before retrying\nThe requested state is not "
                           "verified. Review current evidence before retrying."));
        QCOMPARE(textColour(sheet.findChild<QLabel*>(QStringLiteral("result"))), FerrowindTheme::amber());
        QCOMPARE(ContextUpdateActivity::operations(), before);
        // The callback also comes after a failed command, because the command may have changed
        // something before it failed.
        QCOMPARE(changed, 1);
        QuillonUI::Testing::showOffscreen(&sheet, 650, 520);
        QVERIFY(!QuillonUI::Testing::saveSnapshot(&sheet, QStringLiteral("plugin-sheet-failed"), 650, 520).isEmpty());
    }

    // Covers the two ways of getting no result: apply refuses because the evidence moved, and
    // preview fails because the tool is missing. Both lead back to the choice with a failure text,
    // while a command that ran leads to the result.
    void aRefusedApplyReturnsToTheChoice()
    {
        writeClaudePlugin(userRegistration());
        int changed = 0;
        PluginActionSheet sheet(*jobs, scanned("Claude:tools:fmt"), manager(), home->path(), [&] { ++changed; });
        sheet.preview();
        QTRY_VERIFY_WITH_TIMEOUT(sheet.plan().has_value(), 30000);
        // The evidence changes after the preview: apply refuses, the plan is dropped.
        home->write(".claude/settings.json", R"({"enabledPlugins":{"fmt@tools":false}})");
        sheet.apply();
        // apply marks the sheet busy before it returns, so waiting for the end of that state
        // cannot pass too early.
        QTRY_VERIFY_WITH_TIMEOUT(!sheet.isBusy(), 60000);
        QCOMPARE(*sheet.failure(),
            QStringLiteral("Plugin evidence changed since preview. Recheck and review the action again."));
        // The plan described the earlier state and must not be applied again. The user needs a new
        // preview.
        QVERIFY(!sheet.plan());
        QVERIFY(!sheet.result());
        QVERIFY(sheet.previewButton());
        // The refused attempt reports a change too, so that the screen behind it can pick up the
        // evidence that caused the refusal.
        QCOMPARE(changed, 1);
        // No operation is left counted, although no command was run.
        QCOMPARE(ContextUpdateActivity::operations(), std::int64_t(0));
        QCOMPARE(textColour(sheet.findChild<QLabel*>(QStringLiteral("failure"))), FerrowindTheme::amber());
        // A failed preview keeps the choice.
        fs::remove(*home / ".local/bin/claude");
        // The text is part of the condition. The failure of the refused apply may still be set,
        // and a test for just any failure would then pass on the old one.
        sheet.preview();
        QTRY_VERIFY_WITH_TIMEOUT(sheet.failure()
                && sheet.failure()->startsWith(QStringLiteral("Claude's command-line manager is not installed")),
            30000);
        QVERIFY(!sheet.plan());
    }

    // Closing the sheet and the screen must not stop a command that already runs, nor lose its
    // receipt. The slow owner leaves enough time to destroy both while it works.
    void theCommandOutlivesTheSheetAndTheScreen()
    {
        writeClaudePlugin(userRegistration());
        // An owner that takes a moment, then writes the setting, so the sheet and screen can go first.
        const fs::path fake = *home / ".local/bin/real-owner";
        // The program moves aside to a second name and a script takes its place. The script waits
        // a second and then hands all arguments on, so the real work happens after the screen is
        // gone.
        fs::copy_file(*home / ".local/bin/claude", fake);
        fs::remove(*home / ".local/bin/claude");
        // exec replaces the shell with the program, so its exit status is the one the caller gets.
        // The quoted "$@" keeps each argument whole.
        home->writeScript(".local/bin/claude", fmt::format("sleep 1\nexec '{}' \"$@\"", fake.string()));
        qputenv("FAKE_OWNER_MODE", "enable:false");
        FerrowindModel model(Testing::FakeDiscovery().function());
        auto view = screen(model);
        waitForScan(*view);
        QVERIFY(view->inspector());
        QTest::mouseClick(view->inspector()->manageButton(), Qt::LeftButton);
        QTRY_VERIFY(view->actionSheet());
        // A QPointer turns null when its object is destroyed, which is how the end of the sheet is
        // seen below. A plain pointer could not tell.
        QPointer<PluginActionSheet> sheet = view->actionSheet();
        // The screen remembers which entry is being managed for as long as the sheet is open.
        QVERIFY(view->manage());
        sheet->preview();
        QTRY_VERIFY_WITH_TIMEOUT(sheet->plan().has_value(), 30000);
        sheet->apply();
        // The command has started, and one second of waiting lies ahead of it.
        QCOMPARE(ContextUpdateActivity::operations(), std::int64_t(1));
        // The mode is left: the screen goes, and its sheet with it.
        view.reset();
        // The wait allows for a deletion that is carried out by a later event.
        QTRY_VERIFY(!sheet);
        // The counter belongs to the process and not to the sheet, so it can still be followed
        // after both windows are gone.
        QTRY_COMPARE_WITH_TIMEOUT(ContextUpdateActivity::operations(), std::int64_t(0), 30000);
        // The receipt still gets its final status and the verdict of the rescan.
        const auto history = manager()->history();
        QVERIFY(history);
        // Each attempt reads the history anew from the disk, so the test sees the verdict as soon
        // as it is written. The newest receipt is at the front.
        QTRY_VERIFY_WITH_TIMEOUT(
            manager()->history()->front().status.ends_with(" · requested local state verified"), 30000);
    }

    // Takes a screen through its first scan, a recheck without changes and one with a change. The
    // revision counts the rechecks: 0 after the first scan, then 1 and 2.
    void screenScansSummarisesAndRechecks()
    {
        writeClaudePlugin(userRegistration());
        FerrowindModel model(Testing::FakeDiscovery().function());
        auto view = screen(model);
        waitForScan(*view);
        QVERIFY(!view->progressRow()->isVisibleTo(view.get()));
        // The notice compares two scans. After the first one there is nothing to compare with, so
        // it stays empty.
        QVERIFY(!view->notice());
        QVERIFY(!view->noticeLabel()->isVisibleTo(view.get()));
        QCOMPARE(view->summaryLabel()->text(), QStringLiteral("1 plugin found · 1 cached version"));
        QCOMPARE(view->referencesLabel()->text(),
            QStringLiteral("0 plugins have multiple versions · 0 versions are not referenced by the checked Claude "
                           "registry"));
        // The scan was complete, so the line about partial results is hidden.
        QVERIFY(!view->partialLabel()->isVisibleTo(view.get()));
        QCOMPARE(view->scopeLabel()->text(), QStringLiteral("User settings"));
        QVERIFY(view->coverageGroup()->isVisibleTo(view.get()));
        // Nothing was clicked; the first and only entry is inspected by default.
        QCOMPARE(view->selection()->id(), std::string("Claude:tools:fmt"));
        QVERIFY(!QuillonUI::Testing::saveSnapshot(view.get(), QStringLiteral("plugins-wide"), 1180, 900).isEmpty());

        // Called directly, so no event is processed before the state is read: while it rechecks,
        // the old results stay and Recheck waits.
        view->recheck();
        // The revision rises at once and not when the scan ends, so it counts attempts and not
        // results.
        QCOMPARE(view->revision(), 1);
        QVERIFY(view->isLoading());
        QVERIFY(view->progressRow()->isVisibleTo(view.get()));
        // The button is locked while the scan runs, so a second click cannot start another one
        // beside it.
        QVERIFY(!view->recheckButton()->isEnabled());
        QVERIFY(view->summaryLabel()->isVisibleTo(view.get()));
        QCOMPARE(view->ledgerView()->rows().size(), 1);
        waitForScan(*view);
        // The rescan produced equal evidence. A notice is shown all the same, so that the user can
        // see that the recheck took place.
        QCOMPARE(*view->notice(), QStringLiteral("Rechecked. No changes detected in the inspected plugin evidence."));
        QCOMPARE(textColour(view->noticeLabel()), FerrowindTheme::mint());

        // A cached version that grew: the evidence changed.
        home->write(".claude/plugins/cache/tools/fmt/1.0/extra.md", "more bytes");
        // Clicked this time, to check that the button leads to the same steps as the direct call
        // above.
        QTest::mouseClick(view->recheckButton(), Qt::LeftButton);
        QCOMPARE(view->revision(), 2);
        waitForScan(*view);
        QCOMPARE(*view->notice(),
            QStringLiteral("Rechecked. Plugin evidence changed; the list now shows the current snapshot."));
    }

    // A Claude Code session that starts or ends adds or removes its markers in the cached version
    // folder, which moves the folder's date: no evidence change. A file replaced by one of the same
    // size is one.
    void sessionsComingAndGoingAreNoEvidenceChange()
    {
        writeClaudePlugin(userRegistration());
        // Three bytes, and so is the text that replaces it near the end. The size alone cannot
        // give that replacement away.
        home->write(".claude/plugins/cache/tools/fmt/1.0/LICENSE", "MIT");
        FerrowindModel model(Testing::FakeDiscovery().function());
        auto view = screen(model);
        waitForScan(*view);
        // Clicks, waits and returns the notice. Each call compares with the scan of the call
        // before, so the steps below build on one another.
        const auto recheck = [&] {
            QTest::mouseClick(view->recheckButton(), Qt::LeftButton);
            waitForScan(*view);
            return *view->notice();
        };
        const QString unchanged = QStringLiteral("Rechecked. No changes detected in the inspected plugin evidence.");
        const QString changed
            = QStringLiteral("Rechecked. Plugin evidence changed; the list now shows the current snapshot.");
        // Moves the date of the version folder by whole days. Each call uses a larger number, so
        // the new date differs from the last one even where the file system keeps coarse times.
        const auto touch = [&](int days) {
            fs::last_write_time(version, fs::file_time_type::clock::now() + std::chrono::days(days));
        };

        // A marker for a running session, named by a process number, appears inside the cached
        // version.
        home->write(".claude/plugins/cache/tools/fmt/1.0/.in_use/4242", R"({"pid":4242})");
        touch(1);
        QCOMPARE(recheck(), unchanged);
        // A marker of another kind arrives while the first one goes. Adding and removing are thus
        // both covered, in one recheck.
        home->write(".claude/plugins/cache/tools/fmt/1.0/.orphaned_at", "1797659230992");
        fs::remove_all(version / ".in_use");
        touch(2);
        QCOMPARE(recheck(), unchanged);
        // The last marker goes, and the folder holds the same files as at the start, though with
        // another date.
        fs::remove(version / ".orphaned_at");
        touch(3);
        QCOMPARE(recheck(), unchanged);

        // Written under another name and then renamed over the old file, so the swap is one step
        // and the extra name is gone before the scan looks.
        home->write(".claude/plugins/cache/tools/fmt/1.0/LICENSE.new", "BSD");
        fs::rename(version / "LICENSE.new", version / "LICENSE");
        // Evidence has to hold more about a file than its size, since both texts are three bytes
        // long.
        QCOMPARE(recheck(), changed);
        // The folder's date alone moving again is no change.
        touch(4);
        // The replaced file belongs to the last snapshot by now, so it is not reported a second
        // time.
        QCOMPARE(recheck(), unchanged);
    }

    // Between Preview and Apply a session starts and another ends: the sheet still applies. A file
    // replaced meanwhile still refuses.
    void sessionsBetweenPreviewAndApplyDoNotRefuse()
    {
        writeClaudePlugin(userRegistration());
        // LICENSE is an ordinary file of the plugin, while .in_use/100 is the marker of a session
        // that already runs when the preview is taken.
        home->write(".claude/plugins/cache/tools/fmt/1.0/LICENSE", "MIT");
        home->write(".claude/plugins/cache/tools/fmt/1.0/.in_use/100", R"({"pid":100})");
        int changed = 0;
        PluginActionSheet sheet(*jobs, scanned("Claude:tools:fmt"), manager(), home->path(), [&] { ++changed; });
        sheet.preview();
        QTRY_VERIFY_WITH_TIMEOUT(sheet.plan().has_value(), 30000);
        // One marker goes and two arrive, and the folder's date moves as well. All of this happens
        // after the preview has recorded its evidence.
        fs::remove(version / ".in_use/100");
        home->write(".claude/plugins/cache/tools/fmt/1.0/.in_use/200", R"({"pid":200})");
        home->write(".claude/plugins/cache/tools/fmt/1.0/.orphaned_at", "1797659230992");
        fs::last_write_time(version, fs::file_time_type::clock::now() + std::chrono::days(1));
        sheet.apply();
        // Waits for either outcome. A refusal would otherwise show up as a long time-out and hide
        // the reason, which the next line prints.
        QTRY_VERIFY_WITH_TIMEOUT(sheet.result().has_value() || sheet.failure().has_value(), 60000);
        QVERIFY2(!sheet.failure(), qPrintable(sheet.failure().value_or(QString())));
        // Just the status of the command is checked. Whether the requested state was reached is
        // left to the other tests.
        QVERIFY(sheet.result()->startsWith(QStringLiteral("Owner command completed")));
        QCOMPARE(changed, 1);

        // A new sheet with a new scan, because the first one has already shown its result.
        PluginActionSheet again(*jobs, scanned("Claude:tools:fmt"), manager(), home->path(), [&] { ++changed; });
        again.preview();
        QTRY_VERIFY_WITH_TIMEOUT(again.plan().has_value(), 30000);
        home->write(".claude/plugins/cache/tools/fmt/1.0/LICENSE.new", "BSD");
        // The replacement keeps the size, as in the recheck test. apply has to notice it by
        // comparing with the evidence of the preview.
        fs::rename(version / "LICENSE.new", version / "LICENSE");
        again.apply();
        // Both conditions are needed: the sheet has come to rest, and it has done so with a
        // failure.
        QTRY_VERIFY_WITH_TIMEOUT(!again.isBusy() && again.failure().has_value(), 60000);
        QCOMPARE(*again.failure(),
            QStringLiteral("Plugin evidence changed since preview. Recheck and review the action again."));
    }

    // The replaced scan succeeds once and then reports a cancellation. A failed recheck must show
    // its failure without taking away the results the user already has.
    void aFailedScanKeepsTheOldSnapshot()
    {
        int calls = 0;
        PluginInventoryView::Setup setup;
        // The three entries are stored in the closure itself. The counter is captured by
        // reference, so it is declared before the view that holds the closure.
        setup.scan = [&calls, snapshot = numbered(3)](const fs::path&, const std::optional<fs::path>&,
                         const std::vector<ContextCore::SkillRecord>&,
                         std::stop_token) -> std::expected<PluginInventorySnapshot, ContextCore::CancellationError> {
            if (++calls == 1)
                return snapshot;
            return std::unexpected(ContextCore::CancellationError {});
        };
        FerrowindModel model(Testing::FakeDiscovery().function());
        auto view = screen(model, std::move(setup));
        waitForScan(*view);
        view->recheck();
        waitForScan(*view);
        QCOMPARE(*view->failure(),
            QStringLiteral("Plugin scan could not finish. Recheck when directory access is available."));
        QCOMPARE(textColour(view->failureLabel()), FerrowindTheme::coral());
        // The three entries come from the first scan, and list and summary go on showing them
        // beside the failure.
        QCOMPARE(view->snapshot()->entries.size(), std::size_t(3));
        QCOMPARE(view->ledgerView()->rows().size(), 3);
        QVERIFY(view->summaryLabel()->isVisibleTo(view.get()));
        QVERIFY(view->recheckButton()->isEnabled());
        QVERIFY(!QuillonUI::Testing::saveSnapshot(view.get(), QStringLiteral("plugins-failed-recheck"), 1180, 700)
                     .isEmpty());
        // In a short window the column scrolls; its rows keep the height their lines need once the
        // layout has settled.
        for (PluginLedgerRow* row : view->ledgerView()->rows())
            QTRY_VERIFY2(row->height() >= row->heightForWidth(row->width()),
                qPrintable(QStringLiteral("%1 < %2 at width %3")
                               .arg(row->height())
                               .arg(row->heightForWidth(row->width()))
                               .arg(row->width())));
        // Confirms that the column really is taller than the window. Without that, the row heights
        // above would have been measured with room to spare and proved nothing.
        QVERIFY(view->scrollArea()->verticalScrollBar()->maximum() > 0);
    }

    // An empty list can have three reasons: the scan failed, the owner is not supported, or no
    // entry matches. The placeholder must not pass one off as another.
    void placeholdersAndTheFirstFailedScan()
    {
        PluginInventoryView::Setup setup;
        setup.scan = [](const fs::path&, const std::optional<fs::path>&, const std::vector<ContextCore::SkillRecord>&,
                         std::stop_token) -> std::expected<PluginInventorySnapshot, ContextCore::CancellationError> {
            return std::unexpected(ContextCore::CancellationError {});
        };
        FerrowindModel model(Testing::FakeDiscovery().function());
        auto failed = screen(model, std::move(setup));
        waitForScan(*failed);
        QVERIFY(failed->failure());
        // No earlier snapshot exists here, unlike after a failed recheck, so there is nothing to
        // summarise and both parts stay hidden.
        QVERIFY(!failed->summaryLabel()->isVisibleTo(failed.get()));
        QVERIFY(!failed->coverageGroup()->isVisibleTo(failed.get()));
        QCOMPARE(failed->placeholder()->title(), QStringLiteral("No plugins found for this view"));

        auto fixed = screen(model, {.snapshot = numbered(2)});
        // The list has no entries for this owner because its plugins are not looked for. The text
        // says so, so that the empty list is not read as a finding.
        fixed->setOwner(AgentRuntime::devin);
        QCOMPARE(fixed->placeholder()->title(), QStringLiteral("Plugin inventory unavailable"));
        QCOMPARE(fixed->placeholder()->description(),
            QStringLiteral("This agent’s plugin inventory is not supported yet. This is not evidence that it has no "
                           "plugins."));
        // This owner is supported. Both entries belong to Claude, so the filter leaves none and
        // the ordinary text appears.
        fixed->setOwner(AgentRuntime::codex);
        QCOMPARE(fixed->placeholder()->title(), QStringLiteral("No plugins found for this view"));
        QCOMPARE(
            fixed->placeholder()->description(), QStringLiteral("Try another search or inspect scan coverage below."));
        // Without the filter both entries match again, and the placeholder is gone as an object
        // and not just hidden.
        fixed->setOwner(std::nullopt);
        QVERIFY(!fixed->placeholder());
        QCOMPARE(fixed->ledgerView()->rows().size(), 2);
    }

    // A snapshot given in the setup stands for good. Neither a recheck nor a new folder may
    // replace it, even though a scan function is present.
    void aFixtureIsNeverReplaced()
    {
        int calls = 0;
        // Both are set, so the test shows which of them wins. The scan would return an empty list,
        // which the last line would reveal.
        PluginInventoryView::Setup setup {.snapshot = numbered(2)};
        setup.scan
            = [&calls](const fs::path&, const std::optional<fs::path>&, const std::vector<ContextCore::SkillRecord>&,
                  std::stop_token) -> std::expected<PluginInventorySnapshot, ContextCore::CancellationError> {
            ++calls;
            return PluginInventorySnapshot {};
        };
        FerrowindModel model(Testing::FakeDiscovery().function());
        auto view = screen(model, std::move(setup));
        view->recheck();
        view->setFolder(homePath());
        // Events have to run for a while, or a scan that was wrongly started might not have been
        // counted yet.
        QTest::qWait(50);
        QCOMPARE(calls, 0);
        // The recheck is still counted, although it scans nothing. The change of folder does not
        // add to the number.
        QCOMPARE(view->revision(), 1);
        QVERIFY(!view->isLoading());
        QCOMPARE(view->snapshot()->entries.size(), std::size_t(2));
    }

    // Follows the folder from the menu, the file chooser and other screens into the scan. The
    // replaced scan notes each folder it is asked for, so the size of that list shows how often a
    // scan began and its last element shows why.
    void theFolderMenuAndTheSharedFolder()
    {
        FerrowindDiscovery discovery;
        // 25 projects are more than the menu takes, which makes the limit visible.
        for (int index = 0; index < 25; ++index) {
            const std::string path = (home->path() / fmt::format("projects/p{:02}", index)).string();
            discovery.projects.push_back({.id = path, .path = path, .name = fmt::format("p{:02}", index)});
        }
        // p03 is the project picked later, and the only one with a real folder.
        home->mkdir("projects/p03");
        FerrowindModel model(Testing::FakeDiscovery::answering(discovery).function());
        model.refresh();
        // The projects arrive in the background. The screen is built after them, so its menu has
        // them from the start.
        QTRY_COMPARE(model.context().projects().size(), std::size_t(25));

        std::vector<std::optional<fs::path>> folders;
        PluginInventoryView::Setup setup;
        setup.scan = [&folders](const fs::path&, const std::optional<fs::path>& folder,
                         const std::vector<ContextCore::SkillRecord>&,
                         std::stop_token) -> std::expected<PluginInventorySnapshot, ContextCore::CancellationError> {
            folders.push_back(folder);
            return PluginInventorySnapshot {};
        };
        const QString chosen = homePath() + QStringLiteral("/chosen");
        // Answers in place of the file chooser, which would wait for a user.
        setup.chooseFolder = [&](QWidget*) { return std::optional(chosen); };
        auto view = screen(model, std::move(setup));
        waitForScan(*view);
        QTRY_COMPARE(folders.size(), std::size_t(1));
        // No folder is set yet, so the first scan covers the user settings alone.
        QVERIFY(!folders[0]);

        QMenu* menu = view->folderMenu();
        const auto actions = menu->actions();
        // Two fixed entries and the first 20 projects make 22; p20 to p24 are left out.
        QCOMPARE(actions.size(), 22);
        QCOMPARE(actions[0]->text(), QStringLiteral("User settings only"));
        QCOMPARE(actions[1]->text(), QStringLiteral("Choose folder…"));
        QCOMPARE(actions[2]->text(), QStringLiteral("p00"));
        QCOMPARE(actions[21]->text(), QStringLiteral("p19"));

        // Picking the empty folder again starts nothing.
        actions[0]->trigger();
        QTest::qWait(20);
        QCOMPARE(folders.size(), std::size_t(1));
        // A project becomes the shared working folder and is scanned.
        actions[5]->trigger();
        // The projects begin at index 2, so entry 5 is p03.
        QTRY_COMPARE(folders.size(), std::size_t(2));
        const QString project = homePath() + QStringLiteral("/projects/p03");
        QCOMPARE(QString::fromStdString(folders[1]->string()), project);
        QCOMPARE(view->folder(), project);
        QCOMPARE(view->scopeLabel()->text(), project);
        // The choice goes into the application's settings and not just into the view, which is how
        // other screens come to share it.
        QCOMPARE(QSettings().value(QStringLiteral("skillWorkingFolder")).toString(), project);
        // A screen that writes the setting itself is seen by the next reader.
        QSettings().setValue(QStringLiteral("skillWorkingFolder"), QStringLiteral("/written/directly"));
        // The model reads the stored value when asked and keeps no copy that could grow old.
        // Writing the setting directly starts no scan, as the count of three after the next change
        // shows.
        QCOMPARE(model.workingFolder().skillWorkingFolder(), QStringLiteral("/written/directly"));
        // Another screen changes the shared folder: this one scans it.
        model.workingFolder().setSkillWorkingFolder(homePath());
        // The view was not touched. It follows the change because the model announces it.
        QTRY_COMPARE(folders.size(), std::size_t(3));
        QCOMPARE(QString::fromStdString(folders[2]->string()), homePath());
        view->chooseFolder();
        QTRY_COMPARE(folders.size(), std::size_t(4));
        // The folder from the chooser is handed to the scan although it was not created on the
        // disk.
        QCOMPARE(QString::fromStdString(folders[3]->string()), chosen);
        // "Local skills" switches the skills section to its library.
        model.navigation().setSkillsMode(SkillsMode::plugins);
        QTest::mouseClick(view->localSkillsButton(), Qt::LeftButton);
        QCOMPARE(model.navigation().skillsMode(), SkillsMode::library);
    }

    // Cancelling is a request that a scan may answer late or with a result. The screen must drop
    // such a result, or the old folder's plugins would appear under the new one.
    void aNewFolderCancelsTheRunningScan()
    {
        // Atomic because the scan increases it on another thread while the test reads it here.
        std::atomic<int> stopped = 0;
        PluginInventoryView::Setup setup;
        setup.scan
            = [&stopped](const fs::path&, const std::optional<fs::path>& folder,
                  const std::vector<ContextCore::SkillRecord>&,
                  std::stop_token stop) -> std::expected<PluginInventorySnapshot, ContextCore::CancellationError> {
            // The folder tells the two scans apart: the first has none, and the second gets the
            // one set below.
            if (!folder) {
                // The first scan waits until it is asked to stop, then returns a result anyway.
                while (!stop.stop_requested())
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                ++stopped;
                return snapshotOf({entry("stale")});
            }
            return snapshotOf({entry("fresh")});
        };
        FerrowindModel model(Testing::FakeDiscovery().function());
        auto view = screen(model, std::move(setup));
        // The first scan is running: an empty ledger, no summary and no coverage yet.
        QVERIFY(view->isLoading());
        // The frame of the list is already there while the first scan runs, with both paging
        // buttons off.
        QVERIFY(view->ledgerView());
        QCOMPARE(view->ledgerView()->caption()->text(), QStringLiteral("0 plugins · grouped by owner and marketplace"));
        QCOMPARE(view->ledgerView()->pageLabel()->text(), QStringLiteral("1 / 1"));
        QVERIFY(!view->ledgerView()->previousButton()->isEnabled());
        QVERIFY(!view->ledgerView()->nextButton()->isEnabled());
        QVERIFY(!view->inspectorPanel());
        // The text for an empty list would be a claim about the scan, and there is no result yet
        // that could support it.
        QVERIFY(!view->placeholder());
        QVERIFY(!view->summaryLabel()->isVisibleTo(view.get()));
        QVERIFY(!view->coverageGroup()->isVisibleTo(view.get()));
        QVERIFY(view->progressRow()->isVisibleTo(view.get()));
        // Asks the first scan to stop and starts the second. The first would wait without end if
        // it were not asked.
        view->setFolder(homePath());
        waitForScan(*view);
        // The new scan may finish before the old one has noticed the request, so the end of the
        // old one is awaited separately.
        QTRY_COMPARE(stopped.load(), 1);
        // Gives the late result time to reach the screen. Checked too early, the list would look
        // right even if that result were about to replace it.
        QTest::qWait(50);
        QCOMPARE(names(view->snapshot()->entries), QStringList {QStringLiteral("fresh")});
        // A new folder is not a recheck, so the two lists are not compared and no notice appears.
        QVERIFY(!view->notice());
    }

    // The counterpart of the ledger test with real buttons: 40 entries at first, 17 after the
    // recheck.
    void aRescanThatShrinksTheListShowsTheLastPage()
    {
        int calls = 0;
        PluginInventoryView::Setup setup;
        setup.scan
            = [&calls](const fs::path&, const std::optional<fs::path>&, const std::vector<ContextCore::SkillRecord>&,
                  std::stop_token) -> std::expected<PluginInventorySnapshot, ContextCore::CancellationError> {
            return numbered(++calls == 1 ? 40 : 17);
        };
        FerrowindModel model(Testing::FakeDiscovery().function());
        auto view = screen(model, std::move(setup));
        waitForScan(*view);
        // Four clicks lead from page 1 to page 5. The button is fetched anew each time because the
        // list may be redrawn after a click.
        for (int step = 0; step < 4; ++step)
            QTest::mouseClick(view->ledgerView()->nextButton(), Qt::LeftButton);
        QCOMPARE(view->ledgerView()->pageLabel()->text(), QStringLiteral("5 / 5"));
        view->recheck();
        waitForScan(*view);
        // The stored page is still 4 while the screen shows the last of three pages, which holds
        // the one entry left after 16.
        QCOMPARE(view->ledger().page(), 4);
        QCOMPARE(view->ledgerView()->pageLabel()->text(), QStringLiteral("3 / 3"));
        QCOMPARE(view->ledgerView()->rows().size(), 1);
        QVERIFY(!view->ledgerView()->nextButton()->isEnabled());
        QVERIFY(view->ledgerView()->previousButton()->isEnabled());
        QCOMPARE(*view->notice(),
            QStringLiteral("Rechecked. Plugin evidence changed; the list now shows the current snapshot."));
        // The first click lowers the stored page from 4 to 3, and the display stays on the last
        // page.
        QTest::mouseClick(view->ledgerView()->previousButton(), Qt::LeftButton);
        QCOMPARE(view->ledger().page(), 3);
        QCOMPARE(view->ledgerView()->pageLabel()->text(), QStringLiteral("3 / 3"));
        // Two more clicks bring it to 1, which is the second page of three.
        QTest::mouseClick(view->ledgerView()->previousButton(), Qt::LeftButton);
        QTest::mouseClick(view->ledgerView()->previousButton(), Qt::LeftButton);
        QCOMPARE(view->ledgerView()->pageLabel()->text(), QStringLiteral("2 / 3"));
    }

    // Tests both sides of the limit for the layout with two columns: 1050 pixels of content are
    // wide, 1049 are not. It then checks that the view scrolls to the inspector only where the
    // inspector stands below the list.
    void wideAndStackedLayouts()
    {
        FerrowindModel model(Testing::FakeDiscovery().function());
        auto view = screen(model, {.snapshot = numbered(12)});
        // The width of the scroll bar depends on the style, so it is measured and added to the
        // window's width instead of being assumed.
        const int scrollBar = view->scrollArea()->verticalScrollBar()->sizeHint().width();
        // The content gets what remains after the scroll bar and 44 pixels, so this window leaves
        // it exactly 1050.
        view->resize(1050 + 44 + scrollBar, 900);
        QCoreApplication::processEvents();
        QCOMPARE(view->contentWidth(), 1050);
        QVERIFY(view->isWide());
        QVERIFY(view->findChild<QWidget*>(QStringLiteral("wideArrangement")));
        // The list has 660 pixels and the inspector 370. Together they make 1030, which leaves 20
        // between them.
        QTRY_COMPARE(view->ledgerPanel()->width(), 1050 - 390);
        QTRY_COMPARE(view->inspectorPanel()->width(), 370);
        QCOMPARE(view->inspectorPanel()->objectName(), QStringLiteral("plugin-details"));
        QCOMPARE(view->scrollArea()->verticalScrollBar()->value(), 0);
        QTest::mouseClick(view->ledgerView()->rows()[3], Qt::LeftButton);
        QCoreApplication::processEvents();
        // Side by side the inspector is already in view, so the click must not move the page.
        QCOMPARE(view->scrollArea()->verticalScrollBar()->value(), 0);

        // One pixel less content than the limit.
        view->resize(1049 + 44 + scrollBar, 900);
        QCoreApplication::processEvents();
        QCOMPARE(view->contentWidth(), 1049);
        QVERIFY(!view->isWide());
        QTRY_VERIFY(view->findChild<QWidget*>(QStringLiteral("stackedArrangement")));
        // Stacked, the inspector lies below the list. A click on a row could otherwise change
        // something the user does not see.
        QVERIFY(view->inspectorPanel()->y() > view->ledgerPanel()->y());
        // Clicking another row scrolls the inspector to the top; the same row again does not.
        QTest::mouseClick(view->ledgerView()->rows()[5], Qt::LeftButton);
        QTRY_VERIFY(view->scrollArea()->verticalScrollBar()->value() > 0);
        // The position is taken within the scrolled content, where it equals the scroll value that
        // puts the inspector at the top.
        const QPoint top = view->inspectorPanel()->mapTo(view->scrollArea()->widget(), QPoint(0, 0));
        // The scroll bar cannot go beyond its maximum. When too little content follows the
        // inspector, the view stops there and the inspector does not reach the top.
        QCOMPARE(view->scrollArea()->verticalScrollBar()->value(),
            std::min(top.y(), view->scrollArea()->verticalScrollBar()->maximum()));
        // Lets the scrolling come to an end before the position is set back, or its last steps
        // could move the view again.
        QTest::qWait(200);
        // Back at 0, any scrolling caused by the next click would show.
        view->scrollArea()->verticalScrollBar()->setValue(0);
        QTest::mouseClick(view->ledgerView()->rows()[5], Qt::LeftButton);
        QTest::qWait(20);
        QCOMPARE(view->scrollArea()->verticalScrollBar()->value(), 0);
        // Paging clears the selection and does not scroll.
        QTest::mouseClick(view->ledgerView()->nextButton(), Qt::LeftButton);
        QTest::qWait(20);
        QCOMPARE(view->scrollArea()->verticalScrollBar()->value(), 0);
        QVERIFY(!QuillonUI::Testing::saveSnapshot(view.get(), QStringLiteral("plugins-narrow"), 900, 1400).isEmpty());
    }

    // At 700 pixels the header has no room for titles and buttons in one row, so the buttons move
    // below the titles.
    void aNarrowHeaderStacksItsButtonsAtTheLeadingEdge()
    {
        FerrowindModel model(Testing::FakeDiscovery().function());
        auto view = screen(model, {.snapshot = numbered(3)}, 700);
        QCoreApplication::processEvents();
        auto* title = view->findChild<QLabel*>(QStringLiteral("screenTitle"));
        QVERIFY(title);
        // Holds the left edge of the button before. -1 stands for none yet, and any real position
        // is larger.
        int left = -1;
        for (const char* name : {"history", "localSkills", "recheck"}) {
            auto* button = view->findChild<QAbstractButton*>(QLatin1String(name));
            QVERIFY(button);
            // Below the titles, each at its own width, one after the other from the leading edge.
            QVERIFY(button->mapTo(view.get(), QPoint()).y() > title->mapTo(view.get(), QPoint()).y() + title->height());
            // A button stretched to fill the row would be wider than its size hint.
            QCOMPARE(button->width(), button->sizeHint().width());
            const int x = button->mapTo(view.get(), QPoint()).x();
            // The first button starts exactly where the title starts. The following ones are
            // merely required to lie further right.
            if (left < 0)
                QCOMPARE(x, title->mapTo(view.get(), QPoint()).x());
            QVERIFY(x > left);
            left = x;
        }
    }

    // Which groups are open is kept in the inspector widget itself. A redraw of the list must
    // therefore keep the widget while the same entry is inspected.
    void theInspectorKeepsItsOpenGroupsWhileTheListRedraws()
    {
        FerrowindModel model(Testing::FakeDiscovery().function());
        auto view = screen(model, {.snapshot = numbered(3)});
        PluginInspector* inspector = view->inspector();
        inspector->versionsGroup()->setExpanded(true);
        // The query matches all three entries and is then cleared, so the list is redrawn twice
        // while plugin00 stays the inspected entry.
        view->setQuery(QStringLiteral("plugin0"));
        view->setQuery({});
        // Compares the pointers: a new inspector with the same contents would have its groups
        // closed.
        QCOMPARE(view->inspector(), inspector);
        QVERIFY(view->inspector()->versionsGroup()->isExpanded());
        // Another entry does get an inspector of its own, so the open groups do not carry over to
        // it.
        view->select(view->matches()[1].id());
        QVERIFY(view->inspector() != inspector);
    }

    // The recheck follows the attempt and not its success, since a failed command may have changed
    // something too.
    void everyApplyAttemptRechecks()
    {
        writeClaudePlugin(userRegistration());
        qputenv("FAKE_OWNER_MODE", "exit:1");
        FerrowindModel model(Testing::FakeDiscovery().function());
        auto view = screen(model);
        waitForScan(*view);
        view->openManage(*view->selection());
        // Opened without a click, so the sheet is there as soon as openManage returns.
        QPointer<PluginActionSheet> sheet = view->actionSheet();
        QVERIFY(sheet);
        sheet->preview();
        QTRY_VERIFY_WITH_TIMEOUT(sheet->plan().has_value(), 30000);
        sheet->apply();
        QTRY_VERIFY_WITH_TIMEOUT(sheet->result().has_value(), 60000);
        // The failed command changed nothing: the recheck says so.
        QCOMPARE(view->revision(), 1);
        // The attempt has raised the revision to 1 and so started a scan. The notice belongs to
        // that scan and is read after it.
        waitForScan(*view);
        QCOMPARE(*view->notice(), QStringLiteral("Rechecked. No changes detected in the inspected plugin evidence."));
    }

    // Puts the screen into a main window and opens both sheets by clicks, then closes one with its
    // button and the other with Escape.
    void theScreenOpensTheSheets()
    {
        writeClaudePlugin(userRegistration());
        FerrowindModel model(Testing::FakeDiscovery().function());
        QMainWindow window;
        // Not held by a smart pointer because the window takes ownership below. The model is
        // declared before the window and so outlives the view.
        auto* view = new PluginInventoryView(model);
        window.setCentralWidget(view);
        // The kit's palette, as the root view installs it for every screen.
        QuillonUI::qnTheme(&window, FerrowindTheme::palette());
        QuillonUI::Testing::showOffscreen(&window, 1180, 860);
        waitForScan(*view);
        // The groups start closed; they are opened so that the picture shows their contents.
        view->inspector()->capabilitiesGroup()->setExpanded(true);
        view->inspector()->accessGroup()->setExpanded(true);
        view->coverageGroup()->setExpanded(true);
        QVERIFY(
            !QuillonUI::Testing::saveSnapshot(&window, QStringLiteral("plugins-inspector-open"), 1180, 1100).isEmpty());
        QTest::mouseClick(view->historyButton(), Qt::LeftButton);
        QVERIFY(view->isHistoryOpen());
        QPointer<PluginHistorySheet> history = view->historySheet();
        // The pointer is tested first because the sheet might already be gone, and isLoaded must
        // not be called on null.
        QTRY_VERIFY(history && history->isLoaded());
        QCOMPARE(history->texts(), QStringList {QStringLiteral("No plugin actions yet.")});
        QVERIFY(!QuillonUI::Testing::saveSnapshot(history, QStringLiteral("plugin-history-empty"), 650, 500).isEmpty());
        QTest::mouseClick(history->doneButton(), Qt::LeftButton);
        // The sheet is destroyed after it closes, possibly by a later event, so its end is awaited
        // before the state of the screen is read.
        QTRY_VERIFY(!history);
        QVERIFY(!view->isHistoryOpen());

        QTest::mouseClick(view->inspector()->manageButton(), Qt::LeftButton);
        QTRY_VERIFY(view->actionSheet());
        QCOMPARE(view->manage()->id(), std::string("Claude:tools:fmt"));
        // No command is running here, so Escape closes the sheet. During an apply the same request
        // is ignored.
        QTest::keyClick(view->actionSheet(), Qt::Key_Escape);
        QTRY_VERIFY(!view->actionSheet());
        // The remembered entry goes with the sheet; left behind, it would claim that a sheet is
        // still open.
        QVERIFY(!view->manage());
    }
};

// Supplies main with an application object and runs the slots. The class is declared in this
// source file, so its generated meta-object code has to be included below, or the program would
// not link.
QTEST_MAIN(PluginScreenTests)
#include "PluginScreenTests.moc"
