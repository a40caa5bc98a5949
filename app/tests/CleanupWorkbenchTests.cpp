/*
 * Tests the cleanup workbench's state, its texts and its two sheets against a temporary home
 * holding real skill files. The state tests swap in a scan function, choose a folder, wait until
 * the state is no longer busy, and then read recommendations, counts, errors and stored settings.
 * The sheet tests prepare plans through a library manager, run them as background jobs, and check
 * both the message and the files on disk. Manager and home are made anew for each test. Scans run
 * on worker threads, so gates, atomics and a witness fix the order in which results arrive.
 */
#include "app/Cleanup/CleanupTexts.h"
#include "app/Cleanup/CleanupWorkbenchState.h"
#include "app/Cleanup/SkillCleanupApplySheet.h"
#include "app/Cleanup/SkillCleanupDecisionSheet.h"
#include "app/Cleanup/SkillCleanupWorkbench.h"
#include "app/Core/ContextUpdateActivity.h"
#include "app/Core/FerrowindModel.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/SearchField.h"
#include "app/tests/TestSupport/FakeDiscovery.h"
#include "app/tests/TestSupport/Gate.h"
#include "app/tests/TestSupport/SettingsTestCase.h"
#include "app/tests/TestSupport/Settle.h"
#include "app/tests/TestSupport/TestJobs.h"

#include "ContextCore/Changes/SkillLibraryManager.h"
#include "ContextCore/Support/AtomicFile.h"
#include "ContextCore/tests/Skills/SkillRecordFixtures.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QScopeGuard>
#include <QSettings>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <utility>

using namespace Ferrowind;
using namespace ContextCore;
using namespace std::chrono_literals;
using ContextCore::Testing::exposure;
using ContextCore::Testing::FakeHome;
using ContextCore::Testing::policy;
using ContextCore::Testing::record;
using Ferrowind::Testing::FakeDiscovery;
using Ferrowind::Testing::Gate;
using Ferrowind::Testing::settle;
namespace fs = std::filesystem;

namespace {

// Short enough that a scan which never answers runs out quickly. Tests in which the deadline must
// not strike multiply it by 50, which gives 10 seconds.
constexpr auto testDeadline = 200ms;

// Builds a minimal SKILL.md: a header between two "---" lines with the name and a description made
// from it, followed by the body.
std::string skillText(const std::string& name, std::string_view body = "Body\n")
{
    return "---\nname: " + name + "\ndescription: Does " + name + ".\n---\n" + std::string(body);
}

// A local skill on disk and its record, exposed to Claude with an automatic policy.
SkillRecord localSkill(const FakeHome& home, const std::string& relative, const std::string& name,
    const std::string& print, std::string_view body = "Body\n")
{
    // The path of the written file serves as the record's id and as its exposure. The print is
    // passed in rather than computed from the file, so callers must give equal prints to copies
    // with equal bodies.
    const std::string id = home.write(relative + "/SKILL.md", skillText(name, body)).string();
    return record(id, name, {exposure(id)}, {policy(AgentRuntime::claude, InvocationMode::automatic)}, print);
}

// `groups` names, each with two identical local copies: one ready recommendation per name.
std::vector<SkillRecord> identicalPairs(const FakeHome& home, int groups)
{
    std::vector<SkillRecord> records;
    for (int index = 0; index < groups; ++index) {
        const std::string name = "skill-" + std::to_string(index);
        // The letter repeats after six groups, so groups 0 and 6 both get 64 times "a". Appending
        // the index below keeps their prints apart, and thus keeps copies from different groups
        // from counting as identical.
        const std::string print(64, static_cast<char>('a' + index % 6));
        // The name is part of the body, so files of different groups differ on disk too, just as
        // their prints do.
        const std::string body = "Body " + name + "\n";
        records.push_back(localSkill(home, ".agents/skills/" + name, name, print + std::to_string(index), body));
        records.push_back(localSkill(home, "work/.claude/skills/" + name, name, print + std::to_string(index), body));
    }
    return records;
}

// Notes the activity counter while the manager changes files on its worker thread; the main thread
// wrote the counter before handing the call over, so the read is ordered after that write.
class CounterWatchingManager : public SkillLibraryManager {
public:
    using SkillLibraryManager::SkillLibraryManager;
    // Atomic because the worker writes it while the test thread reads it, and mutable because the
    // hook that sets it is const. The starting value of -1 shows that no change has happened yet.
    mutable std::atomic<std::int64_t> seen = -1;

protected:
    void didChangeFileSystem() const override { seen = ContextUpdateActivity::operations(); }
};

// A scan that answers at once with the given records, whatever is on disk, and reports the folder
// it was asked for. The records are copied into the function, so it stays valid after the caller's
// list is gone.
FolderScanFunction answering(std::vector<SkillRecord> records)
{
    return [records](const fs::path& folder, std::stop_token) -> std::expected<SkillFolderContext, QString> {
        SkillFolderContext context;
        context.path = folder.string();
        context.records = records;
        return context;
    };
}

// Tells a test when the jobs that ran a scan function have ended. The function holds a share of the
// witness; once the state holds another function, the last share goes with the last job's worker
// task, after that job has handed its result to the main thread. Then the posted result is let land.
class JobWitness {
public:
    std::shared_ptr<int> hold() const { return held_; }

