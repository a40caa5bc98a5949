// The real window over the small synthetic home, read as assistive technology and a keyboard user
// meet it: every section's accessibility tree (names, descriptions, headings, values the Linux bridge
// passes on) and a walk with Tab through each section (reading order, focus staying on the screen).
#include "app/Core/FerrowindModel.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/ReadingOrder.h"
#include "app/Shell/SheetDialog.h"
#include "app/Shell/Sidebar.h"
#include "app/SkillLibrary/OrganizationLedgerView.h"
#include "app/SkillLibrary/SkillContentEditorSheet.h"
#include "app/SkillLibrary/SkillDetailView.h"
#include "app/SkillLibrary/SkillLibraryHeader.h"
#include "app/SkillLibrary/SkillLibraryState.h"
#include "app/SkillLibrary/SkillLibraryView.h"
#include "app/Window/FerrowindApp.h"
#include "app/Window/FerrowindMainWindow.h"
#include "app/Window/RootView.h"
#include "app/tests/TestSupport/LaunchedApp.h"
#include "app/tests/TestSupport/Settle.h"
#include "app/tests/TestSupport/TemporarySettings.h"

#include "ContextCore/tests/TestSupport/FakeHome.h"
#include "QuillonUI/Components/QNDisplay.h"
#include "QuillonUI/Components/QNSectionHeader.h"
#include "bench/SyntheticHome.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <cmath>
#include <functional>
#include <memory>

using namespace Ferrowind;

