// The skills section's host and the "Agent policies" ledger's parts: the compact rule and the
// filter toggle as plain code, the skill row, the governance chips, and the host's mode dispatch
// over a model that has not scanned yet.
#include "app/Core/FerrowindModel.h"
#include "app/Shell/Badges.h"
#include "app/Shell/ContentUnavailableView.h"
#include "app/Shell/ContextModeToggle.h"
#include "app/Shell/FerrowindButton.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/FirstFitContainer.h"
#include "app/Shell/LineLimitedLabel.h"
#include "app/Shell/PendingScreen.h"
#include "app/Shell/ScreenHeader.h"
#include "app/Shell/SelectableLabel.h"
#include "app/Skills/PolicyLedgerView.h"
#include "app/Skills/SkillRow.h"
#include "app/Skills/SkillsGovernanceView.h"
#include "app/Skills/SkillsLedgerLayout.h"
#include "app/Skills/SkillsLedgerView.h"
#include "app/Skills/SkillsModePicker.h"
#include "app/Skills/TintedSurface.h"
#include "app/tests/TestSupport/SkillRecordBuilder.h"
#include "app/tests/TestSupport/TemporarySettings.h"

#include "QuillonUI/Components/QNDisplay.h"
#include "QuillonUI/tests/TestSupport/PaletteSnapshots.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"
#include "app/Shell/ShellStyle.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace Ferrowind;
using ContextCore::AgentRuntime;
using ContextCore::InvocationMode;
using ContextCore::SkillGovernanceSummary;
using ContextCore::SkillRecord;
using ContextCore::SkillSharingSummary;
using Testing::SkillRecordBuilder;

namespace {

// Decodes the literals as UTF-8, so that expected lists may hold characters outside ASCII.
QStringList strings(std::initializer_list<const char*> texts)
{
    QStringList result;
    for (const char* text : texts)
        result.push_back(QString::fromUtf8(text));
    return result;
}

// Finds the first descendant label with this object name, at any depth, and gives null if there is
// none. Where a view builds several arrangements with equal names, the result belongs to the first
// one found.
QLabel* label(const QWidget* parent, const QString& name)
{
    return parent->findChild<QLabel*>(name);
}

// Matches only widgets that are not hidden themselves or by a container below the window. This
// keeps texts in arrangements that are built but not shown from satisfying a check.
bool hasAccessibleName(const QWidget* parent, const QString& name)
{
    for (const QWidget* child : parent->findChildren<QWidget*>()) {
        if (child->accessibleName() == name && child->isVisibleTo(parent->window()))
            return true;
    }
    return false;
}

// Flushes pending deletions before and after handling events, so that a later findChild cannot
// return a widget that was already replaced. Events posted by the last flush stay queued, so tests
// that need further passes have to wait for them.
void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Starts from an empty list of skills and overwrites each count with the same number, so the sums
// are not meant to agree: summaryOf(3) has 3 skills in total and also 3 manual and 3 not exposed.
// Tests change single fields where they must tell two counts apart.
SkillGovernanceSummary summaryOf(int every)
{
    SkillGovernanceSummary summary({}, AgentRuntime::codex);
    summary.totalCount = every;
    summary.exposedCount = every;
    summary.automaticCount = every;
    summary.defaultAutomaticCount = every;
    summary.manualOnlyCount = every;
    summary.notExposedCount = every;
    summary.reviewCount = every;
    return summary;
}

// Routes are numbered, fmt0, fmt1 and so on, so each has a path of its own that also differs from
// the record's path. Zero gives a record that is found nowhere.
SkillRecord recordWithRoutes(int routes)
{
    SkillRecordBuilder builder("/home/dev/.codex/skills/fmt/SKILL.md", "fmt");
    for (int index = 0; index < routes; ++index)
        builder.route("/home/dev/.codex/skills/fmt" + std::to_string(index) + "/SKILL.md");
    return builder.invocations();
}

// Writes `content` as the window shows it: on the themed canvas with the shell's style sheet.
QString saveThemed(QWidget* content, const QString& name, int width)
{
    // The page lives on the stack and takes `content` over through its layout, so the caller must
    // pass a heap object and not touch it after the call.
    QWidget page;
    QuillonUI::qnTheme(&page, FerrowindTheme::palette());
    page.setStyleSheet(shellStyleSheet());
    QuillonUI::Testing::snapshotColumn(&page, 20, 12)->addWidget(content);
    // As high as the content needs at that width: wrapped and stacked parts are taller than their hints.
    page.ensurePolished();
    const int height = page.layout()->hasHeightForWidth() ? page.layout()->totalHeightForWidth(width) : 0;
    return QuillonUI::Testing::saveSnapshot(&page, name, width, height);
}

} // namespace

