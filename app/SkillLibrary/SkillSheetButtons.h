#pragma once

#include <QString>

class QBoxLayout;

namespace Ferrowind {

class FerrowindButton;
class SheetDialog;

// The last row of the create and share sheets: "cancel", which closes the sheet, at the start and
// the prominent review button at the end; the sheet takes them as its cancel and default buttons.
struct SkillSheetButtons {
    FerrowindButton* cancel = nullptr;
    FerrowindButton* review = nullptr;

    // Adds the row to `layout`. `reviewTitle` is the button's lower-case text, `reviewSpoken` its
    // accessibility label.
    static SkillSheetButtons add(
        SheetDialog& sheet, QBoxLayout* layout, const QString& reviewTitle, const QString& reviewSpoken);
};

} // namespace Ferrowind
