/*
 * Checks the titles and states of the menu actions, then the quit decision with and without
 * running work. A confirming call blocks in its modal alert, so a test queues the answer with
 * answerNextAlert first and makes the call second; the queued step then runs inside the alert's
 * own event loop. buttonTitled finds the button to click by its text.
 */
#include "app/Shell/FerrowindMenuItems.h"
#include "app/Shell/FerrowindQuitReview.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace Ferrowind;

namespace {

// Answers the next modal alert by a key press or by clicking one of its buttons.
void answerNextAlert(std::function<void(QMessageBox*)> answer)
{
    // The zero timer does not fire until an event loop runs, and the first to run is the alert's
    // own. Queued after shouldQuit, the answer would come too late, because that call does not
    // return before the alert is answered.
    QTimer::singleShot(0, [answer = std::move(answer)] {
        auto* alert = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // QVERIFY returns from this lambda alone: with no alert the answer is skipped and the
        // failure recorded.
        QVERIFY(alert);
        answer(alert);
    });
}

QPushButton* buttonTitled(QMessageBox* alert, const QString& title)
{
    for (QAbstractButton* button : alert->buttons()) {
        if (button->text() == title)
            return qobject_cast<QPushButton*>(button);
    }
    return nullptr;
}

} // namespace

class MenuItemsQuitReviewTests : public QObject {
    Q_OBJECT
private slots:
    void menuItemsCarryTheirTitles()
    {
        QObject owner;
        QAction* status = FerrowindMenuStatus::makeAction(QStringLiteral("Ready for local review"), &owner);
        QCOMPARE(status->text(), QStringLiteral("Ready for local review"));
        QVERIFY(!status->isEnabled());
        // A single & in action text marks a shortcut letter, so the title needs && to show one;
        // the tooltip keeps the plain form.
        FerrowindMenuStatus::setMessage(status, QStringLiteral("Skills & rules"));
        QCOMPARE(status->text(), QStringLiteral("Skills && rules"));
        QCOMPARE(status->toolTip(), QStringLiteral("Status: Skills & rules"));

        int opened = 0;
        QAction* open = FerrowindMenuOpenButton::makeAction(
            QStringLiteral("Ferrowind"), [&] { ++opened; }, &owner);
        QCOMPARE(open->text(), QStringLiteral("Open Ferrowind"));
        open->trigger();
        QCOMPARE(opened, 1);

        QCOMPARE(FerrowindMenuQuitButton::makeAction(QStringLiteral("Ferrowind"), &owner)->text(),
            QStringLiteral("Quit Ferrowind"));
    }

    void noRunningWorkQuitsWithoutAlert()
    {
        bool alertShown = false;
        // Queued before the call so that an alert's event loop would run the probe while the alert
        // is up. With no alert, processEvents runs it after the call.
        QTimer::singleShot(0, [&] { alertShown = QApplication::activeModalWidget() != nullptr; });
        QVERIFY(FerrowindQuitReview::shouldQuit(QStringLiteral("Ferrowind"), std::nullopt));
        QCoreApplication::processEvents();
        QVERIFY(!alertShown);
    }

    void theAlertNamesTheRunningWork()
    {
        const auto alert = FerrowindQuitReview::makeAlert(
            QStringLiteral("Ferrowind"), QStringLiteral("A local context review is still running."));
        QCOMPARE(alert->text(), QStringLiteral("Quit Ferrowind?"));
        QCOMPARE(alert->informativeText(),
            QStringLiteral("A local context review is still running. Quitting now may interrupt it."));
        QCOMPARE(alert->buttons().size(), 2);
        QCOMPARE(alert->defaultButton()->text(), QStringLiteral("Keep Running"));
    }

    void onlyQuitAnywayQuits()
    {
        const QString work = QStringLiteral("A local context review is still running.");
        // Return presses the default button, Keep Running.
        answerNextAlert([](QMessageBox* alert) { QTest::keyClick(alert, Qt::Key_Return); });
        QVERIFY(!FerrowindQuitReview::shouldQuit(QStringLiteral("Ferrowind"), work));

        answerNextAlert([](QMessageBox* alert) { QTest::keyClick(alert, Qt::Key_Escape); });
        QVERIFY(!FerrowindQuitReview::shouldQuit(QStringLiteral("Ferrowind"), work));

        answerNextAlert([](QMessageBox* alert) { buttonTitled(alert, QStringLiteral("Quit Anyway"))->click(); });
        QVERIFY(FerrowindQuitReview::shouldQuit(QStringLiteral("Ferrowind"), work));
    }
};

QTEST_MAIN(MenuItemsQuitReviewTests)
#include "MenuItemsQuitReviewTests.moc"
