// The line reader's memory bound and throughput. A gigabyte on one line must be read with resident
// memory far below the file's size; the JSON-lines reader must keep up with large transcripts.
#include "ContextCore/Support/JSONLinesReader.h"
#include "ContextCore/Support/LineReader.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace ContextCore;

namespace {

constexpr std::uint64_t gigabyte = std::uint64_t {1} << 30;
// The long line is 1,024 times this limit, so a reader that buffered it whole would stand out
// clearly in the resident size.
constexpr std::size_t mebibyte = std::size_t {1} << 20;

// This is the highest value since the process started and never falls, so a benchmark that runs
// later would also report the peak of those before it.
double peakResidentMiB()
{
    struct rusage usage { };
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // kibibytes on Linux
}

// Beside the program in the build folder, on disk: a gigabyte in /dev/shm would take that much RAM.
fs::path scratchFile(const char* name)
{
    return fs::read_symlink("/proc/self/exe").parent_path() / name;
}

// A short write counts as a failure just like an error: the benchmarks rely on files of exact
// content, so the program stops instead of measuring a truncated one.
void writeAll(int descriptor, const std::string& text)
{
    if (::write(descriptor, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        std::abort();
}

// One line of a gigabyte (a sparse run of zero bytes after a JSON prefix), then a short line.
fs::path writeGigabyteLine()
{
    // The file name is fixed, and an abort skips the removal at the end, so truncating clears
    // whatever an earlier run left behind.
    const auto path = scratchFile("line-reader-gigabyte.jsonl");
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor < 0)
        std::abort();
    writeAll(descriptor, "{\"text\":\"");
    // The offset counts from the start of the file, so the prefix is part of the gigabyte. The
    // skipped range reads as zero bytes without having been written. With the closing quote and
    // brace the first line is 2^30 + 2 bytes long.
    if (::lseek(descriptor, static_cast<off_t>(gigabyte), SEEK_SET) < 0)
        std::abort();
    writeAll(descriptor, "\"}\n{\"type\":\"after\"}\n");
    ::close(descriptor);
    return path;
}

void BM_GigabyteSingleLineWithMebibyteLimit(benchmark::State& state)
{
    const auto path = writeGigabyteLine();
    // Taken after the file is written and before the first read, so the gap to the later peak
    // belongs to the reading.
    const double before = peakResidentMiB();
    LineReadSummary summary;
    for (auto _ : state) {
        auto result = LineReader::read(path, {.maximumLineLength = mebibyte},
            [](const Line& line) { benchmark::DoNotOptimize(line.text.data()); });
        if (!result)
            std::abort();
        summary = *result;
    }
    fs::remove(path);
    // The summary holds the last pass only, so its bytes are multiplied by the number of
    // iterations to get the throughput.
    state.SetBytesProcessed(static_cast<std::int64_t>(summary.bytesRead) * state.iterations());
    state.counters["peak_rss_MiB"] = peakResidentMiB();
    state.counters["rss_before_MiB"] = before;
    state.counters["lines"] = static_cast<double>(summary.linesDelivered);
    state.counters["skipped"] = static_cast<double>(summary.linesSkippedTooLong);
    state.counters["file_MiB"] = static_cast<double>(summary.bytesRead) / static_cast<double>(mebibyte);
}
// First, so the peak resident size it reports is its own.
BENCHMARK(BM_GigabyteSingleLineWithMebibyteLimit)->Iterations(1)->Unit(benchmark::kMillisecond);

// About 256 MiB of transcript-like lines of about 1 KiB.
fs::path writeTranscript()
{
    const auto path = scratchFile("line-reader-transcript.jsonl");
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor < 0)
        std::abort();
    const std::string text(900, 'w');
    std::string block;
    // Each line is 1,000 to 1,004 bytes with its line break, depending on the digits of the two
    // numbers. Writing the 1,024 lines as one block, 256 times, gives 262,144 lines with only 256
    // write calls.
    for (int i = 0; i < 1024; ++i)
        block += "{\"type\":\"assistant\",\"uuid\":\"" + std::to_string(i)
            + "\",\"message\":{\"usage\":{\"input_tokens\":" + std::to_string(i % 97)
            + ",\"output_tokens\":12}},\"text\":\"" + text + "\"}\n";
    for (int i = 0; i < 256; ++i)
        writeAll(descriptor, block);
    ::close(descriptor);
    return path;
}

// Splits the transcript into lines and parses nothing. It is the base to hold
// BM_TranscriptUsageFields against, as that reads the same content and the difference is the cost
// of the JSON work.
void BM_TranscriptLines(benchmark::State& state)
{
    const auto path = writeTranscript();
    LineReadSummary summary;
    for (auto _ : state) {
        auto result = LineReader::read(path, {}, [](const Line& line) { benchmark::DoNotOptimize(line.text.data()); });
        if (!result)
            std::abort();
        summary = *result;
    }
    fs::remove(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(summary.bytesRead) * state.iterations());
    state.counters["lines"] = static_cast<double>(summary.linesDelivered);
}
BENCHMARK(BM_TranscriptLines)->Unit(benchmark::kMillisecond);

void BM_TranscriptUsageFields(benchmark::State& state)
{
    const auto path = writeTranscript();
    // One reader serves all iterations, so constructing it is not timed.
    JSONLinesReader reader;
    JSONLinesSummary summary;
    std::int64_t tokens = 0;
    for (auto _ : state) {
        // Reset on each pass, so the counter does not depend on how many iterations ran. With
        // every line accepted it is 12,285,696: the values i % 97 add up to 47,991 per block,
        // times 256 blocks.
        tokens = 0;
        auto result = reader.read(path, {}, [&](simdjson::ondemand::document& document, const Line&) {
            std::int64_t input = 0;
            // An error at any step of the lookup carries through to the final get, so this one
            // check covers a missing key as well as a value that is not an integer. Returning it
            // leaves the sum untouched and tells the reader about the line.
            if (auto error = document["message"]["usage"]["input_tokens"].get_int64().get(input))
                return error;
            tokens += input;
            return simdjson::SUCCESS;
        });
        if (!result)
            std::abort();
        summary = *result;
    }
    fs::remove(path);
    state.SetBytesProcessed(static_cast<std::int64_t>(summary.lines.bytesRead) * state.iterations());
    state.counters["accepted"] = static_cast<double>(summary.linesAccepted);
    state.counters["tokens"] = static_cast<double>(tokens);
}
BENCHMARK(BM_TranscriptUsageFields)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
