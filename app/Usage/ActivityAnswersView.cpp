/*
 * Draws the activity answers by throwing away its widgets and building them again whenever the
 * usage state or one of its own choices changes. The setters and the usage signals lead to
 * rebuild(), which takes one content snapshot and hands it to the panel builders. Runtime, folder,
 * days and the unfolded sessions live in the view, not in the widgets, so they outlast each
 * rebuild. Buttons that lead elsewhere first store the folder or filters the target needs in the
 * model, then change the navigation.
 */
#include "app/Usage/ActivityAnswersView.h"

#include "app/Core/FerrowindModel.h"
#include "app/Shell/ContextChoiceMenu.h"
#include "app/Shell/Disclosure.h"
#include "app/Shell/DividerLine.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/FirstFitContainer.h"
#include "app/Shell/Panel.h"
#include "app/Shell/ScreenScaffold.h"
#include "app/Shell/SelectableLabel.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>

namespace Ferrowind {

using ContextCore::AgentRuntime;

namespace {

constexpr int rangeMenuWidth = 280;
constexpr int defaultSpacing = 8;

// Null stands for no report yet, which ActivityAnswersContent::make() accepts. The pointer is
// meant for immediate use, as in content(), because a later read may replace the report behind it.
const ContextCore::LocalUsageReport* usageReport(const FerrowindModel& model)
{
    const auto& report = model.usage().usageReport();
    return report ? &*report : nullptr;
}

// The unified usage history narrowed to this agent alone.
void showHistoryOf(FerrowindModel& model, const QString& agentKey)
{
    model.usage().setUsageHistoryAgents({agentKey.toStdString()});
}

QLabel* wrappedText(const QString& text, TextStyle style, const QColor& color, QWidget* parent = nullptr,
    std::optional<QFont::Weight> weight = std::nullopt)
{
    auto* label = makeText(text, textFont(style, weight), color, parent);
    label->setWordWrap(true);
    return label;
}

// A function and not a constant, so each rebuild picks up the palette's foreground as it is at
// that moment.
QColor primaryText()
{
    return FerrowindTheme::palette().foreground;
}

QVBoxLayout* panelColumn(Panel* panel, int spacing)
{
    auto* column = panel->contentLayout();
    // The card keeps its content at its ideal width; these stacks take the card's full width, so
    // their texts wrap at it.
    column->setAlignment(Qt::Alignment());
    column->setSpacing(spacing);
    return column;
}

// The holder starts without a parent and the caller must place it; the layout makes the given
// widgets its children. The stretch at the end takes the spare width, which keeps the widgets
// together at the leading edge.
QWidget* row(std::initializer_list<QWidget*> widgets, int spacing)
{
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (auto* widget : widgets)
        layout->addWidget(widget, 0, Qt::AlignVCenter);
    layout->addStretch(1);
    return holder;
}

// The leading alignment keeps each widget at its own width; without it the layout would stretch
// buttons across the holder.
QWidget* column(std::initializer_list<QWidget*> widgets, int spacing)
{
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (auto* widget : widgets)
        layout->addWidget(widget, 0, Qt::AlignLeading);
    return holder;
}

} // namespace

// The model must not be null and must outlive the view, since the handlers and content() use it
// without a check.
ActivityAnswersView::ActivityAnswersView(FerrowindModel* model, AgentRuntime runtime, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , runtime_(runtime)
{
    setObjectName(QStringLiteral("activityAnswers"));
    body_ = new QVBoxLayout(this);
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(14);
    // The three signals can share one loop because their member pointers have the same type. A
    // signal with other parameters would need its own connect call.
    for (auto signal :
        {&UsageModel::usageReportChanged, &UsageModel::usageErrorChanged, &UsageModel::isUsageLoadingChanged})
        connect(&model_->usage(), signal, this, &ActivityAnswersView::rebuild);
    // The signals report later changes only, so the first drawing has to be asked for here.
    rebuild();
}

// Folder and days stay as chosen when the agent changes, so the new agent is shown under the same
// filters, even if it has no session in that folder.
void ActivityAnswersView::setRuntime(AgentRuntime runtime)
{
    if (runtime == runtime_)
        return;
    runtime_ = runtime;
    rebuild();
}

// An empty text means all recorded folders. The folder need not be among the recorded ones, as
// chooseFolder() can bring in another.
void ActivityAnswersView::setFolder(const QString& folder)
{
    if (folder == folder_)
        return;
    folder_ = folder;
    rebuild();
}

void ActivityAnswersView::setDays(int days)
{
    // Choosing the current value again changes nothing, so the widgets are left alone.
    if (days == days_)
        return;
    days_ = days;
    rebuild();
}

// The dialog returns an empty text when the user cancels. It is turned into no value here, because
// an empty folder has a meaning of its own in this view.
std::optional<QString> ActivityAnswersView::chooseWithOpenPanel(QWidget* parent)
{
    const QString folder = QFileDialog::getExistingDirectory(parent, QStringLiteral("Choose folder"));
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

void ActivityAnswersView::chooseFolder()
{
    // Both no value and an empty text leave the current choice untouched. Without the second test,
    // an empty answer would reach setFolder() and widen the filter to all folders.
    if (auto chosen = chooser_(this); chosen && !chosen->isEmpty())
        setFolder(*chosen);
}

// Collects the model's state and the view's choices at the moment of the call. The time comes from
// the usage model too, so the day filter is measured by that model's clock.
ActivityAnswersContent ActivityAnswersView::content() const
{
    ActivityAnswersContent::Input input;
    input.report = usageReport(*model_);
    input.usageLoading = model_->usage().isUsageLoading();
    input.usageError = model_->usage().usageError();
    input.runtime = runtime_;
    input.folder = folder_;
    input.days = days_;
    input.now = model_->usage().now();
    return ActivityAnswersContent::make(input);
}

// Changes the folder the model shares with other screens; the view's own filter in folder_ is not
// affected.
void ActivityAnswersView::storeWorkingFolder(const QString& folder)
{
    model_->workingFolder().setSkillWorkingFolder(folder);
}

// Nothing is redrawn here. The usage signals connected in the constructor bring the loading state,
// and later the result, to rebuild().
void ActivityAnswersView::refreshHistory()
{
    model_->refreshUsage(true);
}

// The history is narrowed before the section is shown, so the overview opens with this agent's
// filter already in place.
void ActivityAnswersView::openAgentUsage()
{
    showHistoryOf(*model_, ActivityAnswersContent::agentKey(runtime_));
    model_->navigation().show(AppSection::overview);
}

void ActivityAnswersView::inspectMemory()
{
    // Stored even when no folder is chosen, in which case the working folder becomes the empty
    // text. inspectSkillAccess() leaves it alone in that case.
    storeWorkingFolder(folder_);
    model_->navigation().show(AppSection::memory);
}

// With a folder chosen, it becomes the working folder and the all-folders flag is false. With none
// chosen, the working folder keeps its value and the flag asks for all folders.
void ActivityAnswersView::inspectSkillAccess()
{
    if (!folder_.isEmpty())
        storeWorkingFolder(folder_);
    model_->navigation().setPendingSkillRuntime(runtime_);
    model_->navigation().setPendingSkillAllFolders(folder_.isEmpty());
    model_->navigation().show(AppSection::skills);
}

// Unlike the other actions, this one does not call show(). It selects the runtime and the
// diagnostics mode first, then opens the evidence, so what opens already has both settings.
void ActivityAnswersView::checkAgentSetup()
{
    storeWorkingFolder(folder_);
    auto& navigation = model_->navigation();
    navigation.setSelectedTelemetryRuntime(runtime_);
    navigation.setSourcesMode(SourcesMode::diagnostics);
    navigation.setEvidenceOpen(true);
}

// Works on the folder of one listed session, which may lie below the chosen folder or, with none
// chosen, anywhere. The filter of this view stays as it is.
void ActivityAnswersView::reviewMemory(const QString& project)
{
    storeWorkingFolder(project);
    model_->navigation().show(AppSection::memory);
}

void ActivityAnswersView::reviewSkills(const QString& project)
{
    storeWorkingFolder(project);
    model_->navigation().setPendingSkillRuntime(runtime_);
    // Set explicitly, because an earlier inspectSkillAccess() without a folder may have left the
    // flag true, and the skills would then not be narrowed to this project.
    model_->navigation().setPendingSkillAllFolders(false);
    model_->navigation().show(AppSection::skills);
}

// The old widgets leave the layout before the new ones enter it, in the order they appear on
// screen. The removal must stay deferred: deleting a button at once would destroy it while its own
// click is still being handled.
void ActivityAnswersView::rebuild()
{
    // A button inside may be what asked for this rebuild.
    ScreenScaffold::removeWidgetsLater(body_);
    // One snapshot serves all the panels, so the count, the sums and the session list agree with
    // each other. It ends with this function, so handlers built from it must copy what they need.
    const auto shown = content();
    body_->addWidget(pickers(shown));
    if (shown.folderPath) {
        auto* path = new SelectableLabel(*shown.folderPath);
        path->setObjectName(QStringLiteral("chosenFolder"));
        path->setFont(textFont(TextStyle::caption, std::nullopt, FontDesign::monospaced));
        setTextColor(path, primaryText());
        body_->addWidget(path);
    }
    body_->addWidget(answerPanel(shown));
    if (shown.showsSessions)
        body_->addWidget(sessionsPanel(shown));
    // Shown in every state, even without sessions, since its advice and actions do not depend on
    // the answers.
    body_->addWidget(reviewPanel());
}

QWidget* ActivityAnswersView::pickers(const ActivityAnswersContent& shown)
{
    // The two arrangements each get their own pair of menus.
    const auto makePair = [this, &shown] {
        auto* folderButton = new FerrowindButton(QStringLiteral("chevron.down"), shown.folderMenuTitle);
        folderButton->setObjectName(QStringLiteral("folderPicker"));
        // The button owns the menu, so both disappear together at the next rebuild.
        auto* menu = new QMenu(folderButton);
        menu->setObjectName(QStringLiteral("folderMenu"));
        connect(menu->addAction(QStringLiteral("All recorded folders")), &QAction::triggered, this,
            [this] { setFolder({}); });
        connect(menu->addAction(QStringLiteral("Choose folder…")), &QAction::triggered, this,
            &ActivityAnswersView::chooseFolder);
        for (const auto& recorded : shown.recordedFolders) {
            auto* action = menu->addAction(menuText(displayName(recorded)));
            // The handler captures the path by value, because the list it comes from is gone by
            // the time of the click. It passes on the raw path and not the label, which was
            // altered for display and might not match a recorded project.
            connect(action, &QAction::triggered, this, [this, recorded] { setFolder(recorded); });
        }
        // popup() returns at once instead of waiting for a choice. The point (0, height) is the
        // button's lower left corner, so for a button 30 pixels high the menu opens 30 pixels
        // below its top edge.
        connect(folderButton, &QAbstractButton::clicked, menu,
            [folderButton, menu] { menu->popup(folderButton->mapToGlobal(QPoint(0, folderButton->height()))); });

        // The binding reads days_ when asked and writes through setDays(), so a choice here
        // rebuilds the view, including this menu. The value 0 is the one make() turns into no day
        // limit.
        auto* range = new ContextChoiceMenu<int>(QStringLiteral("Last activity"),
            Binding<int> {[this] { return days_; }, [this](const int& days) { setDays(days); }},
            {{7, QStringLiteral("Last 7 days")}, {30, QStringLiteral("Last 30 days")},
                {0, QStringLiteral("All indexed history")}},
            rangeMenuWidth);
        range->setObjectName(QStringLiteral("rangePicker"));
        return std::pair<QWidget*, QWidget*> {folderButton, range};
    };
    auto* holder = new FirstFitContainer;
    holder->setObjectName(QStringLiteral("pickers"));
    // makePair runs once for each arrangement because a widget has a single parent: adding the
    // same button to the column would take it out of the row.
    const auto wide = makePair();
    holder->addArrangement(row({wide.first, wide.second}, defaultSpacing));
    const auto narrow = makePair();
    holder->addArrangement(column({narrow.first, narrow.second}, defaultSpacing));
    return holder;
}

// The note, the hint and the error appear only when the content supplies them, so the panel's
// height varies between rebuilds. The heading, count, filter statement and refresh button are
// always there.
QWidget* ActivityAnswersView::answerPanel(const ActivityAnswersContent& shown)
{
    auto* panel = new Panel(18);
    panel->setObjectName(QStringLiteral("answerPanel"));
    auto* layout = panelColumn(panel, 10);
    layout->addWidget(wrappedText(QStringLiteral("What happened?"), TextStyle::headline, primaryText()));
    auto* count = wrappedText(shown.countLine, TextStyle::title3, primaryText(), nullptr, QFont::Bold);
    count->setObjectName(QStringLiteral("countLine"));
    layout->addWidget(count);
    auto* filter = wrappedText(shown.filterStatement, TextStyle::caption, FerrowindTheme::muted());
    filter->setObjectName(QStringLiteral("filterStatement"));
    layout->addWidget(filter);
    if (shown.missingNote) {
        auto* note = wrappedText(*shown.missingNote, TextStyle::caption, FerrowindTheme::amber());
        note->setObjectName(QStringLiteral("missingNote"));
        layout->addWidget(note);
    }
    // The hint stands in for the sessions panel: make() sets the two flags as opposites, so
    // exactly one of them is drawn.
    if (shown.showsHint) {
        layout->addWidget(wrappedText(QStringLiteral("Try All indexed history or another folder. This adapter may have "
                                                     "daily totals without session-level records."),
            TextStyle::callout, FerrowindTheme::muted()));
        auto* open = new FerrowindButton(QStringLiteral("Open agent usage"));
        open->setObjectName(QStringLiteral("openAgentUsage"));
        connect(open, &QAbstractButton::clicked, this, &ActivityAnswersView::openAgentUsage);
        layout->addWidget(open, 0, Qt::AlignLeading);
    }
    if (shown.errorLine) {
        auto* error = wrappedText(*shown.errorLine, TextStyle::caption, FerrowindTheme::amber());
        error->setObjectName(QStringLiteral("usageError"));
        layout->addWidget(error);
    }
    auto* refresh = new FerrowindButton(shown.refreshTitle);
    refresh->setObjectName(QStringLiteral("refreshHistory"));
    // Disabled while a read runs, which keeps a second click from asking for another. The change
    // of the loading state triggers the rebuild that enables it again.
    refresh->setEnabled(shown.refreshEnabled);
    connect(refresh, &QAbstractButton::clicked, this, &ActivityAnswersView::refreshHistory);
    layout->addWidget(refresh, 0, Qt::AlignLeading);
    return panel;
}

// rebuild() calls this only when there are matching sessions. The sums cover all the matches,
// while the entries below are just the largest ones, so the entries need not add up to the sums.
QWidget* ActivityAnswersView::sessionsPanel(const ActivityAnswersContent& shown)
{
    auto* panel = new Panel(18);
    panel->setObjectName(QStringLiteral("sessionsPanel"));
    auto* layout = panelColumn(panel, 12);
    layout->addWidget(wrappedText(QStringLiteral("What used tokens?"), TextStyle::headline, primaryText()));
    // The desktop's general font draws its digits at one width already.
    auto* sums = makeText(shown.sums, textFont(TextStyle::callout), primaryText());
    sums->setObjectName(QStringLiteral("sums"));
    sums->setWordWrap(true);
    layout->addWidget(sums);
    layout->addWidget(wrappedText(QStringLiteral("Lifetime totals of the matching sessions, not token use within the "
                                                 "selected days or current context-window size. Cache creation and "
                                                 "reasoning breakdowns remain in Usage."),
        TextStyle::caption, FerrowindTheme::muted()));
    layout->addWidget(wrappedText(
        QStringLiteral("Largest recorded sessions"), TextStyle::subheadline, primaryText(), nullptr, QFont::Bold));

    for (const auto& session : shown.largest) {
        auto* entry = new QWidget;
        entry->setObjectName(QStringLiteral("largestSession"));
        // The entries share one object name; the ID property tells them apart.
        entry->setProperty("sessionID", session.id);
        auto* entryColumn = new QVBoxLayout(entry);
        entryColumn->setContentsMargins(0, 0, 0, 0);
        entryColumn->setSpacing(5);
        auto* project = new SelectableLabel(session.project);
        project->setFont(textFont(TextStyle::callout));
        setTextColor(project, primaryText());
        entryColumn->addWidget(project);
        entryColumn->addWidget(wrappedText(session.detail, TextStyle::caption, FerrowindTheme::muted()));

        auto* evidence = new Disclosure(QStringLiteral("Session evidence"));
        evidence->setObjectName(QStringLiteral("sessionEvidence"));
        auto* evidenceText = new SelectableLabel(session.evidence);
        evidenceText->setFont(textFont(TextStyle::caption, std::nullopt, FontDesign::monospaced));
        setTextColor(evidenceText, primaryText());
        evidence->setContent(evidenceText);
        // Restores what the user had unfolded before the rebuild. It is done before the signal is
        // connected, so restoring does not run the handler below.
        evidence->setExpanded(unfolded_.contains(session.id));
        // The ID is copied into the handler because the session belongs to the snapshot. An ID
        // stays in unfolded_ until its disclosure is folded, so a session that a filter hides
        // comes back unfolded when it is listed again.
        connect(evidence, &Disclosure::expandedChanged, this, [this, id = session.id](bool expanded) {
            if (expanded)
                unfolded_.insert(id);
            else
                unfolded_.remove(id);
        });
        entryColumn->addWidget(evidence);

        // Sessions without an absolute project path get no review buttons, as there is no folder
        // to hand to the other screens.
        if (session.reviewFolder) {
            auto* memory = new FerrowindButton(QStringLiteral("Review memory"));
            memory->setObjectName(QStringLiteral("reviewMemory"));
            // The folder is copied from this session, so each button keeps its own target whatever
            // filter is chosen in the view.
            connect(memory, &QAbstractButton::clicked, this,
                [this, folder = *session.reviewFolder] { reviewMemory(folder); });
            auto* skills = new FerrowindButton(QStringLiteral("Review skills"));
            skills->setObjectName(QStringLiteral("reviewSkills"));
            connect(skills, &QAbstractButton::clicked, this,
                [this, folder = *session.reviewFolder] { reviewSkills(folder); });
            entryColumn->addWidget(row({memory, skills}, defaultSpacing));
        }
        layout->addWidget(entry);
        layout->addWidget(dividerLine(Qt::Horizontal));
    }
    return panel;
}

// Needs no content snapshot: the texts are fixed, and the three actions read folder_ and runtime_
// at the moment of the click.
QWidget* ActivityAnswersView::reviewPanel()
{
    auto* panel = new Panel(18);
    panel->setObjectName(QStringLiteral("reviewPanel"));
    auto* layout = panelColumn(panel, 10);
    layout->addWidget(wrappedText(QStringLiteral("What should I change?"), TextStyle::headline, primaryText()));
    layout->addWidget(
        wrappedText(QStringLiteral("Start with repeated instructions and broad skill access in the folder "
                                   "you use. High token totals alone do not identify a bad skill; "
                                   "compare representative sessions after changing it."),
            TextStyle::callout, FerrowindTheme::muted()));

    // The two arrangements each get their own three buttons.
    const auto actions = [this] {
        auto* memory = new FerrowindButton(QStringLiteral("Inspect memory"));
        memory->setObjectName(QStringLiteral("inspectMemory"));
        connect(memory, &QAbstractButton::clicked, this, &ActivityAnswersView::inspectMemory);
        auto* skills = new FerrowindButton(QStringLiteral("Inspect skill access"));
        skills->setObjectName(QStringLiteral("inspectSkillAccess"));
        connect(skills, &QAbstractButton::clicked, this, &ActivityAnswersView::inspectSkillAccess);
        auto* setup = new FerrowindButton(QStringLiteral("Check agent setup"));
        setup->setObjectName(QStringLiteral("checkAgentSetup"));
        connect(setup, &QAbstractButton::clicked, this, &ActivityAnswersView::checkAgentSetup);
        return std::array<QWidget*, 3> {memory, skills, setup};
    };
    auto* actionsHolder = new FirstFitContainer;
    actionsHolder->setObjectName(QStringLiteral("reviewActions"));
    // Called twice for the same reason as the pickers, so both sets of buttons carry the same
    // object names. A lookup by name inside this holder therefore finds two of each.
    const auto wide = actions();
    actionsHolder->addArrangement(row({wide[0], wide[1], wide[2]}, defaultSpacing));
    const auto narrow = actions();
    actionsHolder->addArrangement(column({narrow[0], narrow[1], narrow[2]}, defaultSpacing));
    layout->addWidget(actionsHolder);
    return panel;
}

} // namespace Ferrowind

#include "moc_ActivityAnswersView.cpp"
