/*
 * Collects the values for a new skill in a form and passes them to a callback given by the owner.
 * The text fields are read only when needed, while the destination folder is kept as a path of its
 * own and merely displayed by a label. Edits to the name or description switch the review button
 * on or off, and a click on it composes the document and calls the callback. Both callbacks may be
 * empty, in which case their buttons do nothing.
 */
#include "app/SkillLibrary/SkillCreateSheet.h"

#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/SelectableLabel.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"
#include "app/SkillLibrary/SkillCreateDocument.h"
#include "app/SkillLibrary/SkillSheetButtons.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace Ferrowind {

// The destination is set in the initializer list because showParent() reads it further down, while
// the sheet is still being built.
SkillCreateSheet::SkillCreateSheet(Create create, ChooseFolder chooseFolder, QWidget* parent)
    : SheetDialog(parent)
    , create_(std::move(create))
    , chooseFolder_(std::move(chooseFolder))
    , parent_(SkillCreateDocument::defaultParent(QDir::homePath()))
{
    setObjectName(QStringLiteral("skillCreateSheet"));
    setWindowTitle(QStringLiteral("Create a skill"));
    setFixedSize(680, 520);
    setSurface(FerrowindTheme::panel(), FerrowindTheme::palette().foreground);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(14);
    layout->addWidget(makeText(QStringLiteral("Create a skill"), textFont(TextStyle::title2, QFont::Bold),
        FerrowindTheme::palette().foreground));

    name_ = new QLineEdit;
    name_->setObjectName(QStringLiteral("name"));
    name_->setPlaceholderText(QStringLiteral("skill-name"));
    name_->setAccessibleName(QStringLiteral("Skill name"));
    layout->addWidget(name_);
    description_ = new QLineEdit;
    description_->setObjectName(QStringLiteral("description"));
    description_->setPlaceholderText(QStringLiteral("When should an agent use this skill?"));
    description_->setAccessibleName(QStringLiteral("Description"));
    layout->addWidget(description_);
    body_ = new QPlainTextEdit;
    body_->setObjectName(QStringLiteral("body"));
    body_->setAccessibleName(QStringLiteral("Instructions"));
    body_->setTabChangesFocus(true);
    body_->setFont(textFont(TextStyle::body, std::nullopt, FontDesign::monospaced));
    body_->setMinimumHeight(220);
    body_->setPlainText(SkillCreateDocument::defaultBody());
    layout->addWidget(body_, 1);

    parentLabel_ = new SelectableLabel;
    parentLabel_->setObjectName(QStringLiteral("parent"));
    parentLabel_->setFont(textFont(TextStyle::caption, std::nullopt, FontDesign::monospaced));
    setTextColor(parentLabel_, FerrowindTheme::palette().foreground);
    // One line: a long path gives up its middle on screen, never when copied.
    parentLabel_->setElideMode(Qt::ElideMiddle);
    layout->addWidget(parentLabel_);
    // The label has to exist by now, since showParent() writes to it straight away.
    showParent();

    auto* choose = new FerrowindButton(QStringLiteral("choose destination\u2026"));
    choose->setObjectName(QStringLiteral("chooseDestination"));
    choose->setAccessibleName(QStringLiteral("Choose destination\u2026"));
    choose_ = choose;
    // A cancelled choice returns no value and leaves the earlier destination and its label as they
    // were.
    connect(choose, &QAbstractButton::clicked, this, [this] {
        if (!chooseFolder_)
            return;
        // The panel carries no message here.
        if (const std::optional<std::filesystem::path> chosen = chooseFolder_(QString())) {
            parent_ = *chosen;
            showParent();
        }
    });
    layout->addWidget(choose, 0, Qt::AlignLeft);

    // Both buttons come from the shared helper and must be stored before the connections and the
    // first refreshReview() below, which use review_.
    const SkillSheetButtons buttons
        = SkillSheetButtons::add(*this, layout, QStringLiteral("review new skill"), QStringLiteral("Review new skill"));
    cancel_ = buttons.cancel;
    review_ = buttons.review;
    // The handler closes the sheet; the entered values go with it.
    connect(review_, &QAbstractButton::clicked, this, [this] {
        // The same test that enables the button is repeated at the click, so compose() never runs
        // with an empty name or description.
        if (!SkillCreateDocument::canReview(name_->text(), description_->text()) || !create_)
            return;
        // The name travels twice, once by itself and once inside the document. Nothing of the
        // sheet is used after this call, because the handler closes it.
        create_(parent_, name_->text(),
            SkillCreateDocument::compose(name_->text(), description_->text(), body_->toPlainText()));
    });

    connect(name_, &QLineEdit::textChanged, this, &SkillCreateSheet::refreshReview);
    connect(description_, &QLineEdit::textChanged, this, &SkillCreateSheet::refreshReview);
    // The new fields are empty and have sent no textChanged yet, so this call is what disables the
    // button at the start. The body plays no part in the test: a skill with empty instructions can
    // still be reviewed.
    refreshReview();
    name_->setFocus();
}

void SkillCreateSheet::refreshReview()
{
    review_->setEnabled(SkillCreateDocument::canReview(name_->text(), description_->text()));
}

// Rewrites the label from parent_, so it has to be called after each change of that path. The
// displayed form is never read back as a path. The accessible name is taken from the full text, so
// a screen reader gets what the elided line leaves out on screen.
void SkillCreateSheet::showParent()
{
    const QString path = QString::fromStdString(parent_.string());
    parentLabel_->setFullText(displayPath(path, QDir::homePath()));
    parentLabel_->setAccessibleName(parentLabel_->fullText());
}

} // namespace Ferrowind

#include "moc_SkillCreateSheet.cpp"
