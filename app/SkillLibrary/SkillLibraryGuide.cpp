/*
 * Lays out the guide panel once with empty texts and fills them from the state in refresh().
 * Button presses go to SkillGuide, which changes the state; the state's signals then bring the
 * panel back to refresh(), so no click handler touches a label. The one thing done here beyond
 * that is moving the keyboard focus to the search field, through the callback given to the
 * constructor.
 */
#include "app/SkillLibrary/SkillLibraryGuide.h"

#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"
#include "app/SkillLibrary/SkillGuide.h"
#include "app/SkillLibrary/SkillLibraryState.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Ferrowind {

SkillLibraryGuide::SkillLibraryGuide(SkillLibraryState& state, std::function<void()> focusSearch, QWidget* parent)
    : Panel(16, parent)
    , state_(state)
    , focusSearch_(std::move(focusSearch))
{
    // The object name is the same constant as the guide's scroll identity, so the two cannot drift
    // apart.
    setObjectName(QString::fromLatin1(SkillGuide::scrollTarget));
    setAccessibleName(QStringLiteral("Skill library guide"));
    QVBoxLayout* column = contentLayout();
    column->setSpacing(12);

    auto* lineRow = new QHBoxLayout;
    lineRow->setContentsMargins(0, 0, 0, 0);
    // Created empty, like the title, text, action and forward button below; refresh() at the end
    // of the constructor gives them their first words.
    stepLine_ = makeText(QString(), textFont(TextStyle::caption2, QFont::Bold), FerrowindTheme::mint());
    stepLine_->setObjectName(QStringLiteral("guideStepLine"));
    lineRow->addWidget(stepLine_, 0, Qt::AlignVCenter);
    lineRow->addStretch(1);
    skip_ = new FerrowindButton(QStringLiteral("skip"));
    skip_->setObjectName(QStringLiteral("guideSkip"));
    skip_->setFont(textFont(TextStyle::caption));
    skip_->setAccessibleName(QStringLiteral("Skip"));
    skip_->setAccessibleDescription(QStringLiteral("Dismiss skill guide"));
    lineRow->addWidget(skip_, 0, Qt::AlignVCenter);
    column->addLayout(lineRow);

    title_ = makeText(QString(), textFont(TextStyle::title3, QFont::DemiBold), FerrowindTheme::palette().foreground);
    title_->setObjectName(QStringLiteral("guideTitle"));
    title_->setWordWrap(true);
    column->addWidget(title_);
    text_ = makeText(QString(), textFont(TextStyle::callout), FerrowindTheme::muted());
    text_->setObjectName(QStringLiteral("guideText"));
    text_->setWordWrap(true);
    column->addWidget(text_);

    action_ = new FerrowindButton(QString());
    action_->setObjectName(QStringLiteral("guideAction"));
    column->addWidget(action_, 0, Qt::AlignLeft);

    auto* navigation = new QHBoxLayout;
    navigation->setContentsMargins(0, 0, 0, 0);
    back_ = new FerrowindButton(QStringLiteral("back"));
    back_->setObjectName(QStringLiteral("guideBack"));
    back_->setAccessibleName(QStringLiteral("Back"));
    back_->setFont(textFont(TextStyle::caption));
    navigation->addWidget(back_);
    // The stretch keeps the forward button at the right edge even on the first step, where "back"
    // is hidden.
    navigation->addStretch(1);
    forward_ = new FerrowindButton(QString());
    forward_->setObjectName(QStringLiteral("guideForward"));
    forward_->setFont(textFont(TextStyle::caption));
    navigation->addWidget(forward_);
    column->addLayout(navigation);

    auto* note = makeText(
        QStringLiteral("Reopen anytime with Guide."), textFont(TextStyle::caption2), FerrowindTheme::muted());
    note->setObjectName(QStringLiteral("guideNote"));
    note->setWordWrap(true);
    column->addWidget(note);

    connect(skip_, &QAbstractButton::clicked, this, [this] { SkillGuide::close(state_); });
    connect(back_, &QAbstractButton::clicked, this, [this] { SkillGuide::back(state_); });
    connect(forward_, &QAbstractButton::clicked, this, [this] { SkillGuide::forward(state_); });
    // The first step's action marks the search as focused in the state and asks for the scroll;
    // the real keyboard focus is given afterwards by the callback.
    connect(action_, &QAbstractButton::clicked, this, [this] {
        // Read before the action runs, so the decision rests on the step that was clicked even if
        // the action changes the state.
        const bool find = state_.guideStep() == 0;
        SkillGuide::runAction(state_);
        // Calling an empty std::function throws, so a panel made without a callback skips the
        // focus.
        if (find && focusSearch_)
            focusSearch_();
    });
    // What is drawn depends on both the guide's step and the selection, so the panel listens to
    // the layout and the index of the state.
    connect(&state_, &SkillLibraryState::layoutChanged, this, &SkillLibraryGuide::refresh);
    connect(&state_, &SkillLibraryState::indexChanged, this, &SkillLibraryGuide::refresh);
    refresh();
}

// Redraws everything from the state and keeps no copy, so it can be called at any time and
// repeatedly with the same result.
void SkillLibraryGuide::refresh()
{
    const int index = state_.guideStep();
    const SkillGuideStep& step = SkillGuide::step(index);
    stepLine_->setText(SkillGuide::stepLine(index));
    title_->setText(step.title);
    text_->setText(step.text);
    action_->setText(step.actionTitle);
    action_->setAccessibleName(step.actionLabel);
    // The second and third steps need a selected record; with none selected their button is shown
    // but disabled, while "Find a skill" stays enabled.
    action_->setEnabled(SkillGuide::actionEnabled(state_, index));
    // At step 0 there is nothing to go back to, so the button is hidden rather than disabled.
    back_->setVisible(SkillGuide::showsBack(index));
    forward_->setText(SkillGuide::forwardTitle(index));
    // The accessible name is set along with the text, so both change together from "Next" to
    // "Finish guide" at index 2.
    forward_->setAccessibleName(SkillGuide::forwardTitle(index));
}

} // namespace Ferrowind

#include "moc_SkillLibraryGuide.cpp"
