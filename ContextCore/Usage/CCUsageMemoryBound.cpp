/*
 * Sets a memory ceiling for one run of the tool from the machine's memory, the processors it may
 * use and the size of its logs. logFolders turns the environment into absolute folders, logBytes
 * walks them and adds up file sizes, and limit turns that sum into a number of bytes. A walk that
 * cannot finish gives nothing instead of a partial sum, and limit then falls back on the machine's
 * share. The arithmetic saturates, so a huge input gives a huge bound and not a small wrapped one.
 */
#include "ContextCore/Usage/CCUsageMemoryBound.h"

#include "ContextCore/Support/UnicodeText.h"

#include <algorithm>
#include <chrono>
#include <string_view>

#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ContextCore {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using BoundedDirectoryReader::EntryType;

std::uint64_t saturatingAdd(std::uint64_t left, std::uint64_t right)
{
    std::uint64_t sum = 0;
    return __builtin_add_overflow(left, right, &sum) ? UINT64_MAX : sum;
}

std::uint64_t saturatingMultiply(std::uint64_t left, std::uint64_t right)
{
    std::uint64_t product = 0;
    return __builtin_mul_overflow(left, right, &product) ? UINT64_MAX : product;
}

std::size_t asSize(std::uint64_t bytes)
{
    return bytes > SIZE_MAX ? SIZE_MAX : static_cast<std::size_t>(bytes);
}

// A setting of nothing but spaces counts as unset, so the caller's default applies. The value
// comes back untrimmed.
std::optional<std::string> variable(const ProcessEnvironment& environment, const char* name)
{
    const auto found = environment.find(name);
    if (found == environment.end() || UnicodeText::trimSpaces(found->second).empty())
        return std::nullopt;
    return found->second;
}

// stat follows links, so a starting folder may be a link, while links met inside the walk are
// passed over.
bool isDirectory(const fs::path& path)
{
    struct stat status { };
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool isLog(const fs::path& path)
{
    const auto extension = path.extension();
    return extension == ".jsonl" || extension == ".json";
}

double secondsUntil(Clock::time_point deadline)
{
    return std::chrono::duration<double>(deadline - Clock::now()).count();
}

struct Frame {
    std::vector<BoundedDirectoryReader::Entry> entries;
    std::size_t next = 0;
    int level = 1;
};

} // namespace

std::size_t CCUsageMemoryBound::limit(std::optional<std::uint64_t> logBytes) const
{
    const std::uint64_t share = physicalMemory / 2;
    if (!logBytes)
        return share > 0 ? asSize(share) : defaultMemoryLimit;
    // With the default figures, 8 processors and 1 GiB of logs give 256 + 8 × 16 + 2 × 1024 = 2432
    // MiB; a machine of 4 GiB caps that at its half, 2048 MiB.
    const std::uint64_t threads = saturatingMultiply(perProcessor, std::max(processors, 1U));
    const std::uint64_t scaled
        = saturatingAdd(saturatingAdd(base, threads), saturatingMultiply(bytesPerLogByte, *logBytes));
    return asSize(share > 0 ? std::min(scaled, share) : scaled);
}

std::uint64_t CCUsageMemoryBound::currentPhysicalMemory()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return saturatingMultiply(static_cast<std::uint64_t>(pages), static_cast<std::uint64_t>(pageSize));
}

unsigned CCUsageMemoryBound::currentProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask comes first because it can be narrower than the machine, as under taskset.
    // The call fails when the kernel's mask does not fit cpu_set_t, and then the count of online
    // processors stands in.
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1U;
}

std::vector<fs::path> CCUsageMemoryBound::logFolders(const fs::path& home, const ProcessEnvironment& environment)
{
    std::vector<fs::path> folders;
    const auto add = [&](fs::path folder) {
        folder = folder.lexically_normal();
        // The tool runs in a private folder of its own, so a relative setting names nothing we can find.
        if (folder.is_absolute() && std::ranges::find(folders, folder) == folders.end())
            folders.push_back(std::move(folder));
    };

    if (const auto configured = variable(environment, "CLAUDE_CONFIG_DIR")) {
        std::string_view rest = *configured;
        // Without a comma, substr(0, npos) takes what is left as the last item. "/a, ,/b" gives /a
        // and /b; a value of commas alone gives no Claude folder, not the defaults.
        while (!rest.empty()) {
            const auto comma = rest.find(',');
            const std::string item = UnicodeText::trimSpaces(rest.substr(0, comma));
            rest = comma == std::string_view::npos ? std::string_view {} : rest.substr(comma + 1);
            if (item.empty())
                continue;
            const fs::path folder(item);
            add(isDirectory(folder / "projects") ? folder / "projects" : folder);
        }
    } else {
        add(home / ".config/claude/projects");
        add(home / ".claude/projects");
    }
    const fs::path codex = variable(environment, "CODEX_HOME").value_or((home / ".codex").string());
    add(codex / "sessions");
    add(codex / "archived_sessions");
    const fs::path grok = variable(environment, "GROK_HOME").value_or((home / ".grok").string());
    add(grok / "sessions");
    return folders;
}

std::optional<std::uint64_t> CCUsageMemoryBound::logBytes(
    const std::vector<fs::path>& folders, std::stop_token stop, const CCUsageLogListing& listing)
{
    // One deadline and one entry count cover the folders together, so more folders do not mean a
    // longer walk.
    const auto deadline = Clock::now()
        + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(listing.deadlineSeconds));
    std::uint64_t total = 0;
    std::int64_t looked = 0;
    for (const auto& folder : folders) {
        if (!isDirectory(folder))
            continue;
        auto rootListing = BoundedDirectoryReader::typedChildren(folder, secondsUntil(deadline), listing.read);
        if (!rootListing)
            return std::nullopt;
        std::vector<Frame> stack;
        stack.push_back({std::move(*rootListing), 0, 1});
        while (!stack.empty()) {
            auto& frame = stack.back();
            if (frame.next == frame.entries.size()) {
                stack.pop_back();
                continue;
            }
            // Both are taken out of the frame before the push below, which may move the stack's
            // storage and leave `frame` dangling.
            const int level = frame.level;
            const auto entry = std::move(frame.entries[frame.next++]);
            // The count rises first: exactly maximumEntries entries are allowed, and one more ends
            // the walk.
            if (++looked > listing.maximumEntries || Clock::now() > deadline || stop.stop_requested())
                return std::nullopt;
            if (entry.type == EntryType::directory) {
                // The starting folder's listing is level 1. With a deepest level of 16, a folder
                // found in the 16th listing is skipped and its logs go uncounted, without failing
                // the walk.
                if (level >= listing.deepestLevel)
                    continue;
                auto inner = BoundedDirectoryReader::typedChildren(entry.path, secondsUntil(deadline), listing.read);
                if (!inner)
                    return std::nullopt;
                stack.push_back({std::move(*inner), 0, level + 1});
                continue;
            }
            // Links are not followed; a file whose status could not be taken is gone already.
            if (entry.type == EntryType::regular && entry.status && entry.status->size > 0 && isLog(entry.path))
                total = saturatingAdd(total, static_cast<std::uint64_t>(entry.status->size));
        }
    }
    return total;
}

} // namespace ContextCore
