#include "ContextCore/Support/BoundedDirectoryReader.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#include <sys/stat.h>

namespace ContextCore::BoundedDirectoryReader {

// Shared by one caller and its listing; whoever holds it longer keeps it alive.
struct ResultBox {
    std::mutex lock;
    std::condition_variable finishedSignal;
    std::optional<TypedListing> result; // under lock
    bool finished = false; // under lock
    bool callerWaits = false; // under lock: the worker signals only a caller that sleeps
};

namespace {

using Clock = std::chrono::steady_clock;

SkillManagementError listingError(const std::filesystem::path& directory, int error);

// One listing handed to a worker, or several listed ahead one after another (`crawl`). The worker
// keeps its own copies: it may outlive its caller.
struct Job {
    std::filesystem::path directory;
    TypedReader read;
    std::shared_ptr<ResultBox> box;
    bool urgent = false; // someone waits for it
    std::function<void()> crawl;
};

// Eight permits and up to eight worker threads. A caller takes a permit and queues its listing; a
// worker gives the permit back when its reader returns. There are always at least as many threads
// as permits taken, and every queued listing has a worker on its way to it (an idle one, else a
// sleeping one is woken), so a hung listing, which keeps its permit and its thread, can make later
// callers wait for a permit until their own deadline but never delays a listing that got one. A
// listing someone waits for goes before those started ahead. Threads start on first use and then
// stay, so a scan's thousands of listings start no thread after the first few.
//
// Nobody spins: a thread with nothing to do sleeps until it is signalled, because on a busy machine
// looking again and again only takes the processor from the work being waited for. Each thread
// shares ownership of the pool, so a listing still hung when the process exits keeps what it touches.
class Workers : public std::enable_shared_from_this<Workers> {
public:
    // A permit, or none when none frees up before the deadline.
    bool acquire(Clock::time_point deadline)
    {
        std::unique_lock lock(mutex_);
        if (!permitFreed_.wait_until(lock, deadline, [this] { return freePermits_ > 0; }))
            return false;
        --freePermits_;
        return true;
    }

    // A permit right now, only while more than `keep` are free.
    bool acquireLeaving(int keep)
    {
        std::lock_guard lock(mutex_);
        if (freePermits_ <= keep)
            return false;
        --freePermits_;
        return true;
    }

    // Queues a listing under a permit taken with acquire(). False (the permit given back) when no
    // thread can be started for it.
    bool start(Job job)
    {
        bool wake = false;
        {
            std::lock_guard lock(mutex_);
            const int taken = maximumListingsInFlight - freePermits_;
            if (static_cast<int>(threads_.size()) < taken) {
                try {
                    const auto index = threads_.size();
                    threads_.push_back({});
                    threads_.back().thread = std::thread([self = shared_from_this(), index] { self->work(index); });
                    ++idle_;
                } catch (const std::system_error&) {
                    threads_.pop_back();
                    ++freePermits_;
                    permitFreed_.notify_one();
                    return false;
                }
            }
            if (job.urgent)
                queue_.insert(
                    std::ranges::find_if(queue_, [](const Job& queued) { return !queued.urgent; }), std::move(job));
            else
                queue_.push_back(std::move(job));
            wake = wakeIfNeeded();
        }
        if (wake)
            wakeUp_.notify_one();
        return true;
    }

    // The caller of a listing started ahead now waits for it: if no worker has taken it yet, it goes
    // before the listings started ahead.
    void claim(const ResultBox& box)
    {
        {
            std::lock_guard lock(mutex_);
            const auto found = std::ranges::find_if(queue_, [&](const Job& job) { return job.box.get() == &box; });
            if (found == queue_.end() || found->urgent)
                return;
            Job job = std::move(*found);
            queue_.erase(found);
            job.urgent = true;
            queue_.insert(
                std::ranges::find_if(queue_, [](const Job& queued) { return !queued.urgent; }), std::move(job));
        }
    }

    // At exit: idle workers end and are joined; a worker still inside a listing (a dead mount) is
    // left to finish on its own, holding its share of the pool.
    void shutDown()
    {
        std::vector<std::thread> idle;
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            for (auto& worker : threads_) {
                if (worker.busy)
                    worker.thread.detach();
                else
                    idle.push_back(std::move(worker.thread));
            }
        }
        wakeUp_.notify_all();
        for (auto& thread : idle)
            thread.join();
    }

private:
    struct Thread {
        std::thread thread;
        bool busy = false; // under mutex_: running a listing
    };

