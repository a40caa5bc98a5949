/*
 * Checks the paged list of context files from the inside out: the range and size texts, the
 * pagination control, the list that cuts items into pages of ten, and the single row with its
 * preview and reveal actions. A row holds two arrangements, 0 for wide and 1 for compact, and
 * shows the one that fits its width, so tests can inspect both whichever is showing. Showing a
 * file in the file manager runs against a fake backend, so no desktop service is called. The last
 * test renders a mixed page at two widths.
 */
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"
#include "app/Shell/ContextFileRow.h"
#include "app/Shell/ContextPagination.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FileManagerReveal.h"
#include "app/Shell/FirstFitContainer.h"
#include "app/Shell/PaginatedContextFiles.h"
#include "app/Shell/ShellText.h"

#include <QAccessible>
#include <QLabel>
#include <QLayout>
#include <QTest>

using namespace Ferrowind;
using ContextCore::AIContextItem;
using ContextCore::AIContextKind;
using ContextCore::AIContextOrigin;
using ContextCore::AIContextProvider;

namespace {

// The id is the path, so items are distinct exactly when their paths are. The name is what follows
// the last slash; without a slash, rfind gives npos, adding 1 wraps to 0, and the whole path is
// the name.
AIContextItem item(const std::string& path, AIContextKind kind = AIContextKind::instruction, std::int64_t bytes = 2048)
{
    AIContextItem result;
    result.id = path;
    result.path = path;
    result.name = path.substr(path.rfind('/') + 1);
    result.kind = kind;
    result.provider = AIContextProvider::claude;
    result.source = "Claude · Global instructions";
    result.logicalBytes = bytes;
    return result;
}

// All the files are named AGENTS.md and differ only in their folder, p0, p1 and so on, which keeps
// their ids unique.
std::vector<AIContextItem> files(int count)
{
    std::vector<AIContextItem> result;
    for (int i = 0; i < count; ++i)
        result.push_back(item("/home/al/p" + std::to_string(i) + "/AGENTS.md"));
    return result;
}

} // namespace

class ContextFileListTests : public QObject {
    Q_OBJECT
private slots:
    // The expected texts, such as 1,234 and 1.5 MB, depend on the locale's separators, so it is
    // fixed for the whole run.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void rangeTexts()
    {
        struct Case {
            std::int64_t page;
            std::int64_t total;
            const char* expected;
        };
        // Pages count from 0 and texts from 1: page 2 of 25 starts at 2 * 10 + 1 = 21, and its
        // end, 30, is cut to 25. Page 5 would start at 51, past the end, so both numbers become
        // 25. Only the total gets a thousands separator.
        const Case cases[] = {
            {0, 25, "1–10 of 25 files"},
            {2, 25, "21–25 of 25 files"},
            {0, 10, "1–10 of 10 files"},
            {0, 0, "No files"},
            {100, 1234, "1001–1010 of 1,234 files"},
            {5, 25, "25–25 of 25 files"},
        };
        for (const Case& c : cases)
            QCOMPARE(ContextPagination::rangeText(c.page, c.total, 10, QStringLiteral("files")),
                QString::fromUtf8(c.expected));
        // An exact multiple adds no empty page: 10 files end on page 0, while 25 need pages 0, 1
        // and 2. An empty list still has page 0.
        QCOMPARE(ContextPagination::lastPageIndex(25, 10), 2);
        QCOMPARE(ContextPagination::lastPageIndex(0, 10), 0);
        QCOMPARE(ContextPagination::lastPageIndex(10, 10), 0);
    }

    void textHelpers()
    {
        // Sizes use decimal units, so a megabyte is 1,000,000 bytes.
        QCOMPARE(fileSizeText(1'500'000), QStringLiteral("1.5 MB"));
        QCOMPARE(displayPath(QStringLiteral("/home/al/x"), QStringLiteral("/home/al")), QStringLiteral("~/x"));
        // The home must match whole path parts. /home/al is a text prefix of /home/alice, but that
        // is another folder and stays unshortened.
        QCOMPARE(
            displayPath(QStringLiteral("/home/alice/x"), QStringLiteral("/home/al")), QStringLiteral("/home/alice/x"));
    }

