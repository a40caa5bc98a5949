/*
 * Lays out one agent's telemetry snapshot as a column that is built once in the constructor, apart
 * from the measurements, which wait until their group is opened. The snapshot is copied or moved
 * in and not changed afterwards, so the headline, the review signals and the clipboard brief all
 * draw on the same data. What the user opens or unfolds is kept in one panel state, the host's or
 * the view's own, which is also passed to the runs panel and the breakdown cards. A dashboard
 * rebuilt with the same host state therefore comes back as it was left.
 */
#include "app/Telemetry/OTelDashboardView.h"

#include "app/Shell/AdaptiveGridLayout.h"
#include "app/Shell/Disclosure.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/Panel.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/SymbolIcon.h"
#include "app/Shell/TextStyle.h"
#include "app/Telemetry/BreakdownPanel.h"
#include "app/Telemetry/RecentRunsPanel.h"

#pragma push_macro("signals")
#undef signals
#include "ContextCore/Analysis/EfficiencyOpportunityAnalyzer.h"
#include "ContextCore/Audits/IssueBriefFormatter.h"
#pragma pop_macro("signals")

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Ferrowind {

namespace {

using ContextCore::AgentRuntime;

// Returns the label it was given, so that wrapping can be switched on inside an addWidget() call.
QLabel* wrapped(QLabel* label)
{
    label->setWordWrap(true);
    return label;
}

} // namespace

// The order of the blocks below is the order on screen. Sections that do not apply are not
// created, and their accessors then return null, so callers have to check them.
OTelDashboardView::OTelDashboardView(ContextCore::ObservabilitySnapshot snapshot, AgentRuntime runtime,
    OpportunityPanelFactory opportunityPanel, TelemetryPanelState* state, QWidget* parent)
    : QWidget(parent)
    , snapshot_(std::move(snapshot))
    , runtime_(runtime)
    , state_(state ? state : &ownState_)
{
    setObjectName(QStringLiteral("otelDashboard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    headline_ = makeText(headline(snapshot_, runtime_), textFont(TextStyle::headline), palette().windowText().color());
    headline_->setObjectName(QStringLiteral("dashboardHeadline"));
    column->addWidget(wrapped(headline_));
    caption_ = wrapped(makeText(evidenceCaption(runtime_), textFont(TextStyle::caption), FerrowindTheme::muted()));
    column->addWidget(caption_);

    // A snapshot without a run list is treated as one with no runs. Reachability is passed
    // separately so the panel can tell an empty window from a source that did not answer.
    if (runtime_ == AgentRuntime::codex) {
        runs_ = new RecentRunsPanel(
            snapshot_.recentRuns.value_or(std::vector<ContextCore::OTelRun> {}), snapshot_.collectorReachable, state_);
        column->addWidget(runs_);
    }

    // Evaluated once here, so the opportunity panel and the caution below agree on whether there
    // is anything to review.
    const auto signalsNow = reviewSignals();
    // The factory is optional and may also return null; in both cases the panel is left out. It is
    // called even when there are no signals, so the empty case is the factory's to present.
    if (opportunityPanel) {
        opportunities_ = opportunityPanel(QStringLiteral("What needs attention"),
            QStringLiteral("Observed last-24-hour events, with limits kept visible."), signalsNow, 3, 1,
            [this] { copyAll(); });
        if (opportunities_)
            column->addWidget(opportunities_);
    }

    // Depends on the signals alone, so the caution appears even if no opportunity panel was made.
    if (!signalsNow.empty()) {
        caution_ = wrapped(makeText(QStringLiteral("A lower rolling count alone cannot verify an OTEL fix. Compare a "
                                                   "new observation window with representative activity."),
            textFont(TextStyle::caption2), FerrowindTheme::amber()));
        caution_->setObjectName(QStringLiteral("dashboardCaution"));
        column->addWidget(caution_);
    }

    measurements_ = new Disclosure(QStringLiteral("Measurements and breakdowns"), this);
    measurements_->setObjectName(QStringLiteral("measurements"));
    // Connected before setExpanded() below, so that a change signalled while restoring an open
    // group also builds its content. The content() check makes the build happen once: closing and
    // reopening reuses the widgets, and a second build would append to tiles_ and breakdowns_
    // again.
    connect(measurements_, &Disclosure::expandedChanged, this, [this](bool open) {
        state_->measurementsOpen = open;
        if (open && !measurements_->content())
            measurements_->setContent(buildMeasurements());
    });
    measurements_->setExpanded(state_->measurementsOpen);
    column->addWidget(measurements_);

    // In contrast to the measurements, the notes are built at once and restored before the
    // connection is made, so restoring does not write back to the state.
    if (runtime_ == AgentRuntime::codex && snapshot_.collectorReachable) {
        notes_ = new Disclosure(QStringLiteral("Source notes"), this);
        notes_->setObjectName(QStringLiteral("sourceNotes"));
        notes_->setContent(buildNotes());
        notes_->setExpanded(state_->notesOpen);
        connect(notes_, &Disclosure::expandedChanged, this, [this](bool open) { state_->notesOpen = open; });
        column->addWidget(notes_);
    }
}

// For Codex with one run and two signals the text after the runtime's name is "1 recorded session
// · 2 review signals"; other runtimes skip the session part. A missing run list counts as 0. Being
// static, it runs the analyzer itself and does not use reviewSignals().
QString OTelDashboardView::headline(const ContextCore::ObservabilitySnapshot& snapshot, AgentRuntime runtime)
{
    QString text = fromUtf8(ContextCore::toString(runtime)) + QStringLiteral(" · ");
    if (runtime == AgentRuntime::codex) {
        const auto count = snapshot.recentRuns ? snapshot.recentRuns->size() : 0;
        text += QString::number(count)
            + (count == 1 ? QStringLiteral(" recorded session") : QStringLiteral(" recorded sessions"))
            + QStringLiteral(" · ");
    }
    const auto reviews = ContextCore::EfficiencyOpportunityAnalyzer::telemetry(snapshot, runtime).size();
    return text + QString::number(reviews) + QStringLiteral(" review signals");
}

// Claude is the special case; every other runtime gets the text about returned traces.
QString OTelDashboardView::evidenceCaption(AgentRuntime runtime)
{
    if (runtime == AgentRuntime::claude)
        return QStringLiteral("Session traces and tool/API events are not available for Claude in this adapter.");
    return QStringLiteral("Recorded sessions reflect returned traces, not every task you ran. Review signals describe "
                          "aggregates, not a failure diagnosis for a specific run.");
}

// Nothing is cached: each call analyzes the stored snapshot again and returns a fresh list that
// the caller owns.
std::vector<ContextCore::EfficiencyOpportunity> OTelDashboardView::reviewSignals() const
{
    return ContextCore::EfficiencyOpportunityAnalyzer::telemetry(snapshot_, runtime_);
}

// The early return leaves the user's present clipboard content in place when there is nothing to
// copy.
void OTelDashboardView::copyAll() const
{
    const auto signalsNow = reviewSignals();
    if (signalsNow.empty())
        return;
    QGuiApplication::clipboard()->setText(fromUtf8(ContextCore::IssueBriefFormatter::telemetry(signalsNow)));
}

// The tile is returned without a parent, and the grid layout that receives it takes care of that.
QWidget* OTelDashboardView::signalTile(
    ContextCore::TelemetrySignal signal, const ContextCore::TelemetryValue& value) const
{
    auto* tile = new Panel(14);
    tile->setObjectName(QStringLiteral("signalTile"));
    tile->contentLayout()->setAlignment(Qt::Alignment());
    tile->contentLayout()->setSpacing(5);
    tile->addWidget(makeText(fromUtf8(ContextCore::toString(signal)), textFont(TextStyle::caption, QFont::DemiBold),
        palette().windowText().color()));
    auto* number = makeText(TelemetryFormat::signalValue(value.value), textFont(TextStyle::title3, QFont::Bold),
        palette().windowText().color());
    number->setObjectName(QStringLiteral("signalValue"));
    tile->addWidget(number);
    tile->addWidget(wrapped(makeText(fromUtf8(value.unit), textFont(TextStyle::caption2), FerrowindTheme::muted())));
    tile->addWidget(wrapped(makeText(fromUtf8(value.note), textFont(TextStyle::caption2), FerrowindTheme::muted())));
    return tile;
}

// The core names an agent's headline values `signals`, which Qt's keyword macro would rewrite.
#pragma push_macro("signals")
#undef signals
// Has side effects besides the returned widget: it fills tiles_ and breakdowns_, which stay empty
// until then. The result has no parent, so the caller must hand it on, as the constructor does
// through setContent().
QWidget* OTelDashboardView::buildMeasurements()
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* signalGrid = new QWidget(content);
    auto* signalLayout = new AdaptiveGridLayout(180, QWIDGETSIZE_MAX, 12, 12, signalGrid);
    signalLayout->setContentsMargins(0, 0, 0, 0);
    // No record for this runtime leaves the grid empty but still in place.
    if (const auto* agent = TelemetryFormat::record(snapshot_, runtime_)) {
        // Walking the fixed list of signals, not the agent's map, gives the tiles the same order
        // for each agent. A signal the agent lacks is skipped, so an absent measurement is not
        // shown as zero.
        for (const auto signal : ContextCore::allTelemetrySignals) {
            const auto found = agent->signals.find(signal);
            if (found == agent->signals.end())
                continue;
            auto* tile = signalTile(signal, found->second);
            signalLayout->addWidget(tile);
            tiles_.append(tile);
        }
    }
    column->addWidget(signalGrid);

    // Binds to one of the two optional lists without copying it. Claude has its own list and the
    // other runtimes use the general one; if the chosen list is absent, no cards are made.
    const auto& sections = runtime_ == AgentRuntime::claude ? snapshot_.claudeBreakdowns : snapshot_.breakdowns;
    auto* breakdownGrid = new QWidget(content);
    auto* breakdownLayout = new AdaptiveGridLayout(252, QWIDGETSIZE_MAX, 12, 12, breakdownGrid);
    breakdownLayout->setContentsMargins(0, 0, 0, 0);
    if (sections) {
        for (const auto& section : *sections) {
            // The card keeps its own copy of the section but shares state_, so its fold choice
            // lands in the same place as the open groups.
            auto* panel = new BreakdownPanel(section, state_);
            breakdownLayout->addWidget(panel);
            // A card keeps its own height at the top of its cell: stretched to a taller neighbour,
            // its rows would spread and drop each name below its value.
            breakdownLayout->setAlignment(panel, Qt::AlignTop);
            breakdowns_.append(panel);
        }
    }
    column->addWidget(breakdownGrid);
    return content;
}

#pragma pop_macro("signals")

// The heading is added regardless of the notes, so an empty list yields the heading alone. Each
// note becomes its own wrapped label, in snapshot order.
QWidget* OTelDashboardView::buildNotes() const
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* label = new QWidget(content);
    auto* labelRow = new QHBoxLayout(label);
    labelRow->setContentsMargins(0, 0, 0, 0);
    labelRow->setSpacing(6);
    labelRow->addWidget(
        new SymbolView(QStringLiteral("ruler"), FerrowindTheme::amber(), pixelSize(TextStyle::headline)));
    labelRow->addWidget(
        makeText(QStringLiteral("Interpretation boundaries"), textFont(TextStyle::headline), FerrowindTheme::amber()));
    labelRow->addStretch(1);
    column->addWidget(label);
    for (const auto& note : snapshot_.notes) {
        auto* line = wrapped(
            makeText(QStringLiteral("• ") + fromUtf8(note), textFont(TextStyle::caption), FerrowindTheme::muted()));
        line->setObjectName(QStringLiteral("sourceNote"));
        column->addWidget(line);
    }
    return content;
}

} // namespace Ferrowind

#include "moc_OTelDashboardView.cpp"
