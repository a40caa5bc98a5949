#pragma once

#include "app/Core/FerrowindNavigation.h"
#include "app/Shell/Panel.h"

#include "ContextCore/Skills/SkillGovernanceSummary.h"
#include "ContextCore/Skills/SkillSharingSummary.h"

#include <QList>
#include <QLocale>
#include <QString>

#include <functional>
#include <optional>

class QLabel;

namespace Ferrowind {

class FirstFitContainer;
class TintedButton;

// How the agent chosen in the ledger can use the installed skills: three count chips and a review
// button that filter the ledger, the sharing facts across the five agents and a short guide to the
// invocation statuses. It shows the summaries its host gives it and reports presses; no state.
class SkillsGovernanceView : public Panel {
    Q_OBJECT
public:
    using SelectFilter = std::function<void(SkillFilter)>;

    SkillsGovernanceView(ContextCore::AgentRuntime runtime, std::optional<ContextCore::SkillGovernanceSummary> summary,
        std::optional<ContextCore::SkillSharingSummary> sharing, SkillFilter selectedFilter, SelectFilter selectFilter,
        bool compact, QWidget* parent = nullptr);

    // The parts a test drives or reads; chips in the order automatic, manual only, cannot discover.
    QList<TintedButton*> chips() const { return chips_; }
    TintedButton* reviewButton() const { return review_; }
    // Null without a summary.
    QLabel* exposedLabel() const { return exposed_; }
    // Null without sharing facts.
    FirstFitContainer* sharingFacts() const { return sharing_; }
    // Null in the compact layout.
    QWidget* guide() const { return guide_; }
    QLabel* explanation() const { return explanation_; }

    // The chips' filters in order.
    static QList<SkillFilter> chipFilters();
    // A count as the locale groups it, "—" when there is no count.
    static QString countText(std::optional<int> value, const QLocale& locale = QLocale());
    // "Filter the ledger to manual only skills for Codex."
    static QString chipHelp(const QString& title, ContextCore::AgentRuntime runtime);

private:
    TintedButton* metric(
        SkillFilter filter, const QString& title, std::optional<int> value, const QString& detail, const QColor& color);
    QWidget* sharingFact(const QString& title, int value, bool warning, QWidget* parent);
    QWidget* guideItem(const QString& title, const QString& detail, const QColor& color);

    ContextCore::AgentRuntime runtime_;
    SkillFilter selectedFilter_;
    SelectFilter selectFilter_;
    bool compact_;
    QList<TintedButton*> chips_;
    TintedButton* review_ = nullptr;
    QLabel* exposed_ = nullptr;
    QLabel* explanation_ = nullptr;
    FirstFitContainer* sharing_ = nullptr;
    QWidget* guide_ = nullptr;
};

} // namespace Ferrowind
