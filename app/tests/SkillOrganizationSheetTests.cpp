// The bulk organization sheet over the real change manager and real folders: its computed state,
// the readiness of "Preview changes", the per-action controls with a fake folder chooser, the
// exact-copy groups with their pages and summaries (a real `git init` repository and a worktree-style
// ".git" file), preparing plans, the review layout, and applying with the update gate, the skill
// roots setting and the host's refresh.
#include "app/Core/ContextUpdateActivity.h"
#include "app/Core/NavigationModel.h"
#include "app/Shell/BusyIndicator.h"
#include "app/Shell/ContextModeToggle.h"
#include "app/Shell/Disclosure.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/SelectableLabel.h"
#include "app/Shell/ShellAccessibility.h"
#include "app/Shell/SwitchToggle.h"
#include "app/Skills/SkillOrganizationSheet.h"
#include "app/Skills/SkillOrganizationState.h"
#include "app/tests/TestSupport/Gate.h"
#include "app/tests/TestSupport/SettingsTestCase.h"
#include "app/tests/TestSupport/Settle.h"
#include "app/tests/TestSupport/SkillRecordBuilder.h"
#include "app/tests/TestSupport/TestJobs.h"

#include "ContextCore/Changes/SkillLibraryManager.h"
#include "ContextCore/Support/AtomicFile.h"
#include "ContextCore/Support/PathDisplay.h"
#include "ContextCore/Support/Process.h"
#include "ContextCore/tests/TestSupport/SystemTool.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPromise>
#include <QScopeGuard>
#include <QSettings>
#include <QTest>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>

using namespace Ferrowind;
using namespace Qt::StringLiterals;
using ContextCore::AgentRuntime;
using ContextCore::SkillChangePlan;
using ContextCore::SkillLibraryManager;
using ContextCore::SkillRecord;
using Testing::SkillRecordBuilder;
namespace fs = std::filesystem;

namespace {

// The name goes into the front matter's `name`, into the description and into the one line of
// steps. Two skills written with the same name therefore have byte-identical SKILL.md files, and
// different names give different files.
std::string skillText(const std::string& name)
{
    return "---\nname: " + name + "\ndescription: Use it for " + name + ".\n---\nDo the " + name + " steps.\n";
}

// A real manager that notes the update gate's count at every file-system step of its changes.
class WatchedManager : public SkillLibraryManager {
public:
    using SkillLibraryManager::SkillLibraryManager;
    // One entry per `didChangeFileSystem` call, in call order. It is mutable because the hook that
    // appends to it is const.
    mutable std::vector<std::int64_t> operationsSeen;
    // When set, every file read waits for it: a run stays working until the test opens it.
    std::shared_ptr<Testing::Gate> readGate;

protected:
    // The count is read from inside the manager's own change, so it shows whether the gate is up
    // while the work happens. A reading taken after the run could not tell that.
    void didChangeFileSystem() const override { operationsSeen.push_back(ContextUpdateActivity::operations()); }
    void willReadFile(const std::string&) const override
    {
        // A null gate, the default, lets the read go on at once. A closed gate blocks the thread
        // that reads, so a test that sets one must leave the run off its own thread: on that
        // thread it would wait before reaching the line that opens the gate.
        if (readGate)
            readGate->wait({});
    }
};

// A home of its own below the test's fake home, with skills written into real folders.
struct Scene {
    // Every folder the scene writes lies below this one. The state gets the same path, and it is
    // what `~` stands for in the expected texts.
    fs::path home;
    std::shared_ptr<WatchedManager> manager;
    // Counts the refresh callbacks of states built by `state()`, added up over all states of the
    // scene. Sheets are constructed with a callback of their own or an empty one, so they do not
    // touch it.
    int refreshes = 0;
    Testing::TestJobs jobs;

    // Each test passes a different `name`, so folders, links and history that one test leaves
    // under the shared base cannot change the plans of another.
    explicit Scene(const fs::path& base, const std::string& name)
        : home(base / name)
    {
        fs::create_directories(home);
        // The manager's history lies inside the scene's home too, next to the skills, so applied
        // changes leave their records there and not in a folder that tests share.
        manager = std::make_shared<WatchedManager>(home / "SkillHistory", home);
    }

    // A skill folder at `relative` (its last component is the folder name) and its record.
    SkillRecord skill(const std::string& relative, const std::string& name, std::optional<std::string> print = {}) const
    {
        // The path of the SKILL.md file serves as the record's identity as well as its route,
        // which is why tests can turn a member's `id` back into a folder with `parent_path()`.
        const fs::path folder = home / relative;
        fs::create_directories(folder);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a manager can read it. Binary mode keeps the line ends as they are
        // written.
        std::ofstream(folder / "SKILL.md", std::ios::binary) << skillText(name);
        SkillRecordBuilder builder((folder / "SKILL.md").string(), name);
        builder.route((folder / "SKILL.md").string());
        // The print is whatever the test passes and is not computed from the text. Records form an
        // exact-copy group because a test gave them equal prints, whatever their folders hold.
        if (print)
            builder.fingerprint(*print);
        return builder;
    }

    // The refresh callback captures `this`, so the scene has to outlive the state. Tests keep that
    // order by declaring the scene first. The callback returns a finished future, so a run does
    // not wait for the host here.
    std::unique_ptr<SkillOrganizationState> state(SkillOrganizationAction action, std::vector<SkillRecord> records)
    {
        auto state = std::make_unique<SkillOrganizationState>(
            jobs.jobs, action, std::move(records), manager,
            [this] {
                ++refreshes;
                return QtFuture::makeReadyFuture();
            },
            home);
        // The manager runs on the test's thread; each result lands on a later turn.
        state->jobs().setExecution(BackgroundJobs::Execution::callingThread);
        return state;
    }

    // An empty `relative` gives the home with a trailing separator, because joining a path with an
    // empty one appends it.
    std::string path(const std::string& relative) const { return (home / relative).string(); }
};

// The order of the plans is kept, so comparing the result with a list checks the order of the work
// as well as its targets.
std::vector<std::string> destinations(const std::vector<SkillChangePlan>& plans)
{
    std::vector<std::string> result;
    for (const SkillChangePlan& plan : plans)
        result.push_back(plan.destination);
    return result;
}

// Reads the stored setting afresh on each call. A missing key and a stored empty list both come
// back empty, so a test that must tell them apart has to ask `contains` instead.
QStringList skillRoots()
{
    return QSettings().value(QString::fromLatin1(NavigationModel::skillRootsKey)).toStringList();
}

using Ferrowind::Testing::settle;

QString buttonText(QAbstractButton* button)
{
    return button->text();
}

} // namespace

