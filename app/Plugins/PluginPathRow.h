#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

class QAbstractButton;

namespace Ferrowind {

// One path of the plugin screens: the path in a small monospaced face, wrapping wherever it must so
// it keeps its full height and never widens its row, a flexible space, and a folder button that
// shows the path in the file manager (passed unchanged, whether or not it still exists).
class PluginPathRow : public QWidget {
    Q_OBJECT
public:
    explicit PluginPathRow(const QString& path, const QString& home, QWidget* parent = nullptr);

    QString path() const { return path_; }
    // What the row shows.
    QString displayText() const { return displayText_; }
    QLabel* label() const { return label_; }
    QAbstractButton* revealButton() const { return reveal_; }

    // The path with the home folder followed by "/" replaced by "~/", only where it leads the path:
    // "/home/dev/x" → "~/x"; "/home/devx/a", "/opt/x" and the home folder itself stay as they are.
    static QString abbreviated(const QString& path, const QString& home);

private:
    QString path_;
    QString displayText_;
    QLabel* label_;
    QAbstractButton* reveal_;
};

} // namespace Ferrowind
