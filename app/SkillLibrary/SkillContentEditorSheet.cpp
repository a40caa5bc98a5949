/*
 * Lays out a fixed-size sheet around one plain text editor and ties it to the shared library
 * state. The editor is filled once from the state's draft, and after that each text change is
 * pushed back into the state. The buttons therefore never pass text along: they only tell the
 * state what to do with the draft it already holds. Cancel closes the sheet at once, while review
 * closes it only if the state accepts the draft.
 */
#include "app/SkillLibrary/SkillContentEditorSheet.h"

#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"
#include "app/SkillLibrary/SkillLibraryState.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace Ferrowind {

SkillContentEditorSheet::SkillContentEditorSheet(SkillLibraryState& state, QWidget* parent)
    : SheetDialog(parent)
    , state_(state)
{
    setObjectName(QStringLiteral("skillContentEditor"));
    setWindowTitle(QStringLiteral("Edit skill content"));
    setFixedSize(720, 560);
    setSurface(FerrowindTheme::panel(), FerrowindTheme::palette().foreground);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(14);
    layout->addWidget(makeText(QStringLiteral("Edit skill content"), textFont(TextStyle::title2, QFont::Bold),
        FerrowindTheme::palette().foreground));
    QLabel* caution
        = makeText(QStringLiteral("Changes affect every link to this physical definition. Review before saving."),
            textFont(TextStyle::body), FerrowindTheme::muted());
    caution->setWordWrap(true);
    layout->addWidget(caution);
    editor_ = new QPlainTextEdit;
    editor_->setObjectName(QStringLiteral("draft"));
    editor_->setAccessibleName(QStringLiteral("Skill content"));
    // A typed tab would break the front matter; Tab moves on, as everywhere else.
    editor_->setTabChangesFocus(true);
    editor_->setFont(textFont(TextStyle::body, std::nullopt, FontDesign::monospaced));
    editor_->setMinimumHeight(340);
    // The text goes in before the signal is connected, so filling the editor does not write the
    // draft back to the state it has just come from.
    editor_->setPlainText(state_.draft());
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] { state_.setDraft(editor_->toPlainText()); });
    layout->addWidget(editor_, 1);

    auto* buttons = new QHBoxLayout;
    auto* cancel = new FerrowindButton(QStringLiteral("cancel"));
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setAccessibleName(QStringLiteral("Cancel"));
    cancel_ = cancel;
    setCancelButton(cancel);
    // Only the state's editor flag is reset here, before the sheet closes; the draft itself is not
    // touched.
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        state_.setEditor(false);
        close();
    });
    auto* review = new FerrowindButton(QStringLiteral("review changes"), {.prominent = true});
    review->setObjectName(QStringLiteral("review"));
    review->setAccessibleName(QStringLiteral("Review changes"));
    review_ = review;
    setDefaultButton(review);
    // When reviewDraft() returns false the sheet stays open with the text still in the editor, so
    // the user can carry on from there.
    connect(review, &QAbstractButton::clicked, this, [this] {
        if (state_.reviewDraft())
            close();
    });
    buttons->addWidget(cancel, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    buttons->addWidget(review, 0, Qt::AlignVCenter);
    layout->addLayout(buttons);
}

} // namespace Ferrowind

#include "moc_SkillContentEditorSheet.cpp"