// Qt Test runs the private slots one after the other. The roots setting belongs to the process and
// not to a scene, so a slot that compares it needs a known start: `applyingStopsAtTheFirstFailure`
// expects a list with just its own folder without clearing first, and later clears the settings
// between its parts.
class SkillOrganizationSheetTests : public Testing::SettingsTestCase {
    Q_OBJECT

private slots:
    void theStateCountsVersionsAndGroupsOnlyForCleanup()
    {
        // Builds records in memory only. The print is part of the path, so `named("lint", "A")`
        // gives /w/lint/A/SKILL.md and a version with another print gets another identity; no such
        // file has to exist.
        const auto named = [](const std::string& name, std::optional<std::string> print) {
            SkillRecordBuilder builder("/w/" + name + "/" + (print ? *print : "none") + "/SKILL.md", name);
            if (print)
                builder.fingerprint(*print);
            return SkillRecord(builder);
        };
        // Same name, two distinct prints: one name counts; a record without a print is ignored.
        QCOMPARE(SkillOrganizationState::differentVersions(
                     {named("lint", "A"), SkillRecordBuilder(named("lint", "A")).record, named("lint", "B"),
                         named("fmt", "C"), named("fmt", std::nullopt)}),
            1);
        // Names are compared exactly.
        QCOMPARE(SkillOrganizationState::differentVersions({named("Lint", "A"), named("lint", "B")}), 0);

        Scene scene(emptyHome->path(), "state");
        // Two copies share print P and the third has Q. That yields one group of two for P, and
        // one name, lint, with different versions.
        const std::vector<SkillRecord> copies {
            scene.skill("a/lint", "lint", "P"), scene.skill("b/lint", "lint", "P"), scene.skill("c/lint", "lint", "Q")};
        // For these actions the groups stay empty although the records would form one, while the
        // count of different versions is still worked out.
        for (SkillOrganizationAction action :
            {SkillOrganizationAction::move, SkillOrganizationAction::share, SkillOrganizationAction::invocation}) {
            const auto state = scene.state(action, copies);
            QVERIFY(state->groups().empty());
            QCOMPARE(state->differentVersions(), 1);
            QCOMPARE(state->choices(), SkillOrganizationChoices {});
            QVERIFY(!state->working() && !state->reviewed() && !state->finished() && !state->result());
        }
        const auto cleanup = scene.state(SkillOrganizationAction::cleanup, copies);
        // The copy with print Q has no partner, so it forms no group and does not join the one for
        // P.
        QCOMPARE(cleanup->groups().size(), std::size_t(1));
        QCOMPARE(cleanup->groups().front().members.size(), std::size_t(2));
        // The defaults the controls open with.
        const SkillOrganizationChoices defaults;
        QVERIFY(defaults.agents == std::set {AgentRuntime::codex});
        QVERIFY(!defaults.projectOnly && !defaults.automatic && defaults.runtime == AgentRuntime::codex);
        QCOMPARE(organizationActionTitle(SkillOrganizationAction::cleanup), QStringLiteral("Clean up duplicates"));
        QVERIFY(organizationActionFromTitle(QStringLiteral("Share with agents")) == SkillOrganizationAction::share);
        // The lookup compares the title exactly: a small first letter already gives no action.
        QVERIFY(!organizationActionFromTitle(QStringLiteral("share with agents")));
    }

    // `canPrepare` is called as a static function on plain values, without a manager or a state.
    // The /w paths need not exist, since readiness depends on the choices and not on the disk.
    void canPrepareFollowsEachActionsChoices()
    {
        const std::vector<SkillRecord> one {SkillRecordBuilder("/w/a/SKILL.md", "a")};
        const std::vector<SkillRecord> none;
        SkillOrganizationChoices chosen;
        chosen.parent = "/w/dest";
        SkillOrganizationChoices noAgents;
        noAgents.agents.clear();
        SkillOrganizationChoices projectWithout;
        projectWithout.projectOnly = true;
        SkillOrganizationChoices projectWith = projectWithout;
        projectWith.project = "/w/project";
        SkillOrganizationChoices emptyKeep;
        // An empty string stands for a group whose source was unchosen again. It is what remains
        // in the map when a picker goes back to its placeholder, so the presence of a key is not
        // enough to be ready.
        emptyKeep.keep["group"] = "";
        SkillOrganizationChoices kept = emptyKeep;
        // This set holds one emptied and one real source. A single real one makes the cleanup
        // ready; the other groups may stay undecided.
        kept.keep["other"] = "/w/a/SKILL.md";
        // `records` is a pointer so that a row can choose between `one` and `none` without copying
        // them. `name` is a C string because `QVERIFY2` prints it as the failure message.
        struct Row {
            const char* name;
            SkillOrganizationAction action;
            const std::vector<SkillRecord>* records;
            SkillOrganizationChoices choices;
            bool expected;
        };
        using Action = SkillOrganizationAction;
        // Each false row lacks one thing that its true neighbour has. The exception to needing
        // records is the last row: cleanup is ready with an empty list, because it looks at the
        // kept sources alone.
        const std::vector<Row> rows {
            {"move without a folder", Action::move, &one, {}, false},
            {"move with a folder", Action::move, &one, chosen, true},
            {"move of nothing", Action::move, &none, chosen, false},
            {"share to Codex", Action::share, &one, {}, true},
            {"share to no agent", Action::share, &one, noAgents, false},
            {"project scope without a project", Action::share, &one, projectWithout, false},
            {"project scope with a project", Action::share, &one, projectWith, true},
            {"share of nothing", Action::share, &none, {}, false},
            {"invocation", Action::invocation, &one, {}, true},
            {"invocation of nothing", Action::invocation, &none, {}, false},
            {"cleanup without a source", Action::cleanup, &one, {}, false},
            {"cleanup with an emptied source", Action::cleanup, &one, emptyKeep, false},
            {"cleanup with one source, records not consulted", Action::cleanup, &none, kept, true},
        };
        for (const Row& row : rows)
            QVERIFY2(
                SkillOrganizationState::canPrepare(row.action, *row.records, row.choices) == row.expected, row.name);
    }

