#pragma once

#include "app/Shell/ContextChoiceMenu.h"
#include "app/Shell/Panel.h"
#include "app/SkillLibrary/SkillLibraryState.h"

#include "ContextCore/Skills/AgentRuntime.h"

#include <optional>
#include <string>

class QLabel;

namespace Ferrowind {

class BusyIndicator;
class FerrowindButton;

// "recorded skill activity": reads the agents' own session logs on request (the read is the
// model's), says how many skill names in view show use, and holds the window and the activity
// filter that the whole screen applies, with a line on what the last read covered.
class RecordedActivityPanel : public Panel {
    Q_OBJECT
public:
    explicit RecordedActivityPanel(SkillLibraryState& state, QWidget* parent = nullptr);

    // The parts a test drives or reads.
    FerrowindButton* readButton() const { return read_; }
    BusyIndicator* progress() const { return progress_; }
    QLabel* introLabel() const { return intro_; }
    QLabel* countLabel() const { return count_; }
    QWidget* choiceRow() const { return choices_; }
    ContextChoiceMenu<int>* windowMenu() const { return window_; }
    ContextChoiceMenu<SkillActivityFilter>* filterMenu() const { return filter_; }
    QLabel* scanLabel() const { return scan_; }
    QLabel* noEvidenceNote() const { return noEvidence_; }

private:
    void refresh();
    // The count line walks every record's activity: only when what it depends on changed.
    void recount();

    SkillLibraryState& state_;
    FerrowindButton* read_;
    BusyIndicator* progress_;
    QLabel* intro_;
    QWidget* snapshotPart_;
    QLabel* count_;
    QWidget* choices_;
    ContextChoiceMenu<int>* window_;
    ContextChoiceMenu<SkillActivityFilter>* filter_;
    QLabel* scan_;
    QLabel* noEvidence_;

    struct CountInputs {
        std::optional<ContextCore::AgentRuntime> agent;
        std::optional<std::string> cutoff;
        friend bool operator==(const CountInputs&, const CountInputs&) = default;
    };
    std::optional<CountInputs> counted_;
};

} // namespace Ferrowind
