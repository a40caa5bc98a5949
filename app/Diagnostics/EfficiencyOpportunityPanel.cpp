/*
 * Shows a titled card of efficiency opportunities, with one row for each visible entry and
 * evidence that can be folded away. The panel keeps its inputs, the expanded ids and the show-all
 * choice in state_, and rebuild() turns them into a new content widget. New opportunities and the
 * fold button change state_ first and then rebuild. A row's evidence toggle works the other way
 * round: the row updates itself, and the panel only records the change for later rebuilds. Copying
 * one brief stays within the row, while copying all goes to the caller's callback.
 */
#include "app/Diagnostics/EfficiencyOpportunityPanel.h"

#include "app/Diagnostics/DiagnosticsWidgets.h"
#include "app/Shell/AdaptiveGridLayout.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/FirstFitContainer.h"
#include "app/Shell/OutlinedRoundedRect.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"

#include "ContextCore/Audits/IssueBriefFormatter.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace Ferrowind {

namespace {

constexpr int cardPadding = 12;
constexpr int gridSpacing = 10;
constexpr int minimumColumnWidth = 300;

QLabel* confidenceBadge(ContextCore::OpportunityConfidence confidence, QWidget* parent)
{
    // High confidence is mint; every other level is amber.
    const QColor color
        = confidence == ContextCore::OpportunityConfidence::high ? FerrowindTheme::mint() : FerrowindTheme::amber();
    QLabel* badge = makeText(fromUtf8(ContextCore::toString(confidence)).toUpper(),
        textFont(TextStyle::caption, QFont::Bold), color, parent);
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return badge;
}

} // namespace

OpportunityRow::OpportunityRow(const ContextCore::EfficiencyOpportunity& opportunity, bool expanded, QWidget* parent)
    : QWidget(parent)
    , opportunity_(opportunity)
    , expanded_(expanded)
{
    using DiagnosticsWidgets::wrappedText;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(cardPadding, cardPadding, cardPadding, cardPadding);
    column->setSpacing(6);

    const QString title = displayName(opportunity.title);
    const QFont titleFont = textFont(TextStyle::body, QFont::DemiBold);
    // The heading is built in two arrangements, one line first and stacked second. Title and badge
    // are created for each, because a widget can have only one parent. In the first a stretch
    // pushes the badge to the right; in the second the title wraps and the badge sits under it.
    auto* heading = new FirstFitContainer(this);
    auto* oneLine = new QWidget;
    auto* oneLineLayout = new QHBoxLayout(oneLine);
    oneLineLayout->setContentsMargins(0, 0, 0, 0);
    oneLineLayout->addWidget(
        makeText(title, titleFont, FerrowindTheme::palette().foreground, oneLine), 0, Qt::AlignBaseline);
    oneLineLayout->addStretch(1);
    oneLineLayout->addWidget(confidenceBadge(opportunity.confidence, oneLine), 0, Qt::AlignBaseline);
    heading->addArrangement(oneLine);
    auto* stacked = new QWidget;
    auto* stackedLayout = new QVBoxLayout(stacked);
    stackedLayout->setContentsMargins(0, 0, 0, 0);
    stackedLayout->setSpacing(3);
    stackedLayout->addWidget(wrappedText(title, titleFont, FerrowindTheme::palette().foreground, stacked));
    stackedLayout->addWidget(confidenceBadge(opportunity.confidence, stacked), 0, Qt::AlignLeft);
    heading->addArrangement(stacked);
    column->addWidget(heading);

    column->addWidget(wrappedText(displayName(opportunity.scope),
        textFont(TextStyle::caption, std::nullopt, FontDesign::monospaced), FerrowindTheme::blue(), this));
    column->addWidget(wrappedText(
        displayName(opportunity.action), textFont(TextStyle::caption), FerrowindTheme::palette().foreground, this));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    evidenceButton_
        = DiagnosticsWidgets::smallButton(QStringLiteral("chevron.down"), QStringLiteral("Show evidence"), this);
    // The visible text is the same on each row's button, so the description adds title and scope
    // to tell them apart.
    evidenceButton_->setAccessibleDescription(title + QStringLiteral(", ") + displayName(opportunity.scope));
    // The row switches itself before it emits. The signal carries no value, so a listener has to
    // flip its own record once for each emission. setExpanded() alone does not emit, which keeps
    // calls from code out of that count.
    connect(evidenceButton_, &QAbstractButton::clicked, this, [this] {
        setExpanded(!expanded_);
        emit expandedToggled();
    });
    buttons->addWidget(evidenceButton_);
    if (EfficiencyOpportunityPanelState::offersInvestigationBrief(opportunity)) {
        briefButton_ = DiagnosticsWidgets::smallButton(
            QStringLiteral("doc.on.doc"), QStringLiteral("Copy investigation brief"), this);
        connect(briefButton_, &QAbstractButton::clicked, this, &OpportunityRow::copyInvestigationBrief);
        buttons->addWidget(briefButton_);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);

    evidence_ = new QWidget(this);
    auto* evidenceLayout = new QVBoxLayout(evidence_);
    evidenceLayout->setContentsMargins(0, 0, 0, 0);
    evidenceLayout->setSpacing(4);
    evidenceLayout->addWidget(wrappedText(
        displayName(opportunity.evidence), textFont(TextStyle::caption), FerrowindTheme::muted(), evidence_));
    evidenceLayout->addWidget(wrappedText(
        displayName(opportunity.limitation), textFont(TextStyle::caption2), FerrowindTheme::amber(), evidence_));
    column->addWidget(evidence_);
    // Takes up spare height, so the content stays at the top when the row is taller than it needs.
    column->addStretch(1);
    // Comes last because setExpanded() uses both evidenceButton_ and evidence_. It also replaces
    // the button's initial text and symbol with those for the state passed in.
    setExpanded(expanded);
}

