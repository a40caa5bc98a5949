#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

#include <optional>

namespace QuillonUI {

// A phone-style frame around an app screen, with its two soft shadows painted beneath it. To
// assistive technologies it is one image, "App screen" unless labelled.
class QNDevice : public QWidget {
public:
    QNDevice(QImage screen, double width, double aspectRatio, QColor shadow,
        std::optional<QString> label = std::nullopt, QWidget* parent = nullptr);

    // The frame's height: a bezel of 3 % of the width above and below the screen.
    static double height(double width, double aspectRatio);

    // Where the frame sits inside the widget; the rest is room for the shadows.
    QRectF frameRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QMarginsF shadowRoom() const;

    QImage screen_;
    double width_;
    double aspectRatio_;
    QColor shadow_;
};

} // namespace QuillonUI
