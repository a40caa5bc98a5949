#pragma once

#include "ContextCore/Memory/MemoryDocumentManager.h"
#include "ContextCore/Memory/MemoryInventory.h"
#include "app/Memory/MemoryEditorSheet.h"
#include "app/Memory/MemoryHistorySheet.h"
#include "app/Memory/MemoryLibraryController.h"
#include "app/Memory/MemoryLibraryState.h"
#include "app/Shell/FileManagerReveal.h"

#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAbstractButton;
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
class MemoryInspector;
class MemoryRow;

// The Memory section's screen: the instruction, rule and saved-memory documents of every discovered
// location or of one chosen folder, scanned by the screen's controller, with the summary, the
// duplicate comparison, search and filters, the paged list largest first, the inspector of the
// selected document and the editor and history sheets, which change documents only through the
// screen's one document manager. The screen draws and forwards the user's actions to the
// controller. Leaving the section drops the screen, its manager and any unapplied plan.
class MemoryLibraryView : public QWidget {
    Q_OBJECT
public:
    // Asks the user for one folder; nothing when the user cancels.
    using FolderChooser = std::function<std::optional<QString>(QWidget* parent)>;

    static constexpr const char* workingFolderKey = MemoryLibraryController::workingFolderKey;
    static constexpr int menuProjectLimit = 20;
    static constexpr int wideWidth = 1050;
    static constexpr int inspectorWidth = 370;

    // With a fixed inventory the screen shows it and never scans.
    explicit MemoryLibraryView(FerrowindModel* model,
        std::optional<ContextCore::MemoryInventory> fixture = std::nullopt, QWidget* parent = nullptr);
    ~MemoryLibraryView() override;

    MemoryLibraryController& controller() { return controller_; }
    const MemoryLibraryState& state() const { return controller_.state(); }
    const QString& folder() const { return controller_.folder(); }
    std::int64_t revision() const { return controller_.revision(); }
    const std::optional<ContextCore::MemoryEntry>& editing() const { return editing_; }
    bool historyOpen() const { return historyOpen_; }
    const std::shared_ptr<ContextCore::MemoryDocumentManager>& manager() const { return controller_.manager(); }
    // The content width the layout is decided for: the screen's width less its padding, at least 250.
    int contentWidth() const;
    bool isWide() const;

    // Seams for tests: the folder chooser and the file manager.
    void setFolderChooser(FolderChooser chooser) { chooser_ = std::move(chooser); }
    void setRevealBackend(FileManagerReveal::Backend backend) { revealBackend_ = std::move(backend); }
    static std::optional<QString> chooseWithOpenPanel(QWidget* parent);

    // The user's actions.
    void submitFolder();
    void setFolder(const QString& folder);
    void browse();
    void recheck();
    void compare();
    void setQuery(const QString& query);
    void setAgent(const std::optional<ContextCore::AgentRuntime>& agent);
    void setKind(const QString& kind);
    void setDuplicatesOnly(bool value);
    void setPage(std::int64_t page);
    void select(const ContextCore::MemoryEntry& entry);
    void openEditor(const ContextCore::MemoryEntry& entry);
    void openHistory();
    void reveal(const ContextCore::MemoryEntry& entry);

    QScrollArea* scrollArea() const { return scroll_; }
    QLineEdit* folderField() const { return folderField_; }
    FerrowindButton* inspectFolderButton() const { return inspect_; }
    FerrowindButton* chooseFolderButton() const { return choose_; }
    QMenu* chooseFolderMenu() const { return chooseMenu_; }
    QLabel* folderCaption() const { return folderCaption_; }
    FerrowindButton* historyButton() const { return history_; }
    FerrowindButton* recheckButton() const { return recheck_; }
    QWidget* progress() const { return progress_; }
    QLabel* failureLabel() const { return failure_; }
    QWidget* inventoryBlock() const { return inventory_; }
    QLabel* summaryHeadline() const { return headline_; }
    FerrowindButton* compareButton() const { return compare_; }
    QLabel* compareNote() const { return compareNote_; }
    QLineEdit* searchField() const { return search_; }
    QCheckBox* exactCopiesBox() const { return exactCopies_; }
    QLabel* agentNote() const { return agentNote_; }
    // The list area's parts; null when not shown.
    QWidget* ledger() const { return ledger_; }
    QLabel* ledgerCount() const { return ledgerCount_; }
    QLabel* pageLabel() const { return pageLabel_; }
    FerrowindButton* previousButton() const { return previous_; }
    FerrowindButton* nextButton() const { return next_; }
    QLabel* noMatchesLabel() const { return noMatches_; }
    MemoryInspector* inspector() const { return inspector_; }
    QList<MemoryRow*> rows() const { return rows_; }
    Disclosure* coverage() const { return coverage_; }
    MemoryEditorSheet* editorSheet() const { return editorSheet_; }
    MemoryHistorySheet* historySheet() const { return historySheet_; }

signals:
    // After every rebuild of what the screen shows.
    void stateChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildHeader(QVBoxLayout* column);
    void buildFolderControls(QVBoxLayout* column);
    void buildInventoryBlock(QVBoxLayout* column);
    void rebuildChooseMenu();
    void refresh();
    void rebuildList();
    void rebuildCoverage();
    void scrollToInspector();
    void focusChangedRow();

    MemoryLibraryController controller_;
    std::optional<ContextCore::MemoryEntry> editing_;
    bool historyOpen_ = false;
    FolderChooser chooser_ = &MemoryLibraryView::chooseWithOpenPanel;
    FileManagerReveal::Backend revealBackend_ = FileManagerReveal::systemBackend();
    bool wideShown_ = false;
    std::uint64_t coverageShown_ = 0;
    // A document a sheet changed, with its row's place on the page and the scan count then: the
    // rescan clears the selection and its inspector, so the row takes the focus back once it lands.
    struct ChangedRow {
        std::string path;
        qsizetype index = 0;
        std::uint64_t scan = 0;
    };
    std::optional<ChangedRow> changedRow_;

    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QLineEdit* folderField_ = nullptr;
    FerrowindButton* inspect_ = nullptr;
    FerrowindButton* choose_ = nullptr;
    QMenu* chooseMenu_ = nullptr;
    QLabel* folderCaption_ = nullptr;
    FerrowindButton* history_ = nullptr;
    FerrowindButton* recheck_ = nullptr;
    QWidget* progress_ = nullptr;
    QLabel* failure_ = nullptr;
    QWidget* inventory_ = nullptr;
    QLabel* headline_ = nullptr;
    FerrowindButton* compare_ = nullptr;
    QLabel* compareNote_ = nullptr;
    QLineEdit* search_ = nullptr;
    QCheckBox* exactCopies_ = nullptr;
    QLabel* agentNote_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QWidget* listArea_ = nullptr;
    QWidget* ledger_ = nullptr;
    QLabel* ledgerCount_ = nullptr;
    QLabel* pageLabel_ = nullptr;
    FerrowindButton* previous_ = nullptr;
    FerrowindButton* next_ = nullptr;
    QLabel* noMatches_ = nullptr;
    MemoryInspector* inspector_ = nullptr;
    QList<MemoryRow*> rows_;
    Disclosure* coverage_ = nullptr;
    QList<std::function<void()>> pickerRefreshers_;
    QPointer<MemoryEditorSheet> editorSheet_;
    QPointer<MemoryHistorySheet> historySheet_;
};

} // namespace Ferrowind
