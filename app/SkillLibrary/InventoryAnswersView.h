#pragma once

#include <QList>
#include <QWidget>

#include <memory>
#include <optional>

#include "ContextCore/Skills/SkillOwnership.h"

class QLabel;
class QVBoxLayout;

namespace ContextCore {
struct SkillInventoryAnswers;
}

namespace Ferrowind {

class Disclosure;
class FerrowindButton;
class SkillLibraryState;

// The library's first answers over all its records: how many local definitions, how distinct, how
// widely agents reach them and who owns the rest, with a button per agent that narrows the ledger
// to that agent's local skills. The counts are made once per record list.
class InventoryAnswersView : public QWidget {
    Q_OBJECT
public:
    explicit InventoryAnswersView(SkillLibraryState& state, QWidget* parent = nullptr);
    ~InventoryAnswersView() override;

    // The parts a test drives or reads; null in the waiting state.
    QLabel* waitingLabel() const { return waiting_; }
    QLabel* countsLabel() const { return counts_; }
    QLabel* reachLabel() const { return reach_; }
    QList<FerrowindButton*> agentButtons() const { return agentButtons_; }
    QLabel* ownershipLabel() const { return ownershipText_; }
    FerrowindButton* ownershipButton() const { return ownershipButton_; }
    QLabel* partialLabel() const { return partial_; }
    Disclosure* explanation() const { return explanation_; }

private:
    void recount();
    void rebuild();

    SkillLibraryState& state_;
    std::unique_ptr<ContextCore::SkillInventoryAnswers> answers_;
    std::optional<ContextCore::SkillOwnership> shownOwnership_;
    QVBoxLayout* column_;
    QLabel* waiting_ = nullptr;
    QLabel* counts_ = nullptr;
    QLabel* reach_ = nullptr;
    QList<FerrowindButton*> agentButtons_;
    QLabel* ownershipText_ = nullptr;
    FerrowindButton* ownershipButton_ = nullptr;
    QLabel* partial_ = nullptr;
    Disclosure* explanation_ = nullptr;
};

} // namespace Ferrowind
