// The real window over a hostile home: a project folder whose name holds a line break, an escape
// sequence, a right-to-left override, a tag and a byte that is not UTF-8, and a CLAUDE.md that
// imports a /proc file and a FIFO. Nothing outside may reach the screen or assistive technology raw,
// and the imports that are no regular files show as unreadable, in the row and in the preview.
#include "app/Core/FerrowindModel.h"
#include "app/Shell/ContextDocumentPreviewSheet.h"
#include "app/Shell/ContextFileRow.h"
#include "app/Shell/HeaderButton.h"
#include "app/Shell/ShellAccessibility.h"
#include "app/Shell/Sidebar.h"
#include "app/Sources/ProjectDetail.h"
#include "app/Sources/ProjectRow.h"
#include "app/Sources/ProjectsContextView.h"
#include "app/Sources/SourceInventoryView.h"
#include "app/Window/FerrowindApp.h"
#include "app/Window/FerrowindMainWindow.h"
#include "app/Window/RootView.h"
#include "app/tests/TestSupport/LaunchedApp.h"
#include "app/tests/TestSupport/TemporarySettings.h"

#include "ContextCore/tests/TestSupport/FakeHome.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QTest>

#include <memory>

#include <sys/stat.h>

using namespace Ferrowind;

namespace {

// A line break, an escape sequence, a tag, a right-to-left override and an invalid byte.
const std::string hostileName = "evil\nline\x1B[31m<img src=x>\xE2\x80\xAEtxt.exe\xFF";
const std::string hostileSkill = "skill\r\xE2\x80\xAE\x07<b>bold";

// What must never reach the screen or assistive technology from outside text: control characters
// and bidirectional controls.
bool holdsRawControls(const QString& text)
{
    for (const char32_t c : text.toUcs4()) {
        if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x2028 || c == 0x2029 || c == 0x061C || c == 0x200E
            || c == 0x200F || (c >= 0x202A && c <= 0x202E) || c == 0x2066 || c == 0x2067)
            return true;
    }
    return false;
}

// Every text a widget shows or speaks, checked for raw controls; labels showing a tag are plain.
void checkOutsideTextIsShownSafely(QWidget* top)
{
    QList<QWidget*> widgets = top->findChildren<QWidget*>();
    widgets.push_back(top);
    for (QWidget* widget : widgets) {
        const QString where
            = QString::fromLatin1(widget->metaObject()->className()) + QStringLiteral(" ") + widget->objectName();
        QVERIFY2(!holdsRawControls(widget->accessibleName()), qPrintable(where + widget->accessibleName()));
        QVERIFY2(!holdsRawControls(widget->accessibleDescription()), qPrintable(where));
        QVERIFY2(!holdsRawControls(widget->toolTip()), qPrintable(where + widget->toolTip()));
        QVERIFY2(!holdsRawControls(widget->windowTitle()), qPrintable(where));
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            QVERIFY2(!holdsRawControls(label->text()), qPrintable(where + label->text()));
            if (label->text().contains(u'<'))
                QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(where + label->text()));
        }
        if (auto* button = qobject_cast<QAbstractButton*>(widget))
            QVERIFY2(!holdsRawControls(button->text()), qPrintable(where + button->text()));
    }
}

} // namespace

class HostileHomeWindowTests : public QObject {
    Q_OBJECT
    std::unique_ptr<Testing::TemporarySettings> settings;
    std::unique_ptr<ContextCore::Testing::FakeHome> home;
    std::unique_ptr<FerrowindApp> app;

private slots:
    void initTestCase()
    {
        settings = std::make_unique<Testing::TemporarySettings>();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        home = std::make_unique<ContextCore::Testing::FakeHome>();
        const std::string project = "Projects/" + hostileName;
        home->write(project + "/.git/HEAD", "ref");
        home->write(project + "/CLAUDE.md", "# Rules\n@environ.md @pipe.md @notes.md\n");
        home->symlink(project + "/environ.md", "/proc/self/environ");
        QCOMPARE(::mkfifo((home->path() / project / "pipe.md").c_str(), 0600), 0);
        home->write(project + "/notes.md", "notes");
        home->write(project + "/.claude/skills/" + hostileSkill + "/SKILL.md",
            "---\nname: hostile\ndescription: A skill with a hostile folder name.\n---\nBody\n");
        app = Testing::launchOver(home->path());
        QVERIFY(Testing::firstRefreshFinished(*app));
    }

    void cleanupTestCase()
    {
        app.reset();
        home.reset();
    }

