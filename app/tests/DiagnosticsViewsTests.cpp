// The diagnostics screens over a model fed by fake discoveries and fixture homes: the efficiency
// panel's fold, copy and evidence; the configuration health texts, the copy-then-verify loop over
// the real audit and the reveal; the managed-skill panel over a fake agent-config run by the real
// node; the agent diagnostics screen's skill section, folder states and hand-overs.
#include "app/Core/FerrowindModel.h"
#include "app/Diagnostics/AgentDiagnosticsView.h"
#include "app/Diagnostics/ConfigurationHealthView.h"
#include "app/Diagnostics/DiagnosticsWidgets.h"
#include "app/Diagnostics/EfficiencyOpportunityPanel.h"
#include "app/Diagnostics/ManagedSkillHealthView.h"
#include "app/Shell/Disclosure.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/Panel.h"
#include "app/tests/TestSupport/FakeDiscovery.h"
#include "app/tests/TestSupport/Gate.h"
#include "app/tests/TestSupport/SettingsTestCase.h"

#include "ContextCore/Audits/IssueBriefFormatter.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"
#include "QuillonUI/Components/QNPalette.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

#include <atomic>
#include <memory>

using namespace Ferrowind;
using ContextCore::AgentRuntime;
using ContextCore::ConfigurationFileCheck;
using ContextCore::ConfigurationHealthIssue;
using ContextCore::ConfigurationHealthReport;
using ContextCore::EfficiencyOpportunity;
using ContextCore::InvocationMode;
using ContextCore::SkillRecord;
using ContextCore::SkillRuntimePolicy;
using ContextCore::Testing::FakeHome;
using Testing::FakeDiscovery;
using Testing::Gate;
using Json = nlohmann::ordered_json;

// Lets a report travel in a QVariant, which the data-driven slots need for addColumn and QFETCH.
// The macro specialises a Qt template and so has to stand outside the unnamed namespace below.
Q_DECLARE_METATYPE(ConfigurationHealthReport)

