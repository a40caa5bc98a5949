/*
 * Builds a fixed-width dialog that turns an agent, a scope and an optional project into the
 * directory for a skill's link. The controls write to runtime_, projectOnly_ and project_ and then
 * call refresh, which redraws the dependent parts from those three values. The path rules come
 * from SkillShareDestination, so the link shown and the directory passed on review rest on the
 * same calculation. Nothing is created on disk here: review passes the directory and the project
 * to the share callback.
 */
#include "app/SkillLibrary/SkillShareSheet.h"

#include "app/Core/FerrowindNavigation.h"
#include "app/Shell/ContextChoiceMenu.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/SelectableLabel.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/SwitchToggle.h"
#include "app/Shell/TextStyle.h"
#include "app/SkillLibrary/SkillShareDestination.h"
#include "app/SkillLibrary/SkillSheetButtons.h"
#include "app/SkillLibrary/SkillSheetHeading.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Ferrowind {

using ContextCore::AgentRuntime;

namespace {

constexpr int sheetWidth = 620;

} // namespace

SkillShareSheet::SkillShareSheet(
    ContextCore::SkillRecord skill, Share share, ChooseFolder chooseFolder, QWidget* parent)
    : SheetDialog(parent)
    , skill_(std::move(skill))
    , share_(std::move(share))
    , chooseFolder_(std::move(chooseFolder))
{
    setObjectName(QStringLiteral("skillShareSheet"));
    const QString title = QStringLiteral("Share ") + displayName(skill_.name);
    setWindowTitle(title);
    setFixedWidth(sheetWidth);
    setSurface(FerrowindTheme::panel(), FerrowindTheme::palette().foreground);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(18);
    // The left and right margins of 24 each leave 620 - 48 = 572 pixels for the content.
    const int inner = sheetWidth - 48;

    QLabel* heading
        = makeWrappedText(title, textFont(TextStyle::title2, QFont::Bold), FerrowindTheme::palette().foreground);
    heading->setObjectName(QStringLiteral("title"));
    heading->setFixedWidth(inner);
    layout->addWidget(heading);
    QLabel* intro = makeWrappedText(
        QStringLiteral("Choose an agent and scope. Ferrowind creates a link to the existing definition."),
        textFont(TextStyle::body), FerrowindTheme::muted());
    intro->setFixedWidth(inner);
    layout->addWidget(intro);

    agent_ = new ContextChoiceMenuView(QStringLiteral("Agent"), 190);
    agent_->setObjectName(QStringLiteral("agent"));
    agent_->setAccessibleName(QStringLiteral("Agent"));
    // The entries follow the order of allAgentRuntimes, which lets the picked index and the
    // selection flags in refresh refer to the same agent.
    QStringList agents;
    for (const AgentRuntime runtime : ContextCore::allAgentRuntimes)
        agents.push_back(displayText(runtime));
    agent_->setEntries(agents);
    connect(agent_, &ContextChoiceMenuView::entryPicked, this, [this](int index) {
        // The bounds check drops an index outside the agent list, such as -1, before it is used on
        // the array.
        if (index >= 0 && static_cast<std::size_t>(index) < ContextCore::allAgentRuntimes.size())
            setRuntime(ContextCore::allAgentRuntimes[static_cast<std::size_t>(index)]);
    });
    layout->addWidget(agent_, 0, Qt::AlignLeft);

    auto* toggle = new SwitchToggle(QStringLiteral("Only inside a project"));
    toggle->setObjectName(QStringLiteral("projectOnly"));
    toggle->setAccessibleName(QStringLiteral("Only inside a project"));
    projectOnlyToggle_ = toggle;
    connect(toggle, &QAbstractButton::toggled, this, [this](bool on) {
        projectOnly_ = on;
        refresh();
    });
    layout->addWidget(toggle, 0, Qt::AlignLeft);

    auto* projectButton = new FerrowindButton(QStringLiteral("Choose project folder\u2026"));
    projectButton->setObjectName(QStringLiteral("project"));
    projectButton_ = projectButton;
    connect(projectButton, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function throws, so without a chooser a click does nothing.
        if (!chooseFolder_)
            return;
        // A cancelled choice leaves the earlier project and the display as they were.
        if (const std::optional<std::filesystem::path> chosen = chooseFolder_(QString())) {
            project_ = *chosen;
            refresh();
        }
    });
    layout->addWidget(projectButton, 0, Qt::AlignLeft);

    auto* destinationHeading = new SkillSheetHeading(QStringLiteral("destination"), QStringLiteral("Destination"));
    destinationHeading->setObjectName(QStringLiteral("destinationHeading"));
    layout->addWidget(destinationHeading, 0, Qt::AlignLeft);
    link_ = new SelectableLabel;
    link_->setObjectName(QStringLiteral("link"));
    link_->setFont(textFont(TextStyle::caption, std::nullopt, FontDesign::monospaced));
    setTextColor(link_, FerrowindTheme::palette().foreground);
    // One line: a long path gives up its middle on screen, never when copied.
    link_->setElideMode(Qt::ElideMiddle);
    link_->setFixedWidth(inner);
    layout->addWidget(link_);

    devinNote_
        = makeWrappedText(SkillShareDestination::devinNote(), textFont(TextStyle::body), FerrowindTheme::amber());
    devinNote_->setObjectName(QStringLiteral("devinNote"));
    devinNote_->setFixedWidth(inner);
    layout->addWidget(devinNote_);
    QLabel* note
        = makeWrappedText(QStringLiteral("This shares access; it does not force automatic invocation or change agent "
                                         "settings. An existing destination will never be overwritten."),
            textFont(TextStyle::callout), FerrowindTheme::muted());
    note->setFixedWidth(inner);
    layout->addWidget(note);

    const SkillSheetButtons buttons
        = SkillSheetButtons::add(*this, layout, QStringLiteral("review link"), QStringLiteral("Review link"));
    cancel_ = buttons.cancel;
    review_ = buttons.review;
    // The handler closes the sheet. A project chosen before the scope went back home stays chosen
    // but is not passed.
    connect(review_, &QAbstractButton::clicked, this, [this] {
        // Repeats the test that enables the button and also covers an empty handler, which could
        // not be called.
        if (!SkillShareDestination::canReview(projectOnly_, project_) || !share_)
            return;
        share_(destination(), SkillShareDestination::sharedProject(projectOnly_, project_));
    });

    // Must come last: refresh uses the picker, the buttons and the labels created above, and it
    // gives the sheet its first size.
    refresh();
}

