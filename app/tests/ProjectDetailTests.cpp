/*
 * Builds project rows and their detail view from a fixed sample project and checks what they show,
 * how they fold and how they behave when space runs short. The helper functions make files,
 * locations and agent loads, and the tests pass these straight to the widgets, so no disk scan
 * takes part. Most checks find child widgets by type or object name, which makes those object
 * names part of what the tests rely on. The layout tests need a page that is really shown, since
 * widths and positions are settled by events after a resize.
 */
#include "app/Shell/ContextFileRow.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/FirstFitContainer.h"
#include "app/Shell/HeaderButton.h"
#include "app/Shell/SelectableLabel.h"
#include "app/Shell/SymbolIcon.h"
#include "app/Sources/AgentLoadCard.h"
#include "app/Sources/ProjectDetail.h"
#include "app/Sources/ProjectRow.h"

#include "QuillonUI/tests/TestSupport/PaletteSnapshots.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using namespace Ferrowind;
using ContextCore::AIContextContribution;
using ContextCore::AIContextFolderRanking;
using ContextCore::AIContextItem;
using ContextCore::AIContextKind;
using ContextCore::AIContextOrigin;
using ContextCore::AIContextProject;
using ContextCore::AIContextProjectLocation;
using ContextCore::AIContextProjectLocationScope;
using ContextCore::AIContextProvider;

namespace {

// The path serves as the ID as well, so two files with the same path would be the same item. The
// default of 2048 bytes is what the project totals in sampleProject are based on.
AIContextItem file(const std::string& path, AIContextProvider provider, AIContextKind kind = AIContextKind::instruction,
    std::int64_t bytes = 2048)
{
    AIContextItem item;
    item.id = item.path = path;
    // The name is what follows the last slash: /home/dev/Projects/AGENTS.md gives AGENTS.md.
    // Without a slash, rfind returns npos, adding one wraps to zero, and the whole path is the
    // name.
    item.name = path.substr(path.rfind('/') + 1);
    item.provider = provider;
    item.kind = kind;
    item.logicalBytes = bytes;
    item.scope = ContextCore::AIContextScope::project;
    return item;
}

AIContextProjectLocation location(AIContextProjectLocationScope scope, const std::string& path,
    std::vector<AIContextItem> items, std::vector<AIContextProvider> providers)
{
    AIContextProjectLocation result;
    result.scope = scope;
    result.path = path;
    // The ID joins the scope word and the path, as in Inherited:/home/dev/Projects. The tests
    // write such IDs out by hand for toggleLocation, so a change of this form must be made there
    // too.
    result.id = std::string(ContextCore::toString(scope)) + ":" + path;
    result.name = path.substr(path.rfind('/') + 1);
    result.items = std::move(items);
    result.providers = std::move(providers);
    return result;
}

// Three locations with three, one and one files, in the order the tests index them: the project
// folder, its skills folder and the inherited parent folder.
AIContextProject sampleProject()
{
    AIContextProject project;
    project.id = project.path = "/home/dev/Projects/web-shop";
    project.name = "web-shop";
    project.locations = {
        location(AIContextProjectLocationScope::project, "/home/dev/Projects/web-shop",
            {file("/home/dev/Projects/web-shop/AGENTS.md", AIContextProvider::codex),
                file("/home/dev/Projects/web-shop/CLAUDE.md", AIContextProvider::claude),
                file("/home/dev/Projects/web-shop/GEMINI.md", AIContextProvider::gemini)},
            {AIContextProvider::claude, AIContextProvider::codex, AIContextProvider::gemini}),
        location(AIContextProjectLocationScope::project, "/home/dev/Projects/web-shop/.claude/skills",
            {file("/home/dev/Projects/web-shop/.claude/skills/review/SKILL.md", AIContextProvider::claude,
                AIContextKind::skill)},
            {AIContextProvider::claude}),
        location(AIContextProjectLocationScope::inherited, "/home/dev/Projects",
            {file("/home/dev/Projects/AGENTS.md", AIContextProvider::codex)}, {AIContextProvider::codex}),
    };
    // The totals are set by hand and count the project's own files: three in the root and one
    // skill make 4, and 4 times 2048 bytes is 8192. The inherited AGENTS.md is left out. Adding a
    // file to a project location means changing both numbers.
    project.projectItemCount = 4;
    project.projectLogicalBytes = 8192;
    project.providers = {AIContextProvider::claude, AIContextProvider::codex, AIContextProvider::gemini};
    return project;
}

// The whole load is given as local instructions, so instructionBytes and localBytes are equal. The
// byte count is independent of the one source file attached, which keeps its default size.
AIContextFolderRanking load(AIContextProvider provider, std::int64_t bytes)
{
    AIContextFolderRanking ranking;
    ranking.provider = provider;
    ranking.path = "/home/dev/Projects/web-shop";
    ranking.id = std::string(ContextCore::toString(provider)) + ":" + ranking.path;
    ranking.instructionBytes = ranking.localBytes = bytes;
    ranking.skillCount = 3;
    AIContextItem item = file(ranking.path + "/AGENTS.md", provider);
    ranking.sources.push_back(AIContextContribution {item, AIContextOrigin::local});
    return ranking;
}

// The blocks are found by object name and come back in the order of the child widgets, which the
// tests use as the order of the sample's locations.
QList<QWidget*> locationBlocks(const ProjectDetail& detail)
{
    return detail.findChildren<QWidget*>(QStringLiteral("location"));
}

// A divider is recognised by its shape: a direct child at most one pixel high that is not a label.
// Looking at direct children only keeps thin lines inside a file row out of the count.
int dividersIn(QWidget* block)
{
    int count = 0;
    for (QWidget* child : block->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child->maximumHeight() == 1 && !qobject_cast<QLabel*>(child))
            ++count;
    return count;
}

} // namespace

