#pragma once

#include "ContextCore/Memory/MemoryDocumentManager.h"
#include "ContextCore/Memory/MemoryEditPlan.h"
#include "ContextCore/Memory/MemoryEntry.h"
#include "app/Core/BackgroundJobs.h"
#include "app/Memory/MemoryEditorText.h"
#include "app/Shell/SheetDialog.h"

#include <QAbstractButton>

#include <QString>

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QVBoxLayout;

namespace Ferrowind {

class FerrowindButton;
class MemoryPathText;

// The sheet in which the user reads one memory document, edits it, previews the edit or an archive
// and applies it through the screen's document manager. It writes no file itself. The document is
// read off the main thread; an apply raises the update counter for exactly as long as the manager's
// call runs, and reports back even when the sheet was closed meanwhile.
class MemoryEditorSheet : public SheetDialog {
    Q_OBJECT
public:
    // The reads and previews run in a scope of `jobs`; an apply in a detached job of it.
    MemoryEditorSheet(BackgroundJobs& jobs, ContextCore::MemoryEntry entry,
        std::shared_ptr<ContextCore::MemoryDocumentManager> manager, std::filesystem::path home,
        std::function<void()> changed, QWidget* parent = nullptr);

    const ContextCore::MemoryEntry& entry() const { return entry_; }
    // The editor's text with the document's own line endings.
    QString text() const;
    const QString& original() const { return original_; }
    bool isLoaded() const { return loaded_; }
    bool isTruncated() const { return truncated_; }
    bool isBusy() const { return busy_; }
    const std::optional<ContextCore::MemoryEditPlan>& plan() const { return plan_; }
    const std::optional<QString>& failure() const { return failure_; }
    // Loaded, editable, not truncated and reproduced exactly by the editor.
    bool canChange() const;

    QLabel* titleLabel() const { return title_; }
    QLabel* failureLabel() const { return failureLabel_; }
    QLabel* noteLabel() const { return note_; }
    // Null until the document is loaded.
    QPlainTextEdit* editor() const { return editor_; }
    QWidget* planView() const { return planView_; }
    FerrowindButton* closeButton() const { return close_; }
    FerrowindButton* previewArchiveButton() const { return previewArchive_; }
    FerrowindButton* previewChangesButton() const { return previewChanges_; }
    FerrowindButton* backButton() const { return back_; }
    FerrowindButton* applyButton() const { return apply_; }

    static QString editableNote()
    {
        return QStringLiteral(
            "Remove stale or repeated guidance. Save requires a preview; History can restore the previous document.");
    }
    static QString readOnlyNote()
    {
        return QStringLiteral("Read-only source. Manage this file through its owning agent.");
    }

    void previewChanges();
    void previewArchive();
    void backToEditing();
    void apply();

    // Closing is refused while an apply runs.
    void reject() override;

signals:
    // Emitted whenever the sheet's state changed (loaded, plan, failure, busy).
    void stateChanged();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void load();
    void loaded(const QString& text, bool truncated);
    void showPlan(ContextCore::MemoryEditPlan plan);
    void showPreparation(std::expected<ContextCore::MemoryEditPlan, ContextCore::MemoryDocumentError>& prepared);
    void setFailure(const QString& sentence);
    void refresh();
    void rebuildPlanView();

    ContextCore::MemoryEntry entry_;
    std::shared_ptr<ContextCore::MemoryDocumentManager> manager_;
    std::filesystem::path home_;
    std::function<void()> changed_;

    QString original_;
    MemoryEditorText::LineEnding ending_ = MemoryEditorText::LineEnding::lf;
    bool reproducible_ = true;
    bool loaded_ = false;
    bool truncated_ = false;
    std::optional<ContextCore::MemoryEditPlan> plan_;
    std::optional<QString> failure_;
    bool busy_ = false;

    QVBoxLayout* layout_;
    QLabel* title_;
    MemoryPathText* path_;
    QLabel* failureLabel_;
    QWidget* loading_;
    QWidget* editorBlock_ = nullptr;
    QPlainTextEdit* editor_ = nullptr;
    QLabel* note_ = nullptr;
    QWidget* planView_ = nullptr;
    FerrowindButton* close_;
    FerrowindButton* previewArchive_;
    FerrowindButton* previewChanges_;
    FerrowindButton* back_;
    FerrowindButton* apply_;
    BackgroundJobs jobs_;
};

} // namespace Ferrowind
