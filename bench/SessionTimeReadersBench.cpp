// The session-time readers against `cat` on realistic large files (tool calls with their results,
// one line in twenty a megabyte-sized tool output), warm cache, one run each; and the memory bound of
// a transcript whose one line is a gigabyte long.
#include "ContextCore/SessionTime/ClaudePromptHistoryReader.h"
#include "ContextCore/SessionTime/ClaudeSessionTimeReader.h"
#include "ContextCore/SessionTime/CodexSessionTimeReader.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace ContextCore;

namespace {

constexpr std::uint64_t mebibyte = std::uint64_t {1} << 20;
// A floor, not an exact size: the writers stop after the line that crosses it, so one large tool
// output can carry a file several megabytes past 200,000,000 bytes.
constexpr std::uint64_t targetBytes = 200 * 1000 * 1000;

// /dev/shm is held in memory on Linux, so neither cat nor a reader waits for a disk there. The
// process id keeps two runs at the same time apart; within one run the comparisons share the
// folder and remove it one after another.
fs::path scratchFolder()
{
    const fs::path folder = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    return folder / fmt::format("ferrowind-session-bench-{}", ::getpid());
}

// Seconds after a fixed start, as UTC text with constant milliseconds: iso(0) gives
// 2025-03-01T10:20:30.123Z and iso(3) the same with 33 seconds. No real clock is read, so the
// files do not change between runs.
std::string iso(std::uint64_t second)
{
    const std::uint64_t t = 1'740'824'430 + second;
    const std::time_t time = static_cast<std::time_t>(t);
    std::tm calendar {};
    ::gmtime_r(&time, &calendar);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.123Z", calendar.tm_year + 1900, calendar.tm_mon + 1,
        calendar.tm_mday, calendar.tm_hour, calendar.tm_min, calendar.tm_sec);
}

// Tool output as a JSON string body: log lines with escapes, `bytes` long.
std::string output(std::mt19937_64& random, std::uint64_t bytes)
{
    // The doubled backslashes put the JSON escapes themselves in the file, as a backslash and an
    // n, so a tool output stays on one line of JSONL. Each piece must end in that escape, because
    // the trimming below stops at an n.
    static const std::string_view pieces[]
        = {"PASS src/app.test.ts (12 ms)\\n", "  \\u2713 renders \\\"home\\\"\\n", "warning: unused variable `x`\\n",
            "\\tat Object.<anonymous> (/home/me/app/src/a.ts:10:5)\\n", "Compiling crate v0.1.0 (/home/me/app)\\n"};
    // Whole pieces are appended, so the text can pass `bytes` by up to a piece less one character.
    // The longest piece has 54, so 64 spare bytes spare even the largest output a reallocation.
    std::string text;
    text.reserve(bytes + 64);
    while (text.size() < bytes)
        text += pieces[random() % std::size(pieces)];
    // Never end inside an escape.
    while (!text.empty() && text.size() > bytes && text.back() != 'n')
        text.pop_back();
    return text;
}

// The remainder 18 must be one the callers reach: in both transcripts tool results sit on lines
// with line % 4 == 2, and 18 % 4 is 2. Twenty lines average about 4.7 MB, nearly all of it in one
// output, so a file holds some forty large outputs.
std::uint64_t outputSize(std::mt19937_64& random, std::uint64_t line)
{
    // Every fifth tool output, one line in twenty, carries 1-8 MB; the rest a few hundred bytes.
    if (line % 20 == 18)
        return mebibyte + random() % (7 * mebibyte);
    return 200 + random() % 800;
}

// Repeats a turn of four lines, three seconds apart: a prompt, a tool call, its result and a
// closing answer.
fs::path writeClaude(const fs::path& folder)
{
    const fs::path path = folder / "claude.jsonl";
    std::ofstream out(path, std::ios::binary);
    // The seed is fixed and the standard defines this generator's sequence, so every run measures
    // the same bytes.
    std::mt19937_64 random(7);
    std::uint64_t written = 0;
    std::uint64_t line = 0;
    std::uint64_t second = 0;
    // Captures by reference, so each call sees the current line and second. It returns the fields
    // without the outer braces; the caller adds those and the message.
    const auto common = [&](std::string_view type) {
        return fmt::format(R"("parentUuid":"p{}","isSidechain":false,"userType":"external","cwd":"/home/me/app",)"
                           R"("sessionId":"9f0c","version":"2.0.1","entrypoint":"cli","type":"{}","uuid":"u{}",)"
                           R"("timestamp":"{}")",
            line, type, line, iso(second));
    };
    while (written < targetBytes) {
        std::string text;
        switch (line % 4) {
        case 0:
            text
                = fmt::format(R"({{{},"message":{{"role":"user","content":"Please run the tests and fix failures"}}}})",
                    common("user"));
            break;
        case 1:
            text = fmt::format(
                R"({{{},"message":{{"role":"assistant","content":[{{"type":"text","text":"Running them."}},)"
                R"({{"type":"tool_use","id":"toolu_{}","name":"Bash","input":{{"command":"npm test","description":"tests"}}}}],"stop_reason":"tool_use"}}}})",
                common("assistant"), line);
            break;
        case 2:
            text = fmt::format(
                R"({{{},"message":{{"role":"user","content":[{{"tool_use_id":"toolu_{}","type":"tool_result","content":"{}","is_error":false}}]}},"toolUseResult":{{"stdout":"","stderr":""}}}})",
                common("user"), line - 1, output(random, outputSize(random, line)));
            break;
        default:
            text = fmt::format(
                R"({{{},"message":{{"role":"assistant","content":[{{"type":"text","text":"All tests pass now."}}],"stop_reason":"end_turn"}}}})",
                common("assistant"));
            break;
        }
        text += '\n';
        out << text;
        written += text.size();
        ++line;
        second += 3;
    }
    // The stream is closed, and so flushed, as the function returns; the caller can then read the
    // whole file.
    return path;
}

