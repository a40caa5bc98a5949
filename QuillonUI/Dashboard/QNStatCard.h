#pragma once

#include "QuillonUI/Components/QNPalette.h"

#include <QList>
#include <QWidget>

#include <optional>

namespace QuillonUI {

// A change of a statistic: preformatted text, a direction, and whether the move is good news.
struct QNDelta {
    enum class Direction { up, down, flat };

    QString value;
    Direction direction = Direction::flat;
    bool good = false;

    QNDelta() = default;
    // Without `good`, a delta is good exactly when it goes up.
    QNDelta(const QString& value, Direction direction, std::optional<bool> good = std::nullopt);

    friend bool operator==(const QNDelta&, const QNDelta&) = default;
};

// A card with a label, a large statistic, an optional delta pill, an optional sparkline trend and an
// optional hint; one accessibility element.
class QNStatCard : public QWidget {
    Q_OBJECT
public:
    QNStatCard(const QString& label, const QString& value, std::optional<QNDelta> delta = std::nullopt,
        std::optional<QList<double>> trend = std::nullopt, std::optional<QString> hint = std::nullopt,
        QWidget* parent = nullptr);

    // What the delta pill shows: arrow, space and value in the tone colour on its background.
    struct Pill {
        QString text;
        QColor tone;
        QColor background;
        friend bool operator==(const Pill&, const Pill&) = default;
    };
    static Pill pill(const QNPalette& palette, const QNDelta& delta);

    // The statistic's font at `size` (display family and weight, tracking of the 34-point size).
    static QFont valueFont(const QNPalette& palette, double size);
    // The size the statistic is drawn at in `width`: 34 points, shrunk to fit down to 0.6 of that.
    static double fittedValueSize(const QNPalette& palette, const QString& text, double width);

    QWidget* deltaPill() const { return pill_; }
    QWidget* trendView() const { return trend_; }
    QWidget* valueView() const { return value_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* pill_ = nullptr;
    QWidget* trend_ = nullptr;
    QWidget* value_ = nullptr;
};

} // namespace QuillonUI
