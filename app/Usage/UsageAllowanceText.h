#pragma once

#include "ContextCore/Allowance/ProviderQuotaReceipt.h"
#include "ContextCore/Support/ISO8601.h"

#include <QColor>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <cstdint>
#include <optional>

namespace Ferrowind {

// The allowance panel's words and numbers, apart from its widgets: which window sums a reading up,
// the pace against an even use, the state word, the freshness line and the detail texts.
namespace UsageAllowanceText {

// The provider keys the panel lists, in its order.
const QStringList& providers();

// "short" (a 5-hour window), "weekly" or "other"; the first rule that holds wins.
QString windowKind(const ContextCore::ProviderQuotaWindow& window);
// The first weekly window, else the one with the least left (the earliest of equals); none without windows.
std::optional<ContextCore::ProviderQuotaWindow> focalWindow(const ContextCore::ProviderQuotaStatus& status);
// "5-hour", "weekly" or the window's label in lower case.
QString kindWord(const ContextCore::ProviderQuotaWindow& window);

// A percentage rounded half away from zero; none when it is not finite or beyond a 64-bit integer.
std::optional<std::int64_t> wholePercent(double percent);
// "60%", or "—" for a percentage with no whole number.
QString percentText(double percent);
// Coral up to 20, amber up to 40, mint above; muted for a percentage that is not finite.
QColor percentColor(double percent);

// How the use so far compares with an even use through the window, at `now`; none without a length,
// a reset time, a finite percentage, or with the reset already past or more than a window ahead.
std::optional<QString> paceLabel(const ContextCore::ProviderQuotaWindow& window, ContextCore::Instant now);

struct StateWord {
    QString text;
    QColor color;
    friend bool operator==(const StateWord&, const StateWord&) = default;
};
// The state word of a provider from its reading (if any) and whether its latest check failed.
StateWord stateWord(
    const std::optional<ContextCore::ProviderQuotaStatus>& reading, bool checkFailed, ContextCore::Instant now);
// "Checked <date and time>" or "Check time unavailable", then " · refresh needed" when stale.
QString freshnessText(
    const ContextCore::ProviderQuotaStatus& status, ContextCore::Instant now, const QLocale& locale = QLocale());

// "Resets " with the provider's own words, else with the reset time; none without either.
std::optional<QString> windowResetText(
    const ContextCore::ProviderQuotaWindow& window, const QLocale& locale = QLocale());
// The credit balance by provider; none when a Claude reading reports nothing usable.
std::optional<QString> creditText(const ContextCore::ProviderQuotaStatus& status, const QLocale& locale = QLocale());
// The unit line under the credits: by provider key.
QString creditUnit(const QString& provider);
// "3 usage resets available", "1 full reset available" or "Not reported".
QString resetCountText(const ContextCore::ProviderQuotaStatus& status);
// "Full resets · 2 left", "5-hour resets · None".
QString claudeGrantCountText(std::uint64_t count, const QString& kind);
// "Expires · <date>" or "3 expire · <date>".
QString claudeGrantExpiryText(const ContextCore::ClaudeResetGrant& grant, const QLocale& locale = QLocale());
// "Paused", "Not usable right now" or nothing.
std::optional<QString> claudeGrantFlag(const ContextCore::ClaudeResetGrant& grant);
// Codex's expiry line and its coverage line (either may be missing).
struct ResetExpiryLines {
    std::optional<QString> expiry;
    bool expiryIsDated = false; // dated lines use caption, the others caption2
    std::optional<QString> coverage;
    friend bool operator==(const ResetExpiryLines&, const ResetExpiryLines&) = default;
};
ResetExpiryLines resetExpiry(const ContextCore::ProviderQuotaStatus& status, const QLocale& locale = QLocale());
// Grok's pay-as-you-go state and its "Used … · cap …" line.
QString payAsYouGoState(const ContextCore::GrokBillingSummary& billing);
std::optional<QString> payAsYouGoAmounts(
    const ContextCore::GrokBillingSummary& billing, const QLocale& locale = QLocale());
// The lines of "source & details" after the stale line, in order: message, reset-grant check,
// latest expiry, grants without expiry, Grok billing.
QStringList sourceDetailLines(const ContextCore::ProviderQuotaStatus& status, const QLocale& locale = QLocale());

// The provider's account usage settings page; a constant https address.
QUrl claudeUsageURL();

} // namespace UsageAllowanceText

} // namespace Ferrowind
