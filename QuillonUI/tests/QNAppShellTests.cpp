/*
 * Tests the app shell from its value types up to the drawn widget. The early cases check ids,
 * initials and selection on shells that are never shown; later ones show a shell offscreen to
 * click a row, measure the sidebar and save pictures in several palettes. Most cases build their
 * navigation from the same sample sections and find rows by position, so the order of those
 * samples matters. Symbols come from a process-wide provider that the snapshot case sets and
 * clears again.
 */
#include "QuillonUI/Components/QNPalette.h"
#include "QuillonUI/Components/QNStyledText.h"
#include "QuillonUI/Components/QNSymbols.h"
#include "QuillonUI/Dashboard/QNAppShell.h"
#include "QuillonUI/Dashboard/QNPage.h"
#include "QuillonUI/Dashboard/QNStatCard.h"
#include "QuillonUI/tests/TestSupport/PaletteSnapshots.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QAccessible>
#include <QApplication>
#include <QPainter>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

using namespace QuillonUI;

namespace {

// rows() counts across sections: Overview is row 0, Usage 1, Skills 2, Memory 3 and Telemetry 4.
// The click test relies on Usage being row 1. The samples also vary what an item leaves out:
// Overview has no id of its own, and Memory has no symbol.
QList<QNNavSection> sampleSections()
{
    return {
        {std::nullopt, {QNNavItem(QStringLiteral("Overview"), std::nullopt, QStringLiteral("gauge"))}},
        {QStringLiteral("Workspace"),
            {QNNavItem(QStringLiteral("Usage"), QStringLiteral("usage"), QStringLiteral("chart.bar"), 12),
                QNNavItem(QStringLiteral("Skills"), QStringLiteral("skills"), QStringLiteral("sparkles"), 0),
                QNNavItem(QStringLiteral("Memory"), QStringLiteral("memory"))}},
        {QStringLiteral("Settings"),
            {QNNavItem(QStringLiteral("Telemetry"), QStringLiteral("telemetry"), QStringLiteral("waveform"))}},
    };
}

// Gathers texts at any depth, hidden ones included, as they stand at the time of the call. After a
// theme change the list must be fetched again.
QStringList shownTexts(QWidget* root)
{
    QStringList texts;
    for (auto* text : root->findChildren<QNStyledText*>())
        texts.append(text->shownText());
    return texts;
}

// A stand-in symbol: a small filled square in the colour asked for.
QPixmap squareSymbol(const QString&, const QColor& color, int size, qreal dpr)
{
    // The pixmap holds device pixels: size 16 at a ratio of 2 makes 32 by 32. Once the ratio is
    // set, the painter works in logical units, so the drawing below needs no scaling.
    QPixmap pixmap(QSize(size, size) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    // A new pixmap has undefined contents, so it has to be cleared before painting.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.5));
    // The inset of 1 leaves room for the pen, which reaches 0.75 beyond the path on each side.
    painter.drawRoundedRect(QRectF(1, 1, size - 2, size - 2), 3, 3);
    return pixmap;
}

} // namespace

// Qt Test runs each private slot as a case; a slot ending in `_data` supplies the rows for the
// case of the same name.
class QNAppShellTests : public QObject {
    Q_OBJECT
private slots:
    void itemsAndSections()
    {
        // An item without an id takes its title as id. A section uses its title, then its first
        // item's id, then an empty string. The extra parentheses below keep the commas inside the
        // braces from splitting the macro's arguments.
        QCOMPARE(QNNavItem(QStringLiteral("Usage")).id, QStringLiteral("Usage"));
        QCOMPARE(QNNavItem(QStringLiteral("Usage"), QStringLiteral("u")).id, QStringLiteral("u"));
        QVERIFY(QNNavItem(QStringLiteral("A"), std::nullopt, std::nullopt, 1) != QNNavItem(QStringLiteral("A")));
        QCOMPARE(
            (QNNavSection {QStringLiteral("Title"), {QNNavItem(QStringLiteral("x"))}}).id(), QStringLiteral("Title"));
        QCOMPARE((QNNavSection {std::nullopt, {QNNavItem(QStringLiteral("x"))}}).id(), QStringLiteral("x"));
        QCOMPARE((QNNavSection {std::nullopt, {}}).id(), QString());
    }

