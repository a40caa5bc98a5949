#pragma once

#include "QuillonUI/Components/QNPalette.h"

#include <QAbstractButton>
#include <QFont>

class QVariantAnimation;

namespace QuillonUI {

// The kit's button look in four kinds. Layout and colours come from the palette in effect.
struct QNButtonStyle {
    enum class Kind { brand, solid, outline, link };
    Kind kind = Kind::brand;
    friend bool operator==(const QNButtonStyle&, const QNButtonStyle&) = default;

    // What a kind draws: label colour, capsule fill (transparent for none) and ring (transparent
    // for none), with the padding and minimum height of the kind.
    struct Look {
        QColor label;
        QColor fill;
        QColor ring;
        double horizontalPadding = 0;
        double minimumHeight = 0;
        friend bool operator==(const Look&, const Look&) = default;
    };
    Look look(const QNPalette& palette) const;
    // The label font (display family, 16 points, semibold) and text (lower-cased when the palette says).
    static QFont labelFont(const QNPalette& palette);
    static QString labelText(const QNPalette& palette, const QString& text);
};

QNButtonStyle qnBrand();
QNButtonStyle qnSolid();
QNButtonStyle qnOutline();
QNButtonStyle qnLink();

// A push button drawn in a QNButtonStyle: a capsule (or bare label for links) that shrinks to 98 %
// and dims to 90 % while pressed, with the press spring.
class QNButton : public QAbstractButton {
    Q_OBJECT
public:
    QNButton(const QString& text, QNButtonStyle style, QWidget* parent = nullptr);

    QNButtonStyle buttonStyle() const { return style_; }
    void setButtonStyle(QNButtonStyle style);
    // The label as shown (case per palette).
    QString shownText() const;
    // 0 at rest, 1 fully pressed; animated.
    double pressProgress() const { return pressProgress_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    void animatePress(bool pressed);

    QNButtonStyle style_;
    QVariantAnimation* animation_ = nullptr;
    double pressProgress_ = 0;
};

} // namespace QuillonUI
