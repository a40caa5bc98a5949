// The skill library's quick actions, "Folder" menu, import and added locations over a real library
// state and the real change manager: real folders and permission bits, the real settings file, and
// a folder chooser that answers from a queue (the only stand-in).
#include "app/Core/FerrowindModel.h"
#include "app/Core/SkillLocationList.h"
#include "app/Shell/FerrowindButton.h"
#include "app/SkillLibrary/SkillLibraryHeader.h"
#include "app/SkillLibrary/SkillLibraryState.h"
#include "app/SkillLibrary/SkillQuickActions.h"
#include "app/tests/TestSupport/FakeDiscovery.h"
#include "app/tests/TestSupport/SettingsTestCase.h"
#include "app/tests/TestSupport/Settle.h"
#include "app/tests/TestSupport/SkillRecordBuilder.h"

#include <QApplication>
#include <QMenu>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

#include <cstdio>
#include <deque>
#include <memory>

using namespace Ferrowind;
using ContextCore::SkillRecord;
using Testing::FakeDiscovery;
using Testing::settle;
using Testing::SkillRecordBuilder;
namespace fs = std::filesystem;

namespace {

// Compared word for word with the state's error in two tests: importing the same skill twice, and
// importing into a directory that already holds a folder of that name.
const QString skillExists = QStringLiteral("That skill folder already exists. Select it in the library to update it.");

// The ids look like real paths but nothing is written to disk for them. Each record's route is its
// own id, for example "/home/u/.codex/skills/skill-00/SKILL.md" for the first one.
std::vector<SkillRecord> numbered(int count)
{
    std::vector<SkillRecord> made;
    for (int index = 0; index < count; ++index) {
        // Width 2, base 10, filled with zeros: index 3 becomes "skill-03".
        const std::string name = QStringLiteral("skill-%1").arg(index, 2, 10, QLatin1Char('0')).toStdString();
        const std::string id = "/home/u/.codex/skills/" + name + "/SKILL.md";
        made.push_back(SkillRecordBuilder(id, name).route(id));
    }
    return made;
}

// Name and path carry the same index, so a test can predict a whole menu title from one number.
// The id equals the path.
std::vector<ContextCore::AIContextProject> projects(int count)
{
    std::vector<ContextCore::AIContextProject> made;
    for (int index = 0; index < count; ++index) {
        ContextCore::AIContextProject project;
        project.name = "app-" + std::to_string(index);
        project.path = "/work/app-" + std::to_string(index);
        project.id = project.path;
        made.push_back(project);
    }
    return made;
}

// A chooser that answers from a queue (none once empty) and records the messages it was shown.
struct Chooser {
    // An empty optional can be queued as well. It reads as a cancelled chooser, just like an empty
    // queue, but lets a later answer follow it.
    std::deque<std::optional<fs::path>> answers;
    QStringList messages;

    // The returned function captures this object by address, so the Chooser has to stay where it
    // is for as long as the function may be called.
    SkillLibraryState::FolderChooser function()
    {
        return [this](const QString& message) -> std::optional<fs::path> {
            // Recorded before the queue is looked at, so a cancelled chooser leaves its message
            // too. The tests count these messages to tell how many choosers were opened.
            messages.append(message);
            if (answers.empty())
                return std::nullopt;
            // Copied out before the pop, which destroys the front element.
            auto answer = answers.front();
            answers.pop_front();
            return answer;
        };
    }
};

// The order of the members matters. The state is built on a reference to the model and is declared
// after it, so it is destroyed first; the discovery that supplies the model's function outlives
// both.
struct Library {
    FakeDiscovery discovery;
    std::unique_ptr<FerrowindModel> model;
    std::unique_ptr<SkillLibraryState> state;
    Chooser chooser;

