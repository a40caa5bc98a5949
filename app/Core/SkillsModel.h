#pragma once

#include "app/Core/BackgroundJobs.h"
#include "app/Core/FerrowindNavigation.h"

#include "ContextCore/Analysis/SkillRedundancyFinding.h"
#include "ContextCore/Audits/IssueBriefFormatter.h"
#include "ContextCore/Skills/SkillFolderContext.h"
#include "ContextCore/Skills/SkillGovernanceSummary.h"
#include "ContextCore/Skills/SkillRecord.h"
#include "ContextCore/Skills/SkillSharingSummary.h"

#include <QFuture>
#include <QLocale>
#include <QObject>
#include <QString>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace Ferrowind {

class ContextModel;
class NavigationModel;

// The skills area's filters as pure functions over plain values, for the model's projections and
// for whoever needs the same answer without a model.
namespace SkillProjections {

// The search test of the skills area: an empty search matches everything; otherwise the text must
// contain it, letter case ignored under the user's locale. The search is not trimmed.
class SearchText {
public:
    explicit SearchText(const QString& search);
    bool isEmpty() const { return folded_.isEmpty(); }
    bool foundIn(std::string_view text) const;

private:
    QLocale locale_;
    QString folded_;
};

// Whether a record passes the invocation filter for `runtime`.
bool passesFilter(const ContextCore::SkillRecord& record, SkillFilter filter, ContextCore::AgentRuntime runtime);
// Name, description or any exposure's logical path (never the resolved path or the source).
bool matchesSearch(const ContextCore::SkillRecord& record, const SearchText& search);
// Whether a finding passes the kind filter: only "Exact copies" leaves out managed-cache-only
// findings of its kind.
bool passesKindFilter(const ContextCore::SkillRedundancyFinding& finding, RedundancyKindFilter filter);
bool passesAgentFilter(const ContextCore::SkillRedundancyFinding& finding, RedundancyAgentFilter filter);
// Any member's name, description or id, or any line of evidence (never the recommendation).
bool matchesSearch(const ContextCore::SkillRedundancyFinding& finding, const SearchText& search);

// The records that pass both tests, in their order, as pointers into `records`.
std::vector<const ContextCore::SkillRecord*> visibleSkills(const std::vector<ContextCore::SkillRecord>& records,
    const QString& search, SkillFilter filter, ContextCore::AgentRuntime runtime);
std::vector<const ContextCore::SkillRedundancyFinding*> visibleRedundancyFindings(
    const std::vector<ContextCore::SkillRedundancyFinding>& findings, const QString& search, RedundancyKindFilter kind,
    RedundancyAgentFilter agent);

} // namespace SkillProjections

// What the folder scan of loadSkillFolder runs on a worker: the skill context of `folder`, or the
// failure's sentence. The application's resolves the folder's discovery for the current user's home.
using FolderScanFunction = std::function<std::expected<ContextCore::SkillFolderContext, QString>(
    const std::filesystem::path& folder, std::stop_token stop)>;

// The model's part for the skills area: the working folder's skill context, the remembered skill
// issues and their verification, and the projections the skills screens draw. The projections
// hold nothing: each call recomputes from the fields of this part, the context part (catalog,
// redundancy summary) and the navigation part (search and filters). Once a working folder's
// context is held, the skill projections speak of that folder's skills, not the whole catalog.
// Confined to the main thread.
class SkillsModel : public QObject {
    Q_OBJECT
public:
    // `jobs` runs the folder scans; it and the two parts must outlive this one.
    SkillsModel(BackgroundJobs& jobs, NavigationModel& navigation, ContextModel& context, QObject* parent = nullptr);

    // The skill context of the selected working folder. Every assignment notifies, also of an equal
    // context: a reload of the same folder is news to the screens that show it.
    const std::optional<ContextCore::SkillFolderContext>& skillFolderContext() const { return *skillFolderContext_; }
    // The same, shared: a reader that keeps pointers into it holds it, since a new assignment frees
    // the old context on a worker thread before anyone hears of the change.
    using SharedFolderContext = std::shared_ptr<const std::optional<ContextCore::SkillFolderContext>>;
    const SharedFolderContext& sharedSkillFolderContext() const { return skillFolderContext_; }
    // Why the working folder's context could not be resolved.
    std::optional<QString> skillFolderError() const { return skillFolderError_; }
    // The actionable redundancy findings remembered before the user acts on them. Screens may
    // replace it; every assignment notifies.
    const std::optional<ContextCore::SkillIssueBaseline>& skillIssueBaseline() const { return skillIssueBaseline_; }
    void setSkillIssueBaseline(std::optional<ContextCore::SkillIssueBaseline> value);
    // The baseline compared with a later scan; every assignment notifies.
    const std::optional<ContextCore::SkillIssueVerification>& skillIssueVerification() const
    {
        return skillIssueVerification_;
    }

