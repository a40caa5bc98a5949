/*
 * Exercises a job runner that executes a function off the main thread and brings its result back
 * there, covering order, staleness, flags, stopping, nesting and chaining. Most tests hold a job
 * at a Gate, act while it waits, then open the gate and wait on the job's future while the event
 * loop keeps turning. Journal records the main-thread side as strings, so comparing its whole list
 * checks order as well as presence. Jobs capture gates, journals and atomics on the test's stack
 * by reference, so a test has to see its functions end before it returns. The pool is declared
 * ahead of the jobs that use it and therefore outlives them.
 */
#include "app/Core/BackgroundJobs.h"
#include "app/tests/TestSupport/Gate.h"

#include <QCoreApplication>
#include <QPromise>
#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace Ferrowind;
using Testing::Gate;

namespace {

// Polling through QTRY keeps processing events, which results and flag callbacks need to reach the
// main thread; a blocking wait on the future would hold up the very thread that has to finish it.
// On a timeout the macro returns from the enclosing function, so it belongs directly in a void
// test body.
#define WAIT_FOR(future) QTRY_VERIFY_WITH_TIMEOUT((future).isFinished(), 10000)

// What a job's main-thread side saw, in order: "apply <value>", "<flag> up", "<flag> down".
struct Journal {
    // Not synchronized: only callbacks that run on the test's own thread may append here, never a
    // job's work function.
    std::vector<std::string> entries;

    // The callback keeps `this`, so the journal must outlive the jobs and must not be moved. Two
    // calls with one name give separate callbacks, which the runner still has to treat as the same
    // flag: jobs in these tests each build their own "loading".
    BackgroundJobs::Flag flag(const std::string& name)
    {
        return {name, [this, name](bool raised) { entries.push_back(name + (raised ? " up" : " down")); }};
    }
    std::function<void(std::string&)> apply()
    {
        return [this](std::string& value) { entries.push_back("apply " + value); };
    }
};

// A job that waits at `gate` (or, unless it is `deaf`, for its stop token) and then answers `value`.
enum class Stop { heard, deaf };
// Builds the job without starting it. The gate and journal are held by reference and must outlive
// the run, while `value` is moved into the function.
BackgroundJobs::Job<std::string> heldJob(Gate& gate, std::string value, Journal& journal,
    BackgroundJobs::Sequence* sequence, std::vector<std::string> flags = {}, Stop stop = Stop::heard)
{
    BackgroundJobs::Job<std::string> job;
    job.work = [&gate, value = std::move(value), stop](std::stop_token token) {
        // A default-constructed token has no stop state, so a deaf job cannot be woken by a stop
        // and stays until its gate lets it go.
        gate.wait(stop == Stop::heard ? token : std::stop_token());
        // Answers even when the wait was cut short by a stop, so a stale job does deliver a value
        // and the tests can see that the runner drops it.
        return value;
    };
    job.apply = journal.apply();
    job.sequence = sequence;
    // The order of `flags` is the order in which the job raises them, which the expected journals
    // depend on.
    for (const std::string& flag : flags)
        job.flags.push_back(journal.flag(flag));
    return job;
}

} // namespace

