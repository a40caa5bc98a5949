#pragma once

#include "app/Shell/FirstFitContainer.h"

#include <QList>

class QLabel;
class QMenu;

namespace Ferrowind {

class FerrowindButton;
class SkillLibraryState;

// The working-folder control under the library's title row: the "Folder" menu and the folder's
// text (the stored path, or "All folders") in the monospaced caption font on at most two lines,
// beside each other where the whole text fits, else the text under the menu. The menu's entries
// are built each time it opens, from the model's projects of that moment.
class SkillFolderControl : public FirstFitContainer {
    Q_OBJECT
public:
    explicit SkillFolderControl(SkillLibraryState& state, QWidget* parent = nullptr);

    // The controls of the arrangement shown.
    FerrowindButton* folderButton() const;
    QMenu* folderMenu() const;
    QLabel* folderLabel() const;

private:
    struct Controls {
        FerrowindButton* button = nullptr;
        QMenu* menu = nullptr;
        QLabel* label = nullptr;
    };
    void makeControls(Controls& controls);
    void fillMenu(QMenu* menu);
    void refreshText();
    const Controls& shown() const;

    SkillLibraryState& state_;
    QList<Controls> controls_;
};

} // namespace Ferrowind
