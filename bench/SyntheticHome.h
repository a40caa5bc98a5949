#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace Ferrowind::Bench {

// How much a synthetic home holds.
struct SyntheticHomeSize {
    int projects = 0; // folders under ~/Projects and ~/Code, each with agent files and nested folders
    int nestedFoldersPerProject = 0;
    int filesPerNestedFolder = 0; // ordinary source files, the bulk of the entries
    int skills = 0; // spread across the agents' home skill folders and the projects
    int pluginSkills = 0; // inside the Codex and Claude plugin caches
    // Plugins as they age: 2–3 cached versions each ("0.9.0", "1.0.0", "1.10.0"), a node_modules
    // folder in every version and Claude's installation registry pointing at the newest. Off: one
    // version "1.0.0" per plugin and no registry, as before.
    bool pluginHistory = false;
    std::uint64_t logBytes = 0; // Claude transcripts and Codex rollout logs together
    // Saved memories: Claude project stores (~/.claude/projects/<p>/memory) and, besides them, the
    // Codex store (~/.codex/memories); documents of 4–256 KiB spread over both, some exact copies.
    int memoryProjectStores = 0;
    int memoryDocuments = 0;

    // A few dozen projects and skills: quick enough for tests.
    static SyntheticHomeSize small();
    // About 100,000 entries, 5,000 skills and 1 GB of logs: for benchmarks.
    static SyntheticHomeSize large();

    friend bool operator==(const SyntheticHomeSize&, const SyntheticHomeSize&) = default;
};

// What was written, for the benchmarks' reports.
struct SyntheticHomeSummary {
    std::uint64_t files = 0;
    std::uint64_t folders = 0;
    std::uint64_t links = 0;
    std::uint64_t bytes = 0;

    friend bool operator==(const SyntheticHomeSummary&, const SyntheticHomeSummary&) = default;
};

// Writes a deterministic home folder: the same seed and size always give the same tree and
// contents. `home` is created if needed and must be empty.
SyntheticHomeSummary writeSyntheticHome(
    const std::filesystem::path& home, std::uint64_t seed, const SyntheticHomeSize& size);

// What the synthetic-home program is asked for: FOLDER [small|large|large=PERCENT|plugins=N|memory=N[,DOCUMENTS]]
// [SEED]. Any size but "large" is the small one; the seed is read as the C library reads an unsigned decimal.
struct SyntheticHomeCommand {
    std::filesystem::path folder;
    SyntheticHomeSize size;
    std::uint64_t seed = 1;

    friend bool operator==(const SyntheticHomeCommand&, const SyntheticHomeCommand&) = default;
};

// The command for the program's arguments, its own name left out. None without a folder, and none
// when any argument starts with "-": an option such as --help is never taken for a folder to fill.
std::optional<SyntheticHomeCommand> syntheticHomeCommand(const std::vector<std::string>& arguments);

} // namespace Ferrowind::Bench
