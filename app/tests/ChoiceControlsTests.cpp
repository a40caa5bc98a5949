/*
 * Checks two controls that pick one value out of a list through a binding: a segmented toggle and
 * a drop-down menu. Each test ties a control to a local variable, clicks or triggers an entry, and
 * then compares the variable, the shown title and what accessibility reports. The data also runs
 * the other way: a variable changed from outside reaches the control once refresh is called. The
 * remaining tests cover empty lists, fixed sizes, the cutting of long titles, and pictures of the
 * controls and the open menu.
 */
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"
#include "app/Shell/ContextChoiceMenu.h"
#include "app/Shell/ContextModeToggle.h"
#include "app/Shell/ShellStyle.h"

#include <QAccessible>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

using namespace Ferrowind;

namespace {

// The toggles below never offer "other", which gives the tests a value that matches no entry.
enum class Mode { inventory, diagnostics, other };

// A widget without an accessible interface yields an empty string, so the comparison fails with a
// readable message instead of the test crashing on a null pointer.
QString accessibleText(QWidget* widget, QAccessible::Text text)
{
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    return face ? face->text(text) : QString();
}

} // namespace

class ChoiceControlsTests : public QObject {
    Q_OBJECT
private slots:
    void toggleWritesThePickAndAnnouncesSegments()
    {
        Mode mode = Mode::inventory;
        int writes = 0;
        // The setter counts its calls, so the test can tell a repeated write of the same value
        // from no write at all. Both lambdas capture by reference, so mode and writes are declared
        // before the toggle and outlive it.
        Binding<Mode> binding {[&] { return mode; },
            [&](const Mode& m) {
                mode = m;
                ++writes;
            }};
        ContextModeToggle<Mode> toggle(QStringLiteral("View"), binding,
            {{Mode::inventory, QStringLiteral("Inventory")}, {Mode::diagnostics, QStringLiteral("Diagnostics")}});
        QCOMPARE(toggle.segmentCount(), 2);
        // The mode toggle draws its titles lower-cased and speaks them as written.
        QCOMPARE(toggle.shownTitle(0), QStringLiteral("inventory"));
        // The spoken name joins the control's title and the entry's title, so a segment makes
        // sense when it is heard alone.
        QCOMPARE(accessibleText(toggle.segment(0), QAccessible::Name), QStringLiteral("View: Inventory"));
        QCOMPARE(accessibleText(toggle.segment(0), QAccessible::Value), QStringLiteral("Selected"));
        QCOMPARE(accessibleText(toggle.segment(1), QAccessible::Value), QStringLiteral("Not selected"));
        QVERIFY(QAccessible::queryAccessibleInterface(toggle.segment(0))->state().selected);

        toggle.segment(1)->click();
        QCOMPARE(mode, Mode::diagnostics);
        QCOMPARE(writes, 1);
        QCOMPARE(accessibleText(toggle.segment(1), QAccessible::Value), QStringLiteral("Selected"));
        QCOMPARE(accessibleText(toggle.segment(0), QAccessible::Value), QStringLiteral("Not selected"));

        toggle.segment(1)->click(); // picking the selected entry writes it again
        QCOMPARE(writes, 2);

        mode = Mode::other; // changed elsewhere: no entry matches
        // The variable was set without going through the toggle, so the toggle has to be told to
        // read the binding again.
        toggle.refresh();
        for (int i = 0; i < 2; ++i)
            QCOMPARE(accessibleText(toggle.segment(i), QAccessible::Value), QStringLiteral("Not selected"));
    }

