/*
 * Draws a framed screen from proportions of a single width, so the whole device scales with it.
 * The size hint is the frame plus the room its shadows need, and frameRect tells an owner where
 * the frame lies within that, which it needs to align the visible device. Painting goes from back
 * to front: shadows, body, edge line, clipped screen, island.
 */
#include "QuillonUI/Gallery/QNDevice.h"

#include "QuillonUI/Components/QNAccessible.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace QuillonUI {

namespace {
const QColor bezel(13, 10, 8);

// A ratio that is not a positive number would make the frame endless: such a screen is square.
double usableRatio(double ratio)
{
    return std::isfinite(ratio) && ratio > 0 ? ratio : 1;
}

// A soft shadow of `shape`: nested fills fading outwards over `radius`, offset by `offset`.
void paintShadow(
    QPainter& painter, const QRectF& shape, double corner, QColor colour, double opacity, double radius, QPointF offset)
{
    constexpr int steps = 12;
    // Each of the twelve fills carries a twelfth of the opacity. With a shadow alpha of 0.6 and an
    // opacity of 0.75, each has 0.0375, and where all overlap they build up to about 0.37, a
    // little under the nominal 0.45.
    colour.setAlphaF(float(colour.alphaF() * opacity / steps));
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    for (int step = steps; step >= 1; --step) {
        // Growth runs from half the radius outside the shape down to five twelfths of it inside,
        // so the fade straddles the edge.
        const double grow = radius * (double(step) / steps - 0.5);
        const QRectF r = shape.translated(offset).adjusted(-grow, -grow, grow, grow);
        // The corner follows the growth to keep the outlines parallel, and stops at zero when the
        // shape shrinks by more than its corner.
        const double c = std::max(0.0, corner + grow);
        painter.drawRoundedRect(r, c, c);
    }
}
} // namespace

QNDevice::QNDevice(
    QImage screen, double width, double aspectRatio, QColor shadow, std::optional<QString> label, QWidget* parent)
    : QWidget(parent)
    , screen_(std::move(screen))
    , width_(width)
    , aspectRatio_(usableRatio(aspectRatio))
    , shadow_(shadow)
{
    setAccessibleName(label.value_or(QStringLiteral("App screen")));
    qnSetAccessibleRole(this, QAccessible::Graphic);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

double QNDevice::height(double width, double aspectRatio)
{
    const double bezelWidth = 0.03 * width;
    // For a width of 300 and a ratio of 9 / 19.5 the bezel is 9, the screen 282 by 611 and the
    // frame 629 tall.
    return 2 * bezelWidth + (width - 2 * bezelWidth) / usableRatio(aspectRatio);
}

QMarginsF QNDevice::shadowRoom() const
{
    // Half the radius of the wider shadow, which is its largest growth; these factors must match
    // those in paintEvent or the shadow is cut off. At a width of 300 this leaves 15 at the sides
    // and 63 below. The top needs none, as the shadow moves down 48 and grows only 15.
    const double spread = 0.1 * width_ / 2;
    return {spread, 0, spread, 0.16 * width_ + spread};
}

QRectF QNDevice::frameRect() const
{
    const QMarginsF room = shadowRoom();
    return {room.left(), room.top(), width_, height(width_, aspectRatio_)};
}

QSize QNDevice::sizeHint() const
{
    const QRectF frame = frameRect().marginsAdded(shadowRoom());
    return {int(std::ceil(frame.width())), int(std::ceil(frame.height()))};
}

void QNDevice::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame = frameRect();
    const double W = width_;
    const double corner = 0.135 * W;
    // Qt has one drop-shadow effect per widget; the two shadows are painted here instead.
    paintShadow(painter, frame, corner, shadow_, 0.75, 0.1 * W, {0, 0.16 * W});
    paintShadow(painter, frame, corner, shadow_, 0.5, 0.035 * W, {0, 0.05 * W});

    // Below a width of about 167 the line would be thinner than half a point, so it stays at 0.5.
    const double lineWidth = std::max(0.003 * W, 0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(bezel);
    painter.drawRoundedRect(frame, corner, corner);
    painter.setPen(QPen(QColor(255, 255, 255, 18), lineWidth));
    painter.setBrush(Qt::NoBrush);
    // A pen straddles its path, so moving in by half its width keeps the line inside the frame.
    const double inset = lineWidth / 2;
    painter.drawRoundedRect(frame.adjusted(inset, inset, -inset, -inset), corner - inset, corner - inset);

    const double b = 0.03 * W;
    const QRectF screen(frame.left() + b, frame.top() + b, W - 2 * b, (W - 2 * b) / aspectRatio_);
    QPainterPath clip;
    clip.addRoundedRect(screen, 0.115 * screen.width(), 0.115 * screen.width());
    painter.save();
    painter.setClipPath(clip);
    // Without a screen image the bezel colour drawn before shows through.
    if (!screen_.isNull()) {
        // Fill the screen, cropping the excess evenly.
        const QSizeF scaled = QSizeF(screen_.size()).scaled(screen.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(screen.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled);
        painter.drawImage(target, screen_);
    }
    // Drops the screen's clip before the island is drawn.
    painter.restore();

    const double H = frame.height();
    const QRectF island(frame.center().x() - 0.135 * W, frame.top() + 0.033 * H, 0.27 * W, 0.025 * H);
    painter.setPen(Qt::NoPen);
    painter.setBrush(bezel);
    painter.drawRoundedRect(island, island.height() / 2, island.height() / 2);
}

} // namespace QuillonUI