    void theControlsOpenWithTheirDefaults()
    {
        Scene scene(emptyHome->path(), "controls");
        const std::vector<SkillRecord> records {scene.skill("skills/lint", "lint")};

        // Move: a chosen folder names the button; a cancelled chooser clears it again.
        SkillOrganizationSheet move(
            scene.jobs.jobs, SkillOrganizationAction::move, records, scene.manager, {}, nullptr, scene.home);
        // The chooser below captures this by reference, so changing `answer` between clicks
        // changes its next reply without installing a new chooser.
        std::optional<fs::path> answer = scene.home / "dest";
        QStringList messages;
        move.setFolderChooser([&](const QString& message) {
            messages.append(message);
            return answer;
        });
        QCOMPARE(move.titleLabel()->text(), QStringLiteral("Move skills"));
        QCOMPARE(move.parentButton()->text(), QStringLiteral("Choose destination folder…"));
        QVERIFY(!move.previewButton()->isEnabled());
        move.parentButton()->click();
        QCOMPARE(move.parentButton()->text(), QString::fromStdString((scene.home / "dest").string()));
        QVERIFY(move.previewButton()->isEnabled());
        // An empty optional is how the chooser reports a cancel. The sheet takes it as the new
        // choice and drops the earlier folder, so the preview is disabled again.
        answer.reset();
        move.parentButton()->click();
        QCOMPARE(move.parentButton()->text(), QStringLiteral("Choose destination folder…"));
        QVERIFY(!move.previewButton()->isEnabled());
        QCOMPARE(messages.front(), QStringLiteral("Choose the new parent folder for these skills"));

        // Share: Codex alone, no project scope; the project button keeps its folder while hidden.
        SkillOrganizationSheet share(
            scene.jobs.jobs, SkillOrganizationAction::share, records, scene.manager, {}, nullptr, scene.home);
        // The sheet has to be shown before the visibility checks: `isVisible()` is false for a
        // child of a window that was never shown, whatever the sheet decided about it.
        QuillonUI::Testing::showOffscreen(&share, 760, 660);
        share.setFolderChooser([&](const QString&) { return std::optional(scene.home / "project"); });
        QStringList agents;
        QList<bool> on;
        for (SwitchToggle* toggle : share.agentToggles()) {
            agents.append(toggle->text());
            on.append(toggle->isChecked());
        }
        // The order of the toggles matters further down, where index 0 is used to switch Codex
        // off.
        QCOMPARE(agents, (QStringList {u"Codex"_s, u"Claude"_s, u"Cursor"_s, u"Devin"_s, u"Grok"_s}));
        QCOMPARE(on, (QList<bool> {true, false, false, false, false}));
        QVERIFY(!share.projectToggle()->isChecked());
        QVERIFY(!share.projectButton()->isVisible());
        share.projectToggle()->click();
        QVERIFY(share.projectButton()->isVisible());
        QCOMPARE(share.projectButton()->text(), QStringLiteral("Choose project…"));
        // Codex is still on, so what blocks the preview here is the project scope without a
        // project.
        QVERIFY(!share.previewButton()->isEnabled());
        share.projectButton()->click();
        // Switching the scope off hides the button but does not forget the folder chosen just
        // before. Switching it on again shows the folder and makes the sheet ready without another
        // question.
        share.projectToggle()->click();
        QVERIFY(!share.projectButton()->isVisible());
        share.projectToggle()->click();
        QCOMPARE(share.projectButton()->text(), QString::fromStdString((scene.home / "project").string()));
        QVERIFY(share.previewButton()->isEnabled());
        QuillonUI::Testing::saveSnapshot(&share, QStringLiteral("organization-sheet-share"));
        // Codex was the one agent that was on, so this click empties the set, and a share without
        // a target cannot be prepared although its project is chosen.
        share.agentToggles().at(0)->click();
        QVERIFY(share.state().choices().agents.empty());
        QVERIFY(!share.previewButton()->isEnabled());

        // Invocation: Codex and "Manual invocation".
        SkillOrganizationSheet invocation(
            scene.jobs.jobs, SkillOrganizationAction::invocation, records, scene.manager, {}, nullptr, scene.home);
        QStringList runtimes;
        for (int index = 0; index < invocation.runtimePicker()->count(); ++index)
            runtimes.append(invocation.runtimePicker()->itemText(index));
        QCOMPARE(runtimes, (QStringList {u"Codex"_s, u"Claude"_s, u"Cursor"_s, u"Devin"_s, u"Grok"_s}));
        QCOMPARE(invocation.runtimePicker()->currentText(), QStringLiteral("Codex"));
        QCOMPARE(buttonText(invocation.modePicker()->segment(0)), QStringLiteral("Manual invocation"));
        QCOMPARE(invocation.modePicker()->shownTitle(1), QStringLiteral("Automatic when relevant"));
        QCOMPARE(ShellAccessibility::value(invocation.modePicker()->segment(0)), QStringLiteral("Selected"));
        QCOMPARE(ShellAccessibility::value(invocation.modePicker()->segment(1)), QStringLiteral("Not selected"));
        QuillonUI::Testing::saveSnapshot(&invocation, QStringLiteral("organization-sheet-invocation"));
        // The click has to reach both the state's `automatic` choice and the text that assistive
        // tools read for the segment. A change of colour alone would not pass.
        invocation.modePicker()->segment(1)->click();
        QVERIFY(invocation.state().choices().automatic);
        QCOMPARE(ShellAccessibility::value(invocation.modePicker()->segment(1)), QStringLiteral("Selected"));
        QVERIFY(invocation.previewButton()->isEnabled());
    }

    void cleanupPagesSummariesOnceAndCountsChoices()
    {
        Scene scene(emptyHome->path(), "pages");
        std::vector<SkillRecord> records;
        // Nine names with two copies each make nine groups, one more than a page of eight holds,
        // so the second page has a single group.
        for (int group = 0; group < 9; ++group) {
            const std::string name = "skill-" + std::to_string(group);
            records.push_back(scene.skill("one/" + name, name, "print-" + std::to_string(group)));
            records.push_back(scene.skill("two/" + name, name, "print-" + std::to_string(group)));
        }
        SkillOrganizationSheet sheet(
            scene.jobs.jobs, SkillOrganizationAction::cleanup, records, scene.manager, {}, nullptr, scene.home);
        QuillonUI::Testing::showOffscreen(&sheet, 760, 660);
        settle();
        SkillOrganizationState& state = sheet.state();
        QCOMPARE(sheet.groupsHeadline()->text(),
            QStringLiteral("9 identical-instruction groups · 0 names with different versions"));
        QVERIFY(!sheet.noGroupsLabel());
        QVERIFY(!sheet.versionsNote());
        // The headline counts all nine groups, but panels exist just for the page shown.
        QCOMPARE(sheet.groupPanels().size(), 8);
        QCOMPARE(sheet.pagingLabel()->text(), QStringLiteral("1 / 2 · 0 chosen"));
        QVERIFY(!sheet.previousGroupsButton()->isEnabled());
        QVERIFY(sheet.nextGroupsButton()->isEnabled());
        // The page's summaries were worked out when it was shown, and redraws do not repeat them.
        QCOMPARE(state.summaryComputations(), 8);
        QCOMPARE(sheet.groupSummaries().front()->text(),
            QStringLiteral("2 local library copies · 0 repository/worktree copies · 0 installer-managed copies"));

        // Choosing a source counts over every page; the placeholder uncounts it.
        QComboBox* picker = sheet.keepPickers().front();
        // Two copies plus the placeholder at index 0, so the copies start at index 1.
        QCOMPARE(picker->count(), 3);
        QCOMPARE(picker->itemText(0), QStringLiteral("Choose source to keep…"));
        QCOMPARE(picker->itemText(1), QStringLiteral("~/one/skill-0/SKILL.md"));
        QVERIFY(!sheet.previewButton()->isEnabled());
        // `setCurrentIndex` does not emit `activated`, which Qt reserves for a choice made by the
        // user. The test emits it by hand to stand in for that choice; without it the state would
        // not hear of the new index.
        picker->setCurrentIndex(1);
        emit picker->activated(1);
        QCOMPARE(sheet.pagingLabel()->text(), QStringLiteral("1 / 2 · 1 chosen"));
        QVERIFY(sheet.previewButton()->isEnabled());
        // The loop alternates true and false, starting with true against a default of false, so
        // each of the five calls really changes the state. The choice means nothing to a cleanup,
        // so no summary has to be worked out again.
        for (int redraw = 0; redraw < 5; ++redraw)
            state.setAutomatic(redraw % 2 == 0);
        QCOMPARE(state.summaryComputations(), 8);

        sheet.nextGroupsButton()->click();
        settle();
        // Eight of the nine groups are on the first page, which leaves one here. Its summary is
        // the ninth computation; the eight of the first page are not repeated.
        QCOMPARE(sheet.groupPanels().size(), 1);
        QCOMPARE(sheet.pagingLabel()->text(), QStringLiteral("2 / 2 · 1 chosen"));
        QVERIFY(sheet.previousGroupsButton()->isEnabled());
        QVERIFY(!sheet.nextGroupsButton()->isEnabled());
        QCOMPARE(state.summaryComputations(), 9);
        sheet.previousGroupsButton()->click();
        settle();
        // Going back adds nothing to the count: the first page's summaries were kept while the
        // second was shown.
        QCOMPARE(state.summaryComputations(), 9);
        // The choice survives the page change.
        QCOMPARE(sheet.keepPickers().front()->currentIndex(), 1);
        // The picker is fetched again instead of using `picker`, because the panels changed with
        // the page and the old pointer belongs to those shown before.
        sheet.keepPickers().front()->setCurrentIndex(0);
        emit sheet.keepPickers().front()->activated(0);
        QCOMPARE(sheet.pagingLabel()->text(), QStringLiteral("1 / 2 · 0 chosen"));
        // The entry stays in the map with an empty value. The label says 0 chosen although the map
        // has one key, so sources must be counted by non-empty value and not by the size of the
        // map.
        QCOMPARE(state.choices().keep.size(), std::size_t(1));
        QVERIFY(!sheet.previewButton()->isEnabled());

        // Eight groups make one page; none shows the empty text and a page of its own.
        records.resize(16);
        // Sixteen of the eighteen records remain. The two dropped are both copies of skill-8, so
        // eight complete groups are left and they fill one page exactly, with no empty second
        // page.
        SkillOrganizationSheet eight(
            scene.jobs.jobs, SkillOrganizationAction::cleanup, records, scene.manager, {}, nullptr, scene.home);
        QCOMPARE(eight.pagingLabel()->text(), QStringLiteral("1 / 1 · 0 chosen"));
        QVERIFY(!eight.nextGroupsButton()->isEnabled());
        // A lone record has no partner and forms no group. The page count must then still read 1 /
        // 1 and not 1 / 0, with both page buttons disabled.
        SkillOrganizationSheet empty(scene.jobs.jobs, SkillOrganizationAction::cleanup, {records.front()},
            scene.manager, {}, nullptr, scene.home);
        QCOMPARE(empty.groupsHeadline()->text(),
            QStringLiteral("0 identical-instruction groups · 0 names with different versions"));
        QVERIFY(empty.noGroupsLabel());
        QVERIFY(empty.groupPanels().isEmpty());
        QCOMPARE(empty.pagingLabel()->text(), QStringLiteral("1 / 1 · 0 chosen"));
        QVERIFY(!empty.previousGroupsButton()->isEnabled() && !empty.nextGroupsButton()->isEnabled());
    }

