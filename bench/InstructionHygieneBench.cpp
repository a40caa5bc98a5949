// The instruction hygiene audit over the large synthetic home with every project it holds, against
// the floor of plain tools doing the same reading: `cat` of exactly the files the audit checked and
// `find` over the skill roots it walked. Warm cache, one run each.
#include "bench/HeapCount.h"
#include "bench/ScratchFolder.h"
#include "bench/SyntheticHome.h"

#include "ContextCore/Audits/InstructionHygieneAudit.h"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace ContextCore;

namespace {

struct Run {
    double seconds = 0;
    double maxResidentKiB = 0;
};

// Runs a command line through GNU time and measures its wall time and the largest resident set among
// its processes. Time starts it from a small process: a child forked from this one would count this
// process's pages in its high-water mark. Without GNU time only the wall time is measured.
Run measured(const fs::path& scratch, const std::string& command)
{
    const fs::path report = scratch / "time.out";
    const bool withTime = ::access("/usr/bin/time", X_OK) == 0;
    const std::string line = withTime ? fmt::format("/usr/bin/time -f %M -o {} sh -c '{}'", report.string(), command)
                                      : fmt::format("sh -c '{}'", command);
    const auto start = std::chrono::steady_clock::now();
    if (std::system(line.c_str()) != 0)
        std::abort();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    double kib = 0;
    if (withTime) {
        std::ifstream in(report);
        in >> kib;
    }
    return {elapsed.count(), kib};
}

std::vector<fs::path> projectFolders(const fs::path& home, int count)
{
    std::vector<fs::path> projects;
    for (int p = 0; p < count; ++p)
        projects.push_back(home / (p % 2 == 0 ? "Projects" : "Code") / fmt::format("app{:04}", p));
    return projects;
}

constexpr const char* auditOnlyVariable = "FERROWIND_HYGIENE_AUDIT_ONLY";

// The audit alone in a freshly started copy of this program, so its resident set is its own and
// compares with the tools' (a forked child would carry this process's pages).
Run auditInNewProcess(const fs::path& scratch, const fs::path& home, int projects)
{
    return measured(
        scratch, fmt::format("{}={}:{} exec /proc/{}/exe", auditOnlyVariable, projects, home.string(), ::getpid()));
}

bool isRegularFile(const std::string& path)
{
    struct stat status { };
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

void BM_InstructionHygieneLargeHome(benchmark::State& state)
{
    const Ferrowind::Bench::ScratchFolder folder;
    const fs::path& scratch = folder.path();
    const fs::path home = scratch / "home";
    // The audit reads no logs, so the large home is written without them.
    auto size = Ferrowind::Bench::SyntheticHomeSize::large();
    size.logBytes = 0;
    Ferrowind::Bench::writeSyntheticHome(home, 7, size);
    const auto projects = projectFolders(home, size.projects);

    // Warm the cache and learn what the audit reads.
    const auto warm = InstructionHygieneAudit::audit(home, projects, {});
    std::ofstream files(scratch / "files.list", std::ios::binary);
    std::ofstream roots(scratch / "roots.list", std::ios::binary);
    std::int64_t checkedFiles = 0;
    std::int64_t checkedBytes = 0;
    std::int64_t skillRoots = 0;
    for (const auto& row : warm.files) {
        if (row.status != ConfigurationFileCheck::Status::checked)
            continue;
        if (isRegularFile(row.path)) {
            files << row.path << '\0';
            ++checkedFiles;
            checkedBytes += static_cast<std::int64_t>(fs::file_size(row.path));
        } else {
            roots << row.path << '\0';
            ++skillRoots;
        }
    }
    files.close();
    roots.close();
    const std::string tools = fmt::format("xargs -0 cat < {0}/files.list > /dev/null; "
                                          "xargs -0 -I{{}} find {{}} < {0}/roots.list > /dev/null",
        scratch.string());
    // The same, also reading every SKILL.md under the roots, which the audit reads too.
    const std::string toolsWithSkills = tools
        + fmt::format("; xargs -0 -I{{}} find {{}} -name SKILL.md -print0 < {0}/roots.list | xargs -0 cat > /dev/null",
            scratch.string());
    (void)measured(scratch, tools);
    (void)measured(scratch, toolsWithSkills);

    const std::int64_t baseline = Ferrowind::Bench::HeapCount::live();
    Ferrowind::Bench::HeapCount::resetPeak(baseline);
    InstructionHygieneAudit::Result result;
    for (auto _ : state) {
        result = InstructionHygieneAudit::audit(home, projects, {});
        benchmark::DoNotOptimize(result.files.data());
    }
    const std::int64_t peak = Ferrowind::Bench::HeapCount::peak() - baseline;

    const auto child = auditInNewProcess(scratch, home, size.projects);
    // The same program auditing an empty home: what loading it costs before any reading.
    fs::create_directory(scratch / "empty");
    const auto idle = auditInNewProcess(scratch, scratch / "empty", 0);
    const auto floor = measured(scratch, tools);
    const auto floorWithSkills = measured(scratch, toolsWithSkills);

    state.counters["rows"] = static_cast<double>(result.files.size());
    state.counters["issues"] = static_cast<double>(result.issues.size());
    state.counters["catFiles"] = static_cast<double>(checkedFiles);
    state.counters["catKiB"] = static_cast<double>(checkedBytes) / 1024.0;
    state.counters["idleAuditMaxRssKiB"] = idle.maxResidentKiB;
    state.counters["skillRoots"] = static_cast<double>(skillRoots);
    state.counters["auditPeakHeapKiB"] = static_cast<double>(peak) / 1024.0;
    state.counters["auditChildSeconds"] = child.seconds;
    state.counters["auditChildMaxRssKiB"] = child.maxResidentKiB;
    state.counters["toolsSeconds"] = floor.seconds;
    state.counters["toolsMaxRssKiB"] = floor.maxResidentKiB;
    state.counters["toolsWithSkillsSeconds"] = floorWithSkills.seconds;
    state.counters["timeRatio"] = child.seconds / floor.seconds;
    state.counters["timeRatioWithSkills"] = child.seconds / floorWithSkills.seconds;
    state.counters["rssRatio"] = child.maxResidentKiB / floor.maxResidentKiB;
}
BENCHMARK(BM_InstructionHygieneLargeHome)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // "count:home": run one audit and exit, for the resident-set figure.
    if (const char* only = std::getenv(auditOnlyVariable)) {
        const std::string value(only);
        const auto colon = value.find(':');
        const fs::path home = value.substr(colon + 1);
        const auto result
            = InstructionHygieneAudit::audit(home, projectFolders(home, std::stoi(value.substr(0, colon))), {});
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
