#pragma once

#include "app/Shell/HeaderButton.h"

#include <QColor>
#include <QWidget>

namespace Ferrowind {

// A rounded rectangle filled and outlined in tints of one colour behind child widgets: the policy
// cells, the governance chips and the review links of the skills ledger.
struct Tint {
    QColor fill = Qt::transparent;
    QColor outline = Qt::transparent;
    qreal radius = 9;

    // `color` at the given opacities (0 for none).
    static Tint of(const QColor& color, qreal fillOpacity, qreal outlineOpacity, qreal radius);
    friend bool operator==(const Tint&, const Tint&) = default;
};

class TintedSurface : public QWidget {
    Q_OBJECT
public:
    explicit TintedSurface(Tint tint, QWidget* parent = nullptr);
    Tint tint() const { return tint_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Tint tint_;
};

// A plain button whose face is a row of child widgets on a tinted rounded rectangle.
class TintedButton : public HeaderButton {
    Q_OBJECT
public:
    explicit TintedButton(Tint tint, QWidget* parent = nullptr);
    Tint tint() const { return tint_; }
    void setTint(Tint tint);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Tint tint_;
};

} // namespace Ferrowind
