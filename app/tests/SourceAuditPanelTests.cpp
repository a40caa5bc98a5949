// The source audit panel: its widget-free rules (audited records, the fit of a late result, counts
// and texts), then the panel over a real library screen whose audit runs the real source audit with
// fake asm and npx inventories, real git over a real repository and a fake agent-config run by real
// node.
#include "app/Core/FerrowindModel.h"
#include "app/Shell/BusyIndicator.h"
#include "app/Shell/FerrowindButton.h"
#include "app/SkillLibrary/SkillLibraryState.h"
#include "app/SkillLibrary/SkillLibraryView.h"
#include "app/SkillLibrary/SkillSourceLinks.h"
#include "app/SkillLibrary/SourceAuditPanel.h"
#include "app/SkillLibrary/SourceAuditRules.h"
#include "app/tests/TestSupport/FakeDiscovery.h"
#include "app/tests/TestSupport/Gate.h"
#include "app/tests/TestSupport/SettingsTestCase.h"
#include "app/tests/TestSupport/Settle.h"
#include "app/tests/TestSupport/SkillRecordBuilder.h"

#include "ContextCore/Audits/ExternalSkillSourceAudit.h"
#include "ContextCore/Support/Process.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"
#include "ContextCore/tests/TestSupport/SystemTool.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QDesktopServices>
#include <QLabel>
#include <QTest>

#include <nlohmann/json.hpp>

#include <memory>

using namespace Ferrowind;
using ContextCore::ExternalSkillSourceAudit;
using ContextCore::ExternalSkillSourceEvidence;
using ContextCore::SkillRecord;
using Testing::FakeDiscovery;
using Testing::SkillRecordBuilder;
using Kind = ContextCore::ExternalSkillSourceEvidence::Kind;
using Json = nlohmann::ordered_json;

