/*
 * Builds the update entries of a menu and mirrors the updates object in them. User clicks go
 * straight to that object, whose change signals come back to update(), which re-reads the whole
 * state instead of tracking single changes. The menu is the parent, so this object goes away with
 * it.
 */
#include "app/Core/FerrowindUpdateMenu.h"

#include "app/Core/FerrowindAppUpdates.h"

#include <QAction>
#include <QMenu>

namespace Ferrowind {

FerrowindUpdateMenu::FerrowindUpdateMenu(FerrowindAppUpdates* updates, QMenu* menu)
    : QObject(menu)
    , updates_(updates)
    , checkItem_(menu->addAction(QStringLiteral("Check for Updates…")))
    , automaticItem_(menu->addAction(QStringLiteral("Automatically Check for Updates")))
    , waitingItem_(menu->addAction(QStringLiteral("Update will restart when current work finishes.")))
    , unavailableItem_(menu->addAction(QStringLiteral("Updates require a configured signed release.")))
{
    automaticItem_->setCheckable(true);
    waitingItem_->setEnabled(false);
    unavailableItem_->setEnabled(false);

    connect(checkItem_, &QAction::triggered, updates, &FerrowindAppUpdates::check);
    connect(automaticItem_, &QAction::toggled, updates, &FerrowindAppUpdates::setAutomaticallyChecks);
    // The braced list needs one common pointer type, so a signal with another signature must be
    // connected separately.
    for (auto signal :
        {&FerrowindAppUpdates::changed, &FerrowindAppUpdates::canCheckChanged, &FerrowindAppUpdates::isAvailableChanged,
            &FerrowindAppUpdates::automaticallyChecksChanged, &FerrowindAppUpdates::waitingForIdleChanged})
        connect(updates, signal, this, &FerrowindUpdateMenu::update);
    // The idle answer is read afresh whenever the menu opens.
    connect(menu, &QMenu::aboutToShow, this, &FerrowindUpdateMenu::update);
    // No signal has fired yet, so the first state is read here.
    update();
}

void FerrowindUpdateMenu::update()
{
    checkItem_->setEnabled(updates_->canCheck() && updates_->isIdle());
    automaticItem_->setEnabled(updates_->isAvailable());
    {
        // Without the blocker, setChecked would emit toggled and send the value just read back to
        // setAutomaticallyChecks.
        const QSignalBlocker blocker(automaticItem_);
        automaticItem_->setChecked(updates_->automaticallyChecks());
    }
    waitingItem_->setVisible(updates_->waitingForIdle());
    unavailableItem_->setVisible(!updates_->isAvailable());
}

} // namespace Ferrowind

#include "moc_FerrowindUpdateMenu.cpp"
