/*
 * Runs a dialog that changes a set of skills in two steps: the user makes choices, then reviews
 * the resulting plans and applies the ticked ones. Choices, plans, problems and the result live in
 * SkillOrganizationState; the widgets call its setters, and its changed signal runs refresh(),
 * which writes the state back into them. Only the controls for the given action are made, so
 * refresh() tests for the others before using them. Group panels, plan cards and problem lines are
 * made again only when the page, plan ids or problem lines differ from those last shown.
 */
#include "app/Skills/SkillOrganizationSheet.h"

#include "app/Shell/BusyIndicator.h"
#include "app/Shell/ContextModeToggle.h"
#include "app/Shell/Disclosure.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/FolderChoice.h"
#include "app/Shell/Panel.h"
#include "app/Shell/ScreenScaffold.h"
#include "app/Shell/SelectableLabel.h"
#include "app/Shell/ShellAccessibility.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/SwitchToggle.h"
#include "app/Shell/TextStyle.h"

#include "ContextCore/Support/PathDisplay.h"
#include "QuillonUI/Components/QNPalette.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace Ferrowind {

using ContextCore::AgentRuntime;
using ContextCore::SkillChangePlan;
using ContextCore::SkillRedundancyFinding;
using ContextCore::SkillRedundancyMember;

namespace {

QFont monospacedCaption()
{
    return textFont(TextStyle::caption, std::nullopt, FontDesign::monospaced);
}

QString agentName(AgentRuntime agent)
{
    return fromUtf8(ContextCore::toString(agent));
}

} // namespace

