// The real window over the small synthetic home, read as assistive technology and a keyboard user
// meet it: every section's accessibility tree (names, descriptions, headings, values the Linux bridge
// passes on) and a walk with Tab through each section (reading order, focus staying on the screen).
#include "app/Core/FerrowindModel.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/ReadingOrder.h"
#include "app/Shell/ScreenFocus.h"
#include "app/Shell/SheetDialog.h"
#include "app/Shell/ShellAccessibility.h"
#include "app/Shell/Sidebar.h"
#include "app/SkillLibrary/OrganizationLedgerView.h"
#include "app/SkillLibrary/SkillContentEditorSheet.h"
#include "app/SkillLibrary/SkillDetailView.h"
#include "app/SkillLibrary/SkillLibraryHeader.h"
#include "app/SkillLibrary/SkillLibraryState.h"
#include "app/SkillLibrary/SkillLibraryView.h"
#include "app/Usage/QuietChoiceMenu.h"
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
#include <QDialog>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <filesystem>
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

// The showing control under `root` that a screen reader reads as `name` (a name ending in "*" is
// a beginning), nearest the top.
QWidget* control(QWidget* root, const QString& name, int skip = 0)
{
    const bool prefix = name.endsWith(QLatin1Char('*'));
    const QString wanted = prefix ? name.chopped(1) : name;
    for (QWidget* stop : ReadingOrder::stops(root)) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(stop);
        const QString read = node ? node->text(QAccessible::Name) : QString();
        if ((prefix ? read.startsWith(wanted) : read == wanted) && skip-- == 0)
            return stop;
    }
    return nullptr;
}

QString accessibleName(QWidget* widget)
{
    QAccessibleInterface* node = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    return node ? node->text(QAccessible::Name) : QString();
}

// Whether `widget` is the control `name` stands for: its accessible name or its object name.
bool reads(QWidget* widget, const QString& name)
{
    return accessibleName(widget) == name || widget->objectName() == name;
}

// Where focus went while an action ran.
class FocusTrail : public QObject {
public:
    FocusTrail()
    {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (now)
                trail << now;
        });
    }
    QList<QPointer<QWidget>> trail;
};

// Whether `widget` shows inside every scroll area around it, not scrolled off.
bool inView(QWidget* widget)
{
    for (QWidget* up = widget->parentWidget(); up; up = up->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(up)) {
            const QRect shown(widget->mapTo(area->viewport(), QPoint(0, 0)), widget->size());
            if (!area->viewport()->rect().intersects(shown))
                return false;
        }
    return true;
}

QList<int> scrollPositions(QWidget* screen)
{
    QList<int> positions;
    for (QAbstractScrollArea* area : screen->findChildren<QAbstractScrollArea*>())
        if (area->isVisible() && qobject_cast<QScrollArea*>(area))
            positions << area->verticalScrollBar()->value();
    return positions;
}

QMenu* shownMenu()
{
    QMenu* menu = nullptr;
    (void)QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); });
    return menu;
}

SheetDialog* shownSheet()
{
    SheetDialog* sheet = nullptr;
    (void)QTest::qWaitFor([&] {
        sheet = qobject_cast<SheetDialog*>(QApplication::activeModalWidget());
        return sheet && sheet->isActiveWindow() && sheet->isAncestorOf(QApplication::focusWidget());
    });
    return sheet;
}

// A window of a sidebar and a screen whose focus the shell keeps, as the root view does.
class KeptWindow : public QWidget {
public:
    KeptWindow()
        : sidebar(new QWidget(this))
        , screen(new QWidget(this))
        , focus(new ScreenFocus(
              sidebar, [this] { return screen; }, this))
    {
        auto* layout = new QHBoxLayout(this);
        layout->addWidget(sidebar);
        layout->addWidget(screen);
        (new QVBoxLayout(sidebar))->addWidget(new QPushButton(QStringLiteral("usage")));
        new QVBoxLayout(screen);
    }
    QPushButton* add(const QString& name, int at = -1)
    {
        auto* button = new QPushButton(name);
        button->setObjectName(name);
        static_cast<QVBoxLayout*>(screen->layout())->insertWidget(at, button);
        return button;
    }
    QWidget* sidebar;
    QWidget* screen;
    ScreenFocus* focus;

protected:
    bool focusNextPrevChild(bool next) override { return focus->moveFocus(next) || QWidget::focusNextPrevChild(next); }
};

