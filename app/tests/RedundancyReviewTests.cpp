// The redundancy review: its finding row and figures over hand-made findings, then the whole
// screen over a fixture home through the application's real discovery, analyzer and refresh: the
// filters, the copy of the brief and the verification after real file changes.
#include "app/Core/FerrowindModel.h"
#include "app/Diagnostics/EfficiencyOpportunityPanel.h"
#include "app/Shell/ContentUnavailableView.h"
#include "app/Shell/ContextChoiceMenu.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/FirstFitContainer.h"
#include "app/Shell/LazyColumn.h"
#include "app/Shell/LineLimitedLabel.h"
#include "app/Shell/ReflowRow.h"
#include "app/Shell/ShellStyle.h"
#include "app/Skills/RedundancyFindingRow.h"
#include "app/Skills/RedundancyReviewView.h"
#include "app/Skills/RedundancySummaryView.h"
#include "app/Skills/RedundancyTruthBanner.h"
#include "app/Skills/RedundancyVerificationPanel.h"
#include "app/Skills/SkillsLedgerView.h"
#include "app/tests/TestSupport/SettingsTestCase.h"

#include "ContextCore/Audits/IssueBriefFormatter.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"
#include "QuillonUI/tests/TestSupport/PaletteSnapshots.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>

using namespace Ferrowind;
using ContextCore::AgentRuntime;
using ContextCore::SkillRedundancyConfidence;
using ContextCore::SkillRedundancyFinding;
using ContextCore::SkillRedundancyKind;
using ContextCore::SkillRedundancyMember;
using ContextCore::SkillRedundancySummary;
using ContextCore::Testing::FakeHome;

// A macro and not a function because QTRY_VERIFY_WITH_TIMEOUT returns from the function it stands
// in. Inside a helper a timeout would end the helper, and the test would go on with an unfinished
// future.
#define WAIT_FOR(future) QTRY_VERIFY_WITH_TIMEOUT((future).isFinished(), 60000)
// The do/while makes the macro a single statement and gives each use its own scope, so several
// uses in one test don't declare "pending" twice. The call is evaluated once and its future is
// held while the events run.
#define RUN_AND_WAIT(call)                                                                                             \
    do {                                                                                                               \
        const QFuture<void> pending = (call);                                                                          \
        WAIT_FOR(pending);                                                                                             \
    } while (0)

namespace {

QStringList strings(std::initializer_list<const char*> texts)
{
    QStringList result;
    for (const char* text : texts)
        result.push_back(QString::fromUtf8(text));
    return result;
}

QString text(const char* value)
{
    return QString::fromUtf8(value);
}

// Widgets dropped with deleteLater stay alive through a plain processEvents, so their deletions
// are sent by hand. The pair runs twice because handling the events of the first round can drop or
// lay out further widgets, which the second round then finishes.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The description comes from the name, so two members with one name also share their description.
// The 1500 logical bytes belong to the member; the duplicate bytes of a finding are set separately
// by the tests that need them.
SkillRedundancyMember member(const std::string& id, const std::string& name, bool cache = false)
{
    return {
        .id = id, .name = name, .description = name + " does things", .logicalBytes = 1500, .isManagedCache = cache};
}

// Makes a high-confidence exact copy; tests that need another kind change it afterwards. Without a
// keep id the first member is the keep candidate. A given id is taken as it is, even if no member
// has it, which is how a finding without a listed keep candidate is made.
SkillRedundancyFinding finding(std::vector<SkillRedundancyMember> members, std::string keep = {})
{
    SkillRedundancyFinding made;
    made.kind = SkillRedundancyKind::exactCopy;
    made.confidence = SkillRedundancyConfidence::high;
    made.members = std::move(members);
    // Reads made.members because the parameter has been moved from by now. With no members and no
    // id given the candidate stays empty.
    made.keepCandidateID = keep.empty() && !made.members.empty() ? made.members.front().id : keep;
    made.id = "Exact copy:" + made.keepCandidateID;
    made.recommendation = "Keep one copy.";
    return made;
}

// Searches the whole tree below the parent, not only its direct children. Passing {} as the name
// gives a null QString, which findChildren takes as no restriction, so the texts of all labels
// come back.
QStringList labelTexts(const QWidget* parent, const QString& name)
{
    QStringList texts;
    for (const QLabel* label : parent->findChildren<QLabel*>(name))
        texts.push_back(label->text());
    return texts;
}

// Lays a widget out at a width on the themed canvas and writes it as the window would show it.
QString saveThemed(QWidget* content, const QString& name, int width)
{
    // The page lives on the stack and becomes the content's parent through its layout, so the
    // widget passed in is destroyed when this function returns. Callers hand over a fresh one and
    // don't keep it.
    QWidget page;
    QuillonUI::qnTheme(&page, FerrowindTheme::palette());
    page.setStyleSheet(shellStyleSheet());
    QuillonUI::Testing::snapshotColumn(&page, 20, 12)->addWidget(content);
    // Fonts and padding from the style sheet have to be applied before the height is worked out,
    // or the page would be measured with unstyled sizes. A layout without height-for-width gives 0
    // in place of a measured height.
    page.ensurePolished();
    const int height = page.layout()->hasHeightForWidth() ? page.layout()->totalHeightForWidth(width) : 0;
    return QuillonUI::Testing::saveSnapshot(&page, name, width, height);
}

// The window's recommendations factory: the diagnostics family's real panel.
RecommendationsPanel realPanel(RecommendationsPanelSetup setup)
{
    // The second half of the result is how the review updates the panel later. It captures the
    // bare pointer, so it may be called only while the panel lives. The setup is taken by value,
    // which is why its list and callback can be moved out.
    auto* panel = new EfficiencyOpportunityPanel(setup.title, setup.sourceNote, std::move(setup.opportunities),
        setup.maxVisible, setup.columnCount, setup.copyCount, std::move(setup.onCopyAll));
    return {panel, [panel](auto opportunities, std::optional<int> count) {
                panel->setOpportunities(std::move(opportunities), count);
            }};
}

// Name and description go into the front matter unquoted, so keep them to plain words: a colon
// followed by a space, for instance, would change how the YAML reads.
std::string skillDocument(const std::string& name, const std::string& description, const std::string& body)
{
    return "---\nname: " + name + "\ndescription: " + description + "\n---\n" + body + "\n";
}

// The same skill for Codex and Claude, byte for byte.
void writeExactPair(const FakeHome& home, const std::string& name, const std::string& description)
{
    const std::string document = skillDocument(name, description, "Steps for " + name + ".");
    home.write(".codex/skills/" + name + "/SKILL.md", document);
    home.write(".claude/skills/" + name + "/SKILL.md", document);
}

// The tallest height each watched widget was given, by its object name and its height when
// watching began.
class TallestHeights : public QObject {
public:
    // Both heights start out equal, so a widget that is never resized, or only shrinks, ends with
    // tallest equal to first.
    struct Watched {
        QString name;
        int first = 0;
        int tallest = 0;
    };