    void initials_data()
    {
        // The rows fix the rules: words are split at spaces alone, empty pieces are skipped, the
        // first two words count, and case is kept. "a\tb c" therefore gives "ac", because the tab
        // doesn't start a new word.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::newRow("two words") << "Ada Lovelace"
                                   << "AL";
        QTest::newRow("three words") << "ada king lovelace"
                                     << "ak";
        QTest::newRow("runs of spaces") << "a  b c"
                                        << "ab";
        QTest::newRow("one word") << "ada"
                                  << "a";
        QTest::newRow("spaces only") << "   "
                                     << "";
        QTest::newRow("tab stays inside") << "a\tb c"
                                          << "ac";
        QTest::newRow("leading space") << "  Grace Hopper "
                                       << "GH";
        // The second word comes back in full: an initial is a whole visible character, which may
        // span several code points, not a single code unit.
        QTest::newRow("whole characters")
            << QString::fromUtf8("\xC3\xA9mile \xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB")
            << QString::fromUtf8("\xC3\xA9\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB");
    }

    void initials()
    {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QCOMPARE(QNAppShell::initials(name), initials);
    }

    void selection()
    {
        // Selection is matched by id, and these ids come from the titles. So "Same" lights both
        // rows that share it, while no selection or an unknown id lights none.
        QList<QNNavSection> sections {{std::nullopt,
            {QNNavItem(QStringLiteral("Same")), QNNavItem(QStringLiteral("Same")),
                QNNavItem(QStringLiteral("Other"))}}};
        QNAppShell none(QStringLiteral("kit"), std::nullopt, sections, std::nullopt, std::nullopt, nullptr);
        for (QNNavRow* row : none.rows())
            QVERIFY(!row->isSelected());
        QNAppShell unknown(
            QStringLiteral("kit"), std::nullopt, sections, QStringLiteral("missing"), std::nullopt, nullptr);
        for (QNNavRow* row : unknown.rows())
            QVERIFY(!row->isSelected());
        QNAppShell shared(QStringLiteral("kit"), std::nullopt, sections, QStringLiteral("Same"), std::nullopt, nullptr);
        QVERIFY(shared.rows()[0]->isSelected() && shared.rows()[1]->isSelected() && !shared.rows()[2]->isSelected());
        // The selected state must also reach assistive technology, not just the painting.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(shared.rows()[0]);
        QVERIFY(accessible && accessible->state().selected);
        QVERIFY(!QAccessible::queryAccessibleInterface(shared.rows()[2])->state().selected);
    }

    void tappingWritesTheSelection()
    {
        QNAppShell shell(
            QStringLiteral("kit"), std::nullopt, sampleSections(), std::nullopt, std::nullopt, new QWidget);
        // The shell is shown first so that the row has its real width when the click position is
        // worked out.
        Testing::showOffscreen(&shell, 800, 500);
        QSignalSpy spy(&shell, &QNAppShell::selectionChanged);
        QNNavRow* usage = shell.rows()[1];
        QTest::mouseClick(
            usage, Qt::LeftButton, {}, QPoint(usage->width() - 4, usage->height() / 2)); // beside the texts
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("usage"));
        QCOMPARE(shell.selection(), std::optional<QString>(QStringLiteral("usage")));
        QVERIFY(usage->isSelected());
        // The highlight is animated, so its progress is polled for up to two seconds, whereas
        // isSelected() is already true right after the click.
        QTRY_COMPARE_WITH_TIMEOUT(usage->selectionProgress(), 1.0, 2000);
        // Waits 600 ms first, which sets this click apart from the earlier one.
        QTest::mouseClick(usage, Qt::LeftButton, {}, QPoint(20, 10), 600);
        QCOMPARE(spy.count(), 2); // the same id is written again
        QCOMPARE(spy.at(1).at(0).toString(), QStringLiteral("usage"));
    }