    void groupSummariesTellOwnersRepositoriesAndInstallers()
    {
        Scene scene(emptyHome->path(), "owners");
        // A real repository, and a linked worktree's ".git" file.
        fs::create_directories(scene.home / "repo");
        // HOME points at the scene, so git does not read the global configuration of whoever runs
        // the tests. The environment is passed explicitly with a short PATH.
        const ContextCore::ProcessRequest request {ContextCore::Testing::systemTool("git"), {"init", "-q"},
            scene.home / "repo", {{"HOME", scene.path("")}, {"PATH", "/usr/bin:/bin"}}};
        const auto git = ContextCore::runProcess(request);
        // The result is tested before its exit status is read, since there is no status to read
        // when the process gave no result.
        QVERIFY(git && git->exitStatus == 0);
        QVERIFY(fs::is_directory(scene.home / "repo/.git"));
        fs::create_directories(scene.home / "worktree");
        // The folder named after `gitdir:` is not created by this test. The worktree row therefore
        // has to be recognised from the `.git` file alone, without following it to a real git
        // folder.
        std::ofstream(scene.home / "worktree/.git") << "gitdir: " << scene.path("repo/.git/worktrees/w") << "\n";

        struct Row {
            const char* name;
            std::vector<std::string> folders;
            QString summary;
            int pickerItems; // 0: the amber note instead
        };
        // A picker lists the placeholder and the owner-managed copies, local or in a repository,
        // but no installer-managed one. Two local copies and a plugin copy give 1 + 2 = 3 items.
        // One local and one plugin copy leave a single candidate, too few to keep one and replace
        // another, so the note appears instead.
        const std::vector<Row> rows {
            {"a plugin cache copy", {"lib/a/lint", "lib/b/lint", ".claude/plugins/cache/p/skills/lint"},
                QStringLiteral("2 local library copies · 0 repository/worktree copies · 1 installer-managed copies"),
                3},
            {"a real repository", {"lib/a/lint", "repo/skills/lint"},
                QStringLiteral("1 local library copies · 1 repository/worktree copies · 0 installer-managed copies"),
                3},
            {"a worktree's .git file", {"lib/a/lint", "worktree/deep/skills/lint"},
                QStringLiteral("1 local library copies · 1 repository/worktree copies · 0 installer-managed copies"),
                3},
            {"one local and one plugin copy", {"lib/a/lint", ".claude/plugins/cache/p/skills/lint"},
                QStringLiteral("1 local library copies · 0 repository/worktree copies · 1 installer-managed copies"),
                0},
        };
        for (const Row& row : rows) {
            std::vector<SkillRecord> records;
            // Rows reuse folders such as lib/a/lint. That works because creating an existing
            // folder is no error and opening the file for writing replaces its content. The
            // worktree copy lies several levels below its `.git` file, so the parent folders have
            // to be searched too.
            for (const std::string& folder : row.folders)
                records.push_back(scene.skill(folder, "lint", "same"));
            SkillOrganizationSheet sheet(
                scene.jobs.jobs, SkillOrganizationAction::cleanup, records, scene.manager, {}, nullptr, scene.home);
            QVERIFY2(sheet.groupPanels().size() == 1, row.name);
            QCOMPARE(sheet.groupSummaries().front()->text(), row.summary);
            const auto notes = sheet.groupPanels().front()->findChildren<QLabel*>();
            const bool amber = std::ranges::any_of(notes,
                [](QLabel* label) { return label->text().startsWith(u"Fewer than two owner-managed copies."_s); });
            if (row.pickerItems == 0) {
                QVERIFY2(sheet.keepPickers().isEmpty() && amber, row.name);
            } else {
                QVERIFY2(!amber, row.name);
                QCOMPARE(sheet.keepPickers().front()->count(), row.pickerItems);
            }
        }

        // Locations and access: home-relative paths and the agents that see each copy.
        std::vector<SkillRecord> records {scene.skill(".claude/skills/lint", "lint", "L"),
            SkillRecordBuilder(scene.skill("lib/lint", "lint", "L"))
                .runtimePolicy(AgentRuntime::codex, ContextCore::InvocationMode::automatic, false)
                .runtimePolicy(AgentRuntime::claude, ContextCore::InvocationMode::automatic, false)
                .runtimePolicy(AgentRuntime::cursor, ContextCore::InvocationMode::automatic, false)
                .runtimePolicy(AgentRuntime::devin, ContextCore::InvocationMode::automatic, false)
                .runtimePolicy(AgentRuntime::grok, ContextCore::InvocationMode::automatic, false)};
        // This path is outside the home, so it is shown in full without `~`. The file does not
        // exist, which shows that the list of locations is built from the record. It sets no
        // policy, and all five agents are then listed.
        records.push_back(SkillRecordBuilder("/elsewhere/lint/SKILL.md", "lint").fingerprint("L"));
        SkillOrganizationSheet sheet(
            scene.jobs.jobs, SkillOrganizationAction::cleanup, records, scene.manager, {}, nullptr, scene.home);
        // The disclosure starts closed, but its content already exists, so the labels can be read
        // without opening it.
        auto* locations = sheet.groupPanels().front()->findChild<Disclosure*>();
        QVERIFY(locations && !locations->isExpanded());
        QStringList texts;
        for (QLabel* label : locations->content()->findChildren<QLabel*>())
            texts.append(label->text());
        // The agents stand in alphabetical order here, Claude before Codex, unlike the toggles and
        // the runtime picker, which begin with Codex.
        QVERIFY(texts.contains(
            QStringLiteral("~/.claude/skills/lint/SKILL.md\nAgents: Claude, Codex, Cursor, Devin, Grok")));
        // This copy has a policy with a final `false` for each of the five agents, which leaves
        // the list after "Agents: " empty while the line itself stays.
        QVERIFY(texts.contains(QStringLiteral("~/lib/lint/SKILL.md\nAgents: ")));
        QVERIFY(texts.contains(QStringLiteral("/elsewhere/lint/SKILL.md\nAgents: Claude, Codex, Cursor, Devin, Grok")));
        QVERIFY(sheet.versionsNote() == nullptr);
    }

