/*
 * Stacks the header and the allowance panel in one scrolling column, then sets spacing, padding
 * and the panel's layout flags from the page size on every resize.
 */
#include "app/Usage/UsageAllowanceScreen.h"

#include "app/Shell/ScreenHeader.h"
#include "app/Shell/ScreenScaffold.h"
#include "app/Usage/UsageAllowanceView.h"

#include <QResizeEvent>
#include <QVBoxLayout>

namespace Ferrowind {

namespace {

// Either dimension is enough: 900 x 650 is compact because of its height alone.
bool isCompact(QSize size)
{
    return size.width() < 860 || size.height() < 700;
}

} // namespace

UsageAllowanceScreen::UsageAllowanceScreen(FerrowindModel* model, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("usageDesk"));
    column_ = ScreenScaffold::scrollingColumn(this, 30);
    column_->addWidget(new ScreenHeader({}, QStringLiteral("usage"),
        QStringLiteral("What's left on your Codex, Claude and Grok accounts, and what your agents used locally. "
                       "Recorded runs are in Run telemetry."),
        ContextDoodleTopic::telemetry, true, false));
    // Until the first measurement the desk's default size (1000 x 800) holds: wide, side by side.
    allowance_ = new UsageAllowanceView(model, false, true);
    column_->addWidget(allowance_);
    column_->addStretch(1);
}

void UsageAllowanceScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QSize size = event->size();
    const bool compact = isCompact(size);
    column_->setSpacing(compact ? 22 : 30);
    const int padding = compact ? 18 : 28;
    column_->setContentsMargins(padding, padding, padding, padding);
    // The flags depend on width only, not on compactness. From 600 to 679 both are false, so a
    // 640-wide page is neither stacked nor side by side.
    allowance_->setLayoutFlags(size.width() < 600, size.width() >= 680);
}

} // namespace Ferrowind

#include "moc_UsageAllowanceScreen.cpp"
