#pragma once

#include "app/Core/BackgroundJobs.h"
#include "app/Core/SkillOrganizationAction.h"

#include "ContextCore/Analysis/SkillRedundancyFinding.h"
#include "ContextCore/Changes/SkillChangePlan.h"
#include "ContextCore/Changes/SkillLibraryManager.h"
#include "ContextCore/Skills/AgentRuntime.h"
#include "ContextCore/Skills/SkillRecord.h"
#include "ContextCore/Support/HomeFolder.h"

#include <QFuture>
#include <QObject>
#include <QString>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Ferrowind {

// What the user chose in an organization sheet's controls. A preparation takes them all at once
// when it starts, so a control changed while it runs affects the next preparation only.
struct SkillOrganizationChoices {
    std::optional<std::filesystem::path> parent; // move
    std::optional<std::filesystem::path> project; // share, while projectOnly
    bool projectOnly = false;
    std::set<ContextCore::AgentRuntime> agents {ContextCore::AgentRuntime::codex};
    ContextCore::AgentRuntime runtime = ContextCore::AgentRuntime::codex; // invocation
    bool automatic = false;
    // Cleanup: a group's id to the id of the copy that stays; "" or no entry means no choice.
    std::map<std::string, std::string> keep;

    friend bool operator==(const SkillOrganizationChoices&, const SkillOrganizationChoices&) = default;
};

// The plans of one preparation in the order they were asked for, and one line per refusal.
struct SkillOrganizationPreparation {
    std::vector<ContextCore::SkillChangePlan> plans;
    std::vector<std::string> problems;

    friend bool operator==(const SkillOrganizationPreparation&, const SkillOrganizationPreparation&) = default;
};

// The organization sheet without a widget: its inputs, the exact-copy groups and the version count
// computed once from them, the user's choices, and the two runs (prepare, apply) over the host's
// manager. The sheet only draws this and calls its actions; every change emits `changed`.
//
// The manager's calls run in the state's own jobs (one after another), which tests may run on the
// calling thread. The runs change the state on the main thread only.
class SkillOrganizationState : public QObject {
    Q_OBJECT
public:
    static constexpr int groupsPerPage = 8;
    // The host's refresh; the apply run waits for the returned future before it ends.
    using Refreshed = std::function<QFuture<void>()>;

    // The state's jobs are a scope of `jobs`.
    SkillOrganizationState(BackgroundJobs& jobs, SkillOrganizationAction action,
        std::vector<ContextCore::SkillRecord> records, std::shared_ptr<ContextCore::SkillLibraryManager> manager,
        Refreshed refreshed, std::filesystem::path home = ContextCore::currentHomeFolder(), QObject* parent = nullptr);
    ~SkillOrganizationState() override;

    BackgroundJobs& jobs() { return jobs_; }

    // Inputs and what was computed from them.
    SkillOrganizationAction action() const { return action_; }
    const std::vector<ContextCore::SkillRecord>& records() const { return records_; }
    const std::filesystem::path& home() const { return home_; }
    const std::vector<ContextCore::SkillRedundancyFinding>& groups() const { return groups_; }
    int differentVersions() const { return differentVersions_; }

    // Choices. Setters never touch the plans.
    const SkillOrganizationChoices& choices() const { return choices_; }
    void setParent(std::optional<std::filesystem::path> value);
    void setProject(std::optional<std::filesystem::path> value);
    void setProjectOnly(bool value);
    void setAgent(ContextCore::AgentRuntime agent, bool on);
    void setRuntime(ContextCore::AgentRuntime value);
    void setAutomatic(bool value);
    void setKeep(const std::string& groupID, const std::string& memberID);

    // Cleanup paging. The summaries of a page's groups (with their look-ups of ".git" up the
    // folder tree) are worked out once, when the page is first shown, not at every redraw.
    int groupPage() const { return groupPage_; }
    void setGroupPage(int value);
    int pageCount() const;
    bool hasPreviousGroups() const { return groupPage_ > 0; }
    bool hasNextGroups() const;
    std::vector<const ContextCore::SkillRedundancyFinding*> pageGroups() const;
    // The values of `keep` that are not empty, over every group.
    int chosenCount() const;
    // "1 / 2 · 0 chosen".
    QString pagingText() const;
    // The group's summary when its page has been shown, else empty.
    QString summary(const std::string& groupID) const;
    // How many summaries were worked out so far (each reads the file system).
    int summaryComputations() const { return summaryComputations_; }

