#include "QuillonUI/Components/QNThemedWidget.h"

#include "QuillonUI/Components/QNPalette.h"

namespace QuillonUI {

QNThemedWidget::QNThemedWidget(OnThemeChange onThemeChange, QWidget* parent)
    : QWidget(parent)
    , m_onThemeChange(onThemeChange)
{
}

bool QNThemedWidget::event(QEvent* event)
{
    if (qnIsThemeEvent(event)) {
        if (m_onThemeChange == OnThemeChange::repaint)
            update();
        else
            updateGeometry();
    }
    return QWidget::event(event);
}

} // namespace QuillonUI
