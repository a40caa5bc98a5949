/*
 * Checks the wording, colours and number formats with which provider allowance readings are shown,
 * by comparing the results of free functions with literal expected strings. Small builders make
 * windows and statuses, each test changes a few fields, and the functions under test get the
 * reading and, where age matters, a fixed moment instead of the system clock. Nearly all expected
 * dates and ages are worked out from that moment, so moving it means redoing them. The first slot
 * pins the default locale, on which the digit grouping and date order in later tests depend.
 */
#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/LocalizedFormats.h"
#include "app/Usage/UsageAllowanceText.h"

#include <QTest>

#include <chrono>
#include <cmath>
#include <limits>

using namespace Ferrowind;
using ContextCore::ClaudeResetGrant;
using ContextCore::ProviderCreditBalance;
using ContextCore::ProviderQuotaStatus;
using ContextCore::ProviderQuotaWindow;
namespace Text = UsageAllowanceText;

namespace {

// Parsed once during static initialization and dereferenced without a check, so the text has to
// stay a valid ISO 8601 time. Ages and pace are measured against this value.
const ContextCore::Instant now = *ContextCore::parseISO8601("2026-12-18T12:00:00Z");
// The same moment in Unix seconds, so that reset times can be written as offsets, such as
// nowSeconds + 9000 for two and a half hours ahead. initTestCase() checks that the two constants
// agree.
const std::int64_t nowSeconds = 1'797'595'200; // 2026-12-18T12:00:00Z

// Leaves resetDescription unset, so a test that wants a provider's own reset wording assigns it
// afterwards. Omitted minutes or reset time stay nullopt, which means "not reported" and differs
// from zero.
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

// The default check time is 300 seconds before the fixed moment, well inside the freshness limit,
// so a status built with defaults gets its state word from its windows and not from its age.
ProviderQuotaStatus status(std::string provider, std::vector<ProviderQuotaWindow> windows = {},
    std::string checkedAt = "2026-12-18T11:55:00Z", std::string state = "ready")
{
    ProviderQuotaStatus made;
    made.provider = std::move(provider);
    made.status = std::move(state);
    made.source = "test";
    made.checkedAt = std::move(checkedAt);
    made.windows = std::move(windows);
    return made;
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs initTestCase() before the
// tests. The tests build their own readings, so they share nothing that changes apart from the
// default locale set there.
class UsageAllowanceTextTests : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Without a fixed locale, strings such as "1,234.5" and "Dec 18, 2026, 12:00 PM" would
        // depend on the machine that runs the tests.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // Guards the hand-written seconds: if one constant is edited without the other, this fails
        // before the pace and expiry tests give confusing results.
        QCOMPARE(std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count(), nowSeconds);
    }

    // The rules for "short" come before those for "weekly", and a window that meets neither is
    // "other". Most rows therefore carry conflicting or meaningless fields, to show which field
    // decides.
    void windowKindsTakeTheFirstRuleThatHolds()
    {
        struct Case {
            ProviderQuotaWindow window;
            const char* kind;
        };
        // A length of 300 minutes beats the label "Weekly window", and the id "current" beats a
        // length of 10080 minutes (7 × 24 × 60). Label matching is case sensitive: "Weekly window"
        // is weekly but "weekly window" is other.
        const Case cases[] = {
            {window("x", "Weekly window", 50, 300), "short"},
            {window("current", "x", 50, 10080), "short"},
            {window("x", "5-hour window", 50), "short"},
            {window("x", "x", 50, 10080), "weekly"},
            {window("weekly", "x", 50), "weekly"},
            {window("x", "Weekly window", 50), "weekly"},
            {window("x", "weekly window", 50), "other"},
            {window("monthly", "Monthly window", 50, 43200), "other"},
        };
        for (const Case& c : cases)
            QCOMPARE(Text::windowKind(c.window), QString::fromLatin1(c.kind));
        // For an "other" window the word is its own label in lower case. The two known kinds use
        // fixed words instead, so the label "x" does not show up in them.
        QCOMPARE(Text::kindWord(window("x", "Monthly window", 50)), QStringLiteral("monthly window"));
        QCOMPARE(Text::kindWord(window("current", "x", 50)), QStringLiteral("5-hour"));
        QCOMPARE(Text::kindWord(window("weekly", "x", 50)), QStringLiteral("weekly"));
    }

