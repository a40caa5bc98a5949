#pragma once

#include <QFuture>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <type_traits>
#include <utility>

namespace Ferrowind {

// Hands the result of `future` to `done` on `context`'s thread, always on a later event-loop turn.
// QFuture::then with a context calls straight into the caller when the work has already ended,
// which re-enters whatever started it: a button's click handler that rebuilds the button away, a
// state that has not yet recorded that it is busy. Nothing is called once `context` is gone.
template <typename T, typename Done> void deliverLater(QFuture<T> future, QObject* context, Done done)
{
    const QPointer<QObject> guard(context);
    if constexpr (std::is_void_v<T>) {
        future.then(context, [guard, done = std::move(done)]() mutable {
            if (guard)
                QMetaObject::invokeMethod(guard.data(), std::move(done), Qt::QueuedConnection);
        });
    } else {
        future.then(context, [guard, done = std::move(done)](T result) mutable {
            if (!guard)
                return;
            QMetaObject::invokeMethod(
                guard.data(),
                [done = std::move(done), result = std::move(result)]() mutable { done(std::move(result)); },
                Qt::QueuedConnection);
        });
    }
}

} // namespace Ferrowind
