/*
 * Checks how a two-part row picks between one line and a stack, and how it shares out width.
 * Fixed-size blocks stand in for real content, so the expected numbers follow from their sizes and
 * the gaps alone. Two tests query the width rules directly, while the layout tests show a page and
 * wait for it to settle.
 */
#include "app/Shell/ReflowRow.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace Ferrowind;

namespace {

// Reports its fixed size as the hint too; a bare QWidget without a layout has an invalid hint.
class Block : public QWidget {
public:
    explicit Block(QSize size)
        : size_(size)
    {
        setFixedSize(size);
    }
    QSize sizeHint() const override { return size_; }

private:
    QSize size_;
};

QWidget* block(int width, int height)
{
    return new Block(QSize(width, height));
}

} // namespace

class ReflowRowTests : public QObject {
    Q_OBJECT
private slots:
    void sideBySideWhenBothFitElseStacked()
    {
        QWidget page;
        auto* column = new QVBoxLayout(&page);
        column->setContentsMargins(0, 0, 0, 0);
        auto* row = new ReflowRow(block(300, 30), block(200, 20), {.wide = 10, .narrow = 8});
        column->addWidget(row);
        column->addStretch(1);
        // One line needs 300 + 10 + 200 = 510; at 509 the parts stack, 30 + 8 + 20 = 58 high.
        QCOMPARE(row->heightForWidth(510), 30);
        QCOMPARE(row->heightForWidth(509), 58);
        page.resize(600, 400);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTRY_COMPARE(row->height(), 30);
        QVERIFY(row->isWide());
        page.resize(400, 400);
        QTRY_VERIFY(!row->isWide());
        QTRY_COMPARE(row->height(), 58);
    }

    void theFirstPartGrowsToItsMaximumBeforeTheSecond()
    {
        QWidget page;
        auto* column = new QVBoxLayout(&page);
        column->setContentsMargins(0, 0, 0, 0);
        auto* search = new QLineEdit;
        search->setMinimumWidth(240);
        search->setMaximumWidth(380);
        search->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto* rest = new QWidget;
        auto* restRow = new QHBoxLayout(rest);
        restRow->addWidget(block(200, 20));
        restRow->addStretch(1);
        column->addWidget(new ReflowRow(search, rest, {.wide = 10, .narrow = 8}));
        page.resize(1000, 200);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTRY_COMPARE(search->width(), 380);
        QCOMPARE(rest->width(), 1000 - 380 - 10);
    }

    void aFlexibleGapCountsTowardsTheWideWidth()
    {
        ReflowRow row(block(300, 30), block(200, 20), {.wide = 10, .narrow = 8, .flexibleGap = 8});
        // The flexible gap has a wide gap on both sides: 300 + 10 + 8 + 10 + 200 = 528.
        QVERIFY(row.fitsOnOneLine(528));
        QVERIFY(!row.fitsOnOneLine(527));
    }
};

QTEST_MAIN(ReflowRowTests)
#include "ReflowRowTests.moc"