namespace {

// Polls while the event loop keeps running, so results that are delivered to this thread can
// arrive; a blocking wait would hold them up. The argument is evaluated at each poll, so
// WAIT_FOR(view.folderTask()) follows a newer task if the view starts one.
#define WAIT_FOR(future) QTRY_VERIFY_WITH_TIMEOUT((future).isFinished(), 30000)
// The call is stored in a local first because WAIT_FOR evaluates its argument repeatedly: passed
// straight through, model.refresh() would start again at each poll. It is a macro because a failed
// wait must return from the test slot itself, which a helper function could not do.
#define RUN_AND_WAIT(call)                                                                                             \
    do {                                                                                                               \
        const QFuture<void> pending = (call);                                                                          \
        WAIT_FOR(pending);                                                                                             \
    } while (0)

// Each text is derived from the id, so a test can build an equal value again from the id alone, as
// the brief comparison does with "otel:0".
EfficiencyOpportunity opportunity(
    std::string id, ContextCore::OpportunityConfidence confidence = ContextCore::OpportunityConfidence::review)
{
    return {.id = id,
        .title = "Signal " + id,
        .scope = "~/.codex/config.toml",
        .evidence = "Evidence of " + id,
        .action = "Review " + id,
        .limitation = "Limits of " + id,
        .confidence = confidence};
}

// Even indexes become telemetry signals and odd ones skill signals: a count of 3 gives "otel:0",
// "skill:1" and "otel:2". The panel test relies on this to find one of each kind in the first two
// rows.
std::vector<EfficiencyOpportunity> someOpportunities(int count)
{
    std::vector<EfficiencyOpportunity> made;
    for (int i = 0; i < count; ++i)
        made.push_back(opportunity((i % 2 ? "skill:" : "otel:") + std::to_string(i)));
    return made;
}

// The texts follow from the id, which keeps the issues of one report distinguishable. Callers that
// look at the shown location pass their own line; the others accept 3.
ConfigurationHealthIssue issue(std::string id, ContextCore::ConfigurationIssueSeverity severity, AgentRuntime runtime,
    std::string path, std::int64_t line = 3)
{
    return {.id = id,
        .severity = severity,
        .runtime = runtime,
        .title = "Title " + id,
        .detail = "Detail " + id,
        .path = std::move(path),
        .line = line,
        .remediation = "Fix " + id};
}

// The fixed detail text reappears on screen after the status, as in "Not checked · Structural
// checks".
ConfigurationFileCheck check(std::string path, ConfigurationFileCheck::Status status)
{
    return {.runtime = AgentRuntime::codex, .path = std::move(path), .status = status, .detail = "Structural checks"};
}

// The three lists are independent on purpose: a test can name a scanned file without a check, or a
// check for a file that was not scanned, and so see which list a text is drawn from.
ConfigurationHealthReport report(std::vector<ConfigurationHealthIssue> issues, std::vector<std::string> scanned,
    std::vector<ConfigurationFileCheck> files)
{
    ConfigurationHealthReport made;
    made.issues = std::move(issues);
    made.scannedFiles = std::move(scanned);
    made.files = std::move(files);
    return made;
}

QString clipboardText()
{
    return QGuiApplication::clipboard()->text();
}

// isVisibleTo the window asks whether a label would show if the window did, so this works for
// widgets that were not shown yet, while labels hidden themselves or inside a hidden parent are
// left out.
QStringList labelTexts(const QWidget* widget)
{
    QStringList texts;
    for (const QLabel* label : widget->findChildren<QLabel*>())
        if (label->isVisibleTo(widget->window()))
            texts.append(label->text());
    return texts;
}

// Takes the first button whose caption matches exactly, and null when there is none. A caption
// with the wrong agent name is therefore not found.
FerrowindButton* buttonTitled(const QWidget* widget, const QString& title)
{
    for (FerrowindButton* button : widget->findChildren<FerrowindButton*>())
        if (button->text() == title)
            return button;
    return nullptr;
}

// With exposed set to false the policy exists but the agent does not reach the skill through it;
// catalogRecords uses that for its hidden policies.
SkillRuntimePolicy policy(AgentRuntime runtime, InvocationMode mode, bool exposed = true)
{
    SkillRuntimePolicy made;
    made.runtime = runtime;
    made.mode = mode;
    made.isExposed = exposed;
    made.isExplicit = true;
    return made;
}

// The id doubles as the logical and the resolved path, so the record looks like a plain file
// reached without a link. Records that share a fingerprint count as exact copies; leaving it out
// keeps a record out of such groups.
SkillRecord skill(std::string id, std::string name, std::vector<SkillRuntimePolicy> policies,
    std::optional<std::string> fingerprint = std::nullopt)
{
    SkillRecord made;
    made.id = std::move(id);
    made.name = std::move(name);
    made.description = "A skill.";
    made.policies = std::move(policies);
    made.contentFingerprint = std::move(fingerprint);
    ContextCore::SkillExposure exposure;
    exposure.logicalPath = made.id;
    exposure.resolvedPath = made.id;
    exposure.source = "Codex skills";
    made.exposures.push_back(exposure);
    return made;
}

// Three records Codex reaches (one of them unresolved), and six exact-copy groups that name Codex:
// three pair a Codex record with a Claude-only copy; three are made of records whose first Codex
// policy is hidden, so they count as affecting Codex without being accessible to it.
std::vector<SkillRecord> catalogRecords()
{
    // Repeats one digit 64 times, so fingerprint(1) is "111…1". The sum yields a digit only for 0
    // to 9; the groups here use 1 to 6.
    auto fingerprint = [](int digit) { return std::string(64, static_cast<char>('0' + digit)); };
    const auto codex = [](InvocationMode mode = InvocationMode::automatic) {
        return std::vector {policy(AgentRuntime::codex, mode)};
    };
    const auto claudeOnly = std::vector {policy(AgentRuntime::claude, InvocationMode::automatic)};
    // The order matters: the hidden policy has to come first, and the exposed one after it.
    const auto shadowed = std::vector {policy(AgentRuntime::codex, InvocationMode::automatic, false),
        policy(AgentRuntime::codex, InvocationMode::automatic)};
    // Read for Claude, the same list counts differently: the second copy of pdf, y and d are the
    // records it reaches, and groups 1 to 3 are the ones that name it. That gives 3 definitions
    // and 3 findings, against 3 and 6 for Codex.
    std::vector<SkillRecord> records {
        skill("/h/a/pdf/SKILL.md", "pdf", codex(), fingerprint(1)),
        skill("/h/b/pdf/SKILL.md", "pdf", claudeOnly, fingerprint(1)),
        skill("/h/a/<b>x</b>/SKILL.md", "<b>x</b>", codex(InvocationMode::unverified), fingerprint(2)),
        skill("/h/b/y/SKILL.md", "y", claudeOnly, fingerprint(2)),
        skill("/h/a/c/SKILL.md", "c", codex(), fingerprint(3)),
        skill("/h/b/d/SKILL.md", "d", claudeOnly, fingerprint(3)),
    };
    // Two records for each of the groups 4, 5 and 6, for instance "g4e" and "g4f" under /h/e and
    // /h/f. With the six above the catalogue holds twelve records in six groups.
    for (int group = 4; group <= 6; ++group)
        for (const char* side : {"e", "f"})
            records.push_back(skill("/h/" + std::string(side) + "/g" + std::to_string(group) + "/SKILL.md",
                "g" + std::to_string(group) + side, shadowed, fingerprint(group)));
    return records;
}

// The agent-config stand-in: prints `report` and exits with `status`.
void installAgentConfig(const FakeHome& home, const Json& report, int status = 0)
{
    // The report is dumped twice: the inner dump makes the JSON text, the outer one quotes and
    // escapes that text as a string literal the script can hold. Setting process.exitCode instead
    // of calling process.exit lets node finish writing the output before it ends.
    home.write(".agent-config/bin/agent-config",
        "process.stdout.write(" + Json(report.dump()).dump() + ");\nprocess.exitCode = " + std::to_string(status)
            + ";\n");
    home.write(".agent-config/skills.lock.json", "{}");
}

// Builds a report that agrees with itself: the first `findings` skills have a missing source and
// the summary repeats that number. The dirty flag and the scope can be varied apart from it, to
// see what each does to the verdict.
Json agentConfigReport(int findings, bool dirty = false, std::string scope = "all registered targets")
{
    Json skills = Json::array();
    // At least one skill is listed even for zero findings, and then its status is "ok". So
    // agentConfigReport(0) says 1 entry with 0 problems, and agentConfigReport(9) says 9 entries
    // with 9 problems.
    for (int i = 0; i < std::max(findings, 1); ++i)
        skills.push_back(Json {{"name", "skill-" + std::to_string(i)}, {"type", "github"},
            {"physicalPath", "/s/skill-" + std::to_string(i)}, {"status", i < findings ? "missing source" : "ok"},
            {"targets", Json::array({Json {{"name", "claude"}, {"path", "/x"}, {"status", "ok"}}})}});
    const auto count = static_cast<std::int64_t>(skills.size());
    return Json {{"schemaVersion", 1}, {"generatedAt", "2026-12-18T01:00:00Z"}, {"scope", scope},
        {"repositoryDirty", dirty},
        {"summary", {{"entryCount", count}, {"problemCount", findings}, {"unmanagedCount", 0}}},
        {"skills", std::move(skills)}, {"maintenance", {{"status", "healthy"}, {"scope", "hourly"}}}};
}

// Changes the environment of the whole process, so it has to be called before the code under test
// looks for the home folder, and the FakeHome has to outlive that use.
void pointHomeAt(const FakeHome& home)
{
    qputenv("HOME", QFile::encodeName(QString::fromStdString(home.path().string())));
}

// These widgets are built alone, outside the application's window, so the theme's palette is
// applied to them here before the picture is taken.
QString snapshot(QWidget* widget, const QString& name, int width, int height = 0)
{
    QuillonUI::qnTheme(widget, FerrowindTheme::palette());
    return QuillonUI::Testing::saveSnapshot(widget, name, width, height);
}

} // namespace

// Each slot builds its own models, mostly from a canned discovery, so no model state passes
// between slots. What they do share is the process: HOME, the settings and the clipboard.
class DiagnosticsViewsTests : public Testing::SettingsTestCase {
    Q_OBJECT

private slots:
    void initTestCase() { SettingsTestCase::initTestCase(); }
    void init()
    {
        SettingsTestCase::init();
        // Some slots point HOME at a FakeHome of their own that ends with them. Resetting it
        // before each slot keeps the next one from looking into a folder that is gone.
        pointHomeAt(*emptyHome);
    }

