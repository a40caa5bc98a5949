/*
 * Shows the progress of a verification and keeps no logic for running one. A click on the verify
 * button only emits verifyRequested; whoever handles it reports back through setState, which
 * stores the inputs and calls rebuild. Folding goes through setShowsDetails to the same rebuild,
 * so the labels, buttons and result rows are refreshed in one place from the stored members.
 */
#include "app/Skills/RedundancyVerificationPanel.h"

#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/LineLimitedLabel.h"
#include "app/Shell/ReflowRow.h"
#include "app/Shell/ScreenScaffold.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"
#include "app/Shell/WrapWhenNarrowLabel.h"
#include "app/Skills/RedundancyFindingRow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace Ferrowind {

using ContextCore::SkillRedundancyFinding;

// Creates the fixed widgets only. The heading has no text and the visibility of the caveat,
// details button and rows is not decided until the first setState runs rebuild.
RedundancyVerificationPanel::RedundancyVerificationPanel(bool compact, QWidget* parent)
    : Panel(compact ? 10 : 14, parent)
{
    setObjectName(QStringLiteral("verificationPanel"));
    // The card packs its column at the leading edge; this one spans the card, so the verify button
    // can keep to the trailing edge whatever the rows below need.
    contentLayout()->setAlignment(Qt::AlignTop);
    QVBoxLayout* column = contentLayout();
    column->setSpacing(9);

    auto* copy = new QWidget;
    copy->setObjectName(QStringLiteral("verificationCopy"));
    auto* texts = new QVBoxLayout(copy);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(3);
    heading_ = makeText({}, textFont(TextStyle::subheadline, QFont::DemiBold), FerrowindTheme::palette().foreground);
    heading_->setObjectName(QStringLiteral("handoffHeading"));
    texts->addWidget(heading_);
    // Their preferred widths are whole lines: the button goes below the text before a line wraps.
    status_ = new WrapWhenNarrowLabel;
    status_->setFont(textFont(TextStyle::caption));
    setTextColor(status_, FerrowindTheme::muted());
    status_->setObjectName(QStringLiteral("handoffStatus"));
    texts->addWidget(status_);
    caveat_ = new WrapWhenNarrowLabel;
    caveat_->setText(
        QStringLiteral("Cleared verifies the detector result, not runtime quality or the safety of an edit."));
    caveat_->setFont(textFont(TextStyle::caption2));
    setTextColor(caveat_, FerrowindTheme::amber());
    caveat_->setObjectName(QStringLiteral("handoffCaveat"));
    texts->addWidget(caveat_);

    verify_ = new FerrowindButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Verify after changes"));
    verify_->setObjectName(QStringLiteral("verifyButton"));
    // Signal to signal: the click changes nothing here, and the button reads as busy only once
    // setState arrives with verifying set.
    connect(verify_, &QAbstractButton::clicked, this, &RedundancyVerificationPanel::verifyRequested);
    // Wide: the text block, a flexible space, the button at the trailing edge; else the button below.
    handoff_
        = new ReflowRow(copy, verify_, {.wide = 12, .narrow = 8, .flexibleGap = 0, .naturalWidthWhenStacked = true});
    column->addWidget(handoff_);

    details_ = new FerrowindButton(QStringLiteral("chevron.down"), QStringLiteral("Show issue results"));
    details_->setObjectName(QStringLiteral("detailsButton"));
    connect(details_, &QAbstractButton::clicked, this, [this] { setShowsDetails(!showDetails_); });
    column->addWidget(details_, 0, Qt::AlignLeft);

    // The rows get a container of their own, so they can be cleared and hidden together without
    // disturbing the widgets above.
    extras_ = new QWidget;
    extras_->setObjectName(QStringLiteral("verificationRows"));
    extrasLayout_ = new QVBoxLayout(extras_);
    extrasLayout_->setContentsMargins(0, 0, 0, 0);
    extrasLayout_->setSpacing(6);
    column->addWidget(extras_);
}

// Keeps copies, so a later fold or unfold can rebuild without asking the caller again.
// showDetails_ is left alone, which is why an unfolded list stays unfolded across new results.
void RedundancyVerificationPanel::setState(const ContextCore::SkillIssueBaseline& baseline,
    const std::optional<ContextCore::SkillIssueVerification>& verification, bool verifying)
{
    baseline_ = baseline;
    verification_ = verification;
    verifying_ = verifying;
    rebuild();
}

void RedundancyVerificationPanel::setShowsDetails(bool shown)
{
    // An unchanged value must not tear down and recreate the rows. The flag may also be set before
    // a verification exists; it then takes effect when one arrives.
    if (shown == showDetails_)
        return;
    showDetails_ = shown;
    rebuild();
}

