#pragma once

#include <QString>

class QVBoxLayout;
class QWidget;

namespace QuillonUI {
struct QNPalette;
}

namespace QuillonUI::Testing {

// Adds the "palette" column to a data-driven test, with one row for each palette the kit's
// screens are drawn in: "ink" and "paper".
void addPaletteRows();

// Lays `frame` out as one column with `margin` on every side and `spacing` between its widgets.
QVBoxLayout* snapshotColumn(QWidget* frame, int margin, int spacing);

// Themes `widget` with `palette` and writes it as <prefix>-<current data row>.png (see saveSnapshot).
QString saveThemedSnapshot(QWidget* widget, const QNPalette& palette, const QString& prefix, int width, int height);

} // namespace QuillonUI::Testing