namespace {

using Ferrowind::Testing::settle;

// The path of the SKILL.md file serves as both id and route, so a test can use record.id directly
// as the key into an audit's byPath map.
SkillRecord skill(const std::string& id, const std::string& name = "skill")
{
    return SkillRecordBuilder(id, name).route(id).record;
}

// Only the kind matters to these tests. Both optional fields stay empty and the note is a fixed
// text, so two pieces of evidence built here differ by kind alone.
ExternalSkillSourceEvidence evidence(Kind kind)
{
    return {kind, std::nullopt, std::nullopt, "note"};
}

// Wraps text as one single-quoted shell word. A quote inside closes the word, adds an escaped
// quote and opens it again: it's becomes 'it'\''s'. The fake tools print JSON through this, so the
// shell leaves double quotes, dollar signs and backslashes in it untouched.
std::string quoted(const std::string& text)
{
    std::string result = "'";
    for (const char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

// A home with five local skills of known origin, one plugin skill and one archived skill, and a
// tools folder holding only what a test installs besides git and node.
struct SourcesHome {
    ContextCore::Testing::FakeHome home;
    // Every audit works on a copy of these settings, so they have to be complete by the time
    // audit() is called.
    ContextCore::ExternalToolSettings settings;
    // Absolute paths as returned by write(). They are the ids of the records and also the keys
    // under which the audit files its evidence.
    std::string managed, recorded, tracked, localOne, localTwo, plugin, archived;

    // The steps depend on each other: the tool links and settings come first, and the skills are
    // written before git runs, because writing the tracked skill is what creates the repo folder
    // git works in. The expected outcome is one managed, one recorded, one repository and two
    // unresolved skills.
    SourcesHome()
    {
        using ContextCore::Testing::systemTool;
        home.mkdir("tools");
        home.symlink("tools/git", systemTool("git"));
        home.symlink("tools/node", systemTool("node"));
        settings.home = home.path();
        // PATH names the tools folder alone and the fixed search folders below are emptied, so an
        // asm or npx installed on the machine running the tests cannot stand in for a fake that a
        // test has removed.
        settings.environment = {{"PATH", (home / "tools").string()}, {"HOME", home.path().string()}};
        settings.fixedSearchFolders = {};
        // Shorter than the 60 seconds for which the tests wait on a real audit, so a tool that
        // hangs can reach its deadline before the test gives up.
        settings.deadline = std::chrono::seconds(20);

        managed = write("skills/managed/SKILL.md");
        recorded = write("skills/recorded/SKILL.md");
        // No inventory or repository names this skill or the next one, which makes them the two
        // unresolved sources the tests count on.
        localOne = write("skills/local-one/SKILL.md");
        localTwo = write("skills/local-two/SKILL.md");
        plugin = write(".claude/plugins/cache/acme/skills/helper/SKILL.md");
        archived = write("archives/old/skills/retired/SKILL.md");
        tracked = write("repo/skills/tracked/SKILL.md");
        git({"init", "-q"});
        // The remote carries the .git suffix, while the audit test expects the address without it,
        // so this line also covers the shortening.
        git({"remote", "add", "origin", "https://github.com/acme/skills.git"});
        // Staging is enough to make the file tracked. Without a commit, git needs no author name
        // or mail address.
        git({"add", "skills/tracked/SKILL.md"});

        // The tool is there and answers with an empty list, which differs from a missing tool: it
        // adds no evidence but must not be reported as unavailable.
        asmList("[]");
        // Only the global list names a skill, by its file path. The project list is valid but
        // empty.
        skillsLists(
            Json::array({{{"path", recorded}, {"sourceUrl", "https://github.com/acme/recorded"}}}).dump(), "[]");
        // The report names the managed skill by its folder, not by its SKILL.md, so the audit has
        // to match a folder against a file path. The summary has to stay in step with the skills
        // array: one entry, no problems.
        const Json report {{"schemaVersion", 1}, {"generatedAt", "now"}, {"scope", "all registered targets"},
            {"repositoryDirty", false}, {"summary", {{"entryCount", 1}, {"problemCount", 0}, {"unmanagedCount", 0}}},
            {"skills",
                Json::array(
                    {{{"name", "managed"}, {"type", "github"}, {"physicalPath", (home / "skills/managed").string()},
                        {"status", "ok"}, {"targets", Json::array()}}})},
            {"maintenance", {{"status", "healthy"}, {"scope", "hourly"}}}};
        // Encoded twice on purpose. The inner dump gives the report as JSON text, and the outer
        // one turns that text into a quoted JavaScript string: {"a":1} becomes "{\"a\":1}". Node
        // then writes exactly the inner text to standard output.
        home.write(".agent-config/bin/agent-config", "process.stdout.write(" + Json(report.dump()).dump() + ");\n");
        home.write(".agent-config/skills.lock.json", "{}");
    }

    // Takes the skill's name from the folder that holds the file: skills/local-one/SKILL.md gets
    // the name local-one. Returns the absolute path, which the fixture then uses as the record's
    // id.
    std::string write(const std::string& relative) const
    {
        const std::string name = std::filesystem::path(relative).parent_path().filename().string();
        return home.write(relative, "---\nname: " + name + "\ndescription: d\n---\nBody.\n").string();
    }

    // Runs in the repo folder, which must already exist. HOME is the fake home, so that is where
    // git looks for the user's .gitconfig. A git that cannot start or exits with another status
    // than 0 fails the test.
    void git(std::vector<std::string> arguments) const
    {
        ContextCore::ProcessRequest request {ContextCore::Testing::systemTool("git"), std::move(arguments),
            home / "repo", {{"HOME", home.path().string()}, {"PATH", "/usr/bin:/bin"}}};
        const auto result = ContextCore::runProcess(request);
        QVERIFY(result.has_value() && result->exitStatus == 0);
    }

    // The script answers to exactly the arguments list --json and exits with 7 on others, so a
    // changed command line shows up as a failing tool. printf with '%s' writes the output as it
    // is, even where it holds a percent sign or a backslash.
    void asmList(const std::string& output) const
    {
        home.writeScript("tools/asm", "[ \"$*\" = 'list --json' ] || exit 7\nprintf '%s' " + quoted(output));
    }

    // One script serves both calls and tells them apart by the whole argument line: with -g it
    // prints the global list, without it the project list. The package version is part of the
    // match, so changing the version the audit asks for means changing it here too.
    void skillsLists(const std::string& global, const std::string& project) const
    {
        home.writeScript("tools/npx",
            "case \"$*\" in\n  '--yes skills@1.7.0 list -g --json') printf '%s' " + quoted(global)
                + " ;;\n  '--yes skills@1.7.0 list --json') printf '%s' " + quoted(project)
                + " ;;\n  *) exit 7 ;;\nesac");
    }

    // Deletes the entry in the tools folder. For git and node that is a symbolic link, so the
    // system's own program stays where it is.
    void remove(const std::string& tool) const { std::filesystem::remove(home / ("tools/" + tool)); }

    // Seven records, five of which are to be audited. The plugin and the archived skill are there
    // to show that they are left out.
    std::vector<SkillRecord> records() const
    {
        return {skill(managed, "managed"), skill(recorded, "recorded"), skill(tracked, "tracked"),
            skill(localOne, "local-one"), skill(localTwo, "local-two"), skill(plugin, "helper"),
            skill(archived, "retired")};
    }

    // The settings are captured by value, so the function does not depend on the fixture after it
    // is handed to the panel. Each call makes a further copy to carry its own stop token, since
    // the captured settings are const inside the lambda.
    SourceAuditPanel::AuditFunction audit() const
    {
        return [settings = settings](
                   const std::vector<std::string>& paths, const std::filesystem::path& folder, std::stop_token stop) {
            auto stopping = settings;
            stopping.stopToken = stop;
            return ContextCore::ExternalSkillSources::audit(paths, folder, stopping);
        };
    }
};

// A library screen over a catalog, shown offscreen.
struct Library {
    // The order of the three members matters. They are destroyed from last to first, so the view
    // goes before the model it refers to.
    FakeDiscovery discoveries;
    std::unique_ptr<FerrowindModel> model;
    std::unique_ptr<SkillLibraryView> view;

    // The discovery answer is set before the model exists, and the scan is finished before the
    // view is built, so a test starts with a screen that already shows its catalog. The view is
    // shown because the tests check isVisible(), which is false for children of a hidden window.
    Library(std::vector<SkillRecord> records, const std::filesystem::path& history)
    {
        answer(std::move(records));
        model = std::make_unique<FerrowindModel>(discoveries.function());
        const QFuture<void> scanned = model->refreshSkillLibrary();
        QTRY_VERIFY(scanned.isFinished());
        view = std::make_unique<SkillLibraryView>(*model, SkillLibraryView::Parts {}, nullptr, history);
        QuillonUI::Testing::showOffscreen(view.get(), 1180, 900);
        settle();
    }

    // The catalog of the next scans.
    void answer(std::vector<SkillRecord> records)
    {
        FerrowindDiscovery discovery;
        discovery.catalog.records = std::move(records);
        discoveries.succeed(std::move(discovery));
    }

    SourceAuditPanel* panel() const { return view->sourceAudit(); }
    SkillLibraryState& state() const { return view->state(); }
};

} // namespace

// Records the addresses the desktop was asked to open.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    // Kept in the order of opening, because the link test compares the whole list.
    QList<QUrl> opened;
public slots:
    // Has to be a slot or otherwise invokable: QDesktopServices finds the handler's method by its
    // name, given as the string "open".
    void open(const QUrl& url) { opened.push_back(url); }
};

// Each private slot is one test. The first four call SourceAuditRules on hand-made records and
// need no screen; the later ones build a Library and drive its panel. Only two of those run real
// processes, the others pass in a small audit function of their own.
class SourceAuditPanelTests : public Testing::SettingsTestCase {
    Q_OBJECT

