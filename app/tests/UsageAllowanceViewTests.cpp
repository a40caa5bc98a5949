/*
 * Drives the allowance panel and its small companion widgets through a real model whose clock and
 * provider answers come from the test. A test puts answers in a table, runs a check or clicks a
 * button, then finds child widgets by object name and compares their text, colour and layout. The
 * quota function runs away from the test's thread, so shared tables are locked and results are
 * awaited with the QTRY macros. Cards can be rebuilt when the model or layout changes, so pending
 * deletions are flushed and widgets looked up again before they are read. Several tests also save
 * a snapshot of the widget.
 */
#include "app/Core/FerrowindModel.h"
#include "app/Shell/Disclosure.h"
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/SessionTimeVisibility.h"
#include "app/Shell/ShellAccessibility.h"
#include "app/Shell/SwitchToggle.h"
#include "app/Usage/ControlGroupSurface.h"
#include "app/Usage/QuietChoiceMenu.h"
#include "app/Usage/UsageAllowanceScreen.h"
#include "app/Usage/UsageAllowanceView.h"
#include "app/Usage/UsageSectionTitle.h"
#include "app/tests/TestSupport/FakeDiscovery.h"
#include "app/tests/TestSupport/Gate.h"
#include "app/tests/TestSupport/SettingsTestCase.h"

#include "QuillonUI/Components/QNPalette.h"
#include "QuillonUI/tests/TestSupport/WidgetSnapshot.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <map>
#include <memory>
#include <mutex>

using namespace Ferrowind;
using ContextCore::ProviderQuotaError;
using ContextCore::ProviderQuotaReceipt;
using ContextCore::ProviderQuotaStatus;
using ContextCore::ProviderQuotaWindow;
using ContextCore::UsageService;
using Testing::FakeDiscovery;
using Testing::Gate;

namespace {

// Matches the start of the fixture's clock, so reset times written as offsets from it lie ahead of
// the model's present by just that much.
const std::int64_t nowSeconds = 1'797'595'200; // 2026-12-18T12:00:00Z

using Outcome = std::expected<ProviderQuotaReceipt, ProviderQuotaError>;

// The model with a clock the test moves and a quota function that answers from a table.
struct Fixture {
    // The model's clock function holds a copy of this pointer, so adding seconds to the pointed-to
    // value moves the model's time without waiting. Replacing the pointer itself would leave the
    // model on the old clock.
    std::shared_ptr<ContextCore::Instant> clock
        = std::make_shared<ContextCore::Instant>(*ContextCore::parseISO8601("2026-12-18T12:00:00Z"));
    // Guards answers and asked, which both the test and the quota function use. The function must
    // be running on another thread, since a test goes on while a call is held at the gate.
    std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
    std::shared_ptr<std::map<UsageService, Outcome>> answers = std::make_shared<std::map<UsageService, Outcome>>();
    // Services in the order in which the quota function was called, recorded before the gate, so a
    // call that is still held is already listed.
    std::shared_ptr<std::vector<UsageService>> asked = std::make_shared<std::vector<UsageService>>();
    // While closed, it holds a quota call between its being recorded and its being answered, which
    // lets a test look at the panel in mid-check.
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    // Declared last and so destroyed first. The functions given to the model hold their own shared
    // pointers, so the tables and the gate stay alive for a call that is still finishing.
    std::unique_ptr<FerrowindModel> model;

    // By default the gate opens at once and checks run straight through. A test that passes true
    // must open it itself before it waits for a result.
    explicit Fixture(bool held = false)
    {
        if (!held)
            gate->open();
        // Both local usage loaders answer with a failure, so the tests read no usage data from the
        // machine and depend on quota answers alone.
        UsageSetup usage;
        usage.loadUsage = [](bool, std::stop_token) -> std::expected<ContextCore::LocalUsageReport, std::string> {
            return std::unexpected(std::string("not read here"));
        };
        usage.loadDevin = [](std::stop_token) { return ContextCore::DevinUsage::unavailable("not read"); };
        usage.clock = [clock = clock] { return *clock; };
        model = std::make_unique<FerrowindModel>(FakeDiscovery().function(), false, TelemetrySetup {}, usage,
            [mutex = mutex, answers = answers, asked = asked, gate = gate](
                UsageService service, std::stop_token stop) -> Outcome {
                {
                    // The lock covers just the recording. If it were held across the wait below,
                    // askedSoFar() would block the test's thread, which is the one that has to
                    // open the gate.
                    const std::lock_guard lock(*mutex);
                    asked->push_back(service);
                }
                // The stop token is passed on so that the wait can also be ended by a stop request
                // and not just by the gate.
                gate->wait(stop);
                // The answer is looked up after the wait, so one that a test sets while the call
                // is held is the one returned.
                const std::lock_guard lock(*mutex);
                const auto found = answers->find(service);
                // A service without an entry fails with an error that carries its menu title.
                // Tests use this as the simple way to get a failed check: they just give no
                // answer.
                if (found == answers->end())
                    return std::unexpected(
                        ProviderQuotaError::requestFailed(std::string(ContextCore::menuTitle(service))));
                return found->second;
            });
    }

