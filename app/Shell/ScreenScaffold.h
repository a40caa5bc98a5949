#pragma once

#include <QString>

class QLayout;
class QWidget;
class QScrollArea;
class QVBoxLayout;

namespace Ferrowind {

// Small pieces every screen builds alike.
namespace ScreenScaffold {

// The application's card around `content`, with `padding` on every side.
QWidget* panel(QWidget* content, int padding, QWidget* parent = nullptr);
// A one-point rule in the theme's line colour.
QWidget* divider(QWidget* parent = nullptr);
// A vertical scroll view with visible indicators filling `host`, whose content is one column with
// `spacing` between sections and 28 points of padding, anchored at the top leading corner.
QVBoxLayout* scrollingColumn(QWidget* host, int spacing, QScrollArea** scrollArea = nullptr);
// Empties `layout` for a rebuild. Its widgets leave the screen and the widget tree at once (nothing
// finds them meanwhile) but are deleted only once control returns to the event loop: the click that
// asked for the rebuild may come from one of them.
void removeWidgetsLater(QLayout* layout);
// A place in a column whose one widget is replaced as the model changes; `fillSlot` swaps it (the
// old one leaves as `removeWidgetsLater` says) and hides the place while it holds nothing.
QWidget* slot(QWidget* parent);
// A plain widget holding a vertical layout with no margins and `spacing` between its items.
QWidget* column(int spacing, QWidget* parent = nullptr);
// The layout of a widget made by column().
QVBoxLayout* columnLayout(QWidget* column);
void fillSlot(QWidget* holder, QWidget* content);

} // namespace ScreenScaffold

} // namespace Ferrowind