    std::filesystem::path history() const { return emptyHome->path() / "history"; }

private slots:
    void onlyOwnUnarchivedSkillsAreAudited()
    {
        // Five places, two of which count as the user's own: the skill under .claude/skills and
        // the one under work. The plugin cache, the archive and the .system folder are left out,
        // and the order of the input is kept.
        const std::vector<SkillRecord> records {skill("/home/u/.claude/skills/a/SKILL.md"),
            skill("/home/u/.claude/plugins/cache/p/skills/b/SKILL.md"), skill("/home/u/archives/x/skills/c/SKILL.md"),
            skill("/home/u/.codex/skills/.system/d/SKILL.md"), skill("/home/u/work/e/SKILL.md")};
        const auto audited = SourceAuditRules::auditedRecords(records);
        QCOMPARE(audited.size(), std::size_t(2));
        QCOMPARE(audited[0]->id, records[0].id);
        QCOMPARE(audited[1]->id, records[4].id);

        // With an empty working folder the audit runs in the home folder given as the last
        // argument. A chosen folder replaces it and is also kept as workingFolder, the value a
        // late result is later compared against.
        const auto atHome = SourceAuditRules::request(records, QString(), "/home/u");
        QCOMPARE(atHome.paths, (std::vector<std::string> {records[0].id, records[4].id}));
        QCOMPARE(atHome.folder, std::filesystem::path("/home/u"));
        const auto inFolder = SourceAuditRules::request(records, QStringLiteral("/home/u/work"), "/home/u");
        QCOMPARE(inFolder.folder, std::filesystem::path("/home/u/work"));
        QCOMPARE(inFolder.workingFolder, QStringLiteral("/home/u/work"));
        // A catalog of nothing but plugin and archived skills gives no paths, the case in which
        // the panel has nothing to ask.
        QVERIFY(SourceAuditRules::request({records[1], records[2]}, QString(), "/home/u").paths.empty());
    }

