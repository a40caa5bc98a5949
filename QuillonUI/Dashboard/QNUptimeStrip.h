#pragma once

#include "QuillonUI/Components/QNPalette.h"

#include <QList>
#include <QWidget>

#include <optional>

namespace QuillonUI {

// A labelled row of day cells coloured by status, with an optional summary; one accessibility
// element named "label" or "label: summary".
class QNUptimeStrip : public QWidget {
    Q_OBJECT
public:
    enum class Day { up, degraded, down };

    QNUptimeStrip(const QString& label, QList<Day> days, std::optional<QString> summary = std::nullopt,
        QWidget* parent = nullptr);

    static QColor color(const QNPalette& palette, Day day);
    // The cells' rectangles in a row of `width` (2 points apart, sharing the width equally).
    static QList<QRectF> cellRects(qsizetype count, double width, double height);

    QWidget* cellsView() const { return cells_; }

private:
    QWidget* cells_;
};

} // namespace QuillonUI
