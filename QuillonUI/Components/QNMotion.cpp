/*
 * Supplies the shared animation curves, decides whether motion is reduced, and moves widgets as
 * they scroll. qnReveal() and qnZoom() attach a ScrollWatcher to a widget; on scrolling, resizing
 * or showing, it compares the widget with the viewport, using the pure geometry functions of
 * QNMotion, and sets the values of a QNMotionEffect, which paints the result. Zoom follows the
 * scroll position directly, while reveal switches between two states and runs qnAnimateValue()
 * from one to the other. Each update asks reduceMotion() first, so a changed setting takes hold at
 * the next event.
 */
#include "QuillonUI/Components/QNMotion.h"

#include <QAbstractScrollArea>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QWidget>

#include <atomic>
#include <cmath>
#include <numbers>
#include <optional>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace QuillonUI {

namespace {

// A critically damped spring, x(t) = 1 − (1 + ωt)·e^(−ωt) with ω = 2π / response, run for 1.5
// responses (it is then within 0.1 % of rest) and scaled to end exactly at 1. Over that span the
// normalised curve is the same for every response, so one function serves both springs.
constexpr double springSpan = 1.5;

// At progress 1 the raw spring is at about 0.9992 (ωt = 3π); dividing by that value makes the
// curve end on its target without a jump.
qreal criticallyDamped(qreal progress)
{
    const double end = 2 * std::numbers::pi * springSpan;
    const auto x = [](double wt) { return 1 - (1 + wt) * std::exp(-wt); };
    return x(progress * end) / x(end);
}

QNAnimation spring(double response)
{
    QEasingCurve curve;
    curve.setCustomType(criticallyDamped);
    // The duration carries the response: 0.15 s gives 225 ms and 0.3 s gives 450 ms.
    return {curve, int(std::lround(response * springSpan * 1000))};
}

// -1 means the application gave no setting; 0 and 1 are its explicit no and yes.
std::atomic<int> reduceOverride {-1};

// A relative XDG_CONFIG_HOME is ignored, as the XDG rules ask. With HOME unset as well the result
// is empty, which desktopReducesMotion() takes as no request.
QString configFolder()
{
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return xdg;
    const QString home = qEnvironmentVariable("HOME");
    return home.isEmpty() ? QString() : QDir(home).filePath(QStringLiteral(".config"));
}

QAbstractScrollArea* enclosingScrollArea(QWidget* widget)
{
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w))
            return area;
    }
    return nullptr;
}

// Watches a widget's place in its scroll area and drives its motion effect.
class ScrollWatcher : public QObject {
public:
    enum class Kind { reveal, zoom };

