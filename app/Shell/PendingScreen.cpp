/*
 * Stacks a header, an empty panel and a closing stretch in one column, and keeps the layout so
 * that a control can be slotted in later.
 */
#include "app/Shell/PendingScreen.h"

#include "app/Shell/Panel.h"
#include "app/Shell/ScreenHeader.h"

#include <QVBoxLayout>

namespace Ferrowind {

PendingScreen::PendingScreen(const QString& eyebrow, const QString& title, const QString& subtitle,
    ContextDoodleTopic art, bool hero, QWidget* parent)
    : QWidget(parent)
    , layout_(new QVBoxLayout(this))
{
    QVBoxLayout* layout = layout_;
    layout->setContentsMargins(28, 24, 28, 28);
    layout->setSpacing(18);
    layout->addWidget(new ScreenHeader(eyebrow, title, subtitle, art, hero, false));
    auto* panel = new Panel(18);
    panel->setObjectName(QStringLiteral("emptyPanel"));
    panel->setMinimumHeight(180);
    layout->addWidget(panel);
    layout->addStretch(1);
}

void PendingScreen::insertBelowHeader(QWidget* widget)
{
    // Index 1 is the place right after the header, so of two widgets inserted in turn the later
    // one sits above the earlier.
    layout_->insertWidget(1, widget);
}

} // namespace Ferrowind

#include "moc_PendingScreen.cpp"
