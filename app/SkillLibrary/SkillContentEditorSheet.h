#pragma once

#include "app/Shell/SheetDialog.h"

class QAbstractButton;
class QPlainTextEdit;

namespace Ferrowind {

class SkillLibraryState;

// The editor of the inspected skill's SKILL.md: the text is the library's draft, kept when the
// sheet is cancelled. "review changes" hands the draft to the change road, which prepares the
// edit of the file the editor was opened on; nothing is written from here.
class SkillContentEditorSheet : public SheetDialog {
    Q_OBJECT
public:
    explicit SkillContentEditorSheet(SkillLibraryState& state, QWidget* parent = nullptr);

    QPlainTextEdit* editor() const { return editor_; }
    QAbstractButton* reviewButton() const { return review_; }
    QAbstractButton* cancelButtonWidget() const { return cancel_; }

private:
    SkillLibraryState& state_;
    QPlainTextEdit* editor_;
    QAbstractButton* cancel_;
    QAbstractButton* review_;
};

} // namespace Ferrowind