    // A weekly window is chosen even when another one has less left: here 60% weekly wins over 10%
    // current. The lowest remaining figure counts only when no window is weekly.
    void theWeeklyWindowIsFocalElseTheEarliestLeast()
    {
        const ProviderQuotaStatus weekly
            = status("codex", {window("current", "Current", 10), window("weekly", "Weekly", 60)});
        QCOMPARE(Text::focalWindow(weekly)->id, std::string("weekly"));
        QCOMPARE(Text::percentText(Text::focalWindow(weekly)->remainingPercent), QStringLiteral("60%"));
        QCOMPARE(Text::percentColor(60), FerrowindTheme::mint());
        QCOMPARE(Text::kindWord(*Text::focalWindow(weekly)) + QStringLiteral(" left"), QStringLiteral("weekly left"));
        QCOMPARE(
            Text::stateWord(weekly, false, now), (Text::StateWord {QStringLiteral("healthy"), FerrowindTheme::mint()}));

        // No window here is weekly, so the least remaining decides. Both b and c have 12 left, and
        // the earlier one wins, which keeps the choice stable for a given window order.
        const ProviderQuotaStatus ties
            = status("grok", {window("a", "A", 30), window("b", "B", 12), window("c", "C", 12), window("d", "D", 40)});
        QCOMPARE(Text::focalWindow(ties)->id, std::string("b"));
        // A status without windows has no focal window, so callers must test the result before
        // they dereference it.
        QVERIFY(!Text::focalWindow(status("grok")));
    }

    // The colour and state limits apply to the raw figure and not to the rounded text. That is why
    // two rows can print the same percentage and still differ in colour and state.
    void percentagesAndStatesByValue()
    {
        struct Case {
            double remaining;
            const char* text;
            QColor color;
            const char* state;
        };
        // Up to and including 20 is low, above that up to and including 40 is watch, and more is
        // healthy. So 20.4 prints "20%" yet is amber, and 40.2 prints "40%" yet is mint. Halves
        // round away from zero: 72.5 gives 73 and -0.5 gives -1.
        const Case cases[] = {
            {20.4, "20%", FerrowindTheme::amber(), "watch"},
            {20, "20%", FerrowindTheme::coral(), "low"},
            {40, "40%", FerrowindTheme::amber(), "watch"},
            {40.2, "40%", FerrowindTheme::mint(), "healthy"},
            {72.5, "73%", FerrowindTheme::mint(), "healthy"},
            {-0.5, "-1%", FerrowindTheme::coral(), "low"},
            {0, "0%", FerrowindTheme::coral(), "low"},
        };
        for (const Case& c : cases) {
            QCOMPARE(Text::percentText(c.remaining), QString::fromUtf8(c.text));
            QCOMPARE(Text::percentColor(c.remaining), c.color);
            // The reading has a single weekly window, so that window is focal and the state word
            // comes from the row's figure alone.
            const ProviderQuotaStatus reading = status("codex", {window("weekly", "Weekly", c.remaining)});
            QCOMPARE(Text::stateWord(reading, false, now).text, QString::fromLatin1(c.state));
        }
        // Figures with no whole number show a dash, no pace and no state beyond "ready".
        for (const double odd : {std::nan(""), std::numeric_limits<double>::infinity(), 1e300}) {
            // NaN and infinity have no integer value, and 1e300 is finite but far outside any
            // integer type, so rounding it to an integer has to be ruled out before the
            // conversion.
            QCOMPARE(Text::percentText(odd), QStringLiteral("—"));
            // The length and reset time given here are valid, with 150 of 300 minutes to run, so
            // it is the odd percentage alone that suppresses the pace.
            QVERIFY(!Text::paceLabel(window("current", "x", odd, 300, nowSeconds + 9000), now));
        }
        // NaN compares false with any limit, so a plain chain of comparisons would drop it into
        // whichever branch comes last. The muted colour shows that it is handled as a case of its
        // own.
        QCOMPARE(Text::percentColor(std::nan("")), FerrowindTheme::muted());
        QCOMPARE(Text::stateWord(status("codex", {window("weekly", "W", std::nan(""))}), false, now).text,
            QStringLiteral("ready"));
    }

