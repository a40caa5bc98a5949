#include "app/Shell/ScreenFocus.h"

#include "app/Shell/ReadingOrder.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>

#include <tuple>

namespace Ferrowind {

namespace {

QList<ScreenFocus*>& keepers()
{
    static QList<ScreenFocus*> all;
    return all;
}

bool isLive(const QWidget* widget)
{
    return widget && widget->isVisible() && widget->isEnabled();
}

qint64 squared(QPoint delta)
{
    return qint64 {delta.x()} * delta.x() + qint64 {delta.y()} * delta.y();
}

// How far apart two rectangles are: zero when they overlap.
qint64 gap(const QRect& a, const QRect& b)
{
    const int dx = std::max({0, a.left() - b.right(), b.left() - a.right()});
    const int dy = std::max({0, a.top() - b.bottom(), b.top() - a.bottom()});
    return squared(QPoint(dx, dy));
}

} // namespace

ScreenFocus::ScreenFocus(QWidget* sidebar, std::function<QWidget*()> screen, QObject* parent)
    : QObject(parent)
    , sidebar_(sidebar)
    , screen_(std::move(screen))
{
    keepers().append(this);
    connect(qApp, &QApplication::focusChanged, this, &ScreenFocus::focusChanged);
    qApp->installEventFilter(this);
}

ScreenFocus::ScreenFocus(QWidget* sheet)
    : QObject(sheet)
    , screen_([sheet] { return sheet; })
    , sheet_(sheet)
{
    keepers().append(this);
    connect(qApp, &QApplication::focusChanged, this, &ScreenFocus::focusChanged);
    qApp->installEventFilter(this);
}

ScreenFocus::~ScreenFocus()
{
    keepers().removeOne(this);
}

ScreenFocus* ScreenFocus::of(const QWidget* window)
{
    for (ScreenFocus* keeper : keepers())
        if (window && keeper->window() == window)
            return keeper;
    return nullptr;
}

ScreenFocus::Control ScreenFocus::identify(QWidget* widget)
{
    Control control;
    if (!widget)
        return control;
    control.widget = widget;
    control.kind = widget->metaObject()->className();
    control.objectName = widget->objectName();
    if (QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget))
        control.name = node->text(QAccessible::Name);
    control.place = ReadingOrder::placeIn(widget, widget->window());
    return control;
}

QWidget* ScreenFocus::window() const
{
    return sheet_ ? sheet_ : sidebar_->window();
}

bool ScreenFocus::inScope(const QWidget* widget) const
{
    if (!widget)
        return false;
    if (sidebar_ && sidebar_->isAncestorOf(widget))
        return true;
    QWidget* shown = screen();
    return shown && (shown == widget || shown->isAncestorOf(widget));
}

