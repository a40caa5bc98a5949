/*
 * Narrows a record list to the rows of one page: rebuild tests each record against the filters,
 * sorts the survivors by a precomputed key and keeps pointers to them. resetView adds the return
 * to the first page, and resetRecords first recounts and prunes what depended on the old list.
 * Page and selected id are stored as asked for and matched to the list only when read, so a
 * rebuild may leave them naming a page or record that is no longer there.
 */
#include "app/SkillLibrary/SkillLibraryIndex.h"

#include "ContextCore/Skills/SkillArchive.h"
#include "ContextCore/Skills/SkillLibraryIndex.h"
#include "ContextCore/Skills/SkillOrganizationIndex.h"

#include <QLocale>

#include <algorithm>

namespace Ferrowind {

using ContextCore::AgentRuntime;
using ContextCore::InvocationMode;
using ContextCore::SkillOwnership;
using ContextCore::SkillRecord;

void SkillLibraryIndex::buildFacts(const std::vector<SkillRecord>& records)
{
    // Facts are matched to records by position, so they must be built in list order: facts_[i]
    // describes records[i].
    facts_.clear();
    facts_.reserve(records.size());
    for (const SkillRecord& record : records) {
        facts_.push_back({.owner = ContextCore::ownership(record),
            .archived = ContextCore::SkillArchive::isArchived(record),
            .searchText = ContextCore::SkillLibraryIndex::searchText(record)});
    }
    factsValid_ = true;
}

void SkillLibraryIndex::rebuild(Records shared, const ActivityProbe& hasActivity)
{
    // Held first: the pointers below go into it.
    records_ = std::move(shared);
    const std::vector<SkillRecord>& records = *records_;
    // The size test notices a list of another length; one of equal length but other content is
    // rebuilt only because resetRecords lowers factsValid_ first.
    if (!factsValid_ || facts_.size() != records.size())
        buildFacts(records);

    const Filters& f = filters_;
    const std::vector<std::string> terms = ContextCore::SkillLibraryIndex::queryTerms(f.query.toStdString());
    const QLocale locale;
    const QString foldedQuery = locale.toLower(f.query);
    // "Not exposed" and "Needs review" are about agents that may not reach the skill.
    const bool exposureBlind
        = f.invocation && (*f.invocation == InvocationMode::unsupported || *f.invocation == InvocationMode::unverified);
    const bool checkReach = f.agent.has_value() && !exposureBlind;
    // The fallback agent fills the variable but is not used for a test: reachAgent is read only
    // under checkReach, which requires a chosen agent.
    const AgentRuntime reachAgent = f.agent.value_or(AgentRuntime::codex);
    const bool filterActivity = f.activity != SkillActivityFilter::all && hasActivity;

    std::vector<std::pair<std::string, const SkillRecord*>> keyed;
    for (std::size_t index = 0; index < records.size(); ++index) {
        const SkillRecord& record = records[index];
        const RecordFacts& facts = facts_[index];
        // Archived skills are dropped here only under the local filter; with no ownership filter
        // they stay in the list.
        if (f.ownership && (facts.owner != *f.ownership || (*f.ownership == SkillOwnership::local && facts.archived)))
            continue;
        if (checkReach) {
            const auto* policy = record.findPolicy(reachAgent);
            if (policy == nullptr || !policy->isExposed)
                continue;
        }
        if (f.location && std::ranges::none_of(record.exposures, [&](const ContextCore::SkillExposure& exposure) {
                return exposure.source == *f.location;
            }))
            continue;
        if (f.favoriteOnly && !favorites_.contains(record.id))
            continue;
        // A record without evidence is dropped just like one whose evidence is of another kind.
        if (f.unresolvedSourcesOnly) {
            const auto found = externalSources_.find(record.id);
            if (found == externalSources_.end()
                || found->second.kind != ContextCore::ExternalSkillSourceEvidence::Kind::unresolved)
                continue;
        }
        if (f.mapSkillIDs && !f.mapSkillIDs->contains(record.id))
            continue;
        // With noEvidence the right side is false, so a record whose probe gives false is kept and
        // one giving true is dropped.
        if (filterActivity && hasActivity(record) != (f.activity == SkillActivityFilter::observed))
            continue;
        // The tag is a second chance after the search text, and it must contain the whole folded
        // query in one piece: the tag "Code Review" matches "code rev" but not "review code".
        if (!f.query.isEmpty() && !ContextCore::SkillLibraryIndex::containsTerms(facts.searchText, terms)) {
            const auto tag = tags_.find(record.id);
            if (tag == tags_.end() || !locale.toLower(tag->second).contains(foldedQuery))
                continue;
        }
        if (!ContextCore::SkillOrganizationIndex::passes(record, f.agent, f.invocation, f.scope))
            continue;
        keyed.emplace_back(
            ContextCore::SkillOrganizationIndex::sortKey(record, f.sortField, f.agent, duplicateCounts_), &record);
    }
    // Equal keys fall back to ascending id in both directions, so the order does not depend on the
    // order of the incoming list.
    std::ranges::stable_sort(keyed, [ascending = f.ascending](const auto& a, const auto& b) {
        if (a.first == b.first)
            return a.second->id < b.second->id;
        return ascending ? a.first < b.first : a.first > b.first;
    });
    indexed_.clear();
    indexed_.reserve(keyed.size());
    for (const auto& entry : keyed)
        indexed_.push_back(entry.second);
}

void SkillLibraryIndex::resetView(Records records, const ActivityProbe& hasActivity)
{
    rebuild(std::move(records), hasActivity);
    page_ = 0;
    selectedID_.reset();
}

bool SkillLibraryIndex::resetRecords(Records shared, const ActivityProbe& hasActivity)
{
    const std::vector<SkillRecord>& records = *shared;
    factsValid_ = false;
    // Evidence and its filter go together: with an empty evidence map the filter would drop every
    // record.
    externalSources_.clear();
    filters_.unresolvedSourcesOnly = false;

    // Group sizes are complete only after a full pass, hence the second loop: of three records
    // where two share a fingerprint, those two get 2 and the third gets 1.
    std::map<std::string, int> groupSizes;
    for (const SkillRecord& record : records) {
        if (record.contentFingerprint)
            ++groupSizes[*record.contentFingerprint];
    }
    duplicateCounts_.clear();
    std::set<std::string> ids;
    for (const SkillRecord& record : records) {
        ids.insert(record.id);
        if (record.contentFingerprint)
            duplicateCounts_[record.id] = groupSizes[*record.contentFingerprint];
    }
    const auto before = checked_.size();
    std::erase_if(checked_, [&](const std::string& id) { return !ids.contains(id); });
    filters_.mapSkillIDs.reset();
    filters_.mapLocation.reset();
    // Comes last because the rebuild reads the duplicate counts and filters set above; `records`
    // must not be read after the move.
    resetView(std::move(shared), hasActivity);
    return checked_.size() != before;
}

std::vector<const SkillRecord*> SkillLibraryIndex::owned(const std::vector<SkillRecord>& records) const
{
    const std::optional<SkillOwnership>& ownership = filters_.ownership;
    std::vector<const SkillRecord*> result;
    for (const SkillRecord& record : records) {
        if (!ownership)
            result.push_back(&record);
        else if (ContextCore::ownership(record) == *ownership
            && (*ownership != SkillOwnership::local || !ContextCore::SkillArchive::isArchived(record)))
            result.push_back(&record);
    }
    return result;
}

int SkillLibraryIndex::lastPage() const
{
    const auto count = static_cast<int>(indexed_.size());
    // Rounds up to whole pages, then makes it an index: 16 records give 23 / 8 - 1 = 1, 17 give 24
    // / 8 - 1 = 2.
    return count == 0 ? 0 : (count + pageSize - 1) / pageSize - 1;
}

int SkillLibraryIndex::shownPage() const
{
    return std::clamp(page_, 0, lastPage());
}

std::vector<const SkillRecord*> SkillLibraryIndex::visible() const
{
    const auto start = static_cast<std::size_t>(shownPage()) * pageSize;
    if (start >= indexed_.size())
        return {};
    const std::size_t end = std::min(indexed_.size(), start + pageSize);
    return {indexed_.begin() + static_cast<std::ptrdiff_t>(start), indexed_.begin() + static_cast<std::ptrdiff_t>(end)};
}

const SkillRecord* SkillLibraryIndex::selection() const
{
    // The whole indexed list is searched, so the selection may lie on another page than the one
    // shown.
    if (selectedID_) {
        for (const SkillRecord* record : indexed_) {
            if (record->id == *selectedID_)
                return record;
        }
    }
    const std::vector<const SkillRecord*> page = visible();
    return page.empty() ? nullptr : page.front();
}

std::optional<std::string> SkillLibraryIndex::selectionID() const
{
    const SkillRecord* shown = selection();
    return shown ? std::optional(shown->id) : std::nullopt;
}

std::vector<const SkillRecord*> SkillLibraryIndex::ticked(const std::vector<SkillRecord>& records) const
{
    std::vector<const SkillRecord*> result;
    for (const SkillRecord& record : records) {
        if (checked_.contains(record.id))
            result.push_back(&record);
    }
    return result;
}

std::set<std::string> SkillLibraryIndex::tickedWithPage() const
{
    std::set<std::string> result = checked_;
    for (const SkillRecord* record : visible())
        result.insert(record->id);
    return result;
}

} // namespace Ferrowind