    void caseFollowsThePalette()
    {
        QWidget frame;
        auto* layout = new QVBoxLayout(&frame);
        auto* shell = new QNAppShell(QStringLiteral("Quillon"), std::nullopt, sampleSections(), std::nullopt,
            QNShellUser {QStringLiteral("Ada Lovelace"), QStringLiteral("ada@example.com")}, nullptr);
        layout->addWidget(shell);
        // The theme is set on the parent frame, so this also checks that it reaches the shell
        // below it.
        qnTheme(&frame, QNPalette::ink());
        QStringList texts = shownTexts(shell);
        QVERIFY2(texts.contains(QStringLiteral("quillon")) && texts.contains(QStringLiteral("workspace")),
            qPrintable(texts.join(u'|')));
        QVERIFY(texts.contains(QStringLiteral("Ada Lovelace"))); // the user keeps the case typed
        QVERIFY(texts.contains(QStringLiteral("ada@example.com")));

        // Changing one flag on a copy of the same palette leaves letter case as the sole
        // difference. The brand then appears as typed, while section titles turn to capitals.
        QNPalette upper = QNPalette::ink();
        upper.uiLowercase = false;
        qnTheme(&frame, upper);
        texts = shownTexts(shell);
        QVERIFY2(texts.contains(QStringLiteral("Quillon")) && texts.contains(QStringLiteral("WORKSPACE")),
            qPrintable(texts.join(u'|')));

        QNAppShell noUser(
            QStringLiteral("Quillon"), std::nullopt, sampleSections(), std::nullopt, std::nullopt, nullptr);
        QVERIFY(!shownTexts(&noUser).contains(QStringLiteral("Ada Lovelace")));
        QCOMPARE(QNAppShell::firstCharacter(QStringLiteral("quillon")), QStringLiteral("q"));
        QCOMPARE(QNAppShell::firstCharacter(QString()), QString());
    }

    void sidebarWidth()
    {
        QNAppShell shell(
            QStringLiteral("kit"), std::nullopt, sampleSections(), std::nullopt, std::nullopt, new QWidget);
        Testing::showOffscreen(&shell, 1000, 600);
        QCOMPARE(shell.sidebar()->minimumWidth(), 210);
        QCOMPARE(shell.sidebar()->maximumWidth(), 300);
        // At a window width of 1000 the sidebar opens at 240, between its limits of 210 and 300.
        QCOMPARE(shell.sidebar()->width(), 240);
        QCOMPARE(shell.rows().first()->height(), 32);
    }

    void snapshots_data() { Testing::addPaletteRows(); }

    void snapshots()
    {
        QFETCH(QNPalette, palette);
        // The provider is static and outlives this shell, so it is reset after the picture is
        // saved; otherwise later cases would draw with it too.
        QNSymbols::setProvider(squareSymbol);
        auto* content = new QWidget;
        auto* cards = new QVBoxLayout(content);
        cards->setContentsMargins(0, 0, 0, 0);
        cards->addWidget(new QNStatCard(QStringLiteral("Tokens"), QStringLiteral("1.24M"),
            QNDelta(QStringLiteral("12%"), QNDelta::Direction::up), QList<double> {3, 5, 4, 8, 9}));
        QNAppShell shell(QStringLiteral("quillon"), std::nullopt, sampleSections(), QStringLiteral("usage"),
            QNShellUser {QStringLiteral("Ada Lovelace"), QStringLiteral("ada@example.com")},
            new QNPage(QStringLiteral("Usage"), QStringLiteral("What the agents used."), content));
        // An empty result means that no picture was saved. The drawing itself isn't compared with
        // a reference here.
        QVERIFY(!Testing::saveThemedSnapshot(&shell, palette, QStringLiteral("appshell"), 820, 520).isEmpty());
        QNSymbols::setProvider({});
    }
};

// Supplies main() with an application object. The moc output is included below because a class
// with Q_OBJECT is defined in this source file.
QTEST_MAIN(QNAppShellTests)
#include "QNAppShellTests.moc"