    // Being a child of the content, the watcher is deleted with it, so content_ needs no guard.
    ScrollWatcher(QWidget* content, Kind kind)
        : QObject(content)
        , content_(content)
        , kind_(kind)
    {
        content->installEventFilter(this);
        attach();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        // The content may now sit in another scroll area, or in none. The filter also sits on the
        // viewport, whose own reparenting is ignored here.
        case QEvent::ParentChange:
            if (watched == content_)
                attach();
            break;
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
            update();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void attach()
    {
        // Outside a scroll area this equals the initial null area_, so nothing is hooked up and
        // the first update waits for a show, move or resize.
        QAbstractScrollArea* area = enclosingScrollArea(content_);
        if (area == area_)
            return;
        // area_ is a QPointer: if the old area has been destroyed it is null, and there is nothing
        // left to unhook.
        if (area_) {
            area_->viewport()->removeEventFilter(this);
            disconnect(area_->verticalScrollBar(), nullptr, this, nullptr);
            disconnect(area_->horizontalScrollBar(), nullptr, this, nullptr);
        }
        area_ = area;
        if (area_) {
            area_->viewport()->installEventFilter(this);
            connect(area_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { update(); });
            connect(area_->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { update(); });
        }
        update();
    }

    QNMotionEffect* effect()
    {
        auto* current = qobject_cast<QNMotionEffect*>(content_->graphicsEffect());
        if (!current) {
            // A widget has room for one effect, so this replaces and deletes a different one, such
            // as a card's shadow.
            current = new QNMotionEffect;
            content_->setGraphicsEffect(current); // the widget owns it
        }
        return current;
    }

    void update()
    {
        if (QNMotion::reduceMotion()) {
            // Reduced motion: the content stands as it is, at every scroll position.
            if (animation_)
                animation_->stop();
            // Only the motion effect is removed; any other effect on the widget stays.
            if (qobject_cast<QNMotionEffect*>(content_->graphicsEffect()))
                content_->setGraphicsEffect(nullptr);
            return;
        }
        QRectF content, viewport;
        if (area_) {
            QWidget* view = area_->viewport();
            // Mapped into viewport coordinates, where both rectangles can be compared. The effect
            // changes painting and not geometry, so the 32-point offset does not feed back into
            // this measurement.
            content = QRectF(content_->mapTo(view, QPoint(0, 0)), QSizeF(content_->size()));
            viewport = QRectF(view->rect());
        } else {
            content = viewport = QRectF(content_->rect()); // outside a scroll area: always in place
        }
        if (kind_ == Kind::zoom) {
            effect()->setScale(QNMotion::zoomScale(QNMotion::zoomPhase(content, viewport)));
            return;
        }
        // The horizontal axis counts only when there is nothing to scroll vertically; with both
        // ranges in use, the vertical one decides.
        const bool horizontal
            = area_ && area_->verticalScrollBar()->maximum() == 0 && area_->horizontalScrollBar()->maximum() > 0;
        const bool shown = QNMotion::revealed(QNMotion::visibleFraction(content, viewport, horizontal));
        // Scrolling reports many positions; only crossing the threshold goes further, so a running
        // animation is not restarted at each one.
        if (revealed_ && *revealed_ == shown)
            return;
        const bool first = !revealed_.has_value();
        revealed_ = shown;
        const double target = shown ? 1 : 0;
        // The first placement and changes while hidden are applied at once, since there is no
        // earlier visible state to animate from.
        if (first || !content_->isVisible()) {
            apply(target);
            return;
        }
        // Starts from the present opacity, so a reversal halfway carries on from there. Offset is
        // derived from the same progress: at 0.25 the content is 24 points low.
        qnAnimateValue(animation_, this, effect()->opacity(), target, QNMotion::reveal(),
            [this](double progress) { apply(progress); });
    }

    // Progress 1 is in place and opaque; 0 is invisible and 32 points lower.
    void apply(double progress)
    {
        QNMotionEffect* e = effect();
        e->setOpacity(progress);
        e->setOffset(QNMotion::revealOffset * (1 - progress));
    }

    QWidget* content_;
    Kind kind_;
    QPointer<QAbstractScrollArea> area_;
    QVariantAnimation* animation_ = nullptr;
    std::optional<bool> revealed_;
};

} // namespace

const QNAnimation& QNMotion::press()
{
    static const QNAnimation animation = spring(0.15);
    return animation;
}

const QNAnimation& QNMotion::state()
{
    static const QNAnimation animation = spring(0.3);
    return animation;
}

const QNAnimation& QNMotion::reveal()
{
    static const QNAnimation animation = [] {
        QEasingCurve curve(QEasingCurve::BezierSpline);
        curve.addCubicBezierSegment(QPointF(0.22, 0.8), QPointF(0.24, 1.0), QPointF(1, 1));
        return QNAnimation {curve, 900};
    }();
    return animation;
}

bool QNMotion::reduceMotion()
{
    const int forced = reduceOverride.load();
    // The override is tested before the desktop is looked up, so an application that sets it early
    // never causes the files to be read.
    if (forced >= 0)
        return forced == 1;
    // Read once; later changes to the desktop's settings are not seen by this process.
    static const bool desktop = desktopReducesMotion(configFolder());
    return desktop;
}