    // Builds a library that has finished its first scan. The discovery gets its answer before the
    // scan starts, and the state is created once the scan's future has finished, so a test starts
    // with the given records and projects in place.
    Library(const fs::path& history, int records = 3, int projectCount = 0)
    {
        FerrowindDiscovery found;
        found.catalog.records = numbered(records);
        found.projects = projects(projectCount);
        discovery.succeed(found);
        model = std::make_unique<FerrowindModel>(discovery.function());
        const QFuture<void> scanned = model->refreshSkillLibrary();
        // Events are handled while waiting, in passes of up to 20 ms, because blocking on the
        // future would stop anything the scan still has to deliver on this thread.
        while (!scanned.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        state = std::make_unique<SkillLibraryState>(*model, history);
        // The manager runs on the test's thread; its results land at the next settle().
        state->jobs().setExecution(BackgroundJobs::Execution::callingThread);
        state->setFolderChooser(chooser.function());
        // Comes last, so that work it starts already finds the calling-thread execution and the
        // queued chooser in place.
        state->appeared();
    }
};

// Reads the settings directly and not through SkillLocationList, so what was stored is checked
// apart from the reader. A missing key and an empty list both give an empty result here;
// rootsKeyPresent tells them apart.
QStringList storedRoots()
{
    return QSettings().value(QString::fromLatin1(SkillLocationList::key)).toStringList();
}

bool rootsKeyPresent()
{
    return QSettings().contains(QString::fromLatin1(SkillLocationList::key));
}

// A skill folder to import: its document and a script that must stay executable.
fs::path writeSkill(const ContextCore::Testing::FakeHome& home, const std::string& name)
{
    // The folder and the name in the front matter are the same, so the expected destination, such
    // as destination / "ship-notes", agrees with both.
    home.write("incoming/" + name + "/SKILL.md",
        "---\nname: " + name + "\ndescription: Writes the release notes.\n---\nCollect the merged changes.\n");
    home.writeScript("incoming/" + name + "/scripts/collect.sh", "echo collected");
    return home / ("incoming/" + name);
}

// Returns 0 when the path can't be read, so a missing file fails a comparison with 0755 instead of
// passing unnoticed. lstat looks at a symbolic link itself, not at its target.
unsigned permissionBits(const fs::path& path)
{
    struct stat status { };
    if (::lstat(path.c_str(), &status) != 0)
        return 0;
    // The mask drops the file type and keeps the permission, set-id and sticky bits: a regular
    // file with mode 0100755 gives 0755.
    return status.st_mode & 07777U;
}

} // namespace

// The tests count on starting without a stored locations key: several of them check that it is
// absent or that the list holds just what they added. Settings left over from an earlier test or
// data row would break them.
class SkillQuickActionsTests : public Testing::SettingsTestCase {
    Q_OBJECT

    fs::path history() const { return emptyHome->path() / "SkillHistory"; }

private slots:
    // Other tests run these entries by position, for example 5 for the history and 7 for the help.
    // A new or moved entry therefore means changing the indexes there as well.
    void theHeaderEntriesInOrder()
    {
        const SkillQuickAction cleanUp = SkillQuickActions::cleanUpDuplicates();
        QCOMPARE(cleanUp.title, QStringLiteral("clean up duplicates"));
        QCOMPARE(cleanUp.accessibleName, QStringLiteral("Clean up duplicates"));
        const std::vector<SkillQuickAction> entries = SkillQuickActions::moreEntries();
        const QStringList titles {QStringLiteral("manage plugins\u2026"), QStringLiteral("create skill\u2026"),
            QStringLiteral("import skill\u2026"), QStringLiteral("search locations\u2026"),
            QStringLiteral("review overlap and scope\u2026"), QStringLiteral("history & undo\u2026"),
            QStringLiteral("refresh"), QStringLiteral("help")};
        // Checked before the loop because a failed QCOMPARE leaves the test, which keeps
        // titles.at() from being asked for an index past its end.
        QCOMPARE(entries.size(), std::size_t(8));
        for (std::size_t index = 0; index < entries.size(); ++index) {
            const QString title = titles.at(static_cast<qsizetype>(index));
            QCOMPARE(entries[index].title, title);
            // Just the first letter differs: "history & undo…" is announced as "History & undo…",
            // with the ampersand and the ellipsis kept.
            QCOMPARE(entries[index].accessibleName, title.left(1).toUpper() + title.mid(1));
        }
    }

