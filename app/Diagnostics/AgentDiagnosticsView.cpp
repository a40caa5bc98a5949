/*
 * Builds the diagnostics screen for one agent and folder and keeps it in step with the model.
 * Choosing a folder stores it in the shared model; while the screen is shown, that starts a folder
 * read, and the end of the read triggers a configuration check. Results come back as model signals
 * that rebuild or refresh the parts depending on them. The functions in AgentDiagnostics turn
 * records, summaries and telemetry into lists and sentences without touching widgets. The folder's
 * redundancy summary is cached and must be recomputed before the skill section that reads it is
 * rebuilt.
 */
#include "app/Diagnostics/AgentDiagnosticsView.h"

#include "app/Core/FerrowindModel.h"
#include "app/Diagnostics/ConfigurationHealthView.h"
#include "app/Diagnostics/DiagnosticsWidgets.h"
#include "app/Diagnostics/ManagedSkillHealthView.h"
#include "app/Shell/BusyIndicator.h"
#include "app/Shell/ContextChoiceMenu.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/FirstFitContainer.h"
#include "app/Shell/LineLimitedLabel.h"
#include "app/Shell/Panel.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"

#include "ContextCore/Analysis/SkillRedundancyAnalyzer.h"
#include "ContextCore/Audits/IssueBriefFormatter.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace Ferrowind {

using ContextCore::AgentRuntime;
using DiagnosticsWidgets::wrappedText;

namespace AgentDiagnostics {

// The result points into the given vector, so the caller must keep that vector alive and unchanged
// for as long as it uses the pointers. A record without a policy for the agent is left out, just
// like one whose policy is not exposed.
std::vector<const ContextCore::SkillRecord*> relevant(
    const std::vector<ContextCore::SkillRecord>& records, AgentRuntime agent)
{
    std::vector<const ContextCore::SkillRecord*> result;
    for (const auto& record : records) {
        const auto policy = record.policy(agent);
        if (policy && policy->isExposed)
            result.push_back(&record);
    }
    return result;
}

// A record is kept when its mode is unverified, whatever mode was desired, or when a desired mode
// is set and differs from the actual one. A resolved mode with no desired mode has nothing to
// compare with and is left out. The pointers are passed on, so they live as long as those given.
std::vector<const ContextCore::SkillRecord*> policiesToReview(
    const std::vector<const ContextCore::SkillRecord*>& relevant, AgentRuntime agent)
{
    std::vector<const ContextCore::SkillRecord*> result;
    for (const auto* record : relevant) {
        const auto policy = record->policy(agent);
        if (!policy)
            continue;
        if (policy->mode == ContextCore::InvocationMode::unverified
            || (policy->desiredMode && *policy->desiredMode != policy->mode))
            result.push_back(record);
    }
    return result;
}

// A missing summary gives an empty list, so callers cannot tell "not analyzed" from "nothing
// found" by the result alone.
std::vector<ContextCore::SkillRedundancyFinding> findings(
    const std::optional<ContextCore::SkillRedundancySummary>& summary, AgentRuntime agent)
{
    std::vector<ContextCore::SkillRedundancyFinding> result;
    if (!summary)
        return result;
    // A finding that affects several agents passes for each of them, so the same overlap can
    // appear under more than one agent.
    for (auto& finding : summary->actionableFindings())
        if (std::ranges::find(finding.affectedRuntimes, agent) != finding.affectedRuntimes.end())
            result.push_back(std::move(finding));
    return result;
}

// The names are made unique but the count is not: members pdf, pdf-tools and pdf give two names
// and "3 definitions".
QString findingTitle(const ContextCore::SkillRedundancyFinding& finding)
{
    // Plain string order of the names, each once.
    std::set<std::string> names;
    for (const auto& member : finding.members)
        names.insert(member.name);
    QStringList shown;
    for (const auto& name : names)
        shown.append(displayName(name));
    // The arg call binds to the second literal alone, before the strings are joined. A skill name
    // that holds "%1" therefore stays as it is instead of taking the count.
    return shown.join(QStringLiteral(" ↔ ")) + QStringLiteral(" · %1 definitions").arg(finding.members.size());
}

QString findingDetail(const ContextCore::SkillRedundancyFinding& finding)
{
    return fromUtf8(ContextCore::toString(finding.kind)) + QStringLiteral(" · ") + displayName(finding.recommendation);
}

// The three numbers fill the placeholders in order: 12, 2 and 1 give "12 accessible definitions ·
// 2 invocation policies to review · 1 overlap findings".
QString countLine(std::size_t relevant, std::size_t review, std::size_t findings)
{
    return QStringLiteral("%1 accessible definitions · %2 invocation policies to review · %3 overlap findings")
        .arg(relevant)
        .arg(review)
        .arg(findings);
}

// For agents other than codex and claude the answer is fixed and the snapshot is not read, so a
// connected entry for such an agent would not change the sentence.
QString activitySentence(AgentRuntime agent, const ContextCore::ObservabilitySnapshot& telemetry)
{
    if (agent != AgentRuntime::codex && agent != AgentRuntime::claude)
        return QStringLiteral("Local activity files and available indexed history can be inspected. Live traces are "
                              "not provided by the current adapter.");
    const auto entry = std::ranges::find(telemetry.agents, agent, &ContextCore::AgentTelemetry::runtime);
    // An agent missing from the snapshot and one that is present but not connected both fall
    // through to the same "not verified" sentence.
    if (entry != telemetry.agents.end() && entry->connected)
        return QStringLiteral("Live telemetry is connected. Recorded local history is also available separately.");
    return QStringLiteral(
        "Live telemetry is not verified for this agent. Recorded local history may still be available.");
}

} // namespace AgentDiagnostics