    void aSegmentedPickerDrawsItsTitlesAsWritten()
    {
        Mode mode = Mode::inventory;
        ContextModeToggle<Mode> toggle(QStringLiteral("View"), Binding<Mode>::to(mode),
            {{Mode::inventory, QStringLiteral("Inventory")}, {Mode::diagnostics, QStringLiteral("Diagnostics")}});
        // Measured before the switch, while the toggle still draws lower-case titles. Comparing
        // the difference of two widths cancels the padding, so the check holds for whatever font
        // the machine has.
        const int loweredWidth = toggle.segment(0)->sizeHint().width();
        toggle.setLetterCase(ContextModeToggleView::LetterCase::asWritten);
        QCOMPARE(toggle.shownTitle(0), QStringLiteral("Inventory"));
        QCOMPARE(toggle.shownTitle(1), QStringLiteral("Diagnostics"));
        // The segment measures what it draws.
        QCOMPARE(toggle.segment(0)->sizeHint().width() - loweredWidth,
            QFontMetrics(toggle.segment(0)->font()).horizontalAdvance(QStringLiteral("Inventory"))
                - QFontMetrics(toggle.segment(0)->font()).horizontalAdvance(QStringLiteral("inventory")));
        QCOMPARE(accessibleText(toggle.segment(0), QAccessible::Name), QStringLiteral("View: Inventory"));
    }

    void anEmptyToggleKeepsItsRow()
    {
        int value = 0;
        ContextModeToggle<int> toggle(QStringLiteral("Mode"), Binding<int>::to(value), {});
        QCOMPARE(toggle.segmentCount(), 0);
        // With no segments to give it a height, the toggle still asks for 36, so a form around it
        // does not collapse.
        QCOMPARE(toggle.sizeHint().height(), 36);
    }

    void menuShowsTheFirstMatchingTitleOrChoose()
    {
        QString sort = QStringLiteral("size");
        // Two entries share the value "size" on purpose: the first one supplies the title, while
        // the tick goes to both.
        QList<ContextChoice<QString>> choices {{QStringLiteral("name"), QStringLiteral("Name")},
            {QStringLiteral("size"), QStringLiteral("Size")},
            {QStringLiteral("size"), QStringLiteral("Largest first")}};
        ContextChoiceMenu<QString> menu(QStringLiteral("Sort"), Binding<QString>::to(sort), choices, 180);
        QCOMPARE(menu.selectedTitle(), QStringLiteral("Size"));
        QCOMPARE(accessibleText(&menu, QAccessible::Name), QStringLiteral("Sort"));
        QCOMPARE(accessibleText(&menu, QAccessible::Value), QStringLiteral("Size"));
        const QList<QAction*> actions = menu.menu()->actions();
        QCOMPARE(actions.size(), 3);
        QVERIFY(actions[0]->icon().isNull());
        QVERIFY(!actions[1]->icon().isNull()); // equal values: every matching entry is marked
        QVERIFY(!actions[2]->icon().isNull());

        // Triggering an entry writes the variable and updates the title without a call to refresh.
        actions[0]->trigger();
        QCOMPARE(sort, QStringLiteral("name"));
        QCOMPARE(menu.selectedTitle(), QStringLiteral("Name"));

        // No entry has this value, so after the refresh the title falls back to "Choose" and no
        // entry keeps its tick.
        sort = QStringLiteral("modified");
        menu.refresh();
        QCOMPARE(menu.selectedTitle(), QStringLiteral("Choose"));
        QCOMPARE(accessibleText(&menu, QAccessible::Value), QStringLiteral("Choose"));
        for (QAction* action : menu.menu()->actions())
            QVERIFY(action->icon().isNull());
    }