// The state is created in the initialiser list because the subtitle and makeControls() read it.
// The widgets that refresh() writes to must all exist before the call at the end.
SkillOrganizationSheet::SkillOrganizationSheet(BackgroundJobs& jobs, SkillOrganizationAction action,
    std::vector<ContextCore::SkillRecord> records, std::shared_ptr<ContextCore::SkillLibraryManager> manager,
    SkillOrganizationState::Refreshed refreshed, QWidget* parent, std::filesystem::path home)
    : SheetDialog(parent)
    , state_(std::make_unique<SkillOrganizationState>(
          jobs, action, std::move(records), std::move(manager), std::move(refreshed), std::move(home)))
{
    // The window never grows with its content; long plans and lists scroll inside it.
    setFixedSize(760, 660);
    // A sheet is a window of its own: the kit's cards inside take the application's palette from here.
    QuillonUI::qnTheme(this, FerrowindTheme::palette());
    setSurface(FerrowindTheme::canvas(), QColor(Qt::white));
    // Read after setSurface(), so the titles take the text colour the palette holds from then on.
    const QColor text = palette().color(QPalette::WindowText);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    outer->setSpacing(16);
    title_ = makeText(organizationActionTitle(action), systemFont(26, QFont::DemiBold), text, this);
    outer->addWidget(title_);
    setHeading(title_);
    // The count is taken once, as refresh() does not touch the subtitle.
    subtitle_ = makeWrappedText(
        QStringLiteral("%1 definitions in this review · Changes apply only after you review the plan.")
            .arg(state_->records().size()),
        textFont(TextStyle::callout), FerrowindTheme::muted(), this);
    outer->addWidget(subtitle_);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A bar that is permanently there keeps the column's width the same while sections appear and
    // vanish, so wrapped text does not reflow.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget;
    content_ = new QVBoxLayout(inner);
    content_->setContentsMargins(0, 0, 8, 0);
    content_->setSpacing(18);
    // Fills the member pointers for this action only. The block is hidden during the review and
    // shown again when the plan is revised.
    controls_ = makeControls();
    content_->addWidget(controls_);
    noPlans_ = makeText(tr("No eligible changes in this plan."), textFont(TextStyle::headline), text, inner);
    content_->addWidget(noPlans_);
    plansBox_ = ScreenScaffold::column(18, inner);
    content_->addWidget(plansBox_);
    problemsBox_ = ScreenScaffold::column(6, inner);
    problemsHeading_
        = makeText(tr("Needs review / skipped"), textFont(TextStyle::headline), FerrowindTheme::amber(), problemsBox_);
    ScreenScaffold::columnLayout(problemsBox_)->addWidget(problemsHeading_);
    content_->addWidget(problemsBox_);
    result_ = SelectableLabel::make({}, textFont(TextStyle::body), FerrowindTheme::mint(), inner);
    content_->addWidget(result_);
    // Takes up the spare height, so the visible sections stay together at the top.
    content_->addStretch(1);
    // The sheet's canvas shows through the scroll area, as on the screens.
    scroll->setObjectName(QStringLiteral("sheetScroll"));
    scroll->viewport()->setObjectName(QStringLiteral("sheetViewport"));
    inner->setObjectName(QStringLiteral("sheetContent"));
    // The rule names the three widgets by object name. A style without a selector would also pass
    // to the cards and buttons inside them.
    scroll->setStyleSheet(QStringLiteral("#sheetScroll, #sheetViewport, #sheetContent { background: transparent; }"));
    scroll->setWidget(inner);
    outer->addWidget(scroll, 1);

    auto* row = new QHBoxLayout;
    close_ = new FerrowindButton(tr("Cancel"), {}, this);
    // Goes through the override below, so its test for a running job holds for this button too.
    connect(close_, &QAbstractButton::clicked, this, &SkillOrganizationSheet::reject);
    row->addWidget(close_);
    row->addStretch(1);
    progress_ = new BusyIndicator(16, this);
    row->addWidget(progress_);
    revise_ = new FerrowindButton(tr("Revise plan"), {}, this);
    connect(revise_, &QAbstractButton::clicked, state_.get(), &SkillOrganizationState::revise);
    row->addWidget(revise_);
    // The caption is left empty because refresh() writes it with the number of approved plans.
    apply_ = new FerrowindButton({}, {}, this);
    connect(apply_, &QAbstractButton::clicked, state_.get(), &SkillOrganizationState::apply);
    row->addWidget(apply_);
    preview_ = new FerrowindButton(tr("Preview changes"), {}, this);
    // prepare() is overloaded; qOverload<>() picks the form without arguments, since a plain
    // member pointer would be ambiguous here.
    connect(preview_, &QAbstractButton::clicked, state_.get(), qOverload<>(&SkillOrganizationState::prepare));
    row->addWidget(preview_);
    outer->addLayout(row);
    setCancelButton(close_);

    // From here on every change reported by the state redraws the sheet. The first refresh() is
    // called by hand, as the starting state has no signal to announce it.
    connect(state_.get(), &SkillOrganizationState::changed, this, &SkillOrganizationSheet::refresh);
    refresh();
}

SkillOrganizationSheet::~SkillOrganizationSheet() = default;

void SkillOrganizationSheet::reject()
{
    // A run cannot be abandoned halfway: the sheet stays until it ends.
    if (state_->working())
        return;
    SheetDialog::reject();
}

// A chooser_ that has been set takes the place of the folder panel. The result may be empty, and
// callers pass it to the state as it is.
std::optional<std::filesystem::path> SkillOrganizationSheet::chooseFolder(const QString& message)
{
    if (chooser_)
        return chooser_(message);
    return chooseExistingFolder(this, message);
}

// ---- Controls -----------------------------------------------------------------------------------

QWidget* SkillOrganizationSheet::makeControls()
{
    // There is no default case, so a compiler can warn when an action is added and not handled.
    // The empty column returned after the switch covers a value outside the enum, and refresh()
    // can use controls_ without testing it.
    switch (state_->action()) {
    case SkillOrganizationAction::move:
        return makeMoveControls();
    case SkillOrganizationAction::share:
        return makeShareControls();
    case SkillOrganizationAction::invocation:
        return makeInvocationControls();
    case SkillOrganizationAction::cleanup:
        return makeCleanupControls();
    }
    return ScreenScaffold::column(18);
}

