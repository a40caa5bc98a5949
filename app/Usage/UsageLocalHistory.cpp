/*
 * Builds two widget trees from the model's current usage state: the card with the headline
 * figures, and the list of lines about where those figures come from. A slice with observations
 * leads to figures, facts and at most one pricing warning; otherwise the card shows a single
 * sentence chosen by emptyMessage. Badge and figures both rest on hasData, so they agree on
 * whether there is anything to show. Nothing here listens to the model, so a widget keeps the
 * state it was built with and has to be built again after a change. Only the refresh button acts
 * on the model.
 */
#include "app/Usage/UsageLocalHistory.h"

#include "app/Core/FerrowindModel.h"
#include "app/Shell/Badges.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/FirstFitContainer.h"
#include "app/Shell/LocalizedFormats.h"
#include "app/Shell/Panel.h"
#include "app/Shell/SelectableLabel.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"
#include "app/Usage/FocusDeskView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Ferrowind {

using ContextCore::EvidenceQuality;
using ContextCore::UsageService;

namespace UsageLocalHistory {

namespace {

// QLabel centres its text vertically by default; the top-left alignment keeps the text at the top
// when a layout gives the label spare height. Wrapping is off unless asked for, so short figures
// stay on one line.
QLabel* text(const QString& value, const QFont& font, const QColor& color, bool wraps = false)
{
    QLabel* label = makeText(value, font, color);
    label->setWordWrap(wraps);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// The tracking is absolute, in pixels added after each letter, and not a percentage: rounded(10,
// 1) spreads the letters by one pixel whatever the font size.
QFont rounded(int size, double tracking)
{
    QFont font = systemFont(size, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

// The given name goes on the outer widget, while the figure inside is called "value" in every
// fact. A lookup therefore has to find the fact first, such as "cacheRead", and then its "value".
// The label is upper-cased here, so callers pass it in normal case.
QWidget* smallFact(const QString& label, const QString& value, const QString& name)
{
    auto* fact = new QWidget;
    fact->setObjectName(name);
    auto* column = new QVBoxLayout(fact);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(text(label.toUpper(), rounded(9, 0.5), FerrowindTheme::muted()));
    QLabel* figure = text(value, textFont(TextStyle::subheadline, QFont::DemiBold), Qt::white);
    figure->setObjectName(QStringLiteral("value"));
    column->addWidget(figure);
    return fact;
}

// The object name is made from the visible label, so "Network" gives "source:Network". Rewording a
// label renames the widget too, and two lines with the same label could not be told apart by name.
QWidget* sourceLine(const QString& label, const QString& value)
{
    auto* line = new QWidget;
    line->setObjectName(QStringLiteral("source:") + label);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    QLabel* name = text(label, textFont(TextStyle::caption, QFont::DemiBold), Qt::white);
    // The fixed width lines the values up across separate rows, which share no grid: each value
    // starts 95 + 12 = 107 pixels from the left edge. The stretch on the value gives it the
    // remaining width.
    name->setFixedWidth(95);
    row->addWidget(name, 0, Qt::AlignTop);
    auto* detail = new SelectableLabel(value);
    detail->setObjectName(QStringLiteral("value"));
    detail->setFont(textFont(TextStyle::caption));
    setTextColor(detail, FerrowindTheme::muted());
    detail->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    row->addWidget(detail, 1, Qt::AlignTop);
    return line;
}

// The switch has no default, so a compiler can warn when a new range is added without a title. The
// empty string after it covers only a value outside the enumerators.
QString rangeTitle(ContextCore::UsageRange range)
{
    switch (range) {
    case ContextCore::UsageRange::week:
        return QStringLiteral("7 days");
    case ContextCore::UsageRange::month:
        return QStringLiteral("30 days");
    case ContextCore::UsageRange::quarter:
        return QStringLiteral("90 days");
    case ContextCore::UsageRange::all:
        return QStringLiteral("All history");
    }
    return {};
}

QWidget* historySource(const UsageModel& usage)
{
    auto* source = new QWidget;
    source->setObjectName(QStringLiteral("historySource"));
    auto* column = new QVBoxLayout(source);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    const auto& report = usage.usageReport();
    // The choice follows the selected service, not the report. For a service other than Devin
    // without a report, the line is just "ccusage " with no version, and the "Updated" line below
    // is left out.
    const QString first = usage.usageService() == UsageService::devin
        ? QStringLiteral("Devin · local session index")
        : QStringLiteral("ccusage ") + (report ? fromUtf8(report->provenance.version) : QString());
    QLabel* line = text(first, textFont(TextStyle::caption2), FerrowindTheme::muted());
    line->setObjectName(QStringLiteral("sourceName"));
    column->addWidget(line);
    if (report) {
        QLabel* updated
            = text(QStringLiteral("Updated ") + FocusDeskView::shortTime(fromUtf8(report->provenance.generatedAt)),
                textFont(TextStyle::caption2), FerrowindTheme::muted());
        updated->setObjectName(QStringLiteral("sourceUpdated"));
        column->addWidget(updated);
    }
    return source;
}

// Label and enabled state are fixed when the button is built. The button is also the context
// object of its connection, so the handler goes away with it; the model is held by reference and
// must outlive the button.
QWidget* refreshHistoryButton(FerrowindModel& model)
{
    const bool loading = model.usage().isUsageLoading();
    auto* button = new FerrowindButton(loading ? QStringLiteral("Reading…") : QStringLiteral("Refresh history"));
    button->setObjectName(QStringLiteral("refreshHistory"));
    button->setEnabled(!loading);
    // Loading is asked for again at the click, because a read may have started since the button
    // was built enabled. Without this check such a click would request a second read on top of the
    // running one.
    QObject::connect(button, &QAbstractButton::clicked, button, [&model] {
        if (!model.usage().isUsageLoading())
            model.usage().refreshUsage(true);
    });
    return button;
}

} // namespace

// The test counts observations, not tokens. A slice with 3 observations and 0 generated tokens is
// data and shows a formatted zero, while a missing slice or one with 0 observations shows the dash
// and a message.
bool hasData(const Slice& slice)
{
    return slice && slice->observations > 0;
}

// An error without a report is not partial, since there are no kept figures for it to qualify.
// With a report, either its stale flag or a current error is enough.
bool isPartial(const UsageModel& usage)
{
    if (usage.usageService() == UsageService::devin)
        return false;
    const auto& report = usage.usageReport();
    return report && (report->stale || usage.usageError().has_value());
}

// Data is tested before partiality, so a stale report with no observations for the current choices
// gives unavailable, not partial.
EvidenceQuality evidence(const UsageModel& usage, const Slice& slice)
{
    if (!hasData(slice))
        return EvidenceQuality::unavailable;
    return isPartial(usage) ? EvidenceQuality::partial : EvidenceQuality::derived;
}

// The order of the checks decides which reason wins when several apply. A running read comes
// first, so that an old error or an empty result isn't shown as the outcome while a new one is on
// its way.
QString emptyMessage(const UsageModel& usage)
{
    const UsageService service = usage.usageService();
    const auto& report = usage.usageReport();
    if (usage.isUsageLoading())
        return QStringLiteral("Reading bounded local usage history…");
    if (service == UsageService::cursor)
        return QStringLiteral(
            "No verified Cursor usage source is connected. Inventory is available elsewhere in the app.");
    // Devin passes this line only when the report has a Devin part whose status is "unavailable";
    // with no report at all it still gets this sentence. Once past it, a report is certain to
    // exist, so the "has not been loaded" answer below can't apply to Devin.
    if (service == UsageService::devin && !(report && report->devin && report->devin->status == "unavailable"))
        return QStringLiteral("No indexed Devin sessions were observed for this range.");
    // The error is tested before the missing report because a failed first read has both, and the
    // error text says more than "has not been loaded".
    if (usage.usageError())
        return *usage.usageError();
    if (!report)
        return QStringLiteral("Local ccusage history has not been loaded.");
    // With any status other than "unavailable" the report itself was readable, so the lack of
    // figures is put down to the chosen service, model and range. The report's own error is used
    // only for an unavailable one.
    if (report->status != "unavailable")
        return QStringLiteral("No local usage was observed for this service, model, and range.");
    if (report->error)
        return fromUtf8(report->error->message);
    return QStringLiteral("Local history is unavailable.");
}

// The cut is made after decoding, so it can't split a UTF-8 sequence. A fingerprint of 64
// characters becomes 25: the first 24 and the ellipsis.
QString sourceID(const std::string& fingerprint)
{
    return fromUtf8(fingerprint).left(24) + QChar(0x2026);
}

// The card is returned without a parent, so the caller takes ownership by putting it in a layout.
// The slice is only read during the call, its figures being turned into text, whereas the refresh
// buttons go on using the model.
QWidget* panel(FerrowindModel& model, const Slice& slice)
{
    const UsageModel& usage = model.usage();
    // This flag guards each later use of slice->, so a new figure has to stay behind it: the slice
    // may be empty.
    const bool data = hasData(slice);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(13);

    auto* header = new QWidget;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->addWidget(
        text(QStringLiteral("LOCAL HISTORY"), rounded(10, 1), FerrowindTheme::muted()), 0, Qt::AlignVCenter);
    headerRow->addStretch(1);
    auto* badge = new EvidenceBadge(evidence(usage, slice));
    badge->setObjectName(QStringLiteral("evidence"));
    headerRow->addWidget(badge, 0, Qt::AlignVCenter);
    column->addWidget(header);

    QFont headlineFont = systemFont(39, QFont::Bold);
    QLabel* headline = text(
        data ? FocusDeskView::formatTokens(slice->generatedTokens) : QStringLiteral("—"), headlineFont, Qt::white);
    headline->setObjectName(QStringLiteral("headline"));
    column->addWidget(headline);
    QLabel* caption = text(QStringLiteral("Generated tokens · ") + rangeTitle(usage.usageRange()).toLower(),
        textFont(TextStyle::subheadline, QFont::DemiBold), Qt::white);
    caption->setObjectName(QStringLiteral("caption"));
    column->addWidget(caption);

    if (data) {
        column->addWidget(text(QStringLiteral("Input + cache creation + output. Cache reads are shown separately."),
            textFont(TextStyle::caption), FerrowindTheme::muted(), true));
        auto* facts = new QWidget;
        auto* factsRow = new QHBoxLayout(facts);
        factsRow->setContentsMargins(0, 0, 0, 0);
        factsRow->setSpacing(18);
        factsRow->addWidget(smallFact(QStringLiteral("Cache read"), FocusDeskView::formatTokens(slice->cacheReadTokens),
            QStringLiteral("cacheRead")));
        // A sum that leaves out unpriced models would look like a full cost, so the word
        // "Incomplete" replaces the dollar amount.
        factsRow->addWidget(smallFact(QStringLiteral("Est. cost"),
            slice->unpriced ? QStringLiteral("Incomplete") : LocalizedFormats::dollars(slice->costUSD),
            QStringLiteral("cost")));
        factsRow->addStretch(1);
        column->addWidget(facts);
        // At most one warning is shown. Unpriced models outrank fallback prices, so a slice with
        // both flags set reports only the incomplete cost.
        QString warning;
        if (slice->unpriced)
            warning = QStringLiteral("Some models are unpriced; cost is incomplete.");
        else if (slice->fallbackPricing)
            warning = QStringLiteral("Some model prices use fallback mapping.");
        if (!warning.isEmpty()) {
            QLabel* line = text(warning, textFont(TextStyle::caption2), FerrowindTheme::amber(), true);
            line->setObjectName(QStringLiteral("pricingWarning"));
            column->addWidget(line);
        }
    } else {
        QLabel* empty = text(emptyMessage(usage), textFont(TextStyle::caption), FerrowindTheme::muted(), true);
        empty->setObjectName(QStringLiteral("emptyMessage"));
        empty->setMinimumHeight(42);
        column->addWidget(empty);
    }

    // The source beside the button when both fit, above it otherwise.
    auto* footer = new FirstFitContainer;
    footer->setObjectName(QStringLiteral("footer"));
    {
        // A widget can have only one parent, so each arrangement gets its own source block and its
        // own button. The names "historySource" and "refreshHistory" therefore occur twice under
        // the footer, and a change to either piece belongs in its helper function, where both
        // copies get it.
        auto* beside = new QWidget;
        auto* row = new QHBoxLayout(beside);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(historySource(usage), 0, Qt::AlignVCenter);
        row->addStretch(1);
        row->addWidget(refreshHistoryButton(model), 0, Qt::AlignVCenter);
        footer->addArrangement(beside);
        auto* above = new QWidget;
        auto* stack = new QVBoxLayout(above);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(8);
        stack->addWidget(historySource(usage), 0, Qt::AlignLeft);
        stack->addWidget(refreshHistoryButton(model), 0, Qt::AlignLeft);
        footer->addArrangement(above);
    }
    column->addWidget(footer);

    auto* card = new Panel(20);
    card->setObjectName(QStringLiteral("localHistoryPanel"));
    card->contentLayout()->addWidget(content);
    return card;
}

// The allowance, OTEL, network and collection lines are added whatever the state of the report;
// "Local report" appears in both branches, with different content.
QWidget* sourceDetails(FerrowindModel& model)
{
    const UsageModel& usage = model.usage();
    auto* details = new QWidget;
    details->setObjectName(QStringLiteral("sourceDetails"));
    auto* column = new QVBoxLayout(details);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(9);
    const auto& report = usage.usageReport();
    if (!report) {
        // Without a report, a usage error takes the place of the report's description. With one,
        // the description stays and the error gets its own "Local warning" line further down.
        column->addWidget(sourceLine(
            QStringLiteral("Local report"), usage.usageError().value_or(QStringLiteral("No ccusage report loaded"))));
    } else {
        const auto& provenance = report->provenance;
        column->addWidget(sourceLine(QStringLiteral("Local report"),
            fromUtf8(provenance.engine) + QStringLiteral(" ") + fromUtf8(provenance.version) + QStringLiteral(" · ")
                + fromUtf8(report->status) + QStringLiteral(" · generated ") + fromUtf8(provenance.generatedAt)));
        // An absent list and an empty one are treated alike: the line is left out, so no label
        // stands beside a blank value. The fingerprint and the unpriced models below follow the
        // same rule.
        if (provenance.detectedAgents && !provenance.detectedAgents->empty()) {
            QStringList agents;
            for (const auto& agent : *provenance.detectedAgents)
                agents.append(displayName(agent));
            column->addWidget(sourceLine(QStringLiteral("Detected agents"), agents.join(QStringLiteral(", "))));
        }
        column->addWidget(sourceLine(QStringLiteral("Sessions"),
            QStringLiteral("Local sessions are separate from daily totals. Project identities come from matching "
                           "agent session reports; Claude reports an encoded slug. Session time buckets use last "
                           "activity and may not reconcile to daily usage.")));
        if (provenance.sourceFingerprint && !provenance.sourceFingerprint->empty())
            column->addWidget(sourceLine(QStringLiteral("Source ID"), sourceID(*provenance.sourceFingerprint)));
        if (usage.usageError())
            column->addWidget(sourceLine(QStringLiteral("Local warning"), *usage.usageError()));
        if (!provenance.unpricedModels.empty()) {
            QStringList models;
            for (const auto& name : provenance.unpricedModels)
                models.append(displayName(name));
            column->addWidget(sourceLine(QStringLiteral("Unpriced models"), models.join(QStringLiteral(", "))));
        }
    }
    // This default stays in two cases: the service has no agent key, or the model holds no quota
    // status for that key. Only when both lookups succeed do source, check time and status replace
    // it.
    QString allowance = QStringLiteral("No live check for the selected service");
    if (const auto key = ContextCore::agentKey(usage.usageService()))
        if (const auto status = model.allowance().quotaStatus(*key))
            allowance = fromUtf8(status->source) + QStringLiteral(" · checked ") + fromUtf8(status->checkedAt)
                + QStringLiteral(" · ") + fromUtf8(status->status);
    column->addWidget(sourceLine(QStringLiteral("Allowance"), allowance));
    // The sentence is fixed except for its last word, which is the collector's reachability when
    // the lines were built.
    column->addWidget(sourceLine(QStringLiteral("OTEL"),
        QStringLiteral("Separate Codex and Claude 24-hour views when supplied by the local collector; Devin has no "
                       "verified live adapter · ")
            + (model.telemetry().telemetry().collectorReachable ? QStringLiteral("reachable")
                                                                : QStringLiteral("unavailable"))));
    column->addWidget(sourceLine(QStringLiteral("Network"),
        QStringLiteral("Logical request events only; transferred internet bytes are not measured")));
    column->addWidget(sourceLine(QStringLiteral("Collection"),
        QStringLiteral("Local history uses bundled offline ccusage. Allowance checks use Codex app-server and Claude "
                       "Code directly, manually or after opt-in.")));
    return details;
}

} // namespace UsageLocalHistory

} // namespace Ferrowind
