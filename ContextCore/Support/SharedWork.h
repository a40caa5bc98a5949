#pragma once

#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace ContextCore {

// Runs `work` on the calling thread and on up to `threads` - 1 more, returning once each has
// returned. `work` takes its items from a shared queue of its own, so a thread the system refuses
// only means fewer threads and the same result.
template <class Work> void runSharedWork(std::size_t threads, Work& work)
{
    std::vector<std::jthread> helpers;
    for (std::size_t started = 1; started < threads; ++started) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    work();
}

} // namespace ContextCore
