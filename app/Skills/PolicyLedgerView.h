#pragma once

#include "app/Shell/ContentUnavailableView.h"
#include "app/Skills/SkillsGovernanceView.h"
#include "app/Skills/TintedSurface.h"

#include "ContextCore/Skills/SkillRecord.h"

#include <QPointer>
#include <QWidget>

#include <set>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace Ferrowind {

class FerrowindModel;
class LazyColumn;
class SkillRow;

// The "Agent policies" ledger under the skills section's frame: the agent menu, the governance
// chips, the link into the redundancy review, search and status filter with the match count, and
// one row per visible skill, made only for the rows on screen. Every control writes the model.
class PolicyLedgerView : public QWidget {
    Q_OBJECT
public:
    PolicyLedgerView(FerrowindModel& model, bool compact, QWidget* parent = nullptr);

    // The frame's size class changed: spacing and chips follow; rows, search and scroll stay.
    void setCompact(bool compact);

    // The parts a test drives or reads.
    QWidget* agentMenu() const { return agentMenu_; }
    QWidget* statusMenu() const { return statusMenu_; }
    QLineEdit* searchField() const { return search_; }
    QLabel* matchCountLabel() const { return matchCount_; }
    SkillsGovernanceView* governance() const { return governance_; }
    // Null without a review count.
    TintedButton* reviewLink() const { return reviewLink_; }
    LazyColumn* list() const { return list_; }
    // Null while rows are shown.
    ContentUnavailableView* emptyNotice() const { return empty_; }
    // The rows built now, in order.
    QList<SkillRow*> rows() const;
    std::size_t visibleCount() const { return visible_.size(); }

private:
    void refreshGovernance();
    void refreshReviewLink();
    void refreshList();
    void refreshEmptyNotice();
    QWidget* makeRow(int index);

    FerrowindModel& model_;
    bool compact_;
    std::vector<const ContextCore::SkillRecord*> visible_;
    // Rows the user unfolded, by record id; forgotten when the record leaves the list.
    std::set<std::string> expanded_;

    QVBoxLayout* column_ = nullptr;
    QWidget* agentMenu_ = nullptr;
    QWidget* statusMenu_ = nullptr;
    QLineEdit* search_ = nullptr;
    QLabel* matchCount_ = nullptr;
    QPointer<SkillsGovernanceView> governance_;
    QPointer<TintedButton> reviewLink_;
    QWidget* governanceSlot_ = nullptr;
    QWidget* reviewSlot_ = nullptr;
    QWidget* emptySlot_ = nullptr;
    QPointer<ContentUnavailableView> empty_;
    LazyColumn* list_ = nullptr;
};

} // namespace Ferrowind