    void paginationStepsThroughPages()
    {
        std::int64_t page = 0;
        // The control reads and writes the page through the binding, so the variable is declared
        // first and outlives it.
        ContextPagination pagination(Binding<std::int64_t>::to(page), 25, 10, QStringLiteral("files"));
        QVERIFY(!pagination.previousButton()->isEnabled());
        QVERIFY(pagination.nextButton()->isEnabled());
        pagination.nextButton()->click();
        pagination.nextButton()->click();
        QCOMPARE(page, 2);
        QCOMPARE(pagination.rangeText(), QStringLiteral("21–25 of 25 files"));
        QVERIFY(!pagination.nextButton()->isEnabled());
        pagination.nextButton()->click(); // disabled: nothing changes
        QCOMPARE(page, 2);
        pagination.previousButton()->click();
        QCOMPARE(page, 1);

        std::int64_t other = 0;
        ContextPagination ten(Binding<std::int64_t>::to(other), 10, 10, QStringLiteral("files"));
        // A single page needs no buttons. isHidden() is asked because the control is never shown
        // here, so isVisible() would be false in either case.
        QVERIFY(ten.previousButton()->isHidden());
        QVERIFY(ten.nextButton()->isHidden());
        // An eleventh file makes a second page, so the buttons have to come back.
        ten.setTotal(11);
        QVERIFY(!ten.nextButton()->isHidden());
        ten.setTotal(0);
        QCOMPARE(ten.rangeText(), QStringLiteral("No files"));
        QVERIFY(ten.nextButton()->isHidden());
    }

    void theListPagesAndResetsOnlyWhenIdsChange()
    {
        PaginatedContextFiles list(files(25), {});
        // 25 files make pages of 10, 10 and 5 rows.
        QCOMPARE(list.rows().size(), 10);
        QCOMPARE(list.findChildren<QWidget*>(QStringLiteral("divider")).size(), 9); // the last row has none
        list.pagination()->nextButton()->click();
        list.pagination()->nextButton()->click();
        QCOMPARE(list.page(), 2);
        QCOMPARE(list.rows().size(), 5);
        QCOMPARE(list.pagination()->rangeText(), QStringLiteral("21–25 of 25 files"));

        // Same ids in the same order with new sizes, as after a rescan: the reader stays on the
        // page.
        std::vector<AIContextItem> resized = files(25);
        for (AIContextItem& file : resized)
            file.logicalBytes = 99;
        list.setItems(resized);
        QCOMPARE(list.page(), 2);

        // The ids are the same but two have changed places, and that counts as a change, so the
        // list returns to the first page.
        std::vector<AIContextItem> reordered = resized;
        std::swap(reordered[0], reordered[1]);
        list.setItems(reordered);
        QCOMPARE(list.page(), 0);

        // Leaves the first page again so that a reset can be seen. The 24 files left still have a
        // page 1, so landing on 0 is a reset and not a clamp to the last page.
        list.setPage(1);
        reordered.pop_back();
        list.setItems(reordered);
        QCOMPARE(list.page(), 0);

        list.setItems({});
        QCOMPARE(list.rows().size(), 0);
        QCOMPARE(list.pagination()->rangeText(), QStringLiteral("No files"));
    }

    void rowsChooseTheirLayoutByWidth()
    {
        AIContextItem linked = item("/home/al/.claude/skills/review/SKILL.md", AIContextKind::skill);
        // A resolved path that differs from the path gives the row its link mark, which only the
        // wide arrangement has room for.
        linked.resolvedPath = "/home/al/shared/review/SKILL.md";
        linked.applicability = AIContextOrigin::installedOnly;
        ContextFileRow row(linked, {});
        row.resize(900, 80);
        // A hidden widget gets its resize events only once it is shown, so the row is shown before
        // its choice of layout is read.
        row.show();
        QCOMPARE(row.layoutIndex(), 0);
        QWidget* wide = row.layouts()->arrangement(0);
        QWidget* compact = row.layouts()->arrangement(1);
        QCOMPARE(wide->findChildren<QWidget*>(QStringLiteral("link")).size(), 1);
        QCOMPARE(compact->findChildren<QWidget*>(QStringLiteral("link")).size(), 0);
        for (QWidget* layout : {wide, compact}) {
            bool installed = false;
            for (QLabel* label : layout->findChildren<QLabel*>())
                installed = installed || label->text() == QStringLiteral("Installed only");
            QVERIFY(installed);
            QCOMPARE(layout->findChildren<QWidget*>(QStringLiteral("preview")).size(), 1);
        }
        row.resize(260, 120);
        QCOMPARE(row.layoutIndex(), 1);

        AIContextItem same = item("/home/al/AGENTS.md");
        // A resolved path equal to the path is no link, so no mark appears.
        same.resolvedPath = same.path;
        ContextFileRow plain(same, {});
        QCOMPARE(plain.layouts()->arrangement(0)->findChildren<QWidget*>(QStringLiteral("link")).size(), 0);
    }

