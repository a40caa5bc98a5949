// The lazy column: widgets only for the rows near the visible part of a scroll view, measured
// heights replacing estimates, rows that grow moving the rows below, and resets.
#include "app/Shell/LazyColumn.h"

#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace Ferrowind;

namespace {

// A row of a fixed height that can grow.
class Row : public QLabel {
public:
    Row(int index, int height)
        : QLabel(QString::number(index))
        , height_(height)
    {
    }
    void grow(int by)
    {
        height_ += by;
        updateGeometry();
    }
    QSize sizeHint() const override { return {100, height_}; }
    QSize minimumSizeHint() const override { return {0, height_}; }

private:
    int height_;
};

void settle()
{
    for (int pass = 0; pass < 4; ++pass) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

struct Screen {
    QScrollArea scroll;
    LazyColumn* column = nullptr;
    int made = 0;

    explicit Screen(int count, int rowHeight = 50)
    {
        scroll.setWidgetResizable(true);
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        // Something above the column, as a screen's header is.
        auto* header = new QLabel(QStringLiteral("header"));
        header->setFixedHeight(300);
        layout->addWidget(header);
        column = new LazyColumn(10);
        column->setFactory([this, rowHeight](int index) {
            ++made;
            return new Row(index, rowHeight);
        });
        layout->addWidget(column);
        layout->addStretch(1);
        scroll.setWidget(content);
        column->reset(count);
        QuillonUI::Testing::showOffscreen(&scroll, 600, 800);
        settle();
    }

    QList<int> builtIndexes() const
    {
        QList<int> indexes;
        for (int index = 0; index < column->count(); ++index) {
            if (column->builtRow(index))
                indexes.push_back(index);
        }
        return indexes;
    }
};

} // namespace

class LazyColumnTests : public QObject {
    Q_OBJECT
private slots:
    void onlyRowsNearTheViewportAreMade()
    {
        Screen screen(5000);
        const QList<int> built = screen.builtIndexes();
        QVERIFY(!built.isEmpty());
        QCOMPARE(built.front(), 0);
        // 800 points of viewport, 300 of them header, 400 of overscan: about 15 rows of 60.
        QVERIFY2(built.size() < 25, qPrintable(QString::number(built.size())));
        QVERIFY(screen.made < 60);
        // Every row counts toward the height: 5,000 rows of 50 and 4,999 gaps of 10.
        QCOMPARE(screen.column->height(), 5000 * 50 + 4999 * 10);
        QCOMPARE(screen.column->rowTop(100), 100 * 60);
    }

    void scrollingMakesTheRowsThereAndDropsTheOthers()
    {
        Screen screen(5000);
        QScrollBar* bar = screen.scroll.verticalScrollBar();
        bar->setValue(bar->maximum());
        settle();
        QList<int> built = screen.builtIndexes();
        QVERIFY(!built.isEmpty());
        QCOMPARE(built.back(), 4999);
        QVERIFY(!screen.column->builtRow(0));
        QVERIFY(built.size() < 25);
        // Rows sit where the column says they are.
        QWidget* last = screen.column->builtRow(4999);
        QCOMPARE(last->geometry().top(), screen.column->rowTop(4999));
        QCOMPARE(last->height(), 50);
        bar->setValue(bar->maximum() / 2);
        settle();
        built = screen.builtIndexes();
        QVERIFY(built.front() > 2000 && built.back() < 3000);
        QVERIFY(screen.made < 200);
    }

    void aGrowingRowMovesTheRowsBelow()
    {
        // Few enough rows that all are made: no estimate is involved.
        Screen screen(8);
        QCOMPARE(screen.builtIndexes().size(), 8);
        auto* second = static_cast<Row*>(screen.column->builtRow(1));
        const int thirdTop = screen.column->builtRow(2)->geometry().top();
        second->grow(70);
        settle();
        QCOMPARE(screen.column->builtRow(1)->height(), 120);
        QCOMPARE(screen.column->builtRow(2)->geometry().top(), thirdTop + 70);
        QCOMPARE(screen.column->height(), 8 * 50 + 7 * 10 + 70);
    }

    void unmeasuredRowsCountAtTheAverageHeight()
    {
        Screen screen(1000, 80);
        // The rows made so far are 80 high, so the ones not made yet are estimated at 80 as well.
        QCOMPARE(screen.column->height(), 1000 * 80 + 999 * 10);
    }

    void aColumnOffScreenMakesNothing()
    {
        LazyColumn column(10);
        int made = 0;
        column.setFactory([&made](int index) {
            ++made;
            return new Row(index, 50);
        });
        column.reset(5000);
        column.resize(600, 300'000);
        settle();
        QCOMPARE(made, 0);
        // Shown without a scroll view, it makes what is on screen.
        QuillonUI::Testing::showOffscreen(&column, 600, 400);
        settle();
        QVERIFY(made > 0 && made < 20);
    }

    void aResetReplacesEveryRow()
    {
        Screen screen(50);
        QPointer<QWidget> old = screen.column->builtRow(0);
        screen.column->reset(3);
        settle();
        QVERIFY(!old);
        QCOMPARE(screen.builtIndexes(), QList<int>({0, 1, 2}));
        QCOMPARE(screen.column->height(), 3 * 50 + 2 * 10);
        screen.column->reset(0);
        settle();
        QVERIFY(screen.builtIndexes().isEmpty());
        QCOMPARE(screen.column->height(), 0);
    }
};

QTEST_MAIN(LazyColumnTests)
#include "LazyColumnTests.moc"
