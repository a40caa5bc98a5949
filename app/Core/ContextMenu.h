#pragma once

#include <QMenu>

class QAction;

namespace Ferrowind {

class FerrowindModel;

// The menu-bar menu: status line, last refresh, "Open Ferrowind", "Refresh Local Context" and
// "Quit Ferrowind", following the model as it changes.
class ContextMenu : public QMenu {
    Q_OBJECT
public:
    ContextMenu(FerrowindModel* model, const QString& appName, QWidget* parent = nullptr);

    QAction* statusItem() const { return status; }
    QAction* lastRefreshItem() const { return lastRefresh; }
    QAction* openItem() const { return open; }
    QAction* refreshItem() const { return refresh; }
    QAction* quitItem() const { return quit; }

    // "Last refresh: " and the date in the locale's abbreviated date and short time.
    static QString lastRefreshText(const QDateTime& date, const QLocale& locale);

signals:
    void openRequested();
    void quitRequested();

private:
    void update();

    FerrowindModel* model;
    QAction* status;
    QAction* lastRefresh;
    QAction* open;
    QAction* refresh;
    QAction* quit;
};

} // namespace Ferrowind