// QTest runs each private slot as a test, and a slot with the `_data` suffix supplies the rows for
// the test it is named after. Tests run on the application's main thread, so
// QThread::currentThread() in a test body is the thread results must arrive on.
class BackgroundJobsTests : public QObject {
    Q_OBJECT

private slots:
    void aResultIsAppliedOnTheMainThreadAfterTheCall()
    {
        QThreadPool pool;
        BackgroundJobs jobs(&pool);
        // Atomic because a pool thread writes it; `appliedOn` and `applied` can be plain since the
        // apply side runs on this thread.
        std::atomic<QThread*> worker = nullptr;
        QThread* appliedOn = nullptr;
        std::vector<int> applied;
        // The function returns at once, yet nothing is applied inside run().
        const QFuture<void> ended = jobs.run<std::vector<int>>({
            .work =
                [&worker](std::stop_token) {
                    worker = QThread::currentThread();
                    return std::vector<int>(1000, 7);
                },
            .apply =
                [&](std::vector<int>& value) {
                    appliedOn = QThread::currentThread();
                    applied = std::move(value);
                },
        });
        QVERIFY(applied.empty());
        // Holds even if the worker is already done: the future ends only after a main-thread turn,
        // and no event has been processed since run().
        QVERIFY(!ended.isFinished());
        WAIT_FOR(ended);
        QCOMPARE(applied.size(), std::size_t(1000));
        QCOMPARE(appliedOn, QThread::currentThread());
        QVERIFY(worker.load() != nullptr && worker.load() != QThread::currentThread());
        QVERIFY(!ended.isCanceled());
    }

    void onlyTheNewestJobOfASequenceApplies_data()
    {
        QTest::addColumn<bool>("olderFinishesFirst");
        QTest::newRow("older finishes first") << true;
        QTest::newRow("newer finishes first") << false;
    }
    void onlyTheNewestJobOfASequenceApplies()
    {
        QFETCH(bool, olderFinishesFirst);
        QThreadPool pool;
        BackgroundJobs jobs(&pool);
        BackgroundJobs::Sequence sequence;
        Journal journal;
        Gate olderGate;
        Gate newerGate;
        // Starting the newer job also asks this one to stop, so it may leave its gate before the
        // test opens it. The expected journal is the same either way.
        const QFuture<void> older = jobs.run(heldJob(olderGate, "older", journal, &sequence, {"loading"}));
        const QFuture<void> newer = jobs.run(heldJob(newerGate, "newer", journal, &sequence, {"running", "loading"}));
        // Each run on the sequence starts a generation, counting from 1: older is 1, newer is 2.
        QCOMPARE(sequence.newest(), std::uint64_t(2));

        // Picks the opening order for the row; both orders must lead to the same journal.
        Gate& first = olderFinishesFirst ? olderGate : newerGate;
        Gate& second = olderFinishesFirst ? newerGate : olderGate;
        const QFuture<void>& firstEnded = olderFinishesFirst ? older : newer;
        const QFuture<void>& secondEnded = olderFinishesFirst ? newer : older;
        first.open();
        WAIT_FOR(firstEnded);
        second.open();
        WAIT_FOR(secondEnded);

        // The older job applies nothing and lowers nothing, whenever it ends; the newer one
        // lowers its flags in the reverse order it raised them.
        const std::vector<std::string> expected {
            "loading up", "running up", "loading up", "apply newer", "loading down", "running down"};
        QCOMPARE(journal.entries, expected);
    }

    // Gated, the older function can only end early by hearing the stop: without it the test would
    // wait a minute and then fail.
    void startingANewerJobStopsTheOlderWork()
    {
        QThreadPool pool;
        BackgroundJobs jobs(&pool);
        BackgroundJobs::Sequence sequence;
        Journal journal;
        Gate never;
        std::atomic<bool> olderStopped = false;
        const QFuture<void> older = jobs.run<std::string>({
            .work =
                [&](std::stop_token stop) {
                    // A false wait() alone could also mean that the gate's own time ran out, so
                    // the token is asked as well to prove that the stop ended the wait.
                    olderStopped = !never.wait(stop) && stop.stop_requested();
                    return std::string("older");
                },
            .apply = journal.apply(),
            .sequence = &sequence,
            .flags = {journal.flag("loading")},
        });
        // The older function must already be waiting when the newer job starts; otherwise the stop
        // could meet a job still queued and say nothing about interrupting running work.
        QTRY_COMPARE(never.arrivals(), 1);
        Gate newerGate;
        const QFuture<void> newer = jobs.run(heldJob(newerGate, "newer", journal, &sequence, {"loading"}));
        // The older work ends while the newer one still waits at its gate.
        WAIT_FOR(older);
        QVERIFY(olderStopped);
        // Only the older generation was stopped; the runner itself goes on and the newer job is
        // untouched.
        QVERIFY(!jobs.isStopped());
        QVERIFY(!newer.isFinished());
        newerGate.open();
        WAIT_FOR(newer);
        QVERIFY(!newer.isCanceled());
        const std::vector<std::string> expected {"loading up", "loading up", "apply newer", "loading down"};
        QCOMPARE(journal.entries, expected);
    }

