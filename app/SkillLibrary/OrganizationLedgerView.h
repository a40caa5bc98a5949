#pragma once

#include "app/Shell/Panel.h"

#include <QList>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QVBoxLayout;

namespace ContextCore {
struct SkillRecord;
}

namespace Ferrowind {

class FerrowindButton;
class SkillLibraryState;

// The paged table of the filtered skills: a count with "select page" and "clear", the sortable
// headings from 820 points (stacked rows below that), eight rows with check boxes, the pager and
// the footnote. Rows exist only for the shown page.
class OrganizationLedgerView : public Panel {
    Q_OBJECT
public:
    explicit OrganizationLedgerView(SkillLibraryState& state, QWidget* parent = nullptr);

    // The width the workspace gives the ledger; decides columns or stacked rows.
    void setLedgerWidth(int width);
    int ledgerWidth() const { return width_; }
    bool showsColumns() const;

    // The parts a test drives or reads.
    QLabel* countLabel() const { return count_; }
    FerrowindButton* selectPageButton() const { return selectPage_; }
    FerrowindButton* clearButton() const { return clear_; }
    QWidget* headingRow() const { return headings_; }
    QList<QAbstractButton*> headingButtons() const { return headingButtons_; }
    QList<QWidget*> rows() const { return rows_; }
    QList<QCheckBox*> checkBoxes() const { return checkBoxes_; }
    FerrowindButton* previousButton() const { return previous_; }
    FerrowindButton* nextButton() const { return next_; }
    QLabel* pageLabel() const { return pageLabel_; }

signals:
    // A row's name was pressed to inspect its skill.
    void inspectRequested();

private:
    void rebuild();
    QWidget* makeHeadings();
    QWidget* makeRow(const ContextCore::SkillRecord& record, bool columns);

    SkillLibraryState& state_;
    int width_ = 0;
    QLabel* count_;
    FerrowindButton* selectPage_;
    FerrowindButton* clear_;
    QVBoxLayout* body_;
    QWidget* headings_ = nullptr;
    QList<QAbstractButton*> headingButtons_;
    QList<QWidget*> rows_;
    QList<QCheckBox*> checkBoxes_;
    FerrowindButton* previous_;
    FerrowindButton* next_;
    QLabel* pageLabel_;
};

} // namespace Ferrowind