    // Phase and results.
    const std::vector<ContextCore::SkillChangePlan>& plans() const { return plans_; }
    const std::set<ContextCore::UUID>& approved() const { return approved_; }
    void setApproved(const ContextCore::UUID& id, bool on);
    const std::vector<std::string>& problems() const { return problems_; }
    bool working() const { return working_; }
    bool reviewed() const { return reviewed_; }
    bool finished() const { return finished_; }
    const std::optional<QString>& result() const { return result_; }

    bool canPrepare() const;
    // "Preview changes": false (nothing starts) unless canPrepare in the choosing phase.
    bool prepare();
    // "Revise plan": back to the choices, which stay as they were.
    void revise();
    // The apply button: false (nothing starts) unless reviewing with at least one plan approved.
    bool apply();

    // The pieces, without a sheet.
    // exact string names; records without a fingerprint are ignored.
    static int differentVersions(const std::vector<ContextCore::SkillRecord>& records);
    static bool canPrepare(SkillOrganizationAction action, const std::vector<ContextCore::SkillRecord>& records,
        const SkillOrganizationChoices& choices);
    // Where an agent receives its link: the project while projectOnly, else the home folder, then
    // the agent's skills folder.
    static std::filesystem::path agentSkillsFolder(
        ContextCore::AgentRuntime agent, const SkillOrganizationChoices& choices, const std::filesystem::path& home);
    // Asks the manager for every plan of the action, one call at a time, in the order the user
    // sees them: records outside and agents inside (share, agents by name), groups outside and
    // copies inside (cleanup). A refusal becomes a problem line and the run goes on.
    static SkillOrganizationPreparation prepare(ContextCore::SkillLibraryManager& manager,
        SkillOrganizationAction action, const std::vector<ContextCore::SkillRecord>& records,
        const std::vector<ContextCore::SkillRedundancyFinding>& groups, const SkillOrganizationChoices& choices,
        const std::filesystem::path& home);
    // "2 local library copies · 0 repository/worktree copies · 1 installer-managed copies".
    static std::string cleanupSummary(const ContextCore::SkillRedundancyFinding& group);
    // Owned by the user (the others belong to an installer): only these can be kept as a source.
    static bool ownerManaged(const ContextCore::SkillRedundancyMember& member);
    // "Applied 1 of 3 changes. Recovery is available in History."
    static std::string appliedSummary(std::size_t applied, std::size_t total);
    // Appends the folder holding `destination` to the skill roots setting unless it is there.
    static void rememberLocation(const std::string& destination);

signals:
    void changed();

private:
    void ensurePageSummaries();
    void applyNext(std::size_t index);
    void endApply();

    SkillOrganizationAction action_;
    std::vector<ContextCore::SkillRecord> records_;
    std::shared_ptr<ContextCore::SkillLibraryManager> manager_;
    Refreshed refreshed_;
    std::filesystem::path home_;
    std::vector<ContextCore::SkillRedundancyFinding> groups_;
    int differentVersions_ = 0;

    SkillOrganizationChoices choices_;
    int groupPage_ = 0;
    std::map<std::string, QString> summaries_;
    int summaryComputations_ = 0;

    std::vector<ContextCore::SkillChangePlan> plans_;
    std::set<ContextCore::UUID> approved_;
    std::vector<std::string> problems_;
    bool working_ = false;
    bool reviewed_ = false;
    bool finished_ = false;
    std::optional<QString> result_;

    // The apply run: the approved plans fixed when it started, and how many went through.
    std::vector<ContextCore::SkillChangePlan> applyList_;
    std::size_t applied_ = 0;
    BackgroundJobs jobs_;
};

} // namespace Ferrowind
