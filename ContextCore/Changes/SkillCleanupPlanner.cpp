/*
 * Turns groups of similar skills into advice the user can act on. The assessment drops archived
 * records, has the redundancy analyzer group the rest, and maps each finding to a recommendation
 * by its kind and by how many members are owned locally. Exact copies go through the library
 * manager, which prepares one plan per copy to be replaced. A second pass looks at single records
 * that are linked globally as well as used in projects. The results are then sorted for display,
 * and the methods on the result types derive texts, counts and a decision key from them.
 */
#include "ContextCore/Changes/SkillCleanupPlanner.h"

#include "ContextCore/Analysis/SkillRedundancyAnalyzer.h"
#include "ContextCore/Changes/SkillLibraryManager.h"
#include "ContextCore/Skills/SkillOwnership.h"
#include "ContextCore/Support/BoundedTextReader.h"
#include "ContextCore/Support/Sha256.h"
#include "ContextCore/Support/UnicodeText.h"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include <sys/stat.h>

namespace ContextCore {

namespace {

using SkillRedundancyAnalyzer::textLess;

constexpr std::int64_t canonicalReadLimit = 65'536;
constexpr std::string_view relativeReferenceProblem = "External relative references require review.";
// Matches the opening words of SkillConsolidationBoundary::refusal. If that sentence is reworded,
// this must follow, or refused checkout copies will be filed as decisions instead of independent.
constexpr std::string_view independentPrefix = "Independent repository";
// The slashes on both sides make a marker match whole folder names only.
constexpr std::array<std::string_view, 5> projectMarkers
    = {"/.agents/skills/", "/.codex/skills/", "/.claude/skills/", "/.cursor/skills/", "/.grok/skills/"};

void sortText(std::vector<std::string>& texts)
{
    std::stable_sort(
        texts.begin(), texts.end(), [](const std::string& a, const std::string& b) { return textLess(a, b); });
}

// Shortest round-trip decimal form, a whole number keeping ".0".
std::string secondsText(double seconds)
{
    // For example 12 prints as "12" and becomes "12.0", while 1.5 and 1e+20 stay as they are. The
    // "n" in the search set keeps "nan" and "inf" from getting a suffix.
    std::string text = fmt::format("{}", seconds);
    if (text.find_first_of(".eEn") == std::string::npos)
        text += ".0";
    return text;
}

bool isLocal(const SkillRecord& record)
{
    // Ownership is judged from the id alone. Whatever is not local is treated by this planner as
    // plugin or system property.
    return classifySkillOwnership(record.id) == SkillOwnership::local;
}

std::optional<std::string> projectRoot(const std::string& path)
{
    // Cuts the path before the marker: "/work/app/.claude/skills/lint/SKILL.md" gives "/work/app".
    // A path with none of the markers has no root, which callers must handle.
    for (const std::string_view marker : projectMarkers) {
        if (const std::size_t at = path.find(marker); at != std::string::npos)
            return path.substr(0, at);
    }
    return std::nullopt;
}

bool isSymbolicLink(const std::string& path)
{
    // lstat looks at the last path component itself, where stat would follow the link and report
    // its target. A path that cannot be examined counts as no link.
    struct stat status { };
    return ::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

std::string folderOf(const std::string& path)
{
    // "/a/b" gives "/a", "/a" gives "/", and a name without a slash gives an empty string.
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The display order, which differs from the enum's order: independent comes before managed. The
// final 4 is reached only by a value outside the enum.
int categoryRank(SkillCleanupCategory category)
{
    switch (category) {
    case SkillCleanupCategory::ready:
        return 0;
    case SkillCleanupCategory::decision:
        return 1;
    case SkillCleanupCategory::independent:
        return 2;
    case SkillCleanupCategory::managed:
        return 3;
    }
    return 4;
}

// Picks one local copy to keep and asks the manager for a plan to replace each of the others. The
// result is ready if at least one plan survives; otherwise the collected problems decide between
// independent and decision. The local list must not be empty, since its first element is taken
// after sorting; the caller passes at least two.
SkillCleanupRecommendation consolidation(const SkillRedundancyFinding& finding, std::vector<SkillRecord> collected,
    std::vector<const SkillRecord*> local, SkillLibraryManager& manager)
{
    // The shared folder first, then the copy more agents reach, then the smaller id.
    std::stable_sort(local.begin(), local.end(), [](const SkillRecord* a, const SkillRecord* b) {
        const bool aShared = a->id.find("/.agents/skills/") != std::string::npos;
        const bool bShared = b->id.find("/.agents/skills/") != std::string::npos;
        if (aShared != bShared)
            return aShared;
        if (a->exposures.size() != b->exposures.size())
            return a->exposures.size() > b->exposures.size();
        return textLess(a->id, b->id);
    });
    // The pointers lead to the caller's active records and not into the collected copies, so this
    // reference stays valid when those are moved below.
    const SkillRecord& canonical = *local.front();
    std::vector<SkillChangePlan> plans;
    std::vector<std::string> problems;
    // Index 0 is the copy that stays, so planning starts at 1. A problem with one copy skips that
    // copy only.
    for (std::size_t index = 1; index < local.size(); ++index) {
        auto plan = manager.prepareConsolidation(local[index]->id, canonical.id);
        if (!plan) {
            problems.push_back(errorDescription(plan.error()));
            continue;
        }
        const auto text = BoundedTextReader::read(canonical.id, canonicalReadLimit);
        if (!text) {
            problems.push_back(std::string(errorDescription(text.error())));
            continue;
        }
        // A plain text search, so "../" counts wherever it stands in the kept file. The kept file
        // is the same for each copy, so one such reference holds back the whole group and not just
        // one plan.
        if (text->find("../") != std::string::npos) {
            problems.emplace_back(relativeReferenceProblem);
            continue;
        }
        plans.push_back(std::move(*plan));
    }

    SkillCleanupRecommendation recommendation;
    recommendation.id = finding.id;
    recommendation.title = "Keep one source for " + canonical.name;
    recommendation.canonicalID = canonical.id;
    recommendation.records = std::move(collected);
    // One usable plan is enough. With four local copies and one of them refused, the reason counts
    // 2 folders and adds the sentence about other copies.
    if (!plans.empty()) {
        recommendation.reason = std::to_string(plans.size())
            + " complete folders match, including support files and permissions. Existing agent routes remain as "
              "links.";
        if (!problems.empty())
            recommendation.reason += " Other copies need separate review.";
        recommendation.category = SkillCleanupCategory::ready;
        recommendation.action = SkillCleanupAction::consolidate;
        recommendation.plans = std::move(plans);
        return recommendation;
    }
    // Copies often fail for the same reason. Sorting brings equal sentences together so that
    // unique can drop the repeats, and it makes the joined reason independent of the copy order.
    sortText(problems);
    problems.erase(std::unique(problems.begin(), problems.end()), problems.end());
    for (const std::string& problem : problems) {
        if (!recommendation.reason.empty())
            recommendation.reason += ' ';
        recommendation.reason += problem;
    }
    // Each problem must be a checkout refusal. A single one of another kind makes the group a
    // decision, and the empty test is needed because all_of is true for an empty list.
    const bool independent = !problems.empty() && std::all_of(problems.begin(), problems.end(), [](const auto& p) {
        return std::string_view(p).starts_with(independentPrefix);
    });
    recommendation.category = independent ? SkillCleanupCategory::independent : SkillCleanupCategory::decision;
    recommendation.action = independent ? SkillCleanupAction::independent : SkillCleanupAction::compare;
    return recommendation;
}

// Offers to narrow a skill to its projects when the same agent provider reaches it both through a
// project and through a global link. Gives none if no exposure qualifies, and it only reads the
// file system.
std::optional<SkillCleanupRecommendation> globalLink(const SkillRecord& record)
{
    std::vector<std::string> folders;
    for (const SkillExposure& exposure : record.exposures) {
        // Equal logical and resolved paths mean the skill really lies in the global place, so
        // there is no link to remove without removing the source.
        if (exposure.scope != AIContextScope::global || exposure.logicalPath == exposure.resolvedPath)
            continue;
        // The project route must belong to the same provider. A project route for one agent does
        // not keep the skill available to another agent that has only the global link.
        const bool projectRoute = std::any_of(record.exposures.begin(), record.exposures.end(), [&](const auto& other) {
            return &other != &exposure && other.scope == AIContextScope::project && other.provider == exposure.provider;
        });
        if (!projectRoute)
            continue;
        const std::string folder = folderOf(exposure.logicalPath);
        // The folder directly above the logical path must itself be the link. If the link sits
        // higher up, for example at a whole skills folder, removing it would affect other skills
        // too, so it is not offered.
        if (!isSymbolicLink(folder))
            continue;
        folders.push_back(folder);
    }
    if (folders.empty())
        return std::nullopt;
    // Several exposures can go through one folder, which must be listed only once.
    sortText(folders);
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    SkillCleanupRecommendation recommendation;
    recommendation.id = "scope:" + record.id;
    recommendation.title = "Keep " + record.name + " project-scoped?";
    recommendation.reason
        = "The same source already has project routes and global links. Removing only the selected global links "
          "narrows availability outside those projects; the source and project access remain. Decide whether this "
          "workflow is truly project-specific.";
    recommendation.category = SkillCleanupCategory::decision;
    recommendation.action = SkillCleanupAction::scope;
    recommendation.records = {record};
    recommendation.canonicalID = record.id;
    recommendation.globalLinks = std::move(folders);
    return recommendation;
}

} // namespace

std::string SkillCleanupRecommendation::agents() const
{
    std::vector<std::string> names;
    for (const SkillRecord& record : records) {
        for (const AgentRuntime runtime : record.exposedRuntimes())
            names.emplace_back(toString(runtime));
    }
    // Records often share a runtime, so the names are sorted and repeats removed before joining.
    sortText(names);
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::string text;
    for (const std::string& name : names) {
        if (!text.empty())
            text += ", ";
        text += name;
    }
    return text;
}

std::string SkillCleanupRecommendation::decisionKey() const
{
    // Sorting pointers makes the digest independent of the record order without copying or
    // reordering the records. Title, reason, category and plans stay out of the digest, so
    // rewording a recommendation keeps earlier decisions valid.
    std::vector<const SkillRecord*> sorted;
    for (const SkillRecord& record : records)
        sorted.push_back(&record);
    std::stable_sort(sorted.begin(), sorted.end(),
        [](const SkillRecord* a, const SkillRecord* b) { return textLess(a->id, b->id); });
    std::string text = id;
    for (const SkillRecord* record : sorted) {
        text += record->id;
        // Without a fingerprint the modification time stands in for the content, so a later change
        // of that time still gives a new key.
        text += record->contentFingerprint ? *record->contentFingerprint
                                           : "unknown-" + secondsText(record->modified.time_since_epoch().count());
        std::vector<std::string> paths;
        for (const SkillExposure& exposure : record->exposures)
            paths.push_back(exposure.logicalPath);
        // Paths, and the modes below, are sorted for the same reason as the records: a different
        // listing order alone must not change the key.
        sortText(paths);
        for (const std::string& path : paths)
            text += path;
        std::vector<std::string> modes;
        for (const SkillRuntimePolicy& policy : record->policies)
            modes.push_back(std::string(toString(policy.runtime)) + std::string(toString(policy.mode)));
        sortText(modes);
        for (const std::string& mode : modes)
            text += mode;
    }
    return sha256Hex(text);
}

std::vector<SkillRecord> SkillCleanupAssessment::localRecords() const
{
    std::vector<SkillRecord> result;
    for (const SkillRecord& record : records) {
        if (isLocal(record) && !SkillCleanupPlanner::isArchived(record))
            result.push_back(record);
    }
    return result;
}

std::int64_t SkillCleanupAssessment::localNames() const
{
    // Names differing only in case count once: "Lint" and "lint" give 1.
    std::set<std::string> names;
    for (const SkillRecord& record : localRecords())
        names.insert(UnicodeText::lowercased(record.name));
    return static_cast<std::int64_t>(names.size());
}

std::vector<SkillChangePlan> SkillCleanupAssessment::readyPlans() const
{
    // Plans follow the order of the recommendations, so after assess the groups with the most
    // plans come first.
    std::vector<SkillChangePlan> plans;
    for (const SkillCleanupRecommendation& recommendation : recommendations) {
        if (recommendation.category == SkillCleanupCategory::ready)
            plans.insert(plans.end(), recommendation.plans.begin(), recommendation.plans.end());
    }
    return plans;
}

namespace SkillCleanupPlanner {

// Compares each exposure of a record with each exposure of every later record and stops at the
// first overlap. Exposures within one record are not compared, and fewer than two records, or
// records without exposures, give false.
bool hasOverlappingProjects(const std::vector<SkillRecord>& records)
{
    for (std::size_t first = 0; first < records.size(); ++first) {
        for (std::size_t second = first + 1; second < records.size(); ++second) {
            for (const SkillExposure& a : records[first].exposures) {
                for (const SkillExposure& b : records[second].exposures) {
                    const auto rootA = projectRoot(a.logicalPath);
                    const auto rootB = projectRoot(b.logicalPath);
                    // An unknown root cannot be shown to be separate, so it counts as an overlap.
                    if (!rootA || !rootB)
                        return true;
                    // The added slash keeps siblings apart: "/work/app" contains "/work/app/tools"
                    // but not "/work/app2".
                    if (*rootA == *rootB || rootA->starts_with(*rootB + "/") || rootB->starts_with(*rootA + "/"))
                        return true;
                }
            }
        }
    }
    return false;
}

SkillCleanupAssessment assess(
    const std::vector<SkillRecord>& records, SkillLibraryManager& manager, std::stop_token stop)
{
    SkillCleanupAssessment assessment;
    assessment.records = records;

    // Archived records take no part in findings or link advice, but they stay in the assessment's
    // records and in the counts at the end.
    std::vector<SkillRecord> active;
    for (const SkillRecord& record : records) {
        if (!isArchived(record))
            active.push_back(record);
    }
    const SkillRedundancySummary summary = SkillRedundancyAnalyzer::analyze(active);
    // Holds pointers into active, which must therefore not change while findings are processed. If
    // an id occurs twice, the first record is kept.
    std::unordered_map<std::string, const SkillRecord*> byID;
    for (const SkillRecord& record : active)
        byID.emplace(record.id, &record);

    auto& recommendations = assessment.recommendations;
    for (const SkillRedundancyFinding& finding : summary.findings) {
        // Checked between findings, so a finding already begun is completed. The link pass, the
        // sorting and the counts below still run after a stop.
        if (stop.stop_requested())
            break;
        std::vector<SkillRecord> collected;
        std::vector<const SkillRecord*> local;
        for (const SkillRedundancyMember& member : finding.members) {
            const auto found = byID.find(member.id);
            // A member without an active record is left out, so both lists can be shorter than the
            // finding, or even empty.
            if (found == byID.end())
                continue;
            collected.push_back(*found->second);
            if (isLocal(*found->second))
                local.push_back(found->second);
        }
        switch (finding.kind) {
        case SkillRedundancyKind::exactCopy:
            // The number of local copies decides: none means the installer owns them all, two or
            // more can be consolidated, and exactly one yields no recommendation because there is
            // no second local copy to replace.
            if (local.empty()) {
                SkillCleanupRecommendation recommendation;
                recommendation.id = finding.id;
                // The fallback word covers a finding for which no member was found, where front()
                // would be invalid.
                recommendation.title = "Review " + (collected.empty() ? std::string("plugin") : collected.front().name)
                    + " installations";
                recommendation.reason = std::to_string(collected.size())
                    + " matching cached instructions. Activation and obsolete versions are unverified. Manage these "
                      "through the owning plugin installer.";
                recommendation.category = SkillCleanupCategory::managed;
                recommendation.action = SkillCleanupAction::managed;
                recommendation.records = std::move(collected);
                recommendations.push_back(std::move(recommendation));
            } else if (local.size() >= 2) {
                recommendations.push_back(consolidation(finding, std::move(collected), std::move(local), manager));
            }
            break;
        case SkillRedundancyKind::versionDrift: {
            // The titles below use the first local record, so this exit also guards front().
            if (local.empty())
                break;
            // A record without exposures must be ruled out explicitly, because all_of over an
            // empty list would call it project-only.
            const bool projectOnly = std::all_of(collected.begin(), collected.end(), [](const SkillRecord& record) {
                return !record.exposures.empty()
                    && std::all_of(record.exposures.begin(), record.exposures.end(),
                        [](const SkillExposure& exposure) { return exposure.scope == AIContextScope::project; });
            });
            SkillCleanupRecommendation recommendation;
            recommendation.id = finding.id;
            // Both conditions are needed. Versions in "/work/a" and "/work/b" are independent, but
            // a version in "/work/a/sub" overlaps the one in "/work/a", and a global exposure can
            // compete with any project's version; those cases need a decision.
            if (projectOnly && !hasOverlappingProjects(collected)) {
                recommendation.title = "Keep project versions of " + local.front()->name + " independent";
                recommendation.reason = "These versions belong to separate project scopes. No overlapping folder "
                                        "exposure was found; a matching name does not make them competing "
                                        "installations.";
                recommendation.category = SkillCleanupCategory::independent;
                recommendation.action = SkillCleanupAction::independent;
            } else {
                recommendation.title = "Choose a version of " + local.front()->name;
                recommendation.reason = "Same name, different instructions. Compare content and affected agents before "
                                        "retiring a source.";
                recommendation.category = SkillCleanupCategory::decision;
                recommendation.action = SkillCleanupAction::compare;
            }
            recommendation.records = std::move(collected);
            recommendations.push_back(std::move(recommendation));
            break;
        }
        case SkillRedundancyKind::semanticOverlap: {
            if (local.empty())
                break;
            SkillCleanupRecommendation recommendation;
            recommendation.id = finding.id;
            recommendation.title = "Review ";
            // Only local skills are named, as in "Review lint + format", while the records also
            // include plugin members of the finding.
            for (std::size_t index = 0; index < local.size(); ++index)
                recommendation.title += (index > 0 ? " + " : "") + local[index]->name;
            recommendation.reason = "Descriptions overlap; this is a review lead, not proof of redundancy. Compare "
                                    "responsibilities before combining or archiving.";
            recommendation.category = SkillCleanupCategory::decision;
            recommendation.action = SkillCleanupAction::compare;
            recommendation.records = std::move(collected);
            recommendations.push_back(std::move(recommendation));
            break;
        }
        }
    }

    // This pass does not depend on the findings, so a record can appear both in a group above and
    // in a link recommendation of its own.
    for (const SkillRecord& record : active) {
        if (!isLocal(record))
            continue;
        if (auto recommendation = globalLink(record))
            recommendations.push_back(std::move(*recommendation));
    }

    // Ready items come first, then those with more plans, and the id settles ties so that the same
    // input gives the same order.
    std::stable_sort(recommendations.begin(), recommendations.end(), [](const auto& a, const auto& b) {
        if (categoryRank(a.category) != categoryRank(b.category))
            return categoryRank(a.category) < categoryRank(b.category);
        if (a.plans.size() != b.plans.size())
            return a.plans.size() > b.plans.size();
        return textLess(a.id, b.id);
    });

    // Counts run over the full input, archived records included. The two tests are independent, so
    // an archived plugin record adds to both.
    for (const SkillRecord& record : records) {
        if (!isLocal(record))
            ++assessment.cacheCount;
        if (isArchived(record))
            ++assessment.archiveCount;
    }
    return assessment;
}

} // namespace SkillCleanupPlanner

} // namespace ContextCore
