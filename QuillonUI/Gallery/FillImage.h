#pragma once

#include "QuillonUI/Components/QNThemedWidget.h"

#include <QImage>

#include <optional>

namespace QuillonUI {

// The gallery's image filler (used only by its page sections): the image stretched to fill the
// widget, cropped at its edges, or without one a gradient from the palette's soft brand at the top
// to its brand at 85 % at the bottom. Decorative: hidden from assistive technologies.
class FillImage : public QNThemedWidget {
public:
    explicit FillImage(std::optional<QImage> image, QWidget* parent = nullptr);

    const std::optional<QImage>& image() const { return image_; }
    // Where the image is drawn for an area of `area`: centred and covering it.
    static QRectF coverRect(const QSizeF& image, const QRectF& area);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QImage> image_;
};

} // namespace QuillonUI