QWidget* SkillOrganizationSheet::makeMoveControls()
{
    QWidget* block = ScreenScaffold::column(18);
    QVBoxLayout* layout = ScreenScaffold::columnLayout(block);
    layout->addWidget(makeWrappedText(tr("Choose the folder that will contain the selected skill folders."),
        textFont(TextStyle::headline), QColor(Qt::white), block));
    // Starts without a caption; refresh() writes either the chosen path or the prompt.
    parentButton_ = new FerrowindButton({}, {}, block);
    connect(parentButton_, &QAbstractButton::clicked, this, [this] {
        // A cancelled panel clears the earlier choice.
        state_->setParent(chooseFolder(tr("Choose the new parent folder for these skills")));
    });
    layout->addWidget(parentButton_, 0, Qt::AlignLeft);
    layout->addWidget(
        makeWrappedText(tr("The preview lists every destination. Original locations become links, preserving "
                           "current agent access. Moving into an agent or project skills directory can add "
                           "access in that scope."),
            textFont(TextStyle::body), FerrowindTheme::muted(), block));
    return block;
}

QWidget* SkillOrganizationSheet::makeShareControls()
{
    QWidget* block = ScreenScaffold::column(18);
    QVBoxLayout* layout = ScreenScaffold::columnLayout(block);
    layout->addWidget(makeWrappedText(
        tr("Agents that should discover these skills"), textFont(TextStyle::headline), QColor(Qt::white), block));
    // The toggles are added in the order of allAgentRuntimes, and refresh() finds the agent of a
    // toggle by its position. Skipping or sorting agents here would tick the wrong ones there.
    for (AgentRuntime agent : ContextCore::allAgentRuntimes) {
        auto* toggle = new SwitchToggle(agentName(agent), block);
        // Listens to clicked, not toggled: refresh() sets the check mark from code, which emits
        // toggled but not clicked, so a redraw is not taken for a choice by the user.
        connect(toggle, &QAbstractButton::clicked, this, [this, agent](bool on) { state_->setAgent(agent, on); });
        agentToggles_.append(toggle);
        layout->addWidget(toggle, 0, Qt::AlignLeft);
    }
    projectToggle_ = new SwitchToggle(tr("Project scope"), block);
    connect(projectToggle_, &QAbstractButton::clicked, state_.get(), &SkillOrganizationState::setProjectOnly);
    layout->addWidget(projectToggle_, 0, Qt::AlignLeft);
    // Shown by refresh() only while the project scope is on.
    projectButton_ = new FerrowindButton({}, {}, block);
    connect(projectButton_, &QAbstractButton::clicked, this,
        [this] { state_->setProject(chooseFolder(tr("Choose the project receiving access"))); });
    layout->addWidget(projectButton_, 0, Qt::AlignLeft);
    layout->addWidget(
        makeWrappedText(tr("Creates links, preserving one physical source. Existing destinations are skipped. "
                           "Devin’s local routes remain unverified until checked in Devin. Shared .agents "
                           "routes may be discovered by more than one agent."),
            textFont(TextStyle::body), FerrowindTheme::muted(), block));
    return block;
}

QWidget* SkillOrganizationSheet::makeInvocationControls()
{
    QWidget* block = ScreenScaffold::column(18);
    QVBoxLayout* layout = ScreenScaffold::columnLayout(block);
    auto* agentRow = new QHBoxLayout;
    agentRow->addWidget(makeText(tr("Agent policy"), textFont(TextStyle::body), QColor(Qt::white), block));
    runtimePicker_ = new QComboBox(block);
    // The agent's enum value is stored as item data. The handler below and refresh() both go by
    // that value, so the order of the rows is free.
    for (AgentRuntime agent : ContextCore::allAgentRuntimes)
        runtimePicker_->addItem(agentName(agent), static_cast<int>(agent));
    // activated is emitted when the user picks an entry, not when refresh() sets the index, so the
    // two do not call each other in a loop.
    connect(runtimePicker_, &QComboBox::activated, this,
        [this](int index) { state_->setRuntime(static_cast<AgentRuntime>(runtimePicker_->itemData(index).toInt())); });
    agentRow->addWidget(runtimePicker_);
    agentRow->addStretch(1);
    layout->addLayout(agentRow);
    modePicker_ = new ContextModeToggleView(tr("Mode"), block);
    modePicker_->setLetterCase(ContextModeToggleView::LetterCase::asWritten);
    // The order carries meaning: index 1 is read as automatic in the handler below, and refresh()
    // passes its flags as manual first, automatic second.
    modePicker_->setEntries({tr("Manual invocation"), tr("Automatic when relevant")});
    connect(modePicker_, &ContextModeToggleView::segmentPicked, this,
        [this](int index) { state_->setAutomatic(index == 1); });
    // The segments share the width equally: room for the longer title in each.
    modePicker_->setMinimumWidth(2 * modePicker_->segment(1)->sizeHint().width() + 24);
    auto* modeRow = new QHBoxLayout;
    modeRow->addWidget(makeText(tr("Mode"), textFont(TextStyle::body), QColor(Qt::white), block));
    modeRow->addWidget(modePicker_);
    modeRow->addStretch(1);
    layout->addLayout(modeRow);
    layout->addWidget(
        makeWrappedText(tr("Codex uses its skill-local policy; Devin uses triggers. Claude, Cursor and Grok "
                           "share a frontmatter control, so changing one affects the others using that "
                           "source. The preview identifies the change. Tool permissions and agent-level "
                           "overrides are preserved."),
            textFont(TextStyle::body), FerrowindTheme::muted(), block));
    return block;
}

