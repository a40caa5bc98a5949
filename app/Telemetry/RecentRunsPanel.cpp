/*
 * Lists recent runs as a card, each with a summary row and a group holding its trace ID and a copy
 * button. The constructor stores the runs, chooses the host's state or its own, builds the fixed
 * header and lets a rebuild fill the rest. Folding or unfolding changes the state and rebuilds all
 * rows, while opening a group just records its trace ID there, so the open groups survive the next
 * rebuild. The number of visible rows comes from one method, which also limits what can be copied.
 */
#include "app/Telemetry/RecentRunsPanel.h"

#include "app/Shell/Badges.h"
#include "app/Shell/Disclosure.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/FirstFitContainer.h"
#include "app/Shell/ScreenScaffold.h"
#include "app/Shell/SelectableLabel.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace Ferrowind {

namespace {

// Needs no Q_OBJECT, as it declares no signals, slots or properties. The fixed size keeps the
// layouts from stretching the dot into an ellipse.
class RunDot : public QWidget {
public:
    explicit RunDot(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setFixedSize(7, 7);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(FerrowindTheme::blue());
        painter.drawEllipse(rect());
    }
};

// Installs the layout on the host, which must not have one yet: Qt refuses a second layout on a
// widget. Margins are zeroed so that nested columns line up; a caller that wants some sets them
// afterwards.
QVBoxLayout* column(QWidget* host, int spacing)
{
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// Hands back the same label, which lets calls be nested around makeText().
QLabel* wrapped(QLabel* label)
{
    label->setWordWrap(true);
    return label;
}

} // namespace

// After the move the runs are read from runs_ alone. Nothing here changes them later, so an index
// into the list stays valid for the panel's lifetime.
RecentRunsPanel::RecentRunsPanel(
    std::vector<ContextCore::OTelRun> runs, bool collectorReachable, TelemetryPanelState* state, QWidget* parent)
    : Panel(18, parent)
    , runs_(std::move(runs))
    , collectorReachable_(collectorReachable)
    , state_(state ? state : &ownState_)
{
    setObjectName(QStringLiteral("recentRuns"));
    contentLayout()->setAlignment(Qt::Alignment());
    contentLayout()->setSpacing(12);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    auto* titles = new QWidget(header);
    auto* titleColumn = column(titles, 3);
    titleColumn->addWidget(makeText(
        QStringLiteral("Recent recorded runs"), textFont(TextStyle::headline), palette().windowText().color()));
    titleColumn->addWidget(wrapped(makeText(QStringLiteral("Root-session traces from the last 24 hours. Finished "
                                                           "spans can arrive after a run ends."),
        textFont(TextStyle::caption), FerrowindTheme::muted())));
    headerRow->addWidget(titles, 1);
    // The badge follows reachability and not the number of runs: a source that answered with no
    // runs is still measured.
    headerRow->addWidget(new EvidenceBadge(collectorReachable_ ? ContextCore::EvidenceQuality::measured
                                                               : ContextCore::EvidenceQuality::unavailable,
                             header),
        0, Qt::AlignVCenter);
    contentLayout()->addWidget(header);

    auto* runsHost = new QWidget(this);
    runsColumn_ = column(runsHost, 12);
    contentLayout()->addWidget(runsHost);
    // Needs runsColumn_ from just above, because rebuild() empties it before adding rows.
    rebuild();
}

// With the limit of twenty, a folded 12 gives "Show all 12 sessions" and a folded 32 gives "Show
// 20 of 32 sessions". The expanded title ignores the count.
QString RecentRunsPanel::foldTitle(int count, bool expanded)
{
    if (expanded)
        return QStringLiteral("Show fewer sessions");
    // Unfolded, the panel shows at most twenty: above that the button says so.
    if (count > unfoldedCount)
        return QStringLiteral("Show %1 of %2 sessions").arg(unfoldedCount).arg(count);
    return QStringLiteral("Show all %1 sessions").arg(count);
}

// The limit is a ceiling, so a shorter list is shown whole whether folded or not, and no runs give
// 0.
int RecentRunsPanel::visibleCount() const
{
    const int limit = state_->runsExpanded ? unfoldedCount : foldedCount;
    return std::min(limit, static_cast<int>(runs_.size()));
}

// Stores the new value before rebuilding, since the row count and the button title are both read
// from the state. Setting the present value again does nothing and keeps the widgets.
void RecentRunsPanel::setExpanded(bool expanded)
{
    if (state_->runsExpanded == expanded)
        return;
    state_->runsExpanded = expanded;
    rebuild();
}

// The bound is the visible rows, not all runs, so the index of a folded run is ignored just like a
// negative one. The clipboard is then left alone.
void RecentRunsPanel::copyInvestigation(int index) const
{
    if (index < 0 || index >= visibleCount())
        return;
    QGuiApplication::clipboard()->setText(TelemetryFormat::investigationPrompt(runs_[static_cast<std::size_t>(index)]));
}

// Builds one of two layouts from the same labels: one line with everything side by side, or a
// stacked form for narrow widths. Each call creates new widgets, since a widget can sit in just
// one layout. The caller makes both forms for each run, so an object name such as "runDuration"
// occurs twice per row.
QWidget* RecentRunsPanel::runRow(const ContextCore::OTelRun& run, bool compact) const
{
    auto* row = new QWidget;
    auto* start = makeText(TelemetryFormat::runStart(run.startedAt), textFont(TextStyle::subheadline, QFont::DemiBold),
        palette().windowText().color());
    auto* service = new SelectableLabel(TelemetryFormat::oneLine(run.rootService) + QStringLiteral(" · ")
        + TelemetryFormat::oneLine(run.rootOperation));
    service->setObjectName(QStringLiteral("runService"));
    service->setFont(textFont(TextStyle::caption2, std::nullopt, FontDesign::monospaced));
    setTextColor(service, FerrowindTheme::muted());
    // Eliding in the middle keeps the start of the service name and the end of the operation
    // readable.
    service->setElideMode(Qt::ElideMiddle);
    // Ignored removes the text's width from the layout's demands. The one-line form therefore has
    // to state its own minimum: a start label 150 wide gives 220, and one 260 wide gives 260.
    service->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* duration = makeText(TelemetryFormat::duration(run.durationMilliseconds),
        compact ? textFont(TextStyle::caption) : textFont(TextStyle::subheadline), palette().windowText().color());
    duration->setObjectName(QStringLiteral("runDuration"));
    auto* spans = makeText(QString::number(run.spanCount) + QStringLiteral(" spans"),
        textFont(compact ? TextStyle::caption2 : TextStyle::caption), FerrowindTheme::muted());
    spans->setObjectName(QStringLiteral("runSpans"));

    if (!compact) {
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        layout->addWidget(new RunDot, 0, Qt::AlignVCenter);
        auto* texts = new QWidget(row);
        auto* textColumn = column(texts, 3);
        textColumn->addWidget(start);
        textColumn->addWidget(service);
        // The one-line form needs room for the start and a readable part of the names.
        texts->setMinimumWidth(std::max(start->sizeHint().width(), 220));
        layout->addWidget(texts, 1);
        layout->addWidget(duration, 0, Qt::AlignVCenter);
        layout->addWidget(spans, 0, Qt::AlignVCenter);
        return row;
    }
    // Here the duration moves up beside the start time, pushed to the far edge by the stretch, and
    // the names and span count each get a line of their own.
    auto* layout = column(row, 6);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(new RunDot, 0, Qt::AlignVCenter);
    top->addWidget(start);
    top->addStretch(1);
    top->addWidget(duration);
    layout->addLayout(top);
    layout->addWidget(service);
    layout->addWidget(spans);
    return row;
}

void RecentRunsPanel::rebuild()
{
    // A click on the fold button can be what called this, so that button must not be destroyed
    // before its signal returns. The lists and pointers are cleared now because they name widgets
    // on their way out.
    ScreenScaffold::removeWidgetsLater(runsColumn_);
    rows_.clear();
    groups_.clear();
    dividers_.clear();
    fold_ = nullptr;
    empty_ = nullptr;

    // Tells a source that answered with nothing from one that could not be reached. Returning here
    // also keeps the lookup of the last visible run below from using index -1.
    if (runs_.empty()) {
        empty_ = wrapped(
            makeText(collectorReachable_ ? QStringLiteral("No completed session roots were returned in this window.")
                                         : QStringLiteral("The local Tempo session source is not reachable."),
                textFont(TextStyle::caption), FerrowindTheme::muted()));
        empty_->setContentsMargins(0, 8, 0, 8);
        runsColumn_->addWidget(empty_);
        return;
    }

    const int visible = visibleCount();
    // This is the last run shown, not the last in the list, so a folded list does not end in a
    // divider of its own.
    const QString lastTrace = QString::fromStdString(runs_[static_cast<std::size_t>(visible - 1)].traceID);
    for (int index = 0; index < visible; ++index) {
        const auto& run = runs_[static_cast<std::size_t>(index)];
        const QString trace = QString::fromStdString(run.traceID);

        // Both forms go into one container, with the one-line form first and the stacked one as
        // the second choice.
        auto* row = new FirstFitContainer;
        row->setObjectName(QStringLiteral("runRow"));
        row->addArrangement(runRow(run, false));
        row->addArrangement(runRow(run, true));
        runsColumn_->addWidget(row);
        rows_.append(row);

        auto* group = new Disclosure(QStringLiteral("Run evidence and investigation"));
        group->header()->setFont(textFont(TextStyle::caption));
        auto* evidence = new QWidget;
        auto* evidenceColumn = column(evidence, 6);
        // Replaces the zero margins set by column() with a gap of 6 between the group's header and
        // its content.
        evidenceColumn->setContentsMargins(0, 6, 0, 0);
        auto* traceLabel = new SelectableLabel(QStringLiteral("Trace ID: ") + TelemetryFormat::oneLine(run.traceID));
        traceLabel->setFont(textFont(TextStyle::caption, std::nullopt, FontDesign::monospaced));
        traceLabel->setWordWrap(true);
        evidenceColumn->addWidget(traceLabel);
        evidenceColumn->addWidget(wrapped(makeText(QStringLiteral("The source supplies timing and span count, but no "
                                                                  "verified task name, project, outcome or per-run "
                                                                  "failure attribution."),
            textFont(TextStyle::caption), FerrowindTheme::muted())));
        auto* copy = new FerrowindButton(QStringLiteral("doc.on.doc"), QStringLiteral("Copy run investigation"));
        copy->setObjectName(QStringLiteral("copyRunInvestigation"));
        copy->setFont(textFont(TextStyle::caption));
        // The index is captured by value and refers to runs_, not to the widgets.
        // copyInvestigation() checks it against the visible count again at the click.
        connect(copy, &QAbstractButton::clicked, this, [this, index] { copyInvestigation(index); });
        evidenceColumn->addWidget(copy, 0, Qt::AlignLeading);
        group->setContent(evidence);
        // The group is restored before the connection is made, so restoring does not write to the
        // state. The trace ID is the key, not the row's position, so the right groups reopen after
        // a fold change.
        group->setExpanded(state_->openRuns.contains(trace));
        connect(group, &Disclosure::expandedChanged, this, [this, trace](bool open) {
            if (open)
                state_->openRuns.insert(trace);
            else
                state_->openRuns.remove(trace);
        });
        runsColumn_->addWidget(group);
        groups_.append(group);

        // With traces A, B and C visible, dividers follow A and B but not C. The test compares
        // trace IDs, not positions.
        if (trace != lastTrace) {
            auto* divider = ScreenScaffold::divider();
            runsColumn_->addWidget(divider);
            dividers_.append(divider);
        }
    }

    const int count = static_cast<int>(runs_.size());
    // Tested against all runs, so the button is also there when the list is unfolded and offers
    // the way back.
    if (count > foldedCount) {
        fold_ = new FerrowindButton(foldTitle(count, state_->runsExpanded));
        fold_->setObjectName(QStringLiteral("runsFold"));
        fold_->setFont(textFont(TextStyle::caption));
        // The state is read at the click, not captured when the button is made. The call replaces
        // this very button through rebuild(), so nothing should use it afterwards.
        connect(fold_, &QAbstractButton::clicked, this, [this] { setExpanded(!state_->runsExpanded); });
        runsColumn_->addWidget(fold_, 0, Qt::AlignLeading);
    }
}

} // namespace Ferrowind

#include "moc_RecentRunsPanel.cpp"
