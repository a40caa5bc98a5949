#pragma once

#include "QuillonUI/Components/QNDisplay.h"

namespace Ferrowind {

// A sheet's section heading: the kit's display text at 13 points in lower case, in the application's
// palette, whose accessibility label (the same words, capitalised) survives the kit's redraws, which
// otherwise name the widget after its shown text again.
class SkillSheetHeading : public QuillonUI::QNDisplay {
public:
    SkillSheetHeading(const QString& text, const QString& accessibleName, QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;

private:
    QString label_;
};

} // namespace Ferrowind