namespace {

// A desktop settings file, read through one descriptor within a bound: only a regular file (links
// followed) of a sane size gives text. Checking first and letting QSettings open the path again
// would leave room for a FIFO (which never ends) or a huge sparse file (its whole size in memory).
std::optional<QByteArray> readSmallRegularFile(const QString& path)
{
    constexpr qint64 maximumBytes = 1024 * 1024;
    // O_NONBLOCK lets the open of a FIFO return at once instead of waiting for a writer; O_CLOEXEC
    // keeps the descriptor out of programs started meanwhile.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return std::nullopt;
    struct stat status { };
    // Asked of the open descriptor, so the answer concerns the very file that is read, even if the
    // path is replaced meanwhile.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > maximumBytes) {
        ::close(descriptor);
        return std::nullopt;
    }
    // The size can change while reading: the bound holds on what is read, not on the status.
    QByteArray text;
    char chunk[16 * 1024];
    // Reading may pass the bound by up to one chunk; that surplus is how a file that has grown too
    // large is told from one of exactly the maximum size.
    while (text.size() <= maximumBytes) {
        const ssize_t count = ::read(descriptor, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        text.append(chunk, static_cast<qsizetype>(count));
    }
    ::close(descriptor);
    if (text.size() > maximumBytes)
        return std::nullopt;
    return text;
}

// The value of `key` in the `[section]` group of INI text, trimmed; empty when absent.
QByteArray iniValue(const QByteArray& text, QByteArrayView section, QByteArrayView key)
{
    bool inSection = false;
    for (const QByteArray& rawLine : text.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        if (line.isEmpty() || line.startsWith('#') || line.startsWith(';'))
            continue;
        if (line.startsWith('[')) {
            // The test for a closing bracket comes first: for a lone "[" the slice would have a
            // negative length.
            inSection = line.endsWith(']') && QByteArrayView(line).sliced(1, line.size() - 2).trimmed() == section;
            continue;
        }
        // Requiring a position above 0 rejects lines with no equals sign and lines with no key.
        // The first match in the section wins, and later duplicates are not reached.
        const auto equals = line.indexOf('=');
        if (inSection && equals > 0 && QByteArrayView(line).first(equals).trimmed() == key)
            return QByteArrayView(line).sliced(equals + 1).trimmed().toByteArray();
    }
    return {};
}

} // namespace

bool QNMotion::desktopReducesMotion(const QString& configFolder)
{
    if (configFolder.isEmpty())
        return false;
    const QDir folder(configFolder);
    // GTK's switch for animations (written by GTK desktops' settings).
    for (const char* file : {"gtk-4.0/settings.ini", "gtk-3.0/settings.ini"}) {
        const auto text = readSmallRegularFile(folder.filePath(QString::fromLatin1(file)));
        if (!text)
            continue;
        const QByteArray value = iniValue(*text, "Settings", "gtk-enable-animations").toLower();
        // Only an explicit off decides; an absent key or another value moves on to the next file,
        // so one file saying off is enough.
        if (value == "0" || value == "false")
            return true;
    }
    // KDE turns animations off with a duration factor of 0.
    if (const auto text = readSmallRegularFile(folder.filePath(QStringLiteral("kdeglobals")))) {
        bool ok = false;
        const double factor = QString::fromUtf8(iniValue(*text, "KDE", "AnimationDurationFactor")).toDouble(&ok);
        if (ok && factor == 0)
            return true;
    }
    return false;
}

void QNMotion::setReduceMotion(std::optional<bool> reduce)
{
    reduceOverride.store(reduce ? int(*reduce) : -1);
}

double QNMotion::zoomScale(double phase)
{
    if (phase >= 0)
        return 1;
    // Linear from 1 at phase 0 to 0.82 at phase -1: a phase of -0.25 gives 0.82 + 0.18 × 0.75 =
    // 0.955. Phases below -1 are clamped.
    return 0.82 + 0.18 * (std::max(phase, -1.0) + 1);
}

double QNMotion::zoomPhase(const QRectF& content, const QRectF& viewport)
{
    if (content.height() <= 0)
        return 0;
    // The top edge is tested first, so content taller than the viewport and overlapping both edges
    // counts as leaving. A height of 200 with its top 50 above the viewport gives -0.25.
    if (content.top() < viewport.top())
        return -std::min(1.0, (viewport.top() - content.top()) / content.height());
    if (content.bottom() > viewport.bottom())
        return std::min(1.0, (content.bottom() - viewport.bottom()) / content.height());
    return 0;
}

