#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Ferrowind {

// The application's one way to take work off the main thread and bring its result back. A job's
// function runs on a thread pool with a stop token; its result is applied on the main thread, but
// only while the job is still the newest of its sequence, and each loading flag stays raised until
// the newest job that raised it ends. Stopping (the owner's destruction, the application's
// quit) asks every running function to stop and drops every result still to come, so nothing
// waits out a slow scan or an outside tool. Main thread only.
//
// The model holds the application's jobs; a screen or a sheet holds a scope inside them, which
// stops with its owner and with the application's jobs, so quitting reaches every job.
class BackgroundJobs : public QObject {
    Q_OBJECT
public:
    // Numbers the runs of related jobs (a full refresh and a library rescan share one). Starting a
    // job starts the sequence's next generation: every earlier job of the sequence is stale, applies
    // nothing and is asked to stop. Must outlive the jobs and continuations that use it.
    class Sequence {
    public:
        std::uint64_t newest() const { return newest_; }
        // Whether `generation` is the newest and was not stopped: its jobs may still apply.
        bool isCurrent(std::uint64_t generation) const { return generation == newest_ && !stop_.stop_requested(); }
        // Starts a generation without a job, as starting a job would: every job so far is stale and
        // asked to stop. Returns the new generation.
        std::uint64_t advance()
        {
            stop_.request_stop();
            stop_ = std::stop_source();
            return ++newest_;
        }
        // Asks the work of `generation` to stop and drops its results, while it is the newest (an
        // older one was stopped when it was superseded). It stays the newest, so the flags its jobs
        // raised still follow them.
        void stop(std::uint64_t generation)
        {
            if (generation == newest_)
                stop_.request_stop();
        }

    private:
        friend class BackgroundJobs;
        std::uint64_t newest_ = 0;
        // The newest generation's: every job of it works with this source's token.
        std::stop_source stop_;
    };

    // How a job of a sequence takes its place in it.
    enum class Generation {
        // Starts the sequence's next generation.
        next,
        // Joins the newest generation as a further step of the same run: it applies only while that
        // generation is current, and is asked to stop with it.
        newest,
    };

    // A loading field a job holds up: its name and its setter. The setter gets true when the job
    // starts and false when the job ends, unless a later job raised the same flag meanwhile: a
    // flag follows the newest job that raised it, whether that job is current or stale.
    struct Flag {
        std::string name;
        std::function<void(bool)> set;
    };

    template <typename Result> struct Job {
        // Runs on a worker thread: touches no main-thread object and returns soon once the token
        // asks it to stop. It should not throw; if it does, the job ends without a result.
        std::function<Result(std::stop_token)> work;
        // Runs on the main thread, only while the job is current. It may move from the result;
        // whatever is left is freed on a worker thread, since a large report takes long to free.
        std::function<void(Result&)> apply;
        // None: the job is current until it ends.
        Sequence* sequence = nullptr;
        Generation generation = Generation::next;
        // Raised in this order when the job starts, lowered in the reverse order after `apply`.
        std::vector<Flag> flags;
    };

    // Where the functions run. Tests may run them on the thread that starts the job: the result is
    // still applied on a later event-loop turn, never inside the call that started the job.
    enum class Execution { workers, callingThread };

    // `pool` runs the functions and must outlive this object. An owner whose functions reach its
    // own data stops its jobs and then waits for its pool before that data goes.
    explicit BackgroundJobs(QThreadPool* pool, QObject* parent = nullptr);
    // Names the jobs a scope is made inside, which must outlive the scope's use of them.
    struct Inside {
        BackgroundJobs* jobs;
    };
    static Inside inside(BackgroundJobs& outer) { return {&outer}; }
    // A scope: its functions run on the outer jobs' pool, in the way the outer jobs run theirs when
    // the scope is made, and it stops when they stop as well as when it goes itself.
    explicit BackgroundJobs(Inside outer, QObject* parent = nullptr);
    ~BackgroundJobs() override;
    BackgroundJobs(const BackgroundJobs&) = delete;
    BackgroundJobs& operator=(const BackgroundJobs&) = delete;

    Execution execution() const { return execution_; }
    void setExecution(Execution value) { execution_ = value; }
    // The pool the functions run on; null once the outer jobs of a scope are gone.
    QThreadPool* pool() const;

    // Starts a job. The returned future finishes once the job has ended on the main thread: applied,
    // dropped as stale, or stopped. `apply` never runs inside this call. After stop() nothing starts.
    template <typename Result> QFuture<void> run(Job<Result> job);
    // Starts a job whose result must arrive even when this scope goes first: a call that changes a
    // file always reports back (lowers the update counter, says it changed something). The job
    // belongs to the outermost jobs, so only quitting stops it; its `apply` must reach widgets
    // through guarded pointers. It runs the way this scope runs its own.
    template <typename Result> QFuture<void> runDetached(Job<Result> job);
    // The jobs that detached runs belong to: this object unless it is a scope; null once one of the
    // outer jobs is gone.
    BackgroundJobs* outermost();

    // Asks every running function to stop and drops their results; no flag is lowered and no new
    // job starts. Called on destruction and when the application is about to quit; reaches every
    // scope inside.
    void stop();
    bool isStopped() const { return stop_.stop_requested(); }