namespace {

using Ferrowind::Testing::settle;

// One place of the window a user can open, and how to open it.
struct Place {
    const char* name;
    std::function<void(NavigationModel&)> open;
};

QList<Place> places()
{
    const auto section = [](AppSection s) { return [s](NavigationModel& n) { n.show(s); }; };
    const auto skills = [](SkillsMode mode) {
        return [mode](NavigationModel& n) {
            n.setSkillsMode(mode);
            n.show(AppSection::skills);
        };
    };
    const auto hub = [](SourcesMode mode) {
        return [mode](NavigationModel& n) {
            n.setSourcesMode(mode);
            n.setEvidenceOpen(true);
        };
    };
    return {{"usage", section(AppSection::overview)}, {"skill library", skills(SkillsMode::library)},
        {"skill ledger", skills(SkillsMode::ledger)}, {"skill redundancy", skills(SkillsMode::redundancy)},
        {"skill cleanup", skills(SkillsMode::cleanup)}, {"plugins", skills(SkillsMode::plugins)},
        {"memory", section(AppSection::memory)}, {"projects", section(AppSection::projects)},
        {"telemetry", section(AppSection::telemetry)}, {"sources inventory", hub(SourcesMode::inventory)},
        {"diagnostics", hub(SourcesMode::diagnostics)}};
}

QString describe(QAccessibleInterface* node)
{
    const QObject* object = node->object();
    return QStringLiteral("%1 '%2' (%3 %4)")
        .arg(QString::number(int(node->role()), 16), node->text(QAccessible::Name),
            object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("-"),
            object ? object->objectName() : QString());
}

bool isShowing(QAccessibleInterface* node)
{
    auto* widget = qobject_cast<QWidget*>(node->object());
    return !node->state().invisible && (!widget || widget->isVisible());
}

// Every interface under `root` that is showing, depth first, with whether it sits under a heading.
void walk(QAccessibleInterface* root, const std::function<void(QAccessibleInterface*, bool)>& visit,
    bool underHeading = false)
{
    for (int index = 0; index < root->childCount(); ++index) {
        QAccessibleInterface* child = root->child(index);
        if (!child || !isShowing(child))
            continue;
        visit(child, underHeading);
        walk(child, visit, underHeading || child->role() == QAccessible::Heading);
    }
}

// What a screen reader would be told wrongly or not at all, one line per fault.
QStringList treeFaults(QWidget* screen)
{
    static const QRegularExpression markup(QStringLiteral("<\\s*/?\\s*[A-Za-z][^>]*>"));
    QStringList faults;
    QHash<QString, int> seen;
    walk(QAccessible::queryAccessibleInterface(screen), [&](QAccessibleInterface* node, bool underHeading) {
        const QAccessible::State state = node->state();
        const QString name = node->text(QAccessible::Name);
        const QString description = node->text(QAccessible::Description);
        const QString value = node->text(QAccessible::Value);
        const bool control = state.focusable && !state.disabled;
        if (control && name.trimmed().isEmpty())
            faults << QStringLiteral("nameless control: ") + describe(node);
        if (markup.match(description).hasMatch() || markup.match(name).hasMatch())
            faults << QStringLiteral("markup in ") + describe(node) + QStringLiteral(": ") + description;
        // A "&" taken as a mnemonic leaves two spaces where it stood.
        if (name.contains(QStringLiteral("  ")))
            faults << QStringLiteral("name with a lost character: ") + describe(node);
        QObject* object = node->object();
        if ((qobject_cast<QuillonUI::QNDisplay*>(object) || qobject_cast<QuillonUI::QNSectionHeader*>(object))
            && node->role() != QAccessible::Heading && !underHeading)
            faults << QStringLiteral("heading not announced as one: ") + describe(node);
        // The Linux bridge drops the value of buttons: it must also reach the name or the description.
        const bool buttonLike = node->role() == QAccessible::Button || node->role() == QAccessible::ButtonMenu
            || node->role() == QAccessible::ButtonDropDown;
        if (buttonLike && !value.isEmpty() && !name.contains(value) && !description.contains(value))
            faults << QStringLiteral("value only in the dropped field: ") + describe(node) + QStringLiteral(" = ")
                    + value;
        // Tab stops only: selectable text may well repeat a path shown elsewhere.
        auto* widget = qobject_cast<QWidget*>(object);
        if (control && !name.isEmpty() && widget && (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus)
            seen[name + QLatin1Char('\n') + description] += 1;
    });
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
        if (it.value() > 1)
            faults << QStringLiteral("%1 controls read the same: %2").arg(it.value()).arg(it.key().simplified());
    return faults;
}

// Where a widget lies on its screen as if nothing were scrolled, so order compares across scrolling.
QRect documentRect(QWidget* widget, QWidget* screen)
{
    QPoint offset;
    for (QWidget* up = widget->parentWidget(); up && up != screen; up = up->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(up))
            offset += QPoint(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value());
    return QRect(widget->mapTo(screen, QPoint(0, 0)) + offset, widget->size());
}

// Saves the grab of the window under `name` in the snapshots, to be looked at.
void saveShot(QWidget* window, const QString& name)
{
    const QString folder = qEnvironmentVariable("FERROWIND_SNAPSHOT_DIR", QDir::currentPath());
    QDir().mkpath(folder);
    window->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")), "PNG");
}

QString nameOf(QWidget* widget)
{
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
    return QStringLiteral("%1 '%2'").arg(
        QString::fromLatin1(widget->metaObject()->className()), node ? node->text(QAccessible::Name) : QString());
}

} // namespace

class AccessibilityWalkTests : public QObject {
    Q_OBJECT
    std::unique_ptr<Testing::TemporarySettings> settings;
    std::unique_ptr<ContextCore::Testing::FakeHome> home;
    std::unique_ptr<FerrowindApp> app;

    RootView* root() const { return qobject_cast<RootView*>(app->window()->centralWidget()); }

    QWidget* open(const Place& place)
    {
        place.open(app->model()->navigation());
        settle();
        QWidget* screen = root()->detail();
        if (!QTest::qWaitFor([screen] { return screen->isVisible(); }))
            return nullptr;
        (void)Testing::refreshSettled(*app);
        settle();
        if (!app->window()->isActiveWindow()) {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (top->isVisible() && top != app->window())
                    qWarning() << "another window showed:" << top;
            app->window()->activateWindow();
            if (!QTest::qWaitForWindowActive(app->window()))
                return nullptr;
        }
        QTest::qWait(50);
        return screen;
    }

private slots:
    void initTestCase()
    {
        settings = std::make_unique<Testing::TemporarySettings>();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        home = std::make_unique<ContextCore::Testing::FakeHome>();
        Bench::writeSyntheticHome(home->path(), 1, Bench::SyntheticHomeSize::small());
        app = Testing::launchOver(home->path());
        QVERIFY(Testing::firstRefreshFinished(*app));
        app->window()->resize(1180, 740);
        app->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(app->window()));
    }