    void preparingMovesGivesEachDestinationOnce()
    {
        Scene scene(emptyHome->path(), "moves");
        // The skills have different names but folders with the same last component. The clash is
        // about the folder name, because that is what the destination is built from.
        const std::vector<SkillRecord> records {scene.skill("a/lint", "lint"), scene.skill("b/lint", "lint-b")};
        const auto state = scene.state(SkillOrganizationAction::move, records);
        state->setParent(scene.home / "dest");
        QVERIFY(state->prepare());
        settle();
        QVERIFY(state->reviewed() && !state->working());
        // The first record in the list gets the destination. The second becomes a problem line and
        // the run goes on.
        QCOMPARE(destinations(state->plans()), std::vector<std::string> {scene.path("dest/lint")});
        QCOMPARE(state->problems(),
            std::vector<std::string> {"~/b/lint/SKILL.md: Two selected skills have the same "
                                      "destination name. Move them separately."});
        // Plans start out approved, so the user takes changes out instead of adding them.
        QCOMPARE(state->approved(), std::set {state->plans().front().id});

        // The first refused too: its path stays taken, so two lines and no plan.
        fs::create_directories(scene.home / "taken/lint");
        // Takes the state from the reviewed plan back to its choices, so that a new parent can be
        // set and prepared.
        state->revise();
        state->setParent(scene.home / "taken");
        QVERIFY(state->prepare());
        settle();
        QVERIFY(state->plans().empty() && state->approved().empty() && state->reviewed());
        QCOMPARE(state->problems(),
            (std::vector<std::string> {"~/a/lint/SKILL.md: Choose an unoccupied destination outside the source skill.",
                "~/b/lint/SKILL.md: Two selected skills have the same destination name. Move them separately."}));
        // The first preview planned a move into this folder, yet it does not exist: preparing
        // reads and plans but creates nothing.
        QVERIFY(!fs::exists(scene.home / "dest"));
    }

    void preparingSharesOrdersAgentsByName()
    {
        Scene scene(emptyHome->path(), "shares");
        const SkillRecord first = scene.skill("lib/alpha", "alpha");
        const SkillRecord second = scene.skill("lib/beta", "beta");

        // Codex and Devin share the project's .agents/skills: one plan, no line.
        SkillOrganizationChoices choices;
        choices.agents = {AgentRuntime::devin, AgentRuntime::codex};
        choices.projectOnly = true;
        choices.project = scene.home / "project";
        // The static `prepare` is called directly and returns its result at once, so these cases
        // need neither a state nor `settle()`. Choices and home are passed in, not read from a
        // sheet.
        auto prepared = SkillOrganizationState::prepare(
            *scene.manager, SkillOrganizationAction::share, {first}, {}, choices, scene.home);
        QCOMPARE(destinations(prepared.plans), std::vector<std::string> {scene.path("project/.agents/skills/alpha")});
        QVERIFY(prepared.problems.empty());
        // The project stays set but no longer counts. In the home the two agents use different
        // folders, .agents/skills and .config/devin/skills, so the share that was one plan becomes
        // two.
        choices.projectOnly = false;
        prepared = SkillOrganizationState::prepare(
            *scene.manager, SkillOrganizationAction::share, {first}, {}, choices, scene.home);
        QCOMPARE(destinations(prepared.plans),
            (std::vector<std::string> {scene.path(".agents/skills/alpha"), scene.path(".config/devin/skills/alpha")}));

        // Records outside, agents inside, agents by name.
        choices.agents = {AgentRuntime::grok, AgentRuntime::claude};
        prepared = SkillOrganizationState::prepare(
            *scene.manager, SkillOrganizationAction::share, {first, second}, {}, choices, scene.home);
        // Two skills times two agents give four plans. Each skill is finished for both agents,
        // Claude before Grok, before the next skill begins, although Grok was written first in the
        // choices.
        QCOMPARE(destinations(prepared.plans),
            (std::vector<std::string> {scene.path(".claude/skills/alpha"), scene.path(".grok/skills/alpha"),
                scene.path(".claude/skills/beta"), scene.path(".grok/skills/beta")}));

        // A second skill with the same folder name is named, not silently left out.
        const SkillRecord twin = scene.skill("other/alpha", "alpha-twin");
        choices.agents = {AgentRuntime::claude};
        prepared = SkillOrganizationState::prepare(
            *scene.manager, SkillOrganizationAction::share, {first, twin}, {}, choices, scene.home);
        QCOMPARE(destinations(prepared.plans), std::vector<std::string> {scene.path(".claude/skills/alpha")});
        // The line names the skill, alpha-twin, and the agent, not the folder alpha that clashes.
        // Two agents meeting in one folder for the same skill is no problem, but two skills
        // meeting there is one.
        QCOMPARE(prepared.problems,
            std::vector<std::string> {"alpha-twin → Claude: Two selected skills have the "
                                      "same destination name. Share them separately."});

        // A refusal names the skill and the agent; the run goes on and approves what it got.
        fs::create_directories(scene.home / ".cursor/skills/alpha");
        const auto state = scene.state(SkillOrganizationAction::share, {first, second});
        state->setAgent(AgentRuntime::cursor, true);
        QVERIFY(state->prepare());
        settle();
        QCOMPARE(state->problems(),
            std::vector<std::string> {"alpha → Cursor: The destination already exists. "
                                      "Nothing will be overwritten."});
        // Codex is on by default and Cursor was added, so two skills make four possible shares.
        // One is refused because its folder exists, and the remaining three are planned and
        // approved.
        QCOMPARE(state->plans().size(), std::size_t(3));
        QCOMPARE(state->approved().size(), std::size_t(3));
    }