    void watch(QWidget* widget)
    {
        // The filter sees each resize as it is delivered, including a height that lasts for a
        // single layout pass. Comparing heights after things have settled would miss that.
        widget->installEventFilter(this);
        const QString name = widget->objectName().isEmpty() ? QString::fromUtf8(widget->metaObject()->className())
                                                            : widget->objectName();
        watched_[widget] = {name, widget->height(), widget->height()};
        // A card rebuilt on the way is forgotten with its address.
        connect(widget, &QObject::destroyed, this, [this](QObject* gone) { watched_.erase(gone); });
    }
    std::vector<Watched> watched() const
    {
        std::vector<Watched> result;
        for (const auto& [widget, watched] : watched_)
            result.push_back(watched);
        return result;
    }

protected:
    // Takes the size from the event and only ever raises the record. Returning false lets the
    // widget handle the resize as usual, so watching doesn't change the layout being measured.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const auto found = watched_.find(watched);
        if (event->type() == QEvent::Resize && found != watched_.end())
            found->second.tallest = std::max(found->second.tallest, static_cast<QResizeEvent*>(event)->size().height());
        return false;
    }

private:
    // Keyed by QObject because destroyed is emitted from the QObject destructor, when the widget
    // part is already gone and the address is all that can be used. Erasing there also keeps a new
    // widget at the same address from inheriting old heights.
    std::map<QObject*, Watched> watched_;
};

} // namespace

