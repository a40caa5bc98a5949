#pragma once

#include <QColor>
#include <QFont>
#include <QWidget>

namespace Ferrowind {

// A path on at most two lines, broken anywhere and shortened in the middle when it needs more, so
// both its start and its file name stay visible. Not selectable: it sits inside a row button.
class MemoryElidedPath : public QWidget {
    Q_OBJECT
public:
    MemoryElidedPath(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);

    QString text() const { return text_; }
    // The lines drawn at `width`.
    QStringList lines(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QColor color_;
};

} // namespace Ferrowind