namespace {

QString agentName(AgentRuntime agent)
{
    return fromUtf8(ContextCore::toString(agent));
}

// The choices follow the order of allAgentRuntimes, so a runtime added there appears in the menu
// without a change here.
QList<ContextChoice<AgentRuntime>> agentChoices()
{
    QList<ContextChoice<AgentRuntime>> choices;
    for (const AgentRuntime agent : ContextCore::allAgentRuntimes)
        choices.append({agent, agentName(agent)});
    return choices;
}

// Gives the sections of this screen the same padding and spacing. Callers add their content
// through contentLayout().
Panel* sectionPanel(QWidget* parent)
{
    auto* panel = new Panel(16, parent);
    // The card aligns its content to the top left, which would keep wrapped text at its hinted width.
    panel->contentLayout()->setAlignment(Qt::Alignment());
    panel->contentLayout()->setSpacing(8);
    return panel;
}

} // namespace

// Creates the widgets first, then the connections, then fills the texts. The model is used from
// the initializer list on, so it must not be null. No folder read starts here; that waits for the
// first showEvent, so a screen that is built but not shown costs no scan.
AgentDiagnosticsView::AgentDiagnosticsView(FerrowindModel* model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , jobs_(BackgroundJobs::inside(model->jobs()))
    , workingFolder_(model->workingFolder().skillWorkingFolder())
{
    setObjectName(QStringLiteral("agentDiagnosticsView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    const QFont small = textFont(TextStyle::caption);

    auto* managedPanel = sectionPanel(this);
    managed_ = new ManagedSkillHealthView(model_, managedPanel);
    managedPanel->contentLayout()->addWidget(managed_);
    column->addWidget(managedPanel);

    // The chosen agent lives in the navigation model: the binding reads and writes it there, and
    // refreshWhen updates the menu when it changes elsewhere. The lambdas keep a reference to that
    // model, so it must outlive the menu.
    auto& navigation = model_->navigation();
    auto* agentMenu = new ContextChoiceMenu<AgentRuntime>(QStringLiteral("Agent"),
        Binding<AgentRuntime> {[&navigation] { return navigation.selectedTelemetryRuntime(); },
            [&navigation](const AgentRuntime& agent) { navigation.setSelectedTelemetryRuntime(agent); }},
        agentChoices(), 180, this);
    agentMenu->refreshWhen(&navigation, &NavigationModel::selectedTelemetryRuntimeChanged);
    agentMenu->setObjectName(QStringLiteral("agentMenu"));
    agentMenu_ = agentMenu;
    column->addWidget(agentMenu_, 0, Qt::AlignLeft);

    folderMenu_ = new QMenu(this);
    // Each of the two arrangements below needs its own button, because a widget has one parent.
    // Both buttons open the one shared menu, just below the button that was clicked.
    auto folderButton = [this](QWidget* host) {
        auto* button = new FerrowindButton(QStringLiteral("folder"), QStringLiteral("Folder"), {}, host);
        button->setObjectName(QStringLiteral("folderMenuButton"));
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(button, &QAbstractButton::clicked, this,
            [this, button] { folderMenu_->popup(button->mapToGlobal(QPoint(0, button->height()))); });
        return button;
    };
    const QFont mono = textFont(TextStyle::caption, std::nullopt, FontDesign::monospaced);
    // The folder row exists twice, side by side and stacked, and the container picks between them.
    // Both labels start empty and must get the same text, which refreshFolderRow sees to.
    auto* folderRow = new FirstFitContainer(this);
    auto* sideBySide = new QWidget;
    auto* sideLayout = new QHBoxLayout(sideBySide);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->setSpacing(10);
    sideLayout->addWidget(folderButton(sideBySide), 0, Qt::AlignVCenter);
    folderLabel_ = makeText({}, mono, FerrowindTheme::palette().foreground, sideBySide);
    folderLabel_->setObjectName(QStringLiteral("workingFolderLabel"));
    sideLayout->addWidget(folderLabel_, 0, Qt::AlignVCenter);
    sideLayout->addStretch(1);
    folderRow->addArrangement(sideBySide);
    auto* stacked = new QWidget;
    auto* stackedLayout = new QVBoxLayout(stacked);
    stackedLayout->setContentsMargins(0, 0, 0, 0);
    stackedLayout->setSpacing(4);
    stackedLayout->addWidget(folderButton(stacked), 0, Qt::AlignLeft);
    stackedFolderLabel_ = wrappedText({}, mono, FerrowindTheme::palette().foreground, stacked);
    stackedLayout->addWidget(stackedFolderLabel_);
    folderRow->addArrangement(stacked);
    column->addWidget(folderRow);

    loading_ = new QWidget(this);
    auto* loadingLayout = new QHBoxLayout(loading_);
    loadingLayout->setContentsMargins(0, 0, 0, 0);
    loadingLayout->setSpacing(8);
    loadingLayout->addWidget(new BusyIndicator(14, loading_));
    loadingLayout->addWidget(
        makeText(QStringLiteral("Reading folder context…"), small, FerrowindTheme::muted(), loading_));
    loadingLayout->addStretch(1);
    column->addWidget(loading_);
    folderError_ = wrappedText({}, small, FerrowindTheme::coral(), this);
    folderError_->setObjectName(QStringLiteral("folderError"));
    column->addWidget(folderError_);

    skillSection_ = sectionPanel(this);
    skillSection_->setObjectName(QStringLiteral("skillSection"));
    column->addWidget(skillSection_);

    auto* configurationPanel = sectionPanel(this);
    // The view starts with the report for the current agent, which is why the first fill at the
    // end of this constructor has no call to refreshConfiguration.
    configuration_ = new ConfigurationHealthView(model_,
        model_->configurationHealth().configurationHealth().forAgent(navigation.selectedTelemetryRuntime()),
        navigation.selectedTelemetryRuntime(), configurationPanel);
    configurationPanel->contentLayout()->addWidget(configuration_);
    column->addWidget(configurationPanel);

    auto* activityPanel = sectionPanel(this);
    activityTitle_ = makeText({}, textFont(TextStyle::headline), FerrowindTheme::palette().foreground, activityPanel);
    activityPanel->contentLayout()->addWidget(activityTitle_);
    activity_ = wrappedText({}, small, FerrowindTheme::muted(), activityPanel);
    activity_->setObjectName(QStringLiteral("activitySentence"));
    activityPanel->contentLayout()->addWidget(activity_);
    activityButton_ = DiagnosticsWidgets::smallButton({}, {}, activityPanel);
    connect(activityButton_, &QAbstractButton::clicked, this, &AgentDiagnosticsView::inspectActivity);
    activityPanel->contentLayout()->addWidget(activityButton_, 0, Qt::AlignLeft);
    column->addWidget(activityPanel);
    column->addStretch(1);

    // A change of agent starts no new folder read: the records carry policies per agent, so
    // filtering the ones already loaded is enough.
    connect(&navigation, &NavigationModel::selectedTelemetryRuntimeChanged, this, [this] {
        rebuildSkillSection();
        refreshConfiguration();
        refreshActivity();
    });
    const auto& context = model_->context();
    connect(&context, &ContextModel::projectsChanged, this, &AgentDiagnosticsView::rebuildFolderMenu);
    connect(&context, &ContextModel::catalogChanged, this, &AgentDiagnosticsView::rebuildSkillSection);
    connect(&context, &ContextModel::redundancySummaryChanged, this, &AgentDiagnosticsView::rebuildSkillSection);
    connect(&context, &ContextModel::isSkillFolderLoadingChanged, this, &AgentDiagnosticsView::refreshFolderState);
    const auto& skills = model_->skills();
    // The analysis goes first, because the rebuilt section takes its overlap findings from
    // folderSummary_. In the other order it would show the findings of the previous context.
    connect(&skills, &SkillsModel::skillFolderContextChanged, this, [this] {
        analyzeFolder();
        rebuildSkillSection();
    });
    // Loading and error changes share one slot, which also rebuilds the skill section, since that
    // section holds back its results in both states.
    connect(&skills, &SkillsModel::skillFolderErrorChanged, this, &AgentDiagnosticsView::refreshFolderState);
    connect(&model_->configurationHealth(), &ConfigurationHealthModel::configurationHealthChanged, this,
        &AgentDiagnosticsView::refreshConfiguration);
    connect(&model_->telemetry(), &TelemetryModel::telemetryChanged, this, &AgentDiagnosticsView::refreshActivity);
    // Another open screen may choose the shared folder.
    connect(&model_->workingFolder(), &WorkingFolderModel::skillWorkingFolderChanged, this,
        &AgentDiagnosticsView::followWorkingFolder);

    // The summary must exist before refreshFolderState, which builds the skill section for the
    // first time and may read it.
    analyzeFolder();
    rebuildFolderMenu();
    refreshFolderRow();
    refreshFolderState();
    refreshActivity();
}

// Cancels a read that is still running, so it does not go on for a screen that no longer exists.
AgentDiagnosticsView::~AgentDiagnosticsView()
{
    cancelFolderTask();
}

void AgentDiagnosticsView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimized window is
    // restored. They are skipped so that minimizing and restoring neither cancels nor repeats the
    // scan.
    if (!event->spontaneous())
        startFolderTask();
}

void AgentDiagnosticsView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        cancelFolderTask();
}

// Storing a different value emits the change signal, which already runs followWorkingFolder. The
// explicit call matters when the stored value equals the folder but workingFolder_ is older,
// because the setting was written directly: then no signal comes. When the signal did the work,
// the second call finds equal values and returns.
void AgentDiagnosticsView::setWorkingFolder(const QString& folder)
{
    model_->workingFolder().setSkillWorkingFolder(folder);
    followWorkingFolder();
}

void AgentDiagnosticsView::followWorkingFolder()
{
    const QString folder = model_->workingFolder().skillWorkingFolder();
    if (folder == workingFolder_)
        return;
    workingFolder_ = folder;
    refreshFolderRow();
    // While hidden, the new folder is just remembered; the next showEvent starts its read.
    if (isVisible())
        startFolderTask();
}

QString AgentDiagnosticsView::chooseWithDialog(QWidget* parent)
{
    return QFileDialog::getExistingDirectory(parent,
        QStringLiteral("Choose the folder whose agent setup you want to inspect"), QString(),
        QFileDialog::ShowDirsOnly);
}

void AgentDiagnosticsView::chooseFolder()
{
    // An unset chooser counts as a cancelled choice. An empty answer keeps the present folder, so
    // going back to all folders takes the separate menu entry, which passes an empty string on
    // purpose.
    const QString folder = chooser_ ? chooser_(this) : QString();
    if (!folder.isEmpty())
        setWorkingFolder(folder);
}

// At most one folder read of this view is current. Starting again for the same folder is allowed
// and simply reads it anew, as happens each time the screen is shown.
void AgentDiagnosticsView::startFolderTask()
{
    cancelFolderTask();
    folderRead_ = model_->skills().loadSkillFolder(workingFolder_);
    // In the view's jobs: the continuation goes with the screen, which the hub rebuilds often.
    jobs_.whenFinished(folderRead_, folderTasks_, [this, read = folderRead_] {
        // The lambda holds its own copy of the future, because folderRead_ may name a later read
        // by the time this runs. A cancelled read does not trigger a configuration check.
        if (!read.isCanceled())
            model_->refreshConfigurationHealth();
    });
}

void AgentDiagnosticsView::cancelFolderTask()
{
    // Advancing the sequence drops the waiting continuation, also when the read has already
    // finished but its continuation has not run yet. Cancelling the future alone would not cover
    // that case.
    folderTasks_.advance();
    // The future is invalid until the first read starts, so cancelling before then does nothing.
    if (folderRead_.isValid() && !folderRead_.isFinished())
        folderRead_.cancel();
}

void AgentDiagnosticsView::rebuildFolderMenu()
{
    folderMenu_->clear();
    folderMenu_->addAction(QStringLiteral("All folders"), this, [this] { setWorkingFolder({}); });
    folderMenu_->addAction(QStringLiteral("Choose folder…"), this, &AgentDiagnosticsView::chooseFolder);
    const auto& projects = model_->context().projects();
    // Takes the first projects in the model's order: 35 projects give 20 entries, 3 give 3, and
    // none leaves out the separator as well. Further folders are reached through the dialog.
    const auto shown = std::min<std::size_t>(projects.size(), maximumProjects);
    if (shown > 0)
        folderMenu_->addSeparator();
    for (std::size_t i = 0; i < shown; ++i) {
        // The action keeps its own copy of the path, so it stays usable if the project list
        // changes before the menu is rebuilt.
        const QString path = fromUtf8(projects[i].path);
        // A folder name may hold a "&".
        const QString title = displayName(projects[i].name) + QStringLiteral(" · ") + displayName(path);
        folderMenu_->addAction(menuText(title), this, [this, path] { setWorkingFolder(path); });
    }
}

void AgentDiagnosticsView::refreshFolderRow()
{
    const QString text = workingFolder_.isEmpty() ? QStringLiteral("Global configuration · all discovered skills")
                                                  : displayName(workingFolder_);
    folderLabel_->setText(text);
    stackedFolderLabel_->setText(text);
}

void AgentDiagnosticsView::refreshFolderState()
{
    loading_->setVisible(model_->context().isSkillFolderLoading());
    // Visibility follows the presence of an error, not its text, so an error with an empty text
    // still shows its label.
    const auto error = model_->skills().skillFolderError();
    folderError_->setText(error.value_or(QString()));
    folderError_->setVisible(error.has_value());
    rebuildSkillSection();
}

// The analysis is kept apart from rebuildSkillSection so that changing the agent or the loading
// state does not repeat it. Without a folder context the summary is dropped, and the section uses
// the model's own summary.
void AgentDiagnosticsView::analyzeFolder()
{
    const auto& context = model_->skills().skillFolderContext();
    folderSummary_
        = context ? std::optional(ContextCore::SkillRedundancyAnalyzer::analyze(context->records)) : std::nullopt;
}

// Replaces the whole content of the section instead of updating single labels. Its first check
// holds back results during loading or after an error, even if an earlier context is still there.
// After that a folder context takes precedence over the catalog of all discovered folders.
void AgentDiagnosticsView::rebuildSkillSection()
{
    if (skillContent_) {
        // The old content is destroyed later, from the event loop, so it is hidden now; otherwise
        // it could show together with its replacement.
        skillContent_->hide();
        skillContent_->deleteLater();
    }
    skillContent_ = new QWidget(skillSection_);
    auto* column = new QVBoxLayout(skillContent_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const QFont small = textFont(TextStyle::caption);
    const QColor text = FerrowindTheme::palette().foreground;
    const AgentRuntime agent = model_->navigation().selectedTelemetryRuntime();
    const auto& folderContext = model_->skills().skillFolderContext();
    const auto& catalog = model_->context().catalog();

    column->addWidget(makeText(agentName(agent) + QStringLiteral(" skill access & overlap"),
        textFont(TextStyle::headline), text, skillContent_));
    auto* scope = wrappedText(folderContext ? QStringLiteral("Skill scope: ") + displayName(folderContext->path)
                                            : QStringLiteral("Skill scope: all discovered folders"),
        textFont(TextStyle::caption, std::nullopt, FontDesign::monospaced), FerrowindTheme::muted(), skillContent_);
    column->addWidget(scope);

    if (model_->context().isSkillFolderLoading() || model_->skills().skillFolderError()) {
        column->addWidget(
            wrappedText(QStringLiteral("Folder results are not ready. Review is available after a successful scan."),
                small, text, skillContent_));
    } else if (!catalog && !folderContext) {
        column->addWidget(wrappedText(QStringLiteral("Skill discovery has not completed. Recheck setup to scan."),
            textFont(TextStyle::body), text, skillContent_));
    } else {
        // A reference, not a copy: the pointers in relevant and review lead into these records and
        // are used just within this function.
        const auto& records = folderContext ? folderContext->records : catalog->records;
        const auto relevant = AgentDiagnostics::relevant(records, agent);
        const auto review = AgentDiagnostics::policiesToReview(relevant, agent);
        // The summary is chosen by the same test as the records, so the counts and the findings
        // describe the same scope.
        const auto found
            = AgentDiagnostics::findings(folderContext ? folderSummary_ : model_->context().redundancySummary(), agent);
        column->addWidget(wrappedText(AgentDiagnostics::countLine(relevant.size(), review.size(), found.size()),
            textFont(TextStyle::body), text, skillContent_));
        if (!review.empty()) {
            column->addWidget(wrappedText(
                QStringLiteral("Some restrictions do not control this agent, or their policy could not be resolved. "
                               "Review these before relying on manual-only behavior."),
                small, FerrowindTheme::amber(), skillContent_));
            auto* button
                = DiagnosticsWidgets::smallButton({}, QStringLiteral("Review invocation policies"), skillContent_);
            connect(button, &QAbstractButton::clicked, this, &AgentDiagnosticsView::reviewInvocationPolicies);
            column->addWidget(button, 0, Qt::AlignLeft);
        }
        if (found.empty()) {
            column->addWidget(wrappedText(QStringLiteral("No overlap finding in the scanned sources for this agent. "
                                                         "This does not verify its full setup or live loading."),
                small, FerrowindTheme::muted(), skillContent_));
        } else {
            // Eight findings give five rows and the line "Showing 5 of 8"; five or fewer give no
            // such line. The 5 in that text is written out, so it has to change together with
            // maximumFindingRows.
            const auto rows = std::min<std::size_t>(found.size(), maximumFindingRows);
            for (std::size_t i = 0; i < rows; ++i)
                column->addWidget(findingRow(found[i], skillContent_));
            if (found.size() > maximumFindingRows)
                column->addWidget(wrappedText(
                    QStringLiteral("Showing 5 of %1; open Skills to review the complete set.").arg(found.size()), small,
                    text, skillContent_));
        }
        auto* cleanup = DiagnosticsWidgets::smallButton(
            {}, QStringLiteral("Review ") + agentName(agent) + QStringLiteral(" skills and cleanup"), skillContent_);
        connect(cleanup, &QAbstractButton::clicked, this, &AgentDiagnosticsView::reviewSkillsAndCleanup);
        column->addWidget(cleanup, 0, Qt::AlignLeft);
    }

    // Stands outside the branches above, so the partial-scan note can also appear while results
    // are held back. The pointer is null when there is neither a folder context nor a catalog.
    const ContextCore::AIContextCoverage* coverage
        = folderContext ? &folderContext->coverage : (catalog ? &catalog->coverage : nullptr);
    if (coverage && coverage->isPartial())
        column->addWidget(
            wrappedText(QStringLiteral("Partial skill scan · unscanned locations may contain additional issues."),
                small, FerrowindTheme::amber(), skillContent_));
    skillSection_->contentLayout()->addWidget(skillContent_);
    skillContent_->show();
}

QWidget* AgentDiagnosticsView::findingRow(const ContextCore::SkillRedundancyFinding& finding, QWidget* parent)
{
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("findingRow"));
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(3);
    // Texts that hold outside names: a name of any length breaks where it must and never widens
    // the panel.
    column->addWidget(LineLimitedLabel::make(AgentDiagnostics::findingTitle(finding),
        textFont(TextStyle::body, QFont::DemiBold), FerrowindTheme::palette().foreground, 3, row));
    column->addWidget(LineLimitedLabel::make(
        AgentDiagnostics::findingDetail(finding), textFont(TextStyle::caption), FerrowindTheme::muted(), 8, row));
    auto* copy = DiagnosticsWidgets::smallButton({}, QStringLiteral("Copy review brief"), row);
    // The lambda copies the finding, because the list it comes from is local to
    // rebuildSkillSection and gone before a click. The brief covers this one finding.
    connect(copy, &QAbstractButton::clicked, this, [finding] {
        DiagnosticsWidgets::copyPlainText(fromUtf8(ContextCore::IssueBriefFormatter::skills({finding})));
    });
    column->addWidget(copy, 0, Qt::AlignLeft);
    return row;
}

// Safe to call on signals that change nothing for this agent: setReport returns early when report
// and agent are the same.
void AgentDiagnosticsView::refreshConfiguration()
{
    const AgentRuntime agent = model_->navigation().selectedTelemetryRuntime();
    configuration_->setReport(model_->configurationHealth().configurationHealth().forAgent(agent), agent);
}

void AgentDiagnosticsView::refreshActivity()
{
    const AgentRuntime agent = model_->navigation().selectedTelemetryRuntime();
    activityTitle_->setText(agentName(agent) + QStringLiteral(" activity source"));
    activity_->setText(AgentDiagnostics::activitySentence(agent, model_->telemetry().telemetry()));
    activityButton_->setText(QStringLiteral("Inspect ") + agentName(agent) + QStringLiteral(" activity"));
}

// The pending filters are set before show, so they are in place when the skills section opens.
// "All folders" is asked for when no folder context is loaded, which keeps the target on the scope
// this screen was showing. No invocation value means no filter by mode.
void AgentDiagnosticsView::handOver(std::optional<ContextCore::InvocationMode> invocation)
{
    auto& navigation = model_->navigation();
    navigation.setPendingSkillAllFolders(!model_->skills().skillFolderContext().has_value());
    navigation.setPendingSkillRuntime(navigation.selectedTelemetryRuntime());
    navigation.setPendingSkillInvocation(invocation);
    navigation.show(AppSection::skills);
}

void AgentDiagnosticsView::reviewInvocationPolicies()
{
    handOver(ContextCore::InvocationMode::unverified);
}

void AgentDiagnosticsView::reviewSkillsAndCleanup()
{
    handOver(std::nullopt);
}

// Passes no agent along, since the selection already lives in the navigation model.
void AgentDiagnosticsView::inspectActivity()
{
    model_->navigation().show(AppSection::telemetry);
}

// Searches the current content at every depth, so labels inside finding rows count too. It does
// not search the section itself, where replaced content may still wait for deletion.
QStringList AgentDiagnosticsView::skillSectionTexts() const
{
    QStringList texts;
    if (skillContent_)
        for (QLabel* label : skillContent_->findChildren<QLabel*>())
            texts.append(label->text());
    return texts;
}

QList<FerrowindButton*> AgentDiagnosticsView::skillSectionButtons() const
{
    return skillContent_ ? skillContent_->findChildren<FerrowindButton*>() : QList<FerrowindButton*>();
}

} // namespace Ferrowind

#include "moc_AgentDiagnosticsView.cpp"
