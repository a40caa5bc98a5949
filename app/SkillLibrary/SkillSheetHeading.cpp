#include "app/SkillLibrary/SkillSheetHeading.h"

#include "app/Shell/FerrowindTheme.h"

#include "QuillonUI/Components/QNPalette.h"

namespace Ferrowind {

SkillSheetHeading::SkillSheetHeading(const QString& text, const QString& accessibleName, QWidget* parent)
    : QNDisplay(text, std::nullopt, 13, parent)
{
    // A sheet is a window of its own, outside the themed root view: the heading takes the
    // application's palette itself and leaves the sheet's background showing.
    QuillonUI::qnTheme(this, FerrowindTheme::palette());
    setAutoFillBackground(false);
    setAccessibleName(accessibleName);
}

} // namespace Ferrowind