double QNMotion::visibleFraction(const QRectF& content, const QRectF& viewport, bool horizontal)
{
    const double start = horizontal ? content.left() : content.top();
    const double length = horizontal ? content.width() : content.height();
    // Content without length counts as fully visible, which also avoids a division by zero.
    if (length <= 0)
        return 1;
    const double viewStart = horizontal ? viewport.left() : viewport.top();
    const double viewEnd = horizontal ? viewport.right() : viewport.bottom();
    // The overlap is negative when the two do not meet, and the clamp turns that into 0. Content
    // from 550 to 750 in a viewport from 0 to 600 shows 50 of 200, or 0.25, enough to be revealed.
    const double shown = std::min(start + length, viewEnd) - std::max(start, viewStart);
    return std::clamp(shown / length, 0.0, 1.0);
}

QNMotionEffect::QNMotionEffect(QObject* parent)
    : QGraphicsEffect(parent)
{
}

void QNMotionEffect::setOpacity(double opacity)
{
    if (opacity == opacity_)
        return;
    opacity_ = opacity;
    update();
}

void QNMotionEffect::setOffset(double offset)
{
    if (offset == offset_)
        return;
    offset_ = offset;
    // The offset enters boundingRectFor(), so Qt must be told that the area has changed; opacity
    // and scale do not, and need only a repaint.
    updateBoundingRect();
    update();
}

void QNMotionEffect::setScale(double scale)
{
    if (scale == scale_)
        return;
    scale_ = scale;
    update();
}

QRectF QNMotionEffect::boundingRectFor(const QRectF& rect) const
{
    // Grows downwards only, to cover the lowered picture. Scales up to 1 shrink towards the top
    // edge and stay inside the source, so they need no extra room.
    return rect.adjusted(0, 0, 0, std::max(0.0, offset_));
}

void QNMotionEffect::draw(QPainter* painter)
{
    if (opacity_ <= 0)
        return;
    // At rest the source is drawn directly, without the detour through a pixmap and its
    // resampling.
    if (opacity_ >= 1 && offset_ == 0 && scale_ == 1) {
        drawSource(painter);
        return;
    }
    QPoint origin;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &origin);
    const QRectF source = sourceBoundingRect(Qt::LogicalCoordinates);
    painter->save();
    // Multiplied with the painter's own opacity, so a fade already in effect is kept.
    painter->setOpacity(painter->opacity() * opacity_);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // Scaled about the middle of the top edge, then lowered by the offset.
    painter->translate(source.center().x(), source.top() + offset_);
    painter->scale(scale_, scale_);
    // Transforms apply to the picture in reverse order of these calls: its top middle moves to the
    // origin, is scaled there, then moves back, lowered by the offset.
    painter->translate(-source.center().x(), -source.top());
    painter->drawPixmap(origin, pixmap);
    painter->restore();
}

void qnReveal(QWidget* content)
{
    if (content)
        new ScrollWatcher(content, ScrollWatcher::Kind::reveal);
}

void qnZoom(QWidget* content)
{
    if (content)
        new ScrollWatcher(content, ScrollWatcher::Kind::zoom);
}

// Since the connection is made only once, `step` should capture things that last, such as the
// owner, and not values that differ from call to call.
void qnAnimateValue(QVariantAnimation*& animation, QObject* owner, double from, double to, const QNAnimation& motion,
    const std::function<void(double)>& step)
{
    if (!animation) {
        animation = new QVariantAnimation(owner);
        // The owner is the connection's context, so no step runs once it is destroyed.
        QObject::connect(
            animation, &QVariantAnimation::valueChanged, owner, [step](const QVariant& v) { step(v.toDouble()); });
    }
    // Stopped first so that the new range, curve and duration are not applied to a run in
    // progress; start() then begins again at `from` for the full duration.
    animation->stop();
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setEasingCurve(motion.curve);
    animation->setDuration(motion.durationMs);
    animation->start();
}

} // namespace QuillonUI

#include "moc_QNMotion.cpp"
