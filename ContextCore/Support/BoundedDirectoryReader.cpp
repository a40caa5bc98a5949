#include "ContextCore/Support/BoundedDirectoryReader.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include <sys/stat.h>

namespace ContextCore::BoundedDirectoryReader {

// Shared by one caller and its listing; whoever holds it longer keeps it alive.
struct ResultBox {
    std::mutex lock;
    std::condition_variable finishedSignal;
    std::optional<TypedListing> result;
    std::atomic<bool> finished {false};
    bool callerSleeps = false; // under lock
};

namespace {

using Clock = std::chrono::steady_clock;

SkillManagementError listingError(const std::filesystem::path& directory, int error);

// One listing handed to a worker. The worker keeps its own copies: it may outlive its caller.
struct Job {
    std::filesystem::path directory;
    TypedReader read;
    std::shared_ptr<ResultBox> box;
};

// Most listings finish within tens of microseconds, far below the cost of putting a thread to
// sleep and waking it again, so both sides look for a while before they block: first with the
// processor's pause hint, then giving the processor away between looks.
constexpr auto busySpin = std::chrono::microseconds(20);
constexpr auto callerSpin = std::chrono::microseconds(60);
constexpr auto workerSpin = std::chrono::microseconds(200);

// Tells the processor this thread is spinning, where the processor has such a hint.
inline void pauseHint()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
    asm volatile("yield");
#endif
}

template <class Ready> bool spinUntil(Ready ready, Clock::time_point deadline, Clock::duration budget)
{
    if (ready())
        return true;
    const auto start = Clock::now();
    const auto busyUntil = std::min(deadline, start + busySpin);
    const auto until = std::min(deadline, start + budget);
    for (;;) {
        for (int i = 0; i < 16; ++i) {
            if (ready())
                return true;
            pauseHint();
        }
        const auto now = Clock::now();
        if (now >= until)
            return ready();
        if (now >= busyUntil)
            std::this_thread::yield();
    }
}

// Eight workers, one per permit. Holding a permit is holding a worker: a caller takes an idle one,
// hands it its listing directly and the worker gives itself back when its reader returns. A hung
// listing keeps its worker and its permit, so it can make later callers wait for a permit until
// their own deadline but never delays a listing that got one. Threads start on first use and then
// stay, so a scan's thousands of listings start no thread after the first few. Each thread shares
// ownership of the pool, so a listing still hung when the process exits keeps what it touches.
class Workers : public std::enable_shared_from_this<Workers> {
public:
    // An idle worker, or none when none frees up before the deadline.
    std::optional<int> acquire(Clock::time_point deadline)
    {
        std::unique_lock lock(mutex_);
        if (!changed_.wait_until(lock, deadline, [this] { return !idle_.empty(); }))
            return std::nullopt;
        const int index = idle_.back(); // the most recently busy one: the one most likely awake
        idle_.pop_back();
        return index;
    }

    // An idle worker right now, only while more than `keep` are idle.
    std::optional<int> acquireLeaving(std::size_t keep)
    {
        std::lock_guard lock(mutex_);
        if (idle_.size() <= keep)
            return std::nullopt;
        const int index = idle_.back();
        idle_.pop_back();
        return index;
    }

    void release(int index)
    {
        {
            std::lock_guard lock(mutex_);
            idle_.push_back(index);
        }
        changed_.notify_one();
    }

    // Hands a listing to a worker taken with acquire(). False when its thread cannot be started.
    bool start(int index, Job job)
    {
        auto& slot = slots_[static_cast<std::size_t>(index)];
        if (!slot.running) {
            try {
                slot.thread = std::thread([self = shared_from_this(), index] { self->work(index); });
            } catch (const std::system_error&) {
                return false;
            }
            slot.running = true;
        }
        slot.job = std::move(job);
        slot.hasJob.store(true, std::memory_order_release);
        {
            std::lock_guard lock(slot.mutex);
            if (!slot.sleeping)
                return true;
        }
        slot.wake.notify_one();
        return true;
    }

    // At exit: idle workers end and are joined; a worker still inside a listing (a dead mount) is
    // left to finish on its own, holding its share of the pool.
    void shutDown()
    {
        for (auto& slot : slots_) {
            bool busy = false;
            {
                std::lock_guard lock(slot.mutex);
                slot.stopping = true;
                busy = slot.busy;
            }
            slot.stopRequested.store(true, std::memory_order_release);
            slot.wake.notify_all();
            if (!slot.thread.joinable())
                continue;
            if (busy)
                slot.thread.detach();
            else
                slot.thread.join();
        }
    }

private:
    struct Slot {
        std::mutex mutex;
        std::condition_variable wake;
        bool sleeping = false; // under mutex
        bool stopping = false; // under mutex
        bool busy = false; // under mutex: running a listing
        std::atomic<bool> stopRequested {false};
        std::thread thread;
        bool running = false; // touched only by the caller holding this worker
        std::atomic<bool> hasJob {false};
        Job job; // written before hasJob is raised, read after
    };

