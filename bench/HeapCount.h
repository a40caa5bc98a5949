#pragma once

#include <cstdint>

// Heap bytes in use and their high-water mark, counted for every C++ allocation of a benchmark
// program that compiles HeapCount.cpp in (it replaces the global allocation operators).
namespace Ferrowind::Bench::HeapCount {

std::int64_t live();
std::int64_t peak();
// Starts a new high-water mark from `bytes`, usually the live bytes before the measured work.
void resetPeak(std::int64_t bytes);

} // namespace Ferrowind::Bench::HeapCount