    void preparingCleanupsAndInvocations()
    {
        Scene scene(emptyHome->path(), "cleanup");
        const std::vector<SkillRecord> records {scene.skill("a/lint", "lint", "same"),
            scene.skill("b/lint", "lint", "same"), scene.skill("c/lint", "lint", "same"),
            scene.skill("d/fmt", "fmt", "other"), scene.skill("e/fmt", "fmt", "other")};
        const auto state = scene.state(SkillOrganizationAction::cleanup, records);
        QCOMPARE(state->groups().size(), std::size_t(2));
        // The reference points into the state's own groups and is used again after `revise()` and
        // a second `prepare()`. It stays usable only as long as neither of them rebuilds the
        // groups.
        const auto& group = state->groups().front();
        // Three members tell this group apart from fmt, which has two, so the test knows that it
        // chooses a source for lint.
        QCOMPARE(group.members.size(), std::size_t(3));
        state->setKeep(group.id, group.members[1].id);
        QVERIFY(state->prepare());
        settle();
        // One plan per other copy, in member order; the group without a source gives nothing.
        QCOMPARE(destinations(state->plans()),
            (std::vector<std::string> {fs::path(group.members[0].id).parent_path().string(),
                fs::path(group.members[2].id).parent_path().string()}));
        // The fmt group has no source and is passed over without a problem line: leaving a group
        // undecided is a choice, not a refusal.
        QVERIFY(state->problems().empty());

        // A copy that differs in its folder is a cleanup line with its home-relative path.
        std::ofstream(fs::path(group.members[2].id).parent_path() / "extra.txt") << "more";
        // No source is chosen again after this, so the plan that follows also shows that revising
        // keeps the earlier choice.
        state->revise();
        QVERIFY(state->prepare());
        settle();
        // The records still carry equal prints, so the group itself is unchanged. The extra file
        // is found when whole folders are compared during preparing. That drops the third copy,
        // while the first keeps its plan.
        QCOMPARE(state->plans().size(), std::size_t(1));
        QCOMPARE(state->problems().size(), std::size_t(1));
        QVERIFY(state->problems().front().starts_with(
            ContextCore::PathDisplay::abbreviatingHome(group.members[2].id, scene.path(""))
            + ": Complete folders differ"));

        const auto invocation = scene.state(SkillOrganizationAction::invocation, {records[0], records[3]});
        invocation->setRuntime(AgentRuntime::claude);
        QVERIFY(invocation->prepare());
        settle();
        // One plan per skill, for the single agent chosen. Automatic was not touched, so both
        // plans set manual invocation.
        QCOMPARE(invocation->plans().size(), std::size_t(2));
        QCOMPARE(invocation->plans().front().title, std::string("Set Claude invocation"));
    }

    void theChoicesAreTakenWhenPreviewIsPressed()
    {
        Scene scene(emptyHome->path(), "once");
        // The execution is deliberately left as it is here, unlike in most of the other sheet
        // tests. The run must not use the test's thread, or the gate could not hold it while the
        // checks below go on.
        SkillOrganizationSheet sheet(scene.jobs.jobs, SkillOrganizationAction::move,
            {scene.skill("a/lint", "lint"), scene.skill("b/fmt", "fmt")}, scene.manager, {}, nullptr, scene.home);
        QuillonUI::Testing::showOffscreen(&sheet, 760, 660);
        SkillOrganizationState& state = sheet.state();
        state.setParent(scene.home / "first");
        // The gate has to be in place before `prepare()`, because the run may reach its first file
        // read as soon as it starts.
        scene.manager->readGate = std::make_shared<Testing::Gate>();
        QVERIFY(state.prepare());
        // Working: the controls stay, Cancel is disabled, Escape and closing are refused.
        QVERIFY(state.working());
        QVERIFY(!sheet.closeButton()->isEnabled());
        QVERIFY(sheet.progress()->isVisible());
        QVERIFY(!sheet.previewButton()->isVisible());
        QVERIFY(sheet.controls()->isVisible());
        // Escape goes through the sheet's key handling, while `reject()` is what other ways of
        // closing the dialog lead to. Both have to leave it open, or the run would go on behind a
        // closed sheet.
        QTest::keyClick(&sheet, Qt::Key_Escape);
        sheet.reject();
        QVERIFY(sheet.isVisible());
        // A choice changed while the run works counts for the next run only.
        state.setParent(scene.home / "second");
        scene.manager->readGate->open();
        QTRY_VERIFY_WITH_TIMEOUT(state.reviewed(), 30000);
        // Both destinations lie under `first`, although `second` was set before a single read
        // could finish. The run works on a copy of the choices taken at its start.
        QCOMPARE(destinations(state.plans()),
            (std::vector<std::string> {scene.path("first/lint"), scene.path("first/fmt")}));
        QVERIFY(sheet.closeButton()->isEnabled());
    }

    void theReviewLayoutFollowsThePhase()
    {
        Scene scene(emptyHome->path(), "layout");
        const std::vector<SkillRecord> records {
            scene.skill("a/one", "one"), scene.skill("a/two", "two"), scene.skill("a/three", "three")};
        SkillOrganizationSheet single(
            scene.jobs.jobs, SkillOrganizationAction::move, {records.front()}, scene.manager, {}, nullptr, scene.home);
        // The text keeps the plural even for one record; "1 definitions" is the expected wording
        // and not a slip in the test.
        QCOMPARE(single.subtitleLabel()->text(),
            QStringLiteral("1 definitions in this review · Changes apply only after you review the plan."));

        SkillOrganizationSheet sheet(
            scene.jobs.jobs, SkillOrganizationAction::move, records, scene.manager, {}, nullptr, scene.home);
        sheet.setFolderChooser([&](const QString&) { return std::optional(scene.home / "dest"); });
        QuillonUI::Testing::showOffscreen(&sheet, 760, 660);
        // A sheet builds its own state, so the execution has to be set on it here. `Scene::state`
        // does this just for the states it makes itself.
        sheet.state().jobs().setExecution(BackgroundJobs::Execution::callingThread);
        sheet.parentButton()->click();
        QVERIFY(sheet.previewButton()->isVisible() && !sheet.applyButton()->isVisible());
        // Return has to act as the default button does: in this phase it starts the preview
        // without a click.
        QTest::keyClick(&sheet, Qt::Key_Return);
        settle();
        QVERIFY(sheet.state().reviewed());
        QVERIFY(!sheet.controls()->isVisible());
        QCOMPARE(sheet.planToggles().size(), 3);
        QVERIFY(std::ranges::all_of(sheet.planToggles(), [](QCheckBox* toggle) { return toggle->isChecked(); }));
        QCOMPARE(sheet.applyButton()->text(), QStringLiteral("Apply 3 changes"));
        QVERIFY(sheet.reviseButton()->isVisible() && !sheet.previewButton()->isVisible());
        QVERIFY(!sheet.noPlansLabel()->isVisible() && !sheet.problemsHeading()->isVisible());
        // The toggle's parent is the widget that holds the whole plan, so the disclosure found
        // below it belongs to the same plan.
        auto* beforeAfter = sheet.planToggles().front()->parentWidget()->findChild<Disclosure*>();
        QCOMPARE(beforeAfter->title(), QStringLiteral("Before and after"));
        QVERIFY(!beforeAfter->isExpanded());
        // Three approved plans lose the first and the third, which leaves "Apply 1 changes".
        // Taking out the second as well reaches zero, and the button is then disabled.
        sheet.planToggles().at(0)->click();
        sheet.planToggles().at(2)->click();
        QCOMPARE(sheet.applyButton()->text(), QStringLiteral("Apply 1 changes"));
        QVERIFY(sheet.applyButton()->isEnabled());
        sheet.planToggles().at(1)->click();
        QCOMPARE(sheet.applyButton()->text(), QStringLiteral("Apply 0 changes"));
        QVERIFY(!sheet.applyButton()->isEnabled());
        // With nothing approved, Return must not start a run through the disabled button, neither
        // applying nor preparing anew.
        QTest::keyClick(&sheet, Qt::Key_Return);
        QVERIFY(!sheet.state().working() && !sheet.state().finished());

        // "Revise plan" keeps the choices and offers the preview again.
        sheet.reviseButton()->click();
        settle();
        QVERIFY(sheet.controls()->isVisible());
        // The button still shows the folder chosen before the first preview, so the user can
        // change one choice without repeating the others.
        QCOMPARE(sheet.parentButton()->text(), QString::fromStdString(scene.path("dest")));
        QVERIFY(sheet.previewButton()->isVisible() && sheet.previewButton()->isEnabled());
        QVERIFY(sheet.planToggles().isEmpty());

        // No plan and two problems.
        fs::create_directories(scene.home / "full/one");
        fs::create_directories(scene.home / "full/two");
        // Both destinations, full/one and full/two, exist already. Each move is refused by itself,
        // which gives two problem lines and no plan; the review is still shown, with the empty
        // text in place of the plans.
        SkillOrganizationSheet refused(scene.jobs.jobs, SkillOrganizationAction::move, {records[0], records[1]},
            scene.manager, {}, nullptr, scene.home);
        refused.setFolderChooser([&](const QString&) { return std::optional(scene.home / "full"); });
        QuillonUI::Testing::showOffscreen(&refused, 760, 660);
        refused.state().jobs().setExecution(BackgroundJobs::Execution::callingThread);
        refused.parentButton()->click();
        refused.previewButton()->click();
        settle();
        QVERIFY(refused.noPlansLabel()->isVisible());
        QCOMPARE(refused.noPlansLabel()->text(), QStringLiteral("No eligible changes in this plan."));
        QVERIFY(refused.problemsHeading()->isVisible());
        QCOMPARE(refused.problemsHeading()->text(), QStringLiteral("Needs review / skipped"));
        QCOMPARE(refused.problemLabels().size(), 2);
        QCOMPARE(refused.applyButton()->text(), QStringLiteral("Apply 0 changes"));
        QVERIFY(!refused.applyButton()->isEnabled());
        QuillonUI::Testing::saveSnapshot(&refused, QStringLiteral("organization-sheet-refused"));
    }

