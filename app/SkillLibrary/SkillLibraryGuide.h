#pragma once

#include "app/Shell/Panel.h"

#include <functional>

class QLabel;

namespace Ferrowind {

class FerrowindButton;
class SkillLibraryState;

// The library guide's panel: the step line with "skip", the step's title and text, its action, the
// "back" / "Next" / "Finish guide" row and the reopen note. It redraws from the state's guide step
// and selection; what its buttons do is SkillGuide's.
class SkillLibraryGuide : public Panel {
    Q_OBJECT
public:
    // `focusSearch` gives the library's search field the keyboard focus ("find a skill").
    SkillLibraryGuide(SkillLibraryState& state, std::function<void()> focusSearch, QWidget* parent = nullptr);

    QLabel* stepLine() const { return stepLine_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* textLabel() const { return text_; }
    FerrowindButton* skipButton() const { return skip_; }
    FerrowindButton* actionButton() const { return action_; }
    FerrowindButton* backButton() const { return back_; }
    FerrowindButton* forwardButton() const { return forward_; }

    void refresh();

private:
    SkillLibraryState& state_;
    std::function<void()> focusSearch_;
    QLabel* stepLine_;
    FerrowindButton* skip_;
    QLabel* title_;
    QLabel* text_;
    FerrowindButton* action_;
    FerrowindButton* back_;
    FerrowindButton* forward_;
};

} // namespace Ferrowind
