/*
 * Turns the model's telemetry snapshot and selected runtime into the widgets that explain the
 * state of the live connection, and into a text to copy. Whether the collector answered and
 * whether the selected agent's record is connected are judged separately, so a running collector
 * without data for that agent gets its own wording. The widgets show the snapshot as it was when
 * they were built and do not follow later changes; the caller builds them again. The button
 * handlers, by contrast, read or change the model at the moment of the click, so the model must
 * outlive the widgets.
 */
#include "app/Telemetry/TelemetryConnection.h"

#include "app/Core/FerrowindModel.h"
#include "app/Shell/Badges.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/Panel.h"
#include "app/Shell/SelectableLabel.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/SymbolIcon.h"
#include "app/Shell/TextStyle.h"
#include "app/Telemetry/TelemetryFormat.h"

#include "QuillonUI/Components/QNDisplay.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Ferrowind::TelemetryConnection {

namespace {

// Returns the label it was given, so a makeText call can be wrapped in place as an argument to
// addWidget.
QLabel* wrapped(QLabel* label)
{
    label->setWordWrap(true);
    return label;
}

// The checklist text is put together on each click rather than here, so it describes the snapshot
// and runtime current at that moment. The lambda holds the model by reference; with the button as
// context object, the connection ends when the button is destroyed.
FerrowindButton* checklistButton(FerrowindModel& model)
{
    auto* button = new FerrowindButton(QStringLiteral("doc.on.doc"), QStringLiteral("copy connection checklist"));
    button->setObjectName(QStringLiteral("copyConnectionChecklist"));
    button->setAccessibleName(QStringLiteral("Copy connection checklist"));
    QObject::connect(button, &QAbstractButton::clicked, button, [&model] { copyConnectionChecklist(model); });
    return button;
}

} // namespace