bool ScreenFocus::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Polish:
        // A scroll area is otherwise a nameless stop that announces nothing.
        if (auto* area = qobject_cast<QScrollArea*>(watched))
            area->setFocusPolicy(Qt::NoFocus);
        break;
    case QEvent::WindowActivate:
        // Qt gives a window that comes back without a live focused control to the first control
        // of its chain (the sidebar's first row): the control that had the focus, or the one made
        // in its place, takes it instead.
        if (watched == window() && !last_.kind.isEmpty()) {
            QWidget* focused = window()->focusWidget();
            if (!focused || (inScope(focused) && !isLive(focused)))
                if (QWidget* target = standIn(last_))
                    target->setFocus(Qt::ActiveWindowFocusReason);
        }
        break;
    case QEvent::Hide:
        // A menu gives focus back to the control it came from, which its choice may have rebuilt.
        if (auto* popup = qobject_cast<QWidget*>(watched);
            popup && popup->windowType() == Qt::Popup && !last_.kind.isEmpty() && screen())
            scheduleRestore();
        // A panel opened over a sheet (a folder panel) may leave the window below it active, where
        // the sheet blocks every key: the sheet takes the keyboard back.
        if (auto* dialog = qobject_cast<QDialog*>(watched); sheet_ && dialog && dialog != sheet_ && dialog->isWindow())
            QTimer::singleShot(0, this, [this] {
                if (sheet_->isVisible() && QApplication::activeModalWidget() == sheet_ && !sheet_->isActiveWindow())
                    sheet_->activateWindow();
            });
        break;
    case QEvent::Show:
        if (standingIn_ && !returnPending_ && watched->isWidgetType() && screen()
            && screen()->isAncestorOf(static_cast<QWidget*>(watched))) {
            returnPending_ = true;
            QTimer::singleShot(0, this, &ScreenFocus::returnToAwaited);
        }
        break;
    case QEvent::MouseButtonPress:
        // The user moves on: what stood in is where the user now is.
        standingIn_ = nullptr;
        break;
    case QEvent::KeyPress: {
        standingIn_ = nullptr;
        // A control disabled while it works keeps the focus; Tab still leaves it. Qt hands keys
        // of a disabled control to its parents, which would take it for the control going away.
        auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (tab && !(key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) && widget
            && widget == QApplication::focusWidget() && widget->isVisible() && !widget->isEnabled()
            && inScope(widget)) {
            walk(widget, key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

bool ScreenFocus::moveFocus(bool next)
{
    // In a window that is not active Qt moves the window's own focused control.
    QWidget* focused = QApplication::focusWidget();
    if (!focused || focused->window() != window())
        focused = window()->focusWidget();
    if (!focused) {
        if (QWidget* target = last_.kind.isEmpty() ? firstStop() : standIn(last_)) {
            if (window()->isActiveWindow())
                ReadingOrder::focus(target, next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            else
                target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
        return false;
    }
    if (!inScope(focused))
        return false;
    // Qt asks for the next control when the focused one is hidden or disabled: the action that
    // did it is not over yet, so the focus stays put until its rebuild has landed.
    if (!isLive(focused)) {
        if (last_.widget != focused && screen() && screen()->isAncestorOf(focused)) {
            last_ = identify(focused);
            lastScreen_ = screen();
        }
        scheduleRestore();
        return true;
    }
    walk(focused, next);
    return true;
}

void ScreenFocus::walk(QWidget* from, bool next)
{
    QList<QWidget*> stops;
    if (sidebar_)
        stops = ReadingOrder::stops(sidebar_, from);
    if (QWidget* shown = screen()) {
        quietScrollAreas(shown);
        stops += ReadingOrder::stops(shown, from);
    }
    const qsizetype at = stops.indexOf(from);
    if (at < 0 || stops.size() < 2)
        return;
    const qsizetype count = stops.size();
    ReadingOrder::focus(
        stops[(at + (next ? 1 : count - 1)) % count], next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

QWidget* ScreenFocus::firstStop() const
{
    QWidget* shown = screen();
    if (!shown)
        return nullptr;
    quietScrollAreas(shown);
    // A screen just made has not been laid out yet: places would all be the same.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QList<QWidget*> stops = ReadingOrder::stops(shown);
    return stops.isEmpty() ? nullptr : stops.front();
}

QWidget* ScreenFocus::standIn(const Control& control, bool* same) const
{
    if (same)
        *same = false;
    QWidget* shown = screen();
    if (!shown)
        return nullptr;
    if (control.widget && ReadingOrder::isStop(control.widget) && shown->isAncestorOf(control.widget)) {
        if (same)
            *same = true;
        return control.widget;
    }
    if (control.kind.isEmpty())
        return firstStop();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The same control made afresh, else one of its kind under the same object name (its name may
    // say what it shows, like a chosen folder), else the nearest control; nearest first in each.
    QWidget* best = nullptr;
    std::tuple<int, qint64, qint64> bestScore;
    for (QWidget* stop : ReadingOrder::stops(shown)) {
        const Control other = identify(stop);
        const bool kindAndObject = other.kind == control.kind && other.objectName == control.objectName;
        const int tier = kindAndObject && other.name == control.name ? 0
            : kindAndObject && !control.objectName.isEmpty()         ? 1
                                                                     : 2;
        const std::tuple<int, qint64, qint64> score {
            tier, gap(other.place, control.place), squared(other.place.center() - control.place.center())};
        if (!best || score < bestScore) {
            best = stop;
            bestScore = score;
        }
    }
    if (same)
        *same = best && std::get<0>(bestScore) < 2;
    return best;
}

void ScreenFocus::quietScrollAreas(QWidget* root)
{
    for (QScrollArea* area : root->findChildren<QScrollArea*>())
        area->setFocusPolicy(Qt::NoFocus);
}

void ScreenFocus::focusChanged(QWidget* old, QWidget* now)
{
    QWidget* shown = screen();
    if (now && shown && shown->isAncestorOf(now)) {
        last_ = identify(now);
        lastScreen_ = shown;
        attempts_ = 0;
        return;
    }
    // Focus left a control of the screen without going to another one it chose (to nothing, or
    // down Qt's chain): once things have settled, see whether the control went away under it.
    if (old && old == last_.widget.data() && (!now || (now->window() == window() && !isLive(old))))
        scheduleRestore();
}

void ScreenFocus::scheduleRestore()
{
    if (restorePending_)
        return;
    restorePending_ = true;
    QTimer::singleShot(0, this, &ScreenFocus::restore);
}

void ScreenFocus::giveBack(const Control& control)
{
    // No control to go back to: the one the window last had.
    const Control& wanted = control.kind.isEmpty() ? last_ : control;
    bool same = false;
    QWidget* target = standIn(wanted, &same);
    if (!target)
        return;
    if (same) {
        ReadingOrder::focus(target, Qt::OtherFocusReason);
        return;
    }
    // What the sheet changed is still being rebuilt: a neighbour stands in, and the page stays.
    const Control awaited = wanted;
    target->setFocus(Qt::OtherFocusReason);
    awaited_ = awaited;
    standingIn_ = target;
}

void ScreenFocus::handOver(QWidget* opened)
{
    // The focus at the moment the action asks: it still has to be there (or lost) when the opened
    // control shows, or the user has moved on.
    QPointer<QWidget> from = QApplication::focusWidget();
    QPointer<QWidget> target = opened;
    QTimer::singleShot(0, opened, [target, from] {
        ScreenFocus* keeper = target ? of(target->window()) : nullptr;
        if (!keeper || !target->isVisible() || !keeper->window()->isActiveWindow())
            return;
        QWidget* focused = QApplication::focusWidget();
        if (focused && isLive(focused) && focused != from && focused != keeper->standingIn_)
            return;
        keeper->awaited_ = {};
        keeper->standingIn_ = nullptr;
        ReadingOrder::focus(target, Qt::OtherFocusReason);
    });
}

void ScreenFocus::restore()
{
    restorePending_ = false;
    QWidget* shown = screen();
    if (!shown || (lastScreen_ && shown != lastScreen_) || !shown->isVisible() || !window()->isActiveWindow())
        return;
    // A menu or a sheet that opened meanwhile has the focus; the window gets it back once active.
    if (QApplication::activePopupWidget())
        return;
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != window())
        return;
    QWidget* focused = QApplication::focusWidget();
    const bool onScreen = focused && shown->isAncestorOf(focused) && focused->isVisible();
    // The action chose where focus goes, or the control is still there (busy controls included).
    if (onScreen && (focused == last_.widget || isLive(focused)))
        return;
    bool same = false;
    QWidget* target = standIn(last_, &same);
    // A rebuild may post its own follow-up: give it a few turns before settling for a neighbour.
    if (!same && attempts_ < 2) {
        ++attempts_;
        scheduleRestore();
        return;
    }
    attempts_ = 0;
    if (!target)
        return;
    // A screen that reloads shows the control again later: the neighbour only stands in for it.
    awaited_ = last_;
    standingIn_ = target;
    // Where the control was: the page stays where the user left it.
    target->setFocus(Qt::OtherFocusReason);
}

void ScreenFocus::returnToAwaited()
{
    returnPending_ = false;
    if (!standingIn_ || QApplication::focusWidget() != standingIn_ || !window()->isActiveWindow()) {
        awaited_ = {};
        return;
    }
    bool same = false;
    if (QWidget* target = standIn(awaited_, &same); target && same && target != standingIn_) {
        awaited_ = {};
        standingIn_ = nullptr;
        target->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace Ferrowind

#include "moc_ScreenFocus.cpp"
