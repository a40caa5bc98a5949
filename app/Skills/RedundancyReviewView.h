#pragma once

#include "app/Shell/ContentUnavailableView.h"
#include "app/Skills/RedundancyVerificationPanel.h"

#include "ContextCore/Analysis/EfficiencyOpportunity.h"
#include "ContextCore/Analysis/SkillRedundancyFinding.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace Ferrowind {

class FerrowindModel;
class LazyColumn;
class RedundancyFindingRow;
class RedundancySummaryView;
class RedundancyTruthBanner;

// The recommendations panel is drawn by another screen family; the window hands the review a
// factory for it. The review gives what the panel shows and gets back the widget and a way to
// give it new signals (the panel keeps its own unfolding).
struct RecommendationsPanelSetup {
    QString title;
    QString sourceNote;
    std::vector<ContextCore::EfficiencyOpportunity> opportunities;
    int maxVisible = 3;
    int columnCount = 3;
    std::optional<int> copyCount;
    std::function<void()> onCopyAll;
};
struct RecommendationsPanel {
    QWidget* widget = nullptr;
    std::function<void(std::vector<ContextCore::EfficiencyOpportunity>, std::optional<int> copyCount)> update;
};
using RecommendationsPanelFactory = std::function<RecommendationsPanel(RecommendationsPanelSetup)>;

// The "Redundancy review" mode of the skills section: the truth banner, the recommended reviews,
// the copy-then-verify loop, the six figures, the evidence, agent and text filters and one
// foldable row per finding, built only for the rows on screen. It changes no file; it writes the
// model's search and its two filters, and copies the brief.
class RedundancyReviewView : public QWidget {
    Q_OBJECT
public:
    // Without a factory the recommendations are left out.
    RedundancyReviewView(FerrowindModel& model, bool compact, RecommendationsPanelFactory recommendations = {},
        QWidget* parent = nullptr);

    // Puts the brief of every actionable finding on the clipboard and, when the clipboard reads
    // back exactly that text, remembers those findings as the baseline.
    void copySkillIssues();
    // Rescans and sorts the baseline (the verify button).
    void verifySkillIssues();
    // Takes the unfolded rows and results of the review this one replaces (the section's size
    // class changed): the user's unfolding outlives the change of form.
    void takeOverFrom(const RedundancyReviewView& previous);

    // The parts a test drives or reads.
    RedundancyTruthBanner* truthBanner() const { return banner_; }
    // Null without a factory.
    QWidget* recommendations() const { return recommendations_.widget; }
    // Null while no baseline is held.
    RedundancyVerificationPanel* verificationPanel() const { return verification_; }
    RedundancySummaryView* summary() const { return summary_; }
    QLineEdit* searchField() const { return search_; }
    QWidget* kindMenu() const { return kindMenu_; }
    QWidget* agentMenu() const { return agentMenu_; }
    QLabel* matchCountLabel() const { return matchCount_; }
    LazyColumn* list() const { return list_; }
    // Null while rows are shown.
    ContentUnavailableView* emptyNotice() const { return empty_; }
    QList<RedundancyFindingRow*> rows() const;
    std::size_t visibleCount() const { return visible_.size(); }

    // The recommendations' signals for the model's summary, agent filter and telemetry.
    static std::vector<ContextCore::EfficiencyOpportunity> opportunities(const FerrowindModel& model);
    // The number the copy action would copy; none without a summary.
    static std::optional<int> copyCount(const FerrowindModel& model);

private:
    void refreshRecommendations();
    void refreshVerification();
    void refreshSummary();
    void refreshList();
    void refreshEmptyNotice();
    QWidget* makeRow(int index);

    FerrowindModel& model_;
    bool compact_;
    RecommendationsPanelFactory makeRecommendations_;
    RecommendationsPanel recommendations_;
    std::vector<const ContextCore::SkillRedundancyFinding*> visible_;
    // Rows the user unfolded, by finding id; forgotten when the finding leaves the list.
    std::set<std::string> expanded_;
    QVBoxLayout* column_ = nullptr;
    RedundancyTruthBanner* banner_ = nullptr;
    QWidget* verificationSlot_ = nullptr;
    QPointer<RedundancyVerificationPanel> verification_;
    bool showVerificationDetails_ = false;
    RedundancySummaryView* summary_ = nullptr;
    QLineEdit* search_ = nullptr;
    QWidget* kindMenu_ = nullptr;
    QWidget* agentMenu_ = nullptr;
    QLabel* matchCount_ = nullptr;
    QWidget* emptySlot_ = nullptr;
    QPointer<ContentUnavailableView> empty_;
    LazyColumn* list_ = nullptr;
};

} // namespace Ferrowind
