/*
 * Builds the summary card above the skills ledger for one agent: filter chips with counts, a
 * review button, facts about sharing between agents and a short legend. The constructor creates
 * everything in one pass from the values it is given, and the small helpers each return one
 * finished piece. A click changes nothing in the card itself; it only hands a filter to the
 * selectFilter_ callback. Summary and sharing data are optional: without a summary the counts show
 * a dash, and without sharing data that section is left out. Compact mode tightens the spacing and
 * drops the explanatory texts.
 */
#include "app/Skills/SkillsGovernanceView.h"

#include "app/Shell/AdaptiveGridLayout.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/FirstFitContainer.h"
#include "app/Shell/ScreenScaffold.h"
#include "app/Shell/ShellAccessibility.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/SymbolIcon.h"
#include "app/Shell/TextStyle.h"
#include "app/Skills/SkillsLedgerLayout.h"
#include "app/Skills/TintedSurface.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Ferrowind {

using ContextCore::AgentRuntime;
using ContextCore::SkillGovernanceSummary;
using ContextCore::SkillSharingSummary;

namespace {

// A selected button gets 0.13 and 0.55 where an unselected one gets 0.05 and 0.16. The colour and
// the last argument stay the same, so selection changes how strong the tint is and not which hue
// it has.
Tint chipTint(const QColor& color, bool selected)
{
    return Tint::of(color, selected ? 0.13 : 0.05, selected ? 0.55 : 0.16, 9);
}

} // namespace

// Lists the filters in the order in which the constructor creates the chips. The two are written
// out separately, so a chip added or moved there needs the same change here. The review filter is
// absent because it has a button of its own.
QList<SkillFilter> SkillsGovernanceView::chipFilters()
{
    return {SkillFilter::automatic, SkillFilter::manual, SkillFilter::notExposed};
}

// Keeps "not known" apart from "none": a missing value gives a dash, while a value of 0 gives "0".
// Larger numbers follow the locale, so 1234 reads "1,234" in US English.
QString SkillsGovernanceView::countText(std::optional<int> value, const QLocale& locale)
{
    return value ? locale.toString(*value) : QStringLiteral("—");
}

// The title is lower-cased to fit inside the sentence: "Manual only" becomes "Filter the ledger to
// manual only skills for", followed by the agent's name.
QString SkillsGovernanceView::chipHelp(const QString& title, AgentRuntime runtime)
{
    return QStringLiteral("Filter the ledger to ") + title.toLower() + QStringLiteral(" skills for ")
        + SkillsLedgerLayout::agentName(runtime) + QStringLiteral(".");
}

