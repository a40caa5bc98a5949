#pragma once

#include "app/Cleanup/CleanupBatch.h"
#include "app/Core/BackgroundJobs.h"
#include "app/Shell/SheetDialog.h"

#include "ContextCore/Changes/SkillCleanupPlanner.h"
#include "ContextCore/Changes/SkillLibraryManager.h"

#include <QPointer>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QComboBox;
class QLabel;

namespace Ferrowind {

class BusyIndicator;
class FerrowindButton;
class SelectableLabel;
class SkillCleanupApplySheet;

// Decides one cleanup recommendation: its sources with their agent routes, a bounded preview of a
// chosen SKILL.md, and the decisions that fit it (archive a local source, narrow global links to
// project routes, share one verified source, or keep it as-is). Every decision but keeping ends in
// a batch for the apply sheet, opened on top of this one; this sheet changes no file itself.
class SkillCleanupDecisionSheet : public SheetDialog {
    Q_OBJECT
public:
    // The sheet's work, and its apply sheet's, runs in a scope of `jobs`.
    SkillCleanupDecisionSheet(BackgroundJobs& jobs, ContextCore::SkillCleanupRecommendation recommendation,
        std::shared_ptr<ContextCore::SkillLibraryManager> manager, std::function<void()> keep,
        std::function<void()> completed, QWidget* parent = nullptr);
    ~SkillCleanupDecisionSheet() override;

    const ContextCore::SkillCleanupRecommendation& recommendation() const { return recommendation_; }
    bool isWorking() const { return working_; }
    bool refreshedAfterApply() const { return refreshedAfterApply_; }
    const std::optional<QString>& error() const { return error_; }
    const std::optional<std::string>& document() const { return document_; }
    // The batch whose apply sheet is open, if any.
    const std::optional<CleanupBatch>& batch() const { return batch_; }
    SkillCleanupApplySheet* applySheet() const;

    // The parts a test drives.
    QComboBox* sourcePicker() const { return picker_; }
    FerrowindButton* readButton() const { return read_; }
    FerrowindButton* archiveButton() const { return archive_; }
    FerrowindButton* projectOnlyButton() const { return projectOnly_; }
    FerrowindButton* consolidationButton() const { return consolidation_; }
    FerrowindButton* keepButton() const { return keep_; }
    FerrowindButton* closeButton() const { return close_; }
    QWidget* archiveBlock() const { return archiveBlock_; }

    // The actions behind the buttons.
    void choose(const std::string& recordID);
    void readSelected();
    void prepareArchive();
    void prepareProjectOnly();
    void previewConsolidation();

signals:
    // A preparation ended (with a batch or a message).
    void preparationEnded();

public slots:
    void reject() override;

private:
    using Prepared = std::expected<CleanupBatch, std::string>;

    const ContextCore::SkillRecord* selectedRecord() const;
    void prepare(std::function<Prepared()> operation);
    void openBatch(CleanupBatch batch);
    void refresh();

    ContextCore::SkillCleanupRecommendation recommendation_;
    std::shared_ptr<ContextCore::SkillLibraryManager> manager_;
    std::function<void()> keepAction_;
    std::function<void()> completed_;
    std::string chosen_;
    std::optional<std::string> document_;
    std::optional<CleanupBatch> batch_;
    std::optional<QString> error_;
    bool working_ = false;
    bool refreshedAfterApply_ = false;
    QPointer<SkillCleanupApplySheet> applySheet_;

    QWidget* content_;
    QComboBox* picker_;
    FerrowindButton* read_;
    SelectableLabel* documentLabel_;
    QWidget* archiveBlock_;
    QLabel* affects_;
    FerrowindButton* archive_ = nullptr;
    FerrowindButton* projectOnly_ = nullptr;
    FerrowindButton* consolidation_ = nullptr;
    QLabel* errorLabel_;
    QLabel* refreshedLabel_;
    FerrowindButton* close_;
    BusyIndicator* progress_;
    FerrowindButton* keep_;
    std::unique_ptr<BackgroundJobs> jobs_;
};

} // namespace Ferrowind
