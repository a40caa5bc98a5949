#pragma once

#include <Qt>

class QWidget;

namespace Ferrowind {

// A one-point line in the theme's line colour: a horizontal one (one point high) between rows, a
// vertical one (one point wide) between columns.
QWidget* dividerLine(Qt::Orientation orientation, QWidget* parent = nullptr);

} // namespace Ferrowind
