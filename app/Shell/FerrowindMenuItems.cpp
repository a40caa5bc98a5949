/*
 * Builds the actions of the menu-bar menu and connects them to callbacks the caller supplies. Each
 * action belongs to the parent passed in, and its callback is stored inside the connection.
 */
#include "app/Shell/FerrowindMenuItems.h"

#include "app/Shell/ShellText.h"

#include <QAction>
#include <QCoreApplication>

namespace Ferrowind {

QAction* FerrowindMenuStatus::makeAction(const QString& message, QObject* parent)
{
    auto* action = new QAction(parent);
    action->setEnabled(false);
    // Creation and later updates share setMessage(), so text and tooltip stay in step.
    setMessage(action, message);
    return action;
}

void FerrowindMenuStatus::setMessage(QAction* action, const QString& message)
{
    action->setText(menuText(message));
    // Menus speak an item's text; the tooltip carries the labelled form for tools that read it.
    action->setToolTip(QStringLiteral("Status: ") + message);
}

QAction* FerrowindMenuOpenButton::makeAction(
    const QString& appName, std::function<void()> openMainWindow, QObject* parent)
{
    auto* action = new QAction(menuText(QStringLiteral("Open ") + appName), parent);
    // The action is also the connection's context, so the stored callback is released with it. An
    // empty callback makes the item do nothing.
    QObject::connect(action, &QAction::triggered, action, [open = std::move(openMainWindow)] {
        if (open)
            open();
    });
    return action;
}

QAction* FerrowindMenuQuitButton::makeAction(const QString& appName, QObject* parent, std::function<void()> requestQuit)
{
    auto* action = new QAction(menuText(QStringLiteral("Quit ") + appName), parent);
    // On macOS this role moves the item into the application menu.
    action->setMenuRole(QAction::QuitRole);
    QObject::connect(action, &QAction::triggered, action, [quit = std::move(requestQuit)] {
        if (quit)
            quit();
        else
            QCoreApplication::quit();
    });
    return action;
}

} // namespace Ferrowind
