#pragma once

#include "app/Core/SkillOrganizationAction.h"
#include "app/Shell/OwnedSheet.h"
#include "app/SkillLibrary/SkillChangePreviewSheet.h"
#include "app/SkillLibrary/SkillContentEditorSheet.h"
#include "app/SkillLibrary/SkillLibrarySheetHost.h"

#include "ContextCore/Changes/SkillLibraryManager.h"
#include "ContextCore/Skills/SkillOwnership.h"
#include "ContextCore/Skills/SkillRecord.h"

#include <QFuture>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace Ferrowind {

class Disclosure;
class FerrowindModel;
class InventoryAnswersView;
class OrganizationLedgerView;
class RecordedActivityPanel;
class SkillFilterBar;
class SkillFolderControl;
class SkillDetailView;
class SkillLibraryGuide;
class SkillLibraryHeader;
class SkillLibraryState;
class SourceAuditPanel;

// The skills section's library mode: one scrolling column with the header, the folder's progress
// or the inventory answers and the location map, then the workspace (filter bar, messages, the
// ledger with the inspected skill beside or below it). All state lives in SkillLibraryState; the
// widgets redraw from its signals. Parts from other screen families come in as factories.
class SkillLibraryView : public QWidget {
    Q_OBJECT
public:
    using OnSelectLocation = std::function<void(const QString& location, const std::set<std::string>& recordIDs)>;
    using OnReviewCopies = std::function<void(const std::set<std::string>& recordIDs)>;
    struct Parts {
        // The location map over the given records, calling back with a chosen location or copies.
        std::function<QWidget*(std::vector<ContextCore::SkillRecord>, OnSelectLocation, OnReviewCopies)> locationMap;
        // Placed in the title row between the title and the quick actions (the section's mode
        // picker, the one way from here to the modes the quick actions do not lead to); called
        // once per arrangement of the row.
        std::function<QWidget*()> headerAccessory;
        // The change history sheet over the screen's manager; `completed` runs after a restore.
        std::function<SheetDialog*(std::shared_ptr<ContextCore::SkillLibraryManager> manager,
            std::function<void()> completed, QWidget* parent)>
            historySheet;
        // The organization sheet for the screen's request over its manager; `refreshed` empties the
        // ticks and rescans the library.
        std::function<SheetDialog*(SkillOrganizationAction action, std::vector<ContextCore::SkillRecord> records,
            std::shared_ptr<ContextCore::SkillLibraryManager> manager, std::function<QFuture<void>()> refreshed,
            QWidget* parent)>
            organizationSheet;
    };

    SkillLibraryView(FerrowindModel& model, Parts parts, QWidget* parent = nullptr,
        std::optional<std::filesystem::path> historyFolder = std::nullopt);
    ~SkillLibraryView() override;

    SkillLibraryState& state() const { return *state_; }
    // The create, share and locations sheets.
    SkillLibrarySheetHost* sheetHost() const { return sheetHost_.get(); }

    // The parts a test drives or reads.
    QScrollArea* scrollArea() const { return scroll_.get(); }
    SkillLibraryHeader* header() const { return header_; }
    SkillFolderControl* folderControl() const { return folderControl_; }
    SkillLibraryGuide* guide() const { return guide_; }
    // Whether the guide stands beside the workspace (else above it, when open).
    bool guideBeside() const;
    SkillFilterBar* filterBar() const { return filterBar_; }
    OrganizationLedgerView* ledger() const { return ledger_; }
    InventoryAnswersView* answers() const { return answers_; }
    SourceAuditPanel* sourceAudit() const { return sourceAudit_; }
    RecordedActivityPanel* activityPanel() const { return activity_; }
    Disclosure* locations() const { return locations_; }
    QWidget* locationMap() const { return map_; }
    SkillDetailView* inspector() const { return inspector_; }
    QWidget* emptyState() const { return empty_; }
    QWidget* folderProgress() const { return loading_; }
    QLabel* noticeLabel() const { return notice_; }
    QLabel* errorLabel() const { return error_; }
    QLabel* scanErrorLabel() const { return scanError_; }
    SkillChangePreviewSheet* previewSheet() const { return preview_; }
    SkillContentEditorSheet* editorSheet() const { return editorSheet_; }
    SheetDialog* historySheet() const { return historySheet_; }
    SheetDialog* organizationSheet() const { return organizationSheet_; }
    // Whether the ledger and the inspector stand side by side.
    bool inspectorBeside() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyWidth();
    void placeGuide(int usable, int workspace);
    void refreshWorkspace();
    void refreshInspector();
    void refreshMessages();
    void refreshFolderLoading();
    void refreshMap(bool newRecords);
    // Opens and closes the preview and the editor as the state's plan and editor flag say.
    void refreshSheets();
    void scrollTo(const QString& target);

    // Declared first, so it goes last: the widgets, the sheets and the sheet host below read it until
    // they go themselves, and members go before the widget's children.
    std::unique_ptr<SkillLibraryState> state_;
    Parts parts_;
    // Everything on the screen is inside the scroll area.
    std::unique_ptr<QScrollArea> scroll_;
    QWidget* content_;
    SkillLibraryHeader* header_;
    SkillFolderControl* folderControl_;
    QWidget* workspace_;
    SkillLibraryGuide* guide_;
    QBoxLayout* guideLayout_;
    QWidget* loading_;
    QWidget* middle_;
    InventoryAnswersView* answers_;
    SourceAuditPanel* sourceAudit_;
    RecordedActivityPanel* activity_;
    Disclosure* locations_;
    QPointer<QWidget> map_;
    std::optional<std::optional<ContextCore::SkillOwnership>> mapOwnership_;
    SkillFilterBar* filterBar_;
    QLabel* notice_;
    QLabel* error_;
    QLabel* scanError_;
    QVBoxLayout* emptySlot_;
    QPointer<QWidget> empty_;
    QString emptyKey_;
    QWidget* split_;
    QBoxLayout* splitLayout_;
    OrganizationLedgerView* ledger_;
    SkillDetailView* inspector_;
    QUuid organizationSheetID_;
    int workspaceWidth_ = -1;
    // The open sheets, which go before the scroll area, the sheet host first.
    OwnedSheet<SheetDialog> organizationSheet_;
    OwnedSheet<SheetDialog> historySheet_;
    OwnedSheet<SkillContentEditorSheet> editorSheet_;
    OwnedSheet<SkillChangePreviewSheet> preview_;
    std::unique_ptr<SkillLibrarySheetHost> sheetHost_;
};

} // namespace Ferrowind