// Builds the frame of the cleanup page: counts, notes and paging. The group panels are not made
// here but by rebuildGroups(), which the first refresh() calls.
QWidget* SkillOrganizationSheet::makeCleanupControls()
{
    QWidget* block = ScreenScaffold::column(18);
    QVBoxLayout* layout = ScreenScaffold::columnLayout(block);
    // Both counts are read once, while the sheet is being built; refresh() leaves this headline as
    // it is.
    groupsHeadline_
        = makeWrappedText(QStringLiteral("%1 identical-instruction groups · %2 names with different versions")
                              .arg(state_->groups().size())
                              .arg(state_->differentVersions()),
            textFont(TextStyle::headline), QColor(Qt::white), block);
    layout->addWidget(groupsHeadline_);
    layout->addWidget(
        makeWrappedText(tr("These are matching instructions, not a count of removable copies. Preview checks "
                           "complete folders and permissions. Independent repositories and worktrees keep "
                           "their own copies; plugin caches stay with their installer. Local copies can share "
                           "a source, with recovery in History."),
            textFont(TextStyle::body), FerrowindTheme::muted(), block));
    if (state_->groups().empty()) {
        noGroups_
            = makeWrappedText(tr("No identical instruction groups in this selection. Select all copies you want to "
                                 "compare, or clear the selection to review the whole library."),
                textFont(TextStyle::body), QColor(Qt::white), block);
        layout->addWidget(noGroups_);
    }
    QWidget* groups = ScreenScaffold::column(18, block);
    // Also serves as the sign that this is a cleanup sheet: rebuildGroups() does nothing while it
    // is null.
    groupsColumn_ = ScreenScaffold::columnLayout(groups);
    layout->addWidget(groups);

    auto* paging = new QHBoxLayout;
    previousGroups_ = new FerrowindButton(tr("Previous groups"), {}, block);
    // The page is read at the moment of the click. The bounds are kept by refresh(), which
    // disables this button when there are no previous groups.
    connect(
        previousGroups_, &QAbstractButton::clicked, this, [this] { state_->setGroupPage(state_->groupPage() - 1); });
    paging->addWidget(previousGroups_);
    paging->addStretch(1);
    pagingLabel_ = makeText({}, textFont(TextStyle::caption), QColor(Qt::white), block);
    paging->addWidget(pagingLabel_);
    paging->addStretch(1);
    nextGroups_ = new FerrowindButton(tr("Next groups"), {}, block);
    connect(nextGroups_, &QAbstractButton::clicked, this, [this] { state_->setGroupPage(state_->groupPage() + 1); });
    paging->addWidget(nextGroups_);
    layout->addLayout(paging);

    if (state_->differentVersions() >= 1) {
        versionsNote_
            = makeWrappedText(tr("Different versions need a content review before they can be combined. Close "
                                 "this dialog, search the skill name, and open Content on each version. Only "
                                 "matching complete folders can be consolidated here."),
                textFont(TextStyle::caption), FerrowindTheme::amber(), block);
        layout->addWidget(versionsNote_);
    }
    return block;
}

