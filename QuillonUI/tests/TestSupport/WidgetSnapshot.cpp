/*
 * Renders a widget to a PNG without a visible window: it is sized, shown off screen, left to
 * process pending events and then grabbed.
 */
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace QuillonUI::Testing {

void showOffscreen(QWidget* widget, int width, int height)
{
    widget->resize(width, height);
    // Has to be set before show(), or the window would appear on the screen.
    widget->setAttribute(Qt::WA_DontShowOnScreen, true);
    widget->show();
    QApplication::processEvents();
}

QString saveSnapshot(QWidget* widget, const QString& name, int width, int height)
{
    if (!widget)
        return {};
    // A widget without a layout can report an invalid hint of -1 × -1, which becomes 1 × 1 here.
    const QSize hint = widget->sizeHint().expandedTo(QSize(1, 1));
    showOffscreen(widget, width > 0 ? width : hint.width(), height > 0 ? height : hint.height());
    const QString folder = qEnvironmentVariable("FERROWIND_SNAPSHOT_DIR", QDir::currentPath());
    QDir().mkpath(folder);
    const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
    return widget->grab().save(file, "PNG") ? file : QString();
}

} // namespace QuillonUI::Testing
