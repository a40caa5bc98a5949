/*
 * Turns a theme event into a repaint or a new geometry request, as chosen at construction, and
 * passes the event on to QWidget either way.
 */
#include "QuillonUI/Components/QNThemedWidget.h"

#include "QuillonUI/Components/QNPalette.h"

namespace QuillonUI {

QNThemedWidget::QNThemedWidget(OnThemeChange onThemeChange, QWidget* parent)
    : QWidget(parent)
    , onThemeChange_(onThemeChange)
{
}

bool QNThemedWidget::event(QEvent* event)
{
    if (qnIsThemeEvent(event)) {
        if (onThemeChange_ == OnThemeChange::repaint)
            update();
        else
            updateGeometry();
    }
    return QWidget::event(event);
}

} // namespace QuillonUI
