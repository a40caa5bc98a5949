#pragma once

#include "ContextCore/Changes/SkillManagementError.h"

#include <expected>
#include <filesystem>
#include <functional>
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

inline constexpr std::string_view pendingMessage =
    "Directory access is still pending. Retry when unavailable locations recover.";
inline constexpr std::string_view timedOutMessage =
    "Directory access timed out; check folder permissions or volume availability.";

// The folder's entries as `directory/name`, hidden ones included, "." and ".." not, in the order
// the file system gives them. Follows a link at `directory` itself, like any listing would.
Listing defaultReader(const std::filesystem::path& directory);

// Lists `directory` with `read` on a worker, blocking for at most `timeoutSeconds` (negative is
// zero). Fails with pendingMessage when no permit frees up in time, with timedOutMessage when the
// listing does not finish in time, or with the reader's own error.
Listing children(const std::filesystem::path& directory, double timeoutSeconds, const Reader& read = defaultReader);

} // namespace ContextCore::BoundedDirectoryReader
