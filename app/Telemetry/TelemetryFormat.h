#pragma once

#pragma push_macro("signals")
#undef signals
#include "ContextCore/Telemetry/ObservabilitySnapshot.h"
#pragma pop_macro("signals")

#include <QLocale>
#include <QString>

#include <string_view>

namespace Ferrowind {

// The texts the telemetry screens compute: numbers, durations, dates and the two briefs a user hands
// to an agent.
namespace TelemetryFormat {

// "45.3 s", "1.5 min": one decimal, always ".", minutes from 60 unrounded seconds on.
QString duration(double milliseconds);
// "999", "12.5", "1.0K", "1.2M": K and M always with "." and no grouping.
QString breakdownValue(double value, const QLocale& locale = QLocale());
// The headline value of a signal tile: whole, grouped in the locale; "—" when absent.
QString signalValue(std::optional<double> value, const QLocale& locale = QLocale());
// The shortest text that reads back as `value`, always with a fractional part: 45300 → "45300.0".
QString roundTripDecimal(double value);
// A name from a label or a trace, on one line: line breaks fold into spaces.
QString oneLine(std::string_view text);

// "Jan 5, 2026, 10:20:30 AM"; "Jan 5, 2026, 10:20 AM"; "1/5/2026, 10:20 AM".
QString runStart(ContextCore::Instant instant, const QLocale& locale = QLocale(), const QString& zoneID = {});
QString abbreviatedShort(ContextCore::Instant instant, const QLocale& locale = QLocale(), const QString& zoneID = {});
QString numericShort(ContextCore::Instant instant, const QLocale& locale = QLocale(), const QString& zoneID = {});

// The prompt that asks an agent to investigate one recorded run.
QString investigationPrompt(
    const ContextCore::OTelRun& run, const QLocale& locale = QLocale(), const QString& zoneID = {});

// The local stack's read-only address ("http://127.0.0.1:3000") and the same without its scheme.
QString endpoint();
QString endpointHost();

// The eleven-line repair brief for the selected runtime, without a final line feed.
QString connectionChecklist(const ContextCore::ObservabilitySnapshot& snapshot, ContextCore::AgentRuntime runtime,
    const QLocale& locale = QLocale(), const QString& zoneID = {});

// The first record of `runtime` in the snapshot, or none; verified when it exists and is connected.
const ContextCore::AgentTelemetry* record(
    const ContextCore::ObservabilitySnapshot& snapshot, ContextCore::AgentRuntime runtime);
bool verified(const ContextCore::ObservabilitySnapshot& snapshot, ContextCore::AgentRuntime runtime);

} // namespace TelemetryFormat

} // namespace Ferrowind