// The members set in the initializer list must be in place before the body runs, because metric
// reads runtime_, selectedFilter_ and compact_ for each chip. The selectFilter parameter has been
// moved from, so the click handlers use the member instead. Sections are added to the column from
// top to bottom, and that order is the order on screen.
SkillsGovernanceView::SkillsGovernanceView(AgentRuntime runtime, std::optional<SkillGovernanceSummary> summary,
    std::optional<SkillSharingSummary> sharing, SkillFilter selectedFilter, SelectFilter selectFilter, bool compact,
    QWidget* parent)
    : Panel(compact ? 12 : 18, parent)
    , runtime_(runtime)
    , selectedFilter_(selectedFilter)
    , selectFilter_(std::move(selectFilter))
    , compact_(compact)
{
    setObjectName(QStringLiteral("skillsGovernance"));
    // The card aligns its content to the top at the content's size hint, and Qt then never gives it
    // more than that hint even when wrapped or stacked lines need more: fill the card instead.
    contentLayout()->setAlignment(Qt::AlignLeft);
    const QString agent = SkillsLedgerLayout::agentName(runtime);
    QVBoxLayout* column = contentLayout();
    column->setSpacing(compact ? 10 : 16);

    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    auto* title = makeText(QStringLiteral("How %1 can use skills").arg(agent), textFont(TextStyle::headline),
        FerrowindTheme::palette().foreground, this);
    title->setObjectName(QStringLiteral("governanceTitle"));
    titles->addWidget(title);
    if (!compact) {
        explanation_ = makeText(QStringLiteral("Installed is not the same as invocable. These counts use the "
                                               "selected agent’s effective exposure and policy."),
            textFont(TextStyle::caption), FerrowindTheme::muted(), this);
        explanation_->setWordWrap(true);
        titles->addWidget(explanation_);
    }
    header->addLayout(titles, 1);
    // Without a summary there is no total to compare with, so the "exposed" text is left out
    // altogether. The chips below stay visible and show dashes.
    if (summary) {
        const QLocale locale;
        exposed_ = makeText(locale.toString(summary->exposedCount) + QStringLiteral(" of ")
                + locale.toString(summary->totalCount) + QStringLiteral(" exposed"),
            textFont(TextStyle::caption, std::nullopt, FontDesign::monospaced), FerrowindTheme::muted(), this);
        exposed_->setObjectName(QStringLiteral("exposedCount"));
        header->addWidget(exposed_, 0, Qt::AlignTop);
    }
    column->addLayout(header);

    // Metric chips.
    auto* grid = new QWidget(this);
    grid->setObjectName(QStringLiteral("metricGrid"));
    // The first argument is the column width to aim for, 150 in compact mode and 190 otherwise, so
    // the compact card can keep chips side by side in less space.
    auto* gridLayout = new AdaptiveGridLayout(compact ? 150 : 190, QWIDGETSIZE_MAX, 10, 10, grid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    // Takes a pointer to one of the summary's count fields, so the check for a missing summary is
    // written once for all four counts. With a reviewCount of 3 the button below reads "3 need
    // review"; with no summary it reads "— need review".
    const auto count = [&](int SkillGovernanceSummary::*field) -> std::optional<int> {
        return summary ? std::optional<int>((*summary).*field) : std::nullopt;
    };
    // The calls run in the order of chipFilters, and metric appends each chip to chips_ in turn.
    // Only this chip's note depends on the summary; the other two notes are fixed for the agent.
    gridLayout->addWidget(
        metric(SkillFilter::automatic, QStringLiteral("Automatic"), count(&SkillGovernanceSummary::automaticCount),
            summary ? QLocale().toString(summary->defaultAutomaticCount) + QStringLiteral(" rely on defaults")
                    : QStringLiteral("Waiting for inventory"),
            FerrowindTheme::mint()));
    gridLayout->addWidget(
        metric(SkillFilter::manual, QStringLiteral("Manual only"), count(&SkillGovernanceSummary::manualOnlyCount),
            QStringLiteral("You invoke these directly"), FerrowindTheme::amber()));
    gridLayout->addWidget(metric(SkillFilter::notExposed, QStringLiteral("Cannot discover"),
        count(&SkillGovernanceSummary::notExposedCount), agent + QStringLiteral(" cannot discover these"),
        FerrowindTheme::muted()));
    column->addWidget(grid);

    // Review button.
    const bool reviewSelected = selectedFilter == SkillFilter::review;
    // This button is built by hand and not through metric, so it is not part of chips_. Its count
    // overlaps the other three, and adding all four together would count some skills twice.
    review_ = new TintedButton(chipTint(FerrowindTheme::coral(), reviewSelected), this);
    review_->setObjectName(QStringLiteral("reviewButton"));
    review_->setToolTip(QStringLiteral("Filter to skills with default-policy or definition conflicts; this count "
                                       "overlaps the invocation statuses."));
    QHBoxLayout* reviewRow = review_->row();
    reviewRow->setContentsMargins(11, 11, 11, 11);
    reviewRow->setSpacing(10);
    reviewRow->addWidget(new SymbolView(QStringLiteral("exclamationmark.magnifyingglass"), FerrowindTheme::coral(),
        pixelSize(TextStyle::body), review_));
    // The same text serves as the visible label and as the accessible name, so a screen reader
    // announces exactly what is shown.
    const QString reviewCount = countText(count(&SkillGovernanceSummary::reviewCount)) + QStringLiteral(" need review");
    auto* reviewTitle = makeText(
        reviewCount, textFont(TextStyle::subheadline, QFont::DemiBold), FerrowindTheme::palette().foreground, review_);
    reviewTitle->setObjectName(QStringLiteral("reviewCount"));
    reviewRow->addWidget(reviewTitle);
    auto* reviewNote = makeText(QStringLiteral("Cross-cutting: these also appear in the invocation counts above."),
        textFont(TextStyle::caption), FerrowindTheme::muted(), review_);
    reviewNote->setWordWrap(true);
    reviewRow->addWidget(reviewNote, 1);
    reviewRow->addWidget(
        new SymbolView(QStringLiteral("arrow.right"), FerrowindTheme::coral(), pixelSize(TextStyle::body), review_));
    review_->setAccessibleName(reviewCount);
    ShellAccessibility::setSelected(review_, reviewSelected);
    // An empty callback is allowed, and the click then has no effect. The test happens at click
    // time, on the member.
    connect(review_, &QAbstractButton::clicked, this, [this] {
        if (selectFilter_)
            selectFilter_(SkillFilter::review);
    });
    column->addWidget(review_);

    column->addWidget(ScreenScaffold::divider(this));

    // Sharing facts.
    if (sharing) {
        // Each entry holds a title, a value and a warning flag. All four tuples must have the same
        // type, or std::array cannot deduce its element type. Only the conflict count can warn,
        // and only above 0, so a card without conflicts shows no amber here.
        const std::array facts {
            std::tuple {QStringLiteral("All five agents"), sharing->everyRuntimeCount, false},
            std::tuple {QStringLiteral("Several agents"), sharing->multipleRuntimeCount, false},
            std::tuple {QStringLiteral("One agent only"), sharing->singleRuntimeCount, false},
            std::tuple {QStringLiteral("Definition conflicts"), sharing->definitionConflictCount,
                sharing->definitionConflictCount > 0},
        };
        // Holds the facts side by side as the first arrangement and in a column as the second, for
        // cards too narrow for the row.
        sharing_ = new FirstFitContainer(this);
        sharing_->setObjectName(QStringLiteral("sharingFacts"));
        auto* wide = new QWidget;
        auto* wideRow = new QHBoxLayout(wide);
        wideRow->setContentsMargins(0, 0, 0, 0);
        wideRow->setSpacing(18);
        auto* narrow = new QWidget;
        auto* narrowColumn = new QVBoxLayout(narrow);
        narrowColumn->setContentsMargins(0, 0, 0, 0);
        narrowColumn->setSpacing(8);
        // A widget can have only one parent, so every fact is made twice, once for each
        // arrangement. Both copies take their values from the same array and cannot disagree.
        for (const auto& [factTitle, value, warning] : facts) {
            wideRow->addWidget(sharingFact(factTitle, value, warning, wide));
            narrowColumn->addWidget(sharingFact(factTitle, value, warning, narrow), 0, Qt::AlignLeft);
        }
        // Collects the spare width at the end, so the facts stay together at the left instead of
        // spreading over the card.
        wideRow->addStretch(1);
        sharing_->addArrangement(wide);
        sharing_->addArrangement(narrow);
        column->addWidget(sharing_);
    }

    // Guide.
    if (!compact) {
        // The legend explains the four invocation statuses, including "Model only", which has no
        // chip above. Compact mode leaves it out.
        guide_ = new QWidget(this);
        guide_->setObjectName(QStringLiteral("governanceGuide"));
        auto* guideGrid = new QGridLayout(guide_);
        guideGrid->setContentsMargins(0, 0, 0, 0);
        guideGrid->setHorizontalSpacing(14);
        guideGrid->setVerticalSpacing(10);
        const std::array items {
            std::tuple {QStringLiteral("Automatic"), QStringLiteral("The model may load it"), FerrowindTheme::mint()},
            std::tuple {
                QStringLiteral("Manual only"), QStringLiteral("Use the shown invocation"), FerrowindTheme::amber()},
            std::tuple {
                QStringLiteral("Model only"), QStringLiteral("No direct user invocation"), FerrowindTheme::blue()},
            std::tuple {
                QStringLiteral("Cannot discover"), QStringLiteral("The agent cannot see it"), FerrowindTheme::muted()},
        };
        int index = 0;
        for (const auto& [itemTitle, detail, color] : items) {
            QWidget* item = guideItem(itemTitle, detail, color);
            // With four items of at least 110 and three gaps of 14, the legend needs a width of 4
            // × 110 + 3 × 14 = 482 pixels. Equal stretch on every column shares out whatever lies
            // beyond that evenly.
            item->setMinimumWidth(110);
            guideGrid->addWidget(item, 0, index);
            guideGrid->setColumnStretch(index, 1);
            ++index;
        }
        column->addWidget(guide_);
    }
}

// Builds one filter chip and also records it in chips_, so calling this has a lasting effect
// beyond the returned widget, and the order of calls is the order of that list. A missing value is
// shown as a dash, and the chip can still be clicked.
TintedButton* SkillsGovernanceView::metric(
    SkillFilter filter, const QString& title, std::optional<int> value, const QString& detail, const QColor& color)
{
    const bool selected = selectedFilter_ == filter;
    auto* chip = new TintedButton(chipTint(color, selected), this);
    chip->setObjectName(QStringLiteral("chip"));
    chip->setToolTip(chipHelp(title, runtime_));
    // Title and count are joined, as in "Manual only, 12", because the button's text sits in child
    // labels and not in the button itself.
    chip->setAccessibleName(title + QStringLiteral(", ") + countText(value));
    ShellAccessibility::setSelected(chip, selected);
    const int padding = compact_ ? 8 : 12;
    chip->row()->setContentsMargins(padding, padding, padding, padding);
    auto* stack = new QVBoxLayout;
    stack->setSpacing(compact_ ? 3 : 6);
    auto* valueRow = new QHBoxLayout;
    auto* valueLabel = makeText(
        countText(value), systemFont(compact_ ? 18 : 24, QFont::DemiBold), FerrowindTheme::palette().foreground, chip);
    valueLabel->setObjectName(QStringLiteral("chipValue"));
    valueRow->addWidget(valueLabel);
    valueRow->addStretch(1);
    // The symbol marks the active filter by shape as well, so the selection does not rest on a
    // difference in tint alone. It sits at the right end of the value row, behind the stretch.
    if (selected) {
        auto* mark = new SymbolView(
            QStringLiteral("line.3.horizontal.decrease.circle.fill"), color, pixelSize(TextStyle::body), chip);
        mark->setObjectName(QStringLiteral("chipSelected"));
        valueRow->addWidget(mark);
    }
    stack->addLayout(valueRow);
    auto* titleLabel
        = makeText(title, textFont(compact_ ? TextStyle::caption : TextStyle::subheadline, QFont::DemiBold),
            FerrowindTheme::palette().foreground, chip);
    titleLabel->setObjectName(QStringLiteral("chipTitle"));
    stack->addWidget(titleLabel);
    // In compact mode the detail text is ignored, so nothing a user must know should be stated
    // only there.
    if (!compact_) {
        auto* detailLabel = makeText(detail, textFont(TextStyle::caption2), FerrowindTheme::muted(), chip);
        detailLabel->setObjectName(QStringLiteral("chipDetail"));
        stack->addWidget(detailLabel);
    }
    chip->row()->addLayout(stack, 1);
    // Stored as an int so that code holding only the widget can tell which filter the chip stands
    // for.
    chip->setProperty("filter", static_cast<int>(filter));
    // The filter is captured by value, since the parameter is gone by the time of a click.
    connect(chip, &QAbstractButton::clicked, this, [this, filter] {
        if (selectFilter_)
            selectFilter_(filter);
    });
    chips_.push_back(chip);
    return chip;
}

// Shows the number before its title, in amber for a warning and in mint otherwise. The parent is
// passed in because the constructor makes one copy for the wide row and one for the narrow column.
QWidget* SkillsGovernanceView::sharingFact(const QString& title, int value, bool warning, QWidget* parent)
{
    auto* fact = new QWidget(parent);
    fact->setObjectName(QStringLiteral("sharingFact"));
    auto* row = new QHBoxLayout(fact);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* valueLabel
        = makeText(QLocale().toString(value), textFont(TextStyle::caption, QFont::DemiBold, FontDesign::standard),
            warning ? FerrowindTheme::amber() : FerrowindTheme::mint(), fact);
    valueLabel->setObjectName(QStringLiteral("factValue"));
    row->addWidget(valueLabel);
    row->addWidget(makeText(title, textFont(TextStyle::caption), FerrowindTheme::muted(), fact));
    return fact;
}

// The item has no parent when it is returned; adding it to the legend's grid gives it one.
QWidget* SkillsGovernanceView::guideItem(const QString& title, const QString& detail, const QColor& color)
{
    auto* item = new QWidget;
    auto* row = new QHBoxLayout(item);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(7);
    row->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    auto* dot = new TintedSurface(Tint {color, Qt::transparent, 3}, item);
    dot->setFixedSize(6, 6);
    auto* dotColumn = new QVBoxLayout;
    // The top margin of 5 lowers the 6 pixel dot so that its centre lies 8 pixels below the item's
    // top, beside the title and not above it. The stretch after the dot holds it there when the
    // texts are taller.
    dotColumn->setContentsMargins(0, 5, 0, 0);
    dotColumn->addWidget(dot);
    dotColumn->addStretch(1);
    row->addLayout(dotColumn);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(
        makeText(title, textFont(TextStyle::caption, QFont::DemiBold), FerrowindTheme::palette().foreground, item));
    texts->addWidget(makeText(detail, textFont(TextStyle::caption2), FerrowindTheme::muted(), item));
    // Keeps title and detail together at the top when the grid row is taller than this item's
    // texts.
    texts->addStretch(1);
    row->addLayout(texts, 1);
    return item;
}

} // namespace Ferrowind

#include "moc_SkillsGovernanceView.cpp"
