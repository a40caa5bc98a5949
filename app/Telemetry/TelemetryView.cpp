/*
 * Lays out the telemetry screen as one scrolling column: heading, agent picker with refresh
 * button, recorded activity, live signals and a note on their limits. The constructor builds the
 * fixed parts once and keeps two lasting hosts, one for the controls and one for the live signals,
 * whose contents are thrown away and built anew. A change of runtime rebuilds both, a new snapshot
 * only the live signals, and a change of the loading state just relabels the refresh buttons.
 * Which live panel appears depends on the runtime, on whether the collector answered and on
 * whether the agent is verified. Resizing changes only spacing and padding.
 */
#include "app/Telemetry/TelemetryView.h"

#include "app/Core/FerrowindModel.h"
#include "app/Shell/ContextChoiceMenu.h"
#include "app/Shell/Disclosure.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/FirstFitContainer.h"
#include "app/Shell/Panel.h"
#include "app/Shell/ScreenScaffold.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/SymbolIcon.h"
#include "app/Shell/TextStyle.h"
#include "app/Telemetry/TelemetryConnection.h"
#include "app/Telemetry/TelemetryFormat.h"

#include "QuillonUI/Components/QNDisplay.h"
#include "QuillonUI/Components/QNSectionHeader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace Ferrowind {