    bool waitForEnd()
    {
        // Gives up the witness's own share, so only scan functions keep the number alive. The test
        // must already have set another function on the state, or the state's share would never go
        // and the wait would end after 30 seconds with false. Since hold then returns null, a
        // witness can be used once.
        const std::weak_ptr<int> watched = std::exchange(held_, nullptr);
        if (!QTest::qWaitFor([&watched] { return watched.expired(); }, 30000))
            return false;
        settle();
        return true;
    }

private:
    std::shared_ptr<int> held_ = std::make_shared<int>(0);
};

} // namespace

class CleanupWorkbenchTests : public Ferrowind::Testing::SettingsTestCase {
    Q_OBJECT

    std::unique_ptr<FakeHome> home;
    // Shared, because states and sheets receive the same manager that the test goes on using.
    std::shared_ptr<SkillLibraryManager> manager;

    std::shared_ptr<SkillLibraryManager> makeManager()
    {
        // The history lies inside the temporary home, so a second manager made in the same test
        // works on the same history folder.
        return std::make_shared<SkillLibraryManager>(*home / "history", home->path());
    }

private slots:
    void init()
    {
        // Called by name because this init takes the place of the base class's one, and the
        // settings have to be prepared before anything reads them.
        SettingsTestCase::init();
        home = std::make_unique<FakeHome>();
        manager = makeManager();
    }

    void cleanup()
    {
        // The manager goes first because its history folder is inside the home.
        manager.reset();
        home.reset();
    }

    void aScanPastItsDeadlineStopsAndIgnoresItsLateResult()
    {
        FerrowindModel model(FakeDiscovery().function());
        CleanupWorkbenchState state(model, manager, testDeadline);
        std::atomic<bool> sawStop = false;
        JobWitness witness;
        // The scan answers only after it was asked to stop, so its result is bound to arrive too
        // late. Capturing the witness's share ties that share to the life of the function.
        state.setFolderScan([&sawStop, held = witness.hold()](const fs::path& folder,
                                std::stop_token stop) -> std::expected<SkillFolderContext, QString> {
            while (!stop.stop_requested())
                std::this_thread::sleep_for(2ms);
            sawStop = true;
            SkillFolderContext late;
            late.path = folder.string();
            return late;
        });
        state.chooseFolder(home->mkdir("slow").string());
        QVERIFY(state.busy());
        // Replacing the function drops the state's share of the witness, and the running scan
        // carries on with its own copy. Without this step waitForEnd could not succeed.
        state.setFolderScan(answering({}));
        QTRY_VERIFY_WITH_TIMEOUT(!state.busy(), 10000);
        QCOMPARE(state.error().value_or(QString()), QString::fromUtf8(CleanupTexts::deadlineMessage));
        // The deadline must do more than end the waiting: the scan itself has to receive the stop
        // request.
        QTRY_VERIFY(sawStop.load());
        // The checks below mean something only after the late result has had its chance to land.
        // Made earlier, they would pass even if the state accepted late answers.
        QVERIFY(witness.waitForEnd());
        QVERIFY(!state.assessment());
        QVERIFY(!state.context());
        QCOMPARE(state.error().value_or(QString()), QString::fromUtf8(CleanupTexts::deadlineMessage));
        QVERIFY(!QString::fromUtf8(CleanupTexts::deadlineMessage).contains(QStringLiteral("macOS")));
    }