    // Pace is the remaining percentage minus the percentage of the window's time still to run.
    // With half the time left, 62.4 remaining gives 62.4 - 50 = 12.4, shown as "+12 pts ahead".
    void paceAgainstAnEvenUse()
    {
        // A 300-minute window that resets in 150 minutes: half of it still to run.
        const std::int64_t halfway = nowSeconds + 150 * 60;
        struct Case {
            double remaining;
            std::optional<std::int64_t> resetsAt;
            std::optional<std::uint64_t> minutes;
            std::optional<QString> expected;
        };
        // A gap below one point counts as on pace before any rounding: 50.6 is 0.6 ahead and 49.01
        // is 0.99 behind, and neither is shown as 1. A gap of exactly one point, at 51 or 49, is
        // reported. Time left must be above zero and at most one full window, otherwise there is
        // no label; nor is there one when the length is zero or either time value is absent.
        const Case cases[] = {
            {50.6, halfway, 300, QStringLiteral("On even-use pace")},
            {49.01, halfway, 300, QStringLiteral("On even-use pace")},
            {62.4, halfway, 300, QStringLiteral("+12 pts ahead of even pace")},
            {43, halfway, 300, QStringLiteral("-7 pts behind even pace")},
            {51, halfway, 300, QStringLiteral("+1 pts ahead of even pace")},
            {49, halfway, 300, QStringLiteral("-1 pts behind even pace")},
            {50, nowSeconds - 1, 300, std::nullopt}, // already reset
            {50, nowSeconds, 300, std::nullopt}, // f = 0
            {100, nowSeconds + 300 * 60, 300, QStringLiteral("On even-use pace")}, // f = 1: the window's start
            {50, nowSeconds + 300 * 60 + 1, 300, std::nullopt}, // more than one window ahead
            {50, halfway, 0, std::nullopt},
            {50, halfway, std::nullopt, std::nullopt},
            {50, std::nullopt, 300, std::nullopt},
            // Lengths whose seconds would overflow an integer still compute.
            {50, nowSeconds + 60, std::numeric_limits<std::uint64_t>::max(),
                QStringLiteral("+50 pts ahead of even pace")},
        };
        for (const Case& c : cases) {
            // Comparing whole optionals covers both outcomes in one line: the exact text, or
            // nullopt for a window whose pace cannot be worked out.
            QCOMPARE(Text::paceLabel(window("current", "x", c.remaining, c.minutes, c.resetsAt), now), c.expected);
        }
    }

