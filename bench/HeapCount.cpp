/*
 * Counts heap use by replacing the ordinary global new and delete. Allocation adds a block's
 * usable size to an atomic live total and lifts the peak if needed; release subtracts the size
 * again before freeing. Resetting the peak leaves the live total alone.
 */
#include "bench/HeapCount.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include <malloc.h>

// The replacement operators below hand malloc'd blocks to free, which is what they are.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

std::atomic<std::int64_t> liveBytes {0};
std::atomic<std::int64_t> peakBytes {0};

void* counted(void* pointer)
{
    if (pointer == nullptr)
        throw std::bad_alloc();
    // fetch_add returns the total before the addition, so the size is added again: 100 live and a
    // block of 24 give 124.
    const auto live = liveBytes.fetch_add(static_cast<std::int64_t>(malloc_usable_size(pointer)))
        + static_cast<std::int64_t>(malloc_usable_size(pointer));
    auto peak = peakBytes.load();
    // A failed exchange reloads `peak`, so the loop ends once another thread has stored a mark at
    // least as high.
    while (live > peak && !peakBytes.compare_exchange_weak(peak, live)) { }
    return pointer;
}

void released(void* pointer) noexcept
{
    if (pointer == nullptr)
        return;
    // The size must be read while the block is still allocated.
    liveBytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(pointer)));
    std::free(pointer);
}

} // namespace

void* operator new(std::size_t size)
{
    // malloc(0) may return null, which counted() would report as exhausted memory.
    return counted(std::malloc(size == 0 ? 1 : size));
}
void* operator new[](std::size_t size)
{
    return counted(std::malloc(size == 0 ? 1 : size));
}
void operator delete(void* pointer) noexcept
{
    released(pointer);
}
void operator delete[](void* pointer) noexcept
{
    released(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept
{
    released(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept
{
    released(pointer);
}

namespace Ferrowind::Bench::HeapCount {

std::int64_t live()
{
    return liveBytes.load();
}

std::int64_t peak()
{
    return peakBytes.load();
}

void resetPeak(std::int64_t bytes)
{
    peakBytes.store(bytes);
}

} // namespace Ferrowind::Bench::HeapCount
