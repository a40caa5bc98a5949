#pragma once

#include "ContextCore/Discovery/AIContextFolderRanking.h"
#include "ContextCore/Discovery/AIContextItem.h"
#include "ContextCore/Discovery/InstructionImports.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

// The folder ranking computation, private to discovery: which files each agent would load when it
// starts working in a folder, with how each reaches it and the start-up weight.
namespace ContextCore::AIContextDiscovery {

using PathFilter = std::function<bool(const std::filesystem::path&)>;

// Seven rankings (every provider but `project`) per root, heaviest first. With no roots, the parent
// folders of the project items are ranked. `home` is where "~/" imports resolve from; `allows`
// (empty accepts everything) limits what Claude's import closure reads.
// Once `stop` is requested the work ends early and the result is incomplete: the caller discards it.
std::vector<AIContextFolderRanking> rank(const std::vector<AIContextItem>& items, const std::set<std::string>& roots,
    const std::filesystem::path& home, bool deduplicateSkills, const PathFilter& allows = {},
    std::stop_token stop = {});

// Folders a scan listed moments before, each with whether it holds a .git entry: the ranking need
// not list them again when it looks for git roots.
using GitEntries = std::unordered_map<std::string, bool>;

// The same with a chosen number of worker threads (0: decided by the number of roots; exposed so
// tests can hold the result of several workers against one), what the scan knows of .git entries,
// and the folders it listed that Claude's imports resolve in.
std::vector<AIContextFolderRanking> rank(const std::vector<AIContextItem>& items, const std::set<std::string>& roots,
    const std::filesystem::path& home, bool deduplicateSkills, const PathFilter& allows, int workers,
    std::stop_token stop = {}, const GitEntries* known = nullptr,
    const InstructionImports::ListedFolders* listed = nullptr);

// The canonical path of the folder that owns a project file: the folder holding its agent folder
// for skills, rules and agent definitions, the project folder for .claude/CLAUDE.md, else the
// file's own folder.
std::string contextOwner(const AIContextItem& item);

// The nearest folder at or above `folder` (canonicalised) holding a ".git" entry; "/" is never tested.
std::optional<std::string> nearestGitRoot(const std::string& folder);

} // namespace ContextCore::AIContextDiscovery
