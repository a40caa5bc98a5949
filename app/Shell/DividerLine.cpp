/*
 * Makes a widget that is nothing but background, fixed to 1 in one direction and filled with the
 * line colour through its own palette.
 */
#include "app/Shell/DividerLine.h"

#include "app/Shell/FerrowindTheme.h"

#include <QPalette>
#include <QWidget>

namespace Ferrowind {

QWidget* dividerLine(Qt::Orientation orientation, QWidget* parent)
{
    auto* line = new QWidget(parent);
    if (orientation == Qt::Horizontal)
        line->setFixedHeight(1);
    else
        line->setFixedWidth(1);
    // Without this a plain child widget would not paint its Window colour.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, FerrowindTheme::line());
    line->setPalette(palette);
    return line;
}

} // namespace Ferrowind
