#include "app/SkillLibrary/SkillSheetHeading.h"

#include "app/Shell/FerrowindTheme.h"

#include "QuillonUI/Components/QNPalette.h"

namespace Ferrowind {

SkillSheetHeading::SkillSheetHeading(const QString& text, const QString& accessibleName, QWidget* parent)
    : QNDisplay(text, std::nullopt, 13, parent)
    , label_(accessibleName)
{
    // A sheet is a window of its own, outside the themed root view: the heading takes the
    // application's palette itself and leaves the sheet's background showing.
    QuillonUI::qnTheme(this, FerrowindTheme::palette());
    setAutoFillBackground(false);
    setAccessibleName(label_);
}

bool SkillSheetHeading::event(QEvent* event)
{
    // Only a theme event renames the widget; others (a deferred delete among them) pass untouched.
    if (!QuillonUI::qnIsThemeEvent(event))
        return QNDisplay::event(event);
    const bool handled = QNDisplay::event(event);
    setAccessibleName(label_);
    return handled;
}

} // namespace Ferrowind
