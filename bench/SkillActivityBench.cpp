// The skill activity scan against plain reading, warm cache: the agents' logs of the synthetic home
// (Claude transcripts and Codex rollouts) at half, one and two gibibytes, all of them and each
// agent's alone, each scan paired with `cat` of the same files to /dev/null; a home of agent logs in
// the five agents' shapes (skill use in about 1% of lines); and a hostile 8 MB line of path
// components timed against reading it.
#include "bench/ScratchFolder.h"
#include "bench/SyntheticHome.h"

#include "ContextCore/Analysis/SkillActivityHistory.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace ContextCore;

namespace {

// Wall time of one call of `work`, on the steady clock, so a change of the system's time during
// the run cannot skew the figure.
double seconds(auto&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One scan of `home` in a child process: its time and the child's peak resident memory, so the
// figure is the scan's and not what the benchmark wrote before. An idle child, which scans nothing,
// gives what the child starts with.
struct ChildScan {
    double seconds = 0;
    double peakMiB = 0;
    // Kept as a double because it comes through the pipe in the same two-element array as the
    // time.
    double observations = 0;
};

// The child sends its time and count through a pipe, and the parent takes the peak memory from the
// child's exit record. The child leaves with `_exit`, so it runs none of the exit handlers and
// flushes none of the buffers it copied from the parent. Any failure on either side ends the whole
// benchmark, so no partial figure is reported.
ChildScan scanInChild(const fs::path& home, bool idle = false)
{
    int pipe[2];
    if (::pipe(pipe) != 0)
        std::abort();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe[0]);
        // Stays at zero for an idle child, which still writes it, so the parent follows the same
        // path in both cases.
        double result[2] = {0, 0};
        if (!idle)
            result[0] = seconds(
                [&] { result[1] = static_cast<double>(SkillActivityHistory(home).scan().observations.size()); });
        // Sixteen bytes go into an empty pipe in one write. Anything less turns into exit status
        // 1, which the parent treats as a failure.
        const bool written = ::write(pipe[1], result, sizeof result) == static_cast<ssize_t>(sizeof result);
        ::_exit(written ? 0 : 1);
    }
    ::close(pipe[1]);
    // The parent has just closed its own write end. Otherwise a child that died before writing
    // would leave the read below waiting for ever instead of returning zero bytes.
    double result[2] = {0, 0};
    // A failed fork gives -1: the read is then skipped and the abort below follows.
    const bool read = child > 0 && ::read(pipe[0], result, sizeof result) == static_cast<ssize_t>(sizeof result);
    ::close(pipe[0]);
    int status = 0;
    struct rusage usage { };
    // `wait4` gives the usage of this one child. `getrusage` with RUSAGE_CHILDREN would give the
    // largest of all children waited for so far, the `cat` runs among them.
    if (!read || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::abort();
    // Linux counts `ru_maxrss` in KiB: 204,800 becomes 200 MiB.
    return {result[0], static_cast<double>(usage.ru_maxrss) / 1024.0, result[1]};
}

// The time takes in the start of the shell and of the programs it runs, not the reading alone. A
// non-zero exit status aborts, so a `cat` that missed a file is never used for comparison.
double catSeconds(const std::string& command)
{
    return seconds([&] {
        if (std::system(command.c_str()) != 0)
            std::abort();
    });
}

// The values travel as the second benchmark argument, cast to an integer at registration and back
// at the start of the run.
enum class Agents { all, claude, codex };

// The synthetic home's logs at `mebibytes`, scanned with every agent's folder or one agent's alone
// (the other's folder removed), paired with `cat` of the log files the scan reads. Three rounds of
// `cat` then scan; the fastest of each is kept, so a busy moment of the machine weighs on neither.
void BM_SyntheticLogsAgainstCat(benchmark::State& state)
{
    const auto agents = static_cast<Agents>(state.range(1));
    const Ferrowind::Bench::ScratchFolder folder("skill-activity-logs");
    const fs::path& home = folder.path();
    Ferrowind::Bench::SyntheticHomeSize size;
    // The number of projects stays that of the large home at each size, so only the volume of the
    // logs grows between runs.
    size.projects = Ferrowind::Bench::SyntheticHomeSize::large().projects;
    // From mebibytes to bytes: 512 becomes 536,870,912.
    size.logBytes = static_cast<std::uint64_t>(state.range(0)) << 20;
    Ferrowind::Bench::writeSyntheticHome(home, 42, size);
    // The other agent's logs are removed after the whole home is written, so a run for one agent
    // reads less than the size asked for. `bytes` is therefore counted below from the files that
    // remain.
    if (agents == Agents::claude)
        fs::remove_all(home / ".codex/sessions");
    else if (agents == Agents::codex)
        fs::remove_all(home / ".claude/projects");
    // `find` from the agents' folders only: the rest of the home is no part of either side.
    std::uint64_t bytes = 0;
    // Quoted paths, each led by a space, so the list can follow `find` directly in the command.
    std::string folders;
    for (const auto* agentFolder : {".claude/projects", ".codex/sessions"}) {
        // A removed folder must be left out: the directory iterator would throw on it, and `find`
        // would exit with an error, which aborts in `catSeconds`.
        if (!fs::exists(home / agentFolder))
            continue;
        folders += fmt::format(" '{}'", (home / agentFolder).native());
        for (const auto& entry : fs::recursive_directory_iterator(home / agentFolder))
            if (entry.is_regular_file() && entry.path().extension() == ".jsonl")
                bytes += entry.file_size();
    }
    // The doubled braces come out of the formatting as `{}`. The `+` hands many files to each
    // `cat`, so starting processes adds little to the time.
    const auto catCommand = fmt::format("find{} -type f -name '*.jsonl' -exec cat {{}} + > /dev/null", folders);
    catSeconds(catCommand); // warm the cache
    // Higher than any real run, so the first round replaces both starting values.
    double catBest = 1e9;
    ChildScan scanBest {1e9, 0, 0};
    // The highest peak of all rounds, kept apart from `scanBest`, because the fastest scan need
    // not be the one that used the most memory.
    double peak = 0;
    for (auto _ : state) {
        for (int round = 0; round < 3; ++round) {
            catBest = std::min(catBest, catSeconds(catCommand));
            const auto scan = scanInChild(home);
            peak = std::max(peak, scan.peakMiB);
            // The whole result is taken, so the observation count comes from the same run as the
            // time.
            if (scan.seconds < scanBest.seconds)
                scanBest = scan;
        }
    }
    // Reports the fastest scan instead of the length of the loop, which also holds the `cat` runs.
    // It is set once after the loop, which fits the single iteration registered below: the library
    // divides the manual time by the iteration count.
    state.SetIterationTime(scanBest.seconds);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
    state.SetLabel(agents == Agents::all ? "all agents" : agents == Agents::claude ? "Claude" : "Codex");
    state.counters["log_MiB"] = static_cast<double>(bytes) / (1 << 20);
    state.counters["scan_s"] = scanBest.seconds;
    state.counters["cat_s"] = catBest;
    // Above 1 the scan is faster: `cat` in 0.5 s against a scan in 0.25 s gives 2.
    state.counters["speed_vs_cat"] = catBest / scanBest.seconds;
    state.counters["scan_peak_MiB"] = peak;
    // The forked child starts with memory it shares with the parent, so the scan's own share is
    // read as the difference between the two peaks.
    state.counters["idle_child_peak_MiB"] = scanInChild(home, true).peakMiB;
    state.counters["observations"] = scanBest.observations;
}
// Three sizes by three choices of agents make nine runs, each writing its own home.
BENCHMARK(BM_SyntheticLogsAgainstCat)
    ->ArgsProduct({{512, 1024, 2048},
        {static_cast<long>(Agents::all), static_cast<long>(Agents::claude), static_cast<long>(Agents::codex)}})
    ->ArgNames({"MiB", "agents"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The high-water mark of this whole process since its start. It never falls, so it also holds what
// writing the home and any earlier benchmark needed, unlike the figure from `scanInChild`.
double peakResidentMiB()
{
    struct rusage usage { };
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Writes whole lines until `bytes` is reached, so the file may run over by less than one line. The
// return value is the real size, which the caller adds up.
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
    // Makes up most of each line, so a file holds around 20,000 lines and about 200 skill uses.
    const std::string filler(700, 'w');
    // A total of 1,024 MiB gives 64 files, 16 for each agent.
    const std::uint64_t perFile = 16u << 20;
    std::uint64_t written = 0;
    // The total is tested only between files, so the home ends on a full file and can exceed
    // `total` by up to about one file.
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

// Scans in this process, not in a child, and times `cat` once after the loop. By then both sides
// find the files in the cache.
void BM_ScanAgainstCat(benchmark::State& state)
{
    const Ferrowind::Bench::ScratchFolder folder("skill-activity-bench");
    const fs::path& home = folder.path();
    const auto bytes = writeHome(home, static_cast<std::uint64_t>(state.range(0)) << 20);
    const auto catCommand = fmt::format("find '{}' -type f -exec cat {{}} + > /dev/null", home.native());
    if (std::system(catCommand.c_str()) != 0) // warm the cache
        std::abort();
    // Overwritten in each iteration, so the counters below would show the last one; a single
    // iteration is registered.
    double scanSeconds = 0;
    std::size_t observations = 0;
    for (auto _ : state) {
        // Timed here as well as by the library, because the ratio to `cat` is worked out inside
        // this function.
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

// One line with a single very long path, which shows whether the scan's time stays in proportion
// to the length of a path.
void BM_HostileLine(benchmark::State& state)
{
    const Ferrowind::Bench::ScratchFolder folder("skill-activity-hostile");
    const fs::path& home = folder.path();
    std::string line = R"({"type":"response_item","payload":{"type":"function_call","arguments":")";
    // Each step adds one component of two bytes, so the path has just under four million
    // components and the line stays below 8 MB.
    while (line.size() < 7'900'000)
        line += "/a";
    // Only the very end shows that the path names a skill file. The rest closes the string and
    // both objects, so the line is complete JSON.
    line += "/SKILL.md\"}}\n";
    const auto path = home / ".codex/sessions/h.jsonl";
    fs::create_directories(path.parent_path());
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before `cat` opens it.
    std::ofstream(path, std::ios::binary) << line;
    const auto catCommand = fmt::format("cat '{}' > /dev/null", path.native());
    const auto catStart = std::chrono::steady_clock::now();
    if (std::system(catCommand.c_str()) != 0)
        std::abort();
    const double catSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - catStart).count();
    double scanSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // Keeps the compiler from dropping a scan whose result is not used.
        benchmark::DoNotOptimize(SkillActivityHistory(home).scan());
        scanSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["scan_s"] = scanSeconds;
    state.counters["cat_s"] = catSeconds;
}
BENCHMARK(BM_HostileLine)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
