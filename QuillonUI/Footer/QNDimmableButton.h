#pragma once

#include "QuillonUI/Components/QNButtonStyle.h"

namespace QuillonUI {

// A kit button drawn at a lower opacity on its card. It paints the dimming itself: the card already
// carries a graphics effect (its shadow), and Qt does not render effects nested inside another.
class QNDimmableButton : public QNButton {
public:
    QNDimmableButton(const QString& text, QNButtonStyle style, QWidget* parent = nullptr);

    double opacity() const { return opacity_; }
    void setOpacity(double opacity);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double opacity_ = 1;
};

} // namespace QuillonUI
