// Hostile homes: a project with five CLAUDE.md files of 17,000 imports each beside a folder of
// 20,000 files, discovered whole and cancelled part-way (the time from the stop request to the
// return), and 2,000 skills of 64 KiB block descriptions resolved.
#include "bench/ScratchFolder.h"

#include "ContextCore/Discovery/AIContextDiscovery.h"
#include "ContextCore/Skills/SkillPolicyResolver.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace ContextCore;

namespace {

using Clock = std::chrono::steady_clock;

void write(const fs::path& file, const std::string& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// The home of the import attack, written once per process.
const fs::path& importHome()
{
    static const fs::path home = [] {
        const fs::path root = Ferrowind::Bench::ScratchFolder::keptUntilExit();
        const fs::path project = root / "Projects/app";
        fs::create_directories(project / ".git");
        fs::create_directories(project / "docs");
        for (int i = 0; i < 20000; ++i)
            std::ofstream(project / "docs" / ("note-" + std::to_string(i) + ".md"));
        write(project / "docs/Guide.md", "guide");
        // Every import misses by more than letter case, so each asks the big folder for a name.
        const auto imports = [](const std::string& folder) {
            std::string text = "@" + folder + "/Guide.MD\n";
            for (int i = 0; i < 17000; ++i)
                text += "@" + folder + "/x" + std::to_string(i) + ".md\n";
            return text;
        };
        write(project / "CLAUDE.md", imports("docs"));
        write(project / "CLAUDE.local.md", imports("docs"));
        write(project / ".claude/CLAUDE.md", imports("../docs"));
        write(project / "a/CLAUDE.md", imports("../docs"));
        write(project / "b/CLAUDE.md", imports("../docs"));
        return root;
    }();
    return home;
}

void BM_DiscoverTheImportAttack(benchmark::State& state)
{
    const AIContextDiscovery::Configuration configuration(importHome());
    for (auto _ : state) {
        auto report = AIContextDiscovery::discover(configuration);
        if (!report)
            state.SkipWithError("discovery failed");
        benchmark::DoNotOptimize(report);
    }
}
BENCHMARK(BM_DiscoverTheImportAttack)->Unit(benchmark::kMillisecond)->Iterations(5);

// The time from a stop request, made `range(0)` ms after the start, to discovery's return.
void BM_CancelTheImportAttack(benchmark::State& state)
{
    const AIContextDiscovery::Configuration configuration(importHome());
    const auto after = std::chrono::milliseconds(state.range(0));
    double worst = 0;
    for (auto _ : state) {
        std::stop_source stop;
        Clock::time_point returnedAt;
        std::jthread run([&] {
            benchmark::DoNotOptimize(AIContextDiscovery::discover(configuration, stop.get_token()));
            returnedAt = Clock::now();
        });
        std::this_thread::sleep_for(after);
        const auto stoppedAt = Clock::now();
        stop.request_stop();
        run.join();
        const double latency
            = std::chrono::duration<double, std::milli>(std::max(returnedAt, stoppedAt) - stoppedAt).count();
        state.SetIterationTime(latency / 1000.0);
        worst = std::max(worst, latency);
    }
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_CancelTheImportAttack)
    ->Arg(20)
    ->Arg(100)
    ->Arg(300)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// 2,000 documents just under the read bound, each one block description of short lines.
void BM_ResolveLongBlockDescriptions(benchmark::State& state)
{
    const fs::path root = Ferrowind::Bench::ScratchFolder::keptUntilExit();
    std::string content = "---\nname: wide\ndescription: |\n";
    while (content.size() < 65000)
        content += "  a\n";
    content += "---\n";
    AIContextDiscoveryReport report;
    for (int i = 0; i < 2000; ++i) {
        const fs::path file = root / "skills" / std::to_string(i) / "SKILL.md";
        write(file, content);
        AIContextItem item;
        item.id = file.string();
        item.path = file.string();
        item.name = std::to_string(i);
        item.kind = AIContextKind::skill;
        item.provider = AIContextProvider::claude;
        item.source = "Claude \xC2\xB7 Personal skills";
        item.logicalBytes = static_cast<std::int64_t>(content.size());
        report.items.push_back(std::move(item));
    }
    for (auto _ : state) {
        auto snapshot = SkillPolicyResolver::resolve(report);
        benchmark::DoNotOptimize(snapshot);
    }
}
BENCHMARK(BM_ResolveLongBlockDescriptions)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