    void rowsKeepTheirSpacingAroundTheFlexibleGaps()
    {
        // The row's spacing stands on both sides of each flexible gap: 12 + 10 + 12 between the
        // file's text and its provider in the wide row, 9 + 8 + 9 between name and size in the
        // compact one, at each arrangement's own ideal width.
        ContextFileRow row(item("/home/al/Projects/atlas/AGENTS.md"), {});
        // The cast gives both return statements the type QLabel*, which the lambda's deduced
        // return type requires.
        const auto label = [](QWidget* parent, const QString& text) {
            for (QLabel* candidate : parent->findChildren<QLabel*>()) {
                if (candidate->text() == text)
                    return candidate;
            }
            return static_cast<QLabel*>(nullptr);
        };
        QWidget* wide = row.layouts()->arrangement(0);
        // At its ideal width the arrangement has no spare room to hand to the flexible gap, so the
        // gap keeps its smallest size.
        wide->resize(wide->sizeHint());
        // The row is never shown, so its layout has to be run by hand before positions can be
        // read.
        wide->layout()->activate();
        QLabel* path = label(wide, QStringLiteral("/home/al/Projects/atlas/AGENTS.md"));
        QLabel* provider = label(wide, QStringLiteral("Claude"));
        QVERIFY(path && provider);
        // In Qt, right() is the last pixel inside the rectangle, so the extra 1 is taken off to
        // get the pixels between. A path ending at pixel 99 and a provider starting at 134 are 134
        // - 99 - 1 = 34 apart.
        QCOMPARE(provider->x() - path->geometry().right() - 1, 34);

        QWidget* compact = row.layouts()->arrangement(1);
        compact->resize(compact->sizeHint().expandedTo(QSize(260, 0)));
        compact->layout()->activate();
        QLabel* name = label(compact, QStringLiteral("AGENTS.md"));
        // The helper's default of 2048 bytes, rounded in decimal units.
        QLabel* size = label(compact, QStringLiteral("2 KB"));
        QVERIFY(name && size);
        QCOMPARE(size->x() - name->geometry().right() - 1, 26);
    }

