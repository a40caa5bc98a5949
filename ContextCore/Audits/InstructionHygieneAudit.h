#pragma once

#include "ContextCore/Audits/ConfigurationHealthReport.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

namespace ContextCore {

// The read-only pass over what Claude Code and Codex load from instruction files, @ imports, skill
// folders and memory stores under the home folder and the project folders. It reports what will
// silently not work, never changes a file, never runs a program and reads within fixed limits.
class InstructionHygieneAudit {
public:
    struct Thresholds {
        std::int64_t claudeMemoryIndexBytes = 24576;
        std::int64_t claudeMemoryIndexLines = 200;
        std::int64_t codexMemorySummaryBytes = 8192;
        std::int64_t codexMemoryBytes = 256000;
        std::int64_t maximumProjects = 1000;
        std::int64_t maximumSkills = 5000;

        friend bool operator==(const Thresholds&, const Thresholds&) = default;
    };

    struct Result {
        std::vector<ConfigurationHealthIssue> issues;
        std::vector<ConfigurationFileCheck> files;

        friend bool operator==(const Result&, const Result&) = default;
    };

    // How the audit asks the disk whether an import's own spelling opens a file. The import resolver
    // also finds names that differ only in letter case; only where the spelling itself resolves (a
    // case-insensitive volume) does the import load, so only there is a case warning right.
    struct Lookup {
        std::function<bool(const std::string& path)> resolvesAsSpelled;

        // A regular file or anything else but a folder, links followed.
        static Lookup system();
    };

    // Lower-case file names that make a mentioned file an instruction file.
    static const std::set<std::string>& ruleFileNames();

    // Never fails. A stop request ends the walk early with what was found so far.
    static Result audit(const std::filesystem::path& home, const std::vector<std::filesystem::path>& projects,
        const Thresholds& thresholds, std::stop_token stop = {}, const Lookup& lookup = Lookup::system());
};

} // namespace ContextCore