    void aLateResultFitsOnlyTheSameFolderAndSkills()
    {
        const SkillRecord a = skill("/w/a/SKILL.md");
        const SkillRecord b = skill("/w/b/SKILL.md");
        const SkillRecord c = skill("/w/c/SKILL.md");
        const SkillRecord plugin = skill("/w/plugins/cache/p/SKILL.md");
        // The request remembers what was asked. The cases below then play the state of the screen
        // at the moment the result comes in.
        const auto asked = SourceAuditRules::request({a, b}, QStringLiteral("/w"), "/home/u");
        struct Case {
            const char* name;
            QString folder;
            std::vector<SkillRecord> records;
            bool fits;
        };
        // The folder must be equal and the audited paths must be the same set. The second case
        // fits although its list is longer, because the plugin record is not audited and order
        // does not count. One skill more or less is enough to refuse the result.
        const Case cases[] = {
            {"same folder, same skills", QStringLiteral("/w"), {a, b}, true},
            {"same skills in another order, a plugin added", QStringLiteral("/w"), {plugin, b, a}, true},
            {"another folder", QStringLiteral("/x"), {a, b}, false},
            {"the whole catalog again", QString(), {a, b}, false},
            {"a skill more", QStringLiteral("/w"), {a, b, c}, false},
            {"a skill less", QStringLiteral("/w"), {a}, false},
        };
        for (const Case& test : cases)
            QVERIFY2(SourceAuditRules::fits(asked, test.folder, test.records) == test.fits, test.name);
    }

    void theCountsFollowTheAuditedRecords()
    {
        const std::vector<SkillRecord> records {skill("/w/a/SKILL.md"), skill("/w/b/SKILL.md"), skill("/w/c/SKILL.md"),
            skill("/w/d/SKILL.md"), skill("/w/e/SKILL.md"), skill("/w/f/SKILL.md")};
        ExternalSkillSourceAudit audit;
        // Six records and six entries that do not line up: f has no entry, and the verified entry
        // belongs to no record. Of the rest, a is managed, b is github, c is plugin, and d and e
        // are unresolved, so only four records are counted.
        audit.byPath = {{records[0].id, evidence(Kind::managed)}, {records[1].id, evidence(Kind::github)},
            {records[2].id, evidence(Kind::plugin)}, {records[3].id, evidence(Kind::unresolved)},
            {records[4].id, evidence(Kind::unresolved)}, {"/elsewhere/SKILL.md", evidence(Kind::verified)}};
        const auto counts = SourceAuditRules::counts(audit, SourceAuditRules::auditedRecords(records));
        // Plugin evidence, a record without an entry and an entry of no record count nowhere.
        QCOMPARE(counts, (SourceAuditRules::Counts {1, 1, 0, 0, 0, 2}));
        // The fields are in the order in which the line prints them. Counts of zero stay in the
        // line, so its six parts are the same for each result.
        QCOMPARE(SourceAuditRules::countsLine(SourceAuditRules::Counts {1, 1, 0, 0, 1, 2}),
            QStringLiteral("1 managed by agent-config \u00B7 1 recorded by Vercel skills \u00B7 0 verified GitHub "
                           "sources \u00B7 0 tool owned \u00B7 1 in Git repositories \u00B7 2 source unresolved"));
        // A large number is printed without a grouping separator: 12345, not 12,345.
        QCOMPARE(SourceAuditRules::countsLine(SourceAuditRules::Counts {0, 0, 12345, 3, 0, 0}),
            QStringLiteral("0 managed by agent-config \u00B7 0 recorded by Vercel skills \u00B7 12345 verified GitHub "
                           "sources \u00B7 3 tool owned \u00B7 0 in Git repositories \u00B7 0 source unresolved"));
    }