fs::path writeCodex(const fs::path& folder)
{
    const fs::path path = folder / "codex.jsonl";
    std::ofstream out(path, std::ios::binary);
    std::mt19937_64 random(11);
    // The session header comes first and once. It is not counted in `written`, and the turns start
    // one second after it.
    out << fmt::format(R"({{"timestamp":"{}","type":"session_meta","payload":{{"id":"c-1","timestamp":"{}",)"
                       R"("cwd":"/home/me/app","originator":"codex-tui","source":"cli","cli_version":"0.50.0"}}}})"
                       "\n",
        iso(0), iso(0));
    std::uint64_t written = 0;
    std::uint64_t line = 0;
    std::uint64_t second = 1;
    while (written < targetBytes) {
        std::string text;
        const std::uint64_t turn = line / 4;
        switch (line % 4) {
        case 0:
            text = fmt::format(
                R"({{"timestamp":"{}","type":"event_msg","payload":{{"type":"task_started","turn_id":"t{}","turn_attribution":{{"turn_trigger":"user"}}}}}})",
                iso(second), turn);
            break;
        case 1:
            // The arguments are JSON inside a JSON string, so the raw literal keeps its
            // backslashes, while each doubled brace comes out as one.
            text = fmt::format(
                R"({{"timestamp":"{}","type":"response_item","payload":{{"type":"function_call","name":"exec_command","arguments":"{{\"cmd\":\"npm test\"}}","call_id":"call_{}"}}}})",
                iso(second), turn);
            break;
        case 2:
            text = fmt::format(
                R"({{"timestamp":"{}","type":"response_item","payload":{{"type":"function_call_output","call_id":"call_{}","output":"{}"}}}})",
                iso(second), turn, output(random, outputSize(random, line)));
            break;
        default:
            text = fmt::format(
                R"({{"timestamp":"{}","type":"event_msg","payload":{{"type":"task_complete","turn_id":"t{}"}}}})",
                iso(second), turn);
            break;
        }
        text += '\n';
        out << text;
        written += text.size();
        ++line;
        second += 3;
    }
    return path;
}

fs::path writeHistory(const fs::path& folder)
{
    const fs::path path = folder / "history.jsonl";
    std::ofstream out(path, std::ios::binary);
    std::mt19937_64 random(13);
    std::uint64_t written = 0;
    for (std::uint64_t line = 0; written < targetBytes; ++line) {
        // Here every line is a prompt, at half the tool output size: 100 to 499 bytes, or from
        // half a MiB to under 4 MiB for one line in twenty. Times are numbers in milliseconds, a
        // second apart. Forty lines in a row share a session, while the project changes with each
        // line and repeats after fifty.
        const std::string text = fmt::format(
            R"({{"display":"{}","pastedContents":{{}},"timestamp":{},"project":"/home/me/p{}","sessionId":"s{}"}})"
            "\n",
            output(random, outputSize(random, line) / 2), 1'740'824'430'000 + line * 1000, line % 50, line / 40);
        out << text;
        written += text.size();
    }
    return path;
}

