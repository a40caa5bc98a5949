/*
 * Decides whether a finished job may still touch the main thread. A stop passes from outer jobs to
 * each scope through the stopped signal, flags are settled by comparing job numbers, and
 * continuations hang on watchers this object owns, so they go when it goes.
 */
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

BackgroundJobs::BackgroundJobs(Inside outer, QObject* parent)
    : BackgroundJobs(static_cast<QThreadPool*>(nullptr), parent)
{
    outer_ = outer.jobs;
    scope_ = true;
    execution_ = outer.jobs->execution_;
    connect(outer.jobs, &BackgroundJobs::stopped, this, &BackgroundJobs::stop);
    // An outer that stopped earlier has already sent its one signal, so the connection alone would
    // leave this scope running.
    if (outer.jobs->isStopped())
        stop();
}

BackgroundJobs::~BackgroundJobs()
{
    // Sends stopped while this object is still whole, so scopes inside hear it; the child watchers
    // are deleted afterwards by QObject.
    stop();
}

QThreadPool* BackgroundJobs::pool() const
{
    if (!scope_)
        return pool_;
    return outer_ ? outer_->pool() : nullptr;
}

BackgroundJobs* BackgroundJobs::outermost()
{
    BackgroundJobs* jobs = this;
    while (jobs->scope_) {
        jobs = jobs->outer_;
        if (!jobs)
            return nullptr;
    }
    return jobs;
}

void BackgroundJobs::stop()
{
    // request_stop() returns true only for the first call, so repeated stops emit one signal.
    if (stop_.request_stop())
        emit stopped();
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
        // If job 3 raises a flag and then job 5 does, the map holds 5: the end of job 3 changes
        // nothing, the end of job 5 sets it false.
        if (holder == raisedBy_.end() || holder->second != job)
            continue;
        // Erased before the setter runs, since a setter that raised the flag again would otherwise
        // lose its new entry.
        raisedBy_.erase(holder);
        flag->set(false);
    }
}

std::uint64_t BackgroundJobs::hold(const std::vector<Flag>& flags)
{
    // Drawn from the counter that numbers jobs, so a holder and a job never share a number.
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

void BackgroundJobs::whenFinished(const QFuture<void>& future, Sequence& sequence, std::function<void()> next)
{
    // The generation is read now, not when the future finishes, so an advance in between drops
    // `next`.
    whenFinished(future, [sequence = &sequence, generation = sequence.newest(), next = std::move(next)] {
        if (sequence->isCurrent(generation))
            next();
    });
}

QFuture<void> BackgroundJobs::followedBy(const QFuture<void>& first, std::function<QFuture<void>()> next)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> ended = promise->future();
    whenFinished(first, [this, promise, next = std::move(next)] {
        const QFuture<void> second = next();
        if (second.isFinished()) {
            promise->finish();
            return;
        }
        whenFinished(second, [promise] { promise->finish(); });
    });
    return ended;
}

void BackgroundJobs::whenCanceled(const QFuture<void>& future, std::function<void()> canceled)
{
    auto* watcher = new QFutureWatcher<void>(this);
    // Unlike whenFinished, this does not look at isStopped(), so a cancel is still passed on after
    // stop().
    connect(watcher, &QFutureWatcher<void>::canceled, watcher, std::move(canceled));
    connect(watcher, &QFutureWatcher<void>::finished, watcher, &QObject::deleteLater);
    watcher->setFuture(future);
}

} // namespace Ferrowind

#include "moc_BackgroundJobs.cpp"
