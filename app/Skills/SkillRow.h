#pragma once

#include "app/Shell/Panel.h"

#include "ContextCore/Skills/SkillRecord.h"

#include <QList>
#include <QString>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace Ferrowind {

class FerrowindButton;
class FirstFitContainer;
class SymbolView;

// One skill of the "Agent policies" ledger against the agent chosen there: name, description,
// source, size, competing definitions, one policy badge per agent and the number of routes. The
// chevron unfolds every agent's reason, where the chosen agent expects skills when it cannot see
// this one, the copy-the-invocation button and every route. Read-only but for the clipboard.
class SkillRow : public Panel {
    Q_OBJECT
public:
    SkillRow(ContextCore::SkillRecord skill, ContextCore::AgentRuntime selectedRuntime, bool expanded = false,
        QWidget* parent = nullptr);

    const ContextCore::SkillRecord& skill() const { return skill_; }
    ContextCore::AgentRuntime selectedRuntime() const { return selectedRuntime_; }
    bool isExpanded() const { return expanded_; }
    void setExpanded(bool expanded);

    // The parts a test drives or reads.
    QAbstractButton* expandButton() const { return expandButton_; }
    QLabel* descriptionLabel() const { return description_; }
    QLabel* sourceLabel() const { return source_; }
    QLabel* exposureCountLabel() const { return exposureCount_; }
    // Null when the name has one definition.
    QLabel* definitionsLabel() const { return definitions_; }
    // The copy button of the detail arrangement on screen; null when folded or none is offered.
    FerrowindButton* copyButton() const;
    // The expected-root line on screen; null when folded or none is shown.
    QLabel* expectedRootLabel() const;
    // Policy detail and exposure lines of the detail (empty while folded).
    int policyDetailCount() const { return static_cast<int>(policyDetails_.size()); }
    int exposureLineCount() const { return static_cast<int>(exposureLines_.size()); }
    // Each detail line's arrangement on screen: 0 on one line, 1 stacked.
    QList<int> detailArrangements() const;

    // "1 exposure", "0 exposures", "3 exposures".
    static QString exposureCountText(std::size_t count);
    // Where a runtime looks for skills, with the home folder as "~".
    static QString expectedRoot(ContextCore::AgentRuntime runtime);
    // The copy button is offered for the chosen agent only, when it can see the skill and the user may
    // invoke it.
    static bool offersInvocation(
        const ContextCore::SkillRuntimePolicy& policy, ContextCore::AgentRuntime selectedRuntime);
    // Replaces the clipboard's content with exactly the invocation text.
    static void copyInvocation(const ContextCore::SkillRuntimePolicy& policy);

signals:
    void expandedChanged(bool expanded);

private:
    QWidget* makeHeader();
    QWidget* makePolicyGrid();
    QWidget* makeDetail();
    QWidget* policyDetail(const ContextCore::SkillRuntimePolicy& policy, bool stacked);
    QWidget* policyName(const ContextCore::SkillRuntimePolicy& policy);
    QWidget* policyReason(const ContextCore::SkillRuntimePolicy& policy, bool wraps);
    FerrowindButton* invocationButton(const ContextCore::SkillRuntimePolicy& policy);
    QWidget* exposureLine(const ContextCore::SkillExposure& exposure, bool stacked);
    void applyExpanded();

    ContextCore::SkillRecord skill_;
    ContextCore::AgentRuntime selectedRuntime_;
    bool expanded_;
    QAbstractButton* expandButton_ = nullptr;
    SymbolView* chevron_ = nullptr;
    QLabel* description_ = nullptr;
    QLabel* source_ = nullptr;
    QLabel* exposureCount_ = nullptr;
    QLabel* definitions_ = nullptr;
    QWidget* detail_ = nullptr;
    QList<FirstFitContainer*> policyDetails_;
    QList<FirstFitContainer*> exposureLines_;
};

} // namespace Ferrowind