// The first four slots give hand-made findings to single widgets. The other three write skill
// files to a fixture home and build a model over it. HOME is set before that model exists, and the
// last statement waits until the model reports no active work, so the model and the fixture aren't
// torn down under a running job.
class RedundancyReviewTests : public Testing::SettingsTestCase {
    Q_OBJECT

private slots:
    void theRowShowsItsFinding()
    {
        // One row of expectations. The title and verificationNames differ on purpose: the title
        // names each skill once, while the verification names list a name for each member.
        struct Case {
            const char* label;
            SkillRedundancyFinding finding;
            QString title;
            QString verificationNames;
            QStringList agents;
            QString bytes; // empty: no byte text
            QStringList firstMemberTags;
        };
        // Members A, A and B give the title "A ↔ B" but the member names "A ↔ A ↔ B". This is the
        // one case with runtimes and duplicate bytes; the others leave both at their defaults and
        // so show "No active exposure proven" and no byte text.
        SkillRedundancyFinding aab = finding({member("/a1", "A"), member("/a2", "A"), member("/b", "B")});
        aab.affectedRuntimes = {AgentRuntime::codex, AgentRuntime::claude};
        aab.estimatedDuplicateBytes = 1500;
        SkillRedundancyFinding same = finding({member("/x1", "deploy"), member("/x2", "deploy")});
        SkillRedundancyFinding managedKeep = finding({member("/m1", "pdf", true), member("/m2", "pdf")});
        // The keep id belongs to neither member, so the first member has no tag at all. The second
        // is a managed copy, which must not affect the first member's tags.
        SkillRedundancyFinding noKeep = finding({member("/n1", "n"), member("/n2", "n", true)}, "/elsewhere");
        const QString arrow = QStringLiteral(" \u2194 ");
        const std::vector<Case> cases {
            {"repeated names", aab, text("A") + arrow + text("B"), text("A") + arrow + text("A") + arrow + text("B"),
                strings({"Codex", "Claude"}), text("2 KB duplicate"), strings({"KEEP CANDIDATE"})},
            {"one shared name", same, text("deploy"), text("deploy") + arrow + text("deploy"),
                strings({"No active exposure proven"}), {}, strings({"KEEP CANDIDATE"})},
            {"managed keep candidate", managedKeep, text("pdf"), text("pdf") + arrow + text("pdf"),
                strings({"No active exposure proven"}), {}, strings({"KEEP CANDIDATE", "MANAGED CACHE"})},
            {"no keep candidate", noKeep, text("n"), text("n") + arrow + text("n"),
                strings({"No active exposure proven"}), {}, {}},
        };
        for (const Case& each : cases) {
            RedundancyFindingRow row(each.finding);
            // The row's height depends on its width, so both are set together here and at the
            // later resizes.
            row.resize(760, row.heightForWidth(760));
            QCOMPARE(RedundancyFindingRow::title(each.finding), each.title);
            QCOMPARE(RedundancyFindingRow::memberNames(each.finding), each.verificationNames);
            QCOMPARE(row.agentTexts(), each.agents);
            // A row without duplicate bytes may have no byte label at all, so a null pointer is
            // read as empty text.
            QCOMPARE(row.bytesLabel() ? row.bytesLabel()->text() : QString(), each.bytes);
            QCOMPARE(
                RedundancyFindingRow::memberTags(each.finding, each.finding.members.front()), each.firstMemberTags);
            // The detail doesn't exist while the row is folded: it is made on unfolding, not
            // merely shown.
            QVERIFY2(!row.detail(), each.label);
            row.setExpanded(true);
            QVERIFY(row.detail());
            // The tags in the unfolded cards, in member order.
            QStringList shownTags;
            for (const SkillRedundancyMember& each2 : each.finding.members)
                shownTags += RedundancyFindingRow::memberTags(each.finding, each2);
            QCOMPARE(labelTexts(row.detail(), QStringLiteral("memberTag")), shownTags);
        }
        // Zero bytes give an empty text, not a "0 KB" one. 1500 bytes are counted in thousands:
        // 1.5 KB, shown as 2. Counted in units of 1024 it would be 1.46 and round down to 1.
        QCOMPARE(RedundancyFindingRow::bytesText(0), QString());
        QCOMPARE(RedundancyFindingRow::bytesText(1500), QStringLiteral("2 KB duplicate"));
    }

    void theRowUnfoldsAndFitsItsHeader()
    {
        // One path lies under the home directory and one outside it, so a single finding shows
        // both forms: the first is shortened with "~", the second stays as it is. The longer names
        // give the header something to fit.
        SkillRedundancyFinding made
            = finding({member(QDir::homePath().toStdString() + "/.codex/skills/a/SKILL.md", "release-notes-writer"),
                member("/opt/skills/a/SKILL.md", "release-notes-writer-legacy")});
        made.kind = SkillRedundancyKind::versionDrift;
        made.confidence = SkillRedundancyConfidence::medium;
        made.evidence = {};
        RedundancyFindingRow row(made);
        row.resize(760, row.heightForWidth(760));
        row.show();
        settle();
        // Arrangement 0 is the wide header and 1 the compact one. The row has to be shown and its
        // events handled first, because the choice follows the width it is laid out at.
        QCOMPARE(row.headerArrangement(), 0);
        QTest::mouseClick(row.headerButton(), Qt::LeftButton);
        QVERIFY(row.isExpanded());
        QVERIFY(row.detail());
        // An empty evidence list keeps its heading; the path under home starts with "~".
        QVERIFY(labelTexts(row.detail(), {}).contains(QStringLiteral("WHY IT WAS FLAGGED")));
        QVERIFY(row.detail()->findChildren<QLabel*>(QStringLiteral("evidenceLine")).isEmpty());
        const QStringList paths = labelTexts(row.detail(), QStringLiteral("memberPath"));
        QCOMPARE(paths,
            (QStringList {QStringLiteral("~/.codex/skills/a/SKILL.md"), QStringLiteral("/opt/skills/a/SKILL.md")}));
        QVERIFY(!saveThemed(new RedundancyFindingRow(made, true), QStringLiteral("redundancy-row-unfolded"), 800)
                     .isEmpty());
        // Folding by a second click has to remove the detail again, not hide it. The events run
        // first so that a deferred removal is finished when the check asks.
        QTest::mouseClick(row.headerButton(), Qt::LeftButton);
        settle();
        QVERIFY(!row.isExpanded());
        QVERIFY(!row.detail());
        // Narrow: the compact header; wide again: the wide one.
        row.resize(300, row.heightForWidth(300));
        settle();
        QCOMPARE(row.headerArrangement(), 1);
        row.resize(760, row.heightForWidth(760));
        settle();
        QCOMPARE(row.headerArrangement(), 0);
        QVERIFY(!saveThemed(new RedundancyFindingRow(made), QStringLiteral("redundancy-row-narrow"), 320).isEmpty());
    }

