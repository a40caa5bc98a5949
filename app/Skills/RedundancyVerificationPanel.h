#pragma once

#include "app/Shell/Panel.h"

#include "ContextCore/Audits/IssueBriefFormatter.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace Ferrowind {

class FerrowindButton;
class ReflowRow;

// The state of the copy-then-verify loop: how many findings were handed to an agent, the verify
// button, and after a verification the counts, the caveat and, unfolded, one row per remembered
// finding under CLEARED, STILL DETECTED or UNVERIFIED. The host shows it only while a baseline is
// held; the unfolding outlives new copies and verifications.
class RedundancyVerificationPanel : public Panel {
    Q_OBJECT
public:
    explicit RedundancyVerificationPanel(bool compact, QWidget* parent = nullptr);

    void setState(const ContextCore::SkillIssueBaseline& baseline,
        const std::optional<ContextCore::SkillIssueVerification>& verification, bool verifying);
    bool showsDetails() const { return showDetails_; }
    void setShowsDetails(bool shown);

    // The parts a test drives or reads.
    QLabel* headingLabel() const { return heading_; }
    // The instruction, or the counts line after a verification.
    QLabel* statusLabel() const { return status_; }
    // Null without a verification.
    QLabel* caveatLabel() const { return caveat_; }
    FerrowindButton* verifyButton() const { return verify_; }
    // Null without a verification.
    FerrowindButton* detailsButton() const { return details_; }
    ReflowRow* handoff() const { return handoff_; }
    // Each result row as "STATUS|names|kind", in order; empty while folded.
    QStringList resultRows() const;

    static QString countsText(const ContextCore::SkillIssueVerification& verification);

signals:
    void verifyRequested();

private:
    void rebuild();
    void addResultRows(
        const std::vector<ContextCore::SkillRedundancyFinding>& findings, const QString& status, const QColor& color);

    ContextCore::SkillIssueBaseline baseline_;
    std::optional<ContextCore::SkillIssueVerification> verification_;
    bool verifying_ = false;
    bool showDetails_ = false;
    QLabel* heading_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* caveat_ = nullptr;
    FerrowindButton* verify_ = nullptr;
    FerrowindButton* details_ = nullptr;
    ReflowRow* handoff_ = nullptr;
    QWidget* extras_ = nullptr;
    QVBoxLayout* extrasLayout_ = nullptr;
    QList<QStringList> rows_;
};

} // namespace Ferrowind