    // Age is judged against the given moment with a limit of 900 seconds. The second argument of
    // stateWord() can turn a usable reading stale, and a missing or not ready one unavailable.
    void stateWordsAndFreshness()
    {
        using Text::StateWord;
        // At 11:45:01 the reading is 899 seconds old and still fresh; one second earlier it is 900
        // seconds old and stale, so the limit itself counts as stale. A check time one minute in
        // the future or one that cannot be parsed is stale as well.
        const ProviderQuotaStatus fresh = status("codex", {window("weekly", "W", 60)}, "2026-12-18T11:45:01Z");
        const ProviderQuotaStatus old = status("codex", {window("weekly", "W", 60)}, "2026-12-18T11:45:00Z");
        const ProviderQuotaStatus ahead = status("codex", {window("weekly", "W", 60)}, "2026-12-18T12:01:00Z");
        const ProviderQuotaStatus unreadable = status("codex", {window("weekly", "W", 60)}, "yesterday");
        const ProviderQuotaStatus notReady = status("codex", {}, "2026-12-18T11:59:00Z", "error");
        const ProviderQuotaStatus empty = status("codex");
        const QColor amber = FerrowindTheme::amber();
        const QColor muted = FerrowindTheme::muted();

        QCOMPARE(Text::stateWord(fresh, false, now), (StateWord {QStringLiteral("healthy"), FerrowindTheme::mint()}));
        QCOMPARE(Text::stateWord(old, false, now), (StateWord {QStringLiteral("stale"), amber}));
        QCOMPARE(Text::stateWord(ahead, false, now), (StateWord {QStringLiteral("stale"), amber}));
        QCOMPARE(Text::stateWord(unreadable, false, now), (StateWord {QStringLiteral("stale"), amber}));
        // The flag outranks freshness: the same reading that was healthy four lines earlier
        // becomes stale, though its age has not changed.
        QCOMPARE(Text::stateWord(fresh, true, now), (StateWord {QStringLiteral("stale"), amber}));
        QCOMPARE(Text::stateWord(notReady, true, now), (StateWord {QStringLiteral("unavailable"), amber}));
        QCOMPARE(Text::stateWord(std::nullopt, true, now), (StateWord {QStringLiteral("unavailable"), amber}));
        // Without the flag, a missing reading and one that is not ready read the same, "no
        // reading", and in the muted colour instead of amber.
        QCOMPARE(Text::stateWord(std::nullopt, false, now), (StateWord {QStringLiteral("no reading"), muted}));
        QCOMPARE(Text::stateWord(notReady, false, now), (StateWord {QStringLiteral("no reading"), muted}));
        // This status is "ready" but has no windows, so there is no figure to grade and the plain
        // word "ready" is used.
        QCOMPARE(Text::stateWord(empty, false, now), (StateWord {QStringLiteral("ready"), muted}));

        QCOMPARE(Text::freshnessText(fresh, now), QStringLiteral("Checked Dec 18, 2026, 11:45 AM"));
        QCOMPARE(Text::freshnessText(old, now), QStringLiteral("Checked Dec 18, 2026, 11:45 AM · refresh needed"));
        QCOMPARE(Text::freshnessText(unreadable, now), QStringLiteral("Check time unavailable · refresh needed"));
        // Only the ending is compared here, since the point is that a future check time asks for a
        // refresh too.
        QVERIFY(Text::freshnessText(ahead, now).endsWith(QStringLiteral(" · refresh needed")));
    }

    // The provider's own description wins over the numeric reset time, and the numeric time is
    // formatted only when there is no description. With neither, there is no text at all.
    void resetTexts()
    {
        ProviderQuotaWindow described = window("current", "x", 50, 300, nowSeconds);
        described.resetDescription = "3pm (Europe/Paris)";
        QCOMPARE(Text::windowResetText(described), std::optional(QStringLiteral("Resets 3pm (Europe/Paris)")));
        QCOMPARE(Text::windowResetText(window("current", "x", 50, 300, nowSeconds)),
            std::optional(QStringLiteral("Resets Dec 18, 2026, 12:00 PM")));
        QVERIFY(!Text::windowResetText(window("current", "x", 50)));
    }