    void theFiguresCountTheSummary()
    {
        // No summary: five zeros and the zero-bytes text.
        QStringList values;
        for (const auto& figure : RedundancySummaryView::figures(std::nullopt))
            values.push_back(figure.value);
        QCOMPARE(values, strings({"0", "0", "0", "0", "0", "Zero KB"}));
        // A view that was never given a summary shows the same texts as figures(std::nullopt), in
        // the compact form as well as in the full one.
        for (bool compact : {true, false}) {
            RedundancySummaryView view(compact);
            QStringList shown;
            for (const QLabel* label : view.valueLabels())
                shown.push_back(label->text());
            QCOMPARE(shown, values);
        }

        // 1,234 exact groups; cache-only, drift and overlap bytes stay out of the byte figure.
        SkillRedundancySummary summary;
        // Enough groups to need a thousands separator. Each has its own first member and therefore
        // its own finding id. Together they hold 1,234 × 1,000 = 1,234,000 duplicate bytes, the
        // only bytes that may reach the byte figure.
        for (int index = 0; index < 1234; ++index) {
            SkillRedundancyFinding exact = finding({member("/e" + std::to_string(index), "e"), member("/f", "e")});
            exact.estimatedDuplicateBytes = 1000;
            summary.findings.push_back(exact);
        }
        // Both copies are managed, which is what makes the finding cache-only. The byte amounts of
        // this and the next two findings differ so that a wrong total shows its source: 6.2 MB
        // would mean the cache got in, 8.2 MB the drift and 10.2 MB the overlap.
        SkillRedundancyFinding cache = finding({member("/c1", "c", true), member("/c2", "c", true)});
        cache.estimatedDuplicateBytes = 5'000'000;
        SkillRedundancyFinding drift = finding({member("/d1", "d"), member("/d2", "d")});
        drift.kind = SkillRedundancyKind::versionDrift;
        drift.estimatedDuplicateBytes = 7'000'000;
        SkillRedundancyFinding overlap = finding({member("/o1", "o"), member("/o2", "p")});
        overlap.kind = SkillRedundancyKind::semanticOverlap;
        overlap.estimatedDuplicateBytes = 9'000'000;
        summary.findings.insert(summary.findings.end(), {cache, drift, overlap});
        values.clear();
        for (const auto& figure : RedundancySummaryView::figures(summary))
            values.push_back(figure.value);
        // The first figure is the number to review: 1,234 exact groups, one drift and one overlap
        // make 1,236, without the cache-only finding. That one has a figure of its own, one of the
        // three ones. 1,234,000 bytes read as 1.2 MB.
        QCOMPARE(values, strings({"1,236", "1,234", "1", "1", "1", "1.2 MB"}));
        RedundancySummaryView cards(false);
        cards.setSummary(summary);
        QCOMPARE(cards.valueLabels().front()->text(), QStringLiteral("1,236"));
        QVERIFY(
            !saveThemed(new RedundancySummaryView(false), QStringLiteral("redundancy-summary-cards"), 1000).isEmpty());
    }

    void theBannerAndHandoffFollowTheWidth()
    {
        // The compact banner cuts its explanation at two lines. The full one drops its badge
        // instead when it gets narrow, and it has to be shown, because isVisible is false for a
        // child of a hidden window.
        RedundancyTruthBanner compact(true);
        QCOMPARE(compact.explanation()->maximumLines(), 2);
        RedundancyTruthBanner full(false);
        full.resize(900, full.heightForWidth(900));
        full.show();
        settle();
        QVERIFY(full.showsBadge());
        QVERIFY(full.badge()->isVisible());
        full.resize(380, full.heightForWidth(380));
        settle();
        QVERIFY(!full.showsBadge());
        QVERIFY(!full.badge()->isVisible());

        ContextCore::SkillIssueBaseline baseline;
        // One finding with a repeated name is enough: it later serves as both the baseline and the
        // result, to show that the result row doesn't fold the names.
        baseline.findings = {finding({member("/a1", "A"), member("/a2", "A"), member("/b", "B")})};
        RedundancyVerificationPanel panel(false);
        panel.setState(baseline, std::nullopt, false);
        panel.resize(900, panel.heightForWidth(900));
        panel.show();
        settle();
        QVERIFY(panel.handoff()->isWide());
        // Wide: the text on its lines, the button at the panel's trailing edge, whatever opens below.
        const auto verifyRight
            = [&panel] { return panel.verifyButton()->mapTo(&panel, QPoint(panel.verifyButton()->width(), 0)).x(); };
        // The handoff row fills the panel's content width and the button ends where the row ends.
        // Both are needed: a button flush with a row that is too short would still sit inside the
        // panel.
        QCOMPARE(panel.handoff()->width(), panel.contentLayout()->contentsRect().width());
        QCOMPARE(verifyRight(), panel.handoff()->mapTo(&panel, QPoint(panel.handoff()->width(), 0)).x());
        QVERIFY(panel.statusLabel()->height() < 2 * panel.statusLabel()->fontMetrics().height()); // one line
        panel.resize(300, panel.heightForWidth(300));
        settle();
        QVERIFY(!panel.handoff()->isWide());
        // Stacked: the button below the text, at its own width, at the leading edge.
        QCOMPARE(panel.verifyButton()->width(), panel.verifyButton()->sizeHint().width());
        QCOMPARE(panel.verifyButton()->mapTo(&panel, QPoint()).x(), panel.headingLabel()->mapTo(&panel, QPoint()).x());
        // Results keep every name, repeats included.
        ContextCore::SkillIssueVerification verification;
        verification.stillDetected = baseline.findings;
        panel.setState(baseline, verification, false);
        panel.resize(900, panel.heightForWidth(900));
        settle();
        QVERIFY(panel.handoff()->isWide());
        // Taken with the results folded. Opening them adds wider content to the same panel, and
        // the button's right edge must not move for it.
        const int folded = verifyRight();
        panel.setShowsDetails(true);
        settle();
        QCOMPARE(verifyRight(), folded);
        // Each result is written as state, names and kind, joined by "|". The expected names are
        // the full "A ↔ A ↔ B".
        QCOMPARE(panel.resultRows(), QStringList {QStringLiteral("STILL DETECTED|A \u2194 A \u2194 B|Exact copy")});
    }