    // Under mutex_: whether a sleeping worker must be woken so that every queued listing has a
    // worker on its way; counts the wake as sent when so.
    bool wakeIfNeeded()
    {
        // Workers that will look at the queue before they sleep, woken ones on their way included.
        const int looking = idle_ + wakesSent_;
        if (static_cast<int>(queue_.size()) <= looking || sleeping_ <= wakesSent_)
            return false;
        ++wakesSent_;
        return true;
    }

    void work(std::size_t index)
    {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex_);
                while (!stopping_ && queue_.empty()) {
                    --idle_;
                    ++sleeping_;
                    wakeUp_.wait(lock, [this] { return stopping_ || wakesSent_ > 0; });
                    --sleeping_;
                    ++idle_;
                    if (wakesSent_ > 0)
                        --wakesSent_;
                }
                if (stopping_)
                    return;
                job = std::move(queue_.front());
                queue_.pop_front();
                --idle_;
                threads_[index].busy = true;
            }

            if (job.crawl) {
                // A crawl's own failures are its business; one escaping here would end the process.
                try {
                    job.crawl();
                } catch (...) {
                }
                std::lock_guard lock(mutex_);
                threads_[index].busy = false;
                ++idle_;
                ++freePermits_;
                permitFreed_.notify_one();
                continue;
            }
            TypedListing listing = std::unexpected(SkillManagementError {});
            try {
                listing = job.read(job.directory);
            } catch (const std::exception&) {
                listing = std::unexpected(listingError(job.directory, EIO));
            }
            // The permit goes back before the caller hears of the result, so a caller that has
            // seen its listing finish never finds its own permit still taken.
            {
                std::lock_guard lock(mutex_);
                threads_[index].busy = false;
                ++idle_;
                ++freePermits_;
            }
            permitFreed_.notify_one();
            auto& box = *job.box;
            bool callerWaits = false;
            {
                std::lock_guard lock(box.lock);
                box.result = std::move(listing);
                box.finished = true;
                callerWaits = box.callerWaits;
            }
            if (callerWaits)
                box.finishedSignal.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable permitFreed_;
    std::condition_variable wakeUp_;
    int freePermits_ = maximumListingsInFlight;
    std::deque<Job> queue_; // listings someone waits for first
    // Every worker is idle (awake, between listings), running a listing or sleeping.
    int idle_ = 0;
    int sleeping_ = 0;
    int wakesSent_ = 0; // to sleeping workers that have not woken yet
    // Never more than maximumListingsInFlight; the vector never reallocates past that.
    std::vector<Thread> threads_ = [] {
        std::vector<Thread> reserved;
        reserved.reserve(maximumListingsInFlight);
        return reserved;
    }();
    bool stopping_ = false;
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

// `directory / name` for the plain names of a folder's entries: built as one string and parsed
// once, where joining two paths parses and copies the folder's components again for every entry.
class EntryPaths {
public:
    explicit EntryPaths(const std::filesystem::path& directory)
        : prefix_(directory.native())
    {
        if (!prefix_.empty() && prefix_.back() != '/')
            prefix_ += '/';
    }

    std::filesystem::path operator()(std::string_view name) const
    {
        std::string path;
        path.reserve(prefix_.size() + name.size());
        path.append(prefix_).append(name);
        return std::filesystem::path(std::move(path));
    }

private:
    std::string prefix_;
};

} // namespace