// Each test builds its own views, and its own model where it needs one, so unlike a walk through a
// running application the slots do not depend on their order. Only the settings are shared, and
// they are cleared between tests.
class SkillsLedgerTests : public QObject {
    Q_OBJECT
    std::unique_ptr<Testing::TemporarySettings> settings;

private slots:
    void initTestCase()
    {
        settings = std::make_unique<Testing::TemporarySettings>();
        // Counts are expected with a comma, as in "1,234", so the default locale is fixed before
        // any view formats a number.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // Runs before each test and before each row of a data-driven one, so that a choice stored by
    // one cannot become the starting state of the next.
    void init() { settings->clear(); }

    void theFrameIsCompactBelow850By720()
    {
        struct Case {
            QSize area;
            bool compact;
        };
        // Either side below its limit is enough: 849 by 900 fails on width and 1000 by 719 on
        // height. The limits themselves still count as roomy, so 850 by 720 is not compact, while
        // 960 by 640 is compact through its height alone.
        for (const Case c : {Case {{849, 900}, true}, Case {{1000, 719}, true}, Case {{850, 720}, false},
                 Case {{1180, 740}, false}, Case {{960, 640}, true}})
            QCOMPARE(SkillsLedgerLayout::isCompact(c.area), c.compact);
        QCOMPARE(SkillsLedgerLayout::framePadding(true), 18);
        QCOMPARE(SkillsLedgerLayout::framePadding(false), 28);
    }

    void aSecondPressOnTheActiveFilterClearsIt()
    {
        // The current filter comes first and the pressed one second. Pressing another filter
        // replaces the current one without passing through `all`, and pressing `all` while it is
        // active leaves it as it is.
        QCOMPARE(SkillsLedgerLayout::toggledFilter(SkillFilter::all, SkillFilter::manual), SkillFilter::manual);
        QCOMPARE(SkillsLedgerLayout::toggledFilter(SkillFilter::manual, SkillFilter::manual), SkillFilter::all);
        QCOMPARE(SkillsLedgerLayout::toggledFilter(SkillFilter::manual, SkillFilter::review), SkillFilter::review);
        QCOMPARE(SkillsLedgerLayout::toggledFilter(SkillFilter::all, SkillFilter::all), SkillFilter::all);
    }

    void textsWithNumbersAndAgents()
    {
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        QCOMPARE(SkillsLedgerLayout::reviewLinkText(1234, english),
            QStringLiteral("Review 1,234 evidence-backed skill opportunities"));
        // No locale is passed here and the count stays ungrouped, in contrast to the review link
        // above.
        QCOMPARE(SkillsLedgerLayout::matchCount(1234, AgentRuntime::codex), QStringLiteral("1234 matching · Codex"));
        QCOMPARE(SkillsLedgerLayout::ledgerTitle(AgentRuntime::claude), QStringLiteral("Can Claude use these skills?"));
        QCOMPARE(SkillsLedgerLayout::ledgerSubtitle(AgentRuntime::grok),
            QStringLiteral("See what Grok may load automatically, what you invoke manually, and what it cannot "
                           "discover."));
        // The time is given in UTC and expected back as 14:05, written "2:05 PM". The formatter
        // must therefore keep the time's own zone; converting to local time would make the result
        // depend on the machine.
        const QDateTime generated(QDate(2026, 12, 18), QTime(14, 5), Qt::UTC);
        QCOMPARE(SkillsLedgerLayout::inventoryTimestamp(generated, english), QStringLiteral("Inventory 2:05 PM"));
    }

    // Without a summary the counts are unknown, which must not look like zero: the numbers become
    // dashes, and the labels that consist of nothing but counts are left out altogether.
    void governanceWithoutSummary()
    {
        SkillsGovernanceView view(AgentRuntime::codex, std::nullopt, std::nullopt, SkillFilter::all, {}, false);
        // The view has to be shown, even if off screen, because isVisible() is false for children
        // of a window that was never shown.
        QuillonUI::Testing::showOffscreen(&view, 900, 500);
        QVERIFY(!view.exposedLabel());
        QVERIFY(!view.sharingFacts());
        QVERIFY(view.guide() && view.guide()->isVisible());
        QVERIFY(view.explanation());
        QCOMPARE(view.chips().size(), 3);
        for (TintedButton* chip : view.chips())
            QCOMPARE(label(chip, QStringLiteral("chipValue"))->text(), QStringLiteral("—"));
        QStringList details;
        for (TintedButton* chip : view.chips())
            details.push_back(label(chip, QStringLiteral("chipDetail"))->text());
        // Only the first chip's detail depends on a count and therefore says that it is waiting.
        // The other two explain their policy and read the same with or without a summary.
        QCOMPARE(
            details, strings({"Waiting for inventory", "You invoke these directly", "Codex cannot discover these"}));
        QCOMPARE(label(view.reviewButton(), QStringLiteral("reviewCount"))->text(), QStringLiteral("— need review"));
        QCOMPARE(view.chips()[1]->toolTip(), QStringLiteral("Filter the ledger to manual only skills for Codex."));
        QCOMPARE(view.chips()[2]->toolTip(), QStringLiteral("Filter the ledger to cannot discover skills for Codex."));
    }

    void governanceCountsAreGroupedByTheLocale()
    {
        SkillSharingSummary sharing({});
        // The only sharing count set here, so the fact value compared at the end can be traced to
        // it.
        sharing.everyRuntimeCount = 1234;
        SkillGovernanceSummary summary = summaryOf(1234);
        // Made different from the total so that "2 of 1,234" shows which number is on which side.
        summary.exposedCount = 2;
        SkillsGovernanceView view(AgentRuntime::claude, summary, sharing, SkillFilter::all, {}, false);
        QuillonUI::Testing::showOffscreen(&view, 900, 500);
        for (TintedButton* chip : view.chips())
            QCOMPARE(label(chip, QStringLiteral("chipValue"))->text(), QStringLiteral("1,234"));
        // This number comes from defaultAutomaticCount, not from the automatic count shown as the
        // chip's value; both are 1234 here.
        QCOMPARE(
            label(view.chips()[0], QStringLiteral("chipDetail"))->text(), QStringLiteral("1,234 rely on defaults"));
        QCOMPARE(view.exposedLabel()->text(), QStringLiteral("2 of 1,234 exposed"));
        QCOMPARE(
            label(view.reviewButton(), QStringLiteral("reviewCount"))->text(), QStringLiteral("1,234 need review"));
        QCOMPARE(label(view.sharingFacts(), QStringLiteral("factValue"))->text(), QStringLiteral("1,234"));
    }

    // The view only reports which filter was pressed; turning a second press into `all` is left to
    // the callback. Two presses on the manual chip therefore report `manual` twice, while the kept
    // filter goes from `all` to `manual` and back.
    void chipsFilterAndASecondPressClears()
    {
        // The host's toggling callback over a filter it keeps; it rebuilds the chips after each press.
        SkillFilter filter = SkillFilter::all;
        QList<SkillFilter> pressed;
        std::unique_ptr<SkillsGovernanceView> view;
        // Called only between presses. Replacing the view inside the callback would destroy the
        // button while it is still handling its click.
        const auto rebuild = [&] {
            view = std::make_unique<SkillsGovernanceView>(
                AgentRuntime::codex, summaryOf(3), std::nullopt, filter,
                [&](SkillFilter chosen) {
                    pressed.push_back(chosen);
                    filter = SkillsLedgerLayout::toggledFilter(filter, chosen);
                },
                false);
            QuillonUI::Testing::showOffscreen(view.get(), 900, 500);
        };
        rebuild();
        QTest::mouseClick(view->chips()[1], Qt::LeftButton);
        QCOMPARE(filter, SkillFilter::manual);
        rebuild();
        QVERIFY(view->chips()[1]->findChild<QWidget*>(QStringLiteral("chipSelected")));
        // The pair 0.13 and 0.55 marks the active state; an inactive chip is built with 0.05 and
        // 0.16.
        QCOMPARE(view->chips()[1]->tint(), Tint::of(FerrowindTheme::amber(), 0.13, 0.55, 9));
        QTest::mouseClick(view->chips()[1], Qt::LeftButton);
        QCOMPARE(filter, SkillFilter::all);
        QCOMPARE(pressed, QList<SkillFilter>({SkillFilter::manual, SkillFilter::manual}));

        rebuild();
        QTest::mouseClick(view->reviewButton(), Qt::LeftButton);
        QCOMPARE(filter, SkillFilter::review);
        rebuild();
        QCOMPARE(view->reviewButton()->tint(), Tint::of(FerrowindTheme::coral(), 0.13, 0.55, 9));
        // The review button shows its active state through its tint alone and carries no selection
        // mark, unlike the three chips.
        QVERIFY(!view->reviewButton()->findChild<QWidget*>(QStringLiteral("chipSelected")));
    }

    void filtersWithoutAChipHighlightNone()
    {
        // These filters can be active in the model without belonging to any chip, so the view must
        // not fall back to highlighting one of them.
        for (SkillFilter filter : {SkillFilter::model, SkillFilter::disabled, SkillFilter::all}) {
            SkillsGovernanceView view(AgentRuntime::codex, summaryOf(1), std::nullopt, filter, {}, false);
            // Listed in the order of the chips, since the loop uses one index for both.
            const QList<QColor> colors {FerrowindTheme::mint(), FerrowindTheme::amber(), FerrowindTheme::muted()};
            for (int index = 0; index < 3; ++index) {
                QVERIFY(!view.chips()[index]->findChild<QWidget*>(QStringLiteral("chipSelected")));
                QCOMPARE(view.chips()[index]->tint(), Tint::of(colors[index], 0.05, 0.16, 9));
            }
            QCOMPARE(view.reviewButton()->tint(), Tint::of(FerrowindTheme::coral(), 0.05, 0.16, 9));
        }
    }

    void definitionConflictsTurnAmber()
    {
        for (int conflicts : {0, 1}) {
            SkillSharingSummary sharing({});
            sharing.definitionConflictCount = conflicts;
            SkillsGovernanceView view(AgentRuntime::codex, summaryOf(1), sharing, SkillFilter::all, {}, false);
            // Limited to one arrangement, because searching the whole container would mix in the
            // values of the other one. The four labels come in the order they were added, with the
            // conflict count last.
            const QList<QLabel*> values
                = view.sharingFacts()->arrangement(0)->findChildren<QLabel*>(QStringLiteral("factValue"));
            QCOMPARE(values.size(), 4);
            QCOMPARE(values.back()->text(), QString::number(conflicts));
            // One conflict is enough to change the color, and only that value changes: the first
            // fact stays mint in both rounds.
            QCOMPARE(values.back()->palette().color(QPalette::WindowText),
                conflicts == 0 ? FerrowindTheme::mint() : FerrowindTheme::amber());
            QCOMPARE(values.front()->palette().color(QPalette::WindowText), FerrowindTheme::mint());
        }
    }

    // Compact mode is the constructor's last argument and does not follow from the width, while
    // the stacking of the sharing facts does follow from it. The same compact view is therefore
    // shown at two widths.
    void compactGovernanceDropsExplanationDetailsAndGuide()
    {
        SkillsGovernanceView view(
            AgentRuntime::codex, summaryOf(2), SkillSharingSummary({}), SkillFilter::all, {}, true);
        QuillonUI::Testing::showOffscreen(&view, 700, 400);
        QVERIFY(!view.explanation());
        QVERIFY(!view.guide());
        QVERIFY(!view.findChild<QLabel*>(QStringLiteral("chipDetail")));
        QCOMPARE(label(view.chips()[0], QStringLiteral("chipValue"))->font().pixelSize(), 18);
        // Narrow, the sharing facts stack.
        QuillonUI::Testing::showOffscreen(&view, 300, 600);
        QCOMPARE(view.sharingFacts()->currentIndex(), 1);
        QVERIFY(!saveThemed(new SkillsGovernanceView(
                                AgentRuntime::codex, summaryOf(2), SkillSharingSummary({}), SkillFilter::all, {}, true),
            QStringLiteral("skills-governance-compact"), 700)
                     .isEmpty());
        // Made on the heap because saveThemed() takes it over at the end. All checks on it have to
        // come before that call.
        auto* wide = new SkillsGovernanceView(
            AgentRuntime::codex, summaryOf(2), SkillSharingSummary({}), SkillFilter::manual, {}, false);
        QuillonUI::Testing::showOffscreen(wide, 900, 500);
        QCOMPARE(wide->sharingFacts()->currentIndex(), 0);
        QCOMPARE(label(wide->chips()[0], QStringLiteral("chipValue"))->font().pixelSize(), 24);
        // The page takes the view and deletes it.
        QVERIFY(!saveThemed(wide, QStringLiteral("skills-governance"), 900).isEmpty());
    }

    // An empty string in the last column stands for no definitions label at all. A record with a
    // single definition is the normal case and gets none; the label starts at two.
    void rowCountsSourceAndDefinitions_data()
    {
        QTest::addColumn<int>("routes");
        QTest::addColumn<int>("conflicts");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("definitions");
        // With no route there is no place the skill comes from, so the source is unknown and the
        // count uses the plural for zero.
        QTest::newRow("no route") << 0 << 1 << QStringLiteral("Unknown source") << QStringLiteral("0 exposures")
                                  << QString();
        QTest::newRow("one route") << 1 << 1 << QStringLiteral("Codex · Global instructions")
                                   << QStringLiteral("1 exposure") << QString();
        QTest::newRow("two, conflicting") << 2 << 2 << QStringLiteral("Codex · Global instructions")
                                          << QStringLiteral("2 exposures") << QStringLiteral("2 definitions");
    }

    void rowCountsSourceAndDefinitions()
    {
        QFETCH(int, routes);
        QFETCH(int, conflicts);
        QFETCH(QString, source);
        QFETCH(QString, count);
        QFETCH(QString, definitions);
        SkillRecord record = recordWithRoutes(routes);
        record.definitionConflictCount = conflicts;
        SkillRow row(record, AgentRuntime::codex);
        QuillonUI::Testing::showOffscreen(&row, 900, 300);
        QCOMPARE(row.sourceLabel()->text(), source);
        QCOMPARE(row.exposureCountLabel()->text(), count);
        // A missing label is turned into an empty string so that one comparison covers both cases,
        // present and absent.
        QCOMPARE(row.definitionsLabel() ? row.definitionsLabel()->text() : QString(), definitions);
        if (row.definitionsLabel())
            QCOMPARE(row.definitionsLabel()->palette().color(QPalette::WindowText), FerrowindTheme::amber());
        QCOMPARE(static_cast<SelectableLabel*>(row.findChild<QLabel*>(QStringLiteral("skillPath")))->fullText(),
            QStringLiteral("/home/dev/.codex/skills/fmt/SKILL.md"));
        // The folded row already carries a badge for each of the five policies, whatever the
        // number of routes.
        QCOMPARE(row.findChildren<PolicyBadge*>().size(), 5);
        row.setExpanded(true);
        QCOMPARE(row.policyDetailCount(), 5);
        // One line for each route, so a record without routes unfolds to none while its five
        // policy details remain.
        QCOMPARE(row.exposureLineCount(), routes);
    }

    // Being exposed is not enough for a copy button: model-only and disabled skills are exposed
    // but cannot be invoked by hand. An unverified policy still offers the copy and shows its
    // uncertainty through the evidence badge instead. The expected root appears only where the
    // skill is not exposed.
    void copyAndExpectedRootFollowTheChosenAgent_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("exposed");
        QTest::addColumn<bool>("copies");
        QTest::addColumn<QString>("expectedRoot");
        QTest::addColumn<QString>("evidence");
        QTest::newRow("unexposed") << int(InvocationMode::unsupported) << false << false
                                   << QStringLiteral("Expected root: ~/.codex/skills or ~/.agents/skills")
                                   << QStringLiteral("measured");
        QTest::newRow("model only") << int(InvocationMode::modelOnly) << true << false << QString()
                                    << QStringLiteral("measured");
        QTest::newRow("disabled") << int(InvocationMode::disabled) << true << false << QString()
                                  << QStringLiteral("measured");
        QTest::newRow("unverified") << int(InvocationMode::unverified) << true << true << QString()
                                    << QStringLiteral("unavailable");
        QTest::newRow("manual only") << int(InvocationMode::manualOnly) << true << true << QString()
                                     << QStringLiteral("measured");
    }

