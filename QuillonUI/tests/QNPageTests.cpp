/*
 * Checks a page and its header as they come out after theming and layout: the title's text and
 * font, its accessible role, the alignment of text and actions, and content that scrolls beneath a
 * header that stays put. Each test builds its widgets under a stack-allocated parent, applies a
 * palette with qnTheme() and, where positions matter, shows the result offscreen before measuring,
 * since geometry is settled only by then. The two helper functions build content shared by the
 * tests.
 */
#include "QuillonUI/Components/QNButtonStyle.h"
#include "QuillonUI/Components/QNCard.h"
#include "QuillonUI/Components/QNDisplay.h"
#include "QuillonUI/Components/QNLede.h"
#include "QuillonUI/Components/QNPalette.h"
#include "QuillonUI/Dashboard/QNPage.h"
#include "QuillonUI/Dashboard/QNPageHeader.h"
#include "QuillonUI/tests/TestSupport/PaletteSnapshots.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace QuillonUI;

namespace {

// Returned without a parent, so the caller has to hand it to an owner.
QWidget* actionRow()
{
    auto* actions = new QWidget;
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new QNButton(QStringLiteral("Export"), qnOutline()));
    row->addWidget(new QNButton(QStringLiteral("Refresh"), qnBrand()));
    return actions;
}

// Stacks count cards in a column, also without a parent. Twelve of them overflow a page 500 high,
// which the scrolling test needs; a count of 0 gives an empty column.
QWidget* cards(int count)
{
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    for (int i = 0; i < count; ++i) {
        auto* card = new QNCard(20);
        card->addWidget(new QNDisplay(QStringLiteral("Card %1").arg(i + 1), std::nullopt, 20));
        card->addWidget(new QNLede(QStringLiteral("Content inside a page.")));
        layout->addWidget(card);
    }
    return column;
}

} // namespace

class QNPageTests : public QObject {
    Q_OBJECT
private slots:
    void headerTitleUnderInk()
    {
        QWidget frame;
        auto* header = new QNPageHeader(QStringLiteral("Usage Desk"), std::nullopt, nullptr, &frame);
        // The theme arrives after the header is built, so the checks below also show that the
        // title picks up a palette set later, lower-casing included.
        qnTheme(&frame, QNPalette::ink());
        const auto& run = header->titleView()->runs().at(0);
        QCOMPARE(run.text, QStringLiteral("usage desk"));
        QCOMPARE(run.font.families().value(0), QStringLiteral("Figtree"));
        QCOMPARE(run.font.pixelSize(), 30);
        QCOMPARE(run.font.weight(), QFont::ExtraBold);
        // Tracking of -0.04 at 30 pixels is -1.2. QFont keeps letter spacing in steps of 1/64,
        // hence the tolerance.
        QVERIFY(qAbs(run.font.letterSpacing() - -1.2) <= 1.0 / 64);
        QVERIFY(!header->descriptionView());
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(header->titleView());
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::Heading);
        // Assistive tools are told the lower-cased text, the same as is drawn.
        QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("usage desk"));
    }

    void titleBlockAndActionsShareTheBottomLine()
    {
        QWidget frame;
        auto* column = new QVBoxLayout(&frame);
        column->setContentsMargins(0, 0, 0, 0);
        auto* tall = new QWidget;
        tall->setFixedSize(120, 90);
        auto* header = new QNPageHeader(QStringLiteral("Title"), QStringLiteral("A description"), tall);
        column->addWidget(header);
        // Takes the spare height, so the header keeps its own height instead of filling the 300
        // pixels.
        column->addStretch();
        qnTheme(&frame, QNPalette::ink());
        Testing::showOffscreen(&frame, 700, 300);
        // geometry() is relative to the parent, so comparing these values assumes that the views
        // and the actions are direct children of the header.
        const int actionsBottom = tall->geometry().bottom();
        const int textBottom = header->descriptionView()->geometry().bottom();
        QVERIFY2(qAbs(actionsBottom - textBottom) <= 1,
            qPrintable(QStringLiteral("%1 vs %2").arg(actionsBottom).arg(textBottom)));
        // QRect::bottom() and right() name the last pixel inside, so the distance to the edge
        // needs the extra - 1, here and for the right padding of 32 below.
        QCOMPARE(header->height() - 1 - actionsBottom, 22); // bottom padding
        QCOMPARE(tall->geometry().right(), header->width() - 1 - 32);
        QVERIFY(tall->geometry().left() - header->titleView()->geometry().right() >= 16);
    }

    void pageContentSitsAtTheTopLeftAndScrolls()
    {
        QWidget frame;
        auto* layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* shortContent = new QNCard(20);
        auto* page = new QNPage(QStringLiteral("Page"), std::nullopt, shortContent);
        layout->addWidget(page);
        qnTheme(&frame, QNPalette::ink());
        Testing::showOffscreen(&frame, 600, 500);
        // The content starts 32 pixels in from the left and top of the viewport, and the width
        // check below takes the same 32 off both sides.
        QCOMPARE(shortContent->mapTo(page->scrollArea()->viewport(), QPoint(0, 0)), QPoint(32, 32));
        QCOMPARE(shortContent->width(), page->scrollArea()->viewport()->width() - 64);

        QNPage longPage(QStringLiteral("Long"), std::nullopt, cards(12));
        qnTheme(&longPage, QNPalette::ink());
        Testing::showOffscreen(&longPage, 600, 500);
        // Taken before scrolling; only the content may move, so the header must still be here
        // afterwards.
        const QPoint headerAt = longPage.header()->pos();
        // Without a range to scroll, setValue() would do nothing and the header check would prove
        // nothing.
        QVERIFY(longPage.scrollArea()->verticalScrollBar()->maximum() > 0);
        longPage.scrollArea()->verticalScrollBar()->setValue(300);
        QApplication::processEvents();
        QCOMPARE(longPage.header()->pos(), headerAt);
    }

    void snapshots_data() { Testing::addPaletteRows(); }

    void snapshots()
    {
        QFETCH(QNPalette, palette);
        QNPage page(QStringLiteral("Usage Desk"),
            QStringLiteral("Tokens, cost and sessions from the agents' own logs."), cards(3), actionRow());
        // An empty result means that no snapshot was saved, which fails the row.
        QVERIFY(!Testing::saveThemedSnapshot(&page, palette, QStringLiteral("page"), 760, 520).isEmpty());
    }
};

QTEST_MAIN(QNPageTests)
#include "QNPageTests.moc"
