#pragma once

#include <QColor>
#include <QList>
#include <QStringList>
#include <QWidget>

namespace Ferrowind {

// A table of short texts painted as one widget, so a report of years by day costs one widget, not
// thousands of labels: a header row, a rule, then the rows. The first column aligns to the leading
// edge, the others to the trailing edge; only the rows in view are painted.
class SessionTimePeriodGrid : public QWidget {
    Q_OBJECT
public:
    struct Row {
        QStringList cells;
        QList<QColor> colors; // one per cell
        friend bool operator==(const Row&, const Row&) = default;
    };

    static constexpr int columnSpacing = 16;
    static constexpr int rowSpacing = 7;

    SessionTimePeriodGrid(QStringList headers, QList<Row> rows, QWidget* parent = nullptr);

    const QStringList& headers() const { return headers_; }
    const QList<Row>& rows() const { return rows_; }
    const QList<int>& columnWidths() const { return widths_; }
    // The top of body row `row`, in the widget's coordinates.
    int rowTop(qsizetype row) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int headerHeight() const;
    int lineHeight() const;

    QStringList headers_;
    QList<Row> rows_;
    QList<int> widths_;
};

} // namespace Ferrowind
