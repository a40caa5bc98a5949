#pragma once

#include "app/Shell/FirstFitContainer.h"

namespace Ferrowind {

class FerrowindModel;

// "Skills view": the five modes of the skills section as a 680-point segmented toggle where that
// fits, else as a 260-point menu, both writing the model's mode.
class SkillsModePicker : public FirstFitContainer {
    Q_OBJECT
public:
    explicit SkillsModePicker(FerrowindModel& model, QWidget* parent = nullptr);

    // 0 while the segmented toggle shows, 1 for the menu.
    QWidget* segmented() const { return arrangement(0); }
    QWidget* menu() const { return arrangement(1); }
};

} // namespace Ferrowind
