/*
 * Offers the bulk actions for the checked skills and shows how many are checked. The selection
 * lives in SkillLibraryState: the buttons call into it, and its checkedChanged signal brings the
 * tray up to date through refresh(). The action buttons exist twice, as a row and as a stack, and
 * a container decides which arrangement is current.
 */
#include "app/SkillLibrary/SkillChangeTray.h"

#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/FirstFitContainer.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"
#include "app/SkillLibrary/SkillLibraryState.h"

#include <QBoxLayout>
#include <QLabel>

#include <array>
#include <tuple>
#include <utility>

namespace Ferrowind {

SkillChangeTray::SkillChangeTray(SkillLibraryState& state, QWidget* parent)
    : Panel(16, parent)
    , state_(state)
{
    QVBoxLayout* column = contentLayout();
    // Without an alignment the column fills the space it is given, which lets the stretch push the
    // clear button to the far edge.
    column->setAlignment(Qt::Alignment {});
    column->setSpacing(12);
    auto* top = new QHBoxLayout;
    count_ = makeText({}, textFont(TextStyle::headline), QColor(Qt::white), this);
    top->addWidget(count_);
    top->addStretch(1);
    clear_ = new FerrowindButton(tr("clear selection"), {}, this);
    clear_->setAccessibleName(tr("Clear selection"));
    // The tray changes nothing itself here; its count and visibility follow when the state reports
    // checkedChanged.
    connect(clear_, &QAbstractButton::clicked, &state_, &SkillLibraryState::clearChecked);
    top->addWidget(clear_);
    column->addLayout(top);
    note_ = makeText(tr("Selection includes rows on other pages or hidden by filters. Every change is previewed and "
                        "recorded in History."),
        textFont(TextStyle::caption), FerrowindTheme::muted(), this);
    note_->setWordWrap(true);
    column->addWidget(note_);
    buttons_ = new FirstFitContainer(this);
    // The order matters: the row gets index 0 and the stack index 1, and bulkButtons() relies on
    // that.
    buttons_->addArrangement(makeBulkButtons(row_, false));
    buttons_->addArrangement(makeBulkButtons(stack_, true));
    column->addWidget(buttons_);

    connect(&state_, &SkillLibraryState::checkedChanged, this, &SkillChangeTray::refresh);
    refresh();
}

// Returns the buttons of the current arrangement only, so the result can change when the container
// switches; ask again rather than keep the list.
QList<FerrowindButton*> SkillChangeTray::bulkButtons() const
{
    return buttons_->currentIndex() == 1 ? stack_ : row_;
}

// Builds one arrangement and appends its buttons to the given list in the order of the actions, so
// the same position means the same action in row and stack.
QWidget* SkillChangeTray::makeBulkButtons(QList<FerrowindButton*>& into, bool stacked)
{
    // Each entry holds the action, the visible title and the accessible name.
    const std::array actions {
        std::tuple {SkillOrganizationAction::move, tr("move to folder…"), tr("Move to folder…")},
        std::tuple {SkillOrganizationAction::share, tr("share with agents…"), tr("Share with agents…")},
        std::tuple {SkillOrganizationAction::invocation, tr("set invocation…"), tr("Set invocation…")},
        std::tuple {SkillOrganizationAction::cleanup, tr("Compare selected copies…"), tr("Compare selected copies…")},
    };
    auto* arrangement = new QWidget;
    auto* layout = new QBoxLayout(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, arrangement);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (const auto& entry : actions) {
        // Copied so the click handler can capture it by value; the array is gone once this method
        // returns.
        const SkillOrganizationAction action = std::get<0>(entry);
        auto* button = new FerrowindButton(std::get<1>(entry), {}, arrangement);
        button->setAccessibleName(std::get<2>(entry));
        connect(button, &QAbstractButton::clicked, &state_, [this, action] { state_.openOrganization(action); });
        into.append(button);
        // Left alignment keeps a button at its own width; in the stack it would otherwise be
        // stretched across.
        layout->addWidget(button, 0, Qt::AlignLeft);
    }
    layout->addStretch(1);
    return arrangement;
}

// With a parent, the tray shows for 1 or more checked skills and hides for 0. Without one, it can
// still hide but is not shown, since Qt would open a parentless widget as a window. The count text
// is set in either case.
void SkillChangeTray::refresh()
{
    const std::size_t count = state_.checked().size();
    // Never shown on its own as a window.
    if (count == 0 || parentWidget())
        setVisible(count > 0);
    count_->setText(QStringLiteral("%1 selected").arg(count));
}

} // namespace Ferrowind

#include "moc_SkillChangeTray.cpp"