    void applyingRunsTheApprovedPlansInOrder()
    {
        Scene scene(emptyHome->path(), "apply");
        // One root is stored beforehand so that the check after the run can tell adding a folder
        // from replacing the list.
        QSettings().setValue(QString::fromLatin1(NavigationModel::skillRootsKey), QStringList {u"/kept/first"_s});
        const std::vector<SkillRecord> records {scene.skill("lib/one", "one"), scene.skill("lib/two", "two"),
            scene.skill("lib/three", "three"), scene.skill("lib/four", "four")};
        const auto state = scene.state(SkillOrganizationAction::move, records);
        state->setParent(scene.home / "moved");
        QVERIFY(state->prepare());
        settle();
        QCOMPARE(state->plans().size(), std::size_t(4));
        // The third plan moves lib/three. Taking it out in the middle shows that the run skips it
        // and still reaches the fourth.
        state->setApproved(state->plans()[2].id, false);
        QVERIFY(state->apply());
        // `apply()` only starts the run; its end arrives on later turns of the event loop, so the
        // test waits instead of checking at once.
        QTRY_VERIFY(state->finished());
        QVERIFY(state->finished() && !state->working());
        // The total counts the approved plans, so it reads 3 of 3 although four were prepared.
        QCOMPARE(state->result(),
            std::optional(QStringLiteral("Applied 3 of 3 changes. Recovery is available in History.")));
        for (const char* moved : {"moved/one", "moved/two", "moved/four"})
            QVERIFY2(fs::exists(scene.home / moved / "SKILL.md"), moved);
        QVERIFY(!fs::exists(scene.home / "moved/three"));
        // A move leaves a link at the old place, so whatever still uses lib/one finds the skill in
        // its new folder.
        QVERIFY(fs::is_symlink(scene.home / "lib/one"));
        // Two moves into one parent add it once, after what was listed.
        QCOMPARE(skillRoots(), (QStringList {u"/kept/first"_s, QString::fromStdString(scene.path("moved"))}));
        // The gate was up at every change and is down after the run; the host refreshed once.
        QVERIFY(!scene.manager->operationsSeen.empty());
        // A count of exactly one means the gate is raised once for the whole run. It is neither
        // nested per change nor missing at one of them.
        QVERIFY(std::ranges::all_of(scene.manager->operationsSeen, [](std::int64_t count) { return count == 1; }));
        QCOMPARE(ContextUpdateActivity::operations(), std::int64_t(0));
        QCOMPARE(scene.refreshes, 1);
        // Finished is final.
        QVERIFY(!state->apply());
        // A finished state refuses both runs by returning false, and `revise()` leaves the review
        // as it is. Another change needs a new state.
        QVERIFY(!state->prepare());
        state->revise();
        QVERIFY(state->reviewed());
    }

