/*
 * Paints one layer that fills its widget: a picture scaled to cover the area, or a vertical
 * gradient when there is none. The constructor settles which of the two applies, and paintEvent
 * then follows that choice, using coverRect to place the picture and reading the palette afresh
 * for the gradient.
 */
#include "QuillonUI/Gallery/FillImage.h"

#include "QuillonUI/Components/QNAccessible.h"
#include "QuillonUI/Components/QNPalette.h"

#include <QLinearGradient>
#include <QPainter>

namespace QuillonUI {

// A null QImage is stored as no image, so it also gets the gradient.
FillImage::FillImage(std::optional<QImage> image, QWidget* parent)
    : QNThemedWidget(OnThemeChange::repaint, parent)
    , image_(image && !image->isNull() ? std::move(image) : std::nullopt)
{
    qnSetAccessibleHidden(this, true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QRectF FillImage::coverRect(const QSizeF& image, const QRectF& area)
{
    if (image.isEmpty())
        return area;
    // A 400 by 200 image in a 100 by 100 area becomes 200 by 100 and starts at x = -50, losing 50
    // on each side.
    const QSizeF scaled = image.scaled(area.size(), Qt::KeepAspectRatioByExpanding);
    return {area.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled};
}

void FillImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF area = rect();
    painter.setClipRect(area);
    if (image_) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(coverRect(QSizeF(image_->size()), area), *image_);
        return;
    }
    const QNPalette p = QNPalette::of(this);
    QColor bottom = p.brand;
    bottom.setAlphaF(bottom.alphaF() * 0.85f);
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    gradient.setColorAt(0, p.brandSoft);
    gradient.setColorAt(1, bottom);
    painter.fillRect(area, gradient);
}

} // namespace QuillonUI