// Changes text, chevron and visibility together so they cannot disagree. Hidden evidence takes no
// space in the column.
void OpportunityRow::setExpanded(bool expanded)
{
    expanded_ = expanded;
    evidenceButton_->setText(expanded ? QStringLiteral("Hide evidence") : QStringLiteral("Show evidence"));
    evidenceButton_->setSymbol(expanded ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"));
    evidence_->setVisible(expanded);
}

void OpportunityRow::copyInvestigationBrief()
{
    // The formatter is given a list, here holding just this row's opportunity.
    DiagnosticsWidgets::copyPlainText(fromUtf8(ContextCore::IssueBriefFormatter::telemetry({opportunity_})));
}

void OpportunityRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = FerrowindTheme::raised();
    fill.setAlphaF(0.8F);
    paintOutlinedRoundedRect(painter, QRectF(rect()), 9, fill, FerrowindTheme::line());
}

// state_ learns only whether a callback exists, while onCopyAll_ holds the callback itself.
// Members are initialised in declaration order, so state_ has to be declared before onCopyAll_:
// the bool must be read before the move empties the parameter.
EfficiencyOpportunityPanel::EfficiencyOpportunityPanel(const QString& title, const QString& sourceNote,
    std::vector<ContextCore::EfficiencyOpportunity> opportunities, int maxVisible, std::optional<int> columnCount,
    std::optional<int> copyCount, std::function<void()> onCopyAll, QWidget* parent)
    : Panel(16, parent)
    , state_({title, sourceNote, std::move(opportunities), maxVisible, columnCount, copyCount, bool(onCopyAll)})
    , onCopyAll_(std::move(onCopyAll))
{
    body_ = contentLayout();
    // The card aligns its content to the top left, which would keep wrapped text at its hinted width.
    body_->setAlignment(Qt::Alignment());
    body_->setSpacing(10);
    rebuild();
}

void EfficiencyOpportunityPanel::setOpportunities(
    std::vector<ContextCore::EfficiencyOpportunity> opportunities, std::optional<int> copyCount)
{
    // List and count are both stored before the single rebuild, so the header and the rows change
    // together. Title, note and column count stay as constructed.
    state_.setOpportunities(std::move(opportunities));
    state_.setCopyCount(copyCount);
    rebuild();
}

