#pragma once

#include <QDBusMessage>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

namespace Ferrowind {

// Shows a file selected in the desktop's file manager through the freedesktop FileManager1 D-Bus
// interface; when that is not answered, opens the folder that contains it (never the file itself,
// and never through a shell); when that fails too, says so instead of doing nothing.
namespace FileManagerReveal {

struct Backend {
    // Asks the file manager to show these file URLs selected; calls `failed` when it cannot.
    std::function<void(const QStringList& uris, std::function<void()> failed)> showItems;
    // Opens a folder in the desktop's file manager; false when nothing could open it.
    std::function<bool(const QUrl& folder)> openFolder;
    // Tells the user that neither could show the file, with the sentence of failureMessage().
    std::function<void(const QString& message)> showFailure;
};

// "Could not show AGENTS.md: no file manager or folder opener answered."
QString failureMessage(const QString& path);

Backend systemBackend();

// The D-Bus call that selects the URLs.
QDBusMessage showItemsMessage(const QStringList& uris);

// The file URL of `path` as the file manager expects it, and the folder that holds the file.
QString fileURL(const QString& path);
QUrl containingFolder(const QString& path);

void reveal(const QString& path, const Backend& backend = systemBackend());

} // namespace FileManagerReveal

} // namespace Ferrowind