    void onlyTheSecondOfTwoScansApplies()
    {
        FerrowindModel model(FakeDiscovery().function());
        // A deadline a loaded machine cannot miss for the second scan.
        CleanupWorkbenchState state(model, manager, 5s);
        // Atomic because both scans can be running on worker threads at the same time.
        std::atomic<int> calls = 0;
        // Shared with the first scan, which may still wait at it when a failed check ends the test.
        const auto late = std::make_shared<Gate>();
        // A failing check returns from the test at once. The guard then opens the gate, so the
        // first scan's worker is not left waiting for ever.
        const auto openLate = qScopeGuard([late] { late->open(); });
        JobWitness witness;
        // The first scan ignores its stop and answers only once the second has applied; the second
        // answers at once.
        state.setFolderScan([&calls, late, held = witness.hold()](
                                const fs::path& folder, std::stop_token) -> std::expected<SkillFolderContext, QString> {
            SkillFolderContext context;
            // The increment yields 0 for the first call only. That call reports the path "first",
            // which would show up in the context if its answer were ever applied.
            if (calls++ == 0) {
                // A default stop token can never signal a stop, so only the gate lets this scan go
                // on.
                late->wait(std::stop_token());
                context.path = "first";
            } else {
                context.path = folder.string();
            }
            return context;
        });
        const std::string folder = home->mkdir("proj").string();
        state.chooseFolder(folder);
        // The second scan starts only once the first is running, so the late answer is the first's.
        QTRY_COMPARE(calls.load(), 1);
        // Starts the second scan of the same folder while the first is still held at the gate.
        state.assess();
        state.setFolderScan(answering({}));
        QTRY_VERIFY_WITH_TIMEOUT(!state.busy(), 10000);
        QVERIFY(!state.error());
        // Opened only now, when the second result is in place, so the first answer arrives last
        // and would overwrite it if the state did not tell the scans apart.
        late->open();
        QVERIFY(witness.waitForEnd());
        QVERIFY(!state.error());
        QVERIFY(state.context());
        QCOMPARE(state.context()->path, folder);
        QVERIFY(model.skills().skillFolderContext());
        QCOMPARE(model.skills().skillFolderContext()->path, folder);
    }

    void cancelMissingFolderAndWholeLibraryScopes()
    {
        FerrowindModel model(FakeDiscovery().function());
        {
            // Each block uses a state of its own but the same model, so what one scope leaves in
            // the model can be checked from the next.
            CleanupWorkbenchState state(model, manager, testDeadline);
            state.setFolderScan(
                [](const fs::path&, std::stop_token stop) -> std::expected<SkillFolderContext, QString> {
                    while (!stop.stop_requested())
                        std::this_thread::sleep_for(2ms);
                    // The scan reports success once it is stopped. The cancel message must stand
                    // all the same.
                    return SkillFolderContext {};
                });
            state.chooseFolder(home->mkdir("a").string());
            state.stopScan(QString::fromUtf8(CleanupTexts::cancelledMessage));
            // Checked without waiting: stopScan itself ends the busy state and does not wait for
            // the scan to return.
            QVERIFY(!state.busy());
            QCOMPARE(*state.error(), QStringLiteral("Scan cancelled. Choose another folder or retry."));
        }
        {
            // The real discovery names a missing folder.
            CleanupWorkbenchState state(model, manager, testDeadline * 50);
            state.chooseFolder((home->path() / "missing").string());
            QTRY_VERIFY_WITH_TIMEOUT(!state.busy(), 10000);
            QCOMPARE(state.error().value_or(QString()), QStringLiteral("Choose an existing folder."));
            QVERIFY(!state.assessment());
        }
        {
            // A real folder scan stores its context in the model; the whole library stores none.
            CleanupWorkbenchState state(model, manager, testDeadline * 50);
            home->write("proj/.claude/skills/deploy/SKILL.md", skillText("deploy"));
            state.chooseFolder((home->path() / "proj").string());
            QTRY_VERIFY_WITH_TIMEOUT(!state.busy(), 10000);
            QVERIFY2(!state.error(), qPrintable(state.error().value_or(QString())));
            QVERIFY(model.skills().skillFolderContext());
            // The folder is stored with its links resolved, hence the comparison with the
            // canonical path and not with the path that was chosen.
            QCOMPARE(QSettings().value(QStringLiteral("skillWorkingFolder")).toString(),
                QString::fromStdString(fs::canonical(home->path() / "proj").string()));
            state.chooseWholeLibrary();
            QTRY_VERIFY_WITH_TIMEOUT(!state.busy(), 10000);
            // Going back to the whole library must also clear the folder context that the scan
            // above put into the model.
            QVERIFY(!model.skills().skillFolderContext());
            QVERIFY(state.assessment());
            QCOMPARE(QSettings().value(QStringLiteral("skillWorkingFolder")).toString(), QString());
        }
    }

