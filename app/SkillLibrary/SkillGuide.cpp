/*
 * Holds the guide's texts in a fixed table and turns each button press into changes of the library
 * state. The functions keep nothing themselves: they read the step and the selection from the
 * state, write the new step, flags or tab back, and ask for scrolling by emitting the state's
 * signal. Moving forward from the last step and the last step's own action both end in close(), so
 * completion is stored in one place.
 */
#include "app/SkillLibrary/SkillGuide.h"

#include "app/SkillLibrary/SkillLibraryState.h"

#include <algorithm>

namespace Ferrowind {

const std::array<SkillGuideStep, SkillGuide::stepCount>& SkillGuide::steps()
{
    // Built on the first call and kept until the program ends, so the references that steps() and
    // step() return stay valid.
    static const std::array<SkillGuideStep, stepCount> table {{
        {QStringLiteral("Find something you use"),
            QStringLiteral("Search a name or topic, then select a skill. One definition can appear in several "
                           "locations through links. Browsing changes nothing."),
            QStringLiteral("find a skill"), QStringLiteral("Find a skill"), false},
        {QStringLiteral("See who can use it"),
            QStringLiteral("Open Access on the selected skill. It explains each agent\u2019s discovery and invocation "
                           "policy. An installed plugin is not necessarily enabled."),
            QStringLiteral("show agent access"), QStringLiteral("Show agent access"), true},
        {QStringLiteral("Know what you can change"),
            QStringLiteral("Local skills can be edited or shared after a preview. Linked locations use the same "
                           "definition. Plugin-managed skills are changed through their installer. History keeps "
                           "recovery records for changes made here."),
            QStringLiteral("explore this skill"), QStringLiteral("Explore this skill"), true},
    }};
    return table;
}

// An index outside the table gives the nearest step: -1 gives the first, 5 the third.
const SkillGuideStep& SkillGuide::step(int index)
{
    return steps()[static_cast<std::size_t>(std::clamp(index, 0, stepCount - 1))];
}

// The index counts from zero and the shown number from one, so index 0 reads "1 OF 3". Unlike
// step(), this does not clamp.
QString SkillGuide::stepLine(int index)
{
    return QStringLiteral("YOUR FIRST SKILL \u00B7 ") + QString::number(index + 1) + QStringLiteral(" OF 3");
}

QString SkillGuide::forwardTitle(int index)
{
    return index < stepCount - 1 ? QStringLiteral("Next") : QStringLiteral("Finish guide");
}

bool SkillGuide::actionEnabled(const SkillLibraryState& state, int index)
{
    return !step(index).needsSelection || state.selection() != nullptr;
}

// close() leaves the step where it was, so it is set back to 0 before the guide is shown again.
void SkillGuide::open(SkillLibraryState& state)
{
    state.setGuideStep(0);
    state.setGuideOpen(true);
}

void SkillGuide::close(SkillLibraryState& state)
{
    state.setGuideCompleted(true);
    state.setGuideOpen(false);
}

void SkillGuide::back(SkillLibraryState& state)
{
    if (state.guideStep() > 0)
        state.setGuideStep(state.guideStep() - 1);
}

// From step 0 this goes to 1, then 2; a further press closes the guide and leaves the step at 2.
void SkillGuide::forward(SkillLibraryState& state)
{
    if (state.guideStep() < stepCount - 1)
        state.setGuideStep(state.guideStep() + 1);
    else
        close(state);
}

// Acts on the step the state holds now. The first step needs no record and returns early; the
// others point the inspector at the selection.
void SkillGuide::runAction(SkillLibraryState& state)
{
    const int index = state.guideStep();
    if (index == 0) {
        state.setSearchFocused(true);
        emit state.scrollRequested(QStringLiteral("skill-search"));
        return;
    }
    // Checked here too, so a call that does not come through the disabled button still does
    // nothing without a selection.
    const ContextCore::SkillRecord* record = state.selection();
    if (!record)
        return;
    // Copied first: the tab change redraws what the record pointer belongs to.
    const QString id = QString::fromStdString(record->id);
    if (index == 1) {
        // The guide stays open after this step, so the reader can look at Access and then go on
        // with "Next".
        state.setTab(QStringLiteral("Access"));
    } else {
        state.setTab(QStringLiteral("Overview"));
        close(state);
    }
    // Requested last, once the tab is set and, for the final step, the guide is closed.
    emit state.scrollRequested(id);
}

} // namespace Ferrowind
