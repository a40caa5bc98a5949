#pragma once

#include <QString>

class QWidget;

namespace QuillonUI::Testing {

// Shows the widget at `width` × `height` without putting it on a screen, and lets it lay itself
// out and settle (pending events processed).
void showOffscreen(QWidget* widget, int width, int height);

// Lays the widget out at `width` × `height` (its size hint where 0), renders it and writes
// <FERROWIND_SNAPSHOT_DIR or the current folder>/<name>.png. Returns the file written, or an empty
// string when it could not be written.
QString saveSnapshot(QWidget* widget, const QString& name, int width = 0, int height = 0);

} // namespace QuillonUI::Testing
