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

    QAction* checkAction() const { return checkItem_; }
    QAction* automaticAction() const { return automaticItem_; }
    QAction* waitingNote() const { return waitingItem_; }
    QAction* unavailableNote() const { return unavailableItem_; }

    // Re-reads the flags and the idle answer.
    void update();

private:
    FerrowindAppUpdates* updates_;
    QAction* checkItem_;
    QAction* automaticItem_;
    QAction* waitingItem_;
    QAction* unavailableItem_;
};

} // namespace Ferrowind