    void theEntriesSetTheirTriggers()
    {
        // Four records instead of the default three, so the size of the cleanup request below has
        // to come from this library.
        Library library(history(), 4);
        SkillLibraryState& state = *library.state;
        const std::vector<SkillQuickAction> entries = SkillQuickActions::moreEntries();
        NavigationModel& navigation = library.model->navigation();
        // Attached before any entry runs, so its count covers the whole test: 1 after the overlap
        // entry has run twice, 2 after the plugins entry has run twice.
        QSignalSpy modes(&navigation, &NavigationModel::skillsModeChanged);

        entries[1].run(state);
        QVERIFY(state.showCreate());
        entries[3].run(state);
        QVERIFY(state.showLocations());

        SkillQuickActions::cleanUpDuplicates().run(state);
        // The request is optional, so it is checked before the lines below dereference it.
        QVERIFY(state.organizationRequest());
        QCOMPARE(state.organizationRequest()->action, SkillOrganizationAction::cleanup);
        // Nothing ticked: the cleanup looks at every owned skill.
        QCOMPARE(state.organizationRequest()->records.size(), std::size_t(4));

        // "help" opens the guide at its first step, also from the third.
        state.setGuideStep(2);
        entries[7].run(state);
        QVERIFY(state.guideOpen());
        QCOMPARE(state.guideStep(), 0);

        // "refresh" rescans and reloads the folder.
        const int scans = library.discovery.callCount();
        const int revision = state.folderRevision();
        entries[6].run(state);
        // The revision has to rise by exactly one within the call itself, while the rescan may
        // start later and is therefore polled for on the next line.
        QCOMPARE(state.folderRevision(), revision + 1);
        QTRY_VERIFY(library.discovery.callCount() > scans);

        // The two entries that lead to other modes change the model only when it is elsewhere.
        entries[4].run(state);
        QCOMPARE(navigation.skillsMode(), SkillsMode::cleanup);
        entries[4].run(state);
        QCOMPARE(modes.count(), 1);
        entries[0].run(state);
        QCOMPARE(navigation.skillsMode(), SkillsMode::plugins);
        entries[0].run(state);
        QCOMPARE(modes.count(), 2);
    }

    void historyOpensOnlyOnceItCouldBeRead()
    {
        {
            // The inner block destroys this library before the one with the broken history folder
            // is built.
            Library library(history());
            SkillQuickActions::moreEntries()[5].run(*library.state);
            // Checked before any event is handled: running the entry starts the read, and the
            // history view opens when the result has arrived.
            QVERIFY(!library.state->showHistory());
            QTRY_VERIFY(library.state->showHistory());
            QVERIFY(!library.state->error());
        }
        // A file where the history folder should be cannot be read as one.
        emptyHome->write("BrokenHistory", "not a folder");
        Library broken(emptyHome->path() / "BrokenHistory");
        QSignalSpy messages(broken.state.get(), &SkillLibraryState::messagesChanged);
        SkillQuickActions::showHistory(*broken.state);
        // Waiting for the error first gives the last check its meaning. Before the read has
        // failed, showHistory() would be false in any case.
        QTRY_VERIFY(broken.state->error().has_value());
        QVERIFY(!broken.state->error()->isEmpty());
        QVERIFY(!broken.state->showHistory());
    }

    void theQuickActionsWaitForWorkAndFolders()
    {
        Library library(history());
        SkillLibraryState& state = *library.state;
        // Built while the state is idle and kept through the changes below, so the checks show
        // that it follows the state and doesn't keep the answer it had when it was created.
        SkillLibraryHeader header(state, {});
        QVERIFY(SkillQuickActions::available(state));
        QVERIFY(header.actionsEnabled());

        state.setWorking(true);
        QVERIFY(!SkillQuickActions::available(state));
        QVERIFY(!header.actionsEnabled());
        state.setWorking(false);
        QVERIFY(header.actionsEnabled());

        // Reading a working folder.
        state.setWorkingFolder(QString::fromStdString(emptyHome->path().string()));
        // No events have been handled since the folder was set, so loading has to be reported from
        // the setter on, before the read has delivered anything.
        QVERIFY(state.folderLoading());
        QVERIFY(!header.actionsEnabled());
        // Up to 30 seconds, because a real folder is read here; the wait ends as soon as loading
        // does.
        QTRY_VERIFY_WITH_TIMEOUT(!state.folderLoading(), 30000);
        QVERIFY(header.actionsEnabled());

        // The menu carries the eight entries.
        QCOMPARE(header.moreMenu()->actions().size(), 8);
        // A menu shows a doubled "&" as one; a single one would be taken as a shortcut mark.
        QCOMPARE(header.moreMenu()->actions().at(5)->text(), QStringLiteral("history && undo\u2026"));
    }