    void theTextsOfTheResults()
    {
        // No missing inventory means no line at all rather than an empty one, which is what lets
        // the panel hide the label.
        QVERIFY(SourceAuditRules::unavailableLine({}) == std::nullopt);
        QCOMPARE(SourceAuditRules::unavailableLine({"Vercel skills"}),
            std::optional(QStringLiteral("Inventory unavailable: Vercel skills. Counts are partial.")));
        QCOMPARE(SourceAuditRules::unavailableLine({"ASM", "Vercel skills"}),
            std::optional(QStringLiteral("Inventory unavailable: ASM, Vercel skills. Counts are partial.")));

        const SourceAuditRules::Counts none {};
        SourceAuditRules::Counts some {};
        // The button's title depends on the unresolved count and on the filter. With nothing
        // unresolved there is no title, even while the filter is on.
        some.unresolved = 2;
        QVERIFY(SourceAuditRules::reviewTitle(none, false) == std::nullopt);
        QVERIFY(SourceAuditRules::reviewTitle(none, true) == std::nullopt);
        QCOMPARE(
            SourceAuditRules::reviewTitle(some, false), std::optional(QStringLiteral("Review unresolved sources")));
        QCOMPARE(SourceAuditRules::reviewTitle(some, true), std::optional(QStringLiteral("Show all skills")));

        // A single own skill, so the note takes its wording for no plugin files. The loop below
        // adds records 0, 1 and 2 under plugins/cache, and the text changes to a count of 3; the
        // own skill is not part of it.
        std::vector<SkillRecord> records {skill("/w/a/SKILL.md")};
        QCOMPARE(SourceAuditRules::pluginNote(records),
            QStringLiteral("Plugin files are outside this folder view. Manage their lifecycle in the owning agent. "
                           "This audit does not update or remove skills."));
        for (int index = 0; index < 3; ++index)
            records.push_back(skill("/w/plugins/cache/p/" + std::to_string(index) + "/SKILL.md"));
        QCOMPARE(SourceAuditRules::pluginNote(records),
            QStringLiteral("3 plugin files have separate owners. This audit reads inventories; it does not update or "
                           "remove skills."));
        QCOMPARE(SourceAuditRules::auditTitle(false), QStringLiteral("Audit sources"));
        QCOMPARE(SourceAuditRules::auditTitle(true), QStringLiteral("Checking\u2026"));
    }

