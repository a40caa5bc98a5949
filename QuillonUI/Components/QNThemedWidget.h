#pragma once

#include <QWidget>

namespace QuillonUI {

// A widget that draws itself from the palette in effect (see qnIsThemeEvent): after a theme event
// it paints again or, where its size follows the palette's fonts, measures itself again.
class QNThemedWidget : public QWidget {
public:
    enum class OnThemeChange { repaint, remeasure };

    explicit QNThemedWidget(OnThemeChange onThemeChange, QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;

private:
    OnThemeChange onThemeChange_;
};

} // namespace QuillonUI