    void copyAndExpectedRootFollowTheChosenAgent()
    {
        QFETCH(int, mode);
        QFETCH(bool, exposed);
        QFETCH(bool, copies);
        QFETCH(QString, expectedRoot);
        QFETCH(QString, evidence);
        const SkillRecord record = SkillRecordBuilder("/home/dev/.codex/skills/fmt/SKILL.md", "fmt")
                                       .route("/home/dev/.codex/skills/fmt/SKILL.md")
                                       .invocations()
                                       .runtimePolicy(AgentRuntime::codex, InvocationMode(mode), exposed);
        // The last argument builds the row unfolded, so the details can be checked without a
        // press.
        SkillRow row(record, AgentRuntime::codex, true);
        QuillonUI::Testing::showOffscreen(&row, 900, 600);
        QCOMPARE(row.copyButton() != nullptr, copies);
        QCOMPARE(row.expectedRootLabel() ? row.expectedRootLabel()->text() : QString(), expectedRoot);
        // The first policy line is the one for Codex, the agent chosen here. Its badge is looked
        // up in the current arrangement, so the check reads what is shown.
        const auto* firstDetail = row.findChildren<FirstFitContainer*>(QStringLiteral("policyDetail")).front();
        const auto* badge = firstDetail->arrangement(firstDetail->currentIndex())->findChild<EvidenceBadge*>();
        QCOMPARE(badge->text(), evidence);
        // Other agents never offer a copy or an expected root, even when they cannot see the skill.
        SkillRow other(
            SkillRecordBuilder(record).runtimePolicy(AgentRuntime::claude, InvocationMode::unsupported, false),
            AgentRuntime::cursor, true);
        QuillonUI::Testing::showOffscreen(&other, 900, 600);
        QCOMPARE(other.expectedRootLabel(), nullptr);
    }

