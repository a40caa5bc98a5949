// Catalog resolution over a synthetic home with 5,000 skills spread across every agent's skill
// folders, the projects and the plugin caches (links and copies included).
#include "bench/SyntheticHome.h"

#include "ContextCore/Skills/SkillPolicyResolver.h"
#include "ContextCore/Support/PathUtilities.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace ContextCore;

namespace {

struct SkillRoot {
    fs::path folder;
    AIContextProvider provider;
    AIContextScope scope;
    std::string source;
    AIContextOrigin applicability = AIContextOrigin::conditional;
};

void collect(const SkillRoot& root, std::vector<AIContextItem>& items)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(root.folder, error)) {
        const fs::path file = entry.path() / "SKILL.md";
        struct stat status {};
        if (::stat(file.c_str(), &status) != 0)
            continue;
        AIContextItem item;
        item.id = item.path = file.string();
        if (entry.is_symlink())
            item.resolvedPath = canonicalPath(item.path);
        item.name = entry.path().filename().string();
        item.scope = root.scope;
        item.kind = AIContextKind::skill;
        item.provider = root.provider;
        item.source = root.source;
        item.logicalBytes = status.st_size;
        item.allocatedBytes = status.st_blocks * 512;
        item.modified = AIContextDate(std::chrono::duration<double>(static_cast<double>(status.st_mtim.tv_sec)));
        item.applicability = root.applicability;
        items.push_back(std::move(item));
    }
}

// The skill items a discovery run would report for the synthetic home.
AIContextDiscoveryReport syntheticReport(const fs::path& home)
{
    std::vector<SkillRoot> roots = {
        {home / ".claude/skills", AIContextProvider::claude, AIContextScope::global, "Claude \u00b7 Personal skills"},
        {home / ".codex/skills", AIContextProvider::codex, AIContextScope::global, "Codex \u00b7 Personal skills"},
        {home / ".agents/skills", AIContextProvider::agents, AIContextScope::global, "Agents \u00b7 Shared skills"},
        {home / ".cursor/skills", AIContextProvider::cursor, AIContextScope::global, "Cursor \u00b7 Personal skills"},
        {home / ".grok/skills", AIContextProvider::grok, AIContextScope::global, "Grok \u00b7 Personal skills"},
        {home / ".config/devin/skills", AIContextProvider::devin, AIContextScope::global, "Devin \u00b7 Personal skills"},
    };
    for (const char* parent : {"Projects", "Code"}) {
        std::error_code error;
        for (const auto& project : fs::directory_iterator(home / parent, error))
            roots.push_back({project.path() / ".claude/skills", AIContextProvider::claude, AIContextScope::project,
                             "Claude \u00b7 Project skills"});
    }
    for (const auto& [cache, provider, label] :
         {std::tuple {".claude/plugins/cache", AIContextProvider::claude, "Claude \u00b7 Installed plugins"},
          std::tuple {".codex/plugins/cache", AIContextProvider::codex, "Codex \u00b7 Installed plugins"}}) {
        std::error_code error;
        for (auto it = fs::recursive_directory_iterator(home / cache, error); it != fs::recursive_directory_iterator();
             ++it) {
            if (it->is_directory() && it->path().filename() == "skills")
                roots.push_back({it->path(), provider, AIContextScope::global, label, AIContextOrigin::installedOnly});
        }
    }
    AIContextDiscoveryReport report;
    for (const auto& root : roots)
        collect(root, report.items);
    report.coverage.roots = {home.string()};
    return report;
}

long maxResidentKilobytes()
{
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_ResolveFiveThousandSkills(benchmark::State& state)
{
    std::string pattern = "/dev/shm/ferrowind-bench-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        std::abort();
    const fs::path home = fs::path(pattern) / "home";
    Ferrowind::Bench::SyntheticHomeSize size {.projects = 200, .nestedFoldersPerProject = 1,
                                              .filesPerNestedFolder = 1, .skills = 5000, .pluginSkills = 600,
                                              .logBytes = 0};
    Ferrowind::Bench::writeSyntheticHome(home, 11, size);
    const AIContextDiscoveryReport report = syntheticReport(home);

    const long residentBefore = maxResidentKilobytes();
    SkillCatalogSnapshot snapshot;
    for (auto _ : state) {
        snapshot = SkillPolicyResolver::resolve(report);
        benchmark::DoNotOptimize(snapshot.records.data());
    }
    state.counters["items"] = static_cast<double>(report.items.size());
    state.counters["records"] = static_cast<double>(snapshot.records.size());
    state.counters["conflicts"] = static_cast<double>(snapshot.sharing().definitionConflictCount);
    state.counters["review"] = static_cast<double>(snapshot.reviewCount());
    state.counters["peakRSSGrowthKiB"] = static_cast<double>(maxResidentKilobytes() - residentBefore);
    state.counters["peakRSSKiB"] = static_cast<double>(maxResidentKilobytes());
    fs::remove_all(pattern);
}
BENCHMARK(BM_ResolveFiveThousandSkills)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
BENCHMARK_MAIN();
