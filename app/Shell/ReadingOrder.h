#pragma once

#include <QList>
#include <QRect>

class QWidget;

namespace Ferrowind {

// The order in which a screen's controls are read: top to bottom, a column to its end before the
// column beside it, and left to right within a row. Qt's own focus chain follows the order in which
// widgets were made, which rebuilt rows and late panels put out of place.
namespace ReadingOrder {

// Whether Tab stops at `widget`: it takes focus by Tab, shows, is enabled and passes focus to no
// other widget. Scroll areas are no stops: the focus moving inside them scrolls them.
bool isStop(const QWidget* widget);

// Where `widget` lies inside `screen` as if nothing in between were scrolled.
QRect placeIn(const QWidget* widget, const QWidget* screen);

// The stops inside `screen`, in reading order; with `also` among them when it lies inside (a widget
// that took focus without being a stop, so Tab goes on from where it is).
QList<QWidget*> stops(const QWidget* screen, QWidget* also = nullptr);

// Gives focus to `widget` for a Tab (`reason`), scrolling every area around it to show it.
void focus(QWidget* widget, Qt::FocusReason reason);

} // namespace ReadingOrder

} // namespace Ferrowind