    // The whole screen over real files.
    void theReviewCopiesAndVerifiesRealFiles()
    {
        FakeHome home;
        qputenv("HOME", QFile::encodeName(QString::fromStdString(home.path().string())));
        const std::string cache = ".codex/plugins/cache/market0/";
        const std::string cached = skillDocument("pdf-tools", "Reads PDFs.", "PDF steps.");
        // The same document under two cached plugins makes a pair in which both copies are
        // managed. With the alpha pair this gives two findings from the first scan: one cache-only
        // and one to review.
        home.write(cache + "plugin000/1.0.0/skills/pdf-tools/SKILL.md", cached);
        home.write(cache + "plugin001/1.0.0/skills/pdf-tools/SKILL.md", cached);
        writeExactPair(home, "alpha", "Formats alpha reports.");

        // The application's discovery, made to fail on demand: a real one cannot be.
        auto failing = std::make_shared<std::atomic<bool>>(false);
        // The wrapper runs the real discovery unless the flag is set. The flag is shared and
        // atomic because the function is copied into the model and may run beside the test body,
        // and all copies have to see the same switch.
        DiscoverFunction real = FerrowindDiscoveryDefaults::discover();
        FerrowindModel model([real, failing](const std::vector<std::filesystem::path>& roots,
                                 std::stop_token stop) -> std::expected<FerrowindDiscovery, FerrowindDiscoveryError> {
            if (*failing)
                return std::unexpected(FerrowindDiscoveryError {QStringLiteral("The disk went away.")});
            return real(roots, stop);
        });

        // The scroll area takes ownership of the view. It is declared after the model, so it is
        // destroyed first, and the view's reference to the model stays valid for as long as the
        // view lives.
        QScrollArea scroll;
        scroll.setWidgetResizable(true);
        auto& view = *new RedundancyReviewView(model, false, realPanel);
        scroll.setWidget(&view);
        QuillonUI::qnTheme(&scroll, FerrowindTheme::palette());
        scroll.setStyleSheet(shellStyleSheet());
        scroll.resize(1100, 900);
        scroll.show();
        settle();
        // Before any scan: zero matching, the figures at zero, no copy button.
        QCOMPARE(view.matchCountLabel()->text(), QStringLiteral("0 matching"));
        QVERIFY(view.emptyNotice());
        QCOMPARE(view.emptyNotice()->title(), QStringLiteral("No matching consolidation candidates"));
        // The panel came from realPanel, so it can be cast to its real type. The pointer is kept
        // for the whole test: later refreshes update this panel in place.
        auto* recommendations = qobject_cast<EfficiencyOpportunityPanel*>(view.recommendations());
        QVERIFY(recommendations);
        QVERIFY(!recommendations->copyAllButton());
        const QFuture<void> first = model.refresh();
        // The future hasn't been waited for yet, so the loading flag and the new notice have to be
        // set by the call to refresh itself.
        QVERIFY(model.context().isLoading());
        QVERIFY(view.emptyNotice());
        QCOMPARE(view.emptyNotice()->description(), QStringLiteral("Scanning bounded local skill files\u2026"));
        WAIT_FOR(first);
        QTRY_VERIFY(!model.context().isLoading());
        QVERIFY(!model.context().lastError());

        // Review hides the cache-only finding; Managed cache shows only it; All evidence counts both.
        const auto& summary = *model.context().redundancySummary();
        // The reference into the model's summary is used just for these two counts, before another
        // refresh can replace what it points at.
        QCOMPARE(summary.managedCacheOnlyCount(), 1);
        QCOMPARE(summary.reviewCount(), 1);
        QCOMPARE(view.matchCountLabel()->text(), QStringLiteral("1 matching"));
        QTRY_VERIFY(recommendations->copyAllButton());
        QCOMPARE(recommendations->copyAllButton()->text(), QStringLiteral("Copy all 1 issue"));
        // The filter's enum value serves as the position of its menu action, so the enum and the
        // menu have to keep the same order. Triggering the action takes the route of a user's
        // choice without opening the popup.
        auto* kinds = static_cast<ContextChoiceMenuView*>(view.kindMenu());
        kinds->menu()->actions().at(static_cast<int>(RedundancyKindFilter::managed))->trigger();
        settle();
        QCOMPARE(view.visibleCount(), std::size_t(1));
        QVERIFY(model.skills().visibleRedundancyFindings().front()->isManagedCacheOnly());
        kinds->menu()->actions().at(static_cast<int>(RedundancyKindFilter::all))->trigger();
        settle();
        QCOMPARE(view.matchCountLabel()->text(), QStringLiteral("2 matching"));
        kinds->menu()->actions().at(static_cast<int>(RedundancyKindFilter::review))->trigger();
        // A path fragment in any case narrows the list; the model's search holds it.
        QTest::keyClicks(view.searchField(), QStringLiteral("PLUGIN000"));
        QCOMPARE(model.navigation().search(), QStringLiteral("PLUGIN000"));
        settle();
        // "plugin000" occurs only in the cache-only finding's path, and the Review filter, chosen
        // again just above, hides that finding. The search and the kind filter both have to match,
        // so nothing is left.
        QCOMPARE(view.visibleCount(), std::size_t(0));
        QCOMPARE(view.emptyNotice()->description(), QStringLiteral("Change the evidence, agent, or search filter."));
        view.searchField()->clear();
        QTest::keyClicks(view.searchField(), QStringLiteral("CLAUDE/SKILLS/ALPHA"));
        settle();
        QCOMPARE(view.visibleCount(), std::size_t(1));
        view.searchField()->clear();

        // Three actionable findings: two exact pairs and a drifted pair.
        writeExactPair(home, "beta", "Writes beta changelogs.");
        // With the alpha and beta pairs this makes three. The bodies differ under one name and
        // description, so the pair is drift and not an exact copy.
        home.write(".codex/skills/notes/SKILL.md", skillDocument("notes", "Keeps meeting notes.", "Old body."));
        // Codex reads both folders: the two definitions compete there.
        home.write(".agents/skills/notes/SKILL.md", skillDocument("notes", "Keeps meeting notes.", "New body."));
        RUN_AND_WAIT(model.refresh());
        QCOMPARE(static_cast<int>(model.context().redundancySummary()->actionableFindings().size()), 3);
        // Waits for the title, because the panel may take up the new findings after the refresh
        // future has finished.
        QTRY_COMPARE(recommendations->copyAllButton()->text(), QStringLiteral("Copy all 3 issues"));
        QVERIFY(!view.verificationPanel());
        QTest::mouseClick(recommendations->copyAllButton(), Qt::LeftButton);
        settle();
        // The expected text comes from the formatter over the full list of actionable findings, so
        // this checks that the button copies that list, in that order, and not how a brief is
        // worded.
        QCOMPARE(QGuiApplication::clipboard()->text(),
            QString::fromStdString(
                ContextCore::IssueBriefFormatter::skills(model.context().redundancySummary()->actionableFindings())));
        RedundancyVerificationPanel* panel = view.verificationPanel();
        QVERIFY(panel);
        QCOMPARE(panel->headingLabel()->text(), QStringLiteral("Agent handoff · 3 copied findings"));
        QVERIFY(!panel->detailsButton()->isVisible());

        // The user's agent makes the drifted pair identical and deletes one beta copy.
        home.write(".agents/skills/notes/SKILL.md", skillDocument("notes", "Keeps meeting notes.", "Old body."));
        // Leaves beta with its Codex copy alone. One of the two definitions in the copied finding
        // can no longer be scanned, so its disappearance can't count as cleared.
        std::filesystem::remove_all(home / ".claude/skills/beta");
        QTest::mouseClick(panel->verifyButton(), Qt::LeftButton);
        // The click alone must put the model into verifying and lock the button, before any events
        // run, so that a second click can't start another check.
        QVERIFY(model.context().isVerifyingSkillIssues());
        QCOMPARE(panel->verifyButton()->text(), QStringLiteral("Checking\u2026"));
        QVERIFY(!panel->verifyButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!model.context().isVerifyingSkillIssues(), 60000);
        QVERIFY(panel->verifyButton()->isEnabled());
        // alpha was not touched and is still detected. The two notes files are identical now but
        // still a redundant pair, so they count as detected too. beta has lost a file and is
        // unverified. 0 + 2 + 1 covers the three copied findings.
        QCOMPARE(panel->statusLabel()->text(),
            QStringLiteral("0 cleared with the same definitions scanned · 2 still detected · 1 unverified"));
        // isVisibleTo asks whether the widget would show with the panel, so the answer doesn't
        // depend on what surrounds the panel.
        QVERIFY(panel->caveatLabel()->isVisibleTo(panel));
        QVERIFY(panel->detailsButton()->isVisibleTo(panel));
        QCOMPARE(panel->detailsButton()->text(), QStringLiteral("Show issue results"));
        QTest::mouseClick(panel->detailsButton(), Qt::LeftButton);
        QCOMPARE(panel->detailsButton()->text(), QStringLiteral("Hide issue results"));
        // The rows are looked up, not compared as a list, so their order is free. notes keeps the
        // kind it was copied with, "Version drift", although its files no longer differ.
        const QStringList results = panel->resultRows();
        QCOMPARE(results.size(), 3);
        QVERIFY(results.contains(QStringLiteral("STILL DETECTED|alpha \u2194 alpha|Exact copy")));
        QVERIFY(results.contains(QStringLiteral("STILL DETECTED|notes \u2194 notes|Version drift")));
        QVERIFY(results.contains(QStringLiteral("UNVERIFIED|beta \u2194 beta|Exact copy")));
        settle();
        QVERIFY(!QuillonUI::Testing::saveSnapshot(&scroll, QStringLiteral("redundancy-review-verified"), 1100, 900)
                     .isEmpty());

        // A rescan that fails proves nothing.
        *failing = true;
        // Verification goes through the same discovery function, so the flag makes its rescan
        // fail. The two findings detected a moment ago are not carried over: all three become
        // unverified.
        RUN_AND_WAIT(model.verifySkillIssues());
        QVERIFY(model.context().lastError());
        QCOMPARE(panel->statusLabel()->text(),
            QStringLiteral("0 cleared with the same definitions scanned · 0 still detected · 3 unverified"));
        *failing = false;

        // Five actionable findings, the list narrowed to Codex and drift: the brief holds all five.
        writeExactPair(home, "gamma", "Plans gamma releases.");
        writeExactPair(home, "delta", "Checks delta budgets.");
        writeExactPair(home, "epsilon", "Answers epsilon tickets.");
        RUN_AND_WAIT(model.refresh());
        // A copy, so the expected brief can't change with the model. The five are alpha, notes,
        // gamma, delta and epsilon; beta has a single file left and is no longer a finding.
        const auto actionable = model.context().redundancySummary()->actionableFindings();
        QCOMPARE(actionable.size(), std::size_t(5));
        auto* agents = static_cast<ContextChoiceMenuView*>(view.agentMenu());
        agents->menu()->actions().at(static_cast<int>(RedundancyAgentFilter::codex))->trigger();
        // No drifted pair is left on disk, since the notes files were made identical, so these
        // filters match none of the five. The title and the clipboard must still cover them all.
        kinds->menu()->actions().at(static_cast<int>(RedundancyKindFilter::drift))->trigger();
        settle();
        QCOMPARE(kinds->selectedTitle(), QStringLiteral("Version drift"));
        QCOMPARE(agents->selectedTitle(), QStringLiteral("Codex"));
        QTRY_COMPARE(recommendations->copyAllButton()->text(), QStringLiteral("Copy all 5 issues"));
        QTest::mouseClick(recommendations->copyAllButton(), Qt::LeftButton);
        settle();
        QCOMPARE(QGuiApplication::clipboard()->text(),
            QString::fromStdString(ContextCore::IssueBriefFormatter::skills(actionable)));
        // Copying again replaces the baseline: the heading counts the new brief, and the results
        // of the earlier checks go away with their caveat and details button.
        QCOMPARE(panel->headingLabel()->text(), QStringLiteral("Agent handoff · 5 copied findings"));
        QCOMPARE(panel->statusLabel()->text(),
            QStringLiteral("Paste the brief into an agent. After changes, rescan each original finding against the "
                           "same file locations."));
        QVERIFY(!panel->caveatLabel()->isVisibleTo(panel));
        QVERIFY(!panel->detailsButton()->isVisibleTo(panel));
        // The figures do not follow the agent menu.
        QCOMPARE(view.summary()->valueLabels().front()->text(), QStringLiteral("5"));
        QTRY_VERIFY_WITH_TIMEOUT(!model.activeWorkDescription(), 60000);
    }