    // The provider name selects the rule. Codex gives some text in all of these rows, Claude gives
    // nullopt when nothing can be worked out, and Grok takes its figure from the billing summary.
    void creditTexts()
    {
        struct Case {
            const char* name;
            std::string provider;
            std::optional<ProviderCreditBalance> credits;
            std::optional<QString> expected;
        };
        // Balances are built from text instead of a double, because a binary double cannot hold a
        // value such as 12.345 exactly and the rounding row depends on that half.
        const auto balance = [](const char* text) { return ContextCore::ExactDecimal::fromText(text); };
        // The balance fields are filled by position, so reordering the struct would change what
        // these rows mean. For Claude the second value is subtracted from the third: 50 - 12.5
        // gives $37.50, while 50 - 60 is held at $0.00. A Codex balance of 0.004 would round to
        // zero, so it shows as "<0.01", which keeps it apart from a true 0. The last flag,
        // unlimited, outranks a balance of 5.
        const Case cases[] = {
            {"codex none", "codex", std::nullopt, QStringLiteral("Credit balance not reported")},
            {"codex tiny", "codex", ProviderCreditBalance {{}, {}, {}, balance("0.004"), {}, {}},
                QStringLiteral("<0.01 credits remaining")},
            {"codex zero", "codex", ProviderCreditBalance {{}, {}, {}, balance("0"), {}, {}},
                QStringLiteral("0 credits remaining")},
            {"codex grouped", "codex", ProviderCreditBalance {{}, {}, {}, balance("1234.5"), {}, {}},
                QStringLiteral("1,234.5 credits remaining")},
            {"codex rounded", "codex", ProviderCreditBalance {{}, {}, {}, balance("12.345"), {}, {}},
                QStringLiteral("12.35 credits remaining")},
            {"codex unlimited", "codex", ProviderCreditBalance {{}, {}, {}, balance("5"), true, true},
                QStringLiteral("Unlimited credits")},
            {"codex has credits", "codex", ProviderCreditBalance {{}, {}, {}, {}, true, {}},
                QStringLiteral("Credits available · balance not reported")},
            {"codex no credits", "codex", ProviderCreditBalance {{}, {}, {}, {}, false, {}},
                QStringLiteral("No credits available")},
            {"codex unknown", "codex", ProviderCreditBalance {}, QStringLiteral("Credit balance not reported")},
            {"claude over limit", "claude", ProviderCreditBalance {{}, 60.0, 50.0, {}, {}, {}},
                QStringLiteral("$0.00 credits")},
            {"claude left", "claude", ProviderCreditBalance {{}, 12.5, 50.0, {}, {}, {}},
                QStringLiteral("$37.50 credits")},
            {"claude percent", "claude", ProviderCreditBalance {37.5, {}, 50.0, {}, {}, {}},
                QStringLiteral("38% credits")},
            {"claude nothing", "claude", ProviderCreditBalance {}, std::nullopt},
            {"claude none", "claude", std::nullopt, std::nullopt},
        };
        for (const Case& c : cases) {
            ProviderQuotaStatus reading = status(c.provider);
            reading.credits = c.credits;
            // The row's name is passed along because a bare failure in this loop would not tell
            // which of the cases broke.
            QVERIFY2(Text::creditText(reading) == c.expected, c.name);
        }
        ProviderQuotaStatus grok = status("grok");
        QCOMPARE(Text::creditText(grok), std::optional(QStringLiteral("Not reported")));
        // An empty billing summary reads the same as none at all; the text changes once prepaidUSD
        // is set.
        grok.grokBilling = ContextCore::GrokBillingSummary {};
        QCOMPARE(Text::creditText(grok), std::optional(QStringLiteral("Not reported")));
        grok.grokBilling->prepaidUSD = 25;
        QCOMPARE(Text::creditText(grok), std::optional(QStringLiteral("$25.00")));
        QCOMPARE(Text::creditUnit(QStringLiteral("claude")), QStringLiteral("Paid usage credits"));
        QCOMPARE(Text::creditUnit(QStringLiteral("grok")), QStringLiteral("Prepaid balance · USD"));
        QCOMPARE(Text::creditUnit(QStringLiteral("codex")), QStringLiteral("Codex credit units"));
    }

