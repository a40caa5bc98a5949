/*
 * Checks when a screen may read on its own, first as a pure rule over a set of window facts and
 * then with real windows. A SessionTimeWindowReader places a SessionTimeVisibility probe inside a
 * host widget, and the probe gathers the facts, applies the rule and signals when the answer
 * changes. The window tests drive a host through show, minimise, hide, page switch and
 * reparenting, and wait for each answer because window events arrive later. Where a signal spy is
 * used, it is set up before the first show, so its counts cover the whole sequence.
 */
#include "app/Shell/SessionTimeVisibility.h"

#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

using namespace Ferrowind;

class SessionTimeVisibilityTests : public QObject {
    Q_OBJECT
private slots:
    // Starts from facts that allow a read and then spoils one at a time, so each of the five
    // conditions is shown to be enough on its own to refuse.
    void everyFactMustAllowTheRead()
    {
        const SessionTimeWindowFacts onView {
            .inWindow = true, .applicationHidden = false, .windowVisible = true, .minimized = false, .exposed = true};
        QVERIFY(SessionTimeVisibility::allowsAutomaticRead(onView));

        struct Case {
            const char* name;
            SessionTimeWindowFacts facts;
        };
        // The values follow the field order of the designated initialisers above. They are all
        // plain booleans, so a change of field order would still compile and quietly alter what
        // each row checks.
        const Case cases[] = {
            {"not in a window", {false, false, true, false, true}},
            {"application hidden", {true, true, true, false, true}},
            {"window hidden", {true, false, false, false, true}},
            {"minimised", {true, false, true, true, true}},
            {"covered", {true, false, true, false, false}},
            {"nothing known", {}},
        };
        // The row's name is printed on failure, and the first failing row ends the test.
        for (const Case& c : cases)
            QVERIFY2(!SessionTimeVisibility::allowsAutomaticRead(c.facts), c.name);
    }

    // Being shown is not enough: a probe without a host becomes a window itself, and its facts
    // still report that it is in none.
    void aProbeOutsideAnyWindowNeverAllows()
    {
        SessionTimeVisibility alone;
        QVERIFY(!alone.allowsAutomaticRead());
        alone.show(); // a window of its own is no screen's place
        QVERIFY(!alone.allowsAutomaticRead());
        QCOMPARE(alone.windowFacts().inWindow, false);
    }

    void followsItsWindowThroughShowMinimiseAndHide()
    {
        QWidget window;
        window.resize(300, 200);
        auto* visibility = new SessionTimeVisibility;
        auto* reader = new SessionTimeWindowReader(visibility, &window);
        // The reader and its probe both take no room, so adding them cannot shift the host's
        // layout.
        QCOMPARE(reader->view(), visibility);
        QCOMPARE(reader->size(), QSize(0, 0));
        QCOMPARE(visibility->size(), QSize(0, 0));
        QSignalSpy changed(visibility, &SessionTimeVisibility::allowsAutomaticReadChanged);

        QVERIFY(!visibility->allowsAutomaticRead()); // placed, but the window is not shown yet

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(visibility->allowsAutomaticRead());
        // Exact counts matter here: one signal for each change of the answer, and none for the
        // intermediate window events that leave it the same. The sequence is 1 true, 2 false, 3
        // true, 4 false.
        QTRY_COMPARE(changed.count(), 1);
        QCOMPARE(changed.last().at(0).toBool(), true);

        window.showMinimized();
        QTRY_VERIFY(!visibility->allowsAutomaticRead());
        QVERIFY(visibility->windowFacts().minimized);
        QTRY_COMPARE(changed.count(), 2);
        QCOMPARE(changed.last().at(0).toBool(), false);

        window.showNormal();
        QTRY_VERIFY(visibility->allowsAutomaticRead());
        QTRY_COMPARE(changed.count(), 3);

        window.hide();
        QTRY_VERIFY(!visibility->allowsAutomaticRead());
        QTRY_COMPARE(changed.count(), 4);
        QCOMPARE(changed.last().at(0).toBool(), false);
    }

    // The reader sits in one page of a stack, not in the window, so it must follow the page as
    // well as the window.
    void aScreenPutAsideStopsAllowing()
    {
        // A section switch hides the screen inside a window that stays on view.
        QWidget window;
        window.resize(300, 200);
        auto* stack = new QStackedWidget(&window);
        auto* screen = new QWidget;
        auto* other = new QWidget;
        stack->addWidget(screen);
        stack->addWidget(other);
        auto* visibility = new SessionTimeVisibility;
        new SessionTimeWindowReader(visibility, screen);
        QSignalSpy changed(visibility, &SessionTimeVisibility::allowsAutomaticReadChanged);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(changed.count(), 1);
        QVERIFY(visibility->allowsAutomaticRead());

        stack->setCurrentWidget(other);
        QTRY_COMPARE(changed.count(), 2);
        QCOMPARE(changed.last().at(0).toBool(), false);
        QVERIFY(!visibility->allowsAutomaticRead());
        // A hidden page counts as being in no window, although the window around it is still shown
        // and exposed.
        QVERIFY(!visibility->windowFacts().inWindow);

        stack->setCurrentWidget(screen);
        QTRY_COMPARE(changed.count(), 3);
        QCOMPARE(changed.last().at(0).toBool(), true);
        QVERIFY(visibility->allowsAutomaticRead());
    }

    // The window's show event has already passed when the reader arrives, so the probe has to take
    // up the present state and not wait for the next change.
    void aReaderAddedToAShownScreenStartsAllowing()
    {
        QWidget window;
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        auto* visibility = new SessionTimeVisibility;
        new SessionTimeWindowReader(visibility, &window);
        QTRY_VERIFY(visibility->allowsAutomaticRead());

        // Moved to another window that is not shown: no longer on view.
        QWidget elsewhere;
        // Moves the widget that holds the probe, so the probe learns of the new window through its
        // parent and not through a change of its own parent.
        visibility->parentWidget()->setParent(&elsewhere);
        QTRY_VERIFY(!visibility->allowsAutomaticRead());
    }
};

QTEST_MAIN(SessionTimeVisibilityTests)
#include "SessionTimeVisibilityTests.moc"
