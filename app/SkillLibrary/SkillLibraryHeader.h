#pragma once

#include "app/Shell/FirstFitContainer.h"

#include <QList>

#include <functional>

class QMenu;

namespace Ferrowind {

class FerrowindButton;
class SkillLibraryState;

// The skill library's title row: "skills" and the quick actions ("clean up duplicates" and the
// "More" menu) on one row where that fits, else the actions under the title. An accessory from the
// section (its mode picker) stands between them, and under the actions in the narrow arrangement.
// The actions are disabled while a plan is prepared or the working folder is read.
class SkillLibraryHeader : public FirstFitContainer {
    Q_OBJECT
public:
    // `accessory` is called once per arrangement; it may be empty.
    SkillLibraryHeader(SkillLibraryState& state, const std::function<QWidget*()>& accessory, QWidget* parent = nullptr);

    // The controls of the arrangement shown (0: one row, 1: the column).
    QWidget* title() const;
    FerrowindButton* cleanUpButton() const;
    FerrowindButton* moreButton() const;
    QMenu* moreMenu() const;
    bool actionsEnabled() const;

private:
    struct Controls {
        QWidget* title = nullptr;
        FerrowindButton* cleanUp = nullptr;
        FerrowindButton* more = nullptr;
        QMenu* menu = nullptr;
    };
    QWidget* makeActions(Controls& controls);
    void refreshEnabled();
    const Controls& shown() const;

    SkillLibraryState& state_;
    QList<Controls> controls_;
};

} // namespace Ferrowind
