#pragma once

#include <QEasingCurve>
#include <QGraphicsEffect>
#include <QRectF>

#include <functional>
#include <optional>

class QVariantAnimation;
class QWidget;

namespace QuillonUI {

// One of the kit's shared animations: a curve over a duration.
struct QNAnimation {
    QEasingCurve curve;
    int durationMs = 0;
    friend bool operator==(const QNAnimation&, const QNAnimation&) = default;
};

// The kit's shared animations and the scroll-driven entrance effects.
class QNMotion {
public:
    QNMotion() = delete;

    // Critically damped springs (response 0.15 s and 0.3 s) and the reveal curve
    // (cubic Bézier (0.22, 0.8), (0.24, 1.0) over 0.9 s). Built once, shared.
    static const QNAnimation& press();
    static const QNAnimation& state();
    static const QNAnimation& reveal();

    // Whether the user asked for reduced motion: the application's own setting when it gave one,
    // else the desktop's, read once (GTK's "gtk-enable-animations" off, or KDE's animation duration
    // factor 0, in the user's configuration folder).
    static bool reduceMotion();
    static void setReduceMotion(std::optional<bool> reduce);
    static bool desktopReducesMotion(const QString& configFolder);

    // Reveal: content at least 15 % visible stands in place at full opacity; below that it is
    // invisible and 32 points lower.
    static constexpr double revealThreshold = 0.15;
    static constexpr double revealOffset = 32;
    static bool revealed(double visibleFraction) { return visibleFraction >= revealThreshold; }

    // Zoom: phase −1 when the content has left at the top, 0 in place, 1 while still below; content
    // leaving at the top shrinks towards 82 %, anchored at its top edge.
    static double zoomScale(double phase);
    static double zoomPhase(const QRectF& content, const QRectF& viewport);

    // The fraction of `content` inside `viewport` along one axis (vertical unless `horizontal`).
    static double visibleFraction(const QRectF& content, const QRectF& viewport, bool horizontal = false);
};

// Paints a widget with an opacity, a vertical offset and a scale anchored at its top edge; the
// entrance effects drive it.
class QNMotionEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit QNMotionEffect(QObject* parent = nullptr);

    double opacity() const { return opacity_; }
    double offset() const { return offset_; }
    double scale() const { return scale_; }
    void setOpacity(double opacity);
    void setOffset(double offset);
    void setScale(double scale);

    QRectF boundingRectFor(const QRectF& rect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    double opacity_ = 1;
    double offset_ = 0;
    double scale_ = 1;
};

// Lets `content` fade in and rise 32 points once 15 % of it shows in its enclosing scroll area,
// animated with QNMotion::reveal(). With reduced motion it changes nothing.
void qnReveal(QWidget* content);

// Shrinks `content` towards 82 % as it leaves its enclosing scroll area at the top, following the
// scroll position. With reduced motion it changes nothing.
void qnZoom(QWidget* content);

// Moves a value from `from` to `to` along `motion`, calling `step` with each value. `animation` is
// made on first use, as a child of `owner` that keeps the first `step`, and reused after; a run in
// progress stops where it is.
void qnAnimateValue(QVariantAnimation*& animation, QObject* owner, double from, double to, const QNAnimation& motion,
    const std::function<void(double)>& step);

} // namespace QuillonUI
