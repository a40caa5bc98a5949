#pragma once

#include "app/Shell/Panel.h"
#include "app/SkillLibrary/SourceAuditRules.h"

#include "ContextCore/Skills/ExternalSkillSourceEvidence.h"

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

class QLabel;

namespace Ferrowind {

class BusyIndicator;
class FerrowindButton;
class SkillLibraryState;

// "skill sources": on request, asks the outside skill managers, the verified-source receipts and git
// where each of the user's own skills came from, counts the evidence by kind and offers the review
// filter for the unresolved ones. It reads inventories only.
class SourceAuditPanel : public Panel {
    Q_OBJECT
public:
    // The audit itself; blocks the thread it runs on until it ends or `stop` is requested. By
    // default the outside tools of this process's environment.
    using AuditFunction = std::function<ContextCore::ExternalSkillSourceAudit(
        const std::vector<std::string>& paths, const std::filesystem::path& folder, std::stop_token stop)>;
    static AuditFunction defaultAudit();

    explicit SourceAuditPanel(SkillLibraryState& state, QWidget* parent = nullptr);

    // Starts one audit of the audited records away from the main thread and returns at once;
    // nothing while one runs or without audited records. The result reaches the screen's state
    // only while that state still exists, and is taken only when it still fits the screen: a
    // result for another working folder or another set of skills only ends the progress.
    void auditSources();
    void setAuditFunction(AuditFunction audit) { audit_ = std::move(audit); }

    // The parts a test drives or reads.
    FerrowindButton* auditButton() const { return auditButton_; }
    BusyIndicator* progress() const { return progress_; }
    QLabel* introLabel() const { return intro_; }
    QLabel* countsLabel() const { return counts_; }
    QLabel* unresolvedNote() const { return unresolvedNote_; }
    QLabel* unavailableLabel() const { return unavailable_; }
    FerrowindButton* reviewButton() const { return review_; }
    QLabel* pluginNote() const { return pluginNote_; }
    QLabel* asmLink() const { return asmLink_; }
    QLabel* vercelLink() const { return vercelLink_; }

private:
    // Everything, after an audit, its progress or a new record list.
    void refresh();
    // The review button alone, after a filter change.
    void refreshReview();
    void review();

    SkillLibraryState& state_;
    AuditFunction audit_;
    FerrowindButton* auditButton_;
    BusyIndicator* progress_;
    QLabel* intro_;
    QWidget* results_;
    QLabel* counts_;
    QLabel* unresolvedNote_;
    QLabel* unavailable_;
    FerrowindButton* review_;
    QLabel* pluginNote_;
    QLabel* asmLink_;
    QLabel* vercelLink_;
    SourceAuditRules::Counts shownCounts_;
};

} // namespace Ferrowind
