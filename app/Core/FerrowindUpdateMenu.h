#pragma once

#include <QObject>

class QAction;
class QMenu;

namespace Ferrowind {

class FerrowindAppUpdates;

// The update commands of the application menu: the check item, the automatic-check toggle and
// two notes, kept in step with the updates object.
class FerrowindUpdateMenu : public QObject {
    Q_OBJECT
public:
    // Appends the four items to `menu`.
    FerrowindUpdateMenu(FerrowindAppUpdates* updates, QMenu* menu);

    QAction* checkAction() const { return checkItem; }
    QAction* automaticAction() const { return automaticItem; }
    QAction* waitingNote() const { return waitingItem; }
    QAction* unavailableNote() const { return unavailableItem; }

    // Re-reads the flags and the idle answer.
    void update();

private:
    FerrowindAppUpdates* updates;
    QAction* checkItem;
    QAction* automaticItem;
    QAction* waitingItem;
    QAction* unavailableItem;
};

} // namespace Ferrowind