    void work(int index)
    {
        auto& slot = slots_[static_cast<std::size_t>(index)];
        const auto hasWork = [&] {
            return slot.hasJob.load(std::memory_order_acquire) || slot.stopRequested.load(std::memory_order_acquire);
        };
        for (;;) {
            if (!spinUntil(hasWork, Clock::time_point::max(), workerSpin)) {
                std::unique_lock lock(slot.mutex);
                slot.sleeping = true;
                slot.wake.wait(lock, [&] { return hasWork() || slot.stopping; });
                slot.sleeping = false;
            }
            {
                std::lock_guard lock(slot.mutex);
                if (slot.stopping)
                    return;
                slot.busy = true;
            }
            Job job = std::move(slot.job);
            slot.hasJob.store(false, std::memory_order_relaxed);

            TypedListing listing = std::unexpected(SkillManagementError {});
            try {
                listing = job.read(job.directory);
            } catch (const std::exception&) {
                listing = std::unexpected(listingError(job.directory, EIO));
            }
            auto& box = *job.box;
            {
                std::lock_guard lock(box.lock);
                box.result = std::move(listing);
            }
            {
                std::lock_guard lock(slot.mutex);
                slot.busy = false;
            }
            // The permit goes back before the caller hears of the result, so a caller that has
            // seen its listing finish never finds its own permit still taken.
            release(index);
            bool callerSleeps = false;
            {
                std::lock_guard lock(box.lock);
                box.finished.store(true, std::memory_order_release);
                callerSleeps = box.callerSleeps;
            }
            if (callerSleeps)
                box.finishedSignal.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> idle_ = [] {
        std::vector<int> all;
        for (int index = maximumListingsInFlight - 1; index >= 0; --index)
            all.push_back(index);
        return all;
    }();
    std::array<Slot, maximumListingsInFlight> slots_;
};

// Owns the pool for the process and shuts it down at exit.
class WorkerPool {
public:
    ~WorkerPool() { workers_->shutDown(); }
    Workers& operator*() const { return *workers_; }

private:
    std::shared_ptr<Workers> workers_ = std::make_shared<Workers>();
};

Workers& workers()
{
    static WorkerPool pool;
    return *pool;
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

namespace {

EntryType typeOf(unsigned char type)
{
    switch (type) {
    case DT_DIR:
        return EntryType::directory;
    case DT_REG:
        return EntryType::regular;
    case DT_LNK:
        return EntryType::symbolicLink;
    case DT_UNKNOWN:
        return EntryType::unknown;
    default:
        return EntryType::other;
    }
}

// Calls `visit(name, type, stream)` for each entry but "." and "..", in the file system's order;
// `name` ends where the entry's own name does, before its terminating zero.
template <class Visit>
std::expected<void, SkillManagementError> readDirectory(const std::filesystem::path& directory, Visit visit)
{
    DIR* stream = ::opendir(directory.c_str());
    if (!stream)
        return std::unexpected(listingError(directory, errno));
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(stream);
        if (!entry)
            break;
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        visit(name, entry->d_type, stream);
    }
    const int error = errno;
    ::closedir(stream);
    if (error != 0)
        return std::unexpected(listingError(directory, error));
    return {};
}

} // namespace

Listing defaultReader(const std::filesystem::path& directory)
{
    std::vector<std::filesystem::path> entries;
    if (auto read = readDirectory(
            directory, [&](std::string_view name, unsigned char, DIR*) { entries.push_back(directory / name); });
        !read)
        return std::unexpected(std::move(read.error()));
    return entries;
}

TypedListing typedReader(const std::filesystem::path& directory)
{
    std::vector<std::pair<std::string, EntryType>> names;
    if (auto read = readDirectory(directory,
            [&](std::string_view name, unsigned char type, DIR*) { names.emplace_back(name, typeOf(type)); });
        !read)
        return std::unexpected(std::move(read.error()));
    // Sorted here, on the worker, so the scan waiting for it need not: below one folder, names and
    // paths sort alike.
    std::ranges::sort(names);
    std::vector<Entry> entries;
    entries.reserve(names.size());
    for (const auto& [name, type] : names)
        entries.push_back({directory / name, type});
    return entries;
}

TypedListing statusReader(const std::filesystem::path& directory)
{
    std::vector<std::pair<std::string, Entry>> named;
    if (auto read = readDirectory(directory,
            [&](std::string_view name, unsigned char type, DIR* stream) {
                Entry entry {{}, typeOf(type), std::nullopt};
                struct stat status { };
                if (::fstatat(::dirfd(stream), name.data(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
                    entry.type = S_ISDIR(status.st_mode) ? EntryType::directory
                        : S_ISREG(status.st_mode)        ? EntryType::regular
                        : S_ISLNK(status.st_mode)        ? EntryType::symbolicLink
                                                         : EntryType::other;
                    entry.status = EntryStatus {static_cast<std::int64_t>(status.st_size),
                        static_cast<std::int64_t>(status.st_mtim.tv_sec),
                        static_cast<std::int64_t>(status.st_mtim.tv_nsec)};
                }
                named.emplace_back(name, std::move(entry));
            });
        !read)
        return std::unexpected(std::move(read.error()));
    std::ranges::sort(named, {}, &std::pair<std::string, Entry>::first);
    std::vector<Entry> entries;
    entries.reserve(named.size());
    for (auto& [name, entry] : named) {
        entry.path = directory / name;
        entries.push_back(std::move(entry));
    }
    return entries;
}

Listing children(const std::filesystem::path& directory, double timeoutSeconds, const Reader& read)
{
    auto typed = typedChildren(directory, timeoutSeconds, [read](const std::filesystem::path& folder) -> TypedListing {
        auto listing = read(folder);
        if (!listing)
            return std::unexpected(std::move(listing.error()));
        std::vector<Entry> entries;
        entries.reserve(listing->size());
        for (auto& path : *listing)
            entries.push_back({std::move(path), EntryType::unknown});
        return entries;
    });
    if (!typed)
        return std::unexpected(std::move(typed.error()));
    std::vector<std::filesystem::path> paths;
    paths.reserve(typed->size());
    for (auto& entry : *typed)
        paths.push_back(std::move(entry.path));
    return paths;
}

namespace {

// Hands the listing to a worker, once one is free before the deadline.
std::expected<std::shared_ptr<ResultBox>, SkillManagementError> startListing(
    const std::filesystem::path& directory, const TypedReader& read, std::optional<int> worker)
{
    if (!worker)
        return std::unexpected(SkillManagementError {std::string(pendingMessage)});
    auto box = std::make_shared<ResultBox>();
    if (!workers().start(*worker, Job {directory, read, box})) {
        workers().release(*worker);
        return std::unexpected(SkillManagementError {std::string(pendingMessage)});
    }
    return box;
}

Clock::time_point deadlineAfter(double timeoutSeconds)
{
    // Far beyond any real wait, and small enough that adding it to the clock cannot overflow.
    constexpr double longestTimeout = 1e8;
    const auto timeout
        = std::chrono::duration<double>(timeoutSeconds > 0 ? std::min(timeoutSeconds, longestTimeout) : 0.0);
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(timeout);
}

TypedListing awaitResult(ResultBox& box, Clock::time_point deadline)
{
    const auto finished = [&] { return box.finished.load(std::memory_order_acquire); };
    if (!spinUntil(finished, deadline, callerSpin)) {
        std::unique_lock lock(box.lock);
        box.callerSleeps = true;
        if (!box.finishedSignal.wait_until(lock, deadline, finished))
            return std::unexpected(SkillManagementError {std::string(timedOutMessage)});
    }
    std::lock_guard lock(box.lock);
    return std::move(*box.result);
}

} // namespace

TypedListing typedChildren(const std::filesystem::path& directory, double timeoutSeconds, const TypedReader& read)
{
    const auto deadline = deadlineAfter(timeoutSeconds);
    auto box = startListing(directory, read, workers().acquire(deadline));
    if (!box)
        return std::unexpected(std::move(box.error()));
    return awaitResult(**box, deadline);
}

PendingListing::PendingListing(std::shared_ptr<ResultBox> box)
    : box_(std::move(box))
{
}

TypedListing PendingListing::take(double timeoutSeconds)
{
    return awaitResult(*box_, deadlineAfter(timeoutSeconds));
}

std::optional<PendingListing> tryStart(const std::filesystem::path& directory, const TypedReader& read)
{
    auto box = startListing(directory, read, workers().acquireLeaving(permitsKeptForWaitingCallers));
    if (!box)
        return std::nullopt;
    return PendingListing(std::move(*box));
}

} // namespace ContextCore::BoundedDirectoryReader