    void cleanupTestCase()
    {
        app.reset();
        home.reset();
    }

    void eachSectionReadsWell_data()
    {
        QTest::addColumn<int>("place");
        for (int index = 0; index < places().size(); ++index)
            QTest::newRow(places()[index].name) << index;
    }

    void eachSectionReadsWell()
    {
        QFETCH(int, place);
        QWidget* screen = open(places()[place]);
        QVERIFY(screen);
        QStringList faults = treeFaults(screen);
        // The sidebar is read with every section.
        faults += treeFaults(root()->sidebar());
        if (!faults.isEmpty())
            QFAIL(qPrintable(faults.join(QLatin1Char('\n'))));
    }

    void tabFollowsReadingOrder_data() { eachSectionReadsWell_data(); }

    // Tab from the screen's first control to its last: every stop is on the screen, none goes back
    // up the column it is in, and all of the screen's controls are reached before focus leaves.
    void tabFollowsReadingOrder()
    {
        QFETCH(int, place);
        QWidget* screen = open(places()[place]);
        QVERIFY(screen);
        // Rows rebuilt while the walk goes on take their controls with them.
        QList<QPointer<QWidget>> focusable;
        for (QWidget* widget : screen->findChildren<QWidget*>())
            if ((widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !widget->focusProxy()
                && widget->isVisibleTo(app->window()) && widget->isEnabled())
                focusable << widget;
        QVERIFY(!focusable.isEmpty());
        // Into the screen from the sidebar, as a keyboard user comes: from its last control, wherever
        // opening the section put the focus (a screen still filling in may have had no header yet).
        const QList<QWidget*> sidebarStops = ReadingOrder::stops(root()->sidebar());
        QVERIFY(!sidebarStops.isEmpty());
        ReadingOrder::focus(sidebarStops.back(), Qt::TabFocusReason);
        settle();
        for (int step = 0; step < 30 && !screen->isAncestorOf(QApplication::focusWidget()); ++step) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : app->window(), Qt::Key_Tab);
            settle();
        }
        QVERIFY(screen->isAncestorOf(QApplication::focusWidget()));

