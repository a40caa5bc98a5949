#pragma once

#include "ContextCore/Support/SkillManagementError.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// Directory listings with a deadline, shared by every scan in the process. A listing runs on a
// worker thread; the caller waits at most its timeout. At most 8 listings are in flight at once:
// a listing that outlives its caller's deadline (a dead network volume) keeps its permit until
// its reader returns, so hung listings can only ever make later callers fail fast, never hang.
namespace ContextCore::BoundedDirectoryReader {

using Listing = std::expected<std::vector<std::filesystem::path>, SkillManagementError>;
// Must be callable from any thread.
using Reader = std::function<Listing(const std::filesystem::path&)>;

inline constexpr int maximumListingsInFlight = 8;

inline constexpr std::string_view pendingMessage
    = "Directory access is still pending. Retry when unavailable locations recover.";
inline constexpr std::string_view timedOutMessage
    = "Directory access timed out; check folder permissions or volume availability.";

// What a listing said an entry is, without following a link at the entry; `unknown` where the
// file system did not say (then only a status call can tell).
enum class EntryType : unsigned char { unknown, directory, regular, symbolicLink, other };

// An entry's own status (never a link's target), for walkers that also need its size and age.
struct EntryStatus {
    std::int64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;

    friend bool operator==(const EntryStatus&, const EntryStatus&) = default;
};

struct Entry {
    std::filesystem::path path;
    EntryType type = EntryType::unknown;
    std::optional<EntryStatus> status; // given by statusReader only

    friend bool operator==(const Entry&, const Entry&) = default;
};

using TypedListing = std::expected<std::vector<Entry>, SkillManagementError>;
// Must be callable from any thread.
using TypedReader = std::function<TypedListing(const std::filesystem::path&)>;

// The folder's entries as `directory/name`, hidden ones included, "." and ".." not, in the order
// the file system gives them. Follows a link at `directory` itself, like any listing would.
Listing defaultReader(const std::filesystem::path& directory);

// Lists `directory` with `read` on a worker, blocking for at most `timeoutSeconds` (negative is
// zero). Fails with pendingMessage when no permit frees up in time, with timedOutMessage when the
// listing does not finish in time, or with the reader's own error.
Listing children(const std::filesystem::path& directory, double timeoutSeconds, const Reader& read = defaultReader);

// The default reader's listing with each entry's type as the directory gave it, which spares the
// walkers a status call per entry on file systems that give it; sorted by name (byte order).
TypedListing typedReader(const std::filesystem::path& directory);

// typedReader's listing with each entry's status taken relative to the open folder, without
// following a link at the entry, and its type from that status: a walker that needs every file's
// size and age saves a lookup of the whole path per file. An entry whose status cannot be taken
// (gone meanwhile) keeps the listing's type and no status.
TypedListing statusReader(const std::filesystem::path& directory);

// children() for a typed reader: the same permits, deadline and failures.
TypedListing typedChildren(
    const std::filesystem::path& directory, double timeoutSeconds, const TypedReader& read = typedReader);

struct ResultBox;

// A listing started before anyone waits for it: a walk lists the next folders it will enter while
// it still works on the current one. It holds its permit until its reader returns, like any
// listing; dropping it without taking the result is fine.
class PendingListing {
public:
    explicit PendingListing(std::shared_ptr<ResultBox> box);

    // The result, waiting at most `timeoutSeconds` from now (negative is zero); fails as
    // children() does when the listing does not finish in time. Call once.
    TypedListing take(double timeoutSeconds);

private:
    std::shared_ptr<ResultBox> box_;
};

// Listings started ahead never take these last permits: a caller that needs a listing now (another
// scan, an inventory) still finds one free, even when folders listed ahead hang.
inline constexpr int permitsKeptForWaitingCallers = 2;

// Starts a typed listing when a permit is free this moment beyond the kept ones; none otherwise,
// and nothing happens.
std::optional<PendingListing> tryStart(const std::filesystem::path& directory, const TypedReader& read = typedReader);

struct AheadTable;
struct HandoverState;

// Listings started ahead for one walk, many to a worker. A walk about to go through a folder's
// entries hands over the subfolders it will enter, in the order it will enter them. Workers list
// them in that order and, below each, the folders the walk will list too, depth first, each worker
// holding a permit (never one of those kept for waiting callers) while it lists: one worker lists
// many folders without being woken for each, and the walk finds most listings done when it comes
// to them. A listing taken while a worker is still in it waits at most the taker's timeout and
// fails as any listing does; one no worker has begun is left to the walk. Used by one walk, on its
// own thread.
class ListingsAhead {
public:
    // Whether the walk will list `entry`, an entry of a folder it listed `level - 1` levels below
    // a folder handed over (a folder handed over is at level 0). Called on the workers.
    using WillList = std::function<bool(const Entry& entry, int level)>;

    // Folders handed over together. Dropping it drops what was listed ahead for them and not taken,
    // and the workers stop.
    class Handover {
    public:
        Handover() = default;
        explicit Handover(std::shared_ptr<HandoverState> state);
        Handover(Handover&&) noexcept = default;
        // Drops the folders handed over before, as the destructor does.
        Handover& operator=(Handover&& other) noexcept;
        ~Handover();

        // The walk has come to the `index`th folder handed over: workers may list the folders up to
        // `window` past it, and the walk wants them soon.
        void reach(std::size_t index);

    private:
        void drop() noexcept;

        std::shared_ptr<HandoverState> state_;
    };

    // How far past the walk the workers list, in folders handed over; and how many folders below a
    // folder handed over they list at most.
    static constexpr std::size_t window = 64;
    static constexpr int maximumListingsBelow = 256;

    ListingsAhead();

    // Hands over folders the walk will enter, in order; a folder that is listed ahead already is
    // left out.
    Handover handOver(std::vector<std::filesystem::path> folders, WillList willList, TypedReader read = typedReader);

    // The listing of `folder` when it was listed ahead, or when a worker is listing it (waiting at
    // most `timeoutSeconds` from now for it); none when the walk must list it itself.
    std::optional<TypedListing> take(const std::filesystem::path& folder, double timeoutSeconds);

    // Folders listed ahead or waiting to be, not yet taken.
    std::size_t pending() const;

private:
    std::shared_ptr<AheadTable> table_;
};

} // namespace ContextCore::BoundedDirectoryReader
