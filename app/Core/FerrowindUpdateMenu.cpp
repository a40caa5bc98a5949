#include "app/Core/FerrowindUpdateMenu.h"

#include "app/Core/FerrowindAppUpdates.h"

#include <QAction>
#include <QMenu>

namespace Ferrowind {

FerrowindUpdateMenu::FerrowindUpdateMenu(FerrowindAppUpdates* updates, QMenu* menu)
    : QObject(menu)
    , updates(updates)
    , checkItem(menu->addAction(QStringLiteral("Check for Updates…")))
    , automaticItem(menu->addAction(QStringLiteral("Automatically Check for Updates")))
    , waitingItem(menu->addAction(QStringLiteral("Update will restart when current work finishes.")))
    , unavailableItem(menu->addAction(QStringLiteral("Updates require a configured signed release.")))
{
    automaticItem->setCheckable(true);
    waitingItem->setEnabled(false);
    unavailableItem->setEnabled(false);

    connect(checkItem, &QAction::triggered, updates, &FerrowindAppUpdates::check);
    connect(automaticItem, &QAction::toggled, updates, &FerrowindAppUpdates::setAutomaticallyChecks);
    for (auto signal : {&FerrowindAppUpdates::changed, &FerrowindAppUpdates::canCheckChanged,
                        &FerrowindAppUpdates::isAvailableChanged, &FerrowindAppUpdates::automaticallyChecksChanged,
                        &FerrowindAppUpdates::waitingForIdleChanged})
        connect(updates, signal, this, &FerrowindUpdateMenu::update);
    // The idle answer is read afresh whenever the menu opens.
    connect(menu, &QMenu::aboutToShow, this, &FerrowindUpdateMenu::update);
    update();
}

void FerrowindUpdateMenu::update()
{
    checkItem->setEnabled(updates->canCheck() && updates->isIdle());
    automaticItem->setEnabled(updates->isAvailable());
    {
        const QSignalBlocker blocker(automaticItem);
        automaticItem->setChecked(updates->automaticallyChecks());
    }
    waitingItem->setVisible(updates->waitingForIdle());
    unavailableItem->setVisible(!updates->isAvailable());
}

} // namespace Ferrowind
