/*
 * Shows a file in the desktop's file manager by trying a D-Bus call first and falling back step by
 * step. reveal() starts the request and returns; the fallback runs only through the `failed`
 * callback, which opens the containing folder and, if that fails, reports the failure. The steps
 * are functions in a Backend, so they can be replaced without changing that order.
 */
#include "app/Shell/FileManagerReveal.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>

namespace Ferrowind::FileManagerReveal {

namespace {
// A file manager that does not answer within this time counts as absent.
constexpr int callTimeoutMilliseconds = 3000;
} // namespace

QDBusMessage showItemsMessage(const QStringList& uris)
{
    QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs and a startup id, so both arguments must be sent to match its
    // signature.
    message << uris << QString();
    return message;
}

QString fileURL(const QString& path)
{
    // The encoded form is plain ASCII, with a space as %20, so the Latin-1 conversion loses
    // nothing.
    return QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded());
}

QUrl containingFolder(const QString& path)
{
    return QUrl::fromLocalFile(QFileInfo(path).absolutePath());
}

Backend systemBackend()
{
    Backend backend;
    backend.showItems = [](const QStringList& uris, std::function<void()> failed) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) {
            // Here the callback runs before showItems returns, unlike the asynchronous path below.
            failed();
            return;
        }
        // The watcher has no parent and deletes itself once finished. A timeout also arrives there
        // as an error, so the fallback starts after three seconds at the latest.
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(showItemsMessage(uris), callTimeoutMilliseconds));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
            [failed = std::move(failed)](QDBusPendingCallWatcher* call) {
                if (call->isError())
                    failed();
                call->deleteLater();
            });
    };
    backend.openFolder = [](const QUrl& folder) { return QDesktopServices::openUrl(folder); };
    backend.showFailure = [](const QString& message) {
        auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Show in File Manager"), message,
            QMessageBox::Ok, QApplication::activeWindow());
        box->setAttribute(Qt::WA_DeleteOnClose);
        // open() returns at once, so the box must live on the heap and delete itself when closed.
        box->open();
    };
    return backend;
}

QString failureMessage(const QString& path)
{
    return QStringLiteral("Could not show %1: no file manager or folder opener answered.")
        .arg(QFileInfo(path).fileName());
}

void reveal(const QString& path, const Backend& backend)
{
    const QUrl folder = containingFolder(path);
    // The functions are copied because the callback may run after reveal() has returned, when a
    // default `backend` argument no longer exists.
    auto openFolder = backend.openFolder;
    auto showFailure = backend.showFailure;
    backend.showItems({fileURL(path)}, [openFolder, showFailure, folder, path] {
        if (openFolder && openFolder(folder))
            return;
        if (showFailure)
            showFailure(failureMessage(path));
    });
}

} // namespace Ferrowind::FileManagerReveal
