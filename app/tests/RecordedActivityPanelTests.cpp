// The recorded-activity panel: its widget-free rules (button title, the count of names with use,
// the scan line), then the panel over a real library screen whose read goes through the model's
// refreshSkillActivity over real agent transcripts in a fixture home.
#include "app/Core/FerrowindModel.h"
#include "app/Shell/BusyIndicator.h"
#include "app/Shell/FerrowindButton.h"
#include "app/SkillLibrary/RecordedActivityPanel.h"
#include "app/SkillLibrary/RecordedActivityRules.h"
#include "app/SkillLibrary/SkillLibraryState.h"
#include "app/SkillLibrary/SkillLibraryView.h"
#include "app/tests/TestSupport/FakeDiscovery.h"
#include "app/tests/TestSupport/SettingsTestCase.h"
#include "app/tests/TestSupport/Settle.h"
#include "app/tests/TestSupport/SkillRecordBuilder.h"

#include "ContextCore/tests/TestSupport/FakeHome.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QFile>
#include <QLabel>
#include <QTest>

#include <memory>

using namespace Ferrowind;
using ContextCore::AgentRuntime;
using ContextCore::SkillActivityCoverage;
using ContextCore::SkillRecord;
using Testing::FakeDiscovery;
using Testing::SkillRecordBuilder;

namespace {

using Ferrowind::Testing::settle;

// Passes the id as the route too, so a test that identifies a skill by its SKILL.md path writes
// that path once.
SkillRecord skill(const std::string& id, const std::string& name)
{
    return SkillRecordBuilder(id, name).route(id).record;
}

// The braces fill SkillActivityCoverage by position, so a change in the order of its members has
// to be followed here. The two zeros sit between the note and the first day; no check in these
// tests depends on them.
SkillActivityCoverage coverage(AgentRuntime runtime, std::int64_t files, bool partial, std::string note,
    std::optional<std::string> first, std::optional<std::string> last)
{
    return {runtime, files, partial, std::move(note), 0, 0, std::move(first), std::move(last)};
}

// One Claude "Skill" tool call at noon of the day.
std::string claudeSkillCall(const std::string& skill, const std::string& day, int call)
{
    // The call number goes into both the session id and the tool-use id: call 2 gives "s2" and
    // "t2", so no two calls in a fixture share an id. The closing newline keeps one JSON object to
    // a line, which is what lets a caller join several calls into one transcript with +.
    return R"({"type":"assistant","sessionId":"s)" + std::to_string(call) + R"(","cwd":"/w","timestamp":")" + day
        + R"(T12:00:00Z","message":{"content":[{"type":"tool_use","name":"Skill","id":"t)" + std::to_string(call)
        + R"(","input":{"skill":")" + skill + R"("}}]}})" + "\n";
}

// Dates the file at local noon of the day. Setting a time needs an open file, and ReadWrite opens
// it without cutting its contents. A failed QVERIFY returns from this helper alone: the failure is
// recorded, but the calling test runs on.
void setModified(const std::filesystem::path& path, const QDate& day)
{
    QFile file(QString::fromStdString(path.string()));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime(day, QTime(12, 0)), QFileDevice::FileModificationTime));
}

} // namespace

// Qt Test runs each private slot as one test. The three rule tests call RecordedActivityRules
// directly and need no fixture. The last test goes through one long session in order (unread,
// reading, read, window, agent, filter, second read), and each stage starts from the state the one
// before it left, so steps can't be moved freely.
class RecordedActivityPanelTests : public Testing::SettingsTestCase {
    Q_OBJECT

private slots:
    void theButtonSaysWhatItWillDo()
    {
        // The first argument wins: while it is true the title is the reading one, whatever the
        // second says. The second only chooses between a first read and a refresh.
        QCOMPARE(RecordedActivityRules::buttonTitle(false, false), QStringLiteral("Read local history"));
        QCOMPARE(RecordedActivityRules::buttonTitle(false, true), QStringLiteral("Refresh history"));
        QCOMPARE(RecordedActivityRules::buttonTitle(true, false), QStringLiteral("Reading history\u2026"));
        QCOMPARE(RecordedActivityRules::buttonTitle(true, true), QStringLiteral("Reading history\u2026"));
    }