class ProjectDetailTests : public QObject {
    Q_OBJECT
private slots:
    // The grouping comma expected in 1,234 comes from the default locale, so it is set before any
    // text is made.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void noLoadsSaysSoBeforeTheNote()
    {
        ProjectDetail detail(sampleProject(), {}, nullptr);
        auto* none = detail.findChild<QLabel*>(QStringLiteral("noEstimate"));
        QVERIFY(none);
        QCOMPARE(
            none->text(), QStringLiteral("No agent-specific instruction estimate is available for this directory."));
        QVERIFY(detail.findChildren<AgentLoadCard*>().isEmpty());
    }

    void cardsKeepTheOrderOfLoads()
    {
        // Both loads are 900 bytes, so size gives no order and the cards have to follow the list
        // as it was passed in.
        ProjectDetail detail(
            sampleProject(), {load(AIContextProvider::claude, 900), load(AIContextProvider::gemini, 900)}, nullptr);
        const auto cards = detail.findChildren<AgentLoadCard*>();
        QCOMPARE(cards.size(), 2);
        QVERIFY(cards[0]->load().provider == AIContextProvider::claude);
        QVERIFY(cards[1]->load().provider == AIContextProvider::gemini);
    }

    void oneLocationUnfoldsAtATime()
    {
        ProjectDetail detail(sampleProject(), {}, nullptr);
        // Everything starts folded, so the three location blocks exist while not one file row
        // does.
        QCOMPARE(locationBlocks(detail).size(), 3);
        QVERIFY(detail.findChildren<ContextFileRow*>().isEmpty());

        detail.toggleLocation("Project:/home/dev/Projects/web-shop");
        // Widgets handed to deleteLater remain children until their delete event is handled.
        // Sending those events now removes the replaced ones, which findChildren would otherwise
        // count together with the new rows.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto blocks = locationBlocks(detail);
        QCOMPARE(detail.findChildren<ContextFileRow*>().size(), 3);
        // Three files: the divider under the header and two between rows.
        QCOMPARE(dividersIn(blocks[0]), 3);

        // Unfolding the second location has to fold the first, so the row count goes from three to
        // one instead of to four.
        detail.toggleLocation("Project:/home/dev/Projects/web-shop/.claude/skills");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The blocks are fetched again after each toggle, because pointers from before it may
        // belong to widgets that have just been deleted.
        blocks = locationBlocks(detail);
        QCOMPARE(detail.findChildren<ContextFileRow*>().size(), 1);
        // One line under the header plus one between each pair of rows gives as many dividers as
        // files, so a single file has one.
        QCOMPARE(dividersIn(blocks[1]), 1);
        QCOMPARE(
            blocks[1]->findChild<SymbolView*>(QStringLiteral("chevron"))->symbol(), QStringLiteral("chevron.down"));
        QCOMPARE(
            blocks[0]->findChild<SymbolView*>(QStringLiteral("chevron"))->symbol(), QStringLiteral("chevron.right"));

        // Clicking the unfolded header folds it.
        QTest::mouseClick(blocks[1]->findChild<HeaderButton*>(QStringLiteral("locationHeader")), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Both the stored state and the widgets are checked, since a header that forgot its
        // location but kept its rows would pass just one of the two.
        QVERIFY(!detail.expandedLocation().has_value());
        QVERIFY(detail.findChildren<ContextFileRow*>().isEmpty());
    }

    void previewReachesTheHost()
    {
        std::optional<std::string> previewed;
        // The callback writes through a reference, so previewed is declared before the detail and
        // outlives it.
        ProjectDetail detail(sampleProject(), {}, [&](const AIContextItem& item) { previewed = item.path; });
        // This location holds a single file, so the first row found is the right one.
        detail.toggleLocation("Inherited:/home/dev/Projects");
        auto* row = detail.findChild<ContextFileRow*>();
        QVERIFY(row);
        QAbstractButton* button = nullptr;
        // The row may hold several buttons, so the wanted one is picked by its visible text.
        // Renaming Preview in the row needs the same change here.
        for (auto* candidate : row->findChildren<QAbstractButton*>())
            if (candidate->text() == QStringLiteral("Preview"))
                button = candidate;
        QVERIFY(button);
        // Calling click() works on a widget that was never shown, whereas a simulated mouse click
        // depends on its geometry.
        button->click();
        QCOMPARE(previewed, std::optional<std::string>("/home/dev/Projects/AGENTS.md"));
    }

    void scopeWordsAndColours()
    {
        // Word and colour come from static functions, so they are tested without building a
        // widget.
        QCOMPARE(ProjectDetail::scopeWord(AIContextProjectLocationScope::inherited), QStringLiteral("Inherited"));
        QCOMPARE(ProjectDetail::scopeColor(AIContextProjectLocationScope::project), FerrowindTheme::mint());
        QCOMPARE(ProjectDetail::scopeColor(AIContextProjectLocationScope::inherited), FerrowindTheme::blue());
        QCOMPARE(ProjectDetail::scopeColor(AIContextProjectLocationScope::global), FerrowindTheme::amber());
        QCOMPARE(ProjectDetail::scopeColor(AIContextProjectLocationScope::installed), FerrowindTheme::muted());
    }

    void rowTexts()
    {
        AIContextProject project = sampleProject();
        QCOMPARE(ProjectRow::providerNames(project), QStringLiteral("Claude · Codex · Gemini"));
        QCOMPARE(ProjectRow::fileCount(project), QStringLiteral("4 files found"));
        project.projectItemCount = 1;
        // The wording stays the same for a count of one; the number is the only part that changes.
        QCOMPARE(ProjectRow::fileCount(project), QStringLiteral("1 files found"));
        project.projectItemCount = 1234;
        QCOMPARE(ProjectRow::fileCount(project), QStringLiteral("1,234 files found"));
    }

    void narrowRowsDropTheAgentNamesFirst()
    {
        QWidget page;
        QuillonUI::qnTheme(&page, FerrowindTheme::palette());
        auto* column = new QVBoxLayout(&page);
        // The row has no parent here, but adding it to the layout makes it a child of the page,
        // which deletes it at the end of the test.
        auto* row = new ProjectRow(sampleProject(), {}, false, nullptr, nullptr);
        column->addWidget(row);
        page.resize(900, 120);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Index 0 is the block with the agent names and index 1 the one without them. At 900
        // pixels the first still fits.
        QCOMPARE(row->rightBlockIndex(), 0);
        page.resize(330, 120);
        // The new width reaches the row through later layout events, so the index is polled
        // instead of read once.
        QTRY_COMPARE(row->rightBlockIndex(), 1);
    }

    void theNamesGoBeforeThePathIsCutAndTheGapStaysOpen()
    {
        AIContextProject project = sampleProject();
        // The path alone is made long while the name stays web-shop, so it is the path that
        // competes with the agent names for room.
        project.id = project.path = "/home/dev/Code/clients/northwind/api-gateway-with-a-rather-long-folder-name";
        QWidget page;
        QuillonUI::qnTheme(&page, FerrowindTheme::palette());
        auto* column = new QVBoxLayout(&page);
        // With no margins the row is as wide as the page, so the widths in the loop are the widths
        // of the row itself.
        column->setContentsMargins(0, 0, 0, 0);
        auto* row = new ProjectRow(project, {}, false, nullptr, nullptr);
        column->addWidget(row);
        page.resize(1200, 120);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto* path = row->findChild<SelectableLabel*>(QStringLiteral("projectPath"));
        QVERIFY(path);
        for (const int width : {1200, 1000, 900, 800, 700, 600, 500, 420}) {
            page.resize(width, 120);
            // The resize is handled through events, and measuring before they have run would give
            // the geometry of the previous width.
            QTest::qWait(20);
            QCoreApplication::processEvents();
            // While the agent names show, the path shows in full.
            if (row->rightBlockIndex() == 0)
                QVERIFY2(!path->isElided(), qPrintable(QStringLiteral("path cut at %1").arg(width)));
            // At least 14 + 8 + 14 points between the titles and the right-hand block.
            auto* block = row->header()->findChild<FirstFitContainer*>();
            QVERIFY(block);
            // QRect::right() is the last pixel inside the rectangle, hence the extra one taken
            // off. A path whose last pixel is 199 and a block starting at 236 leave 236 - 199 - 1
            // = 36 pixels, the smallest gap allowed.
            const int gap = block->geometry().left() - path->geometry().right() - 1;
            QVERIFY2(gap >= 36, qPrintable(QStringLiteral("gap %1 at %2").arg(gap).arg(width)));
        }
        // Widening brings the names back and narrowing to 700 drops them again, so the choice
        // depends on the present width and not on what was shown before.
        page.resize(1200, 120);
        QTRY_COMPARE(row->rightBlockIndex(), 0);
        page.resize(700, 120);
        QTRY_COMPARE(row->rightBlockIndex(), 1);
    }

    void snapshots()
    {
        QWidget page;
        QuillonUI::qnTheme(&page, FerrowindTheme::palette());
        auto* column = QuillonUI::Testing::snapshotColumn(&page, 28, 9);
        int toggles = 0;
        // This row is created expanded, so it has a detail to unfold further down, while the
        // second row is folded. The three loads differ widely, from 45,000 to 900 bytes, to give
        // the picture cards of different weight.
        auto* row = new ProjectRow(
            sampleProject(),
            {load(AIContextProvider::claude, 45'000), load(AIContextProvider::codex, 12'000),
                load(AIContextProvider::gemini, 900)},
            true, [&] { ++toggles; }, nullptr);
        column->addWidget(row);
        AIContextProject other = sampleProject();
        other.id = other.path = "/home/dev/Code/api-gateway-with-a-rather-long-folder-name";
        other.name = "api-gateway-with-a-rather-long-folder-name";
        column->addWidget(new ProjectRow(other, {}, false, nullptr, nullptr));
        column->addStretch(1);
        row->detail()->toggleLocation("Project:/home/dev/Projects/web-shop");
        QVERIFY(!QuillonUI::Testing::saveSnapshot(&page, QStringLiteral("project-detail"), 900, 900).isEmpty());
        // The click comes after the picture is saved, so it cannot affect it. It must reach the
        // callback exactly once.
        QTest::mouseClick(row->header(), Qt::LeftButton);
        QCOMPARE(toggles, 1);
    }
};

QTEST_MAIN(ProjectDetailTests)
#include "ProjectDetailTests.moc"
