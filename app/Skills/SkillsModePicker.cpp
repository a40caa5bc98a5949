/*
 * Offers the skills modes through two controls that share one binding to the navigation model, so
 * a choice in either one writes the same setting. The order of the addArrangement calls matters:
 * segmented() and menu() find their control by index 0 and 1.
 */
#include "app/Skills/SkillsModePicker.h"

#include "app/Core/FerrowindModel.h"
#include "app/Shell/ContextChoiceMenu.h"
#include "app/Shell/ContextModeToggle.h"
#include "app/Skills/SkillsLedgerLayout.h"

namespace Ferrowind {

SkillsModePicker::SkillsModePicker(FerrowindModel& model, QWidget* parent)
    : FirstFitContainer(parent)
{
    setObjectName(QStringLiteral("skillsModePicker"));
    NavigationModel& navigation = model.navigation();
    // The lambdas hold the navigation model by reference, so it must outlive both controls.
    const Binding<SkillsMode> binding {
        [&navigation] { return navigation.skillsMode(); },
        [&navigation](const SkillsMode& mode) { navigation.setSkillsMode(mode); },
    };
    QList<ContextChoice<SkillsMode>> choices;
    for (SkillsMode mode : ContextCore::allCases<SkillsMode>())
        choices.push_back({mode, displayText(mode)});
    const QString title = QStringLiteral("Skills view");
    auto* toggle = new ContextModeToggle<SkillsMode>(title, binding, choices);
    toggle->setObjectName(QStringLiteral("skillsModeToggle"));
    toggle->setFixedWidth(SkillsLedgerLayout::segmentedPickerWidth);
    // Each control listens to the model, so a mode chosen in the other one, or elsewhere in the
    // application, reaches it too.
    toggle->refreshWhen(&navigation, &NavigationModel::skillsModeChanged);
    addArrangement(toggle);
    auto* menu = new ContextChoiceMenu<SkillsMode>(title, binding, choices, SkillsLedgerLayout::menuPickerWidth);
    menu->setObjectName(QStringLiteral("skillsModeMenu"));
    menu->refreshWhen(&navigation, &NavigationModel::skillsModeChanged);
    addArrangement(menu);
}

} // namespace Ferrowind

#include "moc_SkillsModePicker.cpp"