    void namesAlikeButForCaseCountOnce()
    {
        // Four records, three of them accepted by the predicate below. "ship-notes" and
        // "Ship-Notes" fold into one name and "pdf" is the second, so the count is 2 although the
        // two spellings are separate files.
        const std::vector<SkillRecord> records {skill("/a/ship-notes/SKILL.md", "ship-notes"),
            skill("/b/Ship-Notes/SKILL.md", "Ship-Notes"), skill("/c/pdf/SKILL.md", "pdf"),
            skill("/d/idle/SKILL.md", "idle")};
        const auto used = [](const SkillRecord& record) { return record.name != "idle"; };
        QCOMPARE(RecordedActivityRules::observedNameCount(records, used), 2);
        QCOMPARE(RecordedActivityRules::observedNameCount(records, [](const SkillRecord&) { return false; }), 0);
        QCOMPARE(RecordedActivityRules::countLine(2),
            QStringLiteral("2 skill names have recorded activity in this view. Select one to see its agents, dates, "
                           "and evidence."));
    }

    void theScanLineNamesWhatWasRead()
    {
        // An empty part means the agent is left out of the scan line altogether, which differs
        // from a part with empty text. The name is what a failing QVERIFY2 prints to tell the
        // cases apart.
        struct Case {
            const char* name;
            SkillActivityCoverage coverage;
            std::optional<QString> part;
        };
        // The cases fix three rules. Days show only when both ends are known, and equal ends
        // shrink to one day. The note shows only for a partial read, so "Local session files
        // scanned" is dropped. An agent with 0 files is left out unless its read was partial,
        // because then the note explains the zero.
        const Case cases[] = {
            {"a range",
                coverage(AgentRuntime::claude, 2, false, "Local session files scanned", "2026-03-01", "2026-03-30"),
                QStringLiteral("Claude: 2 files (2026-03-01 to 2026-03-30)")},
            {"one day", coverage(AgentRuntime::codex, 1, false, "", "2026-03-05", "2026-03-05"),
                QStringLiteral("Codex: 1 files (2026-03-05)")},
            {"days unknown", coverage(AgentRuntime::grok, 3, false, "", "2026-03-05", std::nullopt),
                QStringLiteral("Grok: 3 files")},
            {"read nothing",
                coverage(AgentRuntime::cursor, 0, false, "No matching local session files", std::nullopt, std::nullopt),
                std::nullopt},
            {"read nothing, partial",
                coverage(AgentRuntime::devin, 0, true, "No local history folder", std::nullopt, std::nullopt),
                QStringLiteral("Devin: 0 files \u00B7 partial (No local history folder)")},
            {"cut short",
                coverage(AgentRuntime::claude, 4, true, "2 oversized records skipped", "2026-03-01", "2026-03-02"),
                QStringLiteral("Claude: 4 files (2026-03-01 to 2026-03-02) \u00B7 partial (2 oversized records "
                               "skipped)")},
        };
        for (const Case& test : cases)
            QVERIFY2(RecordedActivityRules::coveragePart(test.coverage) == test.part, test.name);

        ContextCore::SkillActivitySnapshot snapshot;
        // Built from local time, so the line reads 9:15 in whichever time zone the test runs. The
        // check on the start of the line stops at the minutes, so the text that follows them isn't
        // pinned.
        snapshot.scannedAt = ContextCore::Instant(
            std::chrono::milliseconds(QDateTime(QDate(2026, 3, 31), QTime(9, 15)).toMSecsSinceEpoch()));
        // Six entries go in and five parts come out, since the Cursor case has none. The parts
        // keep the snapshot's order and are not merged by agent: Claude appears first and last.
        // Between agents the dot has two spaces on each side, inside a part it has one.
        for (const Case& test : cases)
            snapshot.coverage.push_back(test.coverage);
        const QString line
            = RecordedActivityRules::scanLine(snapshot, QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY2(line.startsWith(QStringLiteral("Scanned Mar 31, 2026, 9:15")), qPrintable(line));
        QVERIFY2(
            line.endsWith(QStringLiteral(
                " \u00B7 Claude: 2 files (2026-03-01 to 2026-03-30)  \u00B7  Codex: 1 files (2026-03-05)  \u00B7  "
                "Grok: 3 files  \u00B7  Devin: 0 files \u00B7 partial (No local history folder)  \u00B7  Claude: 4 "
                "files (2026-03-01 to 2026-03-02) \u00B7 partial (2 oversized records skipped)")),
            qPrintable(line));
    }

    void aRealReadFillsThePanel()
    {
        // The transcripts: Claude with two files, Codex's history folder a link, Cursor's empty.
        ContextCore::Testing::FakeHome home;
        const auto first = home.write(".claude/projects/-w/first.jsonl", claudeSkillCall("old-one", "2026-03-01", 1));
        const auto second = home.write(".claude/projects/-w/second.jsonl",
            claudeSkillCall("ship-notes", "2026-03-30", 2) + claudeSkillCall("pdf", "2026-03-20", 3));
        // Each file is dated to the day of the newest call in it. Without this both would carry
        // the time of the test run, far from the fixed dates the rest of the test uses.
        setModified(first, QDate(2026, 3, 1));
        setModified(second, QDate(2026, 3, 30));
        home.mkdir("elsewhere/sessions");
        home.symlink(".codex/sessions", home / "elsewhere/sessions");
        home.mkdir(".cursor/projects");
        // HOME moves to the fixture before the model is built. The old value is kept because it
        // has to be put back while the process goes on, which the last statement of the test does.
        const QByteArray previousHome = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(QString::fromStdString(home.path().string())));

        const std::string root = home.path().string() + "/.claude/skills/";
        FerrowindDiscovery discovery;
        // These SKILL.md files are not written to the fixture: the fake discovery hands the
        // records over as they stand. The names are what matter, since they meet the names in the
        // transcripts. "Ship-Notes" has no call under its own spelling, and "idle" has none at
        // all.
        discovery.catalog.records = {skill(root + "ship-notes/SKILL.md", "ship-notes"),
            skill(root + "Ship-Notes-copy/SKILL.md", "Ship-Notes"), skill(root + "pdf/SKILL.md", "pdf"),
            skill(root + "old-one/SKILL.md", "old-one"), skill(root + "idle/SKILL.md", "idle")};
        FerrowindModel model(FakeDiscovery::answering(discovery).function());
        const QFuture<void> scanned = model.refreshSkillLibrary();
        QTRY_VERIFY(scanned.isFinished());
        auto view = std::make_unique<SkillLibraryView>(model, SkillLibraryView::Parts {}, nullptr, home / "history");
        SkillLibraryState& state = view->state();
        // A fixed today makes the windows predictable. Thirty days ending on 31 March, both ends
        // counted, begin on 2 March, so the call to old-one on 1 March falls out by a single day.
        state.setClock([] { return QDateTime(QDate(2026, 3, 31), QTime(12, 0)); });
        QuillonUI::Testing::showOffscreen(view.get(), 1180, 900);
        settle();
        RecordedActivityPanel* panel = view->activityPanel();

        // Before a snapshot: only the introduction.
        QCOMPARE(panel->readButton()->text(), QStringLiteral("Read local history"));
        QVERIFY(panel->readButton()->isEnabled());
        QVERIFY(panel->introLabel()->isVisible());
        QVERIFY(!panel->countLabel()->isVisible());
        QVERIFY(!panel->choiceRow()->isVisible());
        QVERIFY(!panel->scanLabel()->isVisible());
        QVERIFY(!panel->progress()->isVisible());
        QVERIFY(!QuillonUI::Testing::saveSnapshot(panel, QStringLiteral("skill-activity-unread"), 760, 0).isEmpty());

        QTest::mouseClick(panel->readButton(), Qt::LeftButton);
        // These checks follow the click with no event processing between, so the title, the
        // disabled button and the progress have to change within the click itself, not when the
        // read reports back.
        QCOMPARE(panel->readButton()->text(), QStringLiteral("Reading history\u2026"));
        QVERIFY(!panel->readButton()->isEnabled());
        QVERIFY(panel->progress()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!model.skillAnalysis().isSkillActivityLoading(), 60000);
        settle();

        // The 30-day window from 2 March: ship-notes (twice, by case) and pdf.
        QCOMPARE(panel->readButton()->text(), QStringLiteral("Refresh history"));
        QVERIFY(!panel->introLabel()->isVisible());
        // The transcripts name three skills, but old-one lies before the window. Four catalog
        // records would match by name over all history, three match here, and they make two names.
        QCOMPARE(panel->countLabel()->text(),
            QStringLiteral("2 skill names have recorded activity in this view. Select one to see its agents, dates, "
                           "and evidence."));
        QVERIFY(panel->choiceRow()->isVisible());
        QCOMPARE(panel->windowMenu()->selectedTitle(), QStringLiteral("30 days"));
        QCOMPARE(panel->filterMenu()->selectedTitle(), QStringLiteral("All activity"));
        const QString scan = panel->scanLabel()->text();
        // The Codex folder is a link, so it isn't followed: it counts 0 files, and as a partial
        // read it stays in the line. The single space before "Codex" pins it as the first part,
        // because later parts follow a dot with two spaces.
        QVERIFY2(scan.contains(QStringLiteral(
                     " \u00B7 Codex: 0 files \u00B7 partial (History folder is linked or unreadable)  \u00B7  Claude: "
                     "2 files (2026-03-01 to 2026-03-30)  \u00B7  Devin: 0 files")),
            qPrintable(scan));
        // Cursor's folder exists but holds nothing. That is a complete read of 0 files, so it is
        // left out by the same rule as the "read nothing" case above.
        QVERIFY2(!scan.contains(QStringLiteral("Cursor")), qPrintable(scan));
        QVERIFY(!panel->noEvidenceNote()->isVisible());
        QVERIFY(!QuillonUI::Testing::saveSnapshot(panel, QStringLiteral("skill-activity-read"), 760, 0).isEmpty());

        // The window: every recorded day counts in all history.
        emit panel->windowMenu()->entryPicked(2);
        settle();
        // A window of 0 days stands for all history. It lets in the 1 March call, so old-one joins
        // ship-notes and pdf and the count goes from 2 to 3.
        QCOMPARE(state.activityWindow(), 0);
        QVERIFY(panel->countLabel()->text().startsWith(QStringLiteral("3 skill names")));
        emit panel->windowMenu()->entryPicked(1);
        settle();
        QCOMPARE(state.activityWindow(), 90);
        QCOMPARE(panel->windowMenu()->selectedTitle(), QStringLiteral("90 days"));
        // The agent filter counts one agent's use only.
        state.setAgent(AgentRuntime::codex);
        settle();
        QVERIFY(panel->countLabel()->text().startsWith(QStringLiteral("0 skill names")));
        // Both choices go back before the filter is tested. In the 90-day window old-one would
        // count as used, and the record counts below would be 4 observed and 1 quiet instead of 3
        // and 2.
        state.setAgent(std::nullopt);
        emit panel->windowMenu()->entryPicked(0);
        settle();

        // The filter narrows the ledger; the amber note comes only with "No evidence".
        emit panel->filterMenu()->entryPicked(1);
        settle();
        QVERIFY(state.activityFilter() == SkillActivityFilter::observed);
        // The ledger lists records, not names: ship-notes, Ship-Notes and pdf make 3 here, where
        // the count line says 2.
        QCOMPARE(state.indexedRecords().size(), std::size_t(3));
        QVERIFY(!panel->noEvidenceNote()->isVisible());
        emit panel->filterMenu()->entryPicked(2);
        settle();
        QCOMPARE(panel->filterMenu()->selectedTitle(), QStringLiteral("No evidence"));
        QVERIFY(panel->noEvidenceNote()->isVisible());
        // A set, so the check doesn't depend on the ledger's order. old-one is in it although it
        // has a recorded call, because "No evidence" is judged within the chosen window.
        std::set<std::string> quiet;
        for (const SkillRecord* record : state.indexedRecords())
            quiet.insert(record->name);
        QCOMPARE(quiet, (std::set<std::string> {"old-one", "idle"}));
        QVERIFY(
            !QuillonUI::Testing::saveSnapshot(panel, QStringLiteral("skill-activity-no-evidence"), 760, 0).isEmpty());

        // A second read keeps the figures in view until the new snapshot is stored.
        QTest::mouseClick(panel->readButton(), Qt::LeftButton);
        QCOMPARE(panel->readButton()->text(), QStringLiteral("Reading history\u2026"));
        QVERIFY(panel->countLabel()->isVisible());
        QVERIFY(panel->scanLabel()->isVisible());
        // The screen goes during the read: the model still takes the snapshot.
        view.reset();
        // The panel pointer and the state reference both came from the view that was just
        // destroyed, so from here on only the model may be asked.
        QTRY_VERIFY_WITH_TIMEOUT(!model.skillAnalysis().isSkillActivityLoading(), 60000);
        settle();
        QVERIFY(model.skillAnalysis().skillActivity().has_value());
        qputenv("HOME", previousHome);
    }
};

QTEST_MAIN(RecordedActivityPanelTests)
#include "RecordedActivityPanelTests.moc"