    void theRealAuditCountsEveryKindOfEvidence()
    {
        SourcesHome fixture;
        Library library(fixture.records(), history());
        SourceAuditPanel* panel = library.panel();
        // Set before the first click, so that the audit uses the fixture's tools and home.
        panel->setAuditFunction(fixture.audit());
        QCOMPARE(panel->auditButton()->text(), QStringLiteral("Audit sources"));
        QVERIFY(panel->auditButton()->isEnabled());
        QVERIFY(panel->introLabel()->isVisible());
        QVERIFY(!panel->countsLabel()->isVisible());
        QVERIFY(!panel->progress()->isVisible());

        QTest::mouseClick(panel->auditButton(), Qt::LeftButton);
        // These checks belong directly after the click: the busy state has to show at once, and it
        // is gone as soon as the result has been taken in.
        QCOMPARE(panel->auditButton()->text(), QStringLiteral("Checking\u2026"));
        QVERIFY(!panel->auditButton()->isEnabled());
        QVERIFY(panel->progress()->isVisible());
        // Waits on the state and not on the label, with a long limit because git, node and the
        // shell scripts are really started. The settle() after it lets the widgets catch up before
        // they are read.
        QTRY_VERIFY_WITH_TIMEOUT(!library.state().sourceAuditLoading(), 60000);
        settle();

        QCOMPARE(panel->countsLabel()->text(),
            QStringLiteral("1 managed by agent-config \u00B7 1 recorded by Vercel skills \u00B7 0 verified GitHub "
                           "sources \u00B7 0 tool owned \u00B7 1 in Git repositories \u00B7 2 source unresolved"));
        QVERIFY(panel->countsLabel()->isVisible());
        QVERIFY(!panel->introLabel()->isVisible());
        QVERIFY(!panel->progress()->isVisible());
        QVERIFY(panel->unresolvedNote()->isVisible());
        QVERIFY(!panel->unavailableLabel()->isVisible());
        QCOMPARE(panel->pluginNote()->text(),
            QStringLiteral("1 plugin files have separate owners. This audit reads inventories; it does not update or "
                           "remove skills."));
        QCOMPARE(panel->auditButton()->text(), QStringLiteral("Audit sources"));
        QVERIFY(panel->auditButton()->isEnabled());
        // The evidence is the inspector's too; the archived and the plugin skill were not asked about.
        const auto& sources = library.state().externalSources();
        // The seven records without the plugin and the archived one. Unresolved skills have an
        // entry as well, so this is the number of skills asked about and not of sources found.
        QCOMPARE(sources.size(), std::size_t(5));
        QVERIFY(sources.at(fixture.tracked).kind == Kind::repository);
        QCOMPARE(sources.at(fixture.tracked).sourceURL, std::optional<std::string>("https://github.com/acme/skills"));
        QVERIFY(!sources.contains(fixture.archived) && !sources.contains(fixture.plugin));
        QVERIFY(!QuillonUI::Testing::saveSnapshot(panel, QStringLiteral("skill-sources-audited"), 760, 0).isEmpty());

        // The review queue: the owner filter goes back to local, then the flag flips both ways.
        QCOMPARE(panel->reviewButton()->text(), QStringLiteral("Review unresolved sources"));
        // Puts the screen into a state the click has to undo: an owner filter that would hide the
        // local skills, and a selected skill. Without these two lines the checks on ownership and
        // selection could pass with nothing having been reset.
        library.state().setOwnership(ContextCore::SkillOwnership::plugin);
        library.state().setSelectedID(fixture.localOne);
        settle();
        QTest::mouseClick(panel->reviewButton(), Qt::LeftButton);
        settle();
        QVERIFY(library.state().ownership() == ContextCore::SkillOwnership::local);
        QVERIFY(library.state().unresolvedSourcesOnly());
        QVERIFY(!library.state().selectedID());
        QCOMPARE(library.state().page(), 0);
        // Collected into a set, so the comparison does not depend on how the list is sorted.
        std::set<std::string> shown;
        for (const SkillRecord* record : library.state().indexedRecords())
            shown.insert(record->id);
        QCOMPARE(shown, (std::set<std::string> {fixture.localOne, fixture.localTwo}));
        QCOMPARE(panel->reviewButton()->text(), QStringLiteral("Show all skills"));
        QTest::mouseClick(panel->reviewButton(), Qt::LeftButton);
        settle();
        QVERIFY(!library.state().unresolvedSourcesOnly());
        // Five and not seven: turning the flag off leaves the owner filter on local, so the plugin
        // skill stays hidden, and the archived one is not listed either.
        QCOMPARE(library.state().indexedRecords().size(), std::size_t(5));
        QCOMPARE(panel->reviewButton()->text(), QStringLiteral("Review unresolved sources"));

        // A new record list forgets the audit and the review filter.
        library.state().setUnresolvedSourcesOnly(true);
        auto more = fixture.records();
        more.push_back(skill(fixture.write("skills/late/SKILL.md"), "late"));
        // Must come before refreshLibrary(), which reads whatever answer is set at that time.
        library.answer(std::move(more));
        const QFuture<void> rescanned = library.state().refreshLibrary();
        QTRY_VERIFY_WITH_TIMEOUT(rescanned.isFinished(), 30000);
        settle();
        QVERIFY(!library.state().sourceAudit());
        QVERIFY(library.state().externalSources().empty());
        QVERIFY(!library.state().unresolvedSourcesOnly());
        QVERIFY(panel->introLabel()->isVisible());
        QVERIFY(!panel->countsLabel()->isVisible());
    }

