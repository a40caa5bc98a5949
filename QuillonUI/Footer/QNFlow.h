#pragma once

#include <QLayout>
#include <QList>
#include <QSizeF>

#include <optional>
#include <vector>

namespace QuillonUI {

// A row layout that wraps: items keep their ideal size and fill lines left to right, centred
// vertically in their line; a line breaks only when the next item would overflow the width.
class QNFlow : public QLayout {
public:
    struct Row {
        std::vector<int> items; // indices of the items in the line, in order
        double width = 0;
        double height = 0;
        friend bool operator==(const Row&, const Row&) = default;
    };

    QNFlow(double spacing, double lineSpacing, QWidget* parent = nullptr);
    ~QNFlow() override;

    double itemSpacing() const { return spacing_; }
    double lineSpacing() const { return lineSpacing_; }

    // The line breaking over the items' ideal sizes. The first item of a line is always placed,
    // however wide; an item that exactly fills the remaining width stays on the line.
    static std::vector<Row> arrange(double width, const std::vector<QSizeF>& sizes, double spacing);
    // The size for a proposed width (unbounded when none): the full proposed width when given.
    static QSizeF sizeThatFits(
        std::optional<double> width, const std::vector<QSizeF>& sizes, double spacing, double lineSpacing);
    // Top-left corners of the items placed in `bounds`.
    static std::vector<QPointF> place(
        const QRectF& bounds, const std::vector<QSizeF>& sizes, double spacing, double lineSpacing);

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    std::vector<QSizeF> itemSizes() const;

    QList<QLayoutItem*> items_;
    double spacing_;
    double lineSpacing_;
};

} // namespace QuillonUI
