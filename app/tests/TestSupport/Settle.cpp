#include "app/tests/TestSupport/Settle.h"

#include "app/Core/BackgroundJobs.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThreadPool>

namespace Ferrowind::Testing {

void settle()
{
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

bool settleWork(BackgroundJobs& jobs)
{
    QThreadPool* pool = jobs.pool();
    if (!pool) {
        settle();
        return true;
    }
    // A result that lands may start another job: then the pool is busy again.
    do {
        if (!pool->waitForDone(60000))
            return false;
        settle();
    } while (pool->activeThreadCount() > 0);
    return true;
}

} // namespace Ferrowind::Testing
