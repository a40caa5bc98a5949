// The skill activity scan against plain reading: a home of agent logs in the five agents' shapes
// (skill use in about 1% of lines) scanned once, then read by `cat` to /dev/null, warm cache. A
// hostile 8 MB line of path components is timed against reading it.
#include "bench/ScratchFolder.h"

#include "ContextCore/Analysis/SkillActivityHistory.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace ContextCore;

namespace {

double peakResidentMiB()
{
    struct rusage usage { };
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::uint64_t writeLines(const fs::path& path, const std::string& plain, const std::string& skill, std::uint64_t bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    std::uint64_t written = 0;
    for (std::uint64_t line = 0; written < bytes; ++line) {
        const auto& text = line % 100 == 0 ? skill : plain;
        out << text;
        written += text.size();
    }
    return written;
}

// About `total` bytes spread over the four line-based agents, plus Devin documents.
std::uint64_t writeHome(const fs::path& home, std::uint64_t total)
{
    const std::string filler(700, 'w');
    const std::uint64_t perFile = 16u << 20;
    std::uint64_t written = 0;
    for (int file = 0; written < total; ++file) {
        const auto agent = file % 4;
        if (agent == 0)
            written += writeLines(home / fmt::format(".codex/sessions/2025/r{}.jsonl", file),
                R"({"timestamp":"2025-03-01T10:00:00Z","type":"response_item","payload":{"type":"message","role":"assistant","content":[{"type":"output_text","text":")"
                    + filler + "\"}]}}\n",
                R"({"timestamp":"2025-03-01T10:00:00Z","type":"response_item","payload":{"type":"function_call","arguments":"cat /h/.codex/skills/pdf/SKILL.md )"
                    + filler + "\"}}\n",
                perFile);
        else if (agent == 1)
            written += writeLines(home / fmt::format(".claude/projects/p/s{}.jsonl", file),
                R"({"type":"assistant","sessionId":"s","message":{"content":[{"type":"text","text":")" + filler
                    + "\"}]}}\n",
                fmt::format(
                    R"({{"type":"assistant","sessionId":"s","message":{{"content":[{{"type":"tool_use","name":"Skill","id":"t{}","input":{{"skill":"writing:outline"}}}}]}},"pad":"{}"}})"
                    "\n",
                    file, filler),
                perFile);
        else if (agent == 2)
            written += writeLines(home / fmt::format(".cursor/projects/p/agent-transcripts/t{}.jsonl", file),
                R"({"message":{"content":[{"type":"text","text":")" + filler + "\"}]}}\n",
                R"({"message":{"content":[{"type":"tool_use","name":"Read","input":{"path":"/p/.cursor/skills/lint/SKILL.md","pad":")"
                    + filler + "\"}}]}}\n",
                perFile);
        else
            written += writeLines(home / fmt::format(".grok/sessions/g{}.jsonl", file),
                R"({"params":{"update":{"text":")" + filler + "\"}}}\n",
                R"({"params":{"sessionId":"g","update":{"toolCallId":"c","_meta":{"x.ai/tool":{"name":"read_file"}},"rawInput":{"path":"/g/skills/one/SKILL.md","pad":")"
                    + filler + "\"}}}}\n",
                perFile);
    }
    return written;
}

void BM_ScanAgainstCat(benchmark::State& state)
{
    const Ferrowind::Bench::ScratchFolder folder("skill-activity-bench");
    const fs::path& home = folder.path();
    const auto bytes = writeHome(home, static_cast<std::uint64_t>(state.range(0)) << 20);
    const auto catCommand = fmt::format("find '{}' -type f -exec cat {{}} + > /dev/null", home.native());
    if (std::system(catCommand.c_str()) != 0) // warm the cache
        std::abort();
    double scanSeconds = 0;
    std::size_t observations = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto snapshot = SkillActivityHistory(home).scan();
        scanSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        observations = snapshot.observations.size();
    }
    const auto catStart = std::chrono::steady_clock::now();
    if (std::system(catCommand.c_str()) != 0)
        std::abort();
    const double catSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - catStart).count();
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
    state.counters["scan_s"] = scanSeconds;
    state.counters["cat_s"] = catSeconds;
    state.counters["speed_vs_cat"] = catSeconds / scanSeconds;
    state.counters["peak_rss_MiB"] = peakResidentMiB();
    state.counters["observations"] = static_cast<double>(observations);
}
BENCHMARK(BM_ScanAgainstCat)->Arg(1024)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_HostileLine(benchmark::State& state)
{
    const Ferrowind::Bench::ScratchFolder folder("skill-activity-hostile");
    const fs::path& home = folder.path();
    std::string line = R"({"type":"response_item","payload":{"type":"function_call","arguments":")";
    while (line.size() < 7'900'000)
        line += "/a";
    line += "/SKILL.md\"}}\n";
    const auto path = home / ".codex/sessions/h.jsonl";
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << line;
    const auto catCommand = fmt::format("cat '{}' > /dev/null", path.native());
    const auto catStart = std::chrono::steady_clock::now();
    if (std::system(catCommand.c_str()) != 0)
        std::abort();
    const double catSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - catStart).count();
    double scanSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(SkillActivityHistory(home).scan());
        scanSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["scan_s"] = scanSeconds;
    state.counters["cat_s"] = catSeconds;
}
BENCHMARK(BM_HostileLine)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