    // Projections. The pointers point into the folder context, the catalog or the redundancy
    // summary and stay valid until that field is next assigned (its change signal, or one of the
    // three projection signals below, says when to read again).
    //
    // The source records (the folder context's, else the catalog's) that pass the search and the
    // invocation filter for the selected agent, in order; empty without source records.
    std::vector<const ContextCore::SkillRecord*> visibleSkills() const;
    // The redundancy findings that pass the kind, agent and search tests, in order.
    std::vector<const ContextCore::SkillRedundancyFinding*> visibleRedundancyFindings() const;
    // Counts of all source records for the selected agent (search and filter ignored); none when
    // neither a folder context nor a catalog is held.
    std::optional<ContextCore::SkillGovernanceSummary> governanceSummary() const;
    // How many agents each source record reaches; none in the same case.
    std::optional<ContextCore::SkillSharingSummary> sharingSummary() const;

    // Resolves which skills each agent sees in `path` off the main thread. An empty path (no
    // trimming) clears the context and the error at once. Only the newest call applies its result
    // and ends loading. Cancelling the returned future drops this call's result and error (the
    // held context stays) and asks its scan to stop; the future finishes when the call has ended.
    QFuture<void> loadSkillFolder(const QString& path);
    // Remembers the current actionable redundancy findings and clears the verification.
    void captureSkillIssues();
    // Runs `refresh` and sorts the baseline held at the start into still detected, cleared and
    // unverified against what the refresh left. Without a baseline, or while a verification runs,
    // nothing happens (no refresh).
    QFuture<void> verifySkillIssues(std::function<QFuture<void>()> refresh);

    // Stores a folder context another screen resolved itself (the cleanup workbench's scan), or
    // clears it; a folder load still running no longer applies. Notifies like every assignment.
    void storeSkillFolderContext(std::optional<ContextCore::SkillFolderContext> value);

    // For tests that must order folder scans; the application uses the default.
    void setFolderScan(FolderScanFunction scan) { folderScan_ = std::move(scan); }
    static FolderScanFunction defaultFolderScan();
    // The sentence shown when the folder scan fails.
    static QString folderFailure(const QString& reason);

signals:
    void skillFolderContextChanged();
    void skillFolderErrorChanged();
    void skillIssueBaselineChanged();
    void skillIssueVerificationChanged();
    // Something visibleSkills reads was assigned (folder context, catalog, search, filter, agent).
    void visibleSkillsChanged();
    // Something visibleRedundancyFindings reads was assigned (summary, search, kind or agent filter).
    void visibleRedundancyFindingsChanged();
    // Something the two summaries read was assigned (folder context, catalog, agent).
    void summariesChanged();

private:
    void setSkillFolderContext(std::optional<ContextCore::SkillFolderContext> value);
    void setSkillFolderError(const std::optional<QString>& value);
    void setSkillIssueVerification(std::optional<ContextCore::SkillIssueVerification> value);
    // The folder context's records, else the catalog's, else none.
    const std::vector<ContextCore::SkillRecord>* sourceRecords() const;

    BackgroundJobs& jobs_;
    NavigationModel& navigation_;
    ContextModel& context_;
    FolderScanFunction folderScan_ = defaultFolderScan();
    // The folder loads; a stored context supersedes them too.
    BackgroundJobs::Sequence folderLoads_;
    SharedFolderContext skillFolderContext_ = std::make_shared<const std::optional<ContextCore::SkillFolderContext>>();
    std::optional<QString> skillFolderError_;
    std::optional<ContextCore::SkillIssueBaseline> skillIssueBaseline_;
    std::optional<ContextCore::SkillIssueVerification> skillIssueVerification_;
};

} // namespace Ferrowind
