#include "ContextCore/Discovery/BoundedDirectoryReader.h"

#include <fmt/format.h>

#include <cerrno>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <dirent.h>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace ContextCore::BoundedDirectoryReader {

namespace {

using Clock = std::chrono::steady_clock;

// The process-wide listing permits. Plain mutex and condition variable rather than
// std::counting_semaphore, whose timed waits are unreliable in the toolchain we build with.
class Permits {
public:
    bool acquire(Clock::time_point deadline)
    {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_until(lock, deadline, [this] { return available_ > 0; }))
            return false;
        --available_;
        return true;
    }

    void release()
    {
        {
            std::lock_guard lock(mutex_);
            ++available_;
        }
        changed_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int available_ = maximumListingsInFlight;
};

// Shared by one caller and its listing; whoever holds it longer keeps it alive.
struct ResultBox {
    std::mutex lock;
    std::condition_variable finishedSignal;
    std::optional<Listing> result;
    bool finished = false;
    std::atomic<bool> finishedHint{false}; // lets the caller look without the lock while it spins
};

// Most listings finish within tens of microseconds, far below the cost of putting a thread to
// sleep and waking it again, so both sides look for a while before they block.
constexpr auto spinBudget = std::chrono::microseconds(60);

template <class Ready>
bool spinUntil(Ready ready, Clock::time_point deadline)
{
    const auto until = std::min(deadline, Clock::now() + spinBudget);
    do {
        if (ready())
            return true;
        std::this_thread::yield();
    } while (Clock::now() < until);
    return ready();
}

// Worker threads that outlive their listings: a worker whose reader returned takes the next
// queued listing instead of a new thread being started per folder. Every queued listing holds a
// permit, so at most 8 listings are queued or running, and the pool never needs more than 8
// threads. A new thread starts whenever the queue holds more listings than there are idle
// workers, so a queued listing never waits behind a hung one.
class WorkerPool {
public:
    bool submit(std::function<void()> job)
    {
        std::unique_lock lock(mutex_);
        jobs_.push_back(std::move(job));
        queued_.store(jobs_.size(), std::memory_order_release);
        if (static_cast<int>(jobs_.size()) > idle_ && threads_ < maximumListingsInFlight) {
            try {
                std::thread([this] { work(); }).detach();
                ++threads_;
            } catch (const std::system_error&) {
                if (idle_ == 0 && threads_ == 0) {
                    jobs_.pop_back();
                    return false;
                }
            }
        }
        lock.unlock();
        available_.notify_one();
        return true;
    }

private:
    void work()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            if (jobs_.empty()) {
                // A scan lists folder after folder: stay awake briefly for the next one.
                lock.unlock();
                spinUntil([this] { return queued_.load(std::memory_order_acquire) > 0; }, Clock::time_point::max());
                lock.lock();
            }
            available_.wait(lock, [this] { return !jobs_.empty(); });
            --idle_;
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            queued_.store(jobs_.size(), std::memory_order_release);
            lock.unlock();
            job();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable available_;
    std::deque<std::function<void()>> jobs_;
    std::atomic<std::size_t> queued_{0};
    int threads_ = 0;
    int idle_ = 0;
};

// Both live for the whole process and are never destroyed: hung workers may still use them while
// the process exits.
Permits& permits()
{
    static Permits* instance = new Permits;
    return *instance;
}

WorkerPool& pool()
{
    static WorkerPool* instance = new WorkerPool;
    return *instance;
}

SkillManagementError listingError(const std::filesystem::path& directory, int error)
{
    const auto name = directory.filename().empty() ? directory.string() : directory.filename().string();
    switch (error) {
    case ENOENT:
        return {fmt::format("The folder “{}” doesn’t exist.", name)};
    case EACCES:
    case EPERM:
        return {fmt::format("The folder “{}” couldn’t be opened because you don’t have permission to view it.", name)};
    case ENOTDIR:
        return {fmt::format("The file “{}” couldn’t be opened because it isn’t a folder.", name)};
    default:
        return {fmt::format("The folder “{}” couldn’t be read: {}.", name, std::system_category().message(error))};
    }
}

} // namespace

Listing defaultReader(const std::filesystem::path& directory)
{
    DIR* stream = ::opendir(directory.c_str());
    if (!stream)
        return std::unexpected(listingError(directory, errno));
    std::vector<std::filesystem::path> entries;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(stream);
        if (!entry)
            break;
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        entries.push_back(directory / name);
    }
    const int error = errno;
    ::closedir(stream);
    if (error != 0)
        return std::unexpected(listingError(directory, error));
    return entries;
}

Listing children(const std::filesystem::path& directory, double timeoutSeconds, const Reader& read)
{
    const auto timeout = std::chrono::duration<double>(timeoutSeconds > 0 ? timeoutSeconds : 0.0);
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(timeout);

    if (!permits().acquire(deadline))
        return std::unexpected(SkillManagementError{std::string(pendingMessage)});

    auto box = std::make_shared<ResultBox>();
    auto job = [box, directory, read] {
        Listing listing = std::unexpected(SkillManagementError{});
        try {
            listing = read(directory);
        } catch (const std::exception&) {
            listing = std::unexpected(listingError(directory, EIO));
        }
        {
            std::lock_guard lock(box->lock);
            box->result = std::move(listing);
        }
        // The permit goes back before the caller hears of the result, so a caller that has seen
        // its listing finish never finds its own permit still taken.
        permits().release();
        {
            std::lock_guard lock(box->lock);
            box->finished = true;
            box->finishedHint.store(true, std::memory_order_release);
        }
        box->finishedSignal.notify_all();
    };
    if (!pool().submit(std::move(job))) {
        permits().release();
        return std::unexpected(SkillManagementError{std::string(pendingMessage)});
    }

    spinUntil([&] { return box->finishedHint.load(std::memory_order_acquire); }, deadline);
    std::unique_lock lock(box->lock);
    if (!box->finishedSignal.wait_until(lock, deadline, [&] { return box->finished; }))
        return std::unexpected(SkillManagementError{std::string(timedOutMessage)});
    return std::move(*box->result);
}

} // namespace ContextCore::BoundedDirectoryReader
