#include "app/Shell/ScreenFocus.h"

#include "app/Shell/ReadingOrder.h"

#include <QApplication>
#include <QEvent>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>

namespace Ferrowind {

ScreenFocus::ScreenFocus(QWidget* sidebar, std::function<QWidget*()> screen, QObject* parent)
    : QObject(parent)
    , sidebar_(sidebar)
    , screen_(std::move(screen))
{
    connect(qApp, &QApplication::focusChanged, this, &ScreenFocus::focusChanged);
    qApp->installEventFilter(this);
}

bool ScreenFocus::eventFilter(QObject* watched, QEvent* event)
{
    // A scroll area is otherwise a nameless stop that announces nothing.
    if (event->type() == QEvent::Polish)
        if (auto* area = qobject_cast<QScrollArea*>(watched))
            area->setFocusPolicy(Qt::NoFocus);
    return QObject::eventFilter(watched, event);
}

bool ScreenFocus::moveFocus(bool next)
{
    QWidget* screen = screen_();
    QWidget* focused = QApplication::focusWidget();
    QList<QWidget*> stops = ReadingOrder::stops(sidebar_, focused);
    if (screen) {
        quietScrollAreas(screen);
        stops += ReadingOrder::stops(screen, focused);
    }
    const qsizetype at = stops.indexOf(focused);
    if (at < 0)
        return false;
    const qsizetype count = stops.size();
    ReadingOrder::focus(
        stops[(at + (next ? 1 : count - 1)) % count], next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

QWidget* ScreenFocus::firstStop() const
{
    QWidget* screen = screen_();
    if (!screen)
        return nullptr;
    quietScrollAreas(screen);
    // A screen just made has not been laid out yet: places would all be the same.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const QList<QWidget*> stops = ReadingOrder::stops(screen);
    return stops.isEmpty() ? nullptr : stops.front();
}

void ScreenFocus::quietScrollAreas(QWidget* root)
{
    for (QScrollArea* area : root->findChildren<QScrollArea*>())
        area->setFocusPolicy(Qt::NoFocus);
}

void ScreenFocus::focusChanged(QWidget* old, QWidget* now)
{
    QWidget* screen = screen_();
    if (now && screen && screen->isAncestorOf(now)) {
        last_ = now;
        lastScreen_ = screen;
        lastPlace_ = ReadingOrder::placeIn(now, screen);
        return;
    }
    // Focus left a control of the screen: look once things have settled whether the control went
    // away under it (disabled, hidden or deleted) rather than the user moving on.
    if (old && old == last_.data() && !restorePending_) {
        restorePending_ = true;
        QTimer::singleShot(0, this, &ScreenFocus::restore);
    }
}

void ScreenFocus::restore()
{
    restorePending_ = false;
    QWidget* screen = screen_();
    if (!screen || screen != lastScreen_ || !screen->isVisible())
        return;
    if (last_ && last_->isEnabled() && last_->isVisible())
        return;
    QWidget* focused = QApplication::focusWidget();
    // A menu or a sheet that opened meanwhile keeps the focus, and so does the screen itself.
    if (focused && (focused->window() != screen->window() || screen->isAncestorOf(focused)))
        return;
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return;
    QWidget* nearest = nullptr;
    qint64 best = 0;
    const QPoint from = lastPlace_.center();
    for (QWidget* stop : ReadingOrder::stops(screen)) {
        const QPoint delta = ReadingOrder::placeIn(stop, screen).center() - from;
        const qint64 distance = qint64 {delta.x()} * delta.x() + qint64 {delta.y()} * delta.y();
        if (!nearest || distance < best) {
            nearest = stop;
            best = distance;
        }
    }
    if (nearest)
        ReadingOrder::focus(nearest, Qt::OtherFocusReason);
}

} // namespace Ferrowind

#include "moc_ScreenFocus.cpp"
