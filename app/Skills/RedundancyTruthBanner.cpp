/*
 * Builds a tinted notice that states what the redundancy evidence proves, with a small read-only
 * badge at its trailing edge. The constructor lays out everything once; afterwards only the
 * badge's visibility changes. Each resize passes the new width to arrange, which compares it with
 * the threshold and keeps the answer in wide_, the same flag that showsBadge reports.
 */
#include "app/Skills/RedundancyTruthBanner.h"

#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/LineLimitedLabel.h"
#include "app/Shell/ShellText.h"
#include "app/Shell/SymbolIcon.h"
#include "app/Shell/TextStyle.h"
#include "app/Skills/TintedSurface.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <limits>

namespace Ferrowind {

RedundancyTruthBanner::RedundancyTruthBanner(bool compact, QWidget* parent)
    : Panel(compact ? 10 : 18, parent)
{
    setObjectName(QStringLiteral("truthBanner"));
    // Filled rather than top-aligned at the hint: the wrapped explanation needs more than its hint.
    contentLayout()->setAlignment(Qt::AlignLeft);
    auto* line = new QHBoxLayout;
    line->setSpacing(18);

    auto* copy = new QHBoxLayout;
    copy->setSpacing(11);
    copy->addWidget(new SymbolView(QStringLiteral("scope"), FerrowindTheme::mint(), pixelSize(TextStyle::title3), this),
        0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(makeText(QStringLiteral("Evidence, not an auto-cleaner"),
        textFont(TextStyle::subheadline, QFont::DemiBold), FerrowindTheme::palette().foreground, this));
    // The compact form caps the explanation at two lines; the largest int stands for no practical
    // limit in the full form.
    explanation_ = new LineLimitedLabel(explanationText(), compact ? 2 : std::numeric_limits<int>::max(), this);
    explanation_->setObjectName(QStringLiteral("truthExplanation"));
    explanation_->setFont(textFont(TextStyle::caption));
    setTextColor(explanation_, FerrowindTheme::muted());
    texts->addWidget(explanation_);
    copy->addLayout(texts, 1);
    line->addLayout(copy, 1);

    const QColor mint = FerrowindTheme::mint();
    auto* badge = new TintedSurface(Tint::of(mint, 0.1, 0, 11), this);
    badge->setObjectName(QStringLiteral("readOnlyBadge"));
    auto* badgeLayout = new QHBoxLayout(badge);
    badgeLayout->setContentsMargins(8, 5, 8, 5);
    QFont font = systemFont(9, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    badgeLayout->addWidget(makeText(QStringLiteral("READ-ONLY"), font, mint, badge));
    // Fixed in both directions, the badge stays at its size hint, so spare width goes to the text,
    // which has stretch 1.
    badge->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    line->addWidget(badge, 0, Qt::AlignTop);
    badge_ = badge;
    contentLayout()->addLayout(line);
}

QString RedundancyTruthBanner::explanationText()
{
    return QStringLiteral(
        "Exact copies use bounded SHA-256. Drift uses same-name conflicts. Purpose overlap is a local heuristic. "
        "Missing activation telemetry never means unused, and estimated savings are file bytes\u2014not context "
        "tokens.");
}

bool RedundancyTruthBanner::showsBadge() const
{
    // Reports the layout decision rather than the widget's on-screen visibility, so it is true
    // before the first resize.
    return wide_;
}

void RedundancyTruthBanner::resizeEvent(QResizeEvent* event)
{
    Panel::resizeEvent(event);
    arrange(event->size().width());
}

void RedundancyTruthBanner::arrange(int width)
{
    // The threshold itself counts as wide: 520 shows the badge, 519 hides it. wide_ starts true to
    // match a badge that was never hidden, so a first width of 520 or more changes nothing.
    const bool wide = width >= badgeWidthThreshold;
    if (wide == wide_)
        return;
    wide_ = wide;
    badge_->setVisible(wide_);
}

} // namespace Ferrowind

#include "moc_RedundancyTruthBanner.cpp"
