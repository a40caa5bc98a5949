/*
 * Asks for confirmation before quitting while work is running. shouldQuit() builds the alert,
 * blocks in exec(), then reads a property on the clicked button to learn the answer.
 */
#include "app/Shell/FerrowindQuitReview.h"

#include <QMessageBox>
#include <QPushButton>

namespace Ferrowind::FerrowindQuitReview {

namespace {
constexpr const char* quitAnywayProperty = "ferrowindQuitAnyway";
}

std::unique_ptr<QMessageBox> makeAlert(const QString& appName, const QString& activeWork, QWidget* parent)
{
    auto alert = std::make_unique<QMessageBox>(parent);
    alert->setIcon(QMessageBox::Warning);
    alert->setWindowTitle(appName);
    alert->setText(QStringLiteral("Quit ") + appName + QStringLiteral("?"));
    alert->setInformativeText(activeWork + QStringLiteral(" Quitting now may interrupt it."));
    QPushButton* keep = alert->addButton(QStringLiteral("Keep Running"), QMessageBox::RejectRole);
    QPushButton* quit = alert->addButton(QStringLiteral("Quit Anyway"), QMessageBox::DestructiveRole);
    // Marks the one button that means quit, so shouldQuit() need not compare labels or keep a
    // pointer to it.
    quit->setProperty(quitAnywayProperty, true);
    alert->setDefaultButton(keep);
    // Escape or closing the window counts as keeping the application running.
    alert->setEscapeButton(keep);
    return alert;
}

bool shouldQuit(const QString& appName, const std::optional<QString>& activeWork, QWidget* parent)
{
    if (!activeWork)
        return true;
    const std::unique_ptr<QMessageBox> alert = makeAlert(appName, *activeWork, parent);
    alert->exec();
    const QAbstractButton* chosen = alert->clickedButton();
    // No clicked button, or one without the property, yields false, so quitting needs an explicit
    // choice.
    return chosen && chosen->property(quitAnywayProperty).toBool();
}

} // namespace Ferrowind::FerrowindQuitReview