    void aStoredFolderIsScannedLinkResolvedOnAppear()
    {
        FerrowindModel model(FakeDiscovery().function());
        const fs::path real = home->mkdir("real/proj");
        // "linked" points to "real", so the stored path linked/proj and the path real/proj are the
        // same folder under two names.
        const fs::path link = home->symlink("linked", home->path() / "real");
        model.workingFolder().setSkillWorkingFolder(QString::fromStdString((link / "proj").string()));
        CleanupWorkbenchState state(model, manager, testDeadline * 50);
        // Filled on the scan's worker thread and read only after the state has stopped being busy.
        std::vector<std::string> scanned;
        state.setFolderScan(
            [&scanned](const fs::path& folder, std::stop_token) -> std::expected<SkillFolderContext, QString> {
                scanned.push_back(folder.string());
                SkillFolderContext context;
                context.path = folder.string();
                return context;
            });
        // Nothing chooses a folder in this test: appear has to pick up the stored one and start
        // the scan by itself.
        state.appear();
        QTRY_VERIFY_WITH_TIMEOUT(!state.busy(), 10000);
        QCOMPARE(state.folder().value_or(""), fs::canonical(real).string());
        // One scan and not two: resolving the link must not lead to a second scan under the other
        // name.
        QCOMPARE(scanned.size(), std::size_t {1});
        QCOMPARE(scanned.front(), fs::canonical(real).string());
    }

    void keptDecisionsLeaveCountsAndTheReadyBatch()
    {
        FerrowindModel model(FakeDiscovery().function());
        CleanupWorkbenchState state(model, manager, testDeadline * 50);
        state.setFolderScan(answering(identicalPairs(*home, 2)));
        state.chooseFolder(home->mkdir("scope").string());
        QTRY_VERIFY_WITH_TIMEOUT(!state.busy(), 10000);
        QVERIFY(state.category() == SkillCleanupCategory::ready);
        QCOMPARE(state.count(SkillCleanupCategory::ready), 2);
        QCOMPARE(state.ready().size(), std::size_t {2});
        // A copy, so that listed[0] and listed[1] still name the original recommendations after
        // keeping one has shortened the state's own list.
        auto listed = state.recommendations();
        QCOMPARE(listed.size(), std::size_t {2});

        // Two recommendations fit on page 0, so page 1 lies past the end. Keeping a decision must
        // bring the page back to 0.
        state.setPage(1);
        state.keep(listed[1]);
        QCOMPARE(state.page(), 0);
        QCOMPARE(state.recommendations().size(), std::size_t {1});
        QCOMPARE(state.count(SkillCleanupCategory::ready), 1);
        QCOMPARE(state.ready().size(), std::size_t {1});
        // The keys were added one after the other, yet the stored list must equal its sorted copy,
        // so the order of keeping does not show in the settings.
        state.keep(listed[0]);
        QStringList stored
            = QSettings().value(QString::fromLatin1(CleanupWorkbenchState::keptDecisionsKey)).toStringList();
        QStringList sorted = stored;
        sorted.sort();
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored, sorted);
        QVERIFY(state.verifiedBatch().plans.empty());
        // Showing kept decisions only affects the list: both are listed again, while the count of
        // ready ones stays at 0.
        state.setShowKept(true);
        QCOMPARE(state.recommendations().size(), std::size_t {2});
        QCOMPARE(state.count(SkillCleanupCategory::ready), 0);