// Makes the card for one group: heading, summary, a choice of the copy to keep, and the list of
// places. The earlier choice is read from the state, so it is there again when the user pages away
// and back.
QWidget* SkillOrganizationSheet::makeGroupPanel(const SkillRedundancyFinding& group)
{
    auto* panel = new Panel(12, groupsColumn_->parentWidget());
    // Clears the alignment so that the content fills the card; aligned content would be held to
    // its size hint, and wrapped lines can need more height than that.
    panel->contentLayout()->setAlignment(Qt::Alignment {});
    QVBoxLayout* inside = panel->contentLayout();
    inside->setSpacing(8);
    // front() on an empty vector is undefined, so a group without members gets an empty name.
    const QString name = group.members.empty() ? QString() : fromUtf8(group.members.front().name);
    inside->addWidget(makeWrappedText(QStringLiteral("%1 · %2 copies").arg(name).arg(group.members.size()),
        textFont(TextStyle::headline), QColor(Qt::white), panel));
    QLabel* summary
        = makeWrappedText(state_->summary(group.id), textFont(TextStyle::caption), FerrowindTheme::muted(), panel);
    groupSummaries_.append(summary);
    inside->addWidget(summary);

    const std::string home = state_->home().string();
    // Holds home by reference, so it may be used only inside this function and not in a slot that
    // runs later.
    const auto shown
        = [&home](const std::string& path) { return fromUtf8(ContextCore::PathDisplay::abbreviatingHome(path, home)); };
    // The pointers refer into group.members and serve only to fill the box; the handler below goes
    // by ids instead.
    std::vector<const SkillRedundancyMember*> owned;
    for (const SkillRedundancyMember& member : group.members) {
        if (SkillOrganizationState::ownerManaged(member))
            owned.push_back(&member);
    }
    // Choosing a source needs at least two copies that pass ownerManaged(). A group of three with
    // only one such copy is headed "3 copies" but gets the note below instead of a box.
    if (owned.size() >= 2) {
        auto* row = new QHBoxLayout;
        row->addWidget(makeText(tr("Keep source"), textFont(TextStyle::body), QColor(Qt::white), panel));
        auto* picker = new QComboBox(panel);
        // Named by its label and its group, so each group's box reads apart from the others.
        ShellAccessibility::setChoiceBoxName(picker, tr("Keep source for %1").arg(name));
        picker->addItem(tr("Choose source to keep…"), QString());
        for (const SkillRedundancyMember* member : owned)
            picker->addItem(shown(member->id), fromUtf8(member->id));
        const auto kept = state_->choices().keep.find(group.id);
        // findData() gives -1 when the kept path is not among the entries; max() turns that into
        // 0, the row with the prompt.
        if (kept != state_->choices().keep.end())
            picker->setCurrentIndex(std::max(0, picker->findData(fromUtf8(kept->second))));
        // The group's id is copied, since the reference is good only during this call. The picker
        // is the sender, so it exists whenever the handler runs.
        connect(picker, &QComboBox::activated, this, [this, picker, id = group.id](int index) {
            state_->setKeep(id, picker->itemData(index).toString().toStdString());
        });
        keepPickers_.append(picker);
        row->addWidget(picker, 1);
        inside->addLayout(row);
    } else {
        inside->addWidget(
            makeWrappedText(tr("Fewer than two owner-managed copies. Plugin/system copies stay with their "
                               "installer; cache presence does not establish activation."),
                textFont(TextStyle::caption), FerrowindTheme::amber(), panel));
    }

    auto* locations = new Disclosure(tr("Locations and access"), panel);
    QWidget* lines = ScreenScaffold::column(6, locations);
    // Lists all members, including those that are not offered as a source to keep.
    for (const SkillRedundancyMember& member : group.members) {
        QStringList agents;
        for (AgentRuntime agent : member.exposedRuntimes)
            agents.append(agentName(agent));
        ScreenScaffold::columnLayout(lines)->addWidget(
            SelectableLabel::make(shown(member.id) + QStringLiteral("\nAgents: ") + agents.join(QStringLiteral(", ")),
                monospacedCaption(), QColor(Qt::white), lines));
    }
    locations->setContent(lines);
    inside->addWidget(locations);
    return panel;
}

