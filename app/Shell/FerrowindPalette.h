#pragma once

#include <QColor>

namespace Ferrowind {

// The application's base colours: the menu-bar items, the drawn control look and the theme build on them.
namespace FerrowindPalette {

QColor canvas();
QColor mint();
QColor secondaryInk();
QColor coral();
QColor blue();
QColor cyan();
QColor amber();

} // namespace FerrowindPalette

} // namespace Ferrowind