// Tab through a sheet from its first control: every stop is named, lies below or beside the one
// before, shows that it has the focus, and the walk stays inside the sheet.
QStringList sheetWalkFaults(QDialog* sheet)
{
    QStringList faults;
    // From the top, so that the walk ends where it wraps.
    const QList<QWidget*> stops = ReadingOrder::stops(sheet);
    if (!stops.isEmpty())
        ReadingOrder::focus(stops.front(), Qt::TabFocusReason);
    settle();
    QList<QWidget*> visited;
    QPointer<QWidget> previous;
    QRect previousRect;
    for (int step = 0; step < 60; ++step) {
        QWidget* current = QApplication::focusWidget();
        if (!current || !sheet->isAncestorOf(current)) {
            faults << QStringLiteral("focus left the sheet for ")
                    + (current ? nameOf(current) : QStringLiteral("nothing"));
            break;
        }
        if (visited.contains(current))
            break;
        visited << current;
        if (accessibleName(current).trimmed().isEmpty())
            faults << QStringLiteral("nameless stop: ") + nameOf(current);
        const QRect rect = ReadingOrder::placeIn(current, sheet);
        if (previous && rect.left() < previousRect.right() && previousRect.left() < rect.right()
            && rect.bottom() < previousRect.top())
            faults << QStringLiteral("back up: %1 -> %2").arg(nameOf(previous), nameOf(current));
        previous = current;
        previousRect = rect;
        const QImage focused = current->grab().toImage();
        QPointer<QWidget> left = current;
        QTest::keyClick(current, Qt::Key_Tab);
        settle();
        if (left && left != QApplication::focusWidget() && left->isVisible() && left->grab().toImage() == focused)
            faults << QStringLiteral("focus not shown: ") + nameOf(left);
    }
    if (visited.size() < 2)
        faults << QStringLiteral("Tab found %1 stops").arg(visited.size());
    return faults;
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

    // What an action leaves focus on: `lands` names the control (empty: the one that acted, where
    // it was), and a click that opens something beside it scrolls nothing.
    struct Action {
        const char* name;
        int place;
        // Finds (and readies) the control that acts.
        std::function<QWidget*(QWidget* screen)> find;
        // Acts; false when the action could not be done.
        std::function<bool(QWidget* control)> act;
        QString lands;
        // Clicks that open an inspector beside the list, in a window this wide.
        int wideWindow = 0;
    };

    static bool press(QWidget* widget)
    {
        ReadingOrder::focus(widget, Qt::TabFocusReason);
        settle();
        QTest::keyClick(widget, Qt::Key_Space);
        return true;
    }

    SkillLibraryState* library() const
    {
        SkillLibraryView* view = Testing::shownSkillLibrary(*app);
        return view ? &view->state() : nullptr;
    }

    // The library with its `index`th visible skill selected on `tab`, and nothing read.
    QWidget* inspecting(int index, const QString& tab)
    {
        SkillLibraryState* state = library();
        if (!state || state->visible().size() <= std::size_t(index))
            return nullptr;
        state->setSelectedID(state->visible()[std::size_t(index)]->id);
        settle();
        state->setTab(tab);
        settle();
        return Testing::shownSkillLibrary(*app)->inspector();
    }

    QList<Action> actions()
    {
        const auto named = [](const QString& name, int skip = 0) {
            return [name, skip](QWidget* screen) {
                // A screen may still be filling in.
                QWidget* found = nullptr;
                (void)QTest::qWaitFor([&] { return (found = control(screen, name, skip)); });
                return found;
            };
        };
        const auto choose = [](QWidget* picker) {
            press(picker);
            QMenu* shown = shownMenu();
            if (!shown)
                return false;
            // The offscreen platform activates a menu late, after it closed, unless it is let to.
            (void)QTest::qWaitForWindowActive(shown);
            settle();
            // The entry after the chosen one, or the first.
            const QList<QAction*> entries = shown->actions();
            QTest::keyClick(shown, Qt::Key_Home);
            qsizetype chosen = 0;
            for (qsizetype index = 0; index < entries.size(); ++index)
                if (!entries[index]->icon().isNull() || entries[index]->isChecked())
                    chosen = index;
            for (qsizetype step = 0; step < (chosen + 1) % entries.size(); ++step)
                QTest::keyClick(shown, Qt::Key_Down);
            QTest::keyClick(shown, Qt::Key_Return);
            return true;
        };
        const auto tab = [this](const QString& from, const QString& name, int index = 0) {
            return [this, from, name, index](QWidget*) -> QWidget* {
                QWidget* inspector = inspecting(index, from);
                return inspector ? control(inspector, name) : nullptr;
            };
        };
        const auto row = [](const QByteArray& kind, int index) {
            return [kind, index](QWidget* screen) -> QWidget* {
                QList<QWidget*> rows;
                for (QWidget* stop : ReadingOrder::stops(screen))
                    if (stop->inherits(kind.constData()))
                        rows << stop;
                if (rows.size() <= index)
                    return nullptr;
                for (QWidget* up = rows[index]->parentWidget(); up; up = up->parentWidget())
                    if (auto* area = qobject_cast<QScrollArea*>(up))
                        area->ensureWidgetVisible(rows[index], 0, 0);
                settle();
                return rows[index];
            };
        };
        const auto click = [](QWidget* target) {
            QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(target->width() / 2, 12));
            return true;
        };
        // The inspector of the named memory document, and its button that opens the editor.
        const auto memoryEditor = [](const QString& document) {
            return [document](QWidget* screen) -> QWidget* {
                QWidget* found = nullptr;
                if (!QTest::qWaitFor([&] { return (found = control(screen, document)); }))
                    return nullptr;
                press(found);
                QWidget* open = nullptr;
                (void)QTest::qWaitFor([&] { return (open = control(screen, QStringLiteral("Open document…"))); });
                return open;
            };
        };
        const auto saveEdit = [](QWidget* open) {
            press(open);
            SheetDialog* sheet = shownSheet();
            if (!sheet || !QTest::qWaitFor([] {
                    return accessibleName(QApplication::focusWidget()) == QStringLiteral("Memory content");
                }))
                return false;
            QWidget* editor = QApplication::focusWidget();
            QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
            QTest::keyClick(editor, Qt::Key_Return);
            QTest::keyClicks(editor, QStringLiteral("Keep answers short."));
            QWidget* preview = control(sheet, QStringLiteral("Preview changes"));
            if (!preview)
                return false;
            press(preview);
            QWidget* apply = nullptr;
            if (!QTest::qWaitFor([&] { return (apply = control(sheet, QStringLiteral("Apply edit"))); }))
                return false;
            press(apply);
            return QTest::qWaitFor([] { return !QApplication::activeModalWidget(); });
        };
        const auto saveArchive = [](QWidget* open) {
            press(open);
            SheetDialog* sheet = shownSheet();
            QWidget* preview = nullptr;
            if (!sheet
                || !QTest::qWaitFor([&] { return (preview = control(sheet, QStringLiteral("Preview archive"))); }))
                return false;
            press(preview);
            QWidget* apply = nullptr;
            if (!QTest::qWaitFor([&] { return (apply = control(sheet, QStringLiteral("Apply archive"))); }))
                return false;
            press(apply);
            return QTest::qWaitFor([] { return !QApplication::activeModalWidget(); });
        };
        return {
            {"choose a usage range", 0, named(QStringLiteral("Range")), choose},
            {"choose a usage scale", 0, named(QStringLiteral("Scale")), choose},
            {"press the Content tab", 1, tab(QStringLiteral("Overview"), QStringLiteral("Skill details: Content")),
                press},
            {"press the Overview tab", 1, tab(QStringLiteral("Content"), QStringLiteral("Skill details: Overview")),
                press},
            {"press the Access tab", 1, tab(QStringLiteral("Overview"), QStringLiteral("Skill details: Access")),
                press},
            {"read SKILL.md", 1, tab(QStringLiteral("Content"), QStringLiteral("Read SKILL.md"), 1), press,
                QStringLiteral("documentText")},
            {"archive, then close its preview", 1,
                tab(QStringLiteral("Overview"), QStringLiteral("More actions for *"), 2),
                [](QWidget* more) {
                    ReadingOrder::focus(more, Qt::TabFocusReason);
                    settle();
                    // The button runs its menu in a loop of its own.
                    QTimer::singleShot(0, more, [] {
                        QMenu* menu = shownMenu();
                        QAction* archive = menu ? menu->findChild<QAction*>(QStringLiteral("archive")) : nullptr;
                        if (!archive)
                            return;
                        menu->setActiveAction(archive);
                        QTest::keyClick(menu, Qt::Key_Return);
                    });
                    QTest::keyClick(more, Qt::Key_Space);
                    if (!shownSheet())
                        return false;
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                    return true;
                }},
            // The library goes back to the Overview of the changed skill.
            {"share, then apply the change", 1,
                tab(QStringLiteral("Access"), QStringLiteral("Share to agent or project…"), 3),
                [](QWidget* share) {
                    press(share);
                    SheetDialog* sheet = shownSheet();
                    QWidget* review = sheet ? control(sheet, QStringLiteral("Review link")) : nullptr;
                    if (!review)
                        return false;
                    press(review);
                    SheetDialog* preview = nullptr;
                    if (!QTest::qWaitFor([&] {
                            preview = shownSheet();
                            return preview && preview != sheet && control(preview, QStringLiteral("Apply change"));
                        }))
                        return false;
                    press(control(preview, QStringLiteral("Apply change")));
                    return QTest::qWaitFor([] { return !QApplication::activeModalWidget(); });
                },
                QStringLiteral("Edit content")},
            {"open a memory row", 6, named(QStringLiteral("note-00011.md")), press, QString(), 1600},
            // Narrow, the inspector stands below the list and the page scrolls to it.
            {"open a memory row in a narrow window", 6, named(QStringLiteral("note-00010.md")), press,
                QStringLiteral("Path")},
            {"click a memory row", 6, row("Ferrowind::MemoryRow", 3), click, QString(), 1600},
            // Every scan clears the selection: the edited document's row takes the focus back.
            {"save a memory edit", 6, memoryEditor(QStringLiteral("note-00011.md")), saveEdit,
                QStringLiteral("note-00011.md"), 1600},
            {"save a memory edit in a narrow window", 6, memoryEditor(QStringLiteral("note-00011.md")), saveEdit,
                QStringLiteral("note-00011.md")},
            // The archived document leaves the list: the row now in its place takes the focus.
            {"archive a memory document", 6, memoryEditor(QStringLiteral("note-00010.md")), saveArchive,
                QStringLiteral("note-00006.md"), 1600},
            {"expand a project", 7, named(QStringLiteral("app0011")), press},
            {"check telemetry", 8, named(QStringLiteral("Check telemetry")), press},
            {"verify after changes", 3,
                [](QWidget* screen) -> QWidget* {
                    QWidget* verify = control(screen, QStringLiteral("Verify after changes"));
                    if (QWidget* copy = verify ? nullptr : control(screen, QStringLiteral("Copy all *")))
                        press(copy);
                    (void)QTest::qWaitFor(
                        [&] { return (verify = control(screen, QStringLiteral("Verify after changes"))); });
                    return verify;
                },
                press},
            {"click a plugin row", 5, row("Ferrowind::PluginLedgerRow", 3), click, QString(), 1600},
        };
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
        // Another width to look at the snapshots in.
        const int width = qEnvironmentVariableIntValue("FERROWIND_WALK_WIDTH");
        app->window()->resize(width > 0 ? width : 1180, 740);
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

    void actionsLeaveFocusWhereTheUserActed_data()
    {
        QTest::addColumn<int>("action");
        const QList<Action> all = actions();
        for (int index = 0; index < all.size(); ++index)
            QTest::newRow(all[index].name) << index;
    }

    // Each action leaves focus on the control that acted (or on what it opened), shown on screen,
    // and focus never passes through the sidebar on the way.
    void actionsLeaveFocusWhereTheUserActed()
    {
        QFETCH(int, action);
        const Action done = actions()[action];
        const QSize size = app->window()->size();
        const auto restoreSize = qScopeGuard([&] {
            app->window()->resize(size);
            settle();
        });
        if (done.wideWindow)
            app->window()->resize(done.wideWindow, size.height());
        QWidget* screen = open(places()[done.place]);
        QVERIFY(screen);
        FocusTrail trail;
        QList<int> scrolled;
        QWidget* acting = done.find(screen);
        QVERIFY2(acting, "the action's control is missing");
        const QString actorName = accessibleName(acting);
        const QRect actorPlace = ReadingOrder::placeIn(acting, screen);
        if (done.wideWindow) {
            // Reaching the control from the keyboard may scroll to it; the action itself must not.
            for (QWidget* up = acting->parentWidget(); up; up = up->parentWidget())
                if (auto* area = qobject_cast<QScrollArea*>(up))
                    area->ensureWidgetVisible(acting, 8, 8);
            settle();
            scrolled = scrollPositions(screen);
        }
        QVERIFY2(done.act(acting), "the action could not be done");
        const QString wanted = done.lands.isEmpty() ? actorName : done.lands;
        const auto landed = [&] {
            // As the window manager does once a menu or a sheet has gone (the offscreen platform
            // can leave a closed menu active).
            QWidget* active = QApplication::activeWindow();
            if ((!active || !active->isVisible()) && !QApplication::activeModalWidget())
                app->window()->activateWindow();
            QWidget* now = QApplication::focusWidget();
            return now && screen->isAncestorOf(now) && reads(now, wanted) && now->isVisible() && now->isEnabled();
        };
        // The action's rebuild lands first: the control that acted may still be there until then.
        settle();
        (void)QTest::qWaitFor(landed, 5000);
        settle();
        QStringList faults;
        for (const QPointer<QWidget>& passed : trail.trail)
            if (passed && root()->sidebar()->isAncestorOf(passed))
                faults << QStringLiteral("focus passed through the sidebar: ") + nameOf(passed);
        QWidget* now = QApplication::focusWidget();
        if (!now || !screen->isAncestorOf(now)) {
            faults << QStringLiteral("focus left the screen for ") + (now ? nameOf(now) : QStringLiteral("nothing"));
        } else {
            if (!reads(now, wanted))
                faults << QStringLiteral("focus on %1, not on '%2'").arg(nameOf(now), wanted);
            if (done.lands.isEmpty()
                && qAbs(ReadingOrder::placeIn(now, screen).center().y() - actorPlace.center().y()) > 40)
                faults << QStringLiteral("focus moved from %1 to another '%2' at %3")
                              .arg(actorPlace.y())
                              .arg(wanted)
                              .arg(ReadingOrder::placeIn(now, screen).y());
            if (!inView(now))
                faults << QStringLiteral("focus off screen: ") + nameOf(now);
        }
        if (done.wideWindow && scrollPositions(screen) != scrolled)
            faults << QStringLiteral("the page scrolled");
        saveShot(app->window(),
            QStringLiteral("action-") + QString::fromLatin1(done.name).replace(QLatin1Char(' '), QLatin1Char('-')));
        if (!faults.isEmpty())
            QFAIL(qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // A screen that reloads takes its control away and shows it again a while later: focus never
    // passes through the sidebar meanwhile, and ends on the control again, not on a neighbour.
    void aControlShownAgainLaterGetsTheFocusBack()
    {
        KeptWindow window;
        QWidget* range = window.add(QStringLiteral("Range"));
        window.add(QStringLiteral("Show usage diagnostics"));
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        range->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), range);
        FocusTrail trail;
        range->hide();
        range->deleteLater();
        QPointer<QWidget> again;
        QTimer::singleShot(150, &window, [&] {
            again = window.add(QStringLiteral("Range"), 0);
            again->show();
        });
        QTRY_VERIFY(again);
        QTRY_COMPARE(QApplication::focusWidget(), again.data());
        for (const QPointer<QWidget>& passed : trail.trail)
            QVERIFY2(!passed || !window.sidebar->isAncestorOf(passed), qPrintable(nameOf(passed)));
        // A user who moves on is left alone.
        QWidget* diagnostics = control(window.screen, QStringLiteral("Show usage diagnostics"));
        QTest::keyClick(again, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), diagnostics);
    }

    // A control disabled while it works keeps the focus, and Tab still leaves it.
    void aBusyControlKeepsTheFocus()
    {
        KeptWindow window;
        window.add(QStringLiteral("Agent"));
        QWidget* check = window.add(QStringLiteral("Check telemetry"));
        QWidget* folders = window.add(QStringLiteral("All recorded folders"));
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        check->setFocus(Qt::TabFocusReason);
        check->setEnabled(false);
        settle();
        QCOMPARE(QApplication::focusWidget(), check);
        check->setEnabled(true);
        QCOMPARE(QApplication::focusWidget(), check);
        check->setEnabled(false);
        QTest::keyClick(check, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), folders);
    }

    // Moving to another section tells assistive technology that the row it left is no longer
    // selected and that the new one is.
    void theSidebarAnnouncesTheSelectedRow()
    {
        QVERIFY(open(places()[0]));
        QList<QPair<QString, bool>> changes;
        ShellAccessibility::watchStateChanges([&](QWidget* widget, QAccessible::State changed) {
            if (changed.selected && qobject_cast<SidebarRow*>(widget))
                changes << qMakePair(
                    accessibleName(widget), bool(QAccessible::queryAccessibleInterface(widget)->state().selected));
        });
        const auto restore = qScopeGuard([] { ShellAccessibility::watchStateChanges({}); });
        QVERIFY(open(places()[6]));
        QVERIFY2(
            changes.contains(qMakePair(QStringLiteral("usage"), false)), qPrintable(QString::number(changes.size())));
        QVERIFY(changes.contains(qMakePair(QStringLiteral("memory"), true)));
    }

    // The usage history's menus mark the chosen entry as checked, not with an icon alone.
    void theUsageMenusCheckTheChosenEntry()
    {
        QWidget* screen = open(places()[0]);
        QVERIFY(screen);
        for (const QString& name :
            {QStringLiteral("Range"), QStringLiteral("Scale"), QStringLiteral("Group"), QStringLiteral("Metric")}) {
            auto* picker = qobject_cast<QuietChoiceMenuView*>(control(screen, name));
            QVERIFY2(picker, qPrintable(name));
            QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(picker->menu());
            QVERIFY(menu && menu->childCount() > 1);
            QStringList checked;
            for (int index = 0; index < menu->childCount(); ++index) {
                QAccessibleInterface* entry = menu->child(index);
                QVERIFY(entry->state().checkable);
                if (entry->state().checked)
                    checked << entry->text(QAccessible::Name);
            }
            QCOMPARE(checked, QStringList {picker->selectedTitle()});
        }
    }

    // A project's header says that it unfolds the project and whether it is unfolded.
    void projectRowsSayWhetherTheyAreExpanded()
    {
        QWidget* screen = open(places()[7]);
        QVERIFY(screen);
        QWidget* header = control(screen, QStringLiteral("app0001"));
        QVERIFY(header);
        QAccessible::State state = QAccessible::queryAccessibleInterface(header)->state();
        QVERIFY(state.expandable);
        QVERIFY(!state.expanded);
        press(header);
        settle();
        QTRY_VERIFY((header = control(screen, QStringLiteral("app0001")))
            && QAccessible::queryAccessibleInterface(header)->state().expanded);
        press(header);
        settle();
        QTRY_VERIFY((header = control(screen, QStringLiteral("app0001")))
            && !QAccessible::queryAccessibleInterface(header)->state().expanded);
    }

    // The memory editor opens on its text once read, and Tab reads it as it is laid out.
    void theMemoryEditorReadsInOrder()
    {
        QWidget* screen = open(places()[6]);
        QVERIFY(screen);
        QWidget* row = control(screen, QStringLiteral("note-00011.md"));
        QVERIFY(row);
        press(row);
        QWidget* document = nullptr;
        QTRY_VERIFY((document = control(screen, QStringLiteral("Open document…"))));
        press(document);
        SheetDialog* sheet = shownSheet();
        QVERIFY(sheet);
        QTRY_COMPARE(accessibleName(QApplication::focusWidget()), QStringLiteral("Memory content"));
        const QStringList faults = sheetWalkFaults(sheet);
        saveShot(sheet, QStringLiteral("sheet-memory-editor"));
        sheet->reject();
        QTRY_VERIFY(!QApplication::activeModalWidget());
        if (!faults.isEmpty())
            QFAIL(qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // In Clean up duplicates each "Keep source" box shows when it has the focus.
    void theDuplicatesDialogShowsItsFocus()
    {
        QWidget* screen = open(places()[1]);
        QVERIFY(screen);
        QAbstractButton* cleanUp = Testing::shownSkillLibrary(*app)->header()->cleanUpButton();
        QTRY_VERIFY(cleanUp->isEnabled());
        press(cleanUp);
        SheetDialog* sheet = shownSheet();
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->findChildren<QComboBox*>().size() >= 2);
        const QStringList faults = sheetWalkFaults(sheet);
        saveShot(sheet, QStringLiteral("sheet-clean-up-duplicates"));
        sheet->reject();
        QTRY_VERIFY(!QApplication::activeModalWidget());
        if (!faults.isEmpty())
            QFAIL(qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // After the project-folder panel closes, the Share sheet has the focus on the button that
    // opened the panel, and Tab goes on from there.
    void theShareSheetKeepsFocusAcrossTheFolderPanel()
    {
        QVERIFY(open(places()[1]));
        SkillLibraryState* state = library();
        QVERIFY(state);
        const std::filesystem::path project = std::filesystem::path(home->path()) / "projects";
        std::filesystem::create_directories(project);
        // The desktop's panel is a modal window of its own over the sheet.
        state->setFolderChooser([project](const QString&) -> std::optional<std::filesystem::path> {
            QDialog panel(QApplication::activeWindow());
            panel.setWindowTitle(QStringLiteral("Choose a project folder"));
            auto* ok = new QPushButton(QStringLiteral("Open"), &panel);
            QObject::connect(ok, &QPushButton::clicked, &panel, &QDialog::accept);
            QTimer::singleShot(0, &panel, [&panel, ok] {
                if (QTest::qWaitForWindowActive(&panel))
                    ok->click();
                else
                    panel.reject();
            });
            return panel.exec() == QDialog::Accepted ? std::optional(project) : std::nullopt;
        });
        const auto unset = qScopeGuard([state] { state->setFolderChooser({}); });
        QWidget* inspector = inspecting(2, QStringLiteral("Access"));
        QVERIFY(inspector);
        QWidget* share = control(inspector, QStringLiteral("Share to agent or project…"));
        QVERIFY(share);
        press(share);
        SheetDialog* sheet = shownSheet();
        QVERIFY(sheet);
        QWidget* only = control(sheet, QStringLiteral("Only inside a project"));
        QVERIFY(only);
        press(only);
        settle();
        QWidget* choose = control(sheet, QStringLiteral("Choose project folder…"));
        QVERIFY(choose);
        press(choose);
        settle();
        QTRY_VERIFY(sheet->isActiveWindow());
        QTRY_VERIFY(QApplication::focusWidget() && sheet->isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("project"));
        QWidget* before = QApplication::focusWidget();
        QTest::keyClick(before, Qt::Key_Tab);
        settle();
        QVERIFY(QApplication::focusWidget() != before && sheet->isAncestorOf(QApplication::focusWidget()));
        sheet->reject();
        QTRY_VERIFY(!QApplication::activeModalWidget());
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
        // The heading shows that it has the focus, with more than a caret: the ring along its top.
        const QImage ringed = title->grab().toImage();
        int blue = 0;
        for (int x = 0; x < ringed.width(); ++x)
            for (int y = 0; y < std::min(3, ringed.height()); ++y)
                blue += ringed.pixelColor(x, y).blue() > 200 && ringed.pixelColor(x, y).red() < 120;
        QVERIFY2(blue > ringed.width() / 2, qPrintable(QString::number(blue)));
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
