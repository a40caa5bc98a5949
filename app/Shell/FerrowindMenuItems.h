#pragma once

#include <QString>

#include <functional>

class QAction;
class QObject;

namespace Ferrowind {

// The status line of the menu-bar menu: the message as written, not interactive.
namespace FerrowindMenuStatus {
QAction* makeAction(const QString& message, QObject* parent);
// Updates the line in place when the model's status changes.
void setMessage(QAction* action, const QString& message);
} // namespace FerrowindMenuStatus

// "Open <appName>": shows the main window (or brings it forward) and activates it.
namespace FerrowindMenuOpenButton {
QAction* makeAction(const QString& appName, std::function<void()> openMainWindow, QObject* parent);
} // namespace FerrowindMenuOpenButton

// "Quit <appName>": asks the application to quit through `requestQuit` (the quit review then
// decides); without one, quits the application directly.
namespace FerrowindMenuQuitButton {
QAction* makeAction(const QString& appName, QObject* parent, std::function<void()> requestQuit = {});
} // namespace FerrowindMenuQuitButton

} // namespace Ferrowind