    void menuKeepsItsWidthAndHandlesNoChoices()
    {
        // An optional without a value, combined with an empty list, covers the case where there is
        // nothing to select and nothing to offer.
        std::optional<QString> agent;
        ContextChoiceMenu<std::optional<QString>> empty(
            QStringLiteral("Agent"), Binding<std::optional<QString>>::to(agent), {}, 140);
        QCOMPARE(empty.selectedTitle(), QStringLiteral("Choose"));
        QVERIFY(empty.menu()->actions().isEmpty());

        QString value = QStringLiteral("long");
        // A title of 200 letters is far wider than the 160 points allowed, so the control must cut
        // the title and not grow.
        ContextChoiceMenu<QString> menu(QStringLiteral("Workspace"), Binding<QString>::to(value),
            {{QStringLiteral("long"), QString(200, QLatin1Char('x'))}}, 160);
        QCOMPARE(menu.sizeHint(), QSize(160, 32));
        QCOMPARE(menu.width(), 160);

        // The cut title keeps the row's 7-point gaps around the flexible space of at least 2 before
        // the chevron, which sits 10 points in from the right edge and is 9 points wide.
        const QImage image = menu.grab().toImage();
        // The chevron starts at column 141. Taking off 7 + 2 + 7 leaves 125, so the last title
        // column must be 124 or less.
        const int chevron = 160 - 10 - 9;
        int lastTitleColumn = -1;
        for (int x = 0; x < chevron; ++x) {
            for (int y = 0; y < image.height(); ++y) {
                const QColor pixel = image.pixelColor(x, y);
                // Title ink is recognised by its colour: green above 120 and more than 40 above
                // red. Columns are visited from left to right, so the variable ends on the
                // rightmost match. It stays at -1 when no title was drawn, which fails the check
                // as well.
                if (pixel.green() > 120 && pixel.green() > pixel.red() + 40)
                    lastTitleColumn = x;
            }
        }
        QVERIFY2(lastTitleColumn >= 0 && lastTitleColumn < chevron - 7 - 2 - 7,
            qPrintable(QStringLiteral("title drawn up to column %1").arg(lastTitleColumn)));
    }

    void controlsRender()
    {
        QWidget panel;
        panel.setAutoFillBackground(true);
        {
            QPalette black = panel.palette();
            black.setColor(QPalette::Window, Qt::black);
            panel.setPalette(black);
        }
        auto* layout = new QVBoxLayout(&panel);
        // The bound variables are static because the panel is declared first and so is destroyed
        // last. Plain locals declared here would be gone while the panel's child controls still
        // held bindings to them.
        static Mode mode = Mode::diagnostics;
        auto* toggle = new ContextModeToggle<Mode>(QStringLiteral("View"), Binding<Mode>::to(mode),
            {{Mode::inventory, QStringLiteral("Inventory")}, {Mode::diagnostics, QStringLiteral("Diagnostics")}});
        toggle->setMaximumWidth(300);
        layout->addWidget(toggle);
        static QString sort = QStringLiteral("size");
        layout->addWidget(new ContextChoiceMenu<QString>(QStringLiteral("Sort"), Binding<QString>::to(sort),
            {{QStringLiteral("size"), QStringLiteral("Largest first")}}, 180));
        static QString none;
        layout->addWidget(new ContextChoiceMenu<QString>(QStringLiteral("Agent"), Binding<QString>::to(none),
            {{QStringLiteral("codex"), QStringLiteral("Codex")}}, 140));
        QVERIFY(!QuillonUI::Testing::saveSnapshot(&panel, QStringLiteral("choice-controls"), 340, 0).isEmpty());

        // The pulled-down menu under the window's style sheet.
        QWidget window;
        window.setStyleSheet(shellStyleSheet());
        static QString chosen = QStringLiteral("size");
        auto* menu = new ContextChoiceMenu<QString>(QStringLiteral("Sort"), Binding<QString>::to(chosen),
            {{QStringLiteral("name"), QStringLiteral("Name")},
                {QStringLiteral("size"), QStringLiteral("Largest first")},
                {QStringLiteral("modified"), QStringLiteral("Last modified")}},
            180, &window);
        window.show();
        // popup returns at once, whereas exec would block until the menu closed. Handling the
        // pending events then lets the menu appear before its picture is taken.
        menu->menu()->popup(QPoint(0, 0));
        QCoreApplication::processEvents();
        QVERIFY(!QuillonUI::Testing::saveSnapshot(menu->menu(), QStringLiteral("choice-menu-open")).isEmpty());
        menu->menu()->hide();
    }
};

QTEST_MAIN(ChoiceControlsTests)
#include "ChoiceControlsTests.moc"
