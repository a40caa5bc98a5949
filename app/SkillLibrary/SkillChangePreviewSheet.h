#pragma once

#include "ContextCore/Changes/SkillChangePlan.h"
#include "app/Shell/SheetDialog.h"

class QAbstractButton;
class QLabel;

namespace Ferrowind {

class SkillLibraryState;

// The preview of one prepared skill change: its title, destination, detail, file changes and the
// current and proposed text side by side. "apply change" hands the plan back to the library's
// change road; the sheet writes nothing itself and closes on either button.
class SkillChangePreviewSheet : public SheetDialog {
    Q_OBJECT
public:
    SkillChangePreviewSheet(SkillLibraryState& state, ContextCore::SkillChangePlan plan, QWidget* parent = nullptr);

    const ContextCore::SkillChangePlan& plan() const { return plan_; }
    QAbstractButton* applyButton() const { return apply_; }
    QAbstractButton* cancelButtonWidget() const { return cancel_; }

    // One labelled text column: the label, then the text whole ("No content" when empty).
    static QWidget* previewText(const QString& label, const QString& text);

private:
    void refreshApply();

    SkillLibraryState& state_;
    ContextCore::SkillChangePlan plan_;
    QAbstractButton* cancel_;
    QAbstractButton* apply_;
};

} // namespace Ferrowind
