// Skill redundancy analysis over the 5,000 skills of the large synthetic home as the catalog
// resolves them, and over 5,000 records whose descriptions share boilerplate terms, each held by
// 2 to 80 records. The floor is one pass lower-casing and splitting every description.
#include "bench/HeapCount.h"
#include "bench/ScratchFolder.h"
#include "bench/SyntheticHome.h"

#include "ContextCore/Analysis/SkillRedundancyAnalyzer.h"
#include "ContextCore/Discovery/AIContextDiscovery.h"
#include "ContextCore/Skills/SkillPolicyResolver.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace ContextCore;

namespace {

std::vector<SkillRecord> syntheticHomeRecords()
{
    const Ferrowind::Bench::ScratchFolder scratch;
    const fs::path home = scratch / "home";
    // No logs are written, as the records come from the skills alone.
    const Ferrowind::Bench::SyntheticHomeSize size {.projects = 200,
        .nestedFoldersPerProject = 1,
        .filesPerNestedFolder = 1,
        .skills = 5000,
        .pluginSkills = 600,
        .logBytes = 0};
    Ferrowind::Bench::writeSyntheticHome(home, 11, size);
    AIContextDiscovery::Configuration configuration(home);
    // Well above the 5,600 skills asked for, so the limit does not cut the list short.
    configuration.limits.maximumItems = 50'000;
    const auto report = AIContextDiscovery::discover(configuration);
    if (!report)
        std::abort();
    return SkillPolicyResolver::resolve(*report).records;
}

// 5,000 differently named records exposed to Codex: every description holds the same boilerplate
// (held by all, so it makes no pairs) and eight topic terms drawn from 1,000, each held by about 40.
std::vector<SkillRecord> boilerplateRecords()
{
    // A fixed seed, so each run analyzes the same records and the times can be compared.
    std::mt19937_64 random(7);
    // Both bounds are included, which gives 1,000 topics. Eight draws for each of 5,000 records
    // make 40,000, or about 40 records to a topic.
    std::uniform_int_distribution<int> topic(0, 999);
    std::vector<SkillRecord> records;
    for (int index = 0; index < 5000; ++index) {
        SkillRecord record;
        record.id = fmt::format("/home/u/.codex/skills/skill-{:04}/SKILL.md", index);
        record.name = fmt::format("skill-{:04}", index);
        record.description = "Use this skill when the user asks to review, summarise and publish team documents "
                             "following the house style guide.";
        // The draws are independent, so a record can get the same topic twice and then has fewer
        // than eight different ones.
        for (int term = 0; term < 8; ++term)
            record.description += fmt::format(" topic{:03}", topic(random));
        // The index as 64 hexadecimal digits, so 255 ends in `ff`. It differs for each record, so
        // no two share a fingerprint.
        record.contentFingerprint = fmt::format("{:064x}", index);
        record.logicalBytes = 1000;
        // Without an exposed runtime, `candidatePairs` would leave the record out.
        record.policies.push_back({.runtime = AgentRuntime::codex, .isExplicit = true, .isExposed = true});
        records.push_back(std::move(record));
    }
    return records;
}

// Pairs of records worth testing: sharing a term held by 2 to 80 records, both with five terms or
// more and exposed somewhere, as the analyzer's search forms them.
double candidatePairs(const std::vector<SkillRecord>& records)
{
    // From each term to the positions of the records that hold it. Records are visited in order,
    // so each list is ascending.
    std::unordered_map<std::string, std::vector<std::uint32_t>> postings;
    std::vector<bool> eligible;
    for (std::uint32_t position = 0; position < records.size(); ++position) {
        const auto terms = SkillRedundancyAnalyzer::purposeTerms(records[position].description);
        // A record that is not eligible still enters the lists below, so it counts towards a
        // term's limit of 80 though it forms no pair.
        eligible.push_back(terms.size() >= 5 && !records[position].exposedRuntimes().empty());
        for (const auto& term : terms)
            postings[term].push_back(position);
    }
    // A set, because two records that share several terms meet once for each term but must count
    // as one pair.
    std::unordered_set<std::uint64_t> pairs;
    for (const auto& [term, list] : postings) {
        // A term held by one record makes no pair. The upper limit keeps the work small: 80
        // records make 3,160 pairs, while a boilerplate word held by all 5,000 would make
        // 12,497,500.
        if (list.size() < 2 || list.size() > 80)
            continue;
        for (std::size_t first = 0; first < list.size(); ++first) {
            for (std::size_t second = first + 1; second < list.size(); ++second) {
                // The smaller position goes in the upper half, so a pair has one key whichever
                // term brings it up: positions 3 and 7 give 3 shifted by 32 bits, plus 7. The
                // position is widened first, as a 32-bit value cannot be shifted by 32.
                if (eligible[list[first]] && eligible[list[second]])
                    pairs.insert((std::uint64_t {list[first]} << 32U) | list[second]);
            }
        }
    }
    return static_cast<double>(pairs.size());
}

// Measures memory in one run of its own, then time in the loop, so reading the heap figures is no
// part of the timed work.
void analyzeBenchmark(benchmark::State& state, const std::vector<SkillRecord>& records)
{
    // What is live now, the records included, is subtracted later, so the peak shows only what the
    // analysis adds.
    const std::int64_t baseline = Ferrowind::Bench::HeapCount::live();
    Ferrowind::Bench::HeapCount::resetPeak(baseline);
    {
        // The inner scope frees this result before the timed loop starts. It was alive during the
        // run, so the peak includes it.
        const auto once = SkillRedundancyAnalyzer::analyze(records);
        benchmark::DoNotOptimize(once.findings.data());
    }
    const std::int64_t peak = Ferrowind::Bench::HeapCount::peak() - baseline;

    // Lives outside the loop so the last result can fill the counters. Each assignment also frees
    // the previous result, and that is part of the time.
    SkillRedundancySummary summary;
    for (auto _ : state) {
        summary = SkillRedundancyAnalyzer::analyze(records);
        benchmark::DoNotOptimize(summary.findings.data());
    }
    state.counters["records"] = static_cast<double>(records.size());
    state.counters["findings"] = static_cast<double>(summary.findings.size());
    state.counters["exact"] = summary.exactCopyCount();
    state.counters["drift"] = summary.versionDriftCount();
    state.counters["overlap"] = summary.semanticOverlapCount();
    // Worked out after the loop, so this search adds nothing to the time.
    state.counters["candidatePairs"] = candidatePairs(records);
    state.counters["peakHeapKiB"] = static_cast<double>(peak) / 1024.0;
}

// One pass over every description: lower-case and split into pieces, nothing more.
void floorBenchmark(benchmark::State& state, const std::vector<SkillRecord>& records)
{
    // Kept across records and iterations: clearing it leaves its capacity, so the floor does not
    // pay for growing it each time.
    std::vector<std::string> pieces;
    for (auto _ : state) {
        std::size_t total = 0;
        for (const auto& record : records) {
            pieces.clear();
            std::string piece;
            for (const char c : record.description) {
                // `isalnum` and `tolower` are undefined for negative values, which a plain `char`
                // can hold for bytes above 0x7F.
                const auto byte = static_cast<unsigned char>(c);
                // Bytes from 0x80 up belong to multi-byte UTF-8 characters and are kept, so a word
                // with an accented letter stays in one piece.
                if (std::isalnum(byte) || byte >= 0x80) {
                    piece.push_back(static_cast<char>(std::tolower(byte)));
                } else if (!piece.empty()) {
                    pieces.push_back(std::move(piece));
                    // A moved-from string holds an unspecified value, so it is emptied before the
                    // next piece starts.
                    piece.clear();
                }
            }
            // A description that ends in a letter or digit has no separator after its last piece,
            // so that piece is added here.
            if (!piece.empty())
                pieces.push_back(std::move(piece));
            total += pieces.size();
        }
        benchmark::DoNotOptimize(total);
    }
}

// Made on the first call and kept. The call is an argument of the benchmark function, so building
// the records ends before any timed loop begins.
const std::vector<SkillRecord>& homeRecords()
{
    static const std::vector<SkillRecord> records = syntheticHomeRecords();
    return records;
}

// Also made on first use, so a run filtered to the synthetic home never builds these records.
const std::vector<SkillRecord>& sharedTermRecords()
{
    static const std::vector<SkillRecord> records = boilerplateRecords();
    return records;
}

void BM_AnalyzeSyntheticHome(benchmark::State& state)
{
    analyzeBenchmark(state, homeRecords());
}
void BM_FloorSyntheticHome(benchmark::State& state)
{
    floorBenchmark(state, homeRecords());
}
void BM_AnalyzeBoilerplate(benchmark::State& state)
{
    analyzeBenchmark(state, sharedTermRecords());
}
void BM_FloorBoilerplate(benchmark::State& state)
{
    floorBenchmark(state, sharedTermRecords());
}
// Each analysis is registered beside the floor over the same records, so the two times can be
// compared directly.
BENCHMARK(BM_AnalyzeSyntheticHome)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorSyntheticHome)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnalyzeBoilerplate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorBoilerplate)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
