/*
 * Checks a list screen's shared skeleton: the order of its parts, the life of its empty notice,
 * its spacing, its steadiness when a scroll bar appears, the removal of rows and the scroll to the
 * list. Each test builds its own small screen around a scaffold and fills it by hand, so no state
 * passes from one test to the next. Geometry is compared only after the window is exposed, often
 * with a retry, since layouts settle through the event loop.
 */
#include "app/Shell/ContentUnavailableView.h"
#include "app/Shell/ContextPagination.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/ListScreenScaffold.h"
#include "app/Shell/RefreshBannerSlot.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

using namespace Ferrowind;

namespace {

// A screen with the skeleton, one search field as its control row and a page binding it owns.
struct Screen {
    QWidget widget;
    std::int64_t page = 0;
    // Null until the scaffold calls addControls, so that call has to come before a test reads
    // this.
    QLineEdit* search = nullptr;
    ListScreenScaffold* scaffold = nullptr;

    // The default argument is evaluated at each call, so every screen gets a header label of its
    // own.
    explicit Screen(QWidget* header = new QLabel(QStringLiteral("Header")))
    {
        // The lambda captures this and the binding writes to the page member, so a Screen has to
        // stay at the address where it was built.
        scaffold = new ListScreenScaffold(&widget,
            {.header = header,
                .addControls =
                    [this](QVBoxLayout* column) {
                        search = new QLineEdit;
                        column->addWidget(search);
                    },
                .listName = QStringLiteral("rows"),
                .page = Binding<std::int64_t>::to(page),
                .pageSize = 2,
                .pageNoun = QStringLiteral("rows")});
    }

    // Measured in the scrolled content, not the viewport, so the result does not change with the
    // scroll position and can be compared with a scroll bar value.
    int top(QWidget* part) const { return part->mapTo(scaffold->scrollArea()->widget(), QPoint(0, 0)).y(); }
};

} // namespace

