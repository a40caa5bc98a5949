#pragma once

#include "app/Cleanup/CleanupBatch.h"
#include "app/Core/BackgroundJobs.h"
#include "app/Core/SkillsModel.h"

#include "ContextCore/Changes/SkillCleanupPlanner.h"
#include "ContextCore/Changes/SkillLibraryManager.h"
#include "ContextCore/Discovery/AIContextCoverage.h"
#include "ContextCore/Discovery/AIContextProject.h"
#include "ContextCore/Skills/SkillFolderContext.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

namespace Ferrowind {

class FerrowindModel;

// The cleanup workbench without its widgets: the scope, the latest scan and its deadline, the kept
// decisions and the lists drawn from an assessment. Only the newest scan applies anything; a
// stopped, superseded or timed-out scan is asked to stop (discovery and planner both) and its late
// result is dropped. Confined to the main thread.
class CleanupWorkbenchState : public QObject {
    Q_OBJECT
public:
    static constexpr const char* keptDecisionsKey = "skillCleanupKeptDecisions";
    static constexpr std::chrono::milliseconds defaultDeadline = std::chrono::seconds(30);

    // `model` must outlive this object; `manager` prepares the planner's plans and the sheets'.
    CleanupWorkbenchState(FerrowindModel& model, std::shared_ptr<ContextCore::SkillLibraryManager> manager,
        std::chrono::milliseconds deadline = defaultDeadline, QObject* parent = nullptr);
    ~CleanupWorkbenchState() override;

    // Tests replace the folder discovery (for instance by one that waits on its stop token).
    void setFolderScan(FolderScanFunction scan) { folderScan_ = std::move(scan); }

    FerrowindModel& model() const { return model_; }
    const std::shared_ptr<ContextCore::SkillLibraryManager>& manager() const { return manager_; }
    const std::optional<ContextCore::SkillCleanupAssessment>& assessment() const { return assessment_; }
    const std::optional<ContextCore::SkillFolderContext>& context() const { return context_; }
    // The working folder, link-resolved; none for the whole library.
    const std::optional<std::string>& folder() const { return folder_; }
    ContextCore::SkillCleanupCategory category() const { return category_; }
    void setCategory(ContextCore::SkillCleanupCategory value);
    int page() const { return page_; }
    void setPage(int value);
    bool busy() const { return busy_; }
    const std::optional<QString>& error() const { return error_; }
    // Whole seconds since the current scan started.
    std::int64_t elapsedSeconds() const;
    const std::set<std::string>& kept() const { return kept_; }
    bool showKept() const { return showKept_; }
    void setShowKept(bool value);
    bool showContext() const { return showContext_; }
    void setShowContext(bool value) { showContext_ = value; }
    // How many scans have started; tests wait on it.
    std::uint64_t scansStarted() const { return scans_.newest(); }

    // Starts a scan of the current scope, superseding any running one.
    void assess();
    // Ends the current scan without a result and shows `message`.
    void stopScan(const QString& message);
    // After a sheet changed files: rescans a folder, or clears the assessment and lets the model's
    // next catalog start the whole-library scan.
    void reloadAfterChange();

    // Scope choices: each link-resolves, stores and scans.
    void chooseFolder(const std::string& path);
    void chooseWholeLibrary();
    // The typed text as a folder: trimmed, "~" expanded; false (nothing changes) unless absolute.
    bool openTypedFolder(const QString& typed);
    // "Refresh plan": rescans a folder, or refreshes the model's library.
    void refreshPlan();

    // Lifecycle of the screen: appear scans the catalog or the stored folder; disappear stops.
    void appear();
    void disappear();

    void keep(const ContextCore::SkillCleanupRecommendation& recommendation);
    void reopen(const ContextCore::SkillCleanupRecommendation& recommendation);

    // Open (or, with showKept, kept) recommendations of the chosen category, planner order.
    std::vector<ContextCore::SkillCleanupRecommendation> recommendations() const;
    // The current page of recommendations().
    std::vector<ContextCore::SkillCleanupRecommendation> pageRecommendations() const;
    // The plans of every open ready recommendation, whatever category is shown.
    std::vector<ContextCore::SkillChangePlan> ready() const;
    // Open recommendations of `category`; kept ones never count.
    int count(ContextCore::SkillCleanupCategory category) const;
    std::int64_t localRecordCount() const;
    // The folder context's coverage, else the catalog's, else none.
    std::optional<ContextCore::AIContextCoverage> coverageInEffect() const;
    CleanupBatch verifiedBatch() const;
    // The discovered projects whose path holds the untrimmed search, model order, at most five;
    // none while the trimmed search is empty.
    std::vector<ContextCore::AIContextProject> projectMatches(const QString& search) const;
    // The first twelve projects by name in the localized order of a file browser; stable.
    std::vector<ContextCore::AIContextProject> quickTargets() const;

signals:
    // Any state above changed.
    void changed();

private:
    struct ScanOutcome {
        std::optional<ContextCore::SkillFolderContext> context;
        ContextCore::SkillCleanupAssessment assessment;
    };

    void setFolder(std::optional<std::string> value);
    void saveKept();
    bool isKept(const ContextCore::SkillCleanupRecommendation& recommendation) const;
    void onCatalogChanged();
    void applyOutcome(std::expected<ScanOutcome, QString> outcome);

    FerrowindModel& model_;
    std::shared_ptr<ContextCore::SkillLibraryManager> manager_;
    FolderScanFunction folderScan_ = SkillsModel::defaultFolderScan();
    std::optional<ContextCore::SkillCleanupAssessment> assessment_;
    std::optional<ContextCore::SkillFolderContext> context_;
    std::optional<std::string> folder_;
    ContextCore::SkillCleanupCategory category_ = ContextCore::SkillCleanupCategory::decision;
    int page_ = 0;
    bool busy_ = false;
    std::optional<QString> error_;
    BackgroundJobs::Sequence scans_;
    BackgroundJobs jobs_;
    QTimer deadline_;
    QElapsedTimer scanStarted_;
    std::set<std::string> kept_;
    bool showKept_ = false;
    bool showContext_ = false;
    std::optional<ContextCore::AIContextDate> lastCatalogDate_;
    bool catalogSeen_ = false;
};

} // namespace Ferrowind
