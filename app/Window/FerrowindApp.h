#pragma once

#include "app/Core/ContextStartupCheck.h"
#include "app/Core/FerrowindDiscovery.h"
#include "app/Core/TelemetryModel.h"

#include <QObject>

class QSystemTrayIcon;
class QWidget;

namespace Ferrowind {

class AppUpdates;
class ContextMenu;
class FerrowindAppDelegate;
class FerrowindMainWindow;
class FerrowindModel;
class FerrowindUpdateMenu;

// The application object: for the whole process one delegate, one model, one updates object,
// the main window with its application menu, and the menu-bar menu where the desktop has a tray.
class FerrowindApp : public QObject {
    Q_OBJECT
public:
    static constexpr const char* appName = "Ferrowind";
    static constexpr const char* busyMessage
        = "Finish the current context check or management review before checking for updates.";

    // Runs the application on this (the main) thread; returns the exit status.
    static int run(int argc, char** argv);

    // Needs a QApplication. Creates the window without showing it. In the start-up check the
    // window starts no refresh and the update gate is never started.
    // `telemetry` is for tests only: the application reads the default stack.
    explicit FerrowindApp(DiscoverFunction discover = FerrowindDiscoveryDefaults::discover(),
        bool startupCheck = ContextStartupCheck::enabled(), TelemetrySetup telemetry = {}, QObject* parent = nullptr);
    ~FerrowindApp() override;

    // Shows the main window, as at launch, and lets the delegate finish launching.
    void launch();
    // Opens the main window or brings it forward, and activates it.
    void openMainWindow();
    // Quits through the quit review; true when the application is quitting.
    bool requestQuit();

    FerrowindModel* model() const { return model_; }
    AppUpdates* updates() const { return updates_; }
    FerrowindAppDelegate* delegate() const { return delegate_; }
    FerrowindMainWindow* window() const { return window_; }
    ContextMenu* contextMenu() const { return menu_; }
    FerrowindUpdateMenu* updateMenu() const { return updateMenu_; }
    // Null where the desktop has no system tray.
    QSystemTrayIcon* trayIcon() const { return tray_; }

private:
    void buildApplicationMenu();
    void buildMenuBarExtra();
    void windowContentShown();
    QWidget* makeRootView();

    FerrowindAppDelegate* delegate_;
    FerrowindModel* model_;
    AppUpdates* updates_;
    FerrowindMainWindow* window_;
    ContextMenu* menu_ = nullptr;
    FerrowindUpdateMenu* updateMenu_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
    bool quitting_ = false;
    const bool startupCheck_;
};

} // namespace Ferrowind