    void narrowingTheListStretchesNoCard()
    {
        // The review is laid out at its old height before its frame shrinks it. Spare height that
        // went into a card stretched it by every dropped row for that pass, and the card's drop
        // shadow was blurred at that size: seconds per keystroke on a large home.
        FakeHome home;
        qputenv("HOME", QFile::encodeName(QString::fromStdString(home.path().string())));
        // Each fourth skill drifts, which makes 10 drifted pairs and 30 exact ones. Starting the
        // numbers at 100 gives all names three digits, so a search for "skill-107" finds one
        // skill. That is index 7, and 7 % 4 == 3 makes it a drifted pair.
        for (int index = 0; index < 40; ++index) {
            const std::string name = "skill-" + std::to_string(100 + index);
            if (index % 4 == 3) {
                home.write(".codex/skills/" + name + "/SKILL.md", skillDocument(name, "Drifts.", "Old body."));
                home.write(".agents/skills/" + name + "/SKILL.md", skillDocument(name, "Drifts.", "New body."));
            } else {
                writeExactPair(home, name, "Formats report " + name + ".");
            }
        }
        FerrowindModel model;
        RUN_AND_WAIT(model.refresh());
        QCOMPARE(model.skills().visibleRedundancyFindings().size(), std::size_t(40));
        // The mode is set before the ledger is built, so the ledger opens on the review and calls
        // the factory below for it.
        model.navigation().setSkillsMode(SkillsMode::redundancy);
        SkillsLedgerView ledger(model,
            {.redundancy = [&model](bool compact) { return new RedundancyReviewView(model, compact, realPanel); }});
        QuillonUI::qnTheme(&ledger, FerrowindTheme::palette());
        ledger.setStyleSheet(shellStyleSheet());
        ledger.resize(1180, 740);
        ledger.show();
        settle();
        auto* view = ledger.screen()->findChild<RedundancyReviewView*>();
        QVERIFY(view);
        QTRY_VERIFY(!view->rows().isEmpty());
        // The list has to be tall to begin with. The spare height that could go into a card is
        // what the dropped rows leave behind, and a short list would leave too little to notice.
        QVERIFY(view->list()->height() > 3000);
        TallestHeights heights;
        // Collected after the first layout has settled, so each card's starting height is its
        // resting one. The banner and the recommendations must be among them: they stand beside
        // the list and stay when its rows go.
        const QList<QuillonUI::QNCard*> cards = view->findChildren<QuillonUI::QNCard*>();
        QVERIFY(cards.contains(view->truthBanner()));
        QVERIFY(cards.contains(view->recommendations()));
        for (QWidget* card : cards)
            heights.watch(card);

        // Three changes while the cards are watched: from 40 findings to 1, back to 40, then to
        // the 10 drifted ones. The heights are compared after all of them, so a stretch in an
        // earlier step still shows.
        model.navigation().setSearch(QStringLiteral("skill-107"));
        settle();
        QTRY_COMPARE(view->rows().size(), 1);
        model.navigation().setSearch(QString());
        settle();
        model.navigation().setRedundancyKindFilter(RedundancyKindFilter::drift);
        settle();
        QCOMPARE(view->visibleCount(), std::size_t(10));
        QTRY_VERIFY(!view->rows().isEmpty());
        // Destroyed cards are taken off the watch list. Without this minimum the loop below could
        // pass because hardly any card was left to compare.
        QVERIFY(heights.watched().size() >= 8);
        // The match is exact, with no tolerance. A card that got shorter passes, since the tallest
        // height is never lowered; one that was taller for a single pass fails.
        for (const TallestHeights::Watched& card : heights.watched())
            QVERIFY2(card.tallest == card.first,
                qPrintable(card.name + QStringLiteral(" grew from %1 to %2").arg(card.first).arg(card.tallest)));
        QTRY_VERIFY_WITH_TIMEOUT(!model.activeWorkDescription(), 60000);
    }

