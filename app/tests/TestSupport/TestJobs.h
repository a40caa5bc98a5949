#pragma once

#include "app/Core/BackgroundJobs.h"

#include <QThreadPool>

namespace Ferrowind::Testing {

// Stands in for the application's jobs where a test builds a sheet without a model: a pool of its
// own, stopped and waited for when the test ends, so no function outlives the test.
struct TestJobs {
    explicit TestJobs(BackgroundJobs::Execution execution = BackgroundJobs::Execution::workers)
    {
        jobs.setExecution(execution);
    }
    ~TestJobs()
    {
        jobs.stop();
        pool.waitForDone();
    }
    TestJobs(const TestJobs&) = delete;
    TestJobs& operator=(const TestJobs&) = delete;

    QThreadPool pool;
    BackgroundJobs jobs {&pool};
};

} // namespace Ferrowind::Testing
