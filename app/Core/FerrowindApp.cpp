#include "app/Core/FerrowindApp.h"

#include "app/Core/AppUpdates.h"
#include "app/Core/ContextMenu.h"
#include "app/Core/ContextStartupCheck.h"
#include "app/Core/ContextUIResources.h"
#include "app/Core/FerrowindAppDelegate.h"
#include "app/Core/FerrowindMainWindow.h"
#include "app/Core/FerrowindModel.h"
#include "app/Core/FerrowindUpdateMenu.h"
#include "app/Shell/ContextDoodleArt.h"
#include "app/Shell/RootView.h"

#include "QuillonUI/Components/QNFonts.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

namespace Ferrowind {

namespace {

QString text(const char* value) { return QString::fromUtf8(value); }

// The menu-bar symbol: three stacked layers, drawn for the tray at the sizes desktops ask for.
QIcon menuBarSymbol()
{
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(235, 240, 238), size / 12.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const double s = size;
        for (int layer = 2; layer >= 0; --layer) {
            const double top = s * (0.14 + 0.17 * layer);
            QPainterPath path;
            path.moveTo(s * 0.5, top);
            path.lineTo(s * 0.9, top + s * 0.17);
            path.lineTo(s * 0.5, top + s * 0.34);
            path.lineTo(s * 0.1, top + s * 0.17);
            path.closeSubpath();
            painter.fillPath(path, layer == 0 ? QColor(107, 201, 158) : QColor(0, 0, 0, 0));
            painter.drawPath(path);
        }
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

FerrowindApp::FerrowindApp(DiscoverFunction discover, bool startupCheck, QObject* parent)
    : QObject(parent)
    , delegateObject(new FerrowindAppDelegate(this))
    , modelObject(new FerrowindModel(std::move(discover), std::nullopt, this))
    , updatesObject(new AppUpdates(text(appName), text(busyMessage), AppUpdates::bundleInfo(), {}, this))
    , windowObject(new FerrowindMainWindow)
    , startupCheck(startupCheck)
{
    // The kit's fonts are registered before the first screen draws; a failure only means the
    // desktop's fonts stand in.
    ContextUIResources::loaded();
    QuillonUI::QNFonts::registerFonts();

    delegateObject->appIcon = [] {
        const std::optional<QImage> icon = ContextDoodleArt::appIcon();
        return icon ? QIcon(QPixmap::fromImage(*icon)) : QIcon();
    };
    windowObject->setAttribute(Qt::WA_DeleteOnClose, false);
    windowObject->setContent(makeRootView());
    connect(windowObject, &FerrowindMainWindow::contentShown, this, &FerrowindApp::windowContentShown);

    buildApplicationMenu();
    windowObject->resizeToDefault();
    buildMenuBarExtra();

    // With a tray the window only hides, and the menu-bar menu brings it back. Without one a
    // closed window would leave an unreachable process, so closing quits through the review.
    windowObject->shouldClose = [this] { return quitting || tray || requestQuit(); };

    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            delegateObject->didBecomeActive();
    });
}

FerrowindApp::~FerrowindApp()
{
    delete windowObject;
}

QWidget* FerrowindApp::makeRootView()
{
    return new RootView(*modelObject, !startupCheck);
}

void FerrowindApp::buildApplicationMenu()
{
    QMenu* menu = windowObject->menuBar()->addMenu(text(appName));
    QAction* about = menu->addAction(QStringLiteral("About Ferrowind"));
    about->setMenuRole(QAction::AboutRole);
    connect(about, &QAction::triggered, windowObject, [this] {
        QMessageBox::about(windowObject, QStringLiteral("About Ferrowind"),
                           QStringLiteral("Ferrowind ") + QCoreApplication::applicationVersion());
    });
    menu->addSeparator();
    updateMenuObject = new FerrowindUpdateMenu(updatesObject, menu);
    menu->addSeparator();
    QAction* quit = menu->addAction(QStringLiteral("Quit Ferrowind"));
    quit->setMenuRole(QAction::QuitRole);
    quit->setShortcut(QKeySequence::Quit);
    connect(quit, &QAction::triggered, this, &FerrowindApp::requestQuit);
}

void FerrowindApp::buildMenuBarExtra()
{
    menuObject = new ContextMenu(modelObject, text(appName), windowObject);
    connect(menuObject, &ContextMenu::openRequested, this, &FerrowindApp::openMainWindow);
    connect(menuObject, &ContextMenu::quitRequested, this, &FerrowindApp::requestQuit);
    // Skipped quietly where the desktop has no tray.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    tray = new QSystemTrayIcon(menuBarSymbol(), this);
    tray->setToolTip(text(appName));
    tray->setContextMenu(menuObject);
    // A plain click opens the same pull-down menu, as a menu-bar item does.
    connect(tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            menuObject->popup(QCursor::pos());
    });
    tray->show();
}

void FerrowindApp::windowContentShown()
{
    // The delegate asks the model at the moment of the question, never a stored answer.
    QPointer<FerrowindModel> model = modelObject;
    delegateObject->activeWork = [model]() -> std::optional<QString> {
        return model ? model->activeWorkDescription() : std::nullopt;
    };
    ContextStartupCheck::windowAppeared();
    // The update gate starts once, and never in the start-up check.
    if (!startupCheck)
        updatesObject->start(modelObject);
}

void FerrowindApp::launch()
{
    windowObject->centre();
    windowObject->show();
    delegateObject->didFinishLaunching(windowObject);
}

void FerrowindApp::openMainWindow()
{
    if (windowObject->isMinimized())
        windowObject->showNormal();
    else
        windowObject->show();
    windowObject->raise();
    windowObject->activateWindow();
}

bool FerrowindApp::requestQuit()
{
    if (quitting)
        return true;
    if (!delegateObject->shouldTerminate(windowObject->isVisible() ? windowObject : nullptr))
        return false;
    quitting = true;
    // The window closes now, not when a scan or an outside tool would have finished.
    modelObject->stopWork();
    QCoreApplication::quit();
    return true;
}

int FerrowindApp::run(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(text(appName));
    QApplication::setOrganizationName(text(appName));
    QApplication::setApplicationVersion(QStringLiteral(FERROWIND_VERSION));
    QApplication::setQuitOnLastWindowClosed(false);

    FerrowindApp app;
    app.launch();
    return QApplication::exec();
}

} // namespace Ferrowind
