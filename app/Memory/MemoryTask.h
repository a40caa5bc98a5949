#pragma once

#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace Ferrowind {

// The memory screens' detached work: `work` runs on the application's shared pool and `done` then
// runs on the main thread with its result, whatever became of the sheet or screen that started it
// meanwhile. So a manager call that changes a file always reports back (and lowers the update
// counter) even when its sheet was closed; `done` reaches widgets only through guarded pointers.
// Call on the main thread.
namespace MemoryTask {

template <typename Result> void run(std::function<Result()> work, std::function<void(Result&)> done)
{
    auto result = std::make_shared<std::optional<Result>>();
    // Not parented: it must outlive the widget that asked, and deletes itself once it has reported.
    auto* watcher = new QFutureWatcher<void>();
    QObject::connect(watcher, &QFutureWatcher<void>::finished, watcher, [watcher, result, done = std::move(done)] {
        watcher->deleteLater();
        if (*result)
            done(**result);
    });
    watcher->setFuture(QtConcurrent::run(QThreadPool::globalInstance(), [work = std::move(work), result] {
        try {
            result->emplace(work());
        } catch (...) {
            // Nothing crosses back from a worker: the task ends without a result.
        }
    }));
}

} // namespace MemoryTask

} // namespace Ferrowind