        QStringList faults;
        QList<QWidget*> visited;
        QPointer<QWidget> previous;
        bool hadPrevious = false;
        QRect previousRect;
        for (int step = 0; step < 400; ++step) {
            QWidget* current = QApplication::focusWidget();
            if (!current || !screen->isAncestorOf(current) || visited.contains(current)) {
                if (visited.size() < focusable.size())
                    faults << QStringLiteral("focus left after %1 stops, from %2 to %3")
                                  .arg(visited.size())
                                  .arg(previous ? nameOf(previous) : QStringLiteral("-"),
                                      current ? nameOf(current) : QStringLiteral("nothing"));
                break;
            }
            visited << current;
            const QRect rect = documentRect(current, screen);
            const bool sameColumn
                = hadPrevious && rect.left() < previousRect.right() && previousRect.left() < rect.right();
            if (sameColumn && rect.bottom() < previousRect.top())
                faults << QStringLiteral("back up: %1 -> %2")
                              .arg(previous ? nameOf(previous) : QStringLiteral("a rebuilt control"), nameOf(current));
            previous = current;
            hadPrevious = true;
            previousRect = rect;
            // The control shows that it has the focus: it looks different once focus moves on.
            const QImage focused = current->grab().toImage();
            if (step == 4)
                saveShot(app->window(), QStringLiteral("focus-") + QString::fromLatin1(places()[place].name));
            QPointer<QWidget> left = current;
            QTest::keyClick(current, Qt::Key_Tab);
            settle();
            if (left && left != QApplication::focusWidget() && left->isVisible() && left->grab().toImage() == focused)
                faults << QStringLiteral("focus not shown: ") + nameOf(left);
        }
        for (const QPointer<QWidget>& widget : focusable)
            if (widget && !visited.contains(widget.data()) && widget->isVisibleTo(app->window()) && widget->isEnabled())
                faults << QStringLiteral("never reached: ") + nameOf(widget);
        if (!faults.isEmpty())
            QFAIL(qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // Space on a row's name opens the inspector with focus on its title, shown in the viewport.
    void inspectingFromTheKeyboardFocusesTheInspector()
    {
        QWidget* screen = open(places()[1]);
        QVERIFY(screen);
        SkillLibraryView* library = Testing::shownSkillLibrary(*app);
        QVERIFY(library);
        const QList<QWidget*> rows = library->ledger()->rows();
        QVERIFY(rows.size() > 2);
        auto* inspect = rows[2]->findChild<QAbstractButton*>(QStringLiteral("inspect"));
        QVERIFY(inspect);
        const QString inspectName = inspect->accessibleName();
        ReadingOrder::focus(inspect, Qt::TabFocusReason);
        QTest::keyClick(inspect, Qt::Key_Space);
        settle();
        QLabel* title = library->inspector()->title();
        QVERIFY(title);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(title));
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(title);
        QCOMPARE(node->role(), QAccessible::Heading);
        QVERIFY2(inspectName.endsWith(node->text(QAccessible::Name)),
            qPrintable(inspectName + QStringLiteral(" / ") + node->text(QAccessible::Name)));
        QWidget* viewport = library->scrollArea()->viewport();
        const QRect inView(title->mapTo(viewport, QPoint(0, 0)), title->size());
        QVERIFY(viewport->rect().intersects(inView));
        // Tab goes on inside the inspector, not back to the top of the page.
        QTest::keyClick(title, Qt::Key_Tab);
        settle();
        QVERIFY(library->inspector()->isAncestorOf(QApplication::focusWidget()));
    }

    // A focused control that is disabled, or rebuilt away, leaves focus on the same screen.
    void focusStaysOnTheScreenWhenItsControlGoes()
    {
        QWidget* screen = open(places()[0]);
        QVERIFY(screen);
        const QList<QWidget*> stops = ReadingOrder::stops(screen);
        QVERIFY(stops.size() > 4);
        QWidget* disabled = stops[3];
        ReadingOrder::focus(disabled, Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), disabled);
        disabled->setEnabled(false);
        settle();
        QTRY_VERIFY(screen->isAncestorOf(QApplication::focusWidget()));
        disabled->setEnabled(true);