    void missingInventoriesMakeTheCountsPartial()
    {
        struct Case {
            const char* name;
            std::vector<std::string> removed;
            QString line;
        };
        const Case cases[] = {
            {"no npx", {"npx"}, QStringLiteral("Inventory unavailable: Vercel skills. Counts are partial.")},
            {"neither tool", {"asm", "npx"},
                QStringLiteral("Inventory unavailable: ASM, Vercel skills. Counts are partial.")},
        };
        // A fresh fixture for each case, since removing a tool cannot be taken back. The tools go
        // before the audit starts.
        for (const Case& test : cases) {
            SourcesHome fixture;
            for (const std::string& tool : test.removed)
                fixture.remove(tool);
            Library library(fixture.records(), history());
            library.panel()->setAuditFunction(fixture.audit());
            library.panel()->auditSources();
            // A missing tool does not make the audit fail. A result still arrives, and it names
            // the inventories that could not be read.
            QTRY_VERIFY_WITH_TIMEOUT(library.state().sourceAudit().has_value(), 60000);
            settle();
            QVERIFY2(library.panel()->unavailableLabel()->isVisible(), test.name);
            QCOMPARE(library.panel()->unavailableLabel()->text(), test.line);
            if (test.removed.size() == 2)
                QVERIFY(
                    !QuillonUI::Testing::saveSnapshot(library.panel(), QStringLiteral("skill-sources-partial"), 760, 0)
                         .isEmpty());
        }
    }

    void withoutOwnSkillsThereIsNothingToAudit()
    {
        Library library({skill("/home/u/.claude/plugins/cache/p/skills/a/SKILL.md"),
                            skill("/home/u/.codex/skills/.system/b/SKILL.md")},
            history());
        SourceAuditPanel* panel = library.panel();
        int calls = 0;
        panel->setAuditFunction(
            [&calls](const std::vector<std::string>&, const std::filesystem::path&, std::stop_token) {
                ++calls;
                return ExternalSkillSourceAudit {};
            });
        // The button is disabled, and calling auditSources() directly does nothing either. The
        // call counter shows that the audit function is not even started with an empty list.
        QVERIFY(!panel->auditButton()->isEnabled());
        panel->auditSources();
        settle();
        QVERIFY(!library.state().sourceAuditLoading());
        QCOMPARE(calls, 0);
    }

    void aResultAfterAFolderChangeIsDropped()
    {
        const SkillRecord a = skill("/w/skills/a/SKILL.md", "a");
        Library library({a}, history());
        SourceAuditPanel* panel = library.panel();
        // Holds the audit back until the test opens it, so the rescan is certain to happen while
        // the audit is running. The gate is shared because the function keeps its own hold on it,
        // independent of this test's local variables.
        auto gate = std::make_shared<Testing::Gate>();
        ExternalSkillSourceAudit answer;
        answer.byPath[a.id] = evidence(Kind::unresolved);
        panel->setAuditFunction(
            [gate, answer](const std::vector<std::string>&, const std::filesystem::path&, std::stop_token) {
                // The stop token is not looked at, so a request to stop does not end the wait
                // early and the answer really does come late.
                gate->wait({});
                return answer;
            });

        panel->auditSources();
        QVERIFY(library.state().sourceAuditLoading());
        // The same catalog read again leaves the audited set as it was: the result is taken.
        const QFuture<void> rescanned = library.state().refreshLibrary();
        QTRY_VERIFY_WITH_TIMEOUT(rescanned.isFinished(), 30000);
        gate->open();
        QTRY_VERIFY(!library.state().sourceAuditLoading());
        QVERIFY(library.state().sourceAudit() == answer);
        QCOMPARE(library.state().externalSources().size(), std::size_t(1));

        // Another working folder: only the progress goes.
        auto second = std::make_shared<Testing::Gate>();
        panel->setAuditFunction(
            [second](const std::vector<std::string>& paths, const std::filesystem::path&, std::stop_token) {
                second->wait({});
                ExternalSkillSourceAudit late;
                for (const std::string& path : paths)
                    late.byPath[path] = evidence(Kind::managed);
                return late;
            });
        panel->auditSources();
        QVERIFY(library.state().sourceAuditLoading());
        library.state().setWorkingFolder(QString::fromStdString(emptyHome->mkdir("elsewhere").string()));
        QTRY_VERIFY_WITH_TIMEOUT(!library.state().folderLoading(), 30000);
        settle();
        // Taken after the new folder has loaded and before the gate opens. Whatever the folder
        // change itself does to the earlier audit is thus already included, and the comparison
        // judges the late result alone.
        const auto auditBefore = library.state().sourceAudit();
        const auto sourcesBefore = library.state().externalSources();
        second->open();
        QTRY_VERIFY(!library.state().sourceAuditLoading());
        settle();
        QVERIFY(library.state().sourceAudit() == auditBefore);
        QVERIFY(library.state().externalSources() == sourcesBefore);
        QVERIFY(!panel->progress()->isVisible());
        QCOMPARE(panel->auditButton()->text(), QStringLiteral("Audit sources"));
    }

