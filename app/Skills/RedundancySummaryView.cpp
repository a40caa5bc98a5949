/*
 * Shows six figures of the redundancy summary, either as cards in an adaptive grid or as one
 * compact line of facts. The widgets are built once from an absent summary, so they start at zero,
 * and later updates replace only the value texts. card() and fact() append each value label to
 * values_ in the order figures() returns, and setSummary() pairs the two lists by index, so that
 * order has to stay the same between calls.
 */
#include "app/Skills/RedundancySummaryView.h"

#include "app/Shell/AdaptiveGridLayout.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/Panel.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"

#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

namespace Ferrowind {

// The form is chosen here for the widget's whole life; changing between compact and cards takes a
// new widget.
RedundancySummaryView::RedundancySummaryView(bool compact, QWidget* parent)
    : QWidget(parent)
    , compact_(compact)
{
    setObjectName(compact ? QStringLiteral("compactSummary") : QStringLiteral("summaryCards"));
    const QList<Figure> shown = figures(std::nullopt);
    if (compact_) {
        // Six columns always: the facts stay on one line.
        auto* grid = new QGridLayout(this);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(8);
        grid->setVerticalSpacing(8);
        // Equal stretch shares spare width evenly. Six columns of at least 70 pixels with five
        // gaps of 8 make the line at least 460 pixels wide.
        for (int index = 0; index < shown.size(); ++index) {
            grid->addWidget(fact(shown[index]), 0, index);
            grid->setColumnMinimumWidth(index, 70);
            grid->setColumnStretch(index, 1);
        }
    } else {
        auto* grid = new AdaptiveGridLayout(145, QWIDGETSIZE_MAX, 10, 10, this);
        grid->setContentsMargins(0, 0, 0, 0);
        for (int index = 0; index < shown.size(); ++index)
            grid->addWidget(card(shown[index]));
    }
}

// An absent summary puts the figures back to zero rather than leaving old numbers on screen.
// Labels, details and colors are not touched, so a change to those in figures() for a given
// summary would not show here.
void RedundancySummaryView::setSummary(const std::optional<ContextCore::SkillRedundancySummary>& summary)
{
    const QList<Figure> shown = figures(summary);
    for (int index = 0; index < shown.size() && index < values_.size(); ++index)
        values_[index]->setText(shown[index].value);
}

QWidget* RedundancySummaryView::card(const Figure& figure)
{
    auto* panel = new Panel(18, this);
    panel->setObjectName(QStringLiteral("summaryCard"));
    QVBoxLayout* column = panel->contentLayout();
    column->setAlignment(Qt::AlignLeft);
    column->setSpacing(4);
    auto* value
        = makeText(figure.value, textFont(TextStyle::title3, QFont::Bold, FontDesign::monospaced), figure.color, panel);
    // Registers the label for setSummary(), so a card must be made exactly once per figure and in
    // order.
    values_.push_back(value);
    column->addWidget(value);
    auto* label = makeText(
        figure.label, textFont(TextStyle::caption, QFont::DemiBold), FerrowindTheme::palette().foreground, panel);
    // A card at its narrowest is narrower than "Reviewable duplicate bytes": wrapped, never cut.
    label->setWordWrap(true);
    column->addWidget(label);
    auto* detail = makeText(figure.detail, textFont(TextStyle::caption2), FerrowindTheme::muted(), panel);
    detail->setWordWrap(true);
    column->addWidget(detail);
    return panel;
}

// The compact counterpart of card(): it uses the short label, leaves out the detail text and
// registers its value label in the same way.
QWidget* RedundancySummaryView::fact(const Figure& figure)
{
    auto* holder = new QWidget(this);
    holder->setObjectName(QStringLiteral("compactFact"));
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* value = makeText(
        figure.value, textFont(TextStyle::subheadline, QFont::Bold, FontDesign::monospaced), figure.color, holder);
    values_.push_back(value);
    column->addWidget(value);
    auto* label = makeText(figure.compactLabel, textFont(TextStyle::caption2), FerrowindTheme::muted(), holder);
    // One line, cut rather than wrapped: a narrow column must not push the facts apart.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setMinimumWidth(0);
    column->addWidget(label);
    return holder;
}

// The one source of order, texts and colors for both forms. Each entry is filled by position:
// value, label, detail, compact label, color. Four of these are strings, so swapping two of them
// still compiles and shows the wrong text.
QList<RedundancySummaryView::Figure> RedundancySummaryView::figures(
    const std::optional<ContextCore::SkillRedundancySummary>& summary)
{
    const QLocale locale;
    // Formats with the default locale, so 1234 reads 1,234 in US English.
    const auto count = [&](int value) { return locale.toString(value); };
    // Guards every access below, since the arrow operator on an empty optional is undefined
    // behavior.
    const bool has = summary.has_value();
    return {
        {count(has ? summary->reviewCount() : 0), QStringLiteral("Candidates"),
            QStringLiteral("Review, never auto-delete"), QStringLiteral("Candidates"), FerrowindTheme::mint()},
        {count(has ? summary->exactCopyCount() : 0), QStringLiteral("Exact groups"), QStringLiteral("Byte-identical"),
            QStringLiteral("Exact"), FerrowindTheme::blue()},
        {count(has ? summary->versionDriftCount() : 0), QStringLiteral("Version drift"),
            QStringLiteral("Same name, changed body"), QStringLiteral("Drift"), FerrowindTheme::amber()},
        {count(has ? summary->semanticOverlapCount() : 0), QStringLiteral("Purpose overlap"),
            QStringLiteral("Heuristic, medium confidence"), QStringLiteral("Overlap"), FerrowindTheme::coral()},
        {count(has ? summary->managedCacheOnlyCount() : 0), QStringLiteral("Managed cache"),
            QStringLiteral("Separated from review"), QStringLiteral("Cache only"), FerrowindTheme::muted()},
        {fileSizeText(has ? summary->estimatedDuplicateBytes() : 0), QStringLiteral("Reviewable duplicate bytes"),
            QStringLiteral("Excludes cache-only groups"), QStringLiteral("Reviewable bytes"),
            FerrowindTheme::palette().foreground},
    };
}

} // namespace Ferrowind

#include "moc_RedundancySummaryView.cpp"