        // Every ready one is kept: the next scan opens on decisions; the keys come back from settings.
        CleanupWorkbenchState later(model, makeManager(), testDeadline * 50);
        later.setFolderScan(answering(identicalPairs(*home, 2)));
        later.chooseFolder((home->path() / "scope").string());
        QTRY_VERIFY_WITH_TIMEOUT(!later.busy(), 10000);
        // The assessment itself still holds ready plans. Leaving out the kept ones is the state's
        // work, which is why the category moves on to decisions.
        QVERIFY(!later.assessment()->readyPlans().empty());
        QVERIFY(later.category() == SkillCleanupCategory::decision);
        // The recommendation comes from the earlier state, so reopening must recognise it by its
        // content and not by object identity.
        later.reopen(listed[0]);
        QCOMPARE(later.count(SkillCleanupCategory::ready), 1);
    }

    void thirteenRecommendationsPageBySix()
    {
        FerrowindModel model(FakeDiscovery().function());
        CleanupWorkbenchState state(model, manager, testDeadline * 50);
        state.setFolderScan(answering(identicalPairs(*home, 13)));
        state.chooseFolder(home->mkdir("scope").string());
        QTRY_VERIFY_WITH_TIMEOUT(!state.busy(), 30000);
        QCOMPARE(state.recommendations().size(), std::size_t {13});
        std::vector<std::size_t> pages;
        // With six to a page, 13 recommendations fill pages 0 and 1 and leave one for page 2. Page
        // 3 lies past the end and must come back empty, not fail.
        for (int page = 0; page < 4; ++page) {
            state.setPage(page);
            pages.push_back(state.pageRecommendations().size());
        }
        QCOMPARE(pages, (std::vector<std::size_t> {6, 6, 1, 0}));
        // 13 pairs are 26 physical copies. Each plan removes one copy of a pair, which leaves 13.
        const CleanupBatch batch = state.verifiedBatch();
        QCOMPARE(batch.title, std::string("Consolidate verified copies"));
        QCOMPARE(batch.impact,
            std::string("26 → 13 local physical sources. Skill names and existing agent routes remain unchanged."));
    }

    void scopeChoicesExpandTrimAndLimit()
    {
        FerrowindDiscovery discovery;
        // Indexes 0 to 7 become client paths and 8 to 12 other paths, while the names count
        // downwards: index 12 is "Project 0x" and index 0 is "Project 12x". Sorting by path and
        // sorting by name therefore give clearly different results.
        for (int index = 0; index < 13; ++index) {
            AIContextProject project;
            // Paths in one order, names in another; eight paths hold "client".
            project.path = "/work/" + std::string(index < 8 ? "client-" : "other-") + std::to_string(index);
            project.id = project.path;
            project.name = "Project " + std::to_string(12 - index) + (index == 3 ? "" : "x");
            discovery.projects.push_back(project);
        }
        FerrowindModel model(FakeDiscovery::answering(discovery).function());
        // The state reads its projects from the model, so the refresh has to finish before any
        // search.
        const QFuture<void> refreshed = model.refresh();
        QTRY_VERIFY_WITH_TIMEOUT(refreshed.isFinished(), 30000);
        CleanupWorkbenchState state(model, manager, testDeadline * 50);
        // Opening a typed folder starts a scan. An immediate empty answer keeps this test about
        // paths only.
        state.setFolderScan(answering({}));

        // The search ignores case and stops at five of the eight matching paths, in path order, so
        // it ends at client-4.
        const auto matches = state.projectMatches(QStringLiteral("CLIENT"));
        QCOMPARE(matches.size(), std::size_t {5});
        QCOMPARE(matches.front().path, std::string("/work/client-0"));
        QCOMPARE(matches.back().path, std::string("/work/client-4"));
        QVERIFY(state.projectMatches(QStringLiteral("Project")).empty()); // names are not searched
        QVERIFY(state.projectMatches(QStringLiteral("  ")).empty());
        // One of the 13 projects is left out by the limit of 12. The first target is the project
        // with the last index, which shows that targets are ordered by name.
        const auto targets = state.quickTargets();
        QCOMPARE(targets.size(), std::size_t {12});
        // Localized order puts "Project 2x" before "Project 10x".
        QCOMPARE(targets.front().name, std::string("Project 0x"));
        QCOMPARE(targets[2].name, std::string("Project 2x"));

        const fs::path proj = home->mkdir("proj");
        // The tilde is resolved through the HOME variable and not through the temporary home
        // object, so a "proj" folder is created there too.
        const std::string userHome = QString::fromLocal8Bit(qgetenv("HOME")).toStdString();
        fs::create_directories(fs::path(userHome) / "proj");
        // A relative name is refused even though a "proj" folder exists in both homes, and the
        // refusal leaves the scope unchanged.
        QVERIFY(!state.openTypedFolder(QStringLiteral("proj")));
        QVERIFY(!state.folder());
        // Spaces and a trailing newline, as left by pasting, are trimmed before the tilde is
        // expanded.
        QVERIFY(state.openTypedFolder(QStringLiteral(" ~/proj\n")));
        QCOMPARE(state.folder().value_or(""), fs::canonical(fs::path(userHome) / "proj").string());
        QVERIFY(state.openTypedFolder(QString::fromStdString(" " + proj.string())));
        QCOMPARE(state.folder().value_or(""), fs::canonical(proj).string());
        // Two scans were started above, and the scope is changed again only when the state is
        // idle.
        QTRY_VERIFY_WITH_TIMEOUT(!state.busy(), 10000);
        state.chooseWholeLibrary();
        QCOMPARE(QSettings().value(QStringLiteral("skillWorkingFolder")).toString(), QString());
    }

    void typedFoldersExpandTildesWithoutAShell()
    {
        struct Case {
            const char* typed;
            std::optional<std::string> expected;
        };
        const std::string root = "/root";
        // A bare tilde uses the home passed in, whereas "~root" uses that account's own home and
        // so gives /root/x, not a path under /home/me. An unknown account, a relative path and
        // empty input give no value, so no such text is taken as a literal folder name.
        const Case cases[] = {
            {" ~/proj ", "/home/me/proj"},
            {"~", "/home/me"},
            {"/abs/path", "/abs/path"},
            {"relative/path", std::nullopt},
            {"", std::nullopt},
            {"~nosuchuser-ferrowind/x", std::nullopt},
            {"~root/x", root + "/x"},
        };
        for (const Case& test : cases)
            QCOMPARE(CleanupTexts::expandTypedFolder(test.typed, "/home/me"), test.expected);
    }

    void totalsSummaryAndListTexts()
    {
        // Seven ready plans against five sources would give -2, so the remaining number is held at
        // 0.
        QCOMPARE(CleanupTexts::totals(3, 5, 7)[1].value, std::string("5 → 0"));
        QCOMPARE(CleanupTexts::totals(3, 5, 0)[2].value, std::string("0 ready"));
        QCOMPARE(CleanupTexts::elapsedLine(0),
            std::string("0 seconds · Slow or unavailable folders can delay discovery. This scan stops waiting after 30 "
                        "seconds."));
        QCOMPARE(
            CleanupTexts::categoryTitle(SkillCleanupCategory::ready) + " (2)", std::string("Ready to preview (2)"));
        // Five sources less three plans leave two.
        QCOMPARE(CleanupTexts::verifiedBatch(5, std::vector<SkillChangePlan>(3)).impact,
            std::string("5 → 2 local physical sources. Skill names and existing agent routes remain unchanged."));

        SkillFolderAgent agent;
        agent.runtime = AgentRuntime::devin;
        // Thirteen records are one more than the list of sources shows, so the closing line
        // reports 13 - 12 = 1 more. The records carry no policy, hence "Unknown" after the name.
        for (int index = 0; index < 13; ++index)
            agent.records.push_back(record("/s/" + std::to_string(index) + "/SKILL.md", "n" + std::to_string(index),
                {exposure("/s/" + std::to_string(index) + "/SKILL.md")}));
        const auto lines = CleanupTexts::agentLines(agent);
        // Access line, automatic note, evidence note, 12 sources, the "more" line.
        QCOMPARE(lines.size(), std::size_t {16});
        QVERIFY(lines[2].amber);
        QCOMPARE(lines[3].text, std::string("n0 · Unknown"));
        QCOMPARE(lines.back().text, std::string("1 more sources; use the library for full inspection."));
        QCOMPARE(CleanupTexts::agentLabel(agent), std::string("Devin · 13 names / 13 sources"));

        SkillCleanupRecommendation recommendation;
        // The provider of an exposure decides which agent's policy is summarised. The Cursor
        // policy on the second record stays out because nothing there is exposed to Cursor. The
        // Codex record comes first in the list, yet the summary begins with Claude.
        SkillRecord codex = record("/a/SKILL.md", "a", {exposure("/home/.codex/skills/a/SKILL.md")},
            {policy(AgentRuntime::codex, InvocationMode::manualOnly)});
        codex.exposures.front().provider = AIContextProvider::codex;
        SkillRecord claude = record("/b/SKILL.md", "a", {exposure("/home/.claude/skills/a/SKILL.md")},
            {policy(AgentRuntime::claude, InvocationMode::automatic),
                policy(AgentRuntime::cursor, InvocationMode::disabled, false)});
        claude.exposures.front().provider = AIContextProvider::claude;
        recommendation.records = {codex, claude};
        const std::string summary = CleanupTexts::invocationSummary(recommendation);
        QCOMPARE(QString::fromStdString(summary), QStringLiteral("Claude · Auto-invocable; Codex · Manual only"));

        SkillCleanupAssessment assessment;
        AIContextCoverage skipped;
        skipped.skippedLinks = 1;
        AIContextCoverage broken;
        broken.brokenSkillLinks = 3;
        // Skipped links make the coverage partial, since something behind them may be missing from
        // the result. Broken links alone do not.
        QVERIFY(CleanupTexts::isPartial(skipped));
        QVERIFY(!CleanupTexts::isPartial(broken));
        QCOMPARE(CleanupTexts::discoveryLine(skipped),
            std::string("Discovery: partial coverage; some locations may be missing. Folder counts describe discovered "
                        "access, not a live agent session."));
        QVERIFY(CleanupTexts::coverageNotes(assessment, broken).back().starts_with("Discovery: bounded scan."));
        QVERIFY(CleanupTexts::coverageNotes(assessment, std::nullopt).back().starts_with("Discovery: bounded scan."));
        // Missing coverage does not shorten the list: the discovery note is still there, as the
        // last of four.
        QCOMPARE(CleanupTexts::coverageNotes(assessment, std::nullopt).size(), std::size_t {4});
    }

    void decisionSheetPreviewsAndPrepares()
    {
        // A 300 KB source: the preview stops at 256 KiB and says so.
        const std::string big(300 * 1024, 'x');
        SkillCleanupRecommendation compare;
        compare.title = "Compare deploy";
        compare.action = SkillCleanupAction::compare;
        compare.records = {localSkill(*home, "a/deploy", "deploy", "p1", big),
            localSkill(*home, "b/deploy", "deploy", "p2"), localSkill(*home, "c/deploy", "deploy", "p3")};
        // A reference into compare.records, so that list must not grow or be replaced while chosen
        // is in use. The changes below are made before the sheet is built from compare.
        SkillRecord& chosen = compare.records[1];
        // Four exposures, which is where the "4 discovered routes" in the expected impact text
        // come from.
        chosen.exposures = {exposure(chosen.id), exposure("/x/1"), exposure("/x/2"), exposure("/x/3")};
        chosen.exposures[1].provider = AIContextProvider::codex;
        {
            // Declared before the sheet, so the jobs outlive the sheet that uses them.
            Ferrowind::Testing::TestJobs jobs;
            SkillCleanupDecisionSheet sheet(
                jobs.jobs, compare, manager, [] {}, [] {});
            // Before a copy is chosen there is nothing to read or to archive.
            QVERIFY(!sheet.readButton()->isEnabled());
            QVERIFY(sheet.archiveBlock()->isHidden());
            sheet.choose(compare.records[0].id);
            sheet.readSelected();
            // The file holds 300 × 1024 = 307200 letters plus its header, and the preview is cut
            // at 256 × 1024 = 262144 bytes.
            QCOMPARE(sheet.document()->size(), std::size_t {262144});
            QCOMPARE(sheet.error().value_or(QString()), QString::fromUtf8(CleanupTexts::truncatedPreview));
            // Another choice must drop the document that was read, or the sheet would show the
            // text of one copy under the name of another.
            sheet.choose(chosen.id);
            QVERIFY(!sheet.document());
            QVERIFY(sheet.error()); // the note stays
            QVERIFY(!sheet.archiveBlock()->isHidden());
            sheet.prepareArchive();
            // The plan is prepared in the background, so the batch appears some time after the
            // call has returned.
            QTRY_VERIFY_WITH_TIMEOUT(sheet.batch().has_value(), 10000);
            QCOMPARE(sheet.batch()->impact,
                std::string(
                    "Physical sources: 3 → 2 in this group. 4 discovered routes lose this source. This may affect "
                    "other folders too."));
            QCOMPARE(sheet.batch()->title, std::string("Archive deploy"));
            // A successful preparation clears the note about the shortened preview.
            QVERIFY(!sheet.error());
            // After a run the plan is refreshed and only "Close" stays usable.
            SkillCleanupApplySheet* apply = sheet.applySheet();
            QVERIFY(apply);
            apply->startApply();
            QTRY_VERIFY_WITH_TIMEOUT(sheet.refreshedAfterApply(), 10000);
            QVERIFY(!sheet.keepButton()->isEnabled());
            QVERIFY(sheet.closeButton()->isEnabled());
            // Archiving moves the chosen copy away, so its original path must be gone.
            QVERIFY(!fs::exists(chosen.id));
        }
        {
            // Three global links, the second a plain folder: its refusal, no batch.
            const fs::path source = home->mkdir("src/deploy");
            home->write("src/deploy/SKILL.md", skillText("deploy"));
            SkillCleanupRecommendation scope;
            scope.action = SkillCleanupAction::scope;
            // One refusal is enough: although the first and third entries are proper links, no
            // batch is offered for them alone.
            scope.globalLinks = {home->symlink(".claude/skills/deploy", source).string(),
                home->mkdir(".codex/skills/deploy").string(), home->symlink(".agents/skills/deploy", source).string()};
            Ferrowind::Testing::TestJobs jobs;
            SkillCleanupDecisionSheet sheet(
                jobs.jobs, scope, manager, [] {}, [] {});
            QVERIFY(sheet.projectOnlyButton());
            sheet.prepareProjectOnly();
            QTRY_VERIFY_WITH_TIMEOUT(!sheet.isWorking(), 10000);
            QVERIFY(!sheet.batch());
            QCOMPARE(sheet.error().value_or(QString()),
                QStringLiteral(
                    "Only a directory link can be removed here. The physical source is never removed by this "
                    "action."));
        }
    }

    void applySheetAppliesInOrderAndStopsAtTheFirstFailure()
    {
        // The counter is shared by the whole process, so the checks compare with its value at the
        // start and do not assume zero.
        const std::int64_t before = ContextUpdateActivity::operations();
        auto watching = std::make_shared<CounterWatchingManager>(*home / "history", home->path());
        {
            int completed = 0;
            const SkillRecord skill = localSkill(*home, "lib/watched", "watched", "watched");
            // A plan has to be prepared before it can be applied. Dereferencing the result assumes
            // that this succeeded, which the skill just written provides for.
            const SkillChangePlan plan = *watching->prepareArchive(skill.id);
            Ferrowind::Testing::TestJobs jobs;
            SkillCleanupApplySheet sheet(
                jobs.jobs, {.title = "One", .plans = {plan}, .impact = "i"}, watching, [&completed] { ++completed; });
            QuillonUI::Testing::showOffscreen(&sheet, 760, 660);
            QCOMPARE(sheet.applyButton()->text(), QStringLiteral("Apply 1 changes"));
            // With its only plan unticked the sheet has nothing to apply, so the button must be
            // disabled. Ticking it again restores the full batch.
            sheet.toggles().front()->setChecked(false);
            QVERIFY(!sheet.applyButton()->isEnabled());
            sheet.toggles().front()->setChecked(true);
            sheet.startApply();
            QTRY_VERIFY_WITH_TIMEOUT(!sheet.isWorking(), 10000);
            // While files were being changed, exactly one more operation was counted than before
            // the run.
            QCOMPARE(watching->seen.load(), before + 1);
            QCOMPARE(*sheet.result(), QStringLiteral("Applied 1 changes. Recovery is available in History."));
            QCOMPARE(completed, 1);
            QCOMPARE(sheet.closeButton()->text(), QStringLiteral("Done"));
            QVERIFY(sheet.applyButton()->isHidden());
        }
        {
            auto more = std::vector<SkillChangePlan> {};
            for (const char* name : {"four", "five", "six"}) {
                const SkillRecord skill = localSkill(*home, std::string("lib/") + name, name, name);
                more.push_back(*manager->prepareArchive(skill.id));
            }
            // The third plan is used up here, behind the sheet's back. The sheet still applies the
            // first two and then meets an expired plan, hence "Applied 2 changes, then stopped".
            QVERIFY(manager->apply(more[2].id).has_value());
            Ferrowind::Testing::TestJobs jobs;
            SkillCleanupApplySheet sheet(jobs.jobs, {.title = "Three", .plans = more, .impact = "i"}, manager, [] {});
            QuillonUI::Testing::showOffscreen(&sheet, 760, 660);
            QCOMPARE(sheet.selected().size(), std::size_t {3});
            sheet.startApply();
            QTRY_VERIFY_WITH_TIMEOUT(!sheet.isWorking(), 10000);
            QCOMPARE(*sheet.result(),
                QStringLiteral(
                    "Applied 2 changes, then stopped: This preview has expired. Prepare it again. Check History "
                    "before trying again."));
        }
        {
            // The first archive moves, but the disk does not confirm it: it counts as applied, and
            // the run stops there.
            auto plans = std::vector<SkillChangePlan> {};
            for (const char* name : {"seven", "eight"}) {
                const SkillRecord skill = localSkill(*home, std::string("unconfirmed/") + name, name, name);
                plans.push_back(*manager->prepareArchive(skill.id));
            }
            int completed = 0;
            Ferrowind::Testing::TestJobs jobs;
            SkillCleanupApplySheet sheet(
                jobs.jobs, {.title = "Two", .plans = plans, .impact = "i"}, manager, [&completed] { ++completed; });
            QuillonUI::Testing::showOffscreen(&sheet, 760, 660);
            // Static because the hook below captures nothing, and a lambda without captures can
            // still use a static local.
            static std::string failing;
            failing = (*home / "unconfirmed").string();
            // Folders under "unconfirmed" report an input/output error and the rest report
            // success, so the failure is limited to the skills' own folders and the history can
            // still be saved.
            ContextCore::setFolderSyncForTesting(
                [](const std::filesystem::path& folder) { return folder.string().starts_with(failing) ? EIO : 0; });
            // The hook applies to the whole process. The guard removes it even when a check fails
            // early, so later tests do not run with a failing disk.
            const auto unhook = qScopeGuard([] { ContextCore::setFolderSyncForTesting(nullptr); });
            sheet.startApply();
            QTRY_VERIFY_WITH_TIMEOUT(!sheet.isWorking(), 10000);
            ContextCore::setFolderSyncForTesting(nullptr);
            QCOMPARE(*sheet.result(),
                QStringLiteral("Applied 1 changes, then stopped: The change was made, but the disk did not confirm it "
                               "was saved. Check History before trying again."));
            // The completion callback also runs after a run that stopped early, since files have
            // changed by then.
            QCOMPARE(completed, 1);
            // The first skill has been moved although its change was reported as unconfirmed, and
            // the second is untouched because the run ended before reaching it.
            QVERIFY(!std::filesystem::exists(*home / "unconfirmed/seven"));
            QVERIFY(std::filesystem::exists(*home / "unconfirmed/eight/SKILL.md"));
        }
        // Every run above, whether complete or stopped, must have given its count back. Otherwise
        // the application would go on believing that an update was still in progress.
        QCOMPARE(ContextUpdateActivity::operations(), before);
    }
};

QTEST_MAIN(CleanupWorkbenchTests)
#include "CleanupWorkbenchTests.moc"
