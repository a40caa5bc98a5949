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

} // namespace Ferrowind