    void aRowKeepsItsUnfoldingWhileListed()
    {
        FakeHome home;
        qputenv("HOME", QFile::encodeName(QString::fromStdString(home.path().string())));
        writeExactPair(home, "alpha", "Formats alpha reports.");
        writeExactPair(home, "beta", "Writes beta changelogs.");
        FerrowindModel model;
        RUN_AND_WAIT(model.refresh());
        QScrollArea scroll;
        scroll.setWidgetResizable(true);
        // The compact form, without a recommendations factory, which is why recommendations() is
        // null at the end of the test.
        auto& view = *new RedundancyReviewView(model, true);
        scroll.setWidget(&view);
        scroll.resize(420, 900);
        scroll.show();
        settle();
        QTRY_COMPARE(view.rows().size(), 2);
        // A rescan that finds the same findings keeps the summary the list points into.
        const SkillRedundancyFinding* held = model.skills().visibleRedundancyFindings().front();
        // The files haven't changed between the two refreshes. The next check compares addresses,
        // not contents: an equal summary stored anew would leave the list's pointers aimed at the
        // old one.
        RUN_AND_WAIT(model.refresh());
        QCOMPARE(model.skills().visibleRedundancyFindings().front(), held);
        settle();
        view.rows().front()->setExpanded(true);
        const std::string id = view.rows().front()->finding().id;
        // Narrowing to that finding keeps it unfolded; narrowing it away and back folds it.
        const QString name = QString::fromStdString(view.rows().front()->finding().members.front().name);
        // The name was copied out of the row first, because the search may rebuild the rows. It
        // matches one of the two findings, so the row that stays is the unfolded one.
        model.navigation().setSearch(name);
        settle();
        QTRY_COMPARE(view.rows().size(), 1);
        QVERIFY(view.rows().front()->isExpanded());
        model.navigation().setSearch(QStringLiteral("nothing like it"));
        settle();
        model.navigation().setSearch(QString());
        settle();
        QTRY_COMPARE(view.rows().size(), 2);
        // Both rows are checked, so the result doesn't depend on which of them was unfolded. The
        // unfolding lasts as long as the finding is listed and is not remembered for its return.
        for (RedundancyFindingRow* row : view.rows())
            QVERIFY(!row->isExpanded());
        QVERIFY(!view.recommendations());
        QTRY_VERIFY_WITH_TIMEOUT(!model.activeWorkDescription(), 60000);
    }
};

QTEST_MAIN(RedundancyReviewTests)
#include "RedundancyReviewTests.moc"