    void mcpConfigurationsHaveNoPreview()
    {
        ContextFileRow row(item("/home/al/.claude/mcp.json", AIContextKind::mcpConfig), {});
        // Both arrangements are checked, since each builds its own buttons. The file can still be
        // shown in the file manager.
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(row.layouts()->arrangement(i)->findChildren<QWidget*>(QStringLiteral("preview")).size(), 0);
            QCOMPARE(row.layouts()->arrangement(i)->findChildren<QWidget*>(QStringLiteral("reveal")).size(), 1);
        }
    }

    void previewAndRevealActOnTheRowsFile()
    {
        std::optional<AIContextItem> previewed;
        const AIContextItem file = item("/home/al/AGENTS.md");
        // The row hands its own item to the callback, which is how a list can serve all its rows
        // with one handler.
        ContextFileRow row(file, [&](const AIContextItem& i) { previewed = i; });
        auto* preview = qobject_cast<QAbstractButton*>(
            row.layouts()->arrangement(0)->findChild<QWidget*>(QStringLiteral("preview")));
        preview->click();
        QCOMPARE(previewed, file);
        auto* reveal = row.layouts()->arrangement(0)->findChild<QWidget*>(QStringLiteral("reveal"));
        QCOMPARE(reveal->toolTip(), QStringLiteral("Show in File Manager"));
        // The tooltip is the same on every row, so the accessible name adds the file name to tell
        // the buttons apart for a screen reader.
        QCOMPARE(QAccessible::queryAccessibleInterface(reveal)->text(QAccessible::Name),
            QStringLiteral("Show AGENTS.md in File Manager"));
    }

    void revealAsksTheFileManagerThenFallsBackToTheFolder()
    {
        QStringList asked;
        std::optional<QUrl> opened;
        bool answer = true;
        FileManagerReveal::Backend backend;
        // Failure is reported through a callback instead of a return value. The flags are captured
        // by reference, so changing them between the calls below changes what the same backend
        // answers.
        backend.showItems = [&](const QStringList& uris, std::function<void()> failed) {
            asked = uris;
            if (!answer)
                failed();
        };
        bool folderOpens = true;
        backend.openFolder = [&](const QUrl& folder) {
            opened = folder;
            return folderOpens;
        };
        QStringList failures;
        backend.showFailure = [&](const QString& message) { failures.push_back(message); };

        FileManagerReveal::reveal(QStringLiteral("/home/al/my notes/AGENTS.md"), backend);
        // The path is passed as a file URI, so the space becomes %20.
        QCOMPARE(asked, QStringList {QStringLiteral("file:///home/al/my%20notes/AGENTS.md")});
        QVERIFY(!opened);

        // The file manager now fails, so the folder holding the file is opened instead. That
        // succeeds, so no message is shown.
        answer = false;
        FileManagerReveal::reveal(QStringLiteral("/home/al/my notes/AGENTS.md"), backend);
        QCOMPARE(opened, QUrl::fromLocalFile(QStringLiteral("/home/al/my notes")));
        QVERIFY(failures.isEmpty());

        // Where neither answers, the user is told instead of left with nothing happening.
        folderOpens = false;
        FileManagerReveal::reveal(QStringLiteral("/home/al/my notes/AGENTS.md"), backend);
        QCOMPARE(failures,
            QStringList {QStringLiteral("Could not show AGENTS.md: no file manager or folder opener answered.")});

        // Only builds the message, so the D-Bus address and arguments can be checked without a
        // session bus.
        const QDBusMessage message = FileManagerReveal::showItemsMessage({QStringLiteral("file:///x")});
        QCOMPARE(message.service(), QStringLiteral("org.freedesktop.FileManager1"));
        QCOMPARE(message.path(), QStringLiteral("/org/freedesktop/FileManager1"));
        QCOMPARE(message.member(), QStringLiteral("ShowItems"));
        QCOMPARE(message.arguments().value(0).toStringList(), QStringList {QStringLiteral("file:///x")});
        QCOMPARE(message.arguments().value(1).toString(), QString());
    }

    void aPageRenders()
    {
        // Twelve files make two pages, and the changed items 1 to 4 sit on the first, the one
        // rendered. Between them they cover a linked skill, a file without preview, an
        // installed-only rule and sizes from 1 byte to 1.5 MB.
        std::vector<AIContextItem> list = files(12);
        list[1] = item("/home/al/.claude/skills/review/SKILL.md", AIContextKind::skill, 5300);
        list[1].resolvedPath = "/home/al/shared/review/SKILL.md";
        list[2] = item("/home/al/.cursor/mcp.json", AIContextKind::mcpConfig, 900);
        list[3] = item("/home/al/.claude/rules/tests.md", AIContextKind::rule, 1);
        list[3].applicability = AIContextOrigin::installedOnly;
        list[4] = item("/home/al/.codex/agents/reviewer.toml", AIContextKind::agentDefinition, 1'500'000);
        PaginatedContextFiles page(list, {});
        // A plain widget does not paint its own window colour, so it is told to; the black
        // background then shows behind the rows.
        page.setAutoFillBackground(true);
        QPalette palette = page.palette();
        palette.setColor(QPalette::Window, Qt::black);
        page.setPalette(palette);
        QVERIFY(!QuillonUI::Testing::saveSnapshot(&page, QStringLiteral("file-list-wide"), 820, 0).isEmpty());
        QVERIFY(page.hasHeightForWidth());
        // The page's height depends on its width, so the narrow picture asks for the height that
        // 300 pixels need.
        QVERIFY(
            !QuillonUI::Testing::saveSnapshot(&page, QStringLiteral("file-list-compact"), 300, page.heightForWidth(300))
                 .isEmpty());
    }
};

// Widgets and palettes need an application object, which this macro creates before it runs the
// slots.
QTEST_MAIN(ContextFileListTests)
#include "ContextFileListTests.moc"