namespace {

using ContextCore::AgentRuntime;

// Returns the same label, so it can be used around makeText within a larger expression.
QLabel* wrapped(QLabel* label)
{
    label->setWordWrap(true);
    return label;
}

// Installs the new layout on the host, which must not have one yet, since Qt refuses a second
// layout on the same widget.
QVBoxLayout* vertical(QWidget* host, int spacing)
{
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

// The order of the steps matters: sections appear in the order they are added to the column, each
// host must exist before its rebuild method runs, and updateCompact needs the column. The signals
// are connected last, after the widgets their handlers touch have been made.
TelemetryView::TelemetryView(FerrowindModel& model, TelemetryViewParts parts, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , parts_(std::move(parts))
{
    setObjectName(QStringLiteral("telemetryView"));
    QVBoxLayout* page = ScreenScaffold::scrollingColumn(this, 0);
    page->setContentsMargins(0, 0, 0, 0);
    stack_ = new QWidget;
    stack_->setObjectName(QStringLiteral("telemetryStack"));
    stack_->setMaximumWidth(maximumStackWidth);
    column_ = new QVBoxLayout(stack_);
    // The stack takes the full width up to its limit; wider windows leave the rest empty on the right.
    auto* band = new QHBoxLayout;
    band->setContentsMargins(0, 0, 0, 0);
    band->addWidget(stack_, 1);
    band->addStretch(0);
    page->addLayout(band);
    page->addStretch(1);

    column_->addWidget(heading());

    // The host stays in the column for the life of the view. rebuildControls swaps only what is
    // inside it, so the controls keep their place between heading and activity.
    controlsHost_ = new QWidget(stack_);
    vertical(controlsHost_, 0);
    column_->addWidget(controlsHost_);
    rebuildControls();

    // The part is optional in two ways: the factory may be unset, and it may return null to add
    // nothing.
    if (parts_.activityAnswers) {
        if (QWidget* answers = parts_.activityAnswers())
            column_->addWidget(answers);
    }

    // Added even when no factory is given; the disclosure then gets no content here.
    recorded_ = new Disclosure(QStringLiteral("Recorded history and local source files"), stack_);
    recorded_->setObjectName(QStringLiteral("recordedHistory"));
    if (parts_.recordedActivity)
        recorded_->setContent(parts_.recordedActivity());
    column_->addWidget(recorded_);

    if (parts_.sessionTime) {
        if (QWidget* sessionTime = parts_.sessionTime())
            column_->addWidget(sessionTime);
    }

    auto* display
        = new QuillonUI::QNDisplay(QStringLiteral("live signals · separate last-24-hour source"), std::nullopt, 13);
    display->setAccessibleName(QStringLiteral("Live signals · separate last-24-hour source"));
    column_->addWidget(display);
    column_->addWidget(wrapped(makeText(QStringLiteral("The folder and history filters above do not filter these "
                                                       "aggregate signals. No per-folder trace attribution is "
                                                       "supplied."),
        textFont(TextStyle::caption), FerrowindTheme::muted())));

    // A lasting host like the one for the controls: rebuildLiveSignals empties and refills its
    // column while the sections above and below stay untouched.
    live_ = new QWidget(stack_);
    live_->setObjectName(QStringLiteral("liveSignals"));
    liveColumn_ = vertical(live_, 19);
    column_->addWidget(live_);
    rebuildLiveSignals();

    interpretation_ = new Disclosure(QStringLiteral("How to interpret this data"), stack_);
    interpretation_->setObjectName(QStringLiteral("interpretation"));
    auto* limits = new QWidget;
    auto* limitsColumn = vertical(limits, 6);
    auto* limitsLabel = new QWidget(limits);
    auto* limitsRow = new QHBoxLayout(limitsLabel);
    limitsRow->setContentsMargins(0, 0, 0, 0);
    limitsRow->setSpacing(6);
    limitsRow->addWidget(
        new SymbolView(QStringLiteral("info.circle"), palette().windowText().color(), pixelSize(TextStyle::headline)));
    limitsRow->addWidget(makeText(
        QStringLiteral("What this view cannot prove"), textFont(TextStyle::headline), palette().windowText().color()));
    limitsRow->addStretch(1);
    limitsColumn->addWidget(limitsLabel);
    limitsColumn->addWidget(wrapped(makeText(QStringLiteral("Network calls are logical events, not internet bytes. A "
                                                            "named skill injection does not prove the skill completed "
                                                            "useful work. Claude tool and API calls are unavailable "
                                                            "without a verified adapter."),
        textFont(TextStyle::caption), FerrowindTheme::muted())));
    interpretation_->setContent(limits);
    column_->addWidget(interpretation_);

    // Sets the first spacing and padding from the current size, so the column has valid values
    // before a resize event arrives.
    updateCompact();

    auto& navigation = model_.navigation();
    // The controls must be rebuilt as well, because the refresh button exists only for runtimes
    // with an adapter. Going from Codex to a runtime without one removes the button and replaces
    // the live panels with a single line of text.
    connect(&navigation, &NavigationModel::selectedTelemetryRuntimeChanged, this, [this] {
        rebuildControls();
        rebuildLiveSignals();
    });
    connect(&model_.telemetry(), &TelemetryModel::telemetryChanged, this, &TelemetryView::rebuildLiveSignals);
    connect(
        &model_.telemetry(), &TelemetryModel::isTelemetryLoadingChanged, this, &TelemetryView::updateRefreshButtons);
}

// Decides both whether a refresh button is made and whether live panels are built. Another runtime
// added here would also need its case in rebuildLiveSignals, where only Claude has a panel of its
// own for missing data.
bool TelemetryView::isAdapterRuntime(AgentRuntime runtime)
{
    return runtime == AgentRuntime::codex || runtime == AgentRuntime::claude;
}

QString TelemetryView::refreshTitle(bool loading)
{
    return loading ? QStringLiteral("Checking…") : QStringLiteral("Check telemetry");
}

int TelemetryView::stackSpacing() const
{
    return column_->spacing();
}

// The left margin can stand for all four, since updateCompact sets them equal.
int TelemetryView::stackPadding() const
{
    return column_->contentsMargins().left();
}

// Gives the button of the arrangement now in use, or null when the runtime has no adapter and so
// no button was made. Index 0 is the row and 1 the column, the order in which rebuildControls adds
// them; a negative index counts as 0, and one past the end falls back to the first button.
FerrowindButton* TelemetryView::refreshButton() const
{
    if (refreshButtons_.isEmpty() || !controls_)
        return nullptr;
    // One button per arrangement, in arrangement order.
    const int index = std::max(controls_->currentIndex(), 0);
    return refreshButtons_.value(index, refreshButtons_.front());
}

// Does nothing while a read is running, so calls that do not come through the disabled button
// cannot start a second one either.
void TelemetryView::checkTelemetry()
{
    if (model_.telemetry().isTelemetryLoading())
        return;
    model_.refreshTelemetry();
}

QWidget* TelemetryView::heading()
{
    auto* heading = new QWidget(stack_);
    auto* column = vertical(heading, 6);
    auto* title = new QuillonUI::QNSectionHeader(
        std::nullopt, QStringLiteral("run telemetry"), std::nullopt, std::nullopt, Qt::AlignLeading, 27, heading);
    title->setAccessibleName(QStringLiteral("Run telemetry"));
    column->addWidget(title);
    column->addWidget(wrapped(makeText(QStringLiteral("See what ran, where tokens went, and what to review next."),
        textFont(TextStyle::body), FerrowindTheme::muted())));
    return heading;
}

// Builds one complete set of controls, as a row or as a column. It also appends its refresh button
// to refreshButtons_, so the order of calls fixes the index that refreshButton relies on. Each
// arrangement has its own picker and button, both acting on the same model.
QWidget* TelemetryView::controlArrangement(bool row)
{
    auto& navigation = model_.navigation();
    auto* arrangement = new QWidget;
    // The two layout types need the casts to their common base, as the conditional operator would
    // not find a shared pointer type by itself.
    QBoxLayout* layout = row ? static_cast<QBoxLayout*>(new QHBoxLayout(arrangement))
                             : static_cast<QBoxLayout*>(new QVBoxLayout(arrangement));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(row ? 12 : 10);

    QList<ContextChoice<AgentRuntime>> agents;
    // Offers every runtime, also those without live traces, because the recorded activity on this
    // screen does not depend on the collector.
    for (const AgentRuntime runtime : ContextCore::allAgentRuntimes)
        agents.push_back({runtime, fromUtf8(ContextCore::toString(runtime))});
    auto* picker = new ContextChoiceMenu<AgentRuntime>(QStringLiteral("Agent"),
        {[&navigation] { return navigation.selectedTelemetryRuntime(); },
            [&navigation](const AgentRuntime& runtime) { navigation.setSelectedTelemetryRuntime(runtime); }},
        agents, 180);
    picker->setObjectName(QStringLiteral("telemetryAgentMenu"));
    // Keeps the pickers of both arrangements on the same value. The same signal also runs
    // rebuildControls, which replaces this picker, so the replacement can happen while the picker
    // is still handling the user's choice.
    picker->refreshWhen(&navigation, &NavigationModel::selectedTelemetryRuntimeChanged);
    layout->addWidget(picker, 0, row ? Qt::AlignVCenter : Qt::AlignLeading);

    if (row)
        layout->addSpacing(8);
    if (isAdapterRuntime(navigation.selectedTelemetryRuntime())) {
        // The idle title is only a start value; rebuildControls ends with updateRefreshButtons,
        // which sets the right title and enabled state if a read is already running.
        auto* button = new FerrowindButton(QStringLiteral("arrow.clockwise"), refreshTitle(false));
        button->setObjectName(QStringLiteral("checkTelemetry"));
        connect(button, &QAbstractButton::clicked, this, &TelemetryView::checkTelemetry);
        layout->addWidget(button, 0, row ? Qt::AlignVCenter : Qt::AlignLeading);
        refreshButtons_.append(button);
    }
    if (row)
        layout->addStretch(1);
    return arrangement;
}

// Replaces both arrangements. The list is cleared first, as its pointers belong to the controls
// being removed, and the row is added before the column so that button order and arrangement index
// match.
void TelemetryView::rebuildControls()
{
    ScreenScaffold::removeWidgetsLater(controlsHost_->layout());
    refreshButtons_.clear();
    controls_ = new FirstFitContainer;
    controls_->setObjectName(QStringLiteral("telemetryControls"));
    controls_->addArrangement(controlArrangement(true));
    controls_->addArrangement(controlArrangement(false));
    controlsHost_->layout()->addWidget(controls_);
    updateRefreshButtons();
}

// Updates the buttons of both arrangements, including the one not in use, so a switch between them
// on resize shows the right state. With no adapter the list is empty and nothing happens.
void TelemetryView::updateRefreshButtons()
{
    const bool loading = model_.telemetry().isTelemetryLoading();
    for (FerrowindButton* button : std::as_const(refreshButtons_)) {
        button->setText(refreshTitle(loading));
        button->setEnabled(!loading);
        // The two titles differ in length, so the layout is told to ask for the size again.
        button->updateGeometry();
    }
}

// Empties the live column and fills it for the current runtime and snapshot. Afterwards either
// unsupported_ alone is set, or status_ together with exactly one of dashboard_, missingClaude_
// and noActivity_.
void TelemetryView::rebuildLiveSignals()
{
    ScreenScaffold::removeWidgetsLater(liveColumn_);
    // Reset before the branches, so none of these keeps pointing at a widget just removed.
    status_ = nullptr;
    dashboard_ = nullptr;
    missingClaude_ = nullptr;
    noActivity_ = nullptr;
    unsupported_ = nullptr;

    const auto runtime = model_.navigation().selectedTelemetryRuntime();
    const auto& snapshot = model_.telemetry().telemetry();
    // Ends here without a status panel: the state of the collector says nothing about a runtime it
    // has no adapter for.
    if (!isAdapterRuntime(runtime)) {
        unsupported_ = wrapped(
            makeText(QStringLiteral("Live traces are not available for ") + fromUtf8(ContextCore::toString(runtime))
                    + QStringLiteral(" in this adapter. Recorded activity above is independent of the OTEL collector."),
                textFont(TextStyle::caption), FerrowindTheme::muted()));
        unsupported_->setObjectName(QStringLiteral("liveUnsupported"));
        liveColumn_->addWidget(unsupported_);
        return;
    }

    status_ = TelemetryConnection::connectionStatus(model_);
    liveColumn_->addWidget(status_);
    const bool verified = TelemetryFormat::verified(snapshot, runtime);
    // Adds the empty panel to the column at once and returns it for the caller to fill, so it
    // lands below the status panel.
    const auto explanatoryPanel = [this](const QString& name) {
        auto* panel = new Panel(18);
        panel->setObjectName(name);
        panel->contentLayout()->setAlignment(Qt::Alignment());
        panel->contentLayout()->setSpacing(10);
        liveColumn_->addWidget(panel);
        return panel;
    };
    // With the collector reachable, unverified Claude gets its own panel and a verified agent of
    // either kind the dashboard. Everything else ends in the last branch: unverified Codex, and
    // any unreachable collector, even if the snapshot still marks the agent as connected.
    if (snapshot.collectorReachable && runtime == AgentRuntime::claude && !verified) {
        auto* panel = explanatoryPanel(QStringLiteral("missingClaudePanel"));
        TelemetryConnection::addMissingClaude(model_, panel->contentLayout());
        missingClaude_ = panel;
    } else if (snapshot.collectorReachable && verified) {
        // Each new dashboard receives the address of the same member, so what the user unfolded
        // carries over when a fresh snapshot replaces the widget.
        dashboard_ = new OTelDashboardView(snapshot, runtime, parts_.opportunityPanel, &panelState_);
        liveColumn_->addWidget(dashboard_);
    } else {
        auto* panel = explanatoryPanel(QStringLiteral("noActivityPanel"));
        TelemetryConnection::addNoActivity(model_, panel->contentLayout());
        noActivity_ = panel;
    }
}

// One short dimension is enough: a wide but low window is compact too. Compact means 18 pixels of
// padding and 13 between sections, otherwise 28 and 19.
void TelemetryView::updateCompact()
{
    compact_ = width() < compactWidth || height() < compactHeight;
    const int padding = compact_ ? 18 : 28;
    column_->setSpacing(compact_ ? 13 : 19);
    column_->setContentsMargins(padding, padding, padding, padding);
}

// Runs on every resize, so the spacing switches as soon as either limit is crossed, in both
// directions and without rebuilding a widget.
void TelemetryView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateCompact();
}

} // namespace Ferrowind

#include "moc_TelemetryView.cpp"