    void applyingStopsAtTheFirstFailure()
    {
        Scene scene(emptyHome->path(), "stops");
        const std::vector<SkillRecord> records {
            scene.skill("lib/one", "one"), scene.skill("lib/two", "two"), scene.skill("lib/three", "three")};

        // The second plan's destination appears after the preview.
        auto state = scene.state(SkillOrganizationAction::move, records);
        state->setParent(scene.home / "moved");
        QVERIFY(state->prepare());
        settle();
        // Made after the preview and before applying, so the plan was valid when it was shown and
        // has become stale by the time it runs.
        fs::create_directories(scene.home / "moved/two");
        QVERIFY(state->apply());
        QTRY_VERIFY(state->finished());
        // The line about the stop comes last, after any lines left from preparing, so `back()`
        // finds it.
        QCOMPARE(state->problems().back(),
            "Stopped at " + scene.path("moved/two")
                + ": The source or destination changed since preview. Review the move again. Later changes were not "
                  "applied. Review History before preparing a new plan.");
        // The total stays at the three approved plans. The third, which was not tried, still
        // counts in it, so the user sees how much is left undone.
        QCOMPARE(state->result(),
            std::optional(QStringLiteral("Applied 1 of 3 changes. Recovery is available in History.")));
        QVERIFY(fs::exists(scene.home / "moved/one/SKILL.md"));
        // The third skill is still a real folder and not a link: nothing was done to it after the
        // second plan failed.
        QVERIFY(fs::exists(scene.home / "lib/three/SKILL.md") && !fs::is_symlink(scene.home / "lib/three"));
        // The move that did succeed still adds its folder to the roots. Otherwise the moved skill
        // could drop out of sight because of a later failure.
        QCOMPARE(skillRoots(), QStringList {QString::fromStdString(scene.path("moved"))});
        QCOMPARE(ContextUpdateActivity::operations(), std::int64_t(0));
        QCOMPARE(scene.refreshes, 1);

        // The first one failing.
        QSettings().clear();
        // The second and third skills can be used again because the run above left them in lib.
        // Only the first was moved.
        state = scene.state(SkillOrganizationAction::move, {records[1], records[2], scene.skill("lib/five", "five")});
        state->setParent(scene.home / "again");
        QVERIFY(state->prepare());
        settle();
        fs::create_directories(scene.home / "again/two");
        QVERIFY(state->apply());
        QTRY_VERIFY(state->finished());
        // With no change made, the text does not point to History, since there is nothing to
        // recover there.
        QCOMPARE(state->result(), std::optional(QStringLiteral("Applied 0 of 3 changes. No completed changes.")));
        QVERIFY(skillRoots().isEmpty());
        QCOMPARE(ContextUpdateActivity::operations(), std::int64_t(0));
        // The counter belongs to the scene and adds up over the states: one refresh from the run
        // before and one from this run, although it applied nothing.
        QCOMPARE(scene.refreshes, 2);

        // The first move happens but the disk does not confirm it: it counts, its new location is
        // kept, and the run stops there.
        QSettings().clear();
        state = scene.state(SkillOrganizationAction::move, {records[1], records[2]});
        state->setParent(scene.home / "unsynced");
        QVERIFY(state->prepare());
        settle();
        static std::string failing;
        // The hook below captures nothing, so it reads the folder from a static. The value is
        // assigned in a separate statement because a static's initialiser runs only once.
        failing = scene.path("unsynced");
        ContextCore::setFolderSyncForTesting(
            [](const fs::path& folder) { return folder.string().starts_with(failing) ? EIO : 0; });
        // The check macros leave the function at the first failure. The guard then still removes
        // the hook, so a failed check here does not break the folder syncs of later tests.
        const auto unhook = qScopeGuard([] { ContextCore::setFolderSyncForTesting(nullptr); });
        QVERIFY(state->apply());
        QTRY_VERIFY(state->finished());
        // The hook is removed as soon as the run ends. The guard removes it again when the
        // function returns, which changes nothing.
        ContextCore::setFolderSyncForTesting(nullptr);
        QCOMPARE(state->problems().back(),
            "Stopped at " + scene.path("unsynced/two")
                + ": The change was made, but the disk did not confirm it was saved. Later changes were not applied. "
                  "Review History before preparing a new plan.");
        // The move counts as done, unlike a refused one, because the skill really is in its new
        // place. The run still stops, so one of two is reported together with a problem line.
        QCOMPARE(state->result(),
            std::optional(QStringLiteral("Applied 1 of 2 changes. Recovery is available in History.")));
        QVERIFY(fs::exists(scene.home / "unsynced/two/SKILL.md"));
        QCOMPARE(skillRoots(), QStringList {QString::fromStdString(scene.path("unsynced"))});
        QCOMPARE(scene.refreshes, 3);
    }

    void sharesAddTheirAgentFoldersAndInvocationsNothing()
    {
        Scene scene(emptyHome->path(), "roots");
        const SkillRecord skill = scene.skill("lib/alpha", "alpha");
        const auto share = scene.state(SkillOrganizationAction::share, {skill});
        // Codex stays on by default, so this makes two shares, and their folders become two roots
        // in plan order: Claude's first, then the one for Codex.
        share->setAgent(AgentRuntime::claude, true);
        QVERIFY(share->prepare());
        settle();
        QVERIFY(share->apply());
        QTRY_VERIFY(share->finished());
        QCOMPARE(share->result(),
            std::optional(QStringLiteral("Applied 2 of 2 changes. Recovery is available in History.")));
        // A share creates a link to the skill and not a second copy, so later edits to the
        // original show up for both agents.
        QVERIFY(fs::is_symlink(scene.home / ".claude/skills/alpha"));
        QCOMPARE(skillRoots(),
            (QStringList {QString::fromStdString(scene.path(".claude/skills")),
                QString::fromStdString(scene.path(".agents/skills"))}));

        // Cleared so that the last check speaks for the invocation alone; the share above has just
        // written the key.
        QSettings().clear();
        const auto invocation = scene.state(SkillOrganizationAction::invocation, {skill});
        invocation->setAutomatic(true);
        QVERIFY(invocation->prepare());
        settle();
        QVERIFY(invocation->apply());
        QTRY_VERIFY(invocation->finished());
        QCOMPARE(invocation->result(),
            std::optional(QStringLiteral("Applied 1 of 1 changes. Recovery is available in History.")));
        // Asks for the key itself, because an empty list would look the same through
        // `skillRoots()`. An invocation changes a skill where it is and so adds no folder.
        QVERIFY(!QSettings().contains(QString::fromLatin1(NavigationModel::skillRootsKey)));
    }

    void theHostsRefreshIsAwaitedBeforeTheSheetFinishes()
    {
        Scene scene(emptyHome->path(), "awaited");
        // The test holds the promise and so decides when the host's refresh ends. It is declared
        // before the sheet and outlives it, because the sheet waits on its future.
        QPromise<void> refresh;
        int calls = 0;
        SkillOrganizationSheet sheet(
            scene.jobs.jobs, SkillOrganizationAction::move, {scene.skill("lib/one", "one")}, scene.manager,
            [&] {
                ++calls;
                // The future is handed out started but unfinished, which keeps the run in its
                // reporting phase until `finish()` is called below.
                refresh.start();
                return refresh.future();
            },
            nullptr, scene.home);
        QuillonUI::Testing::showOffscreen(&sheet, 760, 660);
        SkillOrganizationState& state = sheet.state();
        state.jobs().setExecution(BackgroundJobs::Execution::callingThread);
        state.setParent(scene.home / "moved");
        QVERIFY(state.prepare());
        settle();
        QVERIFY(state.apply());
        // Reporting: the result is set, the run still works until the refresh ends.
        QTRY_COMPARE(calls, 1);
        // The result can be read before the run ends. Code that waits for the end has to look at
        // `finished()`, not at whether a result exists.
        QVERIFY(state.result() && state.working() && !state.finished());
        QVERIFY(!sheet.closeButton()->isEnabled());
        QVERIFY(std::ranges::none_of(sheet.planToggles(), [](QCheckBox* toggle) { return toggle->isEnabled(); }));
        // The changes are already made, but closing is still refused, because the host has not yet
        // caught up with them.
        sheet.reject();
        QVERIFY(sheet.isVisible());
        refresh.finish();
        QTRY_VERIFY(state.finished());
        QVERIFY(!state.working());
        settle();
        QCOMPARE(sheet.closeButton()->text(), QStringLiteral("Done"));
        QVERIFY(sheet.closeButton()->isEnabled());
        // Nothing is left to revise, preview or apply, so Done is the way out. The plans stay
        // listed, but their toggles remain disabled.
        QVERIFY(!sheet.reviseButton()->isVisible() && !sheet.applyButton()->isVisible()
            && !sheet.previewButton()->isVisible());
        QVERIFY(sheet.resultLabel()->isVisible());
        QVERIFY(!sheet.planToggles().front()->isEnabled());
        QuillonUI::Testing::saveSnapshot(&sheet, QStringLiteral("organization-sheet-finished"));
        // The key that was refused during a run closes the sheet now, so the refusal depends on
        // the phase and is not permanent.
        QTest::keyClick(&sheet, Qt::Key_Escape);
        QVERIFY(!sheet.isVisible());
    }
};

// The macro supplies `main` with the application object that the widgets need. The include after
// it is required because a class with `Q_OBJECT` is defined in this .cpp file, and its generated
// code must see that definition.
QTEST_MAIN(SkillOrganizationSheetTests)
#include "SkillOrganizationSheetTests.moc"
