#pragma once

#include "QuillonUI/Components/QNPalette.h"

#include <QWidget>

class QPainter;
class QVBoxLayout;

namespace QuillonUI {

// A bordered card: the content padded on all edges over the palette's card colour, in a rounded
// rectangle of radius + 4 with a hairline outline and a soft shadow (stronger on dark palettes).
class QNCard : public QWidget {
    Q_OBJECT
public:
    explicit QNCard(double padding, QWidget* parent = nullptr);

    // The content goes here; it is aligned leading.
    QVBoxLayout* contentLayout() const { return layout_; }
    void addWidget(QWidget* widget);

    double padding() const { return padding_; }
    double cornerRadius() const;

    struct Shadow {
        QColor color;
        double blurRadius = 0;
        QPointF offset;
        friend bool operator==(const Shadow&, const Shadow&) = default;
    };
    static Shadow shadowFor(const QNPalette& palette);

    // Paints a card's surface over `rect`: the palette's card colour in a rounded rectangle of
    // radius + 4, with a one-point `outline` stroked inside the edge.
    static void paintSurface(QPainter& painter, const QRectF& rect, const QNPalette& palette, const QColor& outline);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyPalette();

    double padding_;
    QVBoxLayout* layout_;
};

} // namespace QuillonUI
