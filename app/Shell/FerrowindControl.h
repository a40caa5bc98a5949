#pragma once

#include <QColor>
#include <QMarginsF>

class QPainter;
class QRectF;

namespace Ferrowind {

// The drawn look of every button in the application's style: a dark body with a faint mint border,
// or a mint-filled one when prominent.
struct FerrowindControl {
    bool prominent = false;
    bool hoverFeedback = false;
    bool isPressed = false;
    bool hovering = false;
    bool isEnabled = true;

    struct Look {
        QColor foreground;
        QColor background;
        QColor border;
        qreal opacity = 1;
        friend bool operator==(const Look&, const Look&) = default;
    };

    static constexpr qreal cornerRadius = 7;
    static constexpr int fontPixelSize = 13;
    static QMarginsF padding() { return {11, 7, 11, 7}; }

    Look look() const;

    // Paints the body (background and border) into `rect`; the caller draws the label in look().foreground.
    void paintBody(QPainter& painter, const QRectF& rect) const;
};

} // namespace Ferrowind