    void unreadableImportsShowAsSuchAndNothingOutsideIsShownRaw()
    {
        auto* root = qobject_cast<RootView*>(app->window()->centralWidget());
        QVERIFY(root);
        QTest::mouseClick(root->sidebar()->projectsLink(), Qt::LeftButton);
        auto* projects = qobject_cast<ProjectsContextView*>(root->detail());
        QVERIFY(projects);
        QTRY_VERIFY(projects->isVisible());
        // Rows are built afresh when one unfolds: found by path each time.
        const auto hostileRow = [&]() -> ProjectRow* {
            for (ProjectRow* row : projects->rows()) {
                if (row->project().path.ends_with(hostileName))
                    return row;
            }
            return nullptr;
        };
        QVERIFY(hostileRow());
        QTest::mouseClick(hostileRow()->header(), Qt::LeftButton);
        QTRY_VERIFY(hostileRow() && hostileRow()->isExpanded() && hostileRow()->detail());
        ProjectRow* hostile = hostileRow();
        for (const auto& location : hostile->project().locations) {
            if (location.path == hostile->project().path)
                hostile->detail()->toggleLocation(location.id);
        }

        // The imports that are no regular files say so instead of a size; the real one has its size.
        QMap<QString, ContextFileRow*> rows;
        QTRY_VERIFY(!hostile->detail()->findChildren<ContextFileRow*>().isEmpty());
        for (ContextFileRow* row : hostile->detail()->findChildren<ContextFileRow*>())
            rows.insert(QString::fromStdString(row->item().name), row);
        for (const QString& name : {QStringLiteral("environ.md"), QStringLiteral("pipe.md")}) {
            QVERIFY2(rows.contains(name), qPrintable(name));
            QVERIFY(rows[name]->item().unreadable);
            auto* word = rows[name]->findChild<QLabel*>(QStringLiteral("unreadable"));
            QVERIFY2(word, qPrintable(name));
            QCOMPARE(word->text(), ContextFileRow::unreadableWord());
        }
        QVERIFY(rows.contains(QStringLiteral("notes.md")));
        QVERIFY(!rows[QStringLiteral("notes.md")]->item().unreadable);
        QVERIFY(!rows[QStringLiteral("notes.md")]->findChild<QLabel*>(QStringLiteral("unreadable")));
        app->window()->resize(1180, 740);
        QTest::qWait(200);
        for (QWidget* parent = rows[QStringLiteral("pipe.md")]; parent; parent = parent->parentWidget()) {
            if (auto* scroll = qobject_cast<QScrollArea*>(parent)) {
                scroll->ensureWidgetVisible(rows[QStringLiteral("pipe.md")], 0, 120);
                break;
            }
        }
        QTest::qWait(300);
        // The long hostile paths put the rows in their taller compact form: each gets that height.
        for (ContextFileRow* row : rows) {
            QCOMPARE(row->layoutIndex(), 1);
            QVERIFY2(row->height() >= row->heightForWidth(row->width()), qPrintable(QString::number(row->height())));
        }
        QVERIFY(!QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("hostile-home-project"), 1180, 740)
                     .isEmpty());
        checkOutsideTextIsShownSafely(app->window());

        // The preview of /proc/self/environ never reads it: this process's environment stays unseen.
        auto* preview = rows[QStringLiteral("environ.md")]->findChild<QAbstractButton*>(QStringLiteral("preview"));
        QVERIFY(preview);
        QTest::mouseClick(preview, Qt::LeftButton);
        ContextDocumentPreviewSheet* sheet = nullptr;
        QTRY_VERIFY((sheet = app->window()->findChild<ContextDocumentPreviewSheet*>()) != nullptr);
        QTRY_VERIFY(std::holds_alternative<ContextDocumentPreviewSheet::Failed>(sheet->state()));
        QCOMPARE(std::get<ContextDocumentPreviewSheet::Failed>(sheet->state()).sentence,
            ContextFileRow::unreadableSentence());
        QTest::qWait(50);
        QVERIFY(!QuillonUI::Testing::saveSnapshot(sheet, QStringLiteral("hostile-home-preview"), 720, 520).isEmpty());
        checkOutsideTextIsShownSafely(sheet);
        sheet->reject();
    }

    void theInventoryShowsTheHostileSkillSafely()
    {
        auto* root = qobject_cast<RootView*>(app->window()->centralWidget());
        app->model()->navigation().setSourcesMode(SourcesMode::inventory);
        app->model()->navigation().setEvidenceOpen(true);
        SourceInventoryView* inventory = nullptr;
        QTRY_VERIFY((inventory = root->detail()->findChild<SourceInventoryView*>()) != nullptr);
        QTRY_VERIFY(inventory->isVisible());
        // One group is unfolded at a time: the project skills', where the hostile skill is.
        const auto projectSkills = [&]() -> QAbstractButton* {
            for (auto* header : inventory->findChildren<QAbstractButton*>(QStringLiteral("groupHeader"))) {
                auto* title = header->findChild<QLabel*>(QStringLiteral("groupSource"));
                if (title && title->text().endsWith(QStringLiteral("Project skills")))
                    return header;
            }
            return nullptr;
        };
        QTRY_VERIFY(projectSkills());
        if (ShellAccessibility::value(projectSkills()) != QStringLiteral("Expanded"))
            QTest::mouseClick(projectSkills(), Qt::LeftButton);
        QTRY_VERIFY(projectSkills() && ShellAccessibility::value(projectSkills()) == QStringLiteral("Expanded"));
        QTest::qWait(50);
        bool skillShown = false;
        for (ContextFileRow* row : inventory->findChildren<ContextFileRow*>())
            skillShown = skillShown || row->item().path.find(hostileSkill) != std::string::npos;
        QVERIFY(skillShown);
        QVERIFY(!QuillonUI::Testing::saveSnapshot(app->window(), QStringLiteral("hostile-home-inventory"), 1180, 740)
                     .isEmpty());
        checkOutsideTextIsShownSafely(app->window());
    }
};

QTEST_MAIN(HostileHomeWindowTests)
#include "HostileHomeWindowTests.moc"
