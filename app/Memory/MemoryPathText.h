#pragma once

#include <QColor>
#include <QFont>
#include <QTextEdit>

namespace Ferrowind {

// A path the user can select and copy that wraps anywhere (a path has no spaces to wrap at), takes
// the whole height it needs at the width it is given and never widens its column.
class MemoryPathText : public QTextEdit {
    Q_OBJECT
public:
    MemoryPathText(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);

    QString text() const { return toPlainText(); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace Ferrowind
