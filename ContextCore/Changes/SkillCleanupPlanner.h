#pragma once

#include "ContextCore/Changes/SkillChangePlan.h"
#include "ContextCore/Skills/SkillArchive.h"
#include "ContextCore/Skills/SkillRecord.h"
#include "ContextCore/Support/RawValue.h"

#include <array>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ContextCore {

class SkillLibraryManager;

// The raw value is the display title.
enum class SkillCleanupCategory { ready, decision, managed, independent };

template <> struct RawValueTable<SkillCleanupCategory> {
    static constexpr std::array entries {
        std::pair {SkillCleanupCategory::ready, std::string_view("Ready to preview")},
        std::pair {SkillCleanupCategory::decision, std::string_view("Needs a decision")},
        std::pair {SkillCleanupCategory::managed, std::string_view("Plugin ownership")},
        std::pair {SkillCleanupCategory::independent, std::string_view("Keep independent")},
    };
};

enum class SkillCleanupAction { consolidate, compare, scope, managed, independent };

template <> struct RawValueTable<SkillCleanupAction> {
    static constexpr std::array entries {
        std::pair {SkillCleanupAction::consolidate, std::string_view("consolidate")},
        std::pair {SkillCleanupAction::compare, std::string_view("compare")},
        std::pair {SkillCleanupAction::scope, std::string_view("scope")},
        std::pair {SkillCleanupAction::managed, std::string_view("managed")},
        std::pair {SkillCleanupAction::independent, std::string_view("independent")},
    };
};

struct SkillCleanupRecommendation {
    std::string id; // the finding's id, or "scope:" and the record's id for a global link
    std::string title;
    std::string reason;
    SkillCleanupCategory category = SkillCleanupCategory::decision;
    SkillCleanupAction action = SkillCleanupAction::compare;
    std::vector<SkillRecord> records;
    std::optional<std::string> canonicalID;
    std::vector<SkillChangePlan> plans;
    std::vector<std::string> globalLinks;

    // The display names of every runtime any record is exposed to, in text order, joined with ", ".
    std::string agents() const;
    // A digest of the id and of every record's evidence, exposures and modes, whatever the record
    // order: a decision kept under it stops applying once anything behind it changes.
    std::string decisionKey() const;

    friend bool operator==(const SkillCleanupRecommendation&, const SkillCleanupRecommendation&) = default;
};

struct SkillCleanupAssessment {
    std::vector<SkillRecord> records; // the input, unchanged
    std::vector<SkillCleanupRecommendation> recommendations;
    std::int64_t cacheCount = 0; // records owned by a plugin or the system
    std::int64_t archiveCount = 0;

    std::vector<SkillRecord> localRecords() const; // owned locally and not archived, input order
    std::int64_t localNames() const; // distinct lower-cased names among localRecords
    std::vector<SkillChangePlan> readyPlans() const;

    friend bool operator==(const SkillCleanupAssessment&, const SkillCleanupAssessment&) = default;
};

// Turns the redundancy findings of a set of records into cleanup recommendations; changes no file.
namespace SkillCleanupPlanner {

using SkillArchive::archiveFolderNames;
using SkillArchive::isArchived;
using SkillArchive::isArchivedPath;

// Never fails. Consolidation plans are prepared through `manager`, which keeps them for a later
// apply. A stop request ends the work on findings; what was made so far is still returned.
SkillCleanupAssessment assess(
    const std::vector<SkillRecord>& records, SkillLibraryManager& manager, std::stop_token stop = {});

// True when two records have exposures whose project roots are the same or nested, or whose
// path names no skill folder an agent reads.
bool hasOverlappingProjects(const std::vector<SkillRecord>& records);

} // namespace SkillCleanupPlanner

} // namespace ContextCore
