#pragma once

#include "app/Core/BackgroundJobs.h"
#include "app/Memory/MemoryLibraryState.h"

#include "ContextCore/Discovery/AIContextItem.h"
#include "ContextCore/Memory/MemoryDocumentManager.h"
#include "ContextCore/Memory/MemoryInventory.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace Ferrowind {

class FerrowindModel;

// The memory screen's work without a widget: the working folder and its keyed scan task (scan,
// recheck, the duplicate comparison, each a sequence of jobs in a scope of the model's jobs) over the plain view state,
// and the screen's one document manager. The screen forwards the user's actions here and redraws on `changed`.
class MemoryLibraryController : public QObject {
    Q_OBJECT
public:
    static constexpr const char* workingFolderKey = "skillWorkingFolder";

    // With a fixed inventory nothing is ever scanned. Without a model the folder is the stored
    // setting and the jobs are of the controller's own.
    explicit MemoryLibraryController(FerrowindModel* model,
        std::optional<ContextCore::MemoryInventory> fixture = std::nullopt, QObject* parent = nullptr);
    // Stops the scan and the comparison; a change already handed to the manager completes on its
    // own and lowers the update counter when its call returns.
    ~MemoryLibraryController() override;

    FerrowindModel* model() const { return model_; }
    const MemoryLibraryState& state() const { return state_; }
    const QString& folder() const { return folder_; }
    std::int64_t revision() const { return revision_; }
    const std::filesystem::path& home() const { return home_; }
    const std::shared_ptr<ContextCore::MemoryDocumentManager>& manager() const { return manager_; }
    BackgroundJobs& jobs() { return *jobs_; }
    // Counts the scans taken in, so the screen redraws what depends on the inventory only then.
    std::uint64_t scanVersion() const { return scanVersion_; }

    // Starts the first scan; the screen calls it once it listens.
    void start();
    // A new folder (empty: every discovered location), stored through the model when there is one
    // so that the other screens that share it hear of it.
    void setFolder(const QString& folder);
    // Scans again; over the discovered locations the model rescans first.
    void recheck();
    void compare();
    void setQuery(const QString& query);
    void setAgent(const std::optional<ContextCore::AgentRuntime>& agent);
    void setKind(const QString& kind);
    void setDuplicatesOnly(bool value);
    void setPage(std::int64_t page);
    // Returns whether the selection moved to another document.
    bool select(const ContextCore::MemoryEntry& entry);

signals:
    // What the screen shows changed.
    void changed();
    // A scan task started for `folder` (also over a fixture, which it does not scan).
    void taskStarted(const QString& folder);

private:
    // Starts the keyed scan task again when its key (folder and revision) changed.
    void startTask();
    void scan();
    void discoveryChanged();

    FerrowindModel* model_;
    MemoryLibraryState state_;
    bool fixture_ = false;
    QString folder_;
    std::int64_t revision_ = 0;
    std::optional<QString> taskKey_;
    std::uint64_t scanVersion_ = 0;
    // A new scan stops the running scan and comparison; a new comparison stops the running one.
    BackgroundJobs::Sequence scans_;
    BackgroundJobs::Sequence comparisons_;
    std::vector<ContextCore::AIContextItem> watchedItems_;
    std::filesystem::path home_;
    std::shared_ptr<ContextCore::MemoryDocumentManager> manager_;
    // A scope of the model's jobs; without a model, jobs of the controller's own.
    std::unique_ptr<BackgroundJobs> jobs_;
};

} // namespace Ferrowind