    void efficiencyPanelStateFollowsItsInputs_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("maxVisible");
        QTest::addColumn<int>("copyCount"); // -1: none given
        QTest::addColumn<bool>("hasCopyAll");
        QTest::addColumn<int>("visible");
        QTest::addColumn<QString>("fold"); // empty: no fold control
        QTest::addColumn<QString>("copy"); // empty: no copy-all button
        QTest::newRow("empty") << 0 << 3 << -1 << false << 0 << QString() << QString();
        // An explicit copy count wins over the number of signals: with no signal at all the button
        // still offers 2 issues.
        QTest::newRow("empty, copy 2") << 0 << 3 << 2 << true << 0 << QString() << QStringLiteral("Copy all 2 issues");
        // A copy count of zero removes the button although copying is supported and two signals
        // are shown.
        QTest::newRow("copy 0") << 2 << 3 << 0 << true << 2 << QString() << QString();
        QTest::newRow("one signal") << 1 << 3 << -1 << true << 1 << QString() << QStringLiteral("Copy all 1 issue");
        QTest::newRow("four signals") << 4 << 4 << -1 << true << 4 << QString() << QStringLiteral("Copy all 4 issues");
        // Five signals over a limit of 3 leave 3 visible and bring the fold control, whose title
        // names the full 5 and not the 2 that are hidden.
        QTest::newRow("folded") << 5 << 3 << -1 << false << 3 << QStringLiteral("Show all 5 signals") << QString();
        // The limit is a ceiling: 9 allowed and 2 present gives 2 visible and nothing to fold.
        QTest::newRow("max above count") << 2 << 9 << -1 << false << 2 << QString() << QString();
        // A limit of zero shows no card, yet the fold control must remain, as it is the way to
        // reach the two signals.
        QTest::newRow("max 0") << 2 << 0 << -1 << false << 0 << QStringLiteral("Show all 2 signals") << QString();
    }

    void efficiencyPanelStateFollowsItsInputs()
    {
        QFETCH(int, count);
        QFETCH(int, maxVisible);
        QFETCH(int, copyCount);
        QFETCH(bool, hasCopyAll);
        QFETCH(int, visible);
        QFETCH(QString, fold);
        QFETCH(QString, copy);
        // The state is tested without a widget, so the rules for folding and captions are checked
        // apart from any layout. A negative count in the table becomes nullopt here, which makes
        // the caption count the signals themselves.
        EfficiencyOpportunityPanelState state({.title = QStringLiteral("T"),
            .sourceNote = QStringLiteral("N"),
            .opportunities = someOpportunities(count),
            .maxVisible = maxVisible,
            .copyCount = copyCount < 0 ? std::nullopt : std::optional(copyCount),
            .hasCopyAll = hasCopyAll});
        QCOMPARE(state.visibleCount(), visible);
        QCOMPARE(state.showsFoldControl(), !fold.isEmpty());
        if (!fold.isEmpty()) {
            QCOMPARE(state.foldTitle(), fold);
            // Unfolding lifts the limit altogether, so the visible number must equal the full
            // count, and the title turns into the way back.
            state.toggleShowAll();
            QCOMPARE(state.visibleCount(), count);
            QCOMPARE(state.foldTitle(), QStringLiteral("Show fewer signals"));
        }
        QCOMPARE(state.showsCopyAll(), !copy.isEmpty());
        if (!copy.isEmpty())
            QCOMPARE(state.copyAllTitle(), copy);
    }

    void efficiencyPanelFoldsCopiesAndOpensEvidence()
    {
        int copies = 0;
        // The copy callback is given although there is nothing to copy, so the missing button
        // below is due to the empty list and not to a missing callback.
        EfficiencyOpportunityPanel empty(QStringLiteral("Review signals"), QStringLiteral("From local telemetry"), {},
            3, std::nullopt, std::nullopt, [&copies] { ++copies; });
        QVERIFY(empty.emptyLabel());
        QCOMPARE(empty.emptyLabel()->text(),
            QStringLiteral("No evidence-backed review signal in the available data. Missing coverage is not a clean "
                           "bill of health."));
        QVERIFY(!empty.copyAllButton());
        QVERIFY(!empty.foldButton());
        QVERIFY(!snapshot(&empty, QStringLiteral("diagnostics-efficiency-empty"), 700).isEmpty());

        EfficiencyOpportunityPanel panel(QStringLiteral("Review signals"), QStringLiteral("From local telemetry"),
            someOpportunities(5), 3, std::nullopt, std::nullopt, [&copies] { ++copies; });
        QuillonUI::Testing::showOffscreen(&panel, 760, 600);
        QCOMPARE(panel.rows().size(), 3);
        QVERIFY(panel.foldButton());
        QCOMPARE(panel.foldButton()->text(), QStringLiteral("Show all 5 signals"));
        QCOMPARE(panel.copyAllButton()->text(), QStringLiteral("Copy all 5 issues"));
        // The panel leaves the copying to its callback, so a counter shows that one click led to
        // exactly one call.
        panel.copyAllButton()->click();
        QCOMPARE(copies, 1);

        // Telemetry signals offer their brief; skill signals do not.
        QVERIFY(panel.rows()[0]->briefButton());
        // Row 1 is "skill:1", by the alternation in someOpportunities.
        QVERIFY(!panel.rows()[1]->briefButton());
        panel.rows()[0]->briefButton()->click();
        QCOMPARE(clipboardText(),
            QString::fromStdString(ContextCore::IssueBriefFormatter::telemetry({opportunity("otel:0")})));

        // Evidence only while opened; the choice stays with the card's id across the fold.
        OpportunityRow* first = panel.rows()[0];
        // Measured against the panel, so the answer depends on the row's own state and not on
        // whether the panel is on screen.
        QVERIFY(!first->evidence()->isVisibleTo(&panel));
        first->evidenceButton()->click();
        QVERIFY(first->evidence()->isVisibleTo(&panel));
        QCOMPARE(first->evidenceButton()->text(), QStringLiteral("Hide evidence"));
        QVERIFY(labelTexts(first).contains(QStringLiteral("Limits of otel:0")));

        panel.foldButton()->click();
        // Unfolding may replace the row widgets, so the rows are awaited and then fetched again
        // below; the pointer in `first` is not used past this point.
        QTRY_COMPARE(panel.rows().size(), 5);
        QCOMPARE(panel.foldButton()->text(), QStringLiteral("Show fewer signals"));
        QVERIFY(panel.rows()[0]->isExpanded());
        QVERIFY(!snapshot(&panel, QStringLiteral("diagnostics-efficiency-unfolded"), 760).isEmpty());

        EfficiencyOpportunityPanel noCopy(
            QStringLiteral("T"), QStringLiteral("N"), someOpportunities(2), 3, 1, 0, [] {});
        // The copy count of 0 takes the button away despite the callback, and two signals under a
        // limit of 3 leave nothing to fold.
        QVERIFY(!noCopy.copyAllButton());
        QVERIFY(!noCopy.foldButton());
        QuillonUI::Testing::showOffscreen(&noCopy, 900, 500);
        // One column: the second card sits under the first whatever the width.
        QCOMPARE(noCopy.rows()[0]->x(), noCopy.rows()[1]->x());
        QVERIFY(noCopy.rows()[1]->y() > noCopy.rows()[0]->y());
    }

    void configurationHealthTextsFollowTheReport_data()
    {
        using Status = ConfigurationFileCheck::Status;
        using Severity = ContextCore::ConfigurationIssueSeverity;
        QTest::addColumn<ConfigurationHealthReport>("report");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<QColor>("color");
        const std::string file = "/w/.codex/config.toml";
        // No problem was found, but the one file was not fully checked. The badge has to say so
        // with PARTIAL in amber, so that the heading is not read as a full pass.
        QTest::newRow("unverified check")
            << report({}, {file}, {check(file, Status::unverified)})
            << QStringLiteral("No supported setup problems found")
            << QStringLiteral("Codex configuration · 0 errors · 0 warnings · 1 configuration file checked")
            << QStringLiteral("PARTIAL") << FerrowindTheme::amber();
        // The caption counts the scanned files, not the checks: two were scanned, while only one
        // of the two checks succeeded. The check for a missing file does not pull the badge down
        // to PARTIAL.
        QTest::newRow("all checked")
            << report({}, {file, "/w/b"}, {check(file, Status::checked), check("/w/c", Status::missing)})
            << QStringLiteral("No supported setup problems found")
            << QStringLiteral("Codex configuration · 0 errors · 0 warnings · 2 configuration files checked")
            << QStringLiteral("CHECKED") << FerrowindTheme::mint();
        // The heading and the file count have a singular form, the error and warning counts do
        // not, so "1 warnings" is the expected text.
        QTest::newRow("one warning")
            << report(
                   {issue("w", Severity::warning, AgentRuntime::codex, file)}, {file}, {check(file, Status::checked)})
            << QStringLiteral("1 setup problem to resolve")
            << QStringLiteral("Codex configuration · 0 errors · 1 warnings · 1 configuration file checked")
            << QStringLiteral("1 FILE ISSUES") << FerrowindTheme::amber();
        // A single error turns the badge from amber to coral, while its number still covers errors
        // and warnings together: 1 + 1 gives 2.
        QTest::newRow("an error") << report({issue("w", Severity::warning, AgentRuntime::codex, file),
                                                issue("e", Severity::error, AgentRuntime::codex, file)},
            {file}, {check(file, Status::checked)})
                                  << QStringLiteral("2 setup problems to resolve")
                                  << QStringLiteral(
                                         "Codex configuration · 1 errors · 1 warnings · 1 configuration file checked")
                                  << QStringLiteral("2 FILE ISSUES") << FerrowindTheme::coral();
        // With nothing scanned the heading stays at "not verified" even though an issue is known;
        // the badge goes on counting that issue.
        QTest::newRow("issues, nothing scanned")
            << report({issue("w", Severity::warning, AgentRuntime::codex, file)}, {}, {check(file, Status::missing)})
            << QStringLiteral("Setup has not been verified")
            << QStringLiteral("Codex configuration · 0 errors · 1 warnings · 0 configuration files checked")
            << QStringLiteral("1 FILE ISSUES") << FerrowindTheme::amber();
        // An empty report must not look like a pass: no issues and no scanned files give
        // UNVERIFIED, not CHECKED.
        QTest::newRow("nothing") << report({}, {}, {}) << QStringLiteral("Setup has not been verified")
                                 << QStringLiteral(
                                        "Codex configuration · 0 errors · 0 warnings · 0 configuration files checked")
                                 << QStringLiteral("UNVERIFIED") << FerrowindTheme::amber();
    }

    void configurationHealthTextsFollowTheReport()
    {
        QFETCH(ConfigurationHealthReport, report);
        QFETCH(QString, heading);
        QFETCH(QString, caption);
        QFETCH(QString, badge);
        QFETCH(QColor, color);
        // The report is handed straight to the view, so the model needs no refresh and has no
        // baseline, which the last check of this slot depends on.
        FerrowindModel model(FakeDiscovery().function(), false);
        ConfigurationHealthView view(&model, report, AgentRuntime::codex);
        QCOMPARE(view.headingLabel()->text(), heading);
        QCOMPARE(view.captionLabel()->text(), caption);
        QCOMPARE(view.badge()->text(), badge);
        QCOMPARE(view.badge()->color(), color);
        QCOMPARE(view.copyAllButton() != nullptr, !report.issues.empty());
        if (!report.issues.empty()) {
            QCOMPARE(view.copyAllButton()->text(), ConfigurationHealthView::copyAllTitle(report.issues.size()));
            // vector::size() is unsigned and the row list's size is a qsizetype; QCOMPARE wants
            // both sides of one type, hence the cast.
            QCOMPARE(view.issueRows().size(), static_cast<qsizetype>(report.issues.size()));
            QVERIFY(!view.noIssuesLabel());
        } else {
            QVERIFY(view.noIssuesLabel());
            // Both cases show the same label, so its accessible name has to tell "nothing wrong"
            // from "nothing could be read".
            QCOMPARE(view.noIssuesLabel()->accessibleName(),
                report.scannedFiles.empty() ? QStringLiteral("No readable supported agent configuration was found.")
                                            : QStringLiteral("No structural configuration problems detected."));
        }
        // Without a baseline there is no verification row.
        QVERIFY(!view.verificationRow());
    }

    void configurationHealthShowsHomeAsTildeAndOutsideTextPlainly()
    {
        using Status = ConfigurationFileCheck::Status;
        FerrowindModel model(FakeDiscovery().function(), false);
        // init() pointed HOME at this folder, so paths below it are the ones to be shortened to
        // "~".
        const std::string home = emptyHome->path().string();
        auto tagged = issue("<b>x</b>", ContextCore::ConfigurationIssueSeverity::warning, AgentRuntime::codex,
            home + "/.codex/config.toml", 7);
        ConfigurationHealthView view(&model,
            report({tagged}, {home + "/.codex/config.toml"},
                {check(home + "/.codex/config.toml", Status::unverified),
                    check("/etc/codex/config.toml", Status::checked)}),
            AgentRuntime::codex);
        const QStringList texts = labelTexts(&view);
        QVERIFY(texts.contains(QStringLiteral("Title <b>x</b>")));
        QVERIFY(texts.contains(QStringLiteral("~/.codex/config.toml:7")));
        // By default a QLabel guesses whether its text is markup and would render "<b>x</b>" in
        // bold with the tags gone. The loop covers every label under the view, since paths and
        // details come from outside as much as titles do.
        for (QLabel* label : view.findChildren<QLabel*>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
        // The checked files are built when first opened.
        QVERIFY(!view.checkedDisclosure()->isExpanded());
        QVERIFY(view.filePathLabels().isEmpty());
        // Opening the disclosure builds the rows at once, in the order of the report's checks. The
        // second path lies outside the home folder and is therefore shown in full.
        view.checkedDisclosure()->setExpanded(true);
        QCOMPARE(view.filePathLabels().size(), 2);
        QCOMPARE(view.filePathLabels()[0]->text(), QStringLiteral("~/.codex/config.toml"));
        QCOMPARE(view.filePathLabels()[1]->text(), QStringLiteral("/etc/codex/config.toml"));
        QCOMPARE(view.fileStatusLabels()[0]->text(), QStringLiteral("Not checked · Structural checks"));
        // An unverified file stands out in amber; a checked one needs no attention and stays
        // muted.
        QCOMPARE(view.fileStatusLabels()[0]->palette().color(QPalette::WindowText), FerrowindTheme::amber());
        QCOMPARE(view.fileStatusLabels()[1]->palette().color(QPalette::WindowText), FerrowindTheme::muted());
    }

    void copyThenVerifyOverTheRealAudit()
    {
        FakeHome home;
        home.write(".codex/config.toml", "[mcp_servers.docs]\ncommand = \"no-such-launcher\"\n");
        // The fixture is written and HOME moved before the refresh, because the real audit looks
        // for configuration files under the home folder.
        pointHomeAt(home);
        FerrowindModel model(FakeDiscovery().function(), false);
        auto& health = model.configurationHealth();
        RUN_AND_WAIT(model.refreshConfigurationHealth());
        const auto codex = health.configurationHealth().forAgent(AgentRuntime::codex);
        // The rest of the slot needs one issue that the detector itself can later find gone, so an
        // audit without findings ends the test here.
        QVERIFY2(!codex.issues.empty(), "the fixture's launcher is reported");
        const ConfigurationHealthIssue real = codex.issues.front();

        // Five issues on screen, the real one among them.
        auto shown = codex;
        // Tops the list up to five, however many the audit found up to that number. With one real
        // issue, i runs from 1 to 4 and adds four synthetic ones for a file that the fixture does
        // not have.
        for (int i = static_cast<int>(shown.issues.size()); i < 5; ++i)
            shown.issues.push_back(issue("synthetic-" + std::to_string(i),
                ContextCore::ConfigurationIssueSeverity::warning, AgentRuntime::codex, "/elsewhere/config.toml"));
        ConfigurationHealthView view(&model, shown, AgentRuntime::codex);
        QuillonUI::Testing::showOffscreen(&view, 900, 900);
        // A known earlier text makes a click that copies nothing visible, whatever the clipboard
        // held before.
        QGuiApplication::clipboard()->setText(QStringLiteral("earlier"));
        view.copyAllButton()->click();
        QCOMPARE(view.copyAllButton()->text(), QStringLiteral("Copy all 5 issues"));
        QCOMPARE(
            clipboardText(), QString::fromStdString(ContextCore::IssueBriefFormatter::configuration(shown.issues)));
        QCOMPARE(health.configurationIssueBaseline()->issues.size(), 5u);
        QTRY_VERIFY(view.verificationText());
        QCOMPARE(view.verificationText()->text(), ConfigurationHealthView::copiedText());

        // Copying the fix of a single row narrows the baseline from five issues to that one. Row 0
        // holds the real issue, so the verification below has just one result to report.
        view.issueRows()[0]->copyFixButton()->click();
        QCOMPARE(health.configurationIssueBaseline()->issues, std::vector {real});
        QCOMPARE(clipboardText(), QString::fromStdString(ContextCore::IssueBriefFormatter::configuration({real})));
        // A new baseline starts without a result; the sentence about the copied handoff stands in
        // its place until a check has run.
        QVERIFY(!health.configurationIssueVerification());
        // Spelled out here, where other checks go through copiedText(), so that a change to the
        // sentence itself is noticed.
        QCOMPARE(view.verificationText()->text(),
            QStringLiteral("Agent handoff copied. Rescan after changes; missing config files remain unverified."));

        // Fixed; verifying shows "Checking…" disabled, then the counts and a CLEARED line.
        home.write(".codex/config.toml", "model = \"gpt-5\"\n");
        // The rewritten file names no MCP server any more, so the audit has no launcher left to
        // miss.
        view.verifyButton()->click();
        // The button is looked up again at each poll and tested for null first, because the
        // verification row may be rebuilt while the state changes.
        QTRY_VERIFY(view.verifyButton() && !view.verifyButton()->isEnabled());
        QCOMPARE(view.verifyButton()->text(), QStringLiteral("Checking…"));
        // The model gets its result first and the view follows, so the two are awaited separately
        // before the texts are read.
        QTRY_VERIFY_WITH_TIMEOUT(health.configurationIssueVerification().has_value(), 30000);
        QTRY_VERIFY(view.verifyButton() && view.verifyButton()->isEnabled());
        // The baseline held one issue and the new audit no longer finds it: 1 cleared, 0 still
        // detected, 0 unverified.
        QCOMPARE(
            view.verificationText()->text(), QStringLiteral("1 detector-cleared · 0 still detected · 0 unverified"));
        QCOMPARE(view.verificationLines(),
            (QList<QPair<QString, QString>> {{QStringLiteral("CLEARED"), QString::fromStdString(real.title)}}));
        QVERIFY(!snapshot(&view, QStringLiteral("diagnostics-configuration-verified"), 900).isEmpty());

        // The Claude view of the same Codex baseline: counts of zero and no lines.
        ConfigurationHealthView claude(&model, {}, AgentRuntime::claude);
        // The baseline belongs to the model and is shared by the views. For Claude nothing of it
        // is left after filtering by agent, yet the row stays, as a baseline does exist.
        QCOMPARE(
            claude.verificationText()->text(), QStringLiteral("0 detector-cleared · 0 still detected · 0 unverified"));
        QVERIFY(claude.verificationLines().isEmpty());

        // A new copy drops the counts again.
        view.copyAllButton()->click();
        QTRY_COMPARE(view.verificationText()->text(), ConfigurationHealthView::copiedText());
        QVERIFY(view.verificationLines().isEmpty());
    }

    void revealAsksForTheFileThenItsFolderNeverTheFile()
    {
        FerrowindModel model(FakeDiscovery().function(), false);
        const auto shown = issue("a", ContextCore::ConfigurationIssueSeverity::error, AgentRuntime::codex,
            "/w/project/.claude/settings.json");
        ConfigurationHealthView view(&model, report({shown}, {}, {}), AgentRuntime::codex);
        QStringList asked;
        QList<QUrl> opened;
        view.setRevealBackend({.showItems =
                                   [&asked](const QStringList& uris, std::function<void()> failed) {
                                       asked += uris;
                                       failed();
                                   },
            .openFolder =
                [&opened](const QUrl& folder) {
                    opened.append(folder);
                    // Success here ends the chain, so showFailure must not be reached; its QFAIL
                    // would record the failure.
                    return true;
                },
            .showFailure = [](const QString&) { QFAIL("the folder opened"); }});
        view.issueRows()[0]->revealButton()->click();
        QCOMPARE(asked, QStringList {QStringLiteral("file:///w/project/.claude/settings.json")});
        // The fallback gets the parent folder. Opening the URL of the file itself could start
        // whatever program is registered for it.
        QCOMPARE(opened, QList<QUrl> {QUrl::fromLocalFile(QStringLiteral("/w/project/.claude"))});
    }

    void longIssueListsAreBuiltAsTheyScrollIntoView()
    {
        FerrowindModel model(FakeDiscovery().function(), false);
        std::vector<ConfigurationHealthIssue> many;
        // Each issue gets its own id and line number, so the 500 rows are distinct although they
        // name one file.
        for (int i = 0; i < 500; ++i)
            many.push_back(issue("z" + std::to_string(i), ContextCore::ConfigurationIssueSeverity::warning,
                AgentRuntime::codex, "/w/SKILL.md", i + 1));
        auto* view = new ConfigurationHealthView(&model, report(many, {"/w/SKILL.md"}, {}), AgentRuntime::codex);
        QScrollArea area;
        area.setWidgetResizable(true);
        // The scroll area takes ownership of the view and deletes it. The model is declared
        // earlier and so outlives both.
        area.setWidget(view);
        QuillonUI::Testing::showOffscreen(&area, 900, 600);
        QTest::qWait(50);
        // Only the first batch exists once the layout has settled; the rest must wait until they
        // are scrolled to.
        QCOMPARE(view->issueRows().size(), ConfigurationHealthView::rowBatch);
        // Each jump to the end lets the view append rows, which moves the end further down, so the
        // maximum is read again every time. The limit of 100 steps makes a view that stops growing
        // fail below instead of looping for ever.
        for (int step = 0; step < 100 && view->issueRows().size() < 500; ++step) {
            area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
            QTest::qWait(10);
        }
        QCOMPARE(view->issueRows().size(), 500);
        QCOMPARE(view->copyAllButton()->text(), QStringLiteral("Copy all 500 issues"));
    }

    void managedSkillPanelFollowsTheModelsChecks()
    {
        FakeHome home;
        pointHomeAt(home);
        FerrowindModel model(FakeDiscovery().function(), false);
        Panel panel(16);
        panel.contentLayout()->setAlignment(Qt::Alignment());
        // The panel is the Qt parent and deletes the view, so a reference to the heap object is
        // enough here.
        auto& view = *new ManagedSkillHealthView(&model, &panel);
        panel.contentLayout()->addWidget(&view);
        QCOMPARE(view.statusTexts(), QStringList {QStringLiteral("Managed setup has not been checked.")});
        QCOMPARE(view.statusColor(), FerrowindTheme::amber());
        // There is nothing to disclose before a report has been read, so the disclosure does not
        // exist yet, as opposed to being hidden.
        QVERIFY(!view.disclosure());
        QVERIFY(!snapshot(&panel, QStringLiteral("diagnostics-managed-unchecked"), 700).isEmpty());

        // Runs one full check: installs the script, clicks, and returns when the button is enabled
        // again, so the callers can read the texts straight away. The caption and the disabled
        // state are compared right after the click, without waiting, so both have to change within
        // it.
        auto checkWith = [&](const Json& output, int status) {
            installAgentConfig(home, output, status);
            view.checkButton()->click();
            QCOMPARE(view.checkButton()->text(), QStringLiteral("Checking…"));
            QVERIFY(!view.checkButton()->isEnabled());
            QTRY_VERIFY_WITH_TIMEOUT(view.checkButton()->isEnabled(), 30000);
            QCOMPARE(view.checkButton()->text(), QStringLiteral("Check managed setup"));
        };

        // Exit status 1 together with a readable report means findings, not a failed run.
        checkWith(agentConfigReport(9), 1);
        QStringList texts = view.statusTexts();
        QCOMPARE(texts.value(0), QStringLiteral("Managed setup needs review"));
        QCOMPARE(texts.value(1), QStringLiteral("9 entries · 9 installation problems · 0 unmanaged"));
        QCOMPARE(texts.value(2), QStringLiteral("Hourly maintenance: healthy. Scope: hourly."));
        // Nine findings are cut to eight lines: indexes 0 to 2 hold the verdict, counts and
        // maintenance, 3 to 10 hold skill-0 to skill-7, and index 11 sums up the remaining 9 - 8 =
        // 1. That makes 12 texts.
        QCOMPARE(texts.mid(3, 8).size(), 8);
        QCOMPARE(texts.value(3), QStringLiteral("skill-0: missing source"));
        QCOMPARE(texts.value(10), QStringLiteral("skill-7: missing source"));
        QCOMPARE(texts.value(11), QStringLiteral("1 additional findings in agent-config status."));
        QCOMPARE(texts.size(), 12);
        QCOMPARE(view.disclosureTexts().size(), 3);
        QVERIFY(!view.disclosure()->isExpanded());
        view.disclosure()->setExpanded(true);
        QVERIFY(!snapshot(&panel, QStringLiteral("diagnostics-managed-review"), 700).isEmpty());

        // Uncommitted changes in the manager's repository do not spoil the verdict, which stays
        // mint. They add one line to the disclosure, hence 4 texts where the report before had 3.
        checkWith(agentConfigReport(0, true), 0);
        QCOMPARE(view.statusTexts().value(0), QStringLiteral("Registered setup matches"));
        QCOMPARE(view.statusColor(), FerrowindTheme::mint());
        QCOMPARE(view.disclosureTexts().size(), 4);
        QCOMPARE(
            view.disclosureTexts()[1], QStringLiteral("Scope: all registered targets. Checked: 2026-12-18T01:00:00Z."));
        QCOMPARE(view.disclosureTexts()[2],
            QStringLiteral("The manager repository has uncommitted changes; they were preserved."));

        // No problem is reported, but the run covered only part of the targets, and that is not
        // enough for "matches".
        checkWith(agentConfigReport(0, false, "claude only"), 0);
        QCOMPARE(view.statusTexts().value(0), QStringLiteral("Managed setup needs review"));
        QCOMPARE(view.statusColor(), FerrowindTheme::amber());

        // Output that is not a report fails like a failing run.
        checkWith(agentConfigReport(0), 0);
        // A good result is put on screen first, so the failure that follows has to replace it and
        // cannot merely leave an old state standing.
        QCOMPARE(view.statusTexts().value(0), QStringLiteral("Registered setup matches"));
        // This script ends with status 0 but prints no JSON, which shows that the exit status
        // alone does not make a check succeed.
        home.write(".agent-config/bin/agent-config", "process.stdout.write('agent-config 1.0');\n");
        view.checkButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(view.checkButton()->isEnabled(), 30000);
        QCOMPARE(view.statusTexts(), QStringList {ConfigurationHealthModel::managedSkillCheckFailure()});

        // The output is the same valid report that passed before; status 2 alone makes it a
        // failure, unlike status 1 above.
        checkWith(agentConfigReport(0), 2);
        QCOMPARE(view.statusTexts(), QStringList {ConfigurationHealthModel::managedSkillCheckFailure()});
        QVERIFY(view.statusTexts()[0].startsWith(QStringLiteral("Could not verify agent-config. ")));
        QCOMPARE(view.statusColor(), FerrowindTheme::amber());
        // The disclosure of the earlier report has to go, or its details would appear to belong to
        // the failed check.
        QVERIFY(!view.disclosure());
        QVERIFY(!snapshot(&panel, QStringLiteral("diagnostics-managed-failed"), 700).isEmpty());
    }

    void skillSectionOverTheCatalog()
    {
        FerrowindDiscovery discovery;
        discovery.catalog.records = catalogRecords();
        // Set to show, further down, that broken links do not make the scan count as partial.
        discovery.catalog.coverage.brokenSkillLinks = 3;
        FerrowindModel model(FakeDiscovery::answering(discovery).function(), false);
        RUN_AND_WAIT(model.refresh());
        AgentDiagnosticsView view(&model);
        QuillonUI::Testing::showOffscreen(&view, 1000, 1600);
        // The view starts a folder task on its own even with no folder chosen; the section's texts
        // are read after it has ended.
        WAIT_FOR(view.folderTask());
        QTRY_VERIFY(view.configurationHealth()->headingLabel()->isVisible());

        QCOMPARE(view.folderLabel()->text(), QStringLiteral("Global configuration · all discovered skills"));
        QStringList texts = view.skillSectionTexts();
        QCOMPARE(texts.value(0), QStringLiteral("Codex skill access & overlap"));
        QCOMPARE(texts.value(1), QStringLiteral("Skill scope: all discovered folders"));
        // The definitions are pdf, <b>x</b> and c, the policy to review is the unverified one of
        // <b>x</b>, and the findings are all six copy groups.
        QCOMPARE(texts.value(2),
            QStringLiteral("3 accessible definitions · 1 invocation policies to review · 6 overlap findings"));
        // Accepts the wording either as a label or as the caption of a button.
        QVERIFY(texts.contains(QStringLiteral("Review invocation policies"))
            || buttonTitled(view.skillSection(), QStringLiteral("Review invocation policies")));
        QCOMPARE(view.skillSection()->findChildren<QWidget*>(QStringLiteral("findingRow")).size(), 5);
        QVERIFY(texts.contains(QStringLiteral("Showing 5 of 6; open Skills to review the complete set.")));
        QVERIFY(texts.contains(QStringLiteral("pdf · 2 definitions")));
        // Copies with different names show both, joined by an arrow, while the two records named
        // pdf show the name once. The tags must come through as plain characters.
        QVERIFY(texts.contains(QStringLiteral("<b>x</b> ↔ y · 2 definitions")));
        // Broken skill links alone leave the scan complete.
        QVERIFY(
            !texts.contains(QStringLiteral("Partial skill scan · unscanned locations may contain additional issues.")));
        QVERIFY(buttonTitled(view.skillSection(), QStringLiteral("Review Codex skills and cleanup")));
        QVERIFY(!snapshot(&view, QStringLiteral("diagnostics-agent-populated"), 1000).isEmpty());

        // A finding row copies the skill brief of that finding alone.
        auto* row = view.skillSection()->findChildren<QWidget*>(QStringLiteral("findingRow")).front();
        // The search is limited to the first row, since the same caption may occur in other rows.
        buttonTitled(row, QStringLiteral("Copy review brief"))->click();
        // The expected brief goes through the same filter for the agent, so the first finding here
        // is the one in the first row.
        const auto findings = AgentDiagnostics::findings(model.context().redundancySummary(), AgentRuntime::codex);
        QCOMPARE(clipboardText(), QString::fromStdString(ContextCore::IssueBriefFormatter::skills({findings.front()})));

        // Claude reaches the three copies only; Cursor's activity comes from local files.
        model.navigation().setSelectedTelemetryRuntime(AgentRuntime::claude);
        QTRY_COMPARE(view.skillSectionTexts().value(0), QStringLiteral("Claude skill access & overlap"));
        // No policy needs review for Claude, because the unverified one belongs to the Codex copy
        // of the pair. The three groups with hidden Codex policies drop out as well.
        QCOMPARE(view.skillSectionTexts().value(2),
            QStringLiteral("3 accessible definitions · 0 invocation policies to review · 3 overlap findings"));
        QCOMPARE(view.activityButton()->text(), QStringLiteral("Inspect Claude activity"));
        QVERIFY(view.activityLabel()->text().startsWith(QStringLiteral("Live telemetry is not verified")));
        model.navigation().setSelectedTelemetryRuntime(AgentRuntime::cursor);
        QCOMPARE(view.activityLabel()->text(),
            QStringLiteral("Local activity files and available indexed history can be inspected. Live traces are not "
                           "provided by the current adapter."));
    }

    void partialCoverageAndNoDiscovery()
    {
        // This model is not refreshed, so the screen has to say that discovery is incomplete and
        // not show counts of zero.
        FerrowindModel empty(FakeDiscovery().function(), false);
        AgentDiagnosticsView before(&empty);
        QCOMPARE(before.skillSectionTexts().value(2),
            QStringLiteral("Skill discovery has not completed. Recheck setup to scan."));
        QCOMPARE(before.skillSectionTexts().size(), 3);

        FerrowindDiscovery discovery;
        discovery.catalog.records = catalogRecords();
        // A single skipped link is enough to call the scan partial: something was not looked at,
        // whereas a broken link leads nowhere.
        discovery.catalog.coverage.skippedLinks = 1;
        FerrowindModel model(FakeDiscovery::answering(discovery).function(), false);
        RUN_AND_WAIT(model.refresh());
        AgentDiagnosticsView view(&model);
        QVERIFY(view.skillSectionTexts().contains(
            QStringLiteral("Partial skill scan · unscanned locations may contain additional issues.")));
    }

    void folderLoadingFailureAndContext()
    {
        FerrowindDiscovery discovery;
        discovery.catalog.records = catalogRecords();
        FerrowindModel model(FakeDiscovery::answering(discovery).function(), false);
        RUN_AND_WAIT(model.refresh());
        // The gates hold a scan at a known point, so the loading state can be inspected without
        // relying on timing. Gates and flag are shared pointers because the scan runs beside this
        // thread and may still use them after the slot has returned.
        auto gate = std::make_shared<Gate>();
        auto lastGate = std::make_shared<Gate>();
        auto fail = std::make_shared<std::atomic<bool>>(false);
        // Folder "/r" waits at a gate that nothing opens, so its scan is certain to be running
        // when the screen is closed. The stop token goes to the wait for that reason: it is the
        // way out for a cancelled scan.
        model.skills().setFolderScan(
            [gate, lastGate, fail](const std::filesystem::path& folder,
                std::stop_token stop) -> std::expected<ContextCore::SkillFolderContext, QString> {
                (folder == "/r" ? lastGate : gate)->wait(stop);
                if (*fail)
                    return std::unexpected(QStringLiteral("no access"));
                ContextCore::SkillFolderContext context;
                context.path = folder.string();
                context.records
                    = {skill("/p/pdf/SKILL.md", "pdf", {policy(AgentRuntime::codex, InvocationMode::automatic)})};
                return context;
            });
        // Stored before the view is built, so the view must pick the folder up from the settings
        // and start reading it by itself.
        QSettings().setValue(QStringLiteral("skillWorkingFolder"), QStringLiteral("/p"));
        // Held by pointer so that the whole screen can be destroyed in the middle of the test
        // while a scan is running.
        auto host = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(host.get());
        auto* view = new AgentDiagnosticsView(&model, host.get());
        layout->addWidget(view);
        QuillonUI::Testing::showOffscreen(host.get(), 1000, 1400);
        QCOMPARE(view->folderLabel()->text(), QStringLiteral("/p"));
        QTRY_VERIFY(view->loadingRow()->isVisible());
        QVERIFY(view->skillSectionTexts().contains(
            QStringLiteral("Folder results are not ready. Review is available after a successful scan.")));
        QVERIFY(!snapshot(view, QStringLiteral("diagnostics-agent-loading"), 1000).isEmpty());
        gate->open();
        WAIT_FOR(view->folderTask());
        QTRY_VERIFY(!view->loadingRow()->isVisible());
        QCOMPARE(view->skillSectionTexts().value(1), QStringLiteral("Skill scope: /p"));
        // These counts come from the single record of the folder's own context. The catalogue
        // would have given 3, 1 and 6, so it is plainly not the source.
        QCOMPARE(view->skillSectionTexts().value(2),
            QStringLiteral("1 accessible definitions · 0 invocation policies to review · 0 overlap findings"));

        // A failing folder: coral sentence, not-ready body, scope back to all folders.
        *fail = true;
        // The gate is open by now, so this scan runs straight through to the failure.
        view->setWorkingFolder(QStringLiteral("/q"));
        WAIT_FOR(view->folderTask());
        QTRY_VERIFY(view->folderErrorLabel()->isVisible());
        QCOMPARE(view->folderErrorLabel()->text(), QStringLiteral("Could not inspect the selected folder. no access"));
        QCOMPARE(view->folderErrorLabel()->palette().color(QPalette::WindowText), FerrowindTheme::coral());
        QCOMPARE(view->skillSectionTexts().value(1), QStringLiteral("Skill scope: all discovered folders"));
        QCOMPARE(view->skillSectionTexts().value(2),
            QStringLiteral("Folder results are not ready. Review is available after a successful scan."));
        // The folder stays chosen and stored although it could not be read; only the scope of the
        // results falls back.
        QCOMPARE(QSettings().value(QStringLiteral("skillWorkingFolder")).toString(), QStringLiteral("/q"));
        QVERIFY(!snapshot(view, QStringLiteral("diagnostics-agent-failed-folder"), 1000).isEmpty());

        // "Choose folder…" cancelled leaves the folder; "All folders" clears it.
        view->setFolderChooser([](QWidget*) { return QString(); });
        // An empty string from the chooser means cancelled, and it must not be taken for the empty
        // folder that stands for "All folders".
        view->chooseFolder();
        QCOMPARE(view->workingFolder(), QStringLiteral("/q"));
        QCOMPARE(view->folderMenu()->actions().value(0)->text(), QStringLiteral("All folders"));
        view->folderMenu()->actions().value(0)->trigger();
        QCOMPARE(view->workingFolder(), QString());
        WAIT_FOR(view->folderTask());
        QTRY_COMPARE(view->skillSectionTexts().value(1), QStringLiteral("Skill scope: all discovered folders"));

        // Leaving the screen stops a read still running.
        // Another screen choosing the shared folder starts a read here too.
        model.workingFolder().setSkillWorkingFolder(QStringLiteral("/r"));
        // The change is made on the model and not on this view, and it has to arrive without a
        // wait.
        QCOMPARE(view->workingFolder(), QStringLiteral("/r"));
        QCOMPARE(view->folderLabel()->text(), QStringLiteral("/r"));
        // A QFuture is a handle to shared state, so this copy can still be asked after the view
        // that owned the task is gone.
        const QFuture<void> running = view->folderTask();
        host.reset();
        QVERIFY(running.isCanceled());
        // Awaited, because the scan reaches the gate in its own time. The arrival shows that a
        // read had really been started for "/r".
        QTRY_COMPARE(lastGate->arrivals(), 1);
    }

    void folderMenuOffersTwentyProjects()
    {
        FerrowindDiscovery discovery;
        for (int i = 0; i < 25; ++i)
            discovery.projects.push_back({.id = "/w/p" + std::to_string(i),
                .path = "/w/p" + std::to_string(i),
                .name = "p" + std::to_string(i)});
        // The second of the 25 projects is replaced, not added, so the number of projects stays
        // the same.
        discovery.projects[1] = {.id = "/w/R&D", .path = "/w/R&D", .name = "R&D"};
        FerrowindModel model(FakeDiscovery::answering(discovery).function(), false);
        RUN_AND_WAIT(model.refresh());
        AgentDiagnosticsView view(&model);
        QStringList titles;
        for (QAction* action : view.folderMenu()->actions())
            if (!action->isSeparator())
                titles.append(action->text());
        // Two fixed entries and the first 20 of the 25 projects make 22, so the last title is p19
        // and p20 to p24 are left out.
        QCOMPARE(titles.size(), 22);
        QCOMPARE(titles[1], QStringLiteral("Choose folder…"));
        QCOMPARE(titles[2], QStringLiteral("p0 · /w/p0"));
        QCOMPARE(titles.last(), QStringLiteral("p19 · /w/p19"));
        // An ampersand in a name is shown, not taken as a shortcut marker; picking it stores the path.
        QCOMPARE(titles[3], QStringLiteral("R&&D · /w/R&&D"));
        // This index counts the separator that the titles skip: All folders 0, Choose folder 1,
        // separator 2, p0 3, R&D 4. The same entry is titles[3]. The stored path has a single
        // ampersand, as the doubling is for display only.
        view.folderMenu()->actions()[4]->trigger();
        QCOMPARE(QSettings().value(QStringLiteral("skillWorkingFolder")).toString(), QStringLiteral("/w/R&D"));
    }

    void handOversSetThePendingFieldsAndLeave()
    {
        FerrowindDiscovery discovery;
        discovery.catalog.records = catalogRecords();
        FerrowindModel model(FakeDiscovery::answering(discovery).function(), false);
        RUN_AND_WAIT(model.refresh());
        auto& navigation = model.navigation();
        // Mode and evidence pane start out opposite to what the hand-over must leave, so the
        // checks cannot pass on initial values.
        navigation.setSkillsMode(SkillsMode::cleanup);
        navigation.setEvidenceOpen(true);
        AgentDiagnosticsView view(&model);

        view.reviewInvocationPolicies();
        QCOMPARE(navigation.pendingSkillAllFolders(), true);
        QVERIFY(navigation.pendingSkillRuntime() == AgentRuntime::codex);
        // The filter asks for the very mode that the section counts as "to review", so the library
        // opens on those skills.
        QVERIFY(navigation.pendingSkillInvocation() == InvocationMode::unverified);
        QVERIFY(navigation.section() == AppSection::skills);
        QVERIFY(navigation.skillsMode() == SkillsMode::library);
        QVERIFY(!navigation.evidenceOpen());

        navigation.setSelectedTelemetryRuntime(AgentRuntime::claude);
        buttonTitled(view.skillSection(), QStringLiteral("Review Claude skills and cleanup"))->click();
        QVERIFY(navigation.pendingSkillRuntime() == AgentRuntime::claude);
        // The first hand-over left "unverified" pending. The general one must clear it, or the
        // Claude skills would be filtered by a choice made for Codex.
        QVERIFY(!navigation.pendingSkillInvocation());

        navigation.setSelectedTelemetryRuntime(AgentRuntime::codex);
        // Opened again, since the earlier hand-over had closed it and the last check would
        // otherwise prove nothing.
        navigation.setEvidenceOpen(true);
        QCOMPARE(view.activityButton()->text(), QStringLiteral("Inspect Codex activity"));
        view.activityButton()->click();
        QVERIFY(navigation.section() == AppSection::telemetry);
        QVERIFY(!navigation.evidenceOpen());
    }
};

// The class with Q_OBJECT is defined in this source file, so moc's output has to be included after
// it, as the last line does.
QTEST_MAIN(DiagnosticsViewsTests)
#include "DiagnosticsViewsTests.moc"