class ListScreenScaffoldTests : public QObject {
    Q_OBJECT
private slots:
    void partsStandInReadingAndKeyboardOrder()
    {
        auto* header = new QLabel(QStringLiteral("Header"));
        Screen screen(header);
        for (int index = 0; index < 2; ++index)
            screen.scaffold->addRow(new QPushButton(QStringLiteral("row %1").arg(index)));
        // The total is separate from the rows added: two rows on page 0 with a page size of 2 read
        // as 1–2 of 5, and leave a next page to click.
        screen.scaffold->setTotal(5);
        screen.widget.resize(600, 800);
        screen.widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen.widget));

        // Header, control rows, list, pager from top to bottom; no banner and no notice take room.
        QVERIFY(screen.top(header) < screen.top(screen.search));
        QVERIFY(screen.top(screen.search) < screen.top(screen.scaffold->list()));
        QVERIFY(screen.top(screen.scaffold->list()) < screen.top(screen.scaffold->pagination()));
        // A child of a hidden window is never visible, so this check says something only because
        // the window is already shown.
        QVERIFY(!screen.scaffold->bannerSlot()->isVisible());
        QVERIFY(!screen.scaffold->emptyNotice());
        QCOMPARE(screen.scaffold->list()->objectName(), QStringLiteral("rows"));
        QCOMPARE(screen.scaffold->rows().size(), 2);
        QCOMPARE(screen.scaffold->pagination()->rangeText(), QStringLiteral("1–2 of 5 rows"));

        // Tab reaches the controls before the pager, as it would in a column built by hand.
        QWidget* next = screen.scaffold->pagination()->nextButton();
        QVERIFY(next->isVisible());
        bool searchFirst = false;
        // The focus chain is a ring, so the walk ends at the top widget at the latest. Stopping at
        // the pager's button leaves searchFirst false if the search field comes after it.
        for (QWidget* widget = screen.widget.nextInFocusChain(); widget != &screen.widget;
             widget = widget->nextInFocusChain()) {
            if (widget == screen.search)
                searchFirst = true;
            if (widget == next)
                break;
        }
        QVERIFY(searchFirst);

        // The pager writes through the screen's binding.
        QTest::mouseClick(next, Qt::LeftButton);
        // Pages count from zero: one click takes 0 to 1.
        QCOMPARE(screen.page, 1);
    }

    void theEmptyNoticeIsKeptWhileItsTitleStays()
    {
        Screen screen;
        screen.scaffold->showEmptyNotice(QStringLiteral("Finding…"), QStringLiteral("folder"), QStringLiteral("a"));
        QPointer<ContentUnavailableView> finding = screen.scaffold->emptyNotice();
        QVERIFY(finding);
        // Only the third argument differs from the first call, so the same notice object has to
        // survive.
        screen.scaffold->showEmptyNotice(QStringLiteral("Finding…"), QStringLiteral("folder"), QStringLiteral("b"));
        QCOMPARE(screen.scaffold->emptyNotice(), finding.data());

        screen.scaffold->showEmptyNotice(QStringLiteral("No matches"), QStringLiteral("folder"), {});
        // The pointer clears when its object is destroyed. No events are run in between, so a
        // notice with a new title replaces the old one at once.
        QVERIFY(!finding);
        QCOMPARE(screen.scaffold->emptyNotice()->title(), QStringLiteral("No matches"));

        screen.scaffold->clearEmptyNotice();
        QVERIFY(!screen.scaffold->emptyNotice());
    }

    void theNoticeSitsSixtyPointsBelowTheColumnSpacing()
    {
        Screen screen;
        screen.scaffold->showEmptyNotice(QStringLiteral("No matches"), QStringLiteral("folder"), {});
        screen.scaffold->setTotal(0);
        screen.widget.resize(600, 800);
        screen.widget.show();
        // The gap is 78 in all. A hidden list that still took a column spacing would add another
        // 18.
        QVERIFY(QTest::qWaitForWindowExposed(&screen.widget));
        // The column's 18 points and the notice's own 60: the empty list takes no room and no spacing.
        QTRY_COMPARE(
            screen.top(screen.scaffold->emptyNotice()), screen.top(screen.search) + screen.search->height() + 18 + 60);

        screen.scaffold->addRow(new QPushButton(QStringLiteral("row")));
        screen.scaffold->clearEmptyNotice();
        QTRY_VERIFY(screen.scaffold->list()->isVisible());
        QTRY_COMPARE(screen.top(screen.scaffold->list()), screen.top(screen.search) + screen.search->height() + 18);
    }

    void nothingMovesSidewaysWhenTheScrollBarComesAndGoes()
    {
        Screen screen;
        auto* first = new QPushButton(QStringLiteral("first"));
        screen.scaffold->addRow(first);
        screen.widget.resize(600, 400);
        screen.widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen.widget));
        QScrollBar* bar = screen.scaffold->scrollArea()->verticalScrollBar();
        QTRY_VERIFY(!bar->isVisible());
        QTest::qWait(20);
        // Taken in window coordinates and with the size, so both a sideways shift and a narrower
        // row would show.
        const QRect before(first->mapTo(&screen.widget, QPoint(0, 0)), first->size());

        QList<QPushButton*> more;
        for (int index = 0; index < 30; ++index) {
            more.push_back(new QPushButton(QStringLiteral("row %1").arg(index)));
            screen.scaffold->addRow(more.back());
        }
        QTRY_VERIFY(bar->isVisible());
        QTest::qWait(20);
        QCOMPARE(QRect(first->mapTo(&screen.widget, QPoint(0, 0)), first->size()), before);

        // Deleted one by one because clearRows would take the first row too, and that is the one
        // being compared.
        for (QPushButton* row : more)
            delete row;
        QTRY_VERIFY(!bar->isVisible());
        QTest::qWait(20);
        QCOMPARE(QRect(first->mapTo(&screen.widget, QPoint(0, 0)), first->size()), before);
    }

    void clearedRowsLeaveAtOnceButAreDeletedLater()
    {
        Screen screen;
        QPointer<QPushButton> row = new QPushButton(QStringLiteral("row"));
        screen.scaffold->addRow(row);
        screen.widget.show();
        QVERIFY(row->isVisible());

        // The click that asked for the rebuild may come from the row itself.
        screen.scaffold->clearRows();
        QVERIFY(screen.scaffold->rows().isEmpty());
        QVERIFY(row);
        QVERIFY(!row->isVisible());
        // Delivers the pending deletion here, since the test does not return to an event loop
        // before the next check.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!row);
    }

    void scrollingToTheListBringsItsTopIntoView()
    {
        auto* header = new QLabel(QStringLiteral("Header"));
        header->setFixedHeight(1500);
        Screen screen(header);
        // Enough rows must follow the list's top to fill the viewport, or the bar would stop at
        // its maximum before reaching it.
        for (int index = 0; index < 20; ++index)
            screen.scaffold->addRow(new QPushButton(QStringLiteral("row %1").arg(index)));
        screen.widget.resize(600, 400);
        screen.widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&screen.widget));
        QScrollBar* bar = screen.scaffold->scrollArea()->verticalScrollBar();
        QCOMPARE(bar->value(), 0);

        screen.scaffold->scrollToList();
        QTRY_COMPARE(bar->value(), screen.top(screen.scaffold->list()));
        // Guards the comparison above from passing with both values near zero: the header alone is
        // 1500 high.
        QVERIFY(bar->value() > 1500);
    }
};

QTEST_MAIN(ListScreenScaffoldTests)
#include "ListScreenScaffoldTests.moc"
