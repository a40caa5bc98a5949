#pragma once

#include "ContextCore/Discovery/AIContextScanState.h"

#include <array>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

// The project phase of a scan: project and added roots walked to the project depth limit, the
// instruction files of added roots' ancestors, and what one folder holds for the agents.
namespace ContextCore::AIContextDiscovery {

// Build output folders a project walk never enters.
inline constexpr std::array<std::string_view, 7> generatedProjectDirectories {
    "dist", "out", ".next", ".nuxt", ".turbo", ".svelte-kit", "coverage"};

// The agents' own folders: read by projectMarkers, never walked as project folders.
inline constexpr std::array<std::string_view, 5> agentProjectDirectories {
    ".agents", ".claude", ".codex", ".cursor", ".grok"};

// Every project root, then every added root (with its ancestors' instruction files).
WalkResult discoverProjects(State& state);

// Walks one folder at `depth` below its root: its markers, then its walkable subfolders.
WalkResult projectWalk(State& state, const std::filesystem::path& folder, int depth);

// A subfolder the walk would enter: not a blocked, generated or agent folder name, not an .app
// bundle, not a link, and an existing folder.
bool shouldWalkProjectChild(const std::filesystem::path& url);

// Names of a folder's entries, when a listing of it is at hand. Markers whose first component is
// not among them are charged and skipped without touching the disk, exactly as a look would have
// found them missing.
using ListedNames = std::set<std::string, std::less<>>;

// What the marker readers know of a folder besides its path, so they look at the disk as little as
// they can. Whatever is not known is looked up; the markers found and charged are the same.
struct FolderLook {
    const ListedNames* listed = nullptr;
    // An open handle of the folder (a path handle is enough): markers are looked at relative to it,
    // so a deep folder's path is not walked again for every marker. -1 when there is none.
    int descriptor = -1;
    // Whether the folder's path has a blocked component.
    std::optional<bool> blocked;
};

// Instruction files, then the project's agent folders (skills, rules, agent definitions).
WalkResult projectMarkers(State& state, const std::filesystem::path& folder, const ListedNames* listed = nullptr);
WalkResult projectMarkers(State& state, std::string_view folder, const FolderLook& look);

// AGENTS.md, AGENTS.override.md, CLAUDE.md, .claude/CLAUDE.md, CLAUDE.local.md, GEMINI.md, .cursorrules.
WalkResult instructionMarkers(State& state, const std::filesystem::path& folder, const ListedNames* listed = nullptr);
WalkResult instructionMarkers(State& state, std::string_view folder, const FolderLook& look);

// The instruction files of an added root and of each folder above it on the same device.
WalkResult discoverAncestorMarkers(State& state, const std::filesystem::path& root);

} // namespace ContextCore::AIContextDiscovery
