/*
 * Shows a prepared skill change and lets the user apply or cancel it. The sheet keeps its own plan
 * for display, while the plan to be carried out stays in SkillLibraryState; the two are matched by
 * id when apply is pressed. The constructor lays out the texts, with the file changes and both
 * versions in one scroll area, and connects the buttons. refreshApply() then follows the state and
 * the context model, so that apply is enabled only while neither is busy.
 */
#include "app/SkillLibrary/SkillChangePreviewSheet.h"

#include "app/Core/FerrowindModel.h"
#include "app/Shell/DividerLine.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/SelectableLabel.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"
#include "app/SkillLibrary/SkillLibraryState.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace Ferrowind {

// The plan is moved into plan_, so the body must read plan_; the parameter is left in a moved-from
// state.
SkillChangePreviewSheet::SkillChangePreviewSheet(
    SkillLibraryState& state, ContextCore::SkillChangePlan plan, QWidget* parent)
    : SheetDialog(parent)
    , state_(state)
    , plan_(std::move(plan))
{
    setObjectName(QStringLiteral("skillChangePreview"));
    setWindowTitle(fromUtf8(plan_.title));
    // The size does not follow the content, so long changes have to scroll inside the sheet.
    setFixedSize(760, 570);
    setSurface(FerrowindTheme::panel(), FerrowindTheme::palette().foreground);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(14);
    QLabel* title = SelectableLabel::make(
        fromUtf8(plan_.title), textFont(TextStyle::title2, QFont::Bold), FerrowindTheme::palette().foreground);
    title->setObjectName(QStringLiteral("title"));
    layout->addWidget(title);
    QLabel* destination = SelectableLabel::make(fromUtf8(plan_.destination),
        textFont(TextStyle::caption, std::nullopt, FontDesign::monospaced), FerrowindTheme::palette().foreground);
    destination->setObjectName(QStringLiteral("destination"));
    layout->addWidget(destination);
    QLabel* detail = SelectableLabel::make(fromUtf8(plan_.detail), textFont(TextStyle::body), FerrowindTheme::muted());
    detail->setObjectName(QStringLiteral("detail"));
    layout->addWidget(detail);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("changes"));
    // Makes the inner widget follow the viewport's width. With the horizontal bar off, anything
    // wider than the viewport could not be reached by a scroll bar.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A bar that is always there keeps the text width the same for short and long plans.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // All of these lines share one object name, so a search by name has to ask for the list; the
    // order is that of the plan.
    for (const std::string& change : plan_.fileChanges) {
        QLabel* line = SelectableLabel::make(fromUtf8(change),
            textFont(TextStyle::caption, std::nullopt, FontDesign::monospaced), FerrowindTheme::palette().foreground);
        line->setObjectName(QStringLiteral("fileChange"));
        column->addWidget(line);
    }
    column->addWidget(dividerLine(Qt::Horizontal));
    auto* sides = new QHBoxLayout;
    sides->setSpacing(16);
    QWidget* current = previewText(QStringLiteral("Current"), fromUtf8(plan_.before));
    current->setObjectName(QStringLiteral("current"));
    QWidget* proposed = previewText(QStringLiteral("Proposed"), fromUtf8(plan_.after));
    proposed->setObjectName(QStringLiteral("proposed"));
    // Equal stretch shares the width evenly, and top alignment starts both texts at the same
    // height when one is longer. Of the sheet's 760, the margins leave 712; less the scroll bar
    // and the gap of 16, each side gets about half.
    sides->addWidget(current, 1, Qt::AlignTop);
    sides->addWidget(proposed, 1, Qt::AlignTop);
    column->addLayout(sides);
    // Takes up spare height, so a short plan stays at the top instead of spreading out.
    column->addStretch(1);
    // The scroll area takes ownership of the inner widget, which was made without a parent.
    scroll->setWidget(inner);
    layout->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    auto* cancel = new FerrowindButton(QStringLiteral("cancel"));
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    cancel_ = cancel;
    setCancelButton(cancel);
    // Drops the plan in the state as well; closing alone here would leave it pending there.
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        state_.cancelPlan();
        close();
    });
    auto* apply = new FerrowindButton(QStringLiteral("apply change"), {.prominent = true});
    apply->setObjectName(QStringLiteral("apply"));
    apply->setAccessibleName(QStringLiteral("Apply change"));
    apply_ = apply;
    setDefaultButton(apply);
    // The state may hold no plan or a different one by the time of the press. The id check keeps
    // this button from applying a plan the user has not seen here; on a mismatch the sheet just
    // closes. The test for a plan must come before its id is read.
    connect(apply, &QAbstractButton::clicked, this, [this] {
        // The road takes the plan it shows; the plan's change closes this sheet.
        if (state_.plan() && state_.plan()->id == plan_.id)
            state_.applyPlan();
        close();
    });
    buttons->addWidget(cancel, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    buttons->addWidget(apply, 0, Qt::AlignVCenter);
    layout->addLayout(buttons);

    // The two busy conditions have separate sources, so each needs its own connection to the same
    // update.
    connect(&state_, &SkillLibraryState::messagesChanged, this, &SkillChangePreviewSheet::refreshApply);
    connect(&state_.model().context(), &ContextModel::isLoadingChanged, this, &SkillChangePreviewSheet::refreshApply);
    // Sets the button for a sheet opened while work is already under way.
    refreshApply();
}

// Either kind of work is enough to disable apply. Cancel is not touched, so the user can still
// leave.
void SkillChangePreviewSheet::refreshApply()
{
    apply_->setEnabled(!state_.working() && !state_.model().context().isLoading());
}

// The widget comes back without a parent, so the caller must put it in a layout or otherwise own
// it. Both previews use the same inner names, "label" and "text", so look them up from the
// "current" or "proposed" widget.
QWidget* SkillChangePreviewSheet::previewText(const QString& label, const QString& text)
{
    auto* widget = new QWidget;
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    QLabel* heading = makeText(label, textFont(TextStyle::headline), FerrowindTheme::palette().foreground);
    heading->setObjectName(QStringLiteral("label"));
    column->addWidget(heading);
    // Only a truly empty text gets the muted placeholder; one made of spaces or line breaks is
    // shown as it is.
    QLabel* body = SelectableLabel::make(text.isEmpty() ? QStringLiteral("No content") : text,
        textFont(TextStyle::caption, std::nullopt, FontDesign::monospaced),
        text.isEmpty() ? FerrowindTheme::muted() : FerrowindTheme::palette().foreground);
    body->setObjectName(QStringLiteral("text"));
    column->addWidget(body);
    return widget;
}

} // namespace Ferrowind

#include "moc_SkillChangePreviewSheet.cpp"