    void theFolderMenu()
    {
        QCOMPARE(SkillQuickActions::folderText(QString()), QStringLiteral("All folders"));
        QCOMPARE(SkillQuickActions::folderText(QStringLiteral("/work/app")), QStringLiteral("/work/app"));

        // Two fixed entries plus at most twenty projects: 1 project gives 3 entries, 20 give 22,
        // and 25 still give 22.
        const struct {
            int projects;
            std::size_t entries;
        } cases[] = {{0, 2}, {1, 3}, {20, 22}, {25, 22}};
        for (const auto& row : cases) {
            const auto entries = SkillQuickActions::folderMenu(projects(row.projects));
            QCOMPARE(entries.size(), row.entries);
            QCOMPARE(entries[0].title, QStringLiteral("all folders"));
            QCOMPARE(entries[0].accessibleName, QStringLiteral("All folders"));
            QCOMPARE(entries[1].title, QStringLiteral("choose folder\u2026"));
            QCOMPARE(entries[1].accessibleName, QStringLiteral("Choose folder\u2026"));
            // Without projects the menu ends after index 1, so entries[2] would be out of range.
            if (row.projects > 0) {
                QCOMPARE(entries[2].title, QStringLiteral("app-0 \u00B7 /work/app-0"));
                // The last index is the entry count less the two fixed entries and one more: 22 -
                // 3 = 19, so a capped menu ends with app-19 and keeps the first twenty projects in
                // order. The single argument fills both places of %1.
                QCOMPARE(entries.back().title,
                    QStringLiteral("app-%1 \u00B7 /work/app-%1").arg(static_cast<int>(row.entries) - 3));
            }
        }

        Library library(history(), 3, 25);
        SkillLibraryState& state = *library.state;
        const auto entries = SkillQuickActions::folderMenu(library.model->context().projects());
        QCOMPARE(entries.size(), std::size_t(22));
        // Index 4 less the two fixed entries is project 2, hence app-2. The choice has to reach
        // both the state and the model.
        entries[4].run(state);
        QCOMPARE(state.workingFolder(), QStringLiteral("/work/app-2"));
        QCOMPARE(library.model->workingFolder().skillWorkingFolder(), QStringLiteral("/work/app-2"));

        // "choose folder…": a cancelled chooser changes nothing; a chosen folder is taken as given.
        entries[1].run(state);
        QCOMPARE(library.chooser.messages, QStringList {QStringLiteral("Choose where you work")});
        QCOMPARE(state.workingFolder(), QStringLiteral("/work/app-2"));
        // This folder isn't created on disk, so the check below also shows that the choice isn't
        // required to exist.
        library.chooser.answers.push_back(emptyHome->path() / "elsewhere");
        entries[1].run(state);
        QCOMPARE(state.workingFolder(), QString::fromStdString((emptyHome->path() / "elsewhere").string()));

        entries[0].run(state);
        QCOMPARE(state.workingFolder(), QString());
        // Holds for an empty value as well as for a removed key, as both read back as an empty
        // string.
        QCOMPARE(QSettings().value(QStringLiteral("skillWorkingFolder")).toString(), QString());
        // Lets the folder read finish before the library goes out of scope.
        QTRY_VERIFY_WITH_TIMEOUT(!state.folderLoading(), 30000);
    }

    void cancellingTheImportChoosersChangesNothing()
    {
        Library library(history());
        SkillLibraryState& state = *library.state;
        const fs::path source = writeSkill(*emptyHome, "ship-notes");

        // The first chooser cancelled: no second one.
        QVERIFY(!SkillQuickActions::importFolder(state));
        QCOMPARE(library.chooser.messages, QStringList {QStringLiteral("Choose one skill folder containing SKILL.md")});

        // The second cancelled: nothing remembered, nothing prepared.
        library.chooser.messages.clear();
        // One answer for two choosers: the source takes it, and the destination chooser finds the
        // queue empty and counts as cancelled.
        library.chooser.answers = {source};
        QVERIFY(!SkillQuickActions::importFolder(state));
        // The extra parentheses keep the commas inside the braces from being taken as separators
        // between the macro's arguments.
        QCOMPARE(library.chooser.messages,
            (QStringList {QStringLiteral("Choose one skill folder containing SKILL.md"),
                QStringLiteral("Choose the destination skills directory (for example ~/.agents/skills)")}));
        QVERIFY(!rootsKeyPresent());
        QVERIFY(!state.plan());
        QVERIFY(!state.error());
    }