        QWidget* rebuilt = ReadingOrder::stops(screen)[2];
        const QRect place = ReadingOrder::placeIn(rebuilt, screen);
        ReadingOrder::focus(rebuilt, Qt::TabFocusReason);
        delete rebuilt;
        settle();
        QWidget* now = QApplication::focusWidget();
        QVERIFY(now && screen->isAncestorOf(now));
        // The nearest control takes it, not the first one.
        QVERIFY(qAbs(ReadingOrder::placeIn(now, screen).center().y() - place.center().y()) < 120);
    }

    // The content editor opens with focus on its text, Tab leaves the text alone, and closing it
    // gives focus back to the button that opened it.
    void theEditorSheetTakesAndGivesBackFocus()
    {
        QWidget* screen = open(places()[1]);
        QVERIFY(screen);
        SkillLibraryView* library = Testing::shownSkillLibrary(*app);
        QVERIFY(library);
        SkillLibraryState& state = library->state();
        QVERIFY(!state.visible().empty());
        state.setSelectedID(state.visible().front()->id);
        settle();
        QAbstractButton* edit = nullptr;
        QTRY_VERIFY([&] {
            for (auto* button : library->inspector()->findChildren<QAbstractButton*>())
                if (button->accessibleName() == QStringLiteral("Edit content") && button->isVisible())
                    edit = button;
            return edit != nullptr;
        }());
        ReadingOrder::focus(edit, Qt::TabFocusReason);
        QTest::keyClick(edit, Qt::Key_Space);
        SkillContentEditorSheet* sheet = nullptr;
        QTRY_VERIFY((sheet = qobject_cast<SkillContentEditorSheet*>(QApplication::activeModalWidget())));
        QVERIFY(QTest::qWaitForWindowActive(sheet));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(sheet->editor()));
        const QString before = sheet->editor()->toPlainText();
        QTest::keyClick(sheet->editor(), Qt::Key_Tab);
        settle();
        QCOMPARE(sheet->editor()->toPlainText(), before);
        QVERIFY(QApplication::focusWidget() != sheet->editor());
        QVERIFY(!qobject_cast<QScrollArea*>(QApplication::focusWidget()));

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QTRY_VERIFY(QApplication::focusWidget());
        QTRY_COMPARE(QApplication::focusWidget()->accessibleName(), QStringLiteral("Edit content"));
    }

    // In the duplicates dialog each group's "Keep source" box says which group it keeps.
    void theDuplicatesDialogNamesEachGroupsBox()
    {
        QWidget* screen = open(places()[1]);
        QVERIFY(screen);
        SkillLibraryView* library = Testing::shownSkillLibrary(*app);
        QVERIFY(library);
        QAbstractButton* cleanUp = library->header()->cleanUpButton();
        QVERIFY(cleanUp);
        QTRY_VERIFY(cleanUp->isEnabled());
        cleanUp->click();
        SheetDialog* sheet = nullptr;
        QTRY_VERIFY((sheet = qobject_cast<SheetDialog*>(QApplication::activeModalWidget())));
        QList<QComboBox*> boxes;
        QTRY_VERIFY((boxes = sheet->findChildren<QComboBox*>()).size() >= 2);
        QSet<QString> names;
        for (QComboBox* box : boxes) {
            const QString name = QAccessible::queryAccessibleInterface(box)->text(QAccessible::Name);
            QVERIFY2(name.startsWith(QStringLiteral("Keep source for ")), qPrintable(name));
            names.insert(name);
        }
        QCOMPARE(names.size(), boxes.size());
        // The dialog is named by its heading, not by the application.
        const QString dialogName = QAccessible::queryAccessibleInterface(sheet)->text(QAccessible::Name);
        QVERIFY2(!dialogName.isEmpty() && dialogName != QStringLiteral("Ferrowind"), qPrintable(dialogName));
        sheet->reject();
        QTRY_VERIFY(!QApplication::activeModalWidget());
    }

    // An unticked row box stands out from the black table at least 3:1.
    void theUntickedRowBoxStandsOut()
    {
        QWidget* screen = open(places()[1]);
        QVERIFY(screen);
        SkillLibraryView* library = Testing::shownSkillLibrary(*app);
        QVERIFY(library && !library->ledger()->checkBoxes().isEmpty());
        QCheckBox* box = library->ledger()->checkBoxes().front();
        QVERIFY(!box->isChecked());
        box->clearFocus();
        library->scrollArea()->ensureWidgetVisible(box);
        settle();
        const QImage shot = app->window()->grab(QRect(box->mapTo(app->window(), QPoint(0, 0)), box->size())).toImage();
        const auto luminance = [](QColor c) {
            const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
        };
        const double background = luminance(shot.pixelColor(0, 0));
        double best = 1;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const double l = luminance(shot.pixelColor(x, y));
                best = std::max(best, (std::max(l, background) + 0.05) / (std::min(l, background) + 0.05));
            }
        saveShot(app->window(), QStringLiteral("row-check-boxes"));
        QVERIFY2(best >= 3, qPrintable(QString::number(best)));
    }
};

QTEST_MAIN(AccessibilityWalkTests)

#include "AccessibilityWalkTests.moc"
