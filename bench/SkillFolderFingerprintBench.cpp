// The folder fingerprint of the largest folder the skill library manages (2,000 entries, 16 MiB)
// against hashing the same files with the system's tools, warm cache, one run each.
#include "bench/ScratchFolder.h"

#include "ContextCore/Changes/SkillLibraryManager.h"
#include "ContextCore/Support/Process.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace ContextCore;

namespace {

constexpr int folders = 20;
constexpr int files = 1'980; // with the folders: 2,000 entries below the root
constexpr std::uint64_t totalBytes = SkillLibraryManager::maximumFolderBytes;

// In memory, never under /tmp or a build folder; removed when the program ends.
struct Fixture {
    Ferrowind::Bench::ScratchFolder root {"fingerprint"};
    fs::path skill;

    Fixture()
    {
        skill = root / "skill";
        fs::create_directories(skill);
        for (int folder = 0; folder < folders; ++folder)
            fs::create_directories(skill / ("part-" + std::to_string(folder)));
        const std::string text = "---\nname: skill\ndescription: The largest managed folder.\n---\n";
        std::ofstream(skill / "SKILL.md") << text;
        // The remaining bytes spread evenly; the first files take the remainder.
        const std::uint64_t rest = totalBytes - text.size();
        const std::uint64_t each = rest / (files - 1);
        std::uint64_t extra = rest % (files - 1);
        for (int index = 0; index < files - 1; ++index) {
            const std::uint64_t size = each + (extra > 0 ? 1 : 0);
            if (extra > 0)
                --extra;
            std::string bytes(size, '\0');
            for (std::size_t at = 0; at < bytes.size(); ++at)
                bytes[at] = static_cast<char>((at * 31 + static_cast<std::size_t>(index) * 7) & 0xFF);
            std::ofstream(skill / ("part-" + std::to_string(index % folders)) / ("file-" + std::to_string(index)),
                std::ios::binary)
                << bytes;
        }
    }
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

void BM_FolderFingerprint(benchmark::State& state)
{
    const SkillLibraryManager manager(fixture().root / "history", fixture().root.path());
    if (!manager.folderFingerprint(fixture().skill)) // warms the cache and checks the fixture
        std::abort();
    for (auto _ : state) {
        auto result = manager.folderFingerprint(fixture().skill);
        if (!result)
            std::abort();
        benchmark::DoNotOptimize(result->data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(totalBytes) * state.iterations());
}
BENCHMARK(BM_FolderFingerprint)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FindAndSha256sum(benchmark::State& state)
{
    const ProcessRequest request {"/bin/sh",
        {"-c", "find \"$0\" -type f -print0 | xargs -0 sha256sum >/dev/null", fixture().skill.string()}, {},
        {{"PATH", "/usr/bin:/bin"}}};
    if (!runProcess(request)) // warm cache
        std::abort();
    for (auto _ : state) {
        const auto result = runProcess(request);
        if (!result || result->exitStatus != 0)
            std::abort();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(totalBytes) * state.iterations());
}
BENCHMARK(BM_FindAndSha256sum)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
