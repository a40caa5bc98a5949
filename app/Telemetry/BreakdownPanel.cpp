/*
 * Draws one telemetry section as a card whose header is built once and whose rows are thrown away
 * and rebuilt on each fold change. The constructor picks the fold state, its host's or the panel's
 * own, creates the row layout and then fills it. A click on the fold button flips the section's
 * entry in that state and rebuilds, and the rebuild reads the entry back to decide how many rows
 * to show. Each row's value is divided by the largest value of the section and handed to a small
 * bar that paints the share.
 */
#include "app/Telemetry/BreakdownPanel.h"

#include "app/Shell/Badges.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/ScreenScaffold.h"
#include "app/Shell/SelectableLabel.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/TextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Ferrowind {

// NaN and infinity are caught first because std::clamp would pass NaN through and turn infinity
// into a full bar. So 1.5 becomes 1, -0.2 becomes 0, and NaN or infinity becomes 0.
BreakdownBar::BreakdownBar(double fraction, QWidget* parent)
    : QWidget(parent)
    , fraction_(std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0)
{
    setFixedHeight(4);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The fill is measured at paint time, so it follows a resize: a fraction of 0.25 is 50 wide in a
// bar of 200 and 100 wide in one of 400. At zero just the track is drawn.
void BreakdownBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF track = rect();
    painter.setBrush(FerrowindTheme::raised());
    painter.drawRoundedRect(track, 2, 2);
    if (fraction_ > 0) {
        painter.setBrush(FerrowindTheme::blue());
        painter.drawRoundedRect(QRectF(track.topLeft(), QSizeF(fillWidth(), track.height())), 2, 2);
    }
}

// The section is moved into the member, so the body must read section_ and not the emptied
// parameter.
BreakdownPanel::BreakdownPanel(
    ContextCore::TelemetryBreakdownSection section, TelemetryPanelState* state, QWidget* parent)
    : Panel(18, parent)
    , section_(std::move(section))
    , state_(state ? state : &ownState_)
{
    setObjectName(QStringLiteral("breakdownPanel"));
    // With no alignment set, the layout covers the whole content rectangle, which lets the rows
    // and bars take the card's full width.
    contentLayout()->setAlignment(Qt::Alignment());
    contentLayout()->setSpacing(12);

    auto* header = new QWidget(this);
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(3);
    auto* titleRow = new QHBoxLayout;
    auto* title = makeText(fromUtf8(section_.title), textFont(TextStyle::headline), palette().windowText().color());
    title->setObjectName(QStringLiteral("breakdownTitle"));
    titleRow->addWidget(title, 1);
    // The first item's quality stands for the whole section, and an empty section counts as
    // derived. The badge is not touched by rebuild().
    badge_ = new EvidenceBadge(
        section_.items.empty() ? ContextCore::EvidenceQuality::derived : section_.items.front().quality, header);
    titleRow->addWidget(badge_, 0, Qt::AlignVCenter);
    headerColumn->addLayout(titleRow);
    auto* note = makeText(fromUtf8(section_.note), textFont(TextStyle::caption2), FerrowindTheme::muted());
    note->setWordWrap(true);
    headerColumn->addWidget(note);
    contentLayout()->addWidget(header);

    auto* itemsHost = new QWidget(this);
    items_ = new QVBoxLayout(itemsHost);
    items_->setContentsMargins(0, 0, 0, 0);
    items_->setSpacing(12);
    contentLayout()->addWidget(itemsHost);
    // Must come after items_ is set, since rebuild() clears that layout before it fills it.
    rebuild();
}

// When folded, 12 gives "Show all 12", 20 gives "Show all 20" and 35 gives "Show 20 of 35". When
// expanded, the count plays no part.
QString BreakdownPanel::foldTitle(int count, bool expanded)
{
    if (expanded)
        return QStringLiteral("Show fewer");
    // Unfolded, the panel shows at most twenty: above that the button says so.
    if (count > unfoldedCount)
        return QStringLiteral("Show %1 of %2").arg(unfoldedCount).arg(count);
    return QStringLiteral("Show all %1").arg(count);
}

// The entry is keyed by the section's id, so a new panel for the same section and state starts as
// the last one was left, and sections sharing an id fold together.
bool BreakdownPanel::isExpanded() const
{
    return state_->expandedSections.contains(fromUtf8(section_.id()));
}

