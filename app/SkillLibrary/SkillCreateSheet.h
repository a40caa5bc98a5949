#pragma once

#include "app/Shell/SheetDialog.h"

#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QAbstractButton;
class QLineEdit;
class QPlainTextEdit;

namespace Ferrowind {

class SelectableLabel;

// The sheet in which the user writes a new skill: folder name, description, instructions and the
// folder that will hold it. "review new skill" composes the SKILL.md and hands it to the library's
// handler, which closes the sheet and prepares the creation; nothing is written from here.
class SkillCreateSheet : public SheetDialog {
    Q_OBJECT
public:
    // The library's handler: the parent folder, the name as typed and the composed document.
    using Create
        = std::function<void(const std::filesystem::path& parent, const QString& name, const std::string& document)>;
    // Asks for one folder; none when cancelled.
    using ChooseFolder = std::function<std::optional<std::filesystem::path>(const QString& message)>;

    SkillCreateSheet(Create create, ChooseFolder chooseFolder, QWidget* parent = nullptr);

    const std::filesystem::path& parentFolder() const { return parent_; }

    // The parts a test drives or reads.
    QLineEdit* nameField() const { return name_; }
    QLineEdit* descriptionField() const { return description_; }
    QPlainTextEdit* bodyEditor() const { return body_; }
    SelectableLabel* parentLabel() const { return parentLabel_; }
    QAbstractButton* chooseButton() const { return choose_; }
    QAbstractButton* reviewButton() const { return review_; }
    QAbstractButton* cancelButtonWidget() const { return cancel_; }

private:
    void refreshReview();
    void showParent();

    Create create_;
    ChooseFolder chooseFolder_;
    std::filesystem::path parent_;
    QLineEdit* name_;
    QLineEdit* description_;
    QPlainTextEdit* body_;
    SelectableLabel* parentLabel_;
    QAbstractButton* choose_;
    QAbstractButton* cancel_;
    QAbstractButton* review_;
};

} // namespace Ferrowind