Listing defaultReader(const std::filesystem::path& directory)
{
    std::vector<std::filesystem::path> entries;
    const EntryPaths pathOf(directory);
    if (auto read = readDirectory(
            directory, [&](std::string_view name, unsigned char, DIR*) { entries.push_back(pathOf(name)); });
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
    const EntryPaths pathOf(directory);
    for (const auto& [name, type] : names)
        entries.push_back({pathOf(name), type});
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
    const EntryPaths pathOf(directory);
    for (auto& [name, entry] : named) {
        entry.path = pathOf(name);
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

// Queues the listing under a permit taken before the deadline.
std::expected<std::shared_ptr<ResultBox>, SkillManagementError> startListing(
    const std::filesystem::path& directory, const TypedReader& read, bool permitted, bool urgent)
{
    if (!permitted)
        return std::unexpected(SkillManagementError {std::string(pendingMessage)});
    auto box = std::make_shared<ResultBox>();
    if (!workers().start(Job {directory, read, box, urgent}))
        return std::unexpected(SkillManagementError {std::string(pendingMessage)});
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
    std::unique_lock lock(box.lock);
    if (!box.finished) {
        box.callerWaits = true;
        if (!box.finishedSignal.wait_until(lock, deadline, [&] { return box.finished; }))
            return std::unexpected(SkillManagementError {std::string(timedOutMessage)});
    }
    return std::move(*box.result);
}

} // namespace

TypedListing typedChildren(const std::filesystem::path& directory, double timeoutSeconds, const TypedReader& read)
{
    const auto deadline = deadlineAfter(timeoutSeconds);
    auto box = startListing(directory, read, workers().acquire(deadline), true);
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
    const auto deadline = deadlineAfter(timeoutSeconds);
    workers().claim(*box_);
    return awaitResult(*box_, deadline);
}

std::optional<PendingListing> tryStart(const std::filesystem::path& directory, const TypedReader& read)
{
    auto box = startListing(directory, read, workers().acquireLeaving(permitsKeptForWaitingCallers), false);
    if (!box)
        return std::nullopt;
    return PendingListing(std::move(*box));
}

// What was listed ahead for one walk, by folder path.
struct AheadTable {
    enum class Stage : unsigned char { waiting, listing, listed };
    struct Slot {
        Stage stage = Stage::waiting;
        std::optional<TypedListing> result;
    };

    mutable std::mutex mutex;
    std::condition_variable listed;
    // Under mutex: the folder the walk waits for, if it does. Only its listing wakes the walk: each
    // wake of a sleeping thread costs more than a listing.
    std::optional<std::string> awaited;
    std::unordered_map<std::string, Slot> slots; // under mutex
};

// One handover, shared by the walk and the workers listing for it.
struct HandoverState {
    std::shared_ptr<AheadTable> table;
    std::vector<std::filesystem::path> folders;
    ListingsAhead::WillList willList;
    TypedReader read;
    // Under the table's mutex:
    std::size_t next = 0; // the next folder handed over that no worker has taken up
    std::size_t reached = 0; // the folder the walk has come to
    int workers = 0;
    bool dropped = false;
    std::vector<std::string> made; // slots made for this handover
};

namespace {

// Workers at most per handover: all the permits a listing ahead may take.
constexpr int workersPerHandover = maximumListingsInFlight - permitsKeptForWaitingCallers;

// Lists one folder handed over and, depth first, the folders below it the walk will list.
void listBelow(HandoverState& handover, const std::filesystem::path& top)
{
    auto& table = *handover.table;
    std::vector<std::pair<std::filesystem::path, int>> stack {{top, 0}};
    int budget = ListingsAhead::maximumListingsBelow;
    while (!stack.empty()) {
        auto [folder, level] = std::move(stack.back());
        stack.pop_back();
        {
            std::lock_guard lock(table.mutex);
            if (handover.dropped)
                return;
            const auto slot = table.slots.find(folder.native());
            if (slot == table.slots.end() || slot->second.stage != AheadTable::Stage::waiting)
                continue; // the walk listed it itself
            if (budget-- <= 0) {
                table.slots.erase(slot); // left to the walk
                continue;
            }
            slot->second.stage = AheadTable::Stage::listing;
        }
        TypedListing listing = std::unexpected(SkillManagementError {});
        std::vector<std::filesystem::path> below;
        try {
            try {
                listing = handover.read(folder);
            } catch (const std::exception&) {
                listing = std::unexpected(listingError(folder, EIO));
            }
            if (listing)
                for (const auto& entry : *listing)
                    if (handover.willList(entry, level + 1))
                        below.push_back(entry.path);
        } catch (...) {
            // The walk lists the folder itself; nothing below it is listed ahead.
            std::lock_guard lock(table.mutex);
            const auto slot = table.slots.find(folder.native());
            if (slot != table.slots.end() && slot->second.stage == AheadTable::Stage::listing) {
                table.slots.erase(slot);
                if (table.awaited == folder.native())
                    table.listed.notify_all();
            }
            continue;
        }
        bool notify = false;
        {
            std::lock_guard lock(table.mutex);
            const auto slot = table.slots.find(folder.native());
            if (slot == table.slots.end() || slot->second.stage != AheadTable::Stage::listing)
                continue; // dropped, or its taker gave up waiting
            slot->second.result = std::move(listing);
            slot->second.stage = AheadTable::Stage::listed;
            notify = table.awaited == folder.native();
            if (!handover.dropped) {
                for (auto it = below.rbegin(); it != below.rend(); ++it) {
                    if (table.slots.try_emplace(it->native()).second) {
                        handover.made.push_back(it->native());
                        stack.emplace_back(std::move(*it), level + 1);
                    }
                }
            }
        }
        if (notify)
            table.listed.notify_all();
    }
}

// A worker's share of a handover: folder after folder, as long as the walk is not too far behind.
void listAhead(const std::shared_ptr<HandoverState>& handover)
{
    for (;;) {
        std::filesystem::path top;
        {
            std::lock_guard lock(handover->table->mutex);
            const auto end = std::min(handover->folders.size(), handover->reached + ListingsAhead::window);
            if (handover->dropped || handover->next >= end) {
                --handover->workers;
                return;
            }
            top = handover->folders[handover->next++];
        }
        try {
            listBelow(*handover, top);
        } catch (...) {
            // Out of memory for the folders below: what was not begun is left to the walk.
        }
    }
}

} // namespace

ListingsAhead::ListingsAhead()
    : table_(std::make_shared<AheadTable>())
{
}

ListingsAhead::Handover ListingsAhead::handOver(
    std::vector<std::filesystem::path> folders, WillList willList, TypedReader read)
{
    auto state = std::make_shared<HandoverState>();
    state->table = table_;
    state->willList = std::move(willList);
    state->read = std::move(read);
    std::lock_guard lock(table_->mutex);
    for (auto& folder : folders) {
        if (table_->slots.try_emplace(folder.native()).second) {
            state->made.push_back(folder.native());
            state->folders.push_back(std::move(folder));
        }
    }
    return Handover(std::move(state));
}

ListingsAhead::Handover::Handover(std::shared_ptr<HandoverState> state)
    : state_(std::move(state))
{
}

ListingsAhead::Handover::~Handover()
{
    drop();
}

ListingsAhead::Handover& ListingsAhead::Handover::operator=(Handover&& other) noexcept
{
    if (this != &other) {
        drop();
        state_ = std::move(other.state_);
    }
    return *this;
}

void ListingsAhead::Handover::drop() noexcept
{
    if (!state_)
        return;
    auto& table = *state_->table;
    std::lock_guard lock(table.mutex);
    state_->dropped = true;
    for (const auto& folder : state_->made)
        table.slots.erase(folder);
    state_.reset();
}

void ListingsAhead::Handover::reach(std::size_t index)
{
    if (!state_)
        return;
    int start = 0;
    {
        std::lock_guard lock(state_->table->mutex);
        state_->reached = std::max(state_->reached, index);
        const auto end = std::min(state_->folders.size(), state_->reached + window);
        if (state_->dropped || state_->next >= end)
            return;
        const auto left = end - state_->next;
        // Workers that ran out of folders are started again once a good batch is waiting, or when the
        // walk has caught up with them: each start wakes a thread.
        if (state_->workers == 0 && state_->next > state_->reached && left < window / 2)
            return;
        start = static_cast<int>(std::min<std::size_t>(workersPerHandover, left)) - state_->workers;
        if (start <= 0)
            return;
        state_->workers += start;
    }
    int started = 0;
    for (; started < start; ++started) {
        if (!workers().acquireLeaving(permitsKeptForWaitingCallers))
            break;
        Job job;
        job.crawl = [state = state_] { listAhead(state); };
        if (!workers().start(std::move(job)))
            break;
    }
    if (started < start) {
        std::lock_guard lock(state_->table->mutex);
        state_->workers -= start - started;
    }
}

std::optional<TypedListing> ListingsAhead::take(const std::filesystem::path& folder, double timeoutSeconds)
{
    const auto deadline = deadlineAfter(timeoutSeconds);
    auto& table = *table_;
    std::unique_lock lock(table.mutex);
    auto slot = table.slots.find(folder.native());
    if (slot == table.slots.end())
        return std::nullopt;
    if (slot->second.stage == AheadTable::Stage::waiting) {
        table.slots.erase(slot); // no worker has begun it: the walk lists it now
        return std::nullopt;
    }
    while (slot->second.stage == AheadTable::Stage::listing) {
        table.awaited = folder.native();
        const bool inTime = table.listed.wait_until(lock, deadline) == std::cv_status::no_timeout;
        table.awaited.reset();
        slot = table.slots.find(folder.native());
        if (slot == table.slots.end())
            return std::nullopt;
        if (!inTime && slot->second.stage == AheadTable::Stage::listing) {
            table.slots.erase(slot); // its worker keeps going and drops the result
            return std::unexpected(SkillManagementError {std::string(timedOutMessage)});
        }
    }
    auto result = std::move(*slot->second.result);
    table.slots.erase(slot);
    return result;
}

std::size_t ListingsAhead::pending() const
{
    std::lock_guard lock(table_->mutex);
    return table_->slots.size();
}

} // namespace ContextCore::BoundedDirectoryReader
