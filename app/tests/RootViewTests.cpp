/*
 * Drives the main window's sidebar, sources hub and detail area through a model whose discovery is
 * faked, then saves pictures of them. Each test builds its own model, so navigation and refresh
 * flags don't carry over from one to the next. Clicks on views are checked against the model's
 * navigation state, and changes made on the model are checked against what the views show.
 * Refreshes finish through the event loop, so the tests that run one wait for its result before
 * reading it. The last test renders the window, its hub tabs, a file list and a preview sheet.
 */
#include "ContextCore/tests/TestSupport/FakeHome.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"
#include "app/Core/FerrowindModel.h"
#include "app/Shell/ContextDocumentPreviewSheet.h"
#include "app/Shell/DividerLine.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/PaginatedContextFiles.h"
#include "app/Shell/Panel.h"
#include "app/Shell/ScreenHeader.h"
#include "app/Shell/Sidebar.h"
#include "app/Window/RootView.h"
#include "app/Window/SourcesHubView.h"
#include "app/tests/TestSupport/FakeDiscovery.h"
#include "app/tests/TestSupport/SettingsTestCase.h"

#include <QAccessible>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

using namespace Ferrowind;
using ContextCore::AIContextItem;
using ContextCore::AIContextKind;
using ContextCore::AIContextProvider;
using Testing::FakeDiscovery;

