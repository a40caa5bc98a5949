#include "app/Window/FerrowindApp.h"

#include "app/Core/AppUpdates.h"
#include "app/Core/ContextStartupCheck.h"
#include "app/Core/ContextUIResources.h"
#include "app/Core/FerrowindModel.h"
#include "app/Core/FerrowindUpdateMenu.h"
#include "app/Core/SettingsFileGuard.h"
#include "app/Shell/ContextDoodleArt.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Window/ContextMenu.h"
#include "app/Window/FerrowindAppDelegate.h"
#include "app/Window/FerrowindMainWindow.h"
#include "app/Window/RootView.h"

#include "QuillonUI/Components/QNFonts.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyle>
#include <QStyleFactory>
#include <QSystemTrayIcon>
#include <QToolTip>
#include <QVBoxLayout>

namespace Ferrowind {

namespace {

QString text(const char* value)
{
    return QString::fromUtf8(value);
}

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

FerrowindApp::FerrowindApp(DiscoverFunction discover, bool startupCheck, TelemetrySetup telemetry, QObject* parent)
    : QObject(parent)
    , delegate_(new FerrowindAppDelegate(this))
    , model_(new FerrowindModel(std::move(discover), std::nullopt, std::move(telemetry), this))
    , updates_(new AppUpdates(text(appName), text(busyMessage), AppUpdates::bundleInfo(), {}, this))
    , window_(new FerrowindMainWindow)
    , startupCheck_(startupCheck)
{
    // The window is dark whatever the desktop's theme: Fusion draws every standard widget from the
    // palette alone, so menus, tooltips, alerts and dialogs take the dark palette too.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    QApplication::setPalette(FerrowindTheme::applicationPalette());
    QToolTip::setPalette(FerrowindTheme::applicationPalette());

    // The kit's fonts are registered before the first screen draws; a failure only means the
    // desktop's fonts stand in.
    ContextUIResources::loaded();
    QuillonUI::QNFonts::registerFonts();

    delegate_->appIcon = [] {
        const std::optional<QImage> icon = ContextDoodleArt::appIcon();
        return icon ? QIcon(QPixmap::fromImage(*icon)) : QIcon();
    };
    window_->setAttribute(Qt::WA_DeleteOnClose, false);
    window_->setContent(makeRootView());
    connect(window_, &FerrowindMainWindow::contentShown, this, &FerrowindApp::windowContentShown);

    buildApplicationMenu();
    window_->resizeToDefault();
    buildMenuBarExtra();

    // With a tray the window only hides, and the menu-bar menu brings it back. Without one a
    // closed window would leave an unreachable process, so closing quits through the review.
    window_->shouldClose = [this] { return quitting_ || tray_ || requestQuit(); };

    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            delegate_->didBecomeActive();
    });
}

FerrowindApp::~FerrowindApp()
{
    delete window_;
}

QWidget* FerrowindApp::makeRootView()
{
    return new RootView(*model_, !startupCheck_);
}

void FerrowindApp::buildApplicationMenu()
{
    QMenu* menu = window_->menuBar()->addMenu(text(appName));
    QAction* about = menu->addAction(QStringLiteral("About Ferrowind"));
    about->setMenuRole(QAction::AboutRole);
    connect(about, &QAction::triggered, window_, [this] {
        QMessageBox::about(window_, QStringLiteral("About Ferrowind"),
            QStringLiteral("Ferrowind ") + QCoreApplication::applicationVersion());
    });
    menu->addSeparator();
    updateMenu_ = new FerrowindUpdateMenu(updates_, menu);
    menu->addSeparator();
    QAction* quit = menu->addAction(QStringLiteral("Quit Ferrowind"));
    quit->setMenuRole(QAction::QuitRole);
    quit->setShortcut(QKeySequence::Quit);
    connect(quit, &QAction::triggered, this, &FerrowindApp::requestQuit);
}

void FerrowindApp::buildMenuBarExtra()
{
    menu_ = new ContextMenu(model_, text(appName), window_);
    connect(menu_, &ContextMenu::openRequested, this, &FerrowindApp::openMainWindow);
    connect(menu_, &ContextMenu::quitRequested, this, &FerrowindApp::requestQuit);
    // Skipped quietly where the desktop has no tray.
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        return;
    tray_ = new QSystemTrayIcon(menuBarSymbol(), this);
    tray_->setToolTip(text(appName));
    tray_->setContextMenu(menu_);
    // A plain click opens the same pull-down menu, as a menu-bar item does.
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            menu_->popup(QCursor::pos());
    });
    tray_->show();
}

void FerrowindApp::windowContentShown()
{
    // The delegate asks the model at the moment of the question, never a stored answer.
    QPointer<FerrowindModel> model = model_;
    delegate_->activeWork
        = [model]() -> std::optional<QString> { return model ? model->activeWorkDescription() : std::nullopt; };
    ContextStartupCheck::windowAppeared();
    // The update gate starts once, and never in the start-up check.
    if (!startupCheck_)
        updates_->start(model_);
}

void FerrowindApp::launch()
{
    window_->centre();
    window_->show();
    delegate_->didFinishLaunching(window_);
}

void FerrowindApp::openMainWindow()
{
    if (window_->isMinimized())
        window_->showNormal();
    else
        window_->show();
    window_->raise();
    window_->activateWindow();
}

bool FerrowindApp::requestQuit()
{
    if (quitting_)
        return true;
    if (!delegate_->shouldTerminate(window_->isVisible() ? window_ : nullptr))
        return false;
    quitting_ = true;
    // The window closes now, not when a scan or an outside tool would have finished.
    model_->stopWork();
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
    SettingsFileGuard::useReadableSettings();

    FerrowindApp app;
    app.launch();
    return QApplication::exec();
}

} // namespace Ferrowind

#include "moc_FerrowindApp.cpp"