    void aRealImportKeepsTheScriptExecutable()
    {
        Library library(history());
        SkillLibraryState& state = *library.state;
        const fs::path source = writeSkill(*emptyHome, "ship-notes");
        const fs::path destination = emptyHome->mkdir(".agents/skills");
        // The order is fixed by importFolder, which asks for the source first and the destination
        // second.
        library.chooser.answers = {source, destination};

        QVERIFY(SkillQuickActions::importFolder(state));
        // Checked before settle(): the destination is remembered during the call, without waiting
        // for the plan.
        QCOMPARE(storedRoots(), QStringList {QString::fromStdString(destination.string())});
        // The preview has been worked out on this thread, but the state takes it over when events
        // are handled, so the plan is looked at after this.
        settle();
        QVERIFY(state.plan());
        QCOMPARE(state.plan()->destination, (destination / "ship-notes").string());
        QCOMPARE(state.plan()->title, std::string("Install local skill"));
        // Previewed only: nothing is on disk yet.
        QVERIFY(!fs::exists(destination / "ship-notes"));

        // Applying starts from the plan that settle() delivered. The state counts as working until
        // the change is done, so the files are compared after that wait.
        QVERIFY(state.applyPlan());
        QTRY_VERIFY_WITH_TIMEOUT(!state.working(), 30000);
        QVERIFY(!state.error());
        QCOMPARE(ContextCore::Testing::readFile(destination / "ship-notes/SKILL.md"),
            ContextCore::Testing::readFile(source / "SKILL.md"));
        // Copying the contents alone would not be enough, since the script's execute bits have to
        // arrive as well.
        QCOMPARE(permissionBits(destination / "ship-notes/scripts/collect.sh"), 0755U);

        // Importing again into the listed destination: refused, and the list stays as it was.
        library.chooser.answers = {source, destination};
        // True although the import is about to be refused: the result says that both folders were
        // chosen, and the refusal arrives later as the state's error.
        QVERIFY(SkillQuickActions::importFolder(state));
        settle();
        QVERIFY(!state.plan());
        QCOMPARE(state.error(), std::optional(skillExists));
        QCOMPARE(storedRoots(), QStringList {QString::fromStdString(destination.string())});
    }

    void aRefusedImportStillRemembersANewDestination()
    {
        Library library(history());
        SkillLibraryState& state = *library.state;
        const fs::path source = writeSkill(*emptyHome, "ship-notes");
        // The destination already holds a folder of that name.
        const fs::path destination = emptyHome->mkdir("team/skills");
        // The description differs from the incoming skill's, while the repeated import in the test
        // above meets an identical copy. Both are refused with the same message, so the folder's
        // existence decides, not its contents.
        emptyHome->write("team/skills/ship-notes/SKILL.md", "---\nname: ship-notes\ndescription: x\n---\n");
        const QString earlier = QStringLiteral("/earlier/skills");
        // An entry that is there beforehand shows that the new destination is appended after it
        // and doesn't replace the list.
        QSettings().setValue(QString::fromLatin1(SkillLocationList::key), QStringList {earlier});
        library.chooser.answers = {source, destination};

        QVERIFY(SkillQuickActions::importFolder(state));
        settle();
        QVERIFY(!state.plan());
        QCOMPARE(state.error(), std::optional(skillExists));
        QCOMPARE(storedRoots(), (QStringList {earlier, QString::fromStdString(destination.string())}));
    }

    void addingALocation()
    {
        Library library(history());
        SkillLibraryState& state = *library.state;
        // The library's own first scan is already included, so the checks below compare against
        // this number and not against zero.
        const int scans = library.discovery.callCount();

        // Cancelled: nothing stored, no rescan.
        QVERIFY(!SkillQuickActions::addLocation(state));
        QCOMPARE(library.chooser.messages,
            QStringList {QStringLiteral("Choose a skill folder or a directory containing skills")});
        QVERIFY(!rootsKeyPresent());
        // A rescan that must not happen can't be polled for, so events are handled for 50 ms to
        // give an unwanted one time to show up in the count.
        QTest::qWait(50);
        QCOMPARE(library.discovery.callCount(), scans);

        // A new folder is appended (the missing key is created) and the library rescans.
        const fs::path first = emptyHome->mkdir("team/skills");
        library.chooser.answers = {first};
        QVERIFY(SkillQuickActions::addLocation(state));
        QCOMPARE(storedRoots(), QStringList {QString::fromStdString(first.string())});
        // Waiting here, before the next folder is added, keeps the two rescans apart: the count
        // goes to scans + 1 now and to scans + 2 after the repeated folder.
        QTRY_COMPARE(library.discovery.callCount(), scans + 1);

        // A listed folder stays listed once, and still rescans.
        library.chooser.answers = {first};
        QVERIFY(SkillQuickActions::addLocation(state));
        QCOMPARE(storedRoots(), QStringList {QString::fromStdString(first.string())});
        QTRY_COMPARE(library.discovery.callCount(), scans + 2);

        // Exact strings: the same folder spelled with "/." is a second entry, after the first.
        library.chooser.answers = {first / "."};
        QVERIFY(SkillQuickActions::addLocation(state));
        QCOMPARE(storedRoots(),
            (QStringList {QString::fromStdString(first.string()), QString::fromStdString((first / ".").string())}));
    }