void RedundancyVerificationPanel::rebuild()
{
    heading_->setText(QStringLiteral("Agent handoff · %1 copied findings").arg(baseline_.findings.size()));
    status_->setText(verification_
            ? countsText(*verification_)
            : QStringLiteral("Paste the brief into an agent. After changes, rescan each original finding against "
                             "the same file locations."));
    // Hidden rather than removed, so the pointer stays valid whether or not there is a
    // verification.
    caveat_->setVisible(verification_.has_value());
    verify_->setText(verifying_ ? QStringLiteral("Checking\u2026") : QStringLiteral("Verify after changes"));
    // Disabled while a check runs, so another click cannot emit a second request until setState
    // clears the flag.
    verify_->setEnabled(!verifying_);
    // The two captions differ in length, so the layout is told to ask for the button's size again.
    verify_->updateGeometry();

    details_->setVisible(verification_.has_value());
    details_->setText(showDetails_ ? QStringLiteral("Hide issue results") : QStringLiteral("Show issue results"));
    details_->setSymbol(showDetails_ ? QStringLiteral("chevron.up") : QStringLiteral("chevron.down"));

    // Old rows must go before new ones are added, and rows_ with them: addResultRows only appends,
    // so skipping either step would repeat earlier results.
    ScreenScaffold::removeWidgetsLater(extrasLayout_);
    rows_.clear();
    // Also guards the dereferences below, since verification_ may be empty while showDetails_ is
    // true.
    const bool rowsShown = verification_ && showDetails_;
    if (rowsShown) {
        addResultRows(verification_->cleared, QStringLiteral("CLEARED"), FerrowindTheme::mint());
        addResultRows(verification_->stillDetected, QStringLiteral("STILL DETECTED"), FerrowindTheme::amber());
        addResultRows(verification_->unverified, QStringLiteral("UNVERIFIED"), FerrowindTheme::muted());
    }
    // With three empty lists the container stays hidden even when unfolded, so it takes no space
    // in the column.
    extras_->setVisible(rowsShown && !rows_.empty());
}

// Adds one row widget and one matching rows_ entry per finding, in the order given. The order of
// the calls in rebuild therefore sets the order of the groups, both on screen and in resultRows.
void RedundancyVerificationPanel::addResultRows(
    const std::vector<SkillRedundancyFinding>& findings, const QString& status, const QColor& color)
{
    for (const SkillRedundancyFinding& finding : findings) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("resultRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 3, 0, 3);
        line->setSpacing(10);
        auto* label = makeText(status, textFont(TextStyle::caption2, QFont::Bold), color, row);
        // One width for all statuses makes the names line up: with the 10 pixel spacing they start
        // 120 pixels into each row.
        label->setFixedWidth(110);
        line->addWidget(label, 0, Qt::AlignTop);
        const QString names = RedundancyFindingRow::memberNames(finding);
        auto* nameLabel = new LineLimitedLabel(names, 2, row);
        nameLabel->setFont(textFont(TextStyle::caption));
        setTextColor(nameLabel, FerrowindTheme::palette().foreground);
        // The stretch gives the names the remaining width and pushes the kind to the trailing
        // edge.
        line->addWidget(nameLabel, 1, Qt::AlignTop);
        const QString kind = RedundancyFindingRow::kindLabel(finding.kind);
        line->addWidget(makeText(kind, textFont(TextStyle::caption2), FerrowindTheme::muted(), row), 0, Qt::AlignTop);
        extrasLayout_->addWidget(row);
        // Records the full strings, so resultRows does not depend on how the two-line label
        // displays them.
        rows_.push_back({status, names, kind});
    }
}

QStringList RedundancyVerificationPanel::resultRows() const
{
    QStringList rows;
    for (const QStringList& row : rows_)
        rows.push_back(row.join(QLatin1Char('|')));
    return rows;
}

// Each arg call fills the lowest-numbered marker left, so the calls must follow the order of the
// text: sizes 2, 1 and 0 give "2 cleared with the same definitions scanned · 1 still detected · 0
// unverified".
QString RedundancyVerificationPanel::countsText(const ContextCore::SkillIssueVerification& verification)
{
    return QStringLiteral("%1 cleared with the same definitions scanned · %2 still detected · %3 unverified")
        .arg(verification.cleared.size())
        .arg(verification.stillDetected.size())
        .arg(verification.unverified.size());
}

} // namespace Ferrowind

#include "moc_RedundancyVerificationPanel.cpp"
