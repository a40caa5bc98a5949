/*
 * Sizes a button from the horizontal layout that holds its child widgets and paints a focus ring
 * on top. Callers fill that layout through row(), and the size methods pass its figures on, so the
 * button follows its contents.
 */
#include "app/Shell/HeaderButton.h"

#include "app/Shell/FocusRing.h"

#include <QHBoxLayout>
#include <QPainter>

namespace Ferrowind {

HeaderButton::HeaderButton(QWidget* parent)
    : QAbstractButton(parent)
    , row_(new QHBoxLayout(this))
{
    row_->setContentsMargins(0, 0, 0, 0);
    setCursor(Qt::PointingHandCursor);
    // Labels inside take their colour from the window text, as outside a button.
    setForegroundRole(QPalette::WindowText);
    // Tab can focus the button but a click cannot, so clicking does not bring up the ring.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize HeaderButton::sizeHint() const
{
    return row_->sizeHint();
}

QSize HeaderButton::minimumSizeHint() const
{
    return row_->minimumSize();
}

bool HeaderButton::hasHeightForWidth() const
{
    return row_->hasHeightForWidth();
}

int HeaderButton::heightForWidth(int width) const
{
    // A row without wrapping children has one height at every width.
    return row_->hasHeightForWidth() ? row_->totalHeightForWidth(width) : sizeHint().height();
}

void HeaderButton::paintEvent(QPaintEvent*)
{
    if (!hasFocus())
        return;
    QPainter painter(this);
    paintFocusRing(painter, QRectF(rect()), 6);
}

} // namespace Ferrowind

#include "moc_HeaderButton.cpp"