    // The same codex status is changed step by step, so the order of the blocks matters: a field
    // set in one block still holds in the next.
    void resetGrantTexts()
    {
        ProviderQuotaStatus codex = status("codex");
        QCOMPARE(Text::resetCountText(codex), QStringLiteral("Not reported"));
        QCOMPARE(Text::resetExpiry(codex), Text::ResetExpiryLines {});
        codex.resetCredits = 1;
        QCOMPARE(Text::resetCountText(codex), QStringLiteral("1 full reset available"));
        // Zero is a reported count and not a missing one, so the text changes from "Not reported"
        // to "0 full resets available", in the plural. It still yields no expiry lines, as there
        // is no grant that could expire.
        codex.resetCredits = 0;
        QCOMPARE(Text::resetCountText(codex), QStringLiteral("0 full resets available"));
        QCOMPARE(Text::resetExpiry(codex), Text::ResetExpiryLines {});
        ProviderQuotaStatus claude = status("claude");
        claude.resetCredits = 3;
        QCOMPARE(Text::resetCountText(claude), QStringLiteral("3 usage resets available"));

        // Details cover 2 of the 5 grants and no date is known, so the expiry is unavailable and a
        // second line warns that the list is incomplete.
        codex.resetCredits = 5;
        codex.resetCreditDetailsCount = 2;
        QCOMPARE(Text::resetCountText(codex), QStringLiteral("5 full resets available"));
        QCOMPARE(Text::resetExpiry(codex),
            (Text::ResetExpiryLines {QStringLiteral("Reset-grant expiry unavailable"), false,
                QStringLiteral("Only 2 of 5 grant details reported; an earlier expiry may exist.")}));
        // With a date present the wording is "First reported expiry", since the three grants
        // without details might end sooner.
        codex.earliestReportedResetCreditExpiryUnix = nowSeconds;
        QCOMPARE(Text::resetExpiry(codex).expiry,
            std::optional(QStringLiteral("First reported expiry · Dec 18, 2026, 12:00 PM")));
        QVERIFY(Text::resetExpiry(codex).expiryIsDated);

        // The number of grants without expiry equals the total, 3 of 3, so it can be said that
        // they do not expire, without a dated line or a warning.
        ProviderQuotaStatus lasting = status("codex");
        lasting.resetCredits = 3;
        lasting.resetCreditsWithoutExpiryCount = 3;
        QCOMPARE(Text::resetExpiry(lasting),
            (Text::ResetExpiryLines {QStringLiteral("Reported reset grants do not expire"), false, std::nullopt}));

        // The kind key "five-hour" is shown as "5-hour", and a count of zero becomes "None"
        // instead of "0 left".
        QCOMPARE(Text::claudeGrantCountText(2, QStringLiteral("full")), QStringLiteral("Full resets · 2 left"));
        QCOMPARE(Text::claudeGrantCountText(0, QStringLiteral("five-hour")), QStringLiteral("5-hour resets · None"));
        QCOMPARE(Text::claudeGrantCountText(0, QStringLiteral("full")), QStringLiteral("Full resets · None"));

        // Kind and expiry are fixed so that each check below varies just the count, the paused
        // flag or the usable flag.
        const auto grant = [](std::uint64_t count, bool paused, bool usable) {
            return ClaudeResetGrant {"full", count, nowSeconds, paused, usable};
        };
        // A single grant reads "Expires"; other counts, zero included, are written as a number
        // with "expire". The date has no time of day here, unlike the other expiry text.
        QCOMPARE(Text::claudeGrantExpiryText(grant(1, false, true)), QStringLiteral("Expires · Dec 18, 2026"));
        QCOMPARE(Text::claudeGrantExpiryText(grant(3, false, true)), QStringLiteral("3 expire · Dec 18, 2026"));
        QCOMPARE(Text::claudeGrantExpiryText(grant(0, false, true)), QStringLiteral("0 expire · Dec 18, 2026"));
        // This grant is both paused and not usable, and "Paused" wins. The more general wording
        // appears when the grant is unusable without being paused.
        QCOMPARE(Text::claudeGrantFlag(grant(1, true, false)), std::optional(QStringLiteral("Paused")));
        QCOMPARE(Text::claudeGrantFlag(grant(1, false, false)), std::optional(QStringLiteral("Not usable right now")));
        QVERIFY(!Text::claudeGrantFlag(grant(1, false, true)));
    }

