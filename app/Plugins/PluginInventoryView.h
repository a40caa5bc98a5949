#pragma once

#include "ContextCore/Plugins/PluginActionManager.h"
#include "ContextCore/Plugins/PluginCacheEvidence.h"
#include "ContextCore/Plugins/PluginInventorySnapshot.h"
#include "ContextCore/Skills/SkillRecord.h"
#include "ContextCore/Support/Cancellation.h"
#include "app/Core/BackgroundJobs.h"
#include "app/Plugins/PluginLedger.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QScrollArea;
class QVBoxLayout;

namespace Ferrowind {

class Disclosure;
class FerrowindButton;
class FerrowindModel;
class ContentUnavailableView;
class PluginActionSheet;
class PluginHistorySheet;
class PluginInspector;
class PluginLedgerView;

// The plugins screen of the skills section: scans the agents' installed plugins for the user's own
// settings or the shared working folder, summarises versions and registry references, lists them
// through the ledger's filters and pages, shows the chosen one in the inspector and opens the action
// and history sheets over its one action manager. It changes nothing itself: changes go through the
// owners' tools inside the action sheet, after which it scans again.
class PluginInventoryView : public QWidget {
    Q_OBJECT
public:
    using ScanFunction
        = std::function<std::expected<ContextCore::PluginInventorySnapshot, ContextCore::CancellationError>(
            const std::filesystem::path& home, const std::optional<std::filesystem::path>& folder,
            const std::vector<ContextCore::SkillRecord>& localSkills, std::stop_token stop)>;

    struct Setup {
        // A fixed snapshot: shown and never replaced; the screen then never scans.
        std::optional<ContextCore::PluginInventorySnapshot> snapshot;
        // The open panel for "Choose folder…"; none when the user cancels. By default the system's.
        std::function<std::optional<QString>(QWidget* parent)> chooseFolder;
        // The scan; by default the plugin inventory's, with 60000 entries and 12 seconds.
        ScanFunction scan;
    };

    static constexpr int wideLayoutWidth = 1050;
    static constexpr int maximumFolderProjects = 20;

    explicit PluginInventoryView(FerrowindModel& model, Setup setup = {}, QWidget* parent = nullptr);
    ~PluginInventoryView() override;

    // State.
    const std::optional<ContextCore::PluginInventorySnapshot>& snapshot() const { return snapshot_; }
    const PluginLedger& ledger() const { return ledger_; }
    bool isLoading() const { return loading_; }
    const std::optional<QString>& failure() const { return failure_; }
    const std::optional<QString>& notice() const { return notice_; }
    int revision() const { return revision_; }
    QString folder() const;
    const std::optional<ContextCore::PluginInventoryEntry>& manage() const { return manage_; }
    bool isHistoryOpen() const { return historyOpen_; }
    const std::shared_ptr<ContextCore::PluginActionManager>& actionManager() const { return actionManager_; }
    // The content width W: the screen's width less a scroll bar and the padding.
    int contentWidth() const;
    bool isWide() const { return contentWidth() >= wideLayoutWidth; }

    std::vector<ContextCore::PluginInventoryEntry> matches() const;
    std::vector<ContextCore::PluginInventoryEntry> visible() const;
    std::optional<ContextCore::PluginInventoryEntry> selection() const;

    // What the controls do.
    void setQuery(const QString& query);
    void setOwner(std::optional<ContextCore::AgentRuntime> owner);
    void setReviewOnly(bool reviewOnly);
    void select(const std::string& id);
    void previousPage();
    void nextPage();
    void recheck();
    // Sets the shared working folder; the same folder again changes nothing.
    void setFolder(const QString& folder);
    void chooseFolder();
    void openManage(const ContextCore::PluginInventoryEntry& entry);
    void openHistory();
    void showLocalSkills();