void EfficiencyOpportunityPanel::rebuild()
{
    using DiagnosticsWidgets::wrappedText;
    // The old content is hidden at once but deleted only when control returns to the event loop.
    // The fold button calls rebuild() from its own click, so deleting it immediately would destroy
    // the sender while its signal is still running.
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    content_ = new QWidget(this);
    // These pointers refer to children of the old content. They are reset first because the parts
    // below are built only under certain conditions, and a part left out must read as null.
    copyAll_ = nullptr;
    fold_ = nullptr;
    empty_ = nullptr;
    rows_.clear();
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    const auto& inputs = state_.inputs();
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(
        wrappedText(inputs.title, textFont(TextStyle::headline), FerrowindTheme::palette().foreground, content_));
    titles->addWidget(wrappedText(inputs.sourceNote, textFont(TextStyle::caption), FerrowindTheme::muted(), content_));
    header->addLayout(titles, 1);
    if (state_.showsCopyAll()) {
        copyAll_ = DiagnosticsWidgets::smallButton(QStringLiteral("doc.on.doc"), state_.copyAllTitle(), content_);
        connect(copyAll_, &QAbstractButton::clicked, this, [this] {
            // Calling an empty std::function throws, hence the check.
            if (onCopyAll_)
                onCopyAll_();
        });
        header->addWidget(copyAll_, 0, Qt::AlignTop);
    }
    column->addLayout(header);

    if (inputs.opportunities.empty()) {
        empty_ = wrappedText(EfficiencyOpportunityPanelState::emptyText(), textFont(TextStyle::caption),
            FerrowindTheme::muted(), content_);
        column->addWidget(empty_);
    } else {
        auto* grid = new QWidget(content_);
        const int visible = state_.visibleCount();
        // Creates a row with its recorded expansion and adds it to rows_, which therefore follows
        // display order.
        auto addRow = [this, grid](const ContextCore::EfficiencyOpportunity& opportunity) {
            auto* row = new OpportunityRow(opportunity, state_.isExpanded(opportunity.id), grid);
            // The id is captured by value because the handler outlives this reference, and the
            // list may be replaced meanwhile. No rebuild is needed, as the row has already changed
            // its own look.
            connect(row, &OpportunityRow::expandedToggled, this,
                [this, id = opportunity.id] { state_.toggleExpanded(id); });
            rows_.append(row);
            return row;
        };
        if (inputs.columnCount) {
            auto* layout = new QGridLayout(grid);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setHorizontalSpacing(gridSpacing);
            layout->setVerticalSpacing(gridSpacing);
            // The count is used as a divisor below, so it must be at least 1.
            const int columns = *inputs.columnCount;
            // Equal stretch shares the width evenly between the columns.
            for (int c = 0; c < columns; ++c)
                layout->setColumnStretch(c, 1);
            // Fills row by row: with 2 columns, index 3 lands in row 1, column 1. Top alignment
            // lets a short row keep its own height beside an expanded neighbour.
            for (int i = 0; i < visible; ++i)
                layout->addWidget(
                    addRow(inputs.opportunities[static_cast<std::size_t>(i)]), i / columns, i % columns, Qt::AlignTop);
        } else {
            // Without a fixed count, the layout works from a minimum column width of 300 and
            // practically no maximum.
            auto* layout = new AdaptiveGridLayout(minimumColumnWidth, QWIDGETSIZE_MAX, gridSpacing, gridSpacing, grid);
            layout->setContentsMargins(0, 0, 0, 0);
            for (int i = 0; i < visible; ++i)
                layout->addWidget(addRow(inputs.opportunities[static_cast<std::size_t>(i)]));
        }
        column->addWidget(grid);
        if (state_.showsFoldControl()) {
            fold_ = DiagnosticsWidgets::smallButton({}, state_.foldTitle(), content_);
            // The choice has to change before rebuild(), which reads the visible count and the
            // button's title from state_.
            connect(fold_, &QAbstractButton::clicked, this, [this] {
                state_.toggleShowAll();
                rebuild();
            });
            column->addWidget(fold_, 0, Qt::AlignLeft);
        }
    }
    body_->addWidget(content_);
    // A child created after its parent is already on screen starts hidden, so later rebuilds need
    // this call.
    content_->show();
}

} // namespace Ferrowind

#include "moc_EfficiencyOpportunityPanel.cpp"
