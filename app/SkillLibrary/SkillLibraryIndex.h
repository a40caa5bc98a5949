#pragma once

#include "ContextCore/Discovery/AIContextVocabulary.h"
#include "ContextCore/Skills/AgentRuntime.h"
#include "ContextCore/Skills/ExternalSkillSourceEvidence.h"
#include "ContextCore/Skills/InvocationMode.h"
#include "ContextCore/Skills/SkillOwnership.h"
#include "ContextCore/Skills/SkillRecord.h"
#include "ContextCore/Skills/SkillSortField.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Ferrowind {

// Which skills the recorded-activity filter keeps; it applies only while the model holds an activity
// snapshot.
enum class SkillActivityFilter { all, observed, noEvidence };

// The skill library's list over plain records: the filter values and the marks they read, the
// filtered and sorted records, the page of eight, the ticks and the selected id, with the rules that
// keep page, ticks and selection consistent when the filters or the records change. It knows no
// model and sends no signal: its owner says when to rebuild and passes the records each time.
//
// The indexed list holds pointers into the records last passed, and holds those records with them:
// whoever replaced the list meanwhile, what the index hands out stays readable until the next call.
// A new record list is passed with resetRecords.
class SkillLibraryIndex {
public:
    static constexpr int pageSize = 8;

    // A record list shared with its owner (an aliasing pointer into a catalog or a folder context);
    // never null.
    using Records = std::shared_ptr<const std::vector<ContextCore::SkillRecord>>;

    struct Filters {
        QString query;
        std::optional<ContextCore::SkillOwnership> ownership = ContextCore::SkillOwnership::local;
        std::optional<ContextCore::AgentRuntime> agent;
        std::optional<std::string> location;
        std::optional<ContextCore::AIContextScope> scope;
        std::optional<ContextCore::InvocationMode> invocation;
        ContextCore::SkillSortField sortField = ContextCore::SkillSortField::name;
        bool ascending = true;
        bool favoriteOnly = false;
        bool unresolvedSourcesOnly = false;
        // Days of recorded activity the activity filter looks at (0 or less: all history).
        int activityWindow = 30;
        SkillActivityFilter activity = SkillActivityFilter::all;
        // The location chosen on the map; none means no map restriction (an empty set keeps nothing).
        std::optional<std::set<std::string>> mapSkillIDs;
        std::optional<QString> mapLocation;
    };

    // Whether the record shows recorded activity in the window; empty without an activity
    // snapshot, and then the activity filter keeps every record.
    using ActivityProbe = std::function<bool(const ContextCore::SkillRecord&)>;

    // A changed filter takes effect with the next rebuild or view reset.
    const Filters& filters() const { return filters_; }
    Filters& filters() { return filters_; }

    // Marks the filters and the search read.
    const std::set<std::string>& favorites() const { return favorites_; }
    void setFavorites(std::set<std::string> value) { favorites_ = std::move(value); }
    const std::map<std::string, QString>& tags() const { return tags_; }
    void setTags(std::map<std::string, QString> value) { tags_ = std::move(value); }
    const std::map<std::string, ContextCore::ExternalSkillSourceEvidence>& externalSources() const
    {
        return externalSources_;
    }
    void setExternalSources(std::map<std::string, ContextCore::ExternalSkillSourceEvidence> value)
    {
        externalSources_ = std::move(value);
    }
    // Per record id, the size of its content-fingerprint group (records without one are absent).
    const std::map<std::string, int>& duplicateCounts() const { return duplicateCounts_; }

    // Recomputes the indexed records from the filters; changes nothing else.
    void rebuild(Records records, const ActivityProbe& hasActivity);
    // A filter changed: rebuilt, back to the first page, no selected id.
    void resetView(Records records, const ActivityProbe& hasActivity);
    // A new record list: the duplicate counts are recounted, the source evidence and its filter,
    // the map location and the ticks of records that are gone are dropped, then the view is reset.
    // Returns whether the ticks changed.
    bool resetRecords(Records records, const ActivityProbe& hasActivity);

    // The records the indexed list points into: those last passed, none before.
    const Records& records() const { return records_; }
    const std::vector<const ContextCore::SkillRecord*>& indexed() const { return indexed_; }
    // `records` after the owner filter; the local filter also drops archived skills.
    std::vector<const ContextCore::SkillRecord*> owned(const std::vector<ContextCore::SkillRecord>& records) const;

    // The page asked for; the page shown is it clamped to the last page.
    int page() const { return page_; }
    void setPage(int value) { page_ = value; }
    // The last page index (0 without records), the page shown and the page count (at least 1).
    int lastPage() const;
    int shownPage() const;
    int pageCount() const { return lastPage() + 1; }
    // The indexed records of the shown page, at most eight.
    std::vector<const ContextCore::SkillRecord*> visible() const;

    const std::optional<std::string>& selectedID() const { return selectedID_; }
    void setSelectedID(std::optional<std::string> value) { selectedID_ = std::move(value); }
    // The indexed record with the selected id, else the page's first record, else none.
    const ContextCore::SkillRecord* selection() const;
    std::optional<std::string> selectionID() const;

    // Ticks; they may name records the filters hide.
    const std::set<std::string>& checked() const { return checked_; }
    void setChecked(std::set<std::string> value) { checked_ = std::move(value); }
    // The ticked records in `records` order.
    std::vector<const ContextCore::SkillRecord*> ticked(const std::vector<ContextCore::SkillRecord>& records) const;
    // The ticks with every record of the shown page added.
    std::set<std::string> tickedWithPage() const;

private:
    // Per record of the list, made once per record list: what every keystroke would otherwise
    // recompute.
    struct RecordFacts {
        ContextCore::SkillOwnership owner = ContextCore::SkillOwnership::local;
        bool archived = false;
        std::string searchText;
    };
    void buildFacts(const std::vector<ContextCore::SkillRecord>& records);

    Filters filters_;
    std::set<std::string> favorites_;
    std::map<std::string, QString> tags_;
    std::map<std::string, ContextCore::ExternalSkillSourceEvidence> externalSources_;
    std::map<std::string, int> duplicateCounts_;
    Records records_;
    std::vector<const ContextCore::SkillRecord*> indexed_;
    int page_ = 0;
    std::optional<std::string> selectedID_;
    std::set<std::string> checked_;
    std::vector<RecordFacts> facts_;
    bool factsValid_ = false;
};

} // namespace Ferrowind
