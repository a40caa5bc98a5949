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

    QAction* statusItem() const { return status_; }
    QAction* lastRefreshItem() const { return lastRefresh_; }
    QAction* openItem() const { return open_; }
    QAction* refreshItem() const { return refresh_; }
    QAction* quitItem() const { return quit_; }

    // "Last refresh: " and the date in the locale's abbreviated date and short time.
    static QString lastRefreshText(const QDateTime& date, const QLocale& locale);

signals:
    void openRequested();
    void quitRequested();

private:
    void update();

    FerrowindModel* model_;
    QAction* status_;
    QAction* lastRefresh_;
    QAction* open_;
    QAction* refresh_;
    QAction* quit_;
};

} // namespace Ferrowind
