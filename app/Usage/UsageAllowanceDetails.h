#pragma once

#include "ContextCore/Allowance/ProviderQuotaReceipt.h"
#include "ContextCore/Support/ISO8601.h"

#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace Ferrowind {

class AllowanceModel;

// The allowance panel's detail pieces: a ready reading's further windows and facts, the
// "source & details" disclosure, the row of a provider without a reading and the link to Claude's
// usage page. Each call builds fresh widgets from the model's current state.
namespace UsageAllowanceDetails {

// One labelled row: the label muted in 112 points, the values stacked 3 points apart beside it.
QWidget* detailRow(const QString& label, const QList<QWidget*>& values);
// Every window but the focal one, then period, credits, reset grants and pay as you go.
QWidget* details(const ContextCore::ProviderQuotaStatus& status, ContextCore::Instant now);
// The folded "source & details" section of a provider's reading; null when it has no reading.
// `expanded` restores the section's state across rebuilds; `expandedChanged` reports the user's folds.
QWidget* readingDetails(
    const AllowanceModel& allowance, const QString& provider, bool expanded, std::function<void(bool)> expandedChanged);
// A provider without a reading: its key, "Not checked yet" or the failure, and a check button while
// no check runs.
QWidget* unreadRow(AllowanceModel& allowance, const QString& provider);
// "View Claude Usage", opening the provider's usage page in the default browser.
QWidget* claudeUsageLink();

} // namespace UsageAllowanceDetails

} // namespace Ferrowind
