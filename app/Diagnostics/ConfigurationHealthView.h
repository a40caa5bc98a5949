#pragma once

#include "app/Shell/FileManagerReveal.h"

#include "ContextCore/Audits/ConfigurationHealthReport.h"
#include "ContextCore/Audits/IssueBriefFormatter.h"

#include <QColor>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

class QGridLayout;
class QLabel;
class QVBoxLayout;

namespace Ferrowind {

class CapsuleBadge;
class Disclosure;
class FerrowindButton;
class FerrowindModel;

// One configuration issue: severity icon, title, impact, location and next step, with "Copy fix"
// and "Reveal" beside the text when they fit and under it otherwise.
class ConfigurationIssueRow : public QWidget {
    Q_OBJECT
public:
    ConfigurationIssueRow(const ContextCore::ConfigurationHealthIssue& issue, QWidget* parent = nullptr);

    FerrowindButton* copyFixButton() const { return copyFix_; }
    FerrowindButton* revealButton() const { return reveal_; }
    bool isStacked() const { return stacked_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place(bool stacked);

    QGridLayout* grid_;
    QWidget* actions_;
    FerrowindButton* copyFix_;
    FerrowindButton* reveal_;
    bool stacked_ = false;
};

// The read-only setup audit for one agent: heading, counts, status badge, the copy-then-verify
// loop, every issue and what was checked. The report comes already restricted to the agent; only
// the model's verification, which covers all agents, is filtered here.
class ConfigurationHealthView : public QWidget {
    Q_OBJECT
public:
    ConfigurationHealthView(FerrowindModel* model, ContextCore::ConfigurationHealthReport report,
        ContextCore::AgentRuntime runtime, QWidget* parent = nullptr);

    void setReport(ContextCore::ConfigurationHealthReport report, ContextCore::AgentRuntime runtime);
    const ContextCore::ConfigurationHealthReport& report() const { return report_; }

    // Texts and colours drawn from a report; pure.
    static QString heading(const ContextCore::ConfigurationHealthReport& report);
    static QString caption(const ContextCore::ConfigurationHealthReport& report, ContextCore::AgentRuntime runtime);
    static QString badgeText(const ContextCore::ConfigurationHealthReport& report);
    static QColor statusColor(const ContextCore::ConfigurationHealthReport& report);
    static QString copyAllTitle(std::size_t count);
    // The verification's lists for one agent, in their order.
    static ContextCore::ConfigurationIssueVerification forRuntime(
        const ContextCore::ConfigurationIssueVerification& verification, ContextCore::AgentRuntime runtime);
    static QString copiedText();

    // The copy actions: the brief on the clipboard, then (only when the clipboard took it) the
    // copied issues as the model's baseline and no verification.
    void copyAll();
    void copyFix(const ContextCore::ConfigurationHealthIssue& issue);
    void reveal(const ContextCore::ConfigurationHealthIssue& issue);
    void setRevealBackend(FileManagerReveal::Backend backend) { revealBackend_ = std::move(backend); }

    QLabel* headingLabel() const { return heading_; }
    QLabel* captionLabel() const { return caption_; }
    CapsuleBadge* badge() const { return badge_; }
    FerrowindButton* copyAllButton() const { return copyAll_; }
    // Absent without a baseline.
    QWidget* verificationRow() const { return verificationRow_; }
    QLabel* verificationText() const { return verificationText_; }
    FerrowindButton* verifyButton() const { return verify_; }
    // "CLEARED", "STILL DETECTED", "UNVERIFIED" lines: label and title of each.
    QList<QPair<QString, QString>> verificationLines() const;
    // Rows built so far (they are built in batches as they come into view).
    QList<ConfigurationIssueRow*> issueRows() const { return rows_; }
    // The "No structural…" or "No readable…" label; absent with issues.
    QWidget* noIssuesLabel() const { return noIssues_; }
    Disclosure* checkedDisclosure() const { return checked_; }
    // The status line of each file check, in order.
    QList<QLabel*> fileStatusLabels() const { return fileStatuses_; }
    QList<QLabel*> filePathLabels() const { return filePaths_; }

    static constexpr int rowBatch = 16;

private:
    void rebuild();
    void rebuildVerification();
    void appendRows();
    QWidget* checkedContent();

    FerrowindModel* model_;
    ContextCore::ConfigurationHealthReport report_;
    ContextCore::AgentRuntime runtime_;
    FileManagerReveal::Backend revealBackend_ = FileManagerReveal::systemBackend();

    QVBoxLayout* column_ = nullptr;
    QWidget* content_ = nullptr;
    QLabel* heading_ = nullptr;
    QLabel* caption_ = nullptr;
    CapsuleBadge* badge_ = nullptr;
    FerrowindButton* copyAll_ = nullptr;
    QVBoxLayout* verificationHost_ = nullptr;
    QWidget* verificationRow_ = nullptr;
    QLabel* verificationText_ = nullptr;
    FerrowindButton* verify_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QWidget* sentinel_ = nullptr;
    QList<ConfigurationIssueRow*> rows_;
    QWidget* noIssues_ = nullptr;
    Disclosure* checked_ = nullptr;
    QList<QLabel*> fileStatuses_;
    QList<QLabel*> filePaths_;
    bool checkedExpanded_ = false;
};

} // namespace Ferrowind