    // Frees a value on a worker thread.
    template <typename T> void dispose(T&& value);

    // For a run made of several jobs: raises the flags now, as a job's start would, and returns the
    // holder that release() takes; release lowers each flag unless a later job or holder raised it.
    // After stop() release lowers nothing.
    std::uint64_t hold(const std::vector<Flag>& flags);
    void release(const std::vector<Flag>& flags, std::uint64_t holder);

    // Calls `next` on the main thread once `future` has finished, always on a later event-loop turn
    // and unless stop() came first. When this object goes before that, `next` is dropped unrun,
    // releasing whatever it holds.
    void whenFinished(const QFuture<void>& future, std::function<void()> next);
    // The same as a step of the sequence's newest generation: `next` is also dropped once that
    // generation is no longer current.
    void whenFinished(const QFuture<void>& future, Sequence& sequence, std::function<void()> next);
    // A future that finishes once `first` has finished and then the future that `next` returns
    // (called on the main thread as whenFinished calls it) has finished too. Dropped with `next`, it
    // ends cancelled.
    QFuture<void> followedBy(const QFuture<void>& first, std::function<QFuture<void>()> next);
    // Calls `canceled` on the main thread when someone cancels `future` before it finished: how a
    // caller asks the work behind a future it was handed to stop.
    void whenCanceled(const QFuture<void>& future, std::function<void()> canceled);

signals:
    // The first stop().
    void stopped();

private:
    template <typename Result> QFuture<void> start(Job<Result> job, Execution execution);
    // Hands a stop of these jobs on to a generation's source.
    struct StopForward {
        std::stop_source target;
        void operator()() noexcept { target.request_stop(); }
    };
    void raise(const std::vector<Flag>& flags, std::uint64_t job);
    void lower(const std::vector<Flag>& flags, std::uint64_t job);

    // The pool of the outermost jobs; a scope reads it through `outer_`.
    QThreadPool* pool_ = nullptr;
    bool scope_ = false;
    QPointer<BackgroundJobs> outer_;
    Execution execution_ = Execution::workers;
    std::stop_source stop_;
    std::uint64_t lastJob_ = 0;
    // For each flag, the newest job that raised it.
    std::unordered_map<std::string, std::uint64_t> raisedBy_;
};

template <typename T> void BackgroundJobs::dispose(T&& value)
{
    auto holder = std::make_shared<std::decay_t<T>>(std::forward<T>(value));
    // Without a pool (the application's jobs are gone) it is freed here.
    if (QThreadPool* workers = pool())
        workers->start([holder = std::move(holder)]() mutable { holder.reset(); });
}

template <typename Result> QFuture<void> BackgroundJobs::run(Job<Result> job)
{
    return start(std::move(job), execution_);
}

template <typename Result> QFuture<void> BackgroundJobs::runDetached(Job<Result> job)
{
    BackgroundJobs* keeper = outermost();
    if (isStopped() || !keeper)
        return QtFuture::makeReadyFuture();
    return keeper->start(std::move(job), execution_);
}

template <typename Result> QFuture<void> BackgroundJobs::start(Job<Result> job, Execution execution)
{
    if (isStopped())
        return QtFuture::makeReadyFuture();
    // A job of a sequence works with its generation's token, which stopping these jobs stops too.
    std::uint64_t generation = 0;
    std::stop_source source = stop_;
    std::shared_ptr<std::stop_callback<StopForward>> forward;
    if (Sequence* sequence = job.sequence) {
        generation = job.generation == Generation::next ? sequence->advance() : sequence->newest_;
        source = sequence->stop_;
        forward = std::make_shared<std::stop_callback<StopForward>>(stop_.get_token(), StopForward {source});
    }
    const std::uint64_t id = ++lastJob_;
    raise(job.flags, id);

    // The result travels beside the future, not in it: the future's own store would be freed on
    // whichever thread lets go of it last.
    auto result = std::make_shared<std::optional<Result>>();
    // Released with the watcher when this object goes before the job ends, which cancels and
    // finishes the future.
    auto ended = std::make_shared<QPromise<void>>();
    ended->start();
    QFuture<void> future = ended->future();

    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcher<void>::finished, watcher,
        [this, watcher, result, ended, generation, id, forward, apply = std::move(job.apply), sequence = job.sequence,
            flags = std::move(job.flags)] {
            watcher->deleteLater();
            if (!isStopped()) {
                if (*result && (!sequence || sequence->isCurrent(generation)))
                    apply(**result);
                lower(flags, id);
            }
            if (*result)
                dispose(std::move(**result));
            ended->finish();
        });
    auto task = [work = std::move(job.work), token = source.get_token(), result] {
        try {
            result->emplace(work(token));
        } catch (...) {
            // Nothing crosses back from a worker: the job ends without a result.
        }
    };
    if (execution == Execution::callingThread) {
        task();
        // A watcher reports even a finished future through the event loop.
        watcher->setFuture(QtFuture::makeReadyFuture());
    } else {
        watcher->setFuture(QtConcurrent::run(pool(), std::move(task)));
    }
    return future;
}

} // namespace Ferrowind