void SkillOrganizationSheet::rebuildGroups()
{
    // refresh() runs on every change of state. Returning while the page is the same keeps the
    // panels, with their open disclosures, as the user left them.
    if (!groupsColumn_ || shownGroupPage_ == state_->groupPage())
        return;
    shownGroupPage_ = state_->groupPage();
    for (QWidget* panel : groupPanels_)
        panel->deleteLater();
    // The pickers and summaries are children of the panels being deleted, so all three lists are
    // emptied together; otherwise they would hold dangling pointers.
    groupPanels_.clear();
    keepPickers_.clear();
    groupSummaries_.clear();
    for (const SkillRedundancyFinding* group : state_->pageGroups()) {
        QWidget* panel = makeGroupPanel(*group);
        groupPanels_.append(panel);
        groupsColumn_->addWidget(panel);
    }
}

// ---- Review -------------------------------------------------------------------------------------

void SkillOrganizationSheet::rebuildPlans()
{
    // Plans are compared by id and in order. A change that leaves the ids alone, such as a tick,
    // keeps the cards and is shown by the loop in refresh().
    std::vector<ContextCore::UUID> ids;
    for (const SkillChangePlan& plan : state_->plans())
        ids.push_back(plan.id);
    if (ids == shownPlans_)
        return;
    shownPlans_ = std::move(ids);
    // Deleted later: the press that led here may come from inside a card.
    for (QWidget* card : plansBox_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // Losing its parent takes a card out of the layout at once, and the next search of
        // plansBox_ no longer finds it, although it is deleted only later. What is inside a card
        // goes with it, so only direct children are looked up.
        card->hide();
        card->setParent(nullptr);
        card->deleteLater();
    }
    planToggles_.clear();
    // The toggles are added in the order of plans(), because refresh() pairs the two by index.
    for (const SkillChangePlan& plan : state_->plans()) {
        auto* card = new Panel(14, plansBox_);
        card->contentLayout()->setAlignment(Qt::Alignment {});
        QVBoxLayout* inside = card->contentLayout();
        inside->setSpacing(8);
        auto* toggle = new QCheckBox(fromUtf8(plan.title), card);
        connect(
            toggle, &QAbstractButton::clicked, this, [this, id = plan.id](bool on) { state_->setApproved(id, on); });
        planToggles_.append(toggle);
        inside->addWidget(toggle);
        inside->addWidget(
            makeWrappedText(fromUtf8(plan.detail), textFont(TextStyle::callout), FerrowindTheme::muted(), card));
        for (const std::string& line : plan.fileChanges)
            inside->addWidget(SelectableLabel::make(fromUtf8(line), monospacedCaption(), QColor(Qt::white), card));
        auto* disclosure = new Disclosure(tr("Before and after"), card);
        // Both texts go into one arg() call, which fills the places in a single pass. With chained
        // calls, a "%2" inside the text before the change would be taken for a placeholder.
        disclosure->setContent(SelectableLabel::make(
            QStringLiteral("BEFORE\n%1\n\nAFTER\n%2").arg(fromUtf8(plan.before), fromUtf8(plan.after)),
            monospacedCaption(), QColor(Qt::white), disclosure));
        inside->addWidget(disclosure);
        ScreenScaffold::columnLayout(plansBox_)->addWidget(card);
    }
}

void SkillOrganizationSheet::rebuildProblems()
{
    // Unchanged lines keep their labels, and with them any text the user has selected.
    if (state_->problems() == shownProblems_)
        return;
    shownProblems_ = state_->problems();
    // These labels have no handler leading back here, so they can go at once. qDeleteAll() leaves
    // the pointers in the list, hence the clear() after it. The heading is not in the list and
    // stays.
    qDeleteAll(problemLabels_);
    problemLabels_.clear();
    for (const std::string& line : shownProblems_) {
        QLabel* label
            = SelectableLabel::make(fromUtf8(line), textFont(TextStyle::caption), QColor(Qt::white), problemsBox_);
        problemLabels_.append(label);
        ScreenScaffold::columnLayout(problemsBox_)->addWidget(label);
    }
}

