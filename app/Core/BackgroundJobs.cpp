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

} // namespace Ferrowind
