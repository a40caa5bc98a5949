#pragma once

#include "QuillonUI/Components/QNPalette.h"

#include <QColor>
#include <QPalette>

namespace Ferrowind {

// The application's fixed dark theme: its named colours and the kit palette built from them.
namespace FerrowindTheme {

QColor canvas();
QColor panel();
QColor raised();
QColor line(); // mint at 20 %
QColor muted();
QColor mint();
QColor blue();
QColor amber();
QColor coral();

// The kit's ink preset re-branded with mint (black on mint), then given the theme's own surfaces,
// text colours, 8-point radius and display settings. Built once.
const QuillonUI::QNPalette& palette();

// Qt's palette for the whole application, so that the standard pieces outside the themed views
// (menu bar, menus, tooltips, message boxes, file dialogs) are dark with the theme's text colours.
QPalette applicationPalette();

} // namespace FerrowindTheme

} // namespace Ferrowind
