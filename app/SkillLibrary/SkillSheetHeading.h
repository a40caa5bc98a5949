#pragma once

#include "QuillonUI/Components/QNDisplay.h"

namespace Ferrowind {

// A sheet's section heading: the kit's display text at 13 points in lower case, in the application's
// palette, with its own accessibility label (the same words, capitalised).
class SkillSheetHeading : public QuillonUI::QNDisplay {
public:
    SkillSheetHeading(const QString& text, const QString& accessibleName, QWidget* parent = nullptr);
};

} // namespace Ferrowind