    // A run of two jobs (the second joins the first's generation) and a continuation of that
    // generation, ended in each of the ways a generation ends.
    void aGenerationStopsAsAWhole_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("a newer job") << QStringLiteral("job");
        QTest::newRow("a generation without a job") << QStringLiteral("advance");
        QTest::newRow("its own stop") << QStringLiteral("stop");
    }
    void aGenerationStopsAsAWhole()
    {
        QFETCH(QString, ending);
        QThreadPool pool;
        BackgroundJobs jobs(&pool);
        BackgroundJobs::Sequence sequence;
        Journal journal;
        Gate never;
        std::atomic<int> stopped = 0;
        std::vector<QFuture<void>> steps;
        // The first pass starts generation 1, and the second joins it through `newest` rather than
        // replacing it, so both jobs must later stop together.
        for (const auto& [value, generation] : {std::pair {"first", BackgroundJobs::Generation::next},
                 std::pair {"second", BackgroundJobs::Generation::newest}}) {
            steps.push_back(jobs.run<std::string>({
                .work =
                    [&, value](std::stop_token stop) {
                        if (!never.wait(stop) && stop.stop_requested())
                            ++stopped;
                        return std::string(value);
                    },
                .apply = journal.apply(),
                .sequence = &sequence,
                .generation = generation,
                .flags = {journal.flag(value)},
            }));
        }
        // Joining starts no generation.
        QCOMPARE(sequence.newest(), std::uint64_t(1));
        QVERIFY(sequence.isCurrent(1));
        // A started but unfinished promise keeps the continuation pending until the test has ended
        // the generation it belongs to.
        QPromise<void> earlier;
        earlier.start();
        bool continued = false;
        jobs.whenFinished(earlier.future(), sequence, [&continued] { continued = true; });
        // Both functions have to be waiting at the same time, which takes two pool threads, before
        // the generation is ended.
        QTRY_COMPARE(never.arrivals(), 2);

        Gate newerGate;
        // Already finished, so that WAIT_FOR(newer) below passes at once in the two rows that
        // start no newer job.
        QFuture<void> newer = QtFuture::makeReadyFuture();
        if (ending == QStringLiteral("job"))
            newer = jobs.run(heldJob(newerGate, "newer", journal, &sequence));
        else if (ending == QStringLiteral("advance"))
            QCOMPARE(sequence.advance(), std::uint64_t(2));
        else
            sequence.stop(1);
        // Stopping an older generation changes nothing.
        sequence.stop(0);
        for (const QFuture<void>& step : steps)
            WAIT_FOR(step);
        QCOMPARE(stopped.load(), 2);
        QVERIFY(!sequence.isCurrent(1));
        // The continuation's future ends only now, after its generation did, so being current when
        // whenFinished() was called must not be enough for it to run.
        earlier.finish();
        newerGate.open();
        WAIT_FOR(newer);
        // Gives a wrongly queued continuation the turn it would need to run; without this the next
        // check could pass too early.
        QCoreApplication::processEvents();
        QVERIFY(!continued);
        // Nothing of the first generation applied; each job still lowered the flag it raised.
        QCOMPARE(std::ranges::count(journal.entries, std::string("apply first")), 0);
        QCOMPARE(std::ranges::count(journal.entries, std::string("apply second")), 0);
        QCOMPARE(std::ranges::count(journal.entries, std::string("first down")), 1);
        QCOMPARE(std::ranges::count(journal.entries, std::string("second down")), 1);
        QCOMPARE(
            std::ranges::count(journal.entries, std::string("apply newer")), ending == QStringLiteral("job") ? 1 : 0);
    }

    void aContinuationOfACurrentGenerationRuns()
    {
        QThreadPool pool;
        BackgroundJobs jobs(&pool);
        BackgroundJobs::Sequence sequence;
        // Starts generation 1 without a job, so the continuation has a current generation to
        // belong to.
        sequence.advance();
        bool continued = false;
        jobs.whenFinished(QtFuture::makeReadyFuture(), sequence, [&continued] { continued = true; });
        // The future was ready beforehand, yet the continuation must wait for a later turn instead
        // of running inside the call.
        QVERIFY(!continued);
        QTRY_VERIFY(continued);
    }

    void aFlagFollowsTheNewestJobThatRaisedIt()
    {
        QThreadPool pool;
        BackgroundJobs jobs(&pool);
        BackgroundJobs::Sequence sequence;
        Journal journal;
        Gate olderGate;
        Gate newerGate;
        // The older job alone holds "running": it lowers that flag when it ends, stale or not,
        // and leaves "loading" to the newer job. It works on past the stop the newer one asks for.
        const QFuture<void> older
            = jobs.run(heldJob(olderGate, "older", journal, &sequence, {"running", "loading"}, Stop::deaf));
        const QFuture<void> newer = jobs.run(heldJob(newerGate, "newer", journal, &sequence, {"loading"}));
        // The newer job ends first and lowers "loading", the flag it took over. The older one then
        // skips its apply and "loading" and lowers just "running". If it heard the stop it could
        // end earlier, and "running down" might come before "apply newer".
        newerGate.open();
        WAIT_FOR(newer);
        olderGate.open();
        WAIT_FOR(older);
        const std::vector<std::string> expected {
            "running up", "loading up", "loading up", "apply newer", "loading down", "running down"};
        QCOMPARE(journal.entries, expected);
    }

    void aHeldFlagIsLoweredOnlyByItsNewestHolder()
    {
        QThreadPool pool;
        BackgroundJobs jobs(&pool);
        Journal journal;
        const std::vector<BackgroundJobs::Flag> running {journal.flag("running")};
        // hold() raises the flag and returns a number that identifies the holder; release() lowers
        // the flag only if that number is still the newest for it.
        const std::uint64_t older = jobs.hold(running);
        const std::uint64_t newer = jobs.hold(running);
        // Leaves no journal entry, because `newer` has taken the flag over; the release after it
        // gives the single "running down".
        jobs.release(running, older);
        jobs.release(running, newer);
        // A job raising the same flag after a holder outranks it too.
        const std::uint64_t holder = jobs.hold(running);
        Gate gate;
        const QFuture<void> job = jobs.run(heldJob(gate, "job", journal, nullptr, {"running"}));
        // The job raised the flag after `holder` did, so this release is ignored and the flag
        // falls when the job ends.
        jobs.release(running, holder);
        gate.open();
        WAIT_FOR(job);
        // The first two ups are the two holds and the first down is release(newer). The next two
        // ups are `holder` and the job, whose end gives the last two entries.
        const std::vector<std::string> expected {
            "running up", "running up", "running down", "running up", "running up", "apply job", "running down"};
        QCOMPARE(journal.entries, expected);

        // After a stop nothing is lowered.
        const std::uint64_t late = jobs.hold(running);
        jobs.stop();
        jobs.release(running, late);
        // The last entry is the up from the late hold, which shows that the release after the stop
        // called nothing.
        QCOMPARE(journal.entries.back(), std::string("running up"));
    }

    void whenFinishedFollowsAJobUnlessStopped()
    {
        QThreadPool pool;
        // Held by pointer so that the test can destroy the runner while a job is still waiting.
        auto jobs = std::make_unique<BackgroundJobs>(&pool);
        Journal journal;
        Gate gate;
        const QFuture<void> job = jobs->run(heldJob(gate, "first", journal, nullptr));
        jobs->whenFinished(job, [&journal] { journal.entries.push_back("next"); });
        // Offers a turn in which the continuation could run too early; the job is still at its
        // gate, so the journal must stay empty.
        QCoreApplication::processEvents();
        QVERIFY(journal.entries.empty());
        gate.open();
        QTRY_COMPARE(journal.entries, (std::vector<std::string> {"apply first", "next"}));

        // Dropped unrun, with what it holds released, when the owner goes first.
        Gate never;
        const QFuture<void> held = jobs->run(heldJob(never, "held", journal, nullptr));
        // Serves as a reference counter: the continuation holds a second copy, so a count back at
        // 1 proves that its closure was destroyed.
        auto token = std::make_shared<int>(1);
        jobs->whenFinished(held, [&journal, token] { journal.entries.push_back("late"); });
        QTRY_COMPARE(never.arrivals(), 1);
        jobs.reset();
        // The wait gives up after 30 seconds, sooner than the minute a function that missed the
        // stop would take, so a missed stop fails here.
        QVERIFY(pool.waitForDone(30000));
        QCoreApplication::processEvents();
        QCOMPARE(token.use_count(), 1L);
        // Still just "apply first" and "next": neither "apply held" nor "late" was added.
        QCOMPARE(journal.entries.size(), std::size_t(2));
    }

    void jobsWithoutASequenceAreAlwaysCurrent()
    {
        QThreadPool pool;
        BackgroundJobs jobs(&pool);
        Journal journal;
        Gate gate;
        // With no sequence the second run neither stops the first nor makes it stale, so both wait
        // at the one gate and both apply.
        const QFuture<void> first = jobs.run(heldJob(gate, "first", journal, nullptr, {"reading"}));
        const QFuture<void> second = jobs.run(heldJob(gate, "second", journal, nullptr));
        gate.open();
        WAIT_FOR(first);
        WAIT_FOR(second);
        // The four entries are "reading up", two applies and "reading down". The jobs may end in
        // either order, so the entries are counted rather than compared as a list; only the first
        // is fixed, because run() raises flags before it returns.
        QCOMPARE(journal.entries.size(), std::size_t(4));
        QVERIFY(std::ranges::count(journal.entries, "apply first") == 1);
        QVERIFY(std::ranges::count(journal.entries, "apply second") == 1);
        QCOMPARE(journal.entries.front(), std::string("reading up"));
    }

    void aThrowingFunctionEndsTheJobWithoutAResult()
    {
        QThreadPool pool;
        BackgroundJobs jobs(&pool);
        BackgroundJobs::Sequence sequence;
        Journal journal;
        // The return type is spelled out because a lambda that only throws would deduce void. The
        // exception must stay inside the job: its future still finishes and its flag is lowered,
        // but nothing is applied.
        const QFuture<void> ended = jobs.run<std::string>({
            .work = [](std::stop_token) -> std::string { throw std::runtime_error("boom"); },
            .apply = journal.apply(),
            .sequence = &sequence,
            .flags = {journal.flag("loading")},
        });
        WAIT_FOR(ended);
        QCOMPARE(journal.entries, (std::vector<std::string> {"loading up", "loading down"}));
    }

    // The functions below wait a minute unless they are stopped: without the stop, these tests
    // would take that long and then fail.
    void destroyingTheOwnerStopsItsJobsAtOnce()
    {
        QThreadPool pool;
        auto jobs = std::make_unique<BackgroundJobs>(&pool);
        Journal journal;
        Gate never;
        std::atomic<bool> stopped = false;
        QFuture<void> ended = jobs->run<std::string>({
            .work =
                [&](std::stop_token stop) {
                    stopped = !never.wait(stop);
                    return std::string("late");
                },
            .apply = journal.apply(),
            .flags = {journal.flag("loading")},
        });
        QTRY_COMPARE(never.arrivals(), 1);
        // Destruction must ask the running function to stop; the gate is never opened, so nothing
        // else ends its wait early.
        jobs.reset();
        QVERIFY(pool.waitForDone(30000));
        QVERIFY(stopped);
        // No event has been processed since the reset, so the future must have been ended as
        // cancelled without the help of a main-thread turn.
        QVERIFY(ended.isFinished() && ended.isCanceled());
        QCoreApplication::processEvents();
        // The flag stays up: once the owner is gone neither its lowering nor the result is
        // delivered, even with a turn to do so.
        QCOMPARE(journal.entries, std::vector<std::string> {"loading up"});
    }

    void quittingStopsEveryJobAndStartsNoMore()
    {
        QThreadPool pool;
        BackgroundJobs jobs(&pool);
        Journal journal;
        Gate never;
        std::atomic<int> stopped = 0;
        std::vector<QFuture<void>> running;
        for (int index = 0; index < 2; ++index) {
            running.push_back(jobs.run<std::string>({
                .work =
                    [&](std::stop_token stop) {
                        if (!never.wait(stop))
                            ++stopped;
                        return std::string("late");
                    },
                .apply = journal.apply(),
            }));
        }
        // Waits until both functions are running, so that the count of 2 below measures
        // interrupted work and not jobs dropped from the queue.
        QTRY_COMPARE(never.arrivals(), 2);
        // What the application emits when its event loop ends.
        QVERIFY(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
        QVERIFY(jobs.isStopped());
        QVERIFY(pool.waitForDone(30000));
        QCOMPARE(stopped.load(), 2);
        for (const QFuture<void>& ended : running)
            WAIT_FOR(ended);
        QVERIFY(journal.entries.empty());

        bool ran = false;
        // On a stopped runner run() returns an already finished future and raises no flag, since
        // nothing would lower it again. Waiting for the pool then confirms that no function was
        // queued.
        const QFuture<void> refused = jobs.run<std::string>({
            .work =
                [&ran](std::stop_token) {
                    ran = true;
                    return std::string();
                },
            .apply = journal.apply(),
            .flags = {journal.flag("loading")},
        });
        QVERIFY(refused.isFinished());
        QVERIFY(pool.waitForDone(30000));
        QVERIFY(!ran);
        QVERIFY(journal.entries.empty());
    }

    // Tests run the functions on the calling thread; the results still wait for a later turn, so a
    // caller never sees them arrive inside the call that started the work.
    void callingThreadWorkStillAppliesOnALaterTurn()
    {
        QThreadPool pool;
        BackgroundJobs jobs(&pool);
        jobs.setExecution(BackgroundJobs::Execution::callingThread);
        // A plain pointer is enough here, as the function runs on this thread inside run().
        QThread* workedOn = nullptr;
        Journal journal;
        const QFuture<void> ended = jobs.run<std::string>({
            .work =
                [&workedOn](std::stop_token) {
                    workedOn = QThread::currentThread();
                    return std::string("inline");
                },
            .apply = journal.apply(),
            .flags = {journal.flag("loading")},
        });
        QCOMPARE(workedOn, QThread::currentThread());
        // The function has already answered, yet only the flag shows: the result and the lowering
        // wait for the event loop.
        QCOMPARE(journal.entries, std::vector<std::string> {"loading up"});
        QVERIFY(!ended.isFinished());
        // The same for a continuation of work that has already ended.
        bool followed = false;
        jobs.whenFinished(QtFuture::makeReadyFuture(), [&followed] { followed = true; });
        QVERIFY(!followed);
        WAIT_FOR(ended);
        QTRY_VERIFY(followed);
        QCOMPARE(journal.entries, (std::vector<std::string> {"loading up", "apply inline", "loading down"}));
    }

    void aScopeRunsOnItsOuterPoolAndStopsWithIt()
    {
        QThreadPool pool;
        BackgroundJobs outer(&pool);
        outer.setExecution(BackgroundJobs::Execution::callingThread);
        // A scope takes the execution mode its outer jobs have when it is made. This one is made
        // under callingThread; `scope`, made after the switch, must use workers, which the thread
        // check below confirms.
        BackgroundJobs inline_(BackgroundJobs::inside(outer));
        QCOMPARE(inline_.execution(), BackgroundJobs::Execution::callingThread);
        outer.setExecution(BackgroundJobs::Execution::workers);
        BackgroundJobs scope(BackgroundJobs::inside(outer));
        QCOMPARE(scope.pool(), &pool);
        Journal journal;
        Gate never;
        std::atomic<QThread*> workedOn = nullptr;
        std::atomic<bool> stopped = false;
        const QFuture<void> ended = scope.run<std::string>({
            .work =
                [&](std::stop_token stop) {
                    workedOn = QThread::currentThread();
                    stopped = !never.wait(stop);
                    return std::string("late");
                },
            .apply = journal.apply(),
        });
        QTRY_COMPARE(never.arrivals(), 1);
        QVERIFY(workedOn.load() != QThread::currentThread());
        // Stopping the outer jobs, as quitting does, reaches the scope and its running function.
        outer.stop();
        QVERIFY(scope.isStopped());
        QVERIFY(inline_.isStopped());
        QVERIFY(pool.waitForDone(30000));
        QVERIFY(stopped);
        WAIT_FOR(ended);
        QVERIFY(journal.entries.empty());
        // A scope made inside stopped jobs starts stopped.
        BackgroundJobs late(BackgroundJobs::inside(outer));
        QVERIFY(late.isStopped());
    }

    void aDetachedJobOutlivesItsScopeButNotTheOuterStop_data()
    {
        QTest::addColumn<bool>("quit");
        QTest::newRow("the scope goes") << false;
        QTest::newRow("the outer jobs stop") << true;
    }
    void aDetachedJobOutlivesItsScopeButNotTheOuterStop()
    {
        QFETCH(bool, quit);
        QThreadPool pool;
        BackgroundJobs outer(&pool);
        // A pointer, so that the scope can go while both of its jobs are still waiting.
        auto scope = std::make_unique<BackgroundJobs>(BackgroundJobs::inside(outer));
        QCOMPARE(scope->outermost(), &outer);
        Journal journal;
        Gate gate;
        // Started through the scope but bound to the outer jobs' lifetime, unlike the attached job
        // next to it.
        const QFuture<void> detached = scope->runDetached(heldJob(gate, "detached", journal, nullptr));
        const QFuture<void> attached = scope->run(heldJob(gate, "attached", journal, nullptr));
        // Both must be running before anything is stopped, so the row's ending acts on live work.
        QTRY_COMPARE(gate.arrivals(), 2);
        if (quit)
            outer.stop();
        // If only the scope goes, the attached job is stopped while the detached one stays at the
        // gate and applies once it opens. If the outer jobs were stopped first, both are dropped
        // and the journal stays empty.
        scope.reset();
        gate.open();
        WAIT_FOR(detached);
        WAIT_FOR(attached);
        QCOMPARE(journal.entries, quit ? std::vector<std::string> {} : std::vector<std::string> {"apply detached"});
    }

    void followedByEndsAfterBothFutures()
    {
        QThreadPool pool;
        auto jobs = std::make_unique<BackgroundJobs>(&pool);
        Journal journal;
        Gate first;
        Gate second;
        // `next` starts the second job and returns its future; the chain takes its end from that
        // one, not from the first job alone.
        const QFuture<void> chained = jobs->followedBy(jobs->run(heldJob(first, "first", journal, nullptr)), [&] {
            journal.entries.push_back("next");
            return jobs->run(heldJob(second, "second", journal, nullptr));
        });
        QTRY_COMPARE(first.arrivals(), 1);
        QCOMPARE(second.arrivals(), 0);
        first.open();
        QTRY_COMPARE(second.arrivals(), 1);
        // The first job and `next` are done, but the second is still at its gate, so the chain
        // must be open.
        QVERIFY(!chained.isFinished());
        second.open();
        WAIT_FOR(chained);
        QVERIFY(!chained.isCanceled());
        QCOMPARE(journal.entries, (std::vector<std::string> {"apply first", "next", "apply second"}));

        // Stopped first, `next` never runs and the chain ends cancelled.
        Gate held;
        bool ran = false;
        const QFuture<void> dropped = jobs->followedBy(jobs->run(heldJob(held, "held", journal, nullptr)), [&ran] {
            ran = true;
            return QtFuture::makeReadyFuture();
        });
        QTRY_COMPARE(held.arrivals(), 1);
        jobs->stop();
        QVERIFY(pool.waitForDone(30000));
        // A cancelled future also counts as finished once it ends, so this wait passes and
        // isCanceled() has to tell the two endings apart.
        WAIT_FOR(dropped);
        QVERIFY(dropped.isCanceled());
        QVERIFY(!ran);
    }

    void whenCanceledHearsOnlyACancel()
    {
        QThreadPool pool;
        BackgroundJobs jobs(&pool);
        int canceled = 0;
        QPromise<void> finishing;
        finishing.start();
        // The two callbacks add 1 and 10, so the total tells who called: 10 is one cancel, 11
        // would include the plain finish, and 20 would be the cancel heard twice.
        jobs.whenCanceled(finishing.future(), [&canceled] { ++canceled; });
        QPromise<void> cancelling;
        cancelling.start();
        jobs.whenCanceled(cancelling.future(), [&canceled] { canceled += 10; });
        finishing.finish();
        QFuture<void> asked = cancelling.future();
        // The promise is not finished yet, so the callback has to come from the cancel request
        // itself; finishing afterwards must not call it again.
        asked.cancel();
        QTRY_COMPARE(canceled, 10);
        cancelling.finish();
        // Each watcher goes once its future's end was handled: then nothing more can come.
        QTRY_VERIFY(jobs.findChildren<QObject*>().isEmpty());
        QCOMPARE(canceled, 10);
    }

    void disposeFreesTheValueOnAWorker()
    {
        QThreadPool pool;
        BackgroundJobs jobs(&pool);
        // Reports the thread on which its value is finally destroyed. Moving empties the source's
        // pointer, so moved-from probes report nothing and only the last owner writes.
        struct Probe {
            explicit Probe(std::shared_ptr<std::atomic<QThread*>> freedOn)
                : freedOn(std::move(freedOn))
            {
            }
            // Declaring a destructor suppresses the implicit move, so it is asked for here; that
            // also removes copying, and dispose() has to compile with a move-only value.
            Probe(Probe&&) = default;
            std::shared_ptr<std::atomic<QThread*>> freedOn;
            ~Probe()
            {
                if (freedOn)
                    *freedOn = QThread::currentThread();
            }
        };
        // Shared, so that the result can still be read after the probe that wrote it is gone.
        auto freedOn = std::make_shared<std::atomic<QThread*>>(nullptr);
        Probe probe(freedOn);
        jobs.dispose(std::move(probe));
        QVERIFY(pool.waitForDone(30000));
        // Null would mean the value was never freed; this thread would mean it was freed by the
        // caller, the cost dispose() is there to move away.
        QVERIFY(freedOn->load() != nullptr && freedOn->load() != QThread::currentThread());
    }
};

// Supplies main() with an application object, whose event loop the deliveries rely on. The moc
// output is included below because a Q_OBJECT class defined in a source file needs its meta-object
// code in the same translation unit.
QTEST_MAIN(BackgroundJobsTests)
#include "BackgroundJobsTests.moc"