// The state has to change before rebuild(), which reads it for both the row count and the button
// title. An unchanged value returns early and keeps the existing rows.
void BreakdownPanel::setExpanded(bool expanded)
{
    if (isExpanded() == expanded)
        return;
    if (expanded)
        state_->expandedSections.insert(fromUtf8(section_.id()));
    else
        state_->expandedSections.remove(fromUtf8(section_.id()));
    rebuild();
}

// With 4 items the result is 4 either way; with 12 it is 6 folded and 12 unfolded; with 35 it is 6
// and then 20.
int BreakdownPanel::visibleCount() const
{
    return std::min(isExpanded() ? unfoldedCount : foldedCount, static_cast<int>(section_.items.size()));
}

double BreakdownPanel::maximum() const
{
    double largest = 1;
    for (const auto& item : section_.items) {
        if (std::isfinite(item.value))
            largest = std::max(largest, item.value);
    }
    return largest;
}

void BreakdownPanel::rebuild()
{
    // The fold button's own click can lead here, so the old button must outlive this call. The
    // pointers and lists are reset at once because they refer to the outgoing rows.
    ScreenScaffold::removeWidgetsLater(items_);
    bars_.clear();
    values_.clear();
    fold_ = nullptr;
    empty_ = nullptr;

    if (section_.items.empty()) {
        empty_ = makeText(QStringLiteral("No measured events in this window."), textFont(TextStyle::caption),
            FerrowindTheme::muted());
        empty_->setContentsMargins(0, 8, 0, 8);
        items_->addWidget(empty_);
        return;
    }

    const double largest = maximum();
    const int visible = visibleCount();
    for (int index = 0; index < visible; ++index) {
        const auto& item = section_.items[static_cast<std::size_t>(index)];
        auto* row = new QWidget;
        auto* rowColumn = new QVBoxLayout(row);
        rowColumn->setContentsMargins(0, 0, 0, 0);
        rowColumn->setSpacing(5);
        auto* line = new QHBoxLayout;
        line->setSpacing(8);
        auto* names = new QVBoxLayout;
        names->setSpacing(1);
        auto* name = new SelectableLabel(fromUtf8(item.name));
        name->setFont(textFont(TextStyle::caption, QFont::DemiBold));
        name->setElideMode(Qt::ElideRight);
        // Ignored takes the name's text width out of the layout's demands, so a long name is
        // elided instead of widening the card.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        name->setTextInteractionFlags(Qt::NoTextInteraction);
        names->addWidget(name);
        if (item.detail) {
            auto* detail = makeText(fromUtf8(*item.detail), textFont(TextStyle::caption2), FerrowindTheme::muted());
            detail->setWordWrap(true);
            names->addWidget(detail);
        }
        line->addLayout(names, 1);
        auto* value = makeText(TelemetryFormat::breakdownValue(item.value) + u' ' + fromUtf8(item.unit),
            textFont(TextStyle::caption), FerrowindTheme::muted());
        value->setObjectName(QStringLiteral("breakdownValue"));
        line->addWidget(value, 0, Qt::AlignTop);
        values_.append(value);
        rowColumn->addLayout(line);
        // With a largest value of 200, an item of 50 gets 0.25. Negative and non-finite values are
        // left to the bar's constructor, which makes them 0.
        auto* bar = new BreakdownBar(item.value / largest, row);
        rowColumn->addWidget(bar);
        bars_.append(bar);
        items_->addWidget(row);
    }

    const int count = static_cast<int>(section_.items.size());
    // The button depends on the full count and not on the rows shown, so it stays after unfolding
    // and can fold the list again.
    if (count > foldedCount) {
        fold_ = new FerrowindButton(foldTitle(count, isExpanded()));
        fold_->setObjectName(QStringLiteral("breakdownFold"));
        fold_->setFont(textFont(TextStyle::caption));
        connect(fold_, &QAbstractButton::clicked, this, [this] { setExpanded(!isExpanded()); });
        items_->addWidget(fold_, 0, Qt::AlignLeading);
    }
}

} // namespace Ferrowind

#include "moc_BreakdownPanel.cpp"
