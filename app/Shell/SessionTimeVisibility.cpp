/*
 * Works out whether a screen is on view and signals when the answer turns. Show, hide and parent
 * changes of the probe, together with events of its top-level widget and native window, lead to a
 * fresh look: the watched objects are updated first, then the new answer is compared with the last
 * one. Events of the window are handled on a later turn of the event loop. The reader owns the
 * probe and keeps it shown inside the host, since a hidden probe would always answer no.
 */
#include "app/Shell/SessionTimeVisibility.h"

#include <QEvent>
#include <QWindow>

namespace Ferrowind {

namespace {

void makeZeroSize(QWidget* widget)
{
    // The probe has to stay shown for isVisible() to mean anything, so it takes up no room, focus
    // or clicks instead of being hidden.
    widget->setFixedSize(0, 0);
    widget->setFocusPolicy(Qt::NoFocus);
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
}

} // namespace

SessionTimeVisibility::SessionTimeVisibility(QWidget* parent)
    : QWidget(parent)
{
    makeZeroSize(this);
}

bool SessionTimeVisibility::allowsAutomaticRead(const SessionTimeWindowFacts& facts)
{
    return facts.inWindow && !facts.applicationHidden && facts.windowVisible && !facts.minimized && facts.exposed;
}

SessionTimeWindowFacts SessionTimeVisibility::windowFacts() const
{
    // Every fact starts false, so an early return means no reading. isVisible() also needs all
    // ancestors shown, so a probe on a hidden page counts as out of the window.
    SessionTimeWindowFacts facts;
    QWidget* top = window();
    // A probe with no parent is a window of its own, which is no place on any screen.
    if (top == this || !isVisible())
        return facts;
    facts.inWindow = true;
    facts.windowVisible = top->isVisible();
    facts.minimized = top->isMinimized();
    // Until the native window exists, `exposed` stays false and the answer is no.
    if (QWindow* handle = top->windowHandle()) {
        const QWindow::Visibility visibility = handle->visibility();
        facts.minimized = facts.minimized || visibility == QWindow::Minimized;
        facts.exposed = handle->isExposed() && visibility != QWindow::Hidden;
    }
    return facts;
}

bool SessionTimeVisibility::allowsAutomaticRead() const
{
    return allowsAutomaticRead(windowFacts());
}

bool SessionTimeVisibility::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ParentChange:
        // The top-level widget may have changed, so the filters move before the facts are read.
        watchWindow();
        reevaluate();
        // The window's handle and its exposure follow the show a moment later.
        reevaluateSoon();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool SessionTimeVisibility::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Expose:
    case QEvent::WindowStateChange:
    case QEvent::Show:
    case QEvent::Hide:
        // A filter runs before the watched object handles the event, so facts read here could
        // still be the old ones.
        reevaluateSoon();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void SessionTimeVisibility::watchWindow()
{
    QWidget* top = window() == this ? nullptr : window();
    if (top != watchedWidget_) {
        if (watchedWidget_)
            watchedWidget_->removeEventFilter(this);
        watchedWidget_ = top;
        if (top)
            top->installEventFilter(this);
    }
    // Compared separately from the widget: the same top-level widget can get its native window
    // later.
    QWindow* handle = top ? top->windowHandle() : nullptr;
    if (handle != watchedWindow_) {
        if (watchedWindow_)
            watchedWindow_->removeEventFilter(this);
        disconnect(visibilityConnection_);
        watchedWindow_ = handle;
        if (handle) {
            handle->installEventFilter(this);
            visibilityConnection_
                = connect(handle, &QWindow::visibilityChanged, this, &SessionTimeVisibility::reevaluateSoon);
        }
    }
}

void SessionTimeVisibility::reevaluate()
{
    const bool allows = allowsAutomaticRead();
    if (allows == lastAllows_)
        return;
    // Stored before the signal, so a slot that causes another look compares with the new value.
    lastAllows_ = allows;
    emit allowsAutomaticReadChanged(allows);
}

void SessionTimeVisibility::reevaluateSoon()
{
    // With `this` as context, a queued call is dropped if the probe is destroyed first. Several
    // queued calls do no harm, as reevaluate() emits only on a difference.
    QMetaObject::invokeMethod(
        this,
        [this] {
            watchWindow();
            reevaluate();
        },
        Qt::QueuedConnection);
}

SessionTimeWindowReader::SessionTimeWindowReader(SessionTimeVisibility* view, QWidget* host)
    : QWidget(host)
    , view_(view)
{
    makeZeroSize(this);
    // setParent() hides a widget, so the probe needs the show() that follows. From here the reader
    // deletes it.
    view->setParent(this);
    view->show();
    // A host that is already on screen does not show children added later by itself.
    if (host && host->isVisible())
        show();
}

} // namespace Ferrowind

#include "moc_SessionTimeVisibility.cpp"