    void aScreenThatGoesTakesNoResult()
    {
        const SkillRecord a = skill("/w/skills/a/SKILL.md", "a");
        auto library = std::make_unique<Library>(std::vector<SkillRecord> {a}, history());
        auto gate = std::make_shared<Testing::Gate>();
        // Shared and atomic, since the audit function sets it while the test is polling it, and
        // the function must not rely on the test's own variables.
        auto finished = std::make_shared<std::atomic<bool>>(false);
        library->panel()->setAuditFunction(
            [gate, finished](const std::vector<std::string>& paths, const std::filesystem::path&, std::stop_token) {
                gate->wait({});
                ExternalSkillSourceAudit result;
                for (const std::string& path : paths)
                    result.byPath[path] = evidence(Kind::unresolved);
                finished->store(true);
                return result;
            });
        library->panel()->auditSources();
        // The mode switch: the screen and its state go while the tools still run.
        library->view.reset();
        gate->open();
        // First waits until the audit function has run to its end, then settles, so that a result
        // still on its way has the chance to arrive while the screen is gone. The last check shows
        // that the model kept its catalog.
        QTRY_VERIFY(finished->load());
        settle();
        QVERIFY(library->model->context().catalog().has_value());
    }

    void theLinksOpenTheirPages()
    {
        QCOMPARE(SkillSourceLinks::asmProject().scheme(), QStringLiteral("https"));
        QCOMPARE(SkillSourceLinks::vercelSkills().scheme(), QStringLiteral("https"));
        UrlRecorder recorder;
        // Both schemes go to the recorder. With http registered too, an address that slipped
        // through would be recorded and counted rather than start a browser.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &recorder, "open");
        Library library({skill("/w/skills/a/SKILL.md")}, history());
        SourceAuditPanel* panel = library.panel();
        QCOMPARE(panel->asmLink()->accessibleName(), QStringLiteral("ASM"));
        QCOMPARE(panel->vercelLink()->accessibleName(), QStringLiteral("Vercel skills"));
        // Whatever the label's text says, the constant is opened.
        emit panel->asmLink()->linkActivated(QStringLiteral("https://attacker.invalid/"));
        emit panel->vercelLink()->linkActivated(QString());
        QCOMPARE(recorder.opened, (QList<QUrl> {SkillSourceLinks::asmProject(), SkillSourceLinks::vercelSkills()}));
        // Only https addresses are handed to the desktop.
        QVERIFY(!SkillSourceLinks::open(QUrl(QStringLiteral("http://github.com/vercel-labs/skills"))));
        QVERIFY(!SkillSourceLinks::open(QUrl(QStringLiteral("file:///etc/passwd"))));
        // Still the two pages from before: the refused addresses returned false and also reached
        // no handler.
        QCOMPARE(recorder.opened.size(), 2);
        // Handlers are registered for the whole application, while the recorder lives only in this
        // test, so both are removed before it is destroyed.
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    }
};

// Creates the application object and runs the private slots. The .moc file is included after it
// because classes with Q_OBJECT are declared in this .cpp file, and their generated code has to
// see those declarations.
QTEST_MAIN(SourceAuditPanelTests)
#include "SourceAuditPanelTests.moc"