namespace {

// Id and path are the same string, and the name is what follows the last slash:
// "/home/al/.cursor/mcp.json" gives "mcp.json". A path without a slash would give the whole path,
// because npos + 1 wraps to 0.
AIContextItem fakeItem(const std::string& path, AIContextKind kind, AIContextProvider provider, std::int64_t bytes,
    const std::string& source)
{
    AIContextItem item;
    item.id = path;
    item.path = path;
    item.name = path.substr(path.rfind('/') + 1);
    item.kind = kind;
    item.provider = provider;
    item.source = source;
    item.logicalBytes = bytes;
    return item;
}

// A report of the kind one developer machine yields.
ContextCore::AIContextDiscoveryReport fakeReport()
{
    ContextCore::AIContextDiscoveryReport report;
    report.elapsed = 1.4;
    const std::string home = "/home/al";
    report.items = {
        fakeItem(home + "/.codex/AGENTS.md", AIContextKind::instruction, AIContextProvider::codex, 4'200,
            "Codex · Global instructions"),
        fakeItem(home + "/.claude/CLAUDE.md", AIContextKind::instruction, AIContextProvider::claude, 12'800,
            "Claude · Global instructions"),
        fakeItem(home + "/.claude/skills/release-notes/SKILL.md", AIContextKind::skill, AIContextProvider::claude,
            2'900, "Claude · Skill"),
        fakeItem(home + "/.codex/skills/review/SKILL.md", AIContextKind::skill, AIContextProvider::codex, 6'100,
            "Codex · Skill"),
        fakeItem(home + "/.cursor/mcp.json", AIContextKind::mcpConfig, AIContextProvider::cursor, 880,
            "Cursor · MCP config"),
        fakeItem(home + "/Projects/atlas/AGENTS.md", AIContextKind::instruction, AIContextProvider::agents, 3'300,
            "Agents · Project instructions"),
        fakeItem(home + "/Projects/atlas/.cursor/rules/style.mdc", AIContextKind::rule, AIContextProvider::cursor,
            1'250, "Cursor · Rule"),
        fakeItem(home + "/Projects/atlas/.claude/agents/reviewer.md", AIContextKind::agentDefinition,
            AIContextProvider::claude, 2'050, "Claude · Agent definition"),
        fakeItem(home + "/Projects/harbor/GEMINI.md", AIContextKind::instruction, AIContextProvider::gemini, 1'700,
            "Gemini · Project instructions"),
        fakeItem(home + "/Projects/harbor/CLAUDE.local.md", AIContextKind::instruction, AIContextProvider::claude, 640,
            "Claude · Local instructions"),
        fakeItem(home + "/Projects/harbor/.codex/config.toml", AIContextKind::mcpConfig, AIContextProvider::codex,
            1'020, "Codex · MCP config"),
        fakeItem(home + "/Developer/tools/AGENTS.override.md", AIContextKind::instruction, AIContextProvider::codex,
            2'400, "Codex · Override instructions"),
    };
    // Index 3 is the codex "review" skill, which now resolves to a place outside its own folder,
    // as a linked skill would. Tests pick items by position, so new entries belong at the end of
    // the list.
    report.items[3].resolvedPath = home + "/skills-shared/review/SKILL.md";
    return report;
}

// Every run finds the report above.
FakeDiscovery reportingDiscovery()
{
    FerrowindDiscovery discovery;
    discovery.report = fakeReport();
    return FakeDiscovery::answering(std::move(discovery));
}

// Reads what assistive technology would be told, by default the name. A widget without an
// accessible interface gives an empty string, so a comparison with real text fails instead of
// crashing.
QString accessible(QWidget* widget, QAccessible::Text text = QAccessible::Name)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(text) : QString();
}

// A missing interface counts as not selected, so a negative check alone can't tell the two apart;
// the sidebar test pairs it with a positive one.
bool accessiblySelected(QWidget* widget)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face && face->state().selected;
}

// Falls back to the working directory when the variable is unset. mkpath also creates missing
// parents and succeeds if the folder is already there, so the later save has somewhere to write.
QString snapshotFolder()
{
    const QString folder = qEnvironmentVariable("FERROWIND_SNAPSHOT_DIR", QDir::currentPath());
    QDir().mkpath(folder);
    return folder;
}

} // namespace

class RootViewTests : public Testing::SettingsTestCase {
    Q_OBJECT

private slots:
    void sidebarListsSectionsWithoutProjects()
    {
        // The model is declared before the view that refers to it. Locals are destroyed in reverse
        // order, so the view goes first.
        FerrowindModel model(reportingDiscovery().function());
        Sidebar sidebar(model);
        QCOMPARE(sidebar.width(), 240);
        QCOMPARE(Sidebar::listedSections(),
            (QList<AppSection> {AppSection::overview, AppSection::skills, AppSection::memory, AppSection::telemetry}));
        // A section without a row yields null, so callers must check before using the result.
        QVERIFY(!sidebar.row(AppSection::projects));
        QCOMPARE(sidebar.row(AppSection::overview)->text(), QStringLiteral("usage"));
        QCOMPARE(sidebar.row(AppSection::telemetry)->text(), QStringLiteral("run telemetry"));
        QVERIFY(sidebar.row(AppSection::overview)->isSelected());
        QVERIFY(accessiblySelected(sidebar.row(AppSection::overview)));
        QVERIFY(!accessiblySelected(sidebar.row(AppSection::skills)));

        sidebar.row(AppSection::memory)->click();
        QCOMPARE(model.navigation().section(), AppSection::memory);
        QVERIFY(sidebar.row(AppSection::memory)->isSelected());
        QVERIFY(!sidebar.row(AppSection::overview)->isSelected());

        // Projects is reached by its own link and has no row, so going there must clear the
        // highlight from the listed rows.
        sidebar.projectsLink()->click();
        QCOMPARE(model.navigation().section(), AppSection::projects);
        for (AppSection section : Sidebar::listedSections())
            QVERIFY(!sidebar.row(section)->isSelected());

        // The section is optional; with none set, no row may stay highlighted.
        model.navigation().setSection(std::nullopt);
        for (AppSection section : Sidebar::listedSections())
            QVERIFY(!sidebar.row(section)->isSelected());
    }

    void diagnosticsEntryOpensTheHubOnDiagnostics()
    {
        FerrowindModel model(reportingDiscovery().function());
        Sidebar sidebar(model);
        model.navigation().setSection(AppSection::skills);
        // Starts on the inventory tab so that the click below has a mode to change. The entry
        // already counts as selected here, which shows that its highlight follows the open hub and
        // not the tab.
        model.navigation().setSourcesMode(SourcesMode::inventory);
        model.navigation().setEvidenceOpen(true);
        QVERIFY(sidebar.diagnosticsEntry()->isSelected());
        QVERIFY(!sidebar.row(AppSection::skills)->isSelected()); // the section is kept but not highlighted

        sidebar.diagnosticsEntry()->click();
        QCOMPARE(model.navigation().sourcesMode(), SourcesMode::diagnostics);
        QVERIFY(model.navigation().evidenceOpen());
        QCOMPARE(model.navigation().section(), AppSection::skills);

        sidebar.row(AppSection::skills)->click(); // any row closes the hub
        QVERIFY(!model.navigation().evidenceOpen());
        QVERIFY(sidebar.row(AppSection::skills)->isSelected());
        QVERIFY(!sidebar.diagnosticsEntry()->isSelected());
    }

    void diagnosticsEntryCountsIssues()
    {
        FerrowindModel model(reportingDiscovery().function());
        Sidebar sidebar(model);
        DiagnosticsEntry* entry = sidebar.diagnosticsEntry();
        QCOMPARE(accessible(entry), QStringLiteral("diagnostics"));
        // 38 is the height with the title alone. Once there is an issue line the hint grows by 14
        // to 52, as checked below.
        QCOMPARE(entry->sizeHint().height(), 38);
        QVERIFY(entry->issueLine().isEmpty());
        QCOMPARE(entry->toolTip(), QStringLiteral("Discovered files and read-only configuration diagnostics"));

        // The first number is the total that the text shows; the second only affects the colour.
        // With (1234, 1) the line still says 1,234, not 1,235, but turns from amber to coral.
        sidebar.setConfigurationIssues(1, 0);
        QCOMPARE(entry->issueLine(), QStringLiteral("1 configuration issue"));
        QCOMPARE(entry->issueColor(), FerrowindTheme::amber());
        QCOMPARE(entry->sizeHint().height(), 52);

        sidebar.setConfigurationIssues(1234, 1);
        QCOMPARE(entry->issueLine(), QStringLiteral("1,234 configuration issues"));
        // The spoken name has the plain number, without the thousands separator of the visible
        // line.
        QCOMPARE(accessible(entry), QStringLiteral("diagnostics, 1234 configuration issues"));
        QCOMPARE(entry->issueColor(), FerrowindTheme::coral());

        // Sets the second number back to zero to prove that the colour is worked out anew and
        // coral doesn't stick.
        sidebar.setConfigurationIssues(1234, 0);
        QCOMPARE(entry->issueColor(), FerrowindTheme::amber());

        // The two lines sit 3 points apart, centred together in the entry's height.
        sidebar.resize(240, 740);
        // Lets the sidebar go through a real show and layout pass without appearing on screen; the
        // geometry read below is only meaningful after that.
        sidebar.setAttribute(Qt::WA_DontShowOnScreen);
        sidebar.show();
        QCoreApplication::processEvents();
        QLabel* title = nullptr;
        QLabel* issues = nullptr;
        // The conditional picks which pointer to assign. Whatever isn't the title lands in the
        // issue pointer, so this relies on the entry holding just these two labels.
        for (QLabel* label : entry->findChildren<QLabel*>())
            (label->text() == QStringLiteral("diagnostics") ? title : issues) = label;
        QVERIFY(title && issues);
        // Neither line is stretched: its text is where its label is.
        QCOMPARE(title->height(), title->sizeHint().height());
        QCOMPARE(issues->height(), issues->sizeHint().height());
        // QRect::bottom() is top + height - 1, hence the extra 1. A title whose bottom is 24 and
        // an issue line whose top is 28 leave 28 - 24 - 1 = 3 free rows.
        QCOMPARE(issues->geometry().top() - title->geometry().bottom() - 1, 3);
        const int above = title->geometry().top();
        const int below = entry->height() - issues->geometry().bottom() - 1;
        // One point of difference is allowed, since an odd amount of spare height can't be split
        // evenly.
        QVERIFY2(qAbs(above - below) <= 1, qPrintable(QStringLiteral("%1 above, %2 below").arg(above).arg(below)));
    }

    void hubRefreshButtonFollowsTheTabAndAnyRunningRefresh()
    {
        FerrowindModel model(reportingDiscovery().function());
        model.navigation().setEvidenceOpen(true);
        SourcesHubView hub(model);
        QCOMPARE(hub.refreshButton()->text(), QStringLiteral("Refresh inventory"));
        QVERIFY(hub.refreshButton()->isEnabled());
        QVERIFY(!hub.backButton()->isHidden());
        QCOMPARE(accessible(hub.modeToggle()->segment(0)), QStringLiteral("View: Inventory"));
        QCOMPARE(accessible(hub.modeToggle()->segment(0), QAccessible::Value), QStringLiteral("Selected"));

        QWidget* inventory = hub.content();
        hub.modeToggle()->segment(1)->click();
        QCOMPARE(model.navigation().sourcesMode(), SourcesMode::diagnostics);
        QCOMPARE(hub.refreshButton()->text(), QStringLiteral("Recheck setup"));
        QVERIFY(hub.content() != inventory);

        model.navigation().setSourcesMode(SourcesMode::inventory); // changed elsewhere: the toggle follows
        QCOMPARE(accessible(hub.modeToggle()->segment(0), QAccessible::Value), QStringLiteral("Selected"));
        QCOMPARE(hub.refreshButton()->text(), QStringLiteral("Refresh inventory"));
        // Leaves the inventory tab so that the label after the refresh must come back as "Recheck
        // setup", which shows that it is derived from the current tab and not reset to a default.
        model.navigation().setSourcesMode(SourcesMode::diagnostics);

        model.context().setIsLoading(true);
        QCOMPARE(hub.refreshButton()->text(), QStringLiteral("Refreshing…"));
        QVERIFY(!hub.refreshButton()->isEnabled());
        model.context().setIsLoading(false);
        // Discovery is done but the rest of the run goes on: still no second refresh.
        model.context().setIsContextRefreshRunning(true);
        QCOMPARE(hub.refreshButton()->text(), QStringLiteral("Refreshing…"));
        QVERIFY(!hub.refreshButton()->isEnabled());
        model.context().setIsContextRefreshRunning(false);
        QCOMPARE(hub.refreshButton()->text(), QStringLiteral("Recheck setup"));

        // No root view is involved here, so the hub object survives being closed and its hidden
        // back button can still be inspected.
        hub.backButton()->click();
        QVERIFY(!model.navigation().evidenceOpen());
        QVERIFY(hub.backButton()->isHidden());
    }

    void hubRefreshRunsTheModelsRefresh()
    {
        // Kept in a named variable because the call count is read from it after the model has used
        // its function.
        const FakeDiscovery discovery = reportingDiscovery();
        FerrowindModel model(discovery.function());
        model.navigation().setEvidenceOpen(true);
        SourcesHubView hub(model);
        hub.refreshButton()->click();
        // Checked before the event loop runs again: the button has to be disabled within the click
        // itself, or a quick second click could start another refresh.
        QVERIFY(!hub.refreshButton()->isEnabled());
        QTRY_VERIFY(!model.context().isContextRefreshRunning());
        QCOMPARE(discovery.callCount(), 1);
        QVERIFY(hub.refreshButton()->isEnabled());
    }

    void detailFollowsTheModelWithFreshScreens()
    {
        FerrowindModel model(reportingDiscovery().function());
        // False means that showing the view starts no refresh, so only navigation changes what the
        // detail area holds.
        RootView root(model, false);
        QWidget* first = root.detail();
        model.navigation().show(AppSection::skills);
        QWidget* skills = root.detail();
        QVERIFY(skills != first);
        model.navigation().setEvidenceOpen(true);
        QVERIFY(qobject_cast<SourcesHubView*>(root.detail()));
        model.navigation().setEvidenceOpen(false);
        QVERIFY(root.detail() != skills); // the section's screen is made again, with fresh state
        QVERIFY(!qobject_cast<SourcesHubView*>(root.detail()));
        model.navigation().setSection(std::nullopt);
        // With the hub closed and no section chosen, the detail area falls back to the live runs.
        QVERIFY(qobject_cast<LiveRunsView*>(root.detail()));
    }

    void firstAppearanceRefreshesOnlyWhenAsked()
    {
        const FakeDiscovery quiet = reportingDiscovery();
        FerrowindModel quietModel(quiet.function());
        RootView still(quietModel, false);
        still.show();
        QCoreApplication::processEvents();
        QCOMPARE(quiet.callCount(), 0);
        QVERIFY(!quietModel.context().isContextRefreshRunning());

        const FakeDiscovery eager = reportingDiscovery();
        FerrowindModel model(eager.function());
        RootView root(model, true);
        // Hiding and showing again must not count as another first appearance; the call count
        // below stays at 1.
        root.show();
        root.hide();
        root.show();
        QTRY_COMPARE(model.context().discoveryReport().has_value(), true);
        QCOMPARE(eager.callCount(), 1);
    }

    void windowScreenshots()
    {
        FerrowindModel model(reportingDiscovery().function());
        RootView root(model, true);
        root.sidebar()->setConfigurationIssues(3, 1);
        QuillonUI::Testing::saveSnapshot(&root, QStringLiteral("window-usage"), 1180, 740);
        // The file list and the preview further down dereference this report, so the test can't go
        // on until the refresh has delivered it.
        QTRY_VERIFY(model.context().discoveryReport().has_value());

        model.navigation().setSourcesMode(SourcesMode::inventory);
        model.navigation().setEvidenceOpen(true);
        QVERIFY(!QuillonUI::Testing::saveSnapshot(&root, QStringLiteral("window-hub-inventory"), 1180, 740).isEmpty());
        model.navigation().setSourcesMode(SourcesMode::diagnostics);
        QVERIFY(
            !QuillonUI::Testing::saveSnapshot(&root, QStringLiteral("window-hub-diagnostics"), 1180, 740).isEmpty());

        // A page of the report's files as the inventory lists them, beside the sidebar.
        QWidget window;
        QuillonUI::qnTheme(&window, FerrowindTheme::palette());
        auto* layout = new QHBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // While the hub is open the sidebar highlights the diagnostics entry; closing it puts the
        // highlight back on a section row for this picture.
        model.navigation().setEvidenceOpen(false);
        // Created without a parent: adding it to the layout hands it to the window, which deletes
        // it.
        layout->addWidget(new Sidebar(model));
        layout->addWidget(dividerLine(Qt::Vertical));
        auto* page = new QWidget;
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->setContentsMargins(28, 24, 28, 28);
        pageLayout->setSpacing(18);
        pageLayout->addWidget(
            new ScreenHeader(QStringLiteral("Raw evidence"), QStringLiteral("Where context definitions live"),
                QStringLiteral("These are discovery groups, not separate skill stores. "
                               "One physical file can have several agent exposures."),
                ContextDoodleTopic::sources, false, false));
        auto* panel = new Panel(18);
        panel->addWidget(new PaginatedContextFiles(model.context().discoveryReport()->items, {}));
        pageLayout->addWidget(panel);
        pageLayout->addStretch(1);
        layout->addWidget(page, 1);
        QVERIFY(!QuillonUI::Testing::saveSnapshot(&window, QStringLiteral("window-file-list"), 1180, 740).isEmpty());

        // The preview sheet over the window.
        ContextCore::Testing::FakeHome home;
        // A copy of the Claude global instructions, so pointing it at another path leaves the
        // model's report as it was.
        AIContextItem item = model.context().discoveryReport()->items[1];
        // The report's own paths are made up, so the sheet gets a real file in a temporary home to
        // read.
        item.path = home.write(".claude/CLAUDE.md",
                            "# Working agreements\n\n- Run `make test` before every commit.\n- Keep diffs small; "
                            "explain why in the message.\n- Never read the real home folder in tests.\n\n"
                            "## Layout\nContextCore has no Qt; QuillonUI is the kit; app is the application.\n")
                        .string();
        item.id = item.path;
        // The sheet is on the stack and also a child of the window. It must be declared after the
        // window, so that it is destroyed first and the window doesn't try to delete it too.
        ContextDocumentPreviewSheet sheet(model.jobs(), item, &window);
        QSignalSpy read(&sheet, &ContextDocumentPreviewSheet::stateChanged);
        // Returns true only if the signal arrives during the wait, here at most five seconds, so
        // the spy has to be attached before the event loop gets to run.
        QVERIFY(read.wait(5000));
        sheet.resize(760, 540);
        // Outside a running event loop, processEvents doesn't deliver deleteLater requests.
        // Sending them explicitly, with null for every receiver, removes discarded widgets before
        // the pictures are taken.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Taken while the sheet is still hidden, so the backdrop holds the window alone.
        QPixmap composed = window.grab();
        {
            // The block ends the painter before the pixmap is saved; a pixmap shouldn't be used
            // elsewhere while it is being painted on.
            QPainter painter(&composed);
            // Black at alpha 140 of 255 dims the window by about 55 percent.
            painter.fillRect(composed.rect(), QColor(0, 0, 0, 140));
            sheet.setAttribute(Qt::WA_DontShowOnScreen);
            sheet.show();
            QCoreApplication::processEvents();
            const QPixmap sheetImage = sheet.grab();
            // Centred across and 40 from the top: with a window 1180 wide and a sheet of 760, the
            // left edge is (1180 - 760) / 2 = 210.
            painter.drawPixmap((composed.width() - sheetImage.width()) / 2, 40, sheetImage);
        }
        QVERIFY(composed.save(QDir(snapshotFolder()).filePath(QStringLiteral("window-preview-sheet.png"))));
    }
};

QTEST_MAIN(RootViewTests)
#include "RootViewTests.moc"
