#pragma once

#include "QuillonUI/Components/QNPalette.h"

#include <QWidget>

class QVBoxLayout;

namespace QuillonUI {

// A bordered card: the content padded on all edges over the palette's card colour, in a rounded
// rectangle of radius + 4 with a hairline outline and a soft shadow (stronger on dark palettes).
class QNCard : public QWidget {
    Q_OBJECT
public:
    explicit QNCard(double padding, QWidget* parent = nullptr);

    // The content goes here; it is aligned leading.
    QVBoxLayout* contentLayout() const { return m_layout; }
    void addWidget(QWidget* widget);

    double padding() const { return m_padding; }
    double cornerRadius() const;

    struct Shadow {
        QColor color;
        double blurRadius = 0;
        QPointF offset;
        friend bool operator==(const Shadow&, const Shadow&) = default;
    };
    static Shadow shadowFor(const QNPalette& palette);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyPalette();

    double m_padding;
    QVBoxLayout* m_layout;
};

} // namespace QuillonUI
