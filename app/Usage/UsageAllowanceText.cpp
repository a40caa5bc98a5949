/*
 * Turns quota readings into the words, numbers and colours of the allowance panel. Nothing here
 * changes a reading or builds a widget, and the current time is passed in, so a result follows
 * from its arguments. windowKind sorts windows for focalWindow and kindWord, and focalWindow in
 * turn feeds stateWord. wholePercent guards the rounding behind the percentage, pace and credit
 * texts. An empty optional means there is nothing to say, and the caller then drops the line or
 * puts in its own wording.
 */
#include "app/Usage/UsageAllowanceText.h"

#include "app/Shell/FerrowindTheme.h"
#include "app/Shell/LocalizedFormats.h"

#include "ContextCore/Allowance/AllowanceAutoCheckPolicy.h"

#include <chrono>
#include <cmath>

namespace Ferrowind::UsageAllowanceText {

using ContextCore::ProviderQuotaStatus;
using ContextCore::ProviderQuotaWindow;

namespace {

const QString separator = QStringLiteral(" · ");

QString fromStd(const std::string& text)
{
    return QString::fromStdString(text);
}

// Plain digits without the locale's grouping, so 1200 stays "1200".
QString count(std::uint64_t value)
{
    return QString::number(value);
}

QString dateTime(std::int64_t unixSeconds, const QLocale& locale)
{
    return LocalizedFormats::abbreviatedDateTime(LocalizedFormats::fromUnixSeconds(unixSeconds), locale);
}

// Keeps fractions of a second, and gives paceLabel a double to calculate with.
double unixSeconds(ContextCore::Instant instant)
{
    return std::chrono::duration<double>(instant.time_since_epoch()).count();
}

} // namespace

// The list is built on the first call and shared by reference afterwards.
const QStringList& providers()
{
    static const QStringList keys {QStringLiteral("codex"), QStringLiteral("claude"), QStringLiteral("grok")};
    return keys;
}

// Any one mark is enough: the length in minutes (5 x 60 = 300, 7 x 24 x 60 = 10080), the id or the
// label. Short is tested first, so a 300-minute window with the id "weekly" still counts as short.
// A missing duration equals neither number.
QString windowKind(const ProviderQuotaWindow& window)
{
    if (window.windowDurationMinutes == 300u || window.id == "current" || window.label == "5-hour window")
        return QStringLiteral("short");
    if (window.windowDurationMinutes == 10080u || window.id == "weekly" || window.label == "Weekly window")
        return QStringLiteral("weekly");
    return QStringLiteral("other");
}

// Picks the window that stands for the whole reading and returns a copy. The first weekly window
// wins whatever its percentage.
std::optional<ProviderQuotaWindow> focalWindow(const ProviderQuotaStatus& status)
{
    if (status.windows.empty())
        return std::nullopt;
    for (const ProviderQuotaWindow& window : status.windows)
        if (windowKind(window) == QStringLiteral("weekly"))
            return window;
    // Without a weekly window the one with the least remaining is chosen. The strict comparison
    // lets the earlier window win a tie: 70, 35, 35 gives the second.
    const ProviderQuotaWindow* least = &status.windows.front();
    for (const ProviderQuotaWindow& window : status.windows)
        if (window.remainingPercent < least->remainingPercent)
            least = &window;
    return *least;
}

// A window that is neither short nor weekly is named by its own label in lower case.
QString kindWord(const ProviderQuotaWindow& window)
{
    const QString kind = windowKind(window);
    if (kind == QStringLiteral("short"))
        return QStringLiteral("5-hour");
    if (kind == QStringLiteral("weekly"))
        return QStringLiteral("weekly");
    return fromStd(window.label).toLower();
}

// Rounds to the nearest whole number with halves away from zero, so 42.5 gives 43. Infinite, NaN
// and out-of-range values give none, because casting them to an integer would be undefined
// behaviour. The lower limit itself is allowed, as -2^63 fits.
std::optional<std::int64_t> wholePercent(double percent)
{
    if (!std::isfinite(percent))
        return std::nullopt;
    const double rounded = std::round(percent);
    // 2^63 is exact in a double; anything at or beyond it has no 64-bit whole number.
    if (rounded >= 9223372036854775808.0 || rounded < -9223372036854775808.0)
        return std::nullopt;
    return static_cast<std::int64_t>(rounded);
}

QString percentText(double percent)
{
    const std::optional<std::int64_t> whole = wholePercent(percent);
    return whole ? QString::number(*whole) + QStringLiteral("%") : QStringLiteral("—");
}

QColor percentColor(double percent)
{
    if (!std::isfinite(percent))
        return FerrowindTheme::muted();
    if (percent <= 20)
        return FerrowindTheme::coral();
    if (percent <= 40)
        return FerrowindTheme::amber();
    return FerrowindTheme::mint();
}

// Compares what is left with what even use would leave. In a 300-minute window that resets in 150
// minutes, the fraction is 9000 / 18000 = 0.5, so even use leaves 50. With 62 remaining the text
// is "+12 pts ahead of even pace", with 38 it is "-12 pts behind even pace".
std::optional<QString> paceLabel(const ProviderQuotaWindow& window, ContextCore::Instant now)
{
    // A zero length has to be refused here because it is the divisor below.
    if (!window.windowDurationMinutes || *window.windowDurationMinutes == 0 || !window.resetsAtUnix)
        return std::nullopt;
    // In doubles throughout: minutes × 60 or the reset time less now could overflow an integer.
    const double length = static_cast<double>(*window.windowDurationMinutes) * 60.0;
    const double fraction = (static_cast<double>(*window.resetsAtUnix) - unixSeconds(now)) / length;
    // A reset that is due or past gives 0 or less, and one further away than a whole window gives
    // more than 1; neither has a meaningful pace. Exactly 1, a window that has just begun, is
    // accepted.
    if (!(fraction > 0 && fraction <= 1))
        return std::nullopt;
    const double difference = window.remainingPercent - 100.0 * fraction;
    if (!std::isfinite(difference))
        return std::nullopt;
    // Tested before rounding, so a difference of 0.6 counts as even instead of reading "+1 pts".
    if (std::abs(difference) < 1)
        return QStringLiteral("On even-use pace");
    const std::optional<std::int64_t> points = wholePercent(difference);
    if (!points)
        return std::nullopt;
    // Only the plus sign is added by hand; a negative number brings its own minus.
    const bool ahead = difference > 0;
    return (ahead ? QStringLiteral("+") : QString()) + QString::number(*points) + QStringLiteral(" pts ")
        + (ahead ? QStringLiteral("ahead of") : QStringLiteral("behind")) + QStringLiteral(" even pace");
}

// The order of the tests sets the priority: a failed check, then the reading's age, then a missing
// reading, then the focal window's percentage. A reading that is 90% full but out of date is
// therefore "stale" and not "healthy".
StateWord stateWord(const std::optional<ProviderQuotaStatus>& reading, bool checkFailed, ContextCore::Instant now)
{
    // A reading whose status is anything but "ready" is treated like no reading at all.
    const bool ready = reading && reading->status == "ready";
    // After a failed check an earlier ready reading is still worth showing, hence "stale"; with
    // nothing to fall back on it is "unavailable".
    if (checkFailed)
        return {ready ? QStringLiteral("stale") : QStringLiteral("unavailable"), FerrowindTheme::amber()};
    if (ready && ContextCore::AllowanceAutoCheckPolicy::isStale(reading->checkedAt, now))
        return {QStringLiteral("stale"), FerrowindTheme::amber()};
    if (!ready)
        return {QStringLiteral("no reading"), FerrowindTheme::muted()};
    const std::optional<ProviderQuotaWindow> focal = focalWindow(*reading);
    // A percentage with no figure has no state beyond being read.
    if (!focal || !std::isfinite(focal->remainingPercent))
        return {QStringLiteral("ready"), FerrowindTheme::muted()};
    // The limits of 20 and 40 are the same as in percentColor. Keep them equal, or the state word
    // and the percentage will differ in colour.
    if (focal->remainingPercent <= 20)
        return {QStringLiteral("low"), FerrowindTheme::coral()};
    if (focal->remainingPercent <= 40)
        return {QStringLiteral("watch"), FerrowindTheme::amber()};
    return {QStringLiteral("healthy"), FerrowindTheme::mint()};
}

QString freshnessText(const ProviderQuotaStatus& status, ContextCore::Instant now, const QLocale& locale)
{
    QString text;
    // checkDate yields nothing when the stored time cannot be used, and the text then says so
    // instead of showing a date.
    if (const std::optional<ContextCore::Instant> checked
        = ContextCore::AllowanceAutoCheckPolicy::checkDate(status.checkedAt)) {
        const auto milliseconds
            = std::chrono::duration_cast<std::chrono::milliseconds>(checked->time_since_epoch()).count();
        text = QStringLiteral("Checked ")
            + LocalizedFormats::abbreviatedDateTime(QDateTime::fromMSecsSinceEpoch(milliseconds), locale);
    } else {
        text = QStringLiteral("Check time unavailable");
    }
    // Staleness is judged from the stored text, apart from the branch above, so the note can
    // follow either wording.
    if (ContextCore::AllowanceAutoCheckPolicy::isStale(status.checkedAt, now))
        text += QStringLiteral(" · refresh needed");
    return text;
}

// The provider's own description is preferred and used word for word; the timestamp is formatted
// for the locale only when there is no description.
std::optional<QString> windowResetText(const ProviderQuotaWindow& window, const QLocale& locale)
{
    if (window.resetDescription)
        return QStringLiteral("Resets ") + fromStd(*window.resetDescription);
    if (window.resetsAtUnix)
        return QStringLiteral("Resets ") + dateTime(*window.resetsAtUnix, locale);
    return std::nullopt;
}

// Each provider has its own source and wording. Grok and Codex always get a text, while the others
// may get none and leave the fallback to the caller.
std::optional<QString> creditText(const ProviderQuotaStatus& status, const QLocale& locale)
{
    // Grok's balance comes from its billing summary; status.credits is not consulted.
    if (status.provider == "grok") {
        if (!status.grokBilling || !status.grokBilling->prepaidUSD)
            return QStringLiteral("Not reported");
        return LocalizedFormats::dollars(*status.grokBilling->prepaidUSD, locale);
    }
    if (status.provider == "codex") {
        if (!status.credits)
            return QStringLiteral("Credit balance not reported");
        const ContextCore::ProviderCreditBalance& credits = *status.credits;
        // Unlimited comes first, so a balance reported beside it is ignored.
        if (credits.unlimited == true)
            return QStringLiteral("Unlimited credits");
        // Without a balance the yes-or-no flag is the next best answer, and without that flag
        // nothing is known.
        if (!credits.balance) {
            if (!credits.hasCredits)
                return QStringLiteral("Credit balance not reported");
            return *credits.hasCredits ? QStringLiteral("Credits available · balance not reported")
                                       : QStringLiteral("No credits available");
        }
        const double balance = credits.balance->toDouble();
        // Two decimals would show a balance such as 0.004 as zero, so it is reported as less than
        // 0.01 instead. A true zero takes the normal path below.
        if (balance > 0 && balance < 0.01)
            return QStringLiteral("<") + LocalizedFormats::number(0.01, 2, locale)
                + QStringLiteral(" credits remaining");
        return LocalizedFormats::number(balance, 2, locale) + QStringLiteral(" credits remaining");
    }
    if (!status.credits)
        return std::nullopt;
    const ContextCore::ProviderCreditBalance& credits = *status.credits;
    // The amount left needs both figures. If either is missing the remaining percentage is used,
    // and without that there is no text.
    if (!credits.usedAmount || !credits.limitAmount) {
        if (!credits.remainingPercent)
            return std::nullopt;
        const std::optional<std::int64_t> whole = wholePercent(*credits.remainingPercent);
        return (whole ? QString::number(*whole) : QStringLiteral("—")) + QStringLiteral("% credits");
    }
    // Use beyond the limit is shown as zero: a limit of 20 with 25 used gives 0 and not -5.
    const double left = *credits.limitAmount - *credits.usedAmount;
    return LocalizedFormats::dollars(left < 0 ? 0 : left, locale) + QStringLiteral(" credits");
}

// Any key other than "claude" or "grok" gets the Codex unit.
QString creditUnit(const QString& provider)
{
    if (provider == QStringLiteral("claude"))
        return QStringLiteral("Paid usage credits");
    if (provider == QStringLiteral("grok"))
        return QStringLiteral("Prepaid balance · USD");
    return QStringLiteral("Codex credit units");
}

// Unknown and zero are kept apart: no count reads "Not reported", while 0 reads "0 full resets
// available". One reset takes the singular, as in "1 usage reset available" for Claude.
QString resetCountText(const ProviderQuotaStatus& status)
{
    if (!status.resetCredits)
        return QStringLiteral("Not reported");
    const std::uint64_t resets = *status.resetCredits;
    return count(resets) + (status.provider == "claude" ? QStringLiteral(" usage") : QStringLiteral(" full"))
        + (resets == 1 ? QStringLiteral(" reset") : QStringLiteral(" resets")) + QStringLiteral(" available");
}

// Two full grants read "Full resets · 2 left", and zero reads "None". Any kind but "full" is
// worded as 5-hour.
QString claudeGrantCountText(std::uint64_t grants, const QString& kind)
{
    return (kind == QStringLiteral("full") ? QStringLiteral("Full resets") : QStringLiteral("5-hour resets"))
        + separator + (grants != 0 ? count(grants) + QStringLiteral(" left") : QStringLiteral("None"));
}

// The count is named only when it is not 1: "Expires · " and the date for one, "3 expire · " and
// the date for three.
QString claudeGrantExpiryText(const ContextCore::ClaudeResetGrant& grant, const QLocale& locale)
{
    return (grant.count == 1 ? QStringLiteral("Expires") : count(grant.count) + QStringLiteral(" expire")) + separator
        + LocalizedFormats::abbreviatedDate(LocalizedFormats::fromUnixSeconds(grant.expiresAtUnix), locale);
}

// Paused is tested first because it is the more specific reason; a grant that is both paused and
// unusable shows only that.
std::optional<QString> claudeGrantFlag(const ContextCore::ClaudeResetGrant& grant)
{
    if (grant.paused)
        return QStringLiteral("Paused");
    if (!grant.usableNow)
        return QStringLiteral("Not usable right now");
    return std::nullopt;
}

// Fills two independent lines: when grants expire, and whether details are missing for some of
// them. With no date and a count that is zero or unknown, the expiry line stays empty.
ResetExpiryLines resetExpiry(const ProviderQuotaStatus& status, const QLocale& locale)
{
    ResetExpiryLines lines;
    if (status.earliestReportedResetCreditExpiryUnix) {
        lines.expiry = QStringLiteral("First reported expiry · ")
            + dateTime(*status.earliestReportedResetCreditExpiryUnix, locale);
        lines.expiryIsDated = true;
    } else if (status.resetCredits && *status.resetCredits != 0) {
        // The count is known to be present here, so the two are equal only when the number without
        // expiry is reported and covers every grant. With 2 of 2 they do not expire; with 1 of 2,
        // or no such number, the expiry is unavailable.
        lines.expiry = status.resetCreditsWithoutExpiryCount == status.resetCredits
            ? QStringLiteral("Reported reset grants do not expire")
            : QStringLiteral("Reset-grant expiry unavailable");
    }
    // The earliest known date may not be the true earliest when details are incomplete. With 2
    // details for 5 grants the line warns "Only 2 of 5"; equal numbers give no warning.
    if (status.resetCreditDetailsCount && status.resetCredits && *status.resetCreditDetailsCount < *status.resetCredits)
        lines.coverage = QStringLiteral("Only ") + count(*status.resetCreditDetailsCount) + QStringLiteral(" of ")
            + count(*status.resetCredits) + QStringLiteral(" grant details reported; an earlier expiry may exist.");
    return lines;
}

// Three outcomes: a missing flag is "Not reported", which is not the same as "Disabled".
QString payAsYouGoState(const ContextCore::GrokBillingSummary& billing)
{
    if (!billing.onDemandEnabled)
        return QStringLiteral("Not reported");
    return *billing.onDemandEnabled ? QStringLiteral("Enabled") : QStringLiteral("Disabled");
}

// Either amount may stand alone; the separator appears only when both are present. With neither
// there is no text and the caller leaves the line out.
std::optional<QString> payAsYouGoAmounts(const ContextCore::GrokBillingSummary& billing, const QLocale& locale)
{
    QStringList parts;
    if (billing.onDemandUsedUSD)
        parts << QStringLiteral("Used ") + LocalizedFormats::dollars(*billing.onDemandUsedUSD, locale);
    if (billing.onDemandCapUSD)
        parts << QStringLiteral("cap ") + LocalizedFormats::dollars(*billing.onDemandCapUSD, locale);
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(separator);
}

// Adds a line only for a fact that the reading carries, in a fixed order, so the list can be
// empty. Check times and billing period values are passed on as reported, while expiry times and
// dollar amounts follow the locale.
QStringList sourceDetailLines(const ProviderQuotaStatus& status, const QLocale& locale)
{
    QStringList lines;
    if (status.message)
        lines << fromStd(*status.message);
    if (status.claudeResetGrants)
        lines << QStringLiteral("Reset grants checked · ") + fromStd(status.claudeResetGrants->checkedAt);
    if (status.latestReportedResetCreditExpiryUnix)
        lines << QStringLiteral("Latest reported grant expiry · ")
                + dateTime(*status.latestReportedResetCreditExpiryUnix, locale);
    // A count of zero is skipped, since it would only say that no grant lacks an expiry.
    if (status.resetCreditsWithoutExpiryCount && *status.resetCreditsWithoutExpiryCount != 0)
        lines << count(*status.resetCreditsWithoutExpiryCount) + QStringLiteral(" reported grants have no expiry.");
    if (const auto& billing = status.grokBilling) {
        if (billing->unifiedBilling)
            lines << (*billing->unifiedBilling ? QStringLiteral("Shared usage pool")
                                               : QStringLiteral("Legacy billing"));
        if (billing->periodStart)
            lines << QStringLiteral("Period start · ") + fromStd(*billing->periodStart);
        if (billing->periodEnd)
            lines << QStringLiteral("Period end · ") + fromStd(*billing->periodEnd);
        if (billing->periodType)
            lines << QStringLiteral("Reported period · ") + fromStd(*billing->periodType);
        if (billing->includedUsedUSD)
            lines << QStringLiteral("Included used · ") + LocalizedFormats::dollars(*billing->includedUsedUSD, locale);
        if (billing->includedLimitUSD)
            lines << QStringLiteral("Included limit · ")
                    + LocalizedFormats::dollars(*billing->includedLimitUSD, locale);
    }
    return lines;
}

// The address is parsed once and copied to each caller.
QUrl claudeUsageURL()
{
    static const QUrl address(QStringLiteral("https://claude.ai/settings/usage"));
    return address;
}

} // namespace Ferrowind::UsageAllowanceText
