/*
 * Wraps a content widget in a painted rounded background, with the layout's margins leaving room
 * for the outline.
 */
#include "app/Usage/ControlGroupSurface.h"

#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/OutlinedRoundedRect.h"

#include <QHBoxLayout>
#include <QPainter>

namespace Ferrowind {

ControlGroupSurface::ControlGroupSurface(QWidget* content, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);
    layout->addWidget(content);
    // The fixed policy keeps the surface at its layout's size hint, so a wider parent does not
    // stretch the background past the content.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ControlGroupSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintOutlinedRoundedRect(painter, QRectF(rect()), 9, FerrowindTheme::raised(), FerrowindTheme::line());
}

} // namespace Ferrowind

#include "moc_ControlGroupSurface.cpp"
