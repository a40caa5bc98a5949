#include "app/Core/BackgroundJobs.h"

#include <QCoreApplication>

namespace Ferrowind {

BackgroundJobs::BackgroundJobs(QThreadPool* pool, QObject* parent)
    : QObject(parent)
    , pool_(pool)
{
    // Quitting must not wait for work whose result nobody will see.
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &BackgroundJobs::stop);
}

BackgroundJobs::~BackgroundJobs()
{
    stop();
}

void BackgroundJobs::stop()
{
    stop_.request_stop();
}

void BackgroundJobs::raise(const std::vector<Flag>& flags, std::uint64_t job)
{
    for (const Flag& flag : flags) {
        raisedBy_[flag.name] = job;
        flag.set(true);
    }
}

void BackgroundJobs::lower(const std::vector<Flag>& flags, std::uint64_t job)
{
    for (auto flag = flags.rbegin(); flag != flags.rend(); ++flag) {
        const auto holder = raisedBy_.find(flag->name);
        if (holder == raisedBy_.end() || holder->second != job)
            continue;
        raisedBy_.erase(holder);
        flag->set(false);
    }
}

std::uint64_t BackgroundJobs::hold(const std::vector<Flag>& flags)
{
    const std::uint64_t holder = ++lastJob_;
    raise(flags, holder);
    return holder;
}

void BackgroundJobs::release(const std::vector<Flag>& flags, std::uint64_t holder)
{
    if (!isStopped())
        lower(flags, holder);
}

void BackgroundJobs::whenFinished(const QFuture<void>& future, std::function<void()> next)
{
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcher<void>::finished, watcher, [this, watcher, next = std::move(next)] {
        watcher->deleteLater();
        if (!isStopped())
            next();
    });
    watcher->setFuture(future);
}

} // namespace Ferrowind

#include "moc_BackgroundJobs.cpp"