// Sorts the snapshot into three cases. With the collector reachable and the agent connected, the
// panel has a mint check mark and a measured badge; reachable without agent data, or not reachable
// at all, both give an amber triangle and an unavailable badge, and only the texts tell these two
// apart.
QWidget* connectionStatus(FerrowindModel& model)
{
    const auto& snapshot = model.telemetry().telemetry();
    const auto runtime = model.navigation().selectedTelemetryRuntime();
    const bool reachable = snapshot.collectorReachable;
    const bool verified = TelemetryFormat::verified(snapshot, runtime);
    // These two split the reachable case; with the collector unreachable both are false. An agent
    // still marked connected in an unreachable snapshot therefore does not count as good.
    const bool missing = reachable && !verified;
    const bool good = reachable && verified;

    auto* panel = new Panel(14);
    panel->setObjectName(QStringLiteral("connectionStatus"));
    // An empty alignment lets the content layout fill the panel, so the stretch given to the texts
    // below has the full width to work with.
    panel->contentLayout()->setAlignment(Qt::Alignment());
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(
        new SymbolView(good ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("exclamationmark.triangle.fill"),
            good ? FerrowindTheme::mint() : FerrowindTheme::amber(), pixelSize(TextStyle::title3)),
        0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    QString title;
    QString detail;
    // The missing case has to be tested first: the next branch checks only reachability and relies
    // on the agent being verified by then. The check time appears only in that second case.
    if (missing) {
        title = QStringLiteral("Collector reachable · ") + fromUtf8(ContextCore::toString(runtime))
            + QStringLiteral(" data unavailable");
        detail = QStringLiteral("The collector responded, but this agent has no verified data. Other agents may have "
                                "different coverage.");
    } else if (reachable) {
        title = QStringLiteral("Local OTEL source reachable");
        detail = QStringLiteral("Last checked ") + TelemetryFormat::abbreviatedShort(snapshot.generatedAt)
            + QStringLiteral(". Codex and Claude evidence may still differ.");
    } else {
        title = QStringLiteral("Local OTEL source unavailable");
        detail = QStringLiteral("Ferrowind cannot reach its read-only local telemetry endpoint at ")
            + TelemetryFormat::endpointHost()
            + QStringLiteral(". Start or repair the local stack, then check again. No activity is inferred from this "
                             "outage.");
    }
    auto* titleLabel = wrapped(
        makeText(title, textFont(TextStyle::subheadline, QFont::DemiBold), panel->palette().windowText().color()));
    titleLabel->setObjectName(QStringLiteral("connectionTitle"));
    texts->addWidget(titleLabel);
    auto* detailLabel = wrapped(makeText(detail, textFont(TextStyle::caption), FerrowindTheme::muted()));
    detailLabel->setObjectName(QStringLiteral("connectionDetail"));
    texts->addWidget(detailLabel);
    // Only an outage shows a note, and only the first one. The emptiness test has to come before
    // front(), which is undefined on an empty container.
    if (!reachable && !snapshot.notes.empty()) {
        auto* note = new SelectableLabel(fromUtf8(snapshot.notes.front()));
        note->setObjectName(QStringLiteral("connectionNote"));
        note->setFont(textFont(TextStyle::caption2, std::nullopt, FontDesign::monospaced));
        setTextColor(note, FerrowindTheme::amber());
        note->setWordWrap(true);
        texts->addWidget(note);
    }
    // The texts take all the spare width, which keeps the icon at the leading edge and the badge
    // at the trailing one.
    row->addLayout(texts, 1);
    // Uses the same flag as the icon, so the two cannot disagree.
    row->addWidget(
        new EvidenceBadge(good ? ContextCore::EvidenceQuality::measured : ContextCore::EvidenceQuality::unavailable), 0,
        Qt::AlignTop);
    panel->contentLayout()->addLayout(row);
    return panel;
}

// Appends to the column without clearing it. The wording states that the collector is running, so
// call it only for a reachable snapshot in which Claude is not verified;
// TelemetryView::rebuildLiveSignals checks both before it calls.
void addMissingClaude(FerrowindModel& model, QVBoxLayout* column)
{
    // Created without a parent; adding it to the column further down hands it to the widget that
    // owns that layout.
    auto* label = new QWidget;
    label->setObjectName(QStringLiteral("missingClaude"));
    auto* labelRow = new QHBoxLayout(label);
    labelRow->setContentsMargins(0, 0, 0, 0);
    labelRow->setSpacing(6);
    labelRow->addWidget(
        new SymbolView(QStringLiteral("waveform.path.ecg"), FerrowindTheme::amber(), pixelSize(TextStyle::headline)));
    labelRow->addWidget(makeText(
        QStringLiteral("Claude telemetry unavailable"), textFont(TextStyle::headline), FerrowindTheme::amber()));
    // The stretch takes the rest of the row, so icon and text stay together at the leading edge.
    labelRow->addStretch(1);
    column->addWidget(label);
    column->addWidget(wrapped(makeText(QStringLiteral("The local collector is running, but no verified Claude Code "
                                                      "OTLP metrics were returned. This is missing coverage, not zero "
                                                      "usage."),
        textFont(TextStyle::subheadline), label->palette().windowText().color())));
    column->addWidget(wrapped(makeText(QStringLiteral("Check that Claude Code exports OTLP metrics to this collector, "
                                                      "then use Check telemetry above. Local Claude history remains "
                                                      "available separately on Usage."),
        textFont(TextStyle::caption), FerrowindTheme::muted())));
    column->addWidget(checklistButton(model), 0, Qt::AlignLeading);
    auto* usage = new FerrowindButton(QStringLiteral("chart.bar.xaxis"), QStringLiteral("open usage history"));
    usage->setObjectName(QStringLiteral("openUsageHistory"));
    usage->setAccessibleName(QStringLiteral("Open Usage history"));
    usage->setFont(textFont(TextStyle::caption));
    // The service is set before the section is shown, so the overview already has Claude selected
    // when it appears.
    QObject::connect(usage, &QAbstractButton::clicked, usage, [&model] {
        model.usage().setUsageService(ContextCore::UsageService::claude);
        model.navigation().show(AppSection::overview);
    });
    column->addWidget(usage, 0, Qt::AlignLeading);
}

// Covers what the dashboard and the missing-Claude panel leave over: an unreachable collector for
// either runtime, or a reachable one without verified Codex data. The text therefore names neither
// the agent nor the cause; the status panel above it does that.
void addNoActivity(FerrowindModel& model, QVBoxLayout* column)
{
    auto* display = new QuillonUI::QNDisplay(QStringLiteral("activity is not available yet"), std::nullopt, 13);
    display->setObjectName(QStringLiteral("noActivity"));
    display->setAccessibleName(QStringLiteral("Activity is not available yet"));
    column->addWidget(display);
    column->addWidget(wrapped(makeText(QStringLiteral("Connect the selected agent to the local collector, run a task, "
                                                      "then check again. Missing telemetry does not mean the agent is "
                                                      "idle."),
        textFont(TextStyle::callout), FerrowindTheme::muted())));
    column->addWidget(checklistButton(model), 0, Qt::AlignLeading);
    auto* recorded = new FerrowindButton(QStringLiteral("open recorded usage"));
    recorded->setObjectName(QStringLiteral("openRecordedUsage"));
    recorded->setAccessibleName(QStringLiteral("Open recorded usage"));
    // Unlike the button of the missing-Claude panel, this one leaves the usage service as the user
    // last set it, because the panel can stand for either runtime.
    QObject::connect(
        recorded, &QAbstractButton::clicked, recorded, [&model] { model.navigation().show(AppSection::overview); });
    column->addWidget(recorded, 0, Qt::AlignLeading);
}

// Reads snapshot and runtime on each call and replaces whatever the clipboard held. Changes
// nothing in the model, so a const reference is enough.
void copyConnectionChecklist(const FerrowindModel& model)
{
    QGuiApplication::clipboard()->setText(TelemetryFormat::connectionChecklist(
        model.telemetry().telemetry(), model.navigation().selectedTelemetryRuntime()));
}

} // namespace Ferrowind::TelemetryConnection