    // The prefix depends on the agent: the same skill "fmt" is invoked as "$fmt" in Codex and as
    // "/fmt" in Claude. The button's own text is that invocation, so what is read and what is
    // copied have to be equal.
    void theCopyButtonPutsExactlyTheInvocationOnTheClipboard()
    {
        struct Case {
            AgentRuntime runtime;
            const char* copied;
        };
        for (const Case c : {Case {AgentRuntime::codex, "$fmt"}, Case {AgentRuntime::claude, "/fmt"}}) {
            // Reset in each round, so that the text copied for the previous agent cannot be taken
            // for this one's.
            QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
            SkillRow row(recordWithRoutes(1), c.runtime, true);
            QuillonUI::Testing::showOffscreen(&row, 900, 600);
            FerrowindButton* copy = row.copyButton();
            QVERIFY(copy);
            QCOMPARE(copy->text(), QString::fromUtf8(c.copied));
            QCOMPARE(copy->toolTip(),
                QStringLiteral("Copy the exact ") + SkillsLedgerLayout::agentName(c.runtime)
                    + QStringLiteral(" invocation"));
            QTest::mouseClick(copy, Qt::LeftButton);
            QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromUtf8(c.copied));
        }
    }

    void collapsingHidesTheDetailAndShortensTheDescription()
    {
        SkillRecord record = recordWithRoutes(2);
        // A thousand characters, more than four lines can hold at this width, so both the folded
        // limit of one line and the unfolded limit of four are reached.
        record.description = QStringLiteral("word ").repeated(200).toStdString();
        SkillRow row(record, AgentRuntime::codex);
        QuillonUI::Testing::showOffscreen(&row, 700, 900);
        // The label is kept through folding and unfolding and only its line limit changes, so this
        // pointer stays usable for the whole test.
        auto* description = static_cast<LineLimitedLabel*>(row.descriptionLabel());
        QCOMPARE(description->shownLines().size(), 1);
        QVERIFY(description->shownLines().front().endsWith(QChar(0x2026)));
        // The detail is not merely hidden: it does not exist while the row is folded, so folded
        // rows carry none of its widgets.
        QVERIFY(!row.findChild<QWidget*>(QStringLiteral("skillDetail")));
        QTest::mouseClick(row.expandButton(), Qt::LeftButton);
        QVERIFY(row.isExpanded());
        settle();
        QCOMPARE(description->shownLines().size(), 4);
        QVERIFY(row.findChild<QWidget*>(QStringLiteral("skillDetail")));
        QTest::mouseClick(row.expandButton(), Qt::LeftButton);
        // Folding may leave the detail waiting for deletion. It has to be gone before the search
        // below, which would still find it otherwise.
        settle();
        QVERIFY(!row.isExpanded());
        QCOMPARE(description->shownLines().size(), 1);
        QVERIFY(!row.findChild<QWidget*>(QStringLiteral("skillDetail")));
    }

    // The paths are built from the real home folder, so the test holds for any user. The skill's
    // own path and the path of its route are shortened separately, and both are checked.
    void pathsShowTheHomeFolderAsATilde()
    {
        const std::string home = QDir::homePath().toStdString();
        SkillRow row(
            SkillRecordBuilder(home + "/.claude/skills/x/SKILL.md", "x").route(home + "/.claude/skills/x/SKILL.md"),
            AgentRuntime::claude, true);
        QuillonUI::Testing::showOffscreen(&row, 1100, 600);
        QCOMPARE(static_cast<SelectableLabel*>(row.findChild<QLabel*>(QStringLiteral("skillPath")))->fullText(),
            QStringLiteral("~/.claude/skills/x/SKILL.md"));
        QCOMPARE(row.findChild<QLabel*>(QStringLiteral("exposurePath"))->text(),
            QStringLiteral("~/.claude/skills/x/SKILL.md"));
    }

    // Each detail line picks its arrangement by its own width, so at a medium width stacked and
    // unstacked lines stand side by side in one row.
    void narrowRowsStackTheirDetailLines()
    {
        SkillRow row(recordWithRoutes(1), AgentRuntime::codex, true);
        QuillonUI::Testing::showOffscreen(&row, 1100, 900);
        for (int arrangement : row.detailArrangements())
            QCOMPARE(arrangement, 0);
        // The chosen agent's line, with its copy button, and the route stack first.
        QuillonUI::Testing::showOffscreen(&row, 380, 1400);
        // One entry for each line: five policies, then the single route. At 380 pixels the first
        // policy line is already too wide because of its copy button, while the four without one
        // still fit.
        QCOMPARE(row.detailArrangements(), QList<int>({1, 0, 0, 0, 0, 1}));
        QuillonUI::Testing::showOffscreen(&row, 300, 1600);
        for (int arrangement : row.detailArrangements())
            QCOMPARE(arrangement, 1);
        // Each line gets at least the height its arrangement needs at that width (the row is shown
        // taller than it needs here).
        for (auto* fit : row.findChildren<FirstFitContainer*>())
            QVERIFY(fit->height() >= fit->heightForWidth(fit->width()));
        SkillRecord unexposed = recordWithRoutes(2);
        // Combines two definitions with a policy that is not exposed, so that one picture shows
        // the amber label and a skill out of reach together.
        unexposed.definitionConflictCount = 2;
        unexposed.policies[1].isExposed = false;
        unexposed.policies[1].mode = InvocationMode::unsupported;
        QVERIFY(
            !saveThemed(new SkillRow(unexposed, AgentRuntime::claude, true), QStringLiteral("skill-row-expanded"), 1100)
                 .isEmpty());
        QVERIFY(!saveThemed(
            new SkillRow(recordWithRoutes(1), AgentRuntime::codex, true), QStringLiteral("skill-row-narrow"), 420)
                     .isEmpty());
    }

    // Walks the picker through all modes. Only the ledger and the redundancy review come with the
    // host's scroll frame; with no factory given for plugins and cleanup, those modes fall back to
    // a pending screen, and the library's factory returns one too.
    void everyModeIsReachableFromTheHost()
    {
        FerrowindModel model;
        int libraries = 0;
        // The lambda counts how often the host asks for a library screen: once at construction,
        // once during the walk through the modes, and once more when the library is entered at the
        // end.
        SkillsLedgerView host(model, {.plugins = {}, .cleanup = {}, .library = [&] {
                                          ++libraries;
                                          return SkillsLedgerView::pendingScreen(model, SkillsMode::library);
                                      }});
        QuillonUI::Testing::showOffscreen(&host, 1180, 740);
        // The section starts in the library, whose pending screen carries the picker.
        QCOMPARE(libraries, 1);
        QVERIFY(qobject_cast<PendingScreen*>(host.screen()));
        for (SkillsMode mode : ContextCore::allCases<SkillsMode>()) {
            // Fetched anew in each round, because a press replaces the screen and the picker that
            // belongs to it.
            auto* picker = host.screen()->findChild<SkillsModePicker*>();
            QVERIFY2(picker, qPrintable(displayText(mode)));
            QCOMPARE(picker->currentIndex(), 0);
            auto* toggle = static_cast<ContextModeToggleView*>(picker->segmented());
            QTest::mouseClick(toggle->segment(static_cast<int>(mode)), Qt::LeftButton);
            QCOMPARE(model.navigation().skillsMode(), mode);
            // The old screen has to be deleted before the next round looks for a picker, and
            // before the host's new state is read.
            settle();
            const bool framed = mode == SkillsMode::ledger || mode == SkillsMode::redundancy;
            QCOMPARE(host.frameScroll() != nullptr, framed);
            QCOMPARE(qobject_cast<PendingScreen*>(host.screen()) != nullptr, !framed);
        }
        // Entering the library again makes a new screen each time.
        QCOMPARE(libraries, 2);
        model.navigation().setSkillsMode(SkillsMode::library);
        QCOMPARE(libraries, 3);
        model.navigation().setSkillsMode(SkillsMode::redundancy);
        settle();
        QVERIFY(hasAccessibleName(host.screen(),
            ScreenHeader::accessibleLabel(QStringLiteral("Decision support"), QStringLiteral("Redundancy review"))));
        // With nothing scanned there are no findings, so the review opens with its empty panel and
        // not with an empty list.
        QVERIFY(host.screen()->findChild<QWidget*>(QStringLiteral("emptyPanel")));
    }

    void theLedgerBeforeAnyScan()
    {
        FerrowindModel model;
        // Set before the host is built, so the host has to read the mode at construction and not
        // only react to changes.
        model.navigation().setSkillsMode(SkillsMode::ledger);
        SkillsLedgerView host(model, {});
        QuillonUI::qnTheme(&host, FerrowindTheme::palette());
        host.setStyleSheet(shellStyleSheet());
        QuillonUI::Testing::showOffscreen(&host, 1180, 740);
        QVERIFY(!host.isCompact());
        QVERIFY(host.ledger());
        QVERIFY(hasAccessibleName(host.screen(),
            ScreenHeader::accessibleLabel(
                QStringLiteral("Skill access"), QStringLiteral("Can Codex use these skills?"))));
        // The title is drawn lower-cased, the agent's name as it is spelt.
        const auto drawnTitles = [&host] {
            QStringList titles;
            for (auto* display : host.screen()->findChildren<QuillonUI::QNDisplay*>())
                titles << display->runs().value(0).text;
            return titles;
        };
        QVERIFY2(drawnTitles().contains(QStringLiteral("can Codex use these skills?")),
            qPrintable(drawnTitles().join(QLatin1Char('|'))));
        // The label exists before a scan but stays hidden, as there is no inventory time to show.
        QVERIFY(!host.inventoryTimestamp()->isVisible());
        QCOMPARE(host.ledger()->matchCountLabel()->text(), QStringLiteral("0 matching · Codex"));
        QVERIFY(!host.ledger()->reviewLink());
        QVERIFY(!host.ledger()->governance()->exposedLabel());
        QVERIFY(host.ledger()->emptyNotice());
        QCOMPARE(host.ledger()->emptyNotice()->title(), QStringLiteral("No matching skills"));
        QCOMPARE(host.ledger()->emptyNotice()->description(), QStringLiteral("Change the search or policy filter."));
        // The notice has to change its text as soon as the flag is set, since nothing is settled
        // in between. The title stays out of this check; only the description tells scanning from
        // an empty result.
        model.context().setIsLoading(true);
        QCOMPARE(host.ledger()->emptyNotice()->description(), QStringLiteral("Scanning bounded local roots…"));
        model.context().setIsLoading(false);

        // The agent changes the header, the count and the chips together.
        model.navigation().setSelectedRuntime(AgentRuntime::devin);
        settle();
        QVERIFY(hasAccessibleName(host.screen(),
            ScreenHeader::accessibleLabel(
                QStringLiteral("Skill access"), QStringLiteral("Can Devin use these skills?"))));
        QCOMPARE(host.ledger()->matchCountLabel()->text(), QStringLiteral("0 matching · Devin"));
        QVERIFY2(drawnTitles().contains(QStringLiteral("can Devin use these skills?")),
            qPrintable(drawnTitles().join(QLatin1Char('|'))));
        // Fetched through the host again, since the change of agent may have replaced the
        // governance view and its chips.
        QCOMPARE(host.ledger()->governance()->chips()[2]->toolTip(),
            QStringLiteral("Filter the ledger to cannot discover skills for Devin."));

        // The search field writes the model at once, and a chip press toggles the model's filter.
        QTest::keyClicks(host.ledger()->searchField(), QStringLiteral("fm"));
        QCOMPARE(model.navigation().search(), QStringLiteral("fm"));
        QTest::mouseClick(host.ledger()->governance()->chips()[1], Qt::LeftButton);
        QCOMPARE(model.navigation().filter(), SkillFilter::manual);
        // The second press needs chips that already know the active filter, so the first change is
        // settled before it.
        settle();
        QTest::mouseClick(host.ledger()->governance()->chips()[1], Qt::LeftButton);
        QCOMPARE(model.navigation().filter(), SkillFilter::all);
        QVERIFY(!QuillonUI::Testing::saveSnapshot(&host, QStringLiteral("skills-ledger-empty"), 1180, 740).isEmpty());
    }

    void theFrameTurnsCompactWithItsArea()
    {
        FerrowindModel model;
        model.navigation().setSkillsMode(SkillsMode::ledger);
        SkillsLedgerView host(model, {});
        const PolicyLedgerView* ledger = host.ledger();
        struct Case {
            QSize area;
            bool compact;
            int picker;
        };
        // The picker follows the space it has and not the compact flag: at 849 pixels the frame is
        // compact and the picker still segmented, and only at 640 does it change to its second
        // arrangement. The sizes lead from compact to roomy and back, so both changes are covered.
        for (const Case c : {Case {{849, 900}, true, 0}, Case {{1000, 719}, true, 0}, Case {{850, 720}, false, 0},
                 Case {{640, 720}, true, 1}}) {
            QuillonUI::Testing::showOffscreen(&host, c.area.width(), c.area.height());
            settle();
            QCOMPARE(host.isCompact(), c.compact);
            // The guide is present exactly when the frame is not compact, so it has to be removed
            // and brought back within the same ledger.
            QCOMPARE(host.ledger()->governance()->guide() == nullptr, c.compact);
            QCOMPARE(host.modePicker()->currentIndex(), c.picker);
            // The same ledger throughout: unfolded rows and the search's focus survive.
            QCOMPARE(host.ledger(), ledger);
        }
    }
};

// Each test file has a main of its own and is built as a separate program. The moc output is
// included at the end because it needs the full class definition above it.
QTEST_MAIN(SkillsLedgerTests)
#include "SkillsLedgerTests.moc"