    // Replaces any earlier answer for the service. A test can therefore let one check succeed and
    // the next one fail on the same model.
    void answer(UsageService service, Outcome outcome)
    {
        const std::lock_guard lock(*mutex);
        (*answers)[service] = std::move(outcome);
    }
    // Returns a copy made under the lock, so the caller can compare it while further calls are
    // being recorded.
    std::vector<UsageService> askedSoFar() const
    {
        const std::lock_guard lock(*mutex);
        return *asked;
    }
    // Runs a refresh to its end while events keep being processed, and returns false if it has not
    // finished within 20 seconds. The gate must be open, or the whole time passes and the check
    // fails.
    bool check(std::vector<UsageService> services)
    {
        const QFuture<void> done = model->allowance().refreshQuotas(std::move(services));
        return QTest::qWaitFor([&] { return done.isFinished(); }, 20000);
    }
};

ProviderQuotaWindow window(std::string id, std::string label, double remaining,
    std::optional<std::uint64_t> minutes = std::nullopt, std::optional<std::int64_t> resetsAt = std::nullopt)
{
    ProviderQuotaWindow made;
    made.id = std::move(id);
    made.label = std::move(label);
    made.remainingPercent = remaining;
    made.windowDurationMinutes = minutes;
    made.resetsAtUnix = resetsAt;
    return made;
}

// The check time is copied before the status is moved into the list; the other way round,
// generatedAt would be read from a moved-from object.
ProviderQuotaReceipt receipt(ProviderQuotaStatus status)
{
    ProviderQuotaReceipt made;
    made.generatedAt = status.checkedAt;
    made.providers.push_back(std::move(status));
    return made;
}

// Built so that the shown figure is not the lowest one: the 5-hour window has 10% left, but the
// weekly window with 60% has to be the large one.
ProviderQuotaStatus codexReading()
{
    ProviderQuotaStatus status;
    status.provider = "codex";
    status.status = "ready";
    status.source = "codex app-server account/rateLimits/read";
    status.checkedAt = "2026-12-18T11:58:00Z";
    status.plan = "plus";
    // The first window resets 150 minutes ahead, so half of its 300 minutes remain. The weekly one
    // resets three days ahead.
    status.windows = {window("current", "5-hour window", 10, 300, nowSeconds + 150 * 60),
        window("weekly", "Weekly window", 60, 10080, nowSeconds + 3 * 86400)};
    // The balance and the "has credits" flag are both set. The balance takes precedence, and as
    // 0.004 rounds to zero it appears as "<0.01 credits remaining".
    status.credits
        = ContextCore::ProviderCreditBalance {{}, {}, {}, ContextCore::ExactDecimal::fromText("0.004"), true, {}};
    // Five resets with details for two of them, which produces the warning that an earlier expiry
    // may exist.
    status.resetCredits = 5;
    status.resetCreditDetailsCount = 2;
    return status;
}

// Covers what the Codex reading lacks: a visible pace, a reset time given in words, credits in
// dollars, and grants listed one by one.
ProviderQuotaStatus claudeReading()
{
    ProviderQuotaStatus status;
    status.provider = "claude";
    status.status = "ready";
    status.source = "Claude Code /usage";
    status.checkedAt = "2026-12-18T11:58:30Z";
    status.plan = "Claude Max";
    // Half of the window's time remains, so an even use would leave 50%. With 62.4% left the pace
    // is 12.4 points ahead, shown as +12.
    ProviderQuotaWindow current = window("current", "Current window", 62.4, 300, nowSeconds + 150 * 60);
    // Has neither a length nor a reset time, so its id makes it weekly and its reset text comes
    // from the description. At 20.4 it prints "20%" but lies just above the limit for low.
    ProviderQuotaWindow weekly = window("weekly", "Weekly window", 20.4);
    weekly.resetDescription = "Mar 3";
    status.windows = {current, weekly};
    // The percentage and the amounts describe the same balance: 50 - 12.5 = 37.5, which is 75% of
    // 50. The panel shows the dollars, so the percentage serves when an amount is missing.
    status.credits = ContextCore::ProviderCreditBalance {75.0, 12.5, 50.0, {}, {}, {}};
    ContextCore::ClaudeResetGrantSummary grants;
    // The two full resets are the two grants listed below, one usable and one paused. A count of
    // zero for the other kind is a report in its own right and is shown as "None".
    grants.fullCount = 2;
    grants.fiveHourCount = 0;
    grants.grants = {{"full", 1, nowSeconds + 86400, false, true}, {"full", 1, nowSeconds + 2 * 86400, true, false}};
    grants.checkedAt = "2026-12-18T11:58:31Z";
    status.claudeResetGrants = grants;
    return status;
}

// Its single window is neither short nor weekly, so it becomes focal for want of another, and its
// label provides the words "monthly window". With 18% left it is low.
ProviderQuotaStatus grokReading()
{
    ProviderQuotaStatus status;
    status.provider = "grok";
    status.status = "ready";
    status.source = "grok agent stdio _x.ai/billing";
    status.checkedAt = "2026-12-18T11:59:00Z";
    status.plan = "Heavy";
    status.windows = {window("monthly", "Monthly window", 18, 43200, nowSeconds + 10 * 86400)};
    ContextCore::GrokBillingSummary billing;
    billing.prepaidUSD = 25;
    billing.onDemandEnabled = true;
    billing.onDemandUsedUSD = 1.25;
    billing.onDemandCapUSD = 5;
    billing.unifiedBilling = true;
    billing.periodEnd = "2027-01-01T00:00:00Z";
    status.grokBilling = billing;
    return status;
}

// Searches at any depth and takes in labels that are not visible, which is why it can read a
// details section that is still folded.
QStringList labelTexts(const QWidget* root)
{
    QStringList texts;
    for (const QLabel* label : root->findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

// Returns the first match at any depth, or null. Names such as "percent" and "state" repeat from
// card to card, so the root passed in should be a single card when several are shown.
QLabel* labelNamed(const QWidget* root, const QString& name)
{
    return root->findChild<QLabel*>(name);
}

// Reads the text colour from the label's palette, so the checks hold for colours that the view
// applies in that way.
QColor colorOf(const QLabel* label)
{
    return label->palette().color(QPalette::WindowText);
}

// Every widget left for deletion goes now, so finds see only the current card.
void settle()
{
    // Objects passed to deleteLater() may outlive a plain processEvents() call made outside an
    // event loop, so their delete events are sent directly, for all receivers. The second call
    // then handles what is left, such as layout and paint events.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

// The tests make their own fixture and view, with the fixture first, so that the view is destroyed
// before the model it points to.
class UsageAllowanceViewTests : public Testing::SettingsTestCase {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Qt Test calls this slot by name, which hides the one in the base class, so the base
        // class's setup runs because it is called here.
        Testing::SettingsTestCase::initTestCase();
        // The window's look, so the snapshots show the panel as the application draws it.
        if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
            QApplication::setStyle(fusion);
        // Set after the style, because changing the style may put the palette back to its own
        // colours.
        QApplication::setPalette(FerrowindTheme::applicationPalette());
    }

    void aPanelWithoutReadingsListsThreeUnreadRows()
    {
        // Starts with the gate closed, so the check started further down stays unfinished until
        // the test opens it.
        Fixture fixture(true);
        UsageAllowanceView view(fixture.model.get(), false, true);
        QuillonUI::qnTheme(&view, FerrowindTheme::palette());
        QuillonUI::Testing::showOffscreen(&view, 900, 500);
        const QWidget* unread = view.findChild<QWidget*>(QStringLiteral("unreadRows"));
        QVERIFY(unread);
        // No reading stands above the rows, so they need no gap. The failed-check test expects 16
        // in the same place, where a reading comes first.
        QCOMPARE(unread->layout()->contentsMargins().top(), 0);
        QStringList order;
        // Looks at direct children alone, so that the widgets inside a row do not enter the list
        // and the order of the rows can be compared.
        for (const QWidget* row : unread->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            order << row->objectName();
        QCOMPARE(order,
            (QStringList {
                QStringLiteral("unread:codex"), QStringLiteral("unread:claude"), QStringLiteral("unread:grok")}));
        for (const QString& provider : {QStringLiteral("codex"), QStringLiteral("claude"), QStringLiteral("grok")}) {
            const QWidget* row = view.findChild<QWidget*>(QStringLiteral("unread:") + provider);
            QCOMPARE(labelNamed(row, QStringLiteral("unreadStatus"))->text(), QStringLiteral("Not checked yet"));
            QCOMPARE(colorOf(labelNamed(row, QStringLiteral("unreadStatus"))), FerrowindTheme::muted());
        }
        // The row is found first because the button name "check" is the same in all three rows.
        auto* check = view.findChild<QWidget*>(QStringLiteral("unread:codex"))
                          ->findChild<QAbstractButton*>(QStringLiteral("check"));
        QVERIFY(check);
        QCOMPARE(check->text(), QStringLiteral("check"));
        QCOMPARE(check->accessibleName(), QStringLiteral("Check Codex allowance"));
        QVERIFY(!QuillonUI::Testing::saveSnapshot(&view, QStringLiteral("allowance-unread"), 900, 0).isEmpty());

        // A row's check asks its own provider only; while it runs no row offers a check, and
        // "check all" gives way to "checking…".
        QTest::mouseClick(check, Qt::LeftButton);
        // Clears the rows replaced when the check began. The button pointer from before the click
        // must not be used from here on.
        settle();
        // The call is recorded on another thread some time after the click, so the comparison is
        // repeated until it holds or times out.
        QTRY_COMPARE(fixture.askedSoFar(), std::vector {UsageService::codex});
        QVERIFY(view.findChildren<QAbstractButton*>(QStringLiteral("check")).isEmpty());
        QCOMPARE(view.findChild<QStackedWidget*>()->currentWidget()->objectName(), QStringLiteral("checking"));
        // Checking one provider leaves the status of the others untouched.
        QCOMPARE(labelNamed(view.findChild<QWidget*>(QStringLiteral("unread:claude")), QStringLiteral("unreadStatus"))
                     ->text(),
            QStringLiteral("Not checked yet"));
        // Lets the held call go on. No answer was set for Codex, so it returns the failure that
        // the row shows below.
        fixture.gate->open();
        QTRY_VERIFY(!fixture.model->allowance().isQuotaLoading());
        settle();
        // The failed check stays an unread row, now with its failure.
        const QWidget* codex = view.findChild<QWidget*>(QStringLiteral("unread:codex"));
        // Looked up afresh, since the rows are rebuilt when the check ends.
        QVERIFY(codex);
        QCOMPARE(labelNamed(codex, QStringLiteral("unreadStatus"))->text(),
            QStringLiteral(
                "Check failed. Codex allowance is unavailable. Open its CLI and check the account session."));
        QCOMPARE(colorOf(labelNamed(codex, QStringLiteral("unreadStatus"))), FerrowindTheme::amber());
        // The failed provider can be checked again, so its row has a button like the other two.
        QCOMPARE(view.findChildren<QAbstractButton*>(QStringLiteral("check")).size(), 3);
        QCOMPARE(view.findChild<QStackedWidget*>()->currentWidget()->objectName(), QStringLiteral("checkAll"));
    }

    void threeReadingsSideBySideAndStacked()
    {
        // Answers are set and the check has finished before the view exists, so this also tests
        // that a new view draws what the model already holds.
        Fixture fixture;
        fixture.answer(UsageService::codex, receipt(codexReading()));
        fixture.answer(UsageService::claude, receipt(claudeReading()));
        fixture.answer(UsageService::grok, receipt(grokReading()));
        QVERIFY(fixture.check({UsageService::codex, UsageService::claude, UsageService::grok}));
        UsageAllowanceView view(fixture.model.get(), false, true);
        QuillonUI::qnTheme(&view, FerrowindTheme::palette());
        QuillonUI::Testing::showOffscreen(&view, 900, 1400);
        // All three providers have a reading, so the unread container is left out altogether
        // instead of staying empty.
        QVERIFY(!view.findChild<QWidget*>(QStringLiteral("unreadRows")));

        // Codex: the weekly window is focal; the 5-hour one is the only window row.
        const QWidget* codex = view.findChild<QWidget*>(QStringLiteral("reading:codex"));
        QCOMPARE(codex->accessibleName(), QStringLiteral("Codex allowance"));
        QCOMPARE(labelNamed(codex, QStringLiteral("percent"))->text(), QStringLiteral("60%"));
        QCOMPARE(colorOf(labelNamed(codex, QStringLiteral("percent"))), FerrowindTheme::mint());
        QCOMPARE(labelNamed(codex, QStringLiteral("kind"))->text(), QStringLiteral("weekly left"));
        QCOMPARE(labelNamed(codex, QStringLiteral("state"))->text(), QStringLiteral("healthy"));
        // The focal window is shown by the large figure and must not appear again among the rows.
        // Two windows minus the focal one leaves one row.
        QCOMPARE(codex->findChildren<QWidget*>(QRegularExpression(QStringLiteral("^window:"))).size(), 1);
        QVERIFY(codex->findChild<QWidget*>(QStringLiteral("window:current")));
        const QStringList codexTexts = labelTexts(codex);
        QVERIFY(codexTexts.contains(QStringLiteral("5-hour")));
        QVERIFY(codexTexts.contains(QStringLiteral("10% left")));
        QVERIFY(codexTexts.contains(QStringLiteral("<0.01 credits remaining")));
        QVERIFY(codexTexts.contains(QStringLiteral("5 full resets available")));
        QVERIFY(codexTexts.contains(QStringLiteral("Reset-grant expiry unavailable")));
        QVERIFY(
            codexTexts.contains(QStringLiteral("Only 2 of 5 grant details reported; an earlier expiry may exist.")));
        QVERIFY(!codexTexts.contains(QStringLiteral("period")));

        // Claude: no weekly-kind figure above 20.4, the focal is the weekly one in amber; its grants by kind.
        const QWidget* claude = view.findChild<QWidget*>(QStringLiteral("reading:claude"));
        // 20.4 rounds to "20%" but is above 20, so it is amber and "watch". The limits are applied
        // to the unrounded figure.
        QCOMPARE(labelNamed(claude, QStringLiteral("percent"))->text(), QStringLiteral("20%"));
        QCOMPARE(colorOf(labelNamed(claude, QStringLiteral("percent"))), FerrowindTheme::amber());
        QCOMPARE(labelNamed(claude, QStringLiteral("state"))->text(), QStringLiteral("watch"));
        const QStringList claudeTexts = labelTexts(claude);
        // Pace and reset time share one label. The reset lies 150 minutes after 12:00, hence 2:30
        // PM.
        QVERIFY(claudeTexts.contains(QStringLiteral("+12 pts ahead of even pace · Resets Dec 18, 2026, 2:30 PM")));
        QVERIFY(claudeTexts.contains(QStringLiteral("$37.50 credits")));
        QVERIFY(claudeTexts.contains(QStringLiteral("Full resets · 2 left")));
        QVERIFY(claudeTexts.contains(QStringLiteral("5-hour resets · None")));
        QVERIFY(claudeTexts.contains(QStringLiteral("Paused")));
        // The link stands in for grant details, so it is absent while the grants themselves are
        // reported.
        QVERIFY(!claude->findChild<QWidget*>(QStringLiteral("claudeUsageLink")));

        // Grok: pay as you go and its coral monthly window.
        const QWidget* grok = view.findChild<QWidget*>(QStringLiteral("reading:grok"));
        // 18% is below the limit of 20, so the state is low.
        QCOMPARE(labelNamed(grok, QStringLiteral("state"))->text(), QStringLiteral("low"));
        QCOMPARE(labelNamed(grok, QStringLiteral("kind"))->text(), QStringLiteral("monthly window left"));
        QVERIFY(labelTexts(grok).contains(QStringLiteral("Used $1.25 · cap $5.00")));
        // The period end is set on the billing summary, but it must not be presented as a reset
        // line on a card that has a window.
        QVERIFY(!labelTexts(grok).contains(QStringLiteral("Resets · 2027-01-01T00:00:00Z")));

        // Side by side the large figure is 48 pixels high; stacked, below, it is 40.
        QCOMPARE(labelNamed(codex, QStringLiteral("percent"))->font().pixelSize(), 48);
        QVERIFY(!QuillonUI::Testing::saveSnapshot(&view, QStringLiteral("allowance-side-by-side"), 900, 0).isEmpty());

        // The arguments are stacked and side by side, in the same order as in the constructor. The
        // change rebuilds the cards, so the Codex card is found again after settle() and the old
        // pointer is dropped.
        view.setLayoutFlags(true, false);
        settle();
        codex = view.findChild<QWidget*>(QStringLiteral("reading:codex"));
        QCOMPARE(labelNamed(codex, QStringLiteral("percent"))->font().pixelSize(), 40);
        QVERIFY(!QuillonUI::Testing::saveSnapshot(&view, QStringLiteral("allowance-stacked"), 599, 0).isEmpty());
    }

    void aFailedCheckKeepsTheSavedReading()
    {
        Fixture fixture;
        fixture.answer(UsageService::codex, receipt(codexReading()));
        // The first check has to succeed, for it puts the reading in place that the failed second
        // check must not erase.
        QVERIFY(fixture.check({UsageService::codex}));
        // From here Codex fails outright, Grok answers with a reading that is not ready, and
        // Claude has no answer and no earlier reading. One check thus gives three different
        // results.
        fixture.answer(UsageService::codex, std::unexpected(ProviderQuotaError::authenticationRequired("Codex")));
        ProviderQuotaStatus notReady = grokReading();
        notReady.status = "unavailable";
        notReady.message = "Grok returned no billing figures.";
        fixture.answer(UsageService::grok, receipt(notReady));
        QVERIFY(fixture.check({UsageService::codex, UsageService::claude, UsageService::grok}));

        UsageAllowanceView view(fixture.model.get(), false, true);
        QuillonUI::qnTheme(&view, FerrowindTheme::palette());
        QuillonUI::Testing::showOffscreen(&view, 900, 1000);
        const QWidget* codex = view.findChild<QWidget*>(QStringLiteral("reading:codex"));
        // The reading is only two minutes old, so its age does not make it stale; the failed check
        // does. Its 60% stays on view.
        QCOMPARE(labelNamed(codex, QStringLiteral("state"))->text(), QStringLiteral("stale"));
        QCOMPARE(labelNamed(codex, QStringLiteral("percent"))->text(), QStringLiteral("60%"));
        const QLabel* failure = labelNamed(codex, QStringLiteral("checkFailed"));
        QVERIFY(failure->text().startsWith(QStringLiteral("Latest check failed; showing the saved reading. ")));
        QCOMPARE(colorOf(failure), FerrowindTheme::amber());

        // The reading that is not ready shows its message and "no reading".
        const QWidget* grok = view.findChild<QWidget*>(QStringLiteral("reading:grok"));
        QCOMPARE(labelNamed(grok, QStringLiteral("readingMessage"))->text(),
            QStringLiteral("Grok returned no billing figures."));
        QCOMPARE(labelNamed(grok, QStringLiteral("state"))->text(), QStringLiteral("no reading"));
        // A reading that is not ready has no figure worth enlarging, so the focal block is absent
        // instead of showing a zero or a dash.
        QVERIFY(!grok->findChild<QWidget*>(QStringLiteral("focal")));

        // Claude, never read, fails as an unread row after a divider, 16 points down.
        const QWidget* unread = view.findChild<QWidget*>(QStringLiteral("unreadRows"));
        // Here readings stand above the unread rows, so the container adds a top gap that it
        // leaves out when it comes first.
        QCOMPARE(unread->layout()->contentsMargins().top(), 16);
        QVERIFY(
            labelNamed(unread, QStringLiteral("unreadStatus"))->text().startsWith(QStringLiteral("Check failed. ")));

        // "source & details": folded at first, with the stale line for the failed provider; open
        // sections stay open across the model's next change.
        auto* details = codex->findChild<Disclosure*>(QStringLiteral("sourceDetails"));
        QVERIFY(!details->isExpanded());
        QVERIFY(labelTexts(details->content()).contains(QStringLiteral("Saved reading may be stale.")));
        // The details show the check time exactly as the provider's reading gave it, not in the
        // local date format used on the card.
        QVERIFY(labelTexts(details->content()).contains(QStringLiteral("Checked · 2026-12-18T11:58:00Z")));
        // Grok's check did return a receipt, so its reading is not marked as possibly stale even
        // though it holds no figures.
        QVERIFY(!labelTexts(grok->findChild<Disclosure*>(QStringLiteral("sourceDetails"))->content())
                     .contains(QStringLiteral("Saved reading may be stale.")));
        details->setExpanded(true);
        QVERIFY(!QuillonUI::Testing::saveSnapshot(&view, QStringLiteral("allowance-failed-check"), 900, 0).isEmpty());
        // Checks a different provider, so the model changes while the Codex reading does not. The
        // card is then looked up again, because what has to survive is the open state and not the
        // widget.
        QVERIFY(fixture.check({UsageService::claude}));
        settle();
        QVERIFY(view.findChild<QWidget*>(QStringLiteral("reading:codex"))
                    ->findChild<Disclosure*>(QStringLiteral("sourceDetails"))
                    ->isExpanded());
    }

    void claudeWithoutGrantsLinksToItsUsagePage()
    {
        Fixture fixture;
        ProviderQuotaStatus claude = claudeReading();
        // Takes the grants away and leaves an error text instead, while the rest of the reading
        // stays valid. The fault then shows within the grants section and not over the whole card.
        claude.claudeResetGrants.reset();
        claude.resetGrantError = "Reset details unavailable. Open Claude Code to check its sign-in.";
        fixture.answer(UsageService::claude, receipt(claude));
        QVERIFY(fixture.check({UsageService::claude}));
        UsageAllowanceView view(fixture.model.get(), false, true);
        QuillonUI::qnTheme(&view, FerrowindTheme::palette());
        QuillonUI::Testing::showOffscreen(&view, 900, 900);
        const QWidget* reading = view.findChild<QWidget*>(QStringLiteral("reading:claude"));
        const QWidget* grants = reading->findChild<QWidget*>(QStringLiteral("resetGrants"));
        QVERIFY(labelTexts(grants).contains(QStringLiteral("Not reported")));
        QCOMPARE(colorOf(labelNamed(grants, QStringLiteral("resetGrantError"))), FerrowindTheme::amber());
        // The same link that is missing when grants are reported. It gives the user another way to
        // the details the panel could not get.
        auto* link = grants->findChild<QAbstractButton*>(QStringLiteral("claudeUsageLink"));
        QVERIFY(link);
        QCOMPARE(link->text(), QStringLiteral("View Claude Usage"));
    }

    void theTimelineTurnsAReadingStale()
    {
        Fixture fixture;
        ProviderQuotaStatus codex = codexReading();
        codex.checkedAt = "2026-12-18T11:45:01Z"; // 899 s before the clock
        fixture.answer(UsageService::codex, receipt(codex));
        QVERIFY(fixture.check({UsageService::codex}));
        UsageAllowanceView view(fixture.model.get(), false, true);
        QuillonUI::qnTheme(&view, FerrowindTheme::palette());
        QuillonUI::Testing::showOffscreen(&view, 900, 900);
        // These pointers are kept across the redraw on purpose: redrawTimeline() has to update the
        // labels in place, since a rebuilt card would leave the pointers dangling.
        QLabel* state = labelNamed(&view, QStringLiteral("state"));
        QLabel* freshness = labelNamed(&view, QStringLiteral("freshness"));
        QCOMPARE(state->text(), QStringLiteral("healthy"));
        QVERIFY(!freshness->text().endsWith(QStringLiteral(" · refresh needed")));
        *fixture.clock += std::chrono::seconds(1);
        // The age is now exactly 900 seconds, the first value that counts as stale. Moving the
        // clock changes nothing on screen by itself; the redraw is what reads the time again.
        view.redrawTimeline();
        QCOMPARE(state->text(), QStringLiteral("stale"));
        QCOMPARE(colorOf(state), FerrowindTheme::amber());
        QCOMPARE(freshness->text(), QStringLiteral("Checked Dec 18, 2026, 11:45 AM · refresh needed"));
    }

    void theOptInChecksAtOnceAndTheLoopFollowsTheApplication()
    {
        Fixture fixture;
        // Shown as a real window instead of through the offscreen helper, because the automatic
        // check depends on the view being exposed. It is declared after the fixture, so the view
        // it owns is gone before the model.
        QWidget window;
        window.resize(900, 700);
        auto* view = new UsageAllowanceView(fixture.model.get(), false, true, &window);
        view->resize(900, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(view->visibility()->allowsAutomaticRead());
        // The application state is passed in directly, so the test does not depend on whether the
        // test process gets the focus.
        view->applyApplicationState(Qt::ApplicationActive);
        // Being on view and active is not enough: the setting is off, so no loop runs and no
        // provider has been asked.
        QVERIFY(!view->isAutoCheckLoopRunning());
        QVERIFY(fixture.askedSoFar().empty());

        // Switched on while on view and active, with no attempt yet: a check at once.
        QTest::mouseClick(view->autoCheckSwitch(), Qt::LeftButton);
        QVERIFY(fixture.model->navigation().autoCheckAllowance());
        QVERIFY(view->isAutoCheckLoopRunning());
        // The attempt is recorded as soon as the switch is turned on, before any answer arrives.
        // The spacing between checks is counted from it.
        QVERIFY(fixture.model->allowance().lastAllowanceCheckAttempt());
        QTRY_COMPARE(
            fixture.askedSoFar(), (std::vector {UsageService::codex, UsageService::claude, UsageService::grok}));
        // Waits for the first round to end, so that the later counts are not mixed up with calls
        // still under way.
        QTRY_VERIFY(!fixture.model->allowance().isQuotaLoading());

        // Inactive: the loop stops; active again: it resumes, and the 900-second spacing holds.
        view->applyApplicationState(Qt::ApplicationInactive);
        QVERIFY(!view->isAutoCheckLoopRunning());
        view->applyApplicationState(Qt::ApplicationActive);
        QVERIFY(view->isAutoCheckLoopRunning());
        // The clock has not moved since the attempt, so restarting the loop must not ask again;
        // the count stays at three.
        QCOMPARE(fixture.askedSoFar().size(), std::size_t {3});

        // A window that is hidden and shown again may check once the spacing has passed.
        *fixture.clock += std::chrono::seconds(900);
        window.hide();
        // Hiding the window stops the loop just as losing the active state does. Both conditions
        // have to hold for it to run.
        QVERIFY(!view->isAutoCheckLoopRunning());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Exactly 900 seconds have passed, which is enough, so showing the window starts a second
        // round: 3 + 3 = 6 calls.
        QTRY_COMPARE(fixture.askedSoFar().size(), std::size_t {6});
        QTRY_VERIFY(!fixture.model->allowance().isQuotaLoading());

        // Switched off: the loop stops at once.
        QTest::mouseClick(view->autoCheckSwitch(), Qt::LeftButton);
        QVERIFY(!fixture.model->navigation().autoCheckAllowance());
        QVERIFY(!view->isAutoCheckLoopRunning());
    }

    void theCheckAllButtonRecordsAnAttemptAndChecksAll()
    {
        // No answers are set, so all three checks fail. That does not matter here, since the test
        // is about the attempt and the calls.
        Fixture fixture;
        UsageAllowanceView view(fixture.model.get(), false, true);
        QuillonUI::qnTheme(&view, FerrowindTheme::palette());
        QuillonUI::Testing::showOffscreen(&view, 900, 600);
        auto* button = view.findChild<QAbstractButton*>(QStringLiteral("checkAll"));
        QTest::mouseClick(button, Qt::LeftButton);
        // Read straight after the click, without waiting, so the attempt must be recorded at once.
        // The clock is never moved in this test, which is why the two times are equal.
        QCOMPARE(*fixture.model->allowance().lastAllowanceCheckAttempt(), *fixture.clock);
        QTRY_VERIFY(!fixture.model->allowance().isQuotaLoading());
        // Compared after loading has ended, so the list is complete, and the order of the
        // providers is part of the check.
        QCOMPARE(fixture.askedSoFar(), (std::vector {UsageService::codex, UsageService::claude, UsageService::grok}));
    }

    // The width sets both flags: at 599 the view is stacked, at 679 it is neither, and from 680 it
    // is side by side. The two flags are therefore separate and not opposites.
    void theInterimScreenFollowsTheDesksWidths()
    {
        Fixture fixture;
        UsageAllowanceScreen screen(fixture.model.get());
        QuillonUI::Testing::showOffscreen(&screen, 599, 700);
        QVERIFY(screen.allowanceView()->isStacked());
        QVERIFY(!screen.allowanceView()->isSideBySide());
        screen.resize(679, 700);
        QVERIFY(!screen.allowanceView()->isStacked());
        QVERIFY(!screen.allowanceView()->isSideBySide());
        screen.resize(680, 700);
        QVERIFY(screen.allowanceView()->isSideBySide());
    }

    void sectionTitleAndQuietMenu()
    {
        UsageSectionTitle title(QStringLiteral("allowance"),
            QStringLiteral("What each provider says is left on your account, in a sentence long enough to wrap."));
        QCOMPARE(title.titleView()->accessibleName(), QStringLiteral("allowance"));
        QVERIFY(title.detailLabel()->wordWrap());
        QVERIFY(title.heightForWidth(120) > title.heightForWidth(900) || title.sizeHint().height() > 0);

        enum class Range { week, month, all };
        // The starting value is not among the menu's choices, which gives the case with nothing
        // selected and the placeholder "Choose".
        Range range = Range::all;
        // The binding refers to the local variable, so range must outlive the menu; declaring it
        // first ensures that. Picking an item writes through to it.
        QuietChoiceMenu<Range> menu(QStringLiteral("range"), Binding<Range>::to(range),
            {{Range::week, QStringLiteral("7 days")}, {Range::month, QStringLiteral("30 days")}});
        QCOMPARE(menu.selectedTitle(), QStringLiteral("Choose"));
        QCOMPARE(menu.labelText(), QStringLiteral("range choose"));
        QCOMPARE(ShellAccessibility::value(&menu), QStringLiteral("Choose"));
        QCOMPARE(menu.accessibleName(), QStringLiteral("Range"));
        QCOMPARE(menu.sizeHint().height(), 28);
        // An item's icon is its check mark. No choice equals the bound value yet, so none of them
        // has one.
        for (QAction* action : menu.menu()->actions())
            QVERIFY(action->icon().isNull());
        // Triggers the action directly instead of opening the popup, which would run its own event
        // handling.
        menu.menu()->actions().at(1)->trigger();
        QVERIFY(range == Range::month);
        QCOMPARE(menu.selectedTitle(), QStringLiteral("30 days"));
        QVERIFY(!menu.menu()->actions().at(1)->icon().isNull());

        Range all = Range::all;
        // Two choices with the same value test what happens with duplicates. The accessible name
        // puts a capital on each word, while the visible label is in lower case throughout.
        QuietChoiceMenu<Range> history(QStringLiteral("date range"), Binding<Range>::to(all),
            {{Range::all, QStringLiteral("All history")}, {Range::all, QStringLiteral("Everything")}});
        QCOMPARE(history.accessibleName(), QStringLiteral("Date Range"));
        QCOMPARE(ShellAccessibility::value(&history), QStringLiteral("All history"));
        QCOMPARE(history.labelText(), QStringLiteral("date range all history"));
        QCOMPARE(history.menu()->actions().at(0)->text(), QStringLiteral("All history"));
        // Equal values: the first title names the choice, both items carry the check mark.
        QVERIFY(!history.menu()->actions().at(0)->icon().isNull());
        QVERIFY(!history.menu()->actions().at(1)->icon().isNull());

        // With no choices the menu is still built and falls back to the placeholder, although the
        // bound variable has a value.
        QuietChoiceMenu<Range> empty(QStringLiteral("scale"), Binding<Range>::to(all), {});
        QVERIFY(empty.menu()->actions().isEmpty());
        QCOMPARE(empty.selectedTitle(), QStringLiteral("Choose"));
        QVERIFY(!QuillonUI::Testing::saveSnapshot(&history, QStringLiteral("quiet-choice-menu")).isEmpty());

        // A row of menus on one surface that hugs it: 2 points all round, never stretched.
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(0);
        // The earlier trigger set range to month, so this menu starts with "30 days" selected. The
        // one after it has no choices and shows the placeholder.
        rowLayout->addWidget(new QuietChoiceMenu<Range>(QStringLiteral("range"), Binding<Range>::to(range),
            {{Range::week, QStringLiteral("7 days")}, {Range::month, QStringLiteral("30 days")}}));
        rowLayout->addWidget(new QuietChoiceMenu<Range>(QStringLiteral("scale"), Binding<Range>::to(all), {}));
        ControlGroupSurface surface(row);
        // Two points on each side add four to both the width and the height of the row's own size
        // hint.
        QCOMPARE(surface.sizeHint(), row->sizeHint() + QSize(4, 4));
        // A fixed horizontal policy stops a surrounding layout from widening the surface beyond
        // that hint.
        QCOMPARE(surface.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        QuillonUI::qnTheme(&surface, FerrowindTheme::palette());
        QVERIFY(!QuillonUI::Testing::saveSnapshot(&surface, QStringLiteral("control-group-surface")).isEmpty());
    }
};

// The main() made here creates the QApplication that widgets need before they can be built. As in
// any .cpp that defines a Q_OBJECT class, the .moc file has to be included after the class.
QTEST_MAIN(UsageAllowanceViewTests)
#include "UsageAllowanceViewTests.moc"