    // The one billing summary is filled in stages, so the later checks also show which of the
    // earlier fields stay out of the detail lines.
    void billingAndSourceLines()
    {
        ContextCore::GrokBillingSummary billing;
        QCOMPARE(Text::payAsYouGoState(billing), QStringLiteral("Not reported"));
        QVERIFY(!Text::payAsYouGoAmounts(billing));
        billing.onDemandCapUSD = 5;
        // With a cap alone the text keeps its lower-case "cap", as that is the second half of the
        // joined form "Used $1.25 · cap $5.00".
        QCOMPARE(Text::payAsYouGoAmounts(billing), std::optional(QStringLiteral("cap $5.00")));
        billing.onDemandUsedUSD = 1.25;
        // Disabling pay as you go changes its state word but does not hide the amounts already
        // reported.
        billing.onDemandEnabled = false;
        QCOMPARE(Text::payAsYouGoState(billing), QStringLiteral("Disabled"));
        QCOMPARE(Text::payAsYouGoAmounts(billing), std::optional(QStringLiteral("Used $1.25 · cap $5.00")));

        ProviderQuotaStatus reading = status("grok");
        // A count of zero adds no line, so this reading gives an empty list; a count of 2 adds one
        // below.
        reading.resetCreditsWithoutExpiryCount = 0;
        QVERIFY(Text::sourceDetailLines(reading).isEmpty());
        reading.message = "note";
        reading.resetCreditsWithoutExpiryCount = 2;
        billing.unifiedBilling = true;
        billing.periodEnd = "2027-01-01";
        billing.includedLimitUSD = 100;
        // The summary is copied into the reading, so its fields must be set before this line. The
        // list below has no entry for the pay-as-you-go amounts that the summary still holds.
        reading.grokBilling = billing;
        QCOMPARE(Text::sourceDetailLines(reading),
            (QStringList {QStringLiteral("note"), QStringLiteral("2 reported grants have no expiry."),
                QStringLiteral("Shared usage pool"), QStringLiteral("Period end · 2027-01-01"),
                QStringLiteral("Included limit · $100.00")}));

        QCOMPARE(Text::claudeUsageURL().scheme(), QStringLiteral("https"));
        QCOMPARE(Text::claudeUsageURL().path(), QStringLiteral("/settings/usage"));
        // The order matters as well as the names, because a QStringList comparison is made item by
        // item.
        QCOMPARE(Text::providers(),
            (QStringList {QStringLiteral("codex"), QStringLiteral("claude"), QStringLiteral("grok")}));
    }

    // The second argument of number() is the largest number of decimals, not a fixed one: 1200
    // with two decimals is "1,200". dollars() does keep two.
    void localizedFormats()
    {
        QCOMPARE(LocalizedFormats::number(0.01, 2), QStringLiteral("0.01"));
        QCOMPARE(LocalizedFormats::number(1200, 2), QStringLiteral("1,200"));
        // Rounding -0.001 to two decimals leaves a negative zero, which would print as "-0" unless
        // the sign is dropped.
        QCOMPARE(LocalizedFormats::number(-0.001, 2), QStringLiteral("0"));
        QCOMPARE(LocalizedFormats::dollars(12.5), QStringLiteral("$12.50"));
        // A locale passed in replaces the default one set at the start. German swaps the two
        // separators, and the dollar check looks for just the "US$" mark, so it does not depend on
        // where the sign and the spaces go.
        const QLocale german(QLocale::German, QLocale::Germany);
        QCOMPARE(LocalizedFormats::number(1234.5, 2, german), QStringLiteral("1.234,5"));
        QVERIFY(LocalizedFormats::dollars(12.5, german).contains(QStringLiteral("US$")));
        // The C locale names no currency and groups nothing: amounts and numbers read as in US English.
        QCOMPARE(LocalizedFormats::dollars(0.78, QLocale::c()), QStringLiteral("$0.78"));
        QCOMPARE(LocalizedFormats::number(1234.5, 2, QLocale::c()), QStringLiteral("1,234.5"));
    }
};

// Supplies main(), which runs the slots above. The .moc include after it is needed because the
// Q_OBJECT class is defined in a .cpp, and its meta-object code must be compiled where the class
// is visible.
QTEST_MAIN(UsageAllowanceTextTests)
#include "UsageAllowanceTextTests.moc"
