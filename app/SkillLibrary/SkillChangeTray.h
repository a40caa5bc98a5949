#pragma once

#include "app/Shell/Panel.h"

#include <QList>

class QLabel;

namespace Ferrowind {

class FerrowindButton;
class FirstFitContainer;
class SkillLibraryState;

// The panel under the ledger while skills are ticked: how many, a way to clear them, the reminder
// that ticks reach past the page and the filters, and the four bulk actions, each of which only
// opens the organization sheet over the ticked records. It hides itself while nothing is ticked.
class SkillChangeTray : public Panel {
    Q_OBJECT
public:
    explicit SkillChangeTray(SkillLibraryState& state, QWidget* parent = nullptr);

    QLabel* countLabel() const { return count_; }
    FerrowindButton* clearButton() const { return clear_; }
    QLabel* noteLabel() const { return note_; }
    // The four actions in the arrangement shown: move, share, invocation, cleanup.
    QList<FerrowindButton*> bulkButtons() const;
    FirstFitContainer* arrangements() const { return buttons_; }

private:
    QWidget* makeBulkButtons(QList<FerrowindButton*>& into, bool stacked);
    void refresh();

    SkillLibraryState& state_;
    QLabel* count_;
    FerrowindButton* clear_;
    QLabel* note_;
    FirstFitContainer* buttons_;
    QList<FerrowindButton*> row_;
    QList<FerrowindButton*> stack_;
};

} // namespace Ferrowind