    // The parts a test reads or drives.
    QLineEdit* searchField() const { return search_; }
    QCheckBox* reviewToggle() const { return review_; }
    QWidget* ownerPicker() const { return ownerPicker_; }
    FerrowindButton* recheckButton() const { return recheck_; }
    FerrowindButton* historyButton() const { return history_; }
    FerrowindButton* localSkillsButton() const { return localSkills_; }
    FerrowindButton* folderButton() const { return folderButton_; }
    // The folder menu as it would open now.
    QMenu* folderMenu();
    QLabel* scopeLabel() const { return scopeLabel_; }
    QLabel* summaryLabel() const { return summary_; }
    QLabel* referencesLabel() const { return references_; }
    QLabel* partialLabel() const { return partial_; }
    QLabel* failureLabel() const { return failureLabel_; }
    QLabel* noticeLabel() const { return noticeLabel_; }
    QWidget* progressRow() const { return progress_; }
    PluginLedgerView* ledgerView() const { return ledgerView_; }
    QWidget* ledgerPanel() const { return ledgerPanel_; }
    QWidget* inspectorPanel() const { return inspectorPanel_; }
    PluginInspector* inspector() const { return inspector_; }
    ContentUnavailableView* placeholder() const { return placeholder_; }
    Disclosure* coverageGroup() const { return coverage_; }
    QScrollArea* scrollArea() const { return scroll_; }
    PluginActionSheet* actionSheet() const;
    PluginHistorySheet* historySheet() const;

signals:
    // A scan's result or failure was applied.
    void scanApplied();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildFixedParts(QVBoxLayout* column);
    void startScan();
    void refresh();
    void refreshContent();
    void refreshCoverage();
    void scrollToDetails();

    FerrowindModel& model_;
    Setup setup_;
    QString home_;
    std::shared_ptr<ContextCore::PluginActionManager> actionManager_;

    std::optional<ContextCore::PluginInventorySnapshot> snapshot_;
    // What the scan of snapshot_ said of each entry's cached content, one per entry; none for a
    // snapshot given by the setup, which is never rechecked.
    std::vector<ContextCore::PluginCacheEvidence> caches_;
    PluginLedger ledger_;
    bool loading_ = false;
    std::optional<QString> failure_;
    std::optional<QString> notice_;
    bool historyOpen_ = false;
    std::optional<ContextCore::PluginInventoryEntry> manage_;
    int revision_ = 0;
    BackgroundJobs::Sequence scans_;
    BackgroundJobs jobs_;
    bool coverageOpen_ = false;
    std::optional<bool> shownWide_;

    QScrollArea* scroll_ = nullptr;
    QLineEdit* search_ = nullptr;
    QCheckBox* review_ = nullptr;
    QWidget* ownerPicker_ = nullptr;
    std::function<void()> refreshOwnerPicker_;
    FerrowindButton* recheck_ = nullptr;
    FerrowindButton* history_ = nullptr;
    FerrowindButton* localSkills_ = nullptr;
    FerrowindButton* folderButton_ = nullptr;
    QMenu* folderMenu_ = nullptr;
    QLabel* scopeLabel_ = nullptr;
    QWidget* summaryBox_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* references_ = nullptr;
    QLabel* partial_ = nullptr;
    QWidget* progress_ = nullptr;
    QLabel* failureLabel_ = nullptr;
    QLabel* noticeLabel_ = nullptr;
    QVBoxLayout* contentLayout_ = nullptr;
    QWidget* contentHost_ = nullptr;
    PluginLedgerView* ledgerView_ = nullptr;
    QWidget* ledgerPanel_ = nullptr;
    QWidget* inspectorPanel_ = nullptr;
    PluginInspector* inspector_ = nullptr;
    std::optional<ContextCore::PluginInventoryEntry> inspectorEntry_;
    ContentUnavailableView* placeholder_ = nullptr;
    QVBoxLayout* coverageLayout_ = nullptr;
    Disclosure* coverage_ = nullptr;
    QPointer<PluginActionSheet> actionSheet_;
    QPointer<PluginHistorySheet> historySheet_;
};

} // namespace Ferrowind
