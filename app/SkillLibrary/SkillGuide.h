#pragma once

#include <QString>

#include <array>

namespace Ferrowind {

class SkillLibraryState;

// One step of the library guide: what it says and the one action that drives the screen.
struct SkillGuideStep {
    QString title;
    QString text;
    QString actionTitle;
    QString actionLabel;
    // The action needs a record to inspect (the selection, or the page's first record).
    bool needsSelection = false;
    friend bool operator==(const SkillGuideStep&, const SkillGuideStep&) = default;
};

// The three-step guide of the skill library without a widget: its step table and what its buttons
// do to the screen's state. The state keeps the open flag, the step (always 0, 1 or 2) and the
// stored completion flag; the panel only reads them and calls these.
class SkillGuide {
public:
    static constexpr int stepCount = 3;
    // The panel's scroll identity, which the inspector's "back to guide" scrolls to.
    static constexpr const char* scrollTarget = "skill-guide";

    static const std::array<SkillGuideStep, stepCount>& steps();
    // The step (clamped into the table) as stored in the state.
    static const SkillGuideStep& step(int index);
    // "YOUR FIRST SKILL · 1 OF 3".
    static QString stepLine(int index);
    // "back" stands only after the first step; the forward button says "Next" until the last one.
    static bool showsBack(int index) { return index > 0; }
    static QString forwardTitle(int index);
    static bool actionEnabled(const SkillLibraryState& state, int index);

    // "help": opens the guide at its first step.
    static void open(SkillLibraryState& state);
    // "skip" and "Finish guide": closes the guide and stores its completion; the step stays.
    static void close(SkillLibraryState& state);
    static void back(SkillLibraryState& state);
    // "Next", or "Finish guide" at the last step.
    static void forward(SkillLibraryState& state);
    // The current step's action: "find a skill" focuses the search and scrolls to it; "show agent
    // access" opens the Access tab and scrolls to the inspected record's entry; "explore this
    // skill" opens the Overview tab, scrolls there and completes the guide. The two later actions
    // do nothing without a record.
    static void runAction(SkillLibraryState& state);
};

} // namespace Ferrowind
