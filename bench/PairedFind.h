#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

namespace Ferrowind::Bench {

// One run of `find` started directly (no shell): its wall time, its own CPU time as the kernel
// reports it for the child alone, and the lines it printed.
struct FindRun {
    double wallSeconds = 0;
    double cpuSeconds = 0; // user + system
    std::int64_t entries = 0;
};

FindRun runFind(const std::vector<std::string>& arguments);

// User and system time of this process, all its threads.
double processCPUSeconds();

// The median of the values; 0 for none.
double median(std::vector<double> values);

// Busy processes beside the benchmark, as many as FERROWIND_BENCH_LOAD says (none without it), from
// construction to destruction: the scans and their anchors measured on a loaded machine.
class BackgroundLoad {
public:
    BackgroundLoad();
    ~BackgroundLoad();
    BackgroundLoad(const BackgroundLoad&) = delete;
    BackgroundLoad& operator=(const BackgroundLoad&) = delete;

    int processes() const { return static_cast<int>(children_.size()); }

private:
    std::vector<pid_t> children_;
};

} // namespace Ferrowind::Bench