// Writes the whole state into the widgets each time, without relying on what changed. The plan
// cards have to be rebuilt before the loop that sets their check marks.
void SkillOrganizationSheet::refresh()
{
    const SkillOrganizationState& state = *state_;
    const SkillOrganizationChoices& choices = state.choices();
    const bool working = state.working();
    const bool reviewed = state.reviewed();
    const bool finished = state.finished();

    controls_->setVisible(!reviewed);
    if (parentButton_)
        parentButton_->setText(
            choices.parent ? QString::fromStdString(choices.parent->string()) : tr("Choose destination folder…"));
    // The list is empty unless this is the share action, so the loop needs no test of its own.
    for (int index = 0; index < agentToggles_.size(); ++index)
        agentToggles_[index]->setChecked(
            choices.agents.contains(ContextCore::allAgentRuntimes[static_cast<std::size_t>(index)]));
    if (projectToggle_) {
        projectToggle_->setChecked(choices.projectOnly);
        projectButton_->setVisible(choices.projectOnly);
        projectButton_->setText(
            choices.project ? QString::fromStdString(choices.project->string()) : tr("Choose project…"));
    }
    // This one pointer stands for the pair: makeInvocationControls() makes the mode picker along
    // with it.
    if (runtimePicker_) {
        runtimePicker_->setCurrentIndex(runtimePicker_->findData(static_cast<int>(choices.runtime)));
        modePicker_->setSelectedFlags({!choices.automatic, choices.automatic});
    }
    // Present only on the cleanup page, where the paging buttons and the group column were made
    // together with it.
    if (pagingLabel_) {
        rebuildGroups();
        pagingLabel_->setText(state.pagingText());
        previousGroups_->setEnabled(state.hasPreviousGroups());
        nextGroups_->setEnabled(state.hasNextGroups());
    }

    // Before a preview the list of plans is empty too, so the message also needs reviewed. It is
    // left out once the run has finished.
    noPlans_->setVisible(reviewed && state.plans().empty() && !finished);
    rebuildPlans();
    plansBox_->setVisible(!state.plans().empty());
    for (int index = 0; index < planToggles_.size(); ++index) {
        // The state decides what is ticked; the box only mirrors it. Index i is the same plan on
        // both sides because rebuildPlans() has just matched the cards to plans().
        planToggles_[index]->setChecked(state.approved().contains(state.plans()[static_cast<std::size_t>(index)].id));
        // Approvals are locked during a run and after it.
        planToggles_[index]->setEnabled(!working && !finished);
    }
    rebuildProblems();
    problemsBox_->setVisible(!state.problems().empty());
    result_->setVisible(state.result().has_value());
    if (state.result())
        result_->setFullText(*state.result());

    close_->setText(finished ? tr("Done") : tr("Cancel"));
    close_->setEnabled(!working);
    progress_->setVisible(working);
    // Reviewing and choosing differ in reviewed, so at most one of them holds. During a run
    // neither does: the plan buttons are hidden, and only the progress sign and the disabled close
    // button remain. Once finished, what is left is "Done".
    const bool reviewing = !working && !finished && reviewed;
    revise_->setVisible(reviewing);
    apply_->setVisible(reviewing);
    apply_->setText(QStringLiteral("Apply %1 changes").arg(state.approved().size()));
    // With nothing ticked the button reads "Apply 0 changes" and cannot be pressed.
    apply_->setEnabled(!state.approved().empty());
    const bool choosing = !working && !finished && !reviewed;
    preview_->setVisible(choosing);
    preview_->setEnabled(state.canPrepare());
    // Return presses the apply button while reviewing, "Preview changes" while choosing.
    apply_->setDefault(reviewing);
    preview_->setDefault(!reviewing);
    setDefaultButton(reviewing ? apply_ : preview_);
}

} // namespace Ferrowind

#include "moc_SkillOrganizationSheet.cpp"
