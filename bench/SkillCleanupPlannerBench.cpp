// The cleanup planner over the skill records of the large synthetic home, with a real skill library
// manager preparing every consolidation. Reported: the time, the heap high-water mark above the
// records, the folder walks the manager made (each one a fingerprint), and for comparison the time
// `sha256sum` takes to hash the same folders' files as many times.
#include "bench/HeapCount.h"
#include "bench/ScratchFolder.h"
#include "bench/SyntheticHome.h"

#include "ContextCore/Analysis/SkillRedundancyAnalyzer.h"
#include "ContextCore/Changes/SkillCleanupPlanner.h"
#include "ContextCore/Changes/SkillLibraryManager.h"
#include "ContextCore/Discovery/AIContextDiscovery.h"
#include "ContextCore/Skills/SkillPolicyResolver.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace ContextCore;

namespace {

// Counts the folder walks: each reads its folder's SKILL.md once.
class CountingManager : public SkillLibraryManager {
public:
    using SkillLibraryManager::SkillLibraryManager;
    mutable std::vector<std::string> walkedFolders;

protected:
    void willReadFile(const std::string& path) const override
    {
        if (path.ends_with("/SKILL.md"))
            walkedFolders.push_back(path.substr(0, path.size() - 9));
    }
};

struct Fixture {
    Ferrowind::Bench::ScratchFolder root {"cleanup"};
    fs::path home;
    std::vector<SkillRecord> records;

    Fixture()
    {
        home = root / "home";
        // The records need the skills, not the logs.
        auto size = Ferrowind::Bench::SyntheticHomeSize::large();
        size.logBytes = 0;
        Ferrowind::Bench::writeSyntheticHome(home, 11, size);
        AIContextDiscovery::Configuration configuration(home);
        configuration.limits.maximumItems = 200'000;
        const auto report = AIContextDiscovery::discover(configuration);
        if (!report)
            std::abort();
        records = SkillPolicyResolver::resolve(*report).records;
    }
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

void BM_AssessLargeHome(benchmark::State& state)
{
    Fixture& home = fixture();
    std::size_t walks = 0;
    std::size_t recommendations = 0;
    std::size_t plans = 0;
    std::int64_t peakAbove = 0;
    std::vector<std::string> walked;
    for (auto _ : state) {
        CountingManager manager(home.root / ("history-" + std::to_string(walks)), home.home);
        const std::int64_t before = Ferrowind::Bench::HeapCount::live();
        Ferrowind::Bench::HeapCount::resetPeak(before);
        const auto assessment = SkillCleanupPlanner::assess(home.records, manager);
        peakAbove = Ferrowind::Bench::HeapCount::peak() - before;
        walks = manager.walkedFolders.size();
        walked = manager.walkedFolders;
        recommendations = assessment.recommendations.size();
        plans = assessment.readyPlans().size();
        benchmark::DoNotOptimize(assessment);
    }
    state.counters["records"] = static_cast<double>(home.records.size());
    state.counters["recommendations"] = static_cast<double>(recommendations);
    state.counters["readyPlans"] = static_cast<double>(plans);
    state.counters["fingerprints"] = static_cast<double>(walks);
    state.counters["peakMiBAboveRecords"] = static_cast<double>(peakAbove) / (1024.0 * 1024.0);

    // The floor: sha256sum over every file of the walked folders, each folder as often as it was walked.
    const fs::path list = home.root / "files.list";
    {
        std::ofstream out(list, std::ios::binary);
        for (const std::string& folder : walked) {
            std::error_code error;
            for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::end(it);
                 it.increment(error)) {
                if (it->is_regular_file())
                    out << it->path().string() << '\0';
            }
        }
    }
    const auto started = std::chrono::steady_clock::now();
    const std::string command = "xargs -0 sha256sum < '" + list.string() + "' > /dev/null";
    if (std::system(command.c_str()) != 0)
        state.SkipWithError("sha256sum failed");
    state.counters["sha256sumSeconds"]
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}
BENCHMARK(BM_AssessLargeHome)->Unit(benchmark::kMillisecond)->Iterations(1);

// The redundancy analysis alone, which every assessment runs first: the part of the time above that
// is not the manager's.
void BM_RedundancyAnalysisOnly(benchmark::State& state)
{
    Fixture& home = fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(SkillRedundancyAnalyzer::analyze(home.records));
}
BENCHMARK(BM_RedundancyAnalysisOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