double seconds(auto&& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The time includes starting a shell and cat. The path goes between single quotes, so it must not
// contain one. A failed cat aborts, as its short time would pass for a fast one.
double catSeconds(const fs::path& path)
{
    const std::string command = fmt::format("cat '{}' >/dev/null", path.string());
    return seconds([&] {
        if (std::system(command.c_str()) != 0)
            std::abort();
    });
}

void report(benchmark::State& state, const fs::path& path, double readerSeconds, double catTime)
{
    const double bytes = static_cast<double>(fs::file_size(path));
    // Counts only because the benchmarks are registered with UseManualTime.
    state.SetIterationTime(readerSeconds);
    state.counters["file_MB"] = bytes / 1e6;
    state.counters["reader_MBps"] = bytes / 1e6 / readerSeconds;
    state.counters["cat_MBps"] = bytes / 1e6 / catTime;
    // Above 1 the reader is faster than cat: 0.05 s for cat and 0.2 s for the reader give 0.25.
    state.counters["ratio_to_cat"] = catTime / readerSeconds;
}

// Writing the file and both cat runs come before the loop, so only `read` is timed. `read` must
// consume its result itself, since `seconds` drops it.
template <class Write, class Read> void compareWithCat(benchmark::State& state, Write write, Read read)
{
    const fs::path folder = scratchFolder();
    fs::create_directories(folder);
    const fs::path path = write(folder);
    catSeconds(path); // warm the cache
    const double catTime = catSeconds(path);
    for (auto _ : state) {
        const double readerTime = seconds([&] { read(path); });
        report(state, path, readerTime, catTime);
    }
    fs::remove_all(folder);
}

void BM_ClaudeReaderVersusCat(benchmark::State& state)
{
    compareWithCat(state, writeClaude, [](const fs::path& path) {
        ClaudeSessionTimeReader reader {path, false, {}, std::nullopt};
        const auto result = reader.read();
        // A reader that gives up early would look fast, so a missing result or timeline ends the
        // program instead of being reported.
        if (!result || !result->timeline)
            std::abort();
        benchmark::DoNotOptimize(result->timeline->intervals.size());
    });
}
// One iteration, since the counters are overwritten in each and would show only the last.
BENCHMARK(BM_ClaudeReaderVersusCat)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CodexReaderVersusCat(benchmark::State& state)
{
    compareWithCat(state, writeCodex, [](const fs::path& path) {
        CodexSessionTimeReader reader {path, {}};
        const auto result = reader.read();
        if (!result || !result->timeline)
            std::abort();
        benchmark::DoNotOptimize(result->timeline->intervals.size());
    });
}
BENCHMARK(BM_CodexReaderVersusCat)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_HistoryReaderVersusCat(benchmark::State& state)
{
    compareWithCat(state, writeHistory, [](const fs::path& path) {
        const auto result = ClaudePromptHistoryReader::read(path, {});
        if (!result || result->empty())
            std::abort();
        benchmark::DoNotOptimize(result->size());
    });
}
BENCHMARK(BM_HistoryReaderVersusCat)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The peak resident size, in MiB, of a child that reads `path` with the default 64,000,000-byte limit.
double childPeakMiB(const fs::path& path)
{
    // A process's peak never goes down, so each file needs a child of its own. The child also
    // starts with the parent's pages, which is why the peak for an empty file serves as the
    // baseline.
    const pid_t child = ::fork();
    // Leaving through _exit skips the exit handlers and the output buffers copied from the parent,
    // which would otherwise be written twice.
    if (child == 0) {
        ClaudeSessionTimeReader reader {path, false, {}, std::nullopt};
        const auto result = reader.read();
        ::_exit(result ? 0 : 1);
    }
    int status = 0;
    struct rusage usage { };
    // wait4 gives the usage of this one child; RUSAGE_CHILDREN would give the largest of all
    // children so far. A failed fork is tested first, because waiting for -1 means any child.
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::abort();
    // Linux counts ru_maxrss in KiB, so 51200 becomes 50 MiB.
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Beside the program, sparse: a gigabyte of zero bytes takes no room on disk or in memory.
void BM_GigabyteLineMemory(benchmark::State& state)
{
    // The program's own folder must be writable, and its file system must support sparse files.
    const fs::path folder = fs::read_symlink("/proc/self/exe").parent_path();
    const fs::path empty = folder / "session-bench-empty.jsonl";
    const fs::path huge = folder / "session-bench-gigabyte.jsonl";
    std::ofstream(empty, std::ios::binary).flush();
    {
        const int descriptor = ::open(huge.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // The head opens a string that the tail closes at offset 1,000,000,000. The seek between
        // them leaves the hole, which reads as zero bytes, so the first line is 1,000,000,003
        // bytes long and a short one follows it.
        const std::string head = R"({"type":"user","message":{"content":")";
        const std::string tail = "\"}}\n{\"type\":\"after\"}\n";
        if (descriptor < 0 || ::write(descriptor, head.data(), head.size()) != static_cast<ssize_t>(head.size())
            || ::lseek(descriptor, static_cast<off_t>(1000 * 1000 * 1000), SEEK_SET) < 0
            || ::write(descriptor, tail.data(), tail.size()) != static_cast<ssize_t>(tail.size()))
            std::abort();
        ::close(descriptor);
    }
    // Holds just the short line that ends the huge file, to show what reading any line at all
    // costs above the empty file.
    const fs::path small = folder / "session-bench-small.jsonl";
    std::ofstream(small, std::ios::binary) << "{\"type\":\"after\"}\n";
    double baseline = 0;
    double peak = 0;
    double smallPeak = 0;
    for (auto _ : state) {
        baseline = childPeakMiB(empty);
        smallPeak = childPeakMiB(small);
        peak = childPeakMiB(huge);
    }
    fs::remove(empty);
    fs::remove(small);
    fs::remove(huge);
    state.counters["empty_peak_MiB"] = baseline;
    state.counters["gigabyte_peak_MiB"] = peak;
    state.counters["one_short_line_peak_MiB"] = smallPeak;
    // From MiB to decimal megabytes, to compare with the reader's limit: 61.04 MiB above the
    // baseline is 64 MB.
    state.counters["above_empty_MB"] = (peak - baseline) * 1.048576;
}
BENCHMARK(BM_GigabyteLineMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