    // Rows of a stored value and the list it must read back as. A lone string counts as a list of
    // one, and values of other kinds count as no locations.
    void rememberedLocationsReadBack_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QStringList>("read");
        // An invalid QVariant stands for a missing key: the test then skips setValue and doesn't
        // store an empty value.
        QTest::newRow("missing") << QVariant() << QStringList();
        QTest::newRow("one string") << QVariant(QStringLiteral("/a")) << QStringList {QStringLiteral("/a")};
        QTest::newRow("list") << QVariant(QStringList {QStringLiteral("/a"), QStringLiteral("/b")})
                              << QStringList {QStringLiteral("/a"), QStringLiteral("/b")};
        QTest::newRow("number") << QVariant(7) << QStringList();
        QTest::newRow("map") << QVariant(QVariantMap {{QStringLiteral("a"), QStringLiteral("/a")}}) << QStringList();
        // One entry that isn't a string rejects the whole list; "/a" isn't kept on its own.
        // QVariant's own toStringList() would turn the 3 into text, so the reader has to be
        // stricter than that conversion.
        QTest::newRow("mixed list") << QVariant(QVariantList {QStringLiteral("/a"), 3}) << QStringList();
    }

    void rememberedLocationsReadBack()
    {
        QFETCH(QVariant, stored);
        QFETCH(QStringList, read);
        if (stored.isValid())
            QSettings().setValue(QString::fromLatin1(SkillLocationList::key), stored);
        QCOMPARE(SkillLocationList::read(), read);
        // Remembering replaces what was no list with a list that starts with the new path.
        QVERIFY(SkillQuickActions::rememberLocation("/new/skills"));
        // From "/a" and "/b" this gives three entries with the new one last; from the number 7 it
        // gives the new path alone.
        QCOMPARE(SkillLocationList::read(), read + QStringList {QStringLiteral("/new/skills")});
        // False means that the path was already listed. The same call returned true above, when it
        // added the path.
        QVERIFY(!SkillQuickActions::rememberLocation("/new/skills"));
    }

    void oneRememberedLocationReadsBackInAFreshProcess()
    {
        QVERIFY(SkillQuickActions::rememberLocation("/only/skills"));
        // Writes pending changes to disk; the child reads the file and can't see values held in
        // this process's memory.
        QSettings().sync();
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Both switches the child into the reading branch of main and tells it which folder holds
        // the settings. The rest of the environment is inherited, so the program starts as it did
        // here.
        environment.insert(QStringLiteral("SKILL_LOCATIONS_READ"), settings->path());
        child.setProcessEnvironment(environment);
        // Runs this same test program again, without arguments.
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitCode(), 0);
        // One entry per line, as the fresh process's reader and the discovery's reader see them.
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()), QStringLiteral("1:/only/skills"));
    }
};

int main(int argc, char** argv)
{
    // The child of oneRememberedLocationReadsBackInAFreshProcess: a fresh process reading the file.
    if (const QByteArray folder = qgetenv("SKILL_LOCATIONS_READ"); !folder.isEmpty()) {
        QCoreApplication application(argc, argv);
        // The organization and application names decide which file a default QSettings opens, and
        // setPath decides in which folder. All three have to be set before the read below and must
        // match what the parent process wrote with.
        QCoreApplication::setOrganizationName(QStringLiteral("FerrowindTests"));
        QCoreApplication::setApplicationName(QStringLiteral("FerrowindTests"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromLocal8Bit(folder));
        const QStringList roots = SkillLocationList::read();
        // The temporary byte array lives until the end of this full expression, so the pointer
        // from constData() stays valid throughout the call.
        std::fputs(
            (QString::number(roots.size()) + QLatin1Char(':') + roots.join(QLatin1Char('\n'))).toUtf8().constData(),
            stdout);
        return 0;
    }
    // The full QApplication is needed here because the tests create widgets, the header and its
    // menu; the child above does without them.
    QApplication application(argc, argv);
    SkillQuickActionsTests tests;
    return QTest::qExec(&tests, argc, argv);
}

#include "SkillQuickActionsTests.moc"