void SkillShareSheet::setRuntime(AgentRuntime runtime)
{
    runtime_ = runtime;
    refresh();
}

// Computed anew at each call, so it follows the current agent, scope and project without a stored
// copy to keep in step.
std::filesystem::path SkillShareSheet::destination() const
{
    return SkillShareDestination::skillsDirectory(
        runtime_, projectOnly_, project_, std::filesystem::path(QDir::homePath().toStdString()));
}

void SkillShareSheet::refresh()
{
    QList<bool> selected;
    for (const AgentRuntime runtime : ContextCore::allAgentRuntimes)
        selected.push_back(runtime == runtime_);
    agent_->setSelectedFlags(selected);
    // Hiding the button keeps project_, so turning the scope on again brings back the earlier
    // choice.
    projectButton_->setVisible(projectOnly_);
    if (project_) {
        // A long path gives up its middle rather than widening the sheet.
        const QString path = displayName(project_->string());
        // The limit is 620 - 96 = 524 pixels. Only the visible text is shortened to it; the
        // accessible name is set from the unshortened path.
        projectButton_->setText(projectButton_->fontMetrics().elidedText(path, Qt::ElideMiddle, sheetWidth - 96));
        projectButton_->setAccessibleName(path);
    } else {
        projectButton_->setText(QStringLiteral("Choose project folder\u2026"));
        projectButton_->setAccessibleName(projectButton_->text());
    }
    // For an ID ending in pdf/SKILL.md the line shows the agent's directory followed by pdf.
    const QString link = QString::fromStdString(SkillShareDestination::linkPath(destination(), skill_.id).string());
    link_->setFullText(displayName(link));
    link_->setAccessibleName(link_->fullText());
    devinNote_->setVisible(SkillShareDestination::showsDevinNote(runtime_));
    review_->setEnabled(SkillShareDestination::canReview(projectOnly_, project_));
    // The height follows the content, which the scope and the agent change.
    QLayout* column = layout();
    // Drops the cached size hints, so the parts just shown or hidden count in the height worked
    // out next.
    column->invalidate();
    // Wrapped labels need more height when the width is smaller, so the height is asked for at the
    // sheet's real width where the layout supports that, and taken from the size hint otherwise.
    setFixedSize(sheetWidth,
        column->hasHeightForWidth() ? column->totalHeightForWidth(sheetWidth) : column->totalSizeHint().height());
}

} // namespace Ferrowind

#include "moc_SkillShareSheet.cpp"
