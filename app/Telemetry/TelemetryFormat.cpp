#include "app/Telemetry/TelemetryFormat.h"

#include "ContextCore/Telemetry/LocalObservabilityClient.h"
#include "app/Shell/DateStyle.h"
#include "app/Shell/ShellText.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>

namespace Ferrowind::TelemetryFormat {

namespace {

double unixSeconds(ContextCore::Instant instant)
{
    return std::chrono::duration<double>(instant.time_since_epoch()).count();
}

QString dated(ContextCore::Instant instant, DateStyle::Form form, const QLocale& locale, const QString& zoneID)
{
    return DateStyle(form, locale, zoneID).format(unixSeconds(instant));
}

} // namespace

QString duration(double milliseconds)
{
    const double seconds = milliseconds / 1000.0;
    if (seconds >= 60)
        return QString::fromStdString(fmt::format("{:.1f} min", seconds / 60.0));
    return QString::fromStdString(fmt::format("{:.1f} s", seconds));
}

QString breakdownValue(double value, const QLocale& locale)
{
    if (!std::isfinite(value))
        return QString::fromStdString(fmt::format("{}", value));
    if (value >= 1'000'000)
        return QString::fromStdString(fmt::format("{:.1f}M", value / 1'000'000));
    if (value >= 1'000)
        return QString::fromStdString(fmt::format("{:.1f}K", value / 1'000));
    const bool whole = value == std::round(value);
    return locale.toString(value, 'f', whole ? 0 : 1);
}

QString signalValue(std::optional<double> value, const QLocale& locale)
{
    if (!value || !std::isfinite(*value))
        return QStringLiteral("\u2014");
    return locale.toString(std::round(*value), 'f', 0);
}

QString roundTripDecimal(double value)
{
    std::string text = fmt::format("{}", value);
    if (text.find_first_of(".en") == std::string::npos)
        text += ".0";
    return QString::fromStdString(text);
}

QString oneLine(std::string_view text)
{
    QString result = fromUtf8(text);
    result.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar& character : result) {
        if (character == u'\n' || character == u'\r' || character == QChar(0x2028) || character == QChar(0x2029)
            || character == QChar(0x0B) || character == QChar(0x0C) || character == QChar(0x85))
            character = u' ';
    }
    return result;
}

QString runStart(ContextCore::Instant instant, const QLocale& locale, const QString& zoneID)
{
    return dated(instant, DateStyle::Form::abbreviatedDateAndTime, locale, zoneID);
}

QString abbreviatedShort(ContextCore::Instant instant, const QLocale& locale, const QString& zoneID)
{
    return dated(instant, DateStyle::Form::abbreviatedDateShortTime, locale, zoneID);
}

QString numericShort(ContextCore::Instant instant, const QLocale& locale, const QString& zoneID)
{
    return dated(instant, DateStyle::Form::numericDateShortTime, locale, zoneID);
}

QString investigationPrompt(const ContextCore::OTelRun& run, const QLocale& locale, const QString& zoneID)
{
    // The ids and names come from the trace store: folded onto one line, they cannot add lines to the
    // prompt an agent reads.
    return QStringLiteral("Investigate this recorded Codex trace in the existing local telemetry stack. Trace ID: ")
        + oneLine(run.traceID) + QStringLiteral(". Started: ") + numericShort(run.startedAt, locale, zoneID)
        + QStringLiteral(". Root service: ") + oneLine(run.rootService) + QStringLiteral(". Operation: ")
        + oneLine(run.rootOperation) + QStringLiteral(". Duration: ") + roundTripDecimal(run.durationMilliseconds)
        + QStringLiteral(" ms. Spans: ") + QString::number(run.spanCount)
        + QStringLiteral(". Establish the task, outcome and any errors from trace evidence. Do not attribute "
                         "aggregate 24-hour failures to this run without correlation; Ferrowind has not verified "
                         "its outcome.");
}

QString endpoint()
{
    return fromUtf8(ContextCore::LocalObservabilityClient::defaultBaseURL);
}

QString endpointHost()
{
    QString address = endpoint();
    if (const auto scheme = address.indexOf(QStringLiteral("://")); scheme >= 0)
        address = address.mid(scheme + 3);
    return address;
}

QString connectionChecklist(const ContextCore::ObservabilitySnapshot& snapshot, ContextCore::AgentRuntime runtime,
    const QLocale& locale, const QString& zoneID)
{
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    const QStringList lines {
        QStringLiteral("Ferrowind activity connection check: ") + fromUtf8(ContextCore::toString(runtime)),
        QStringLiteral("Checked: ") + numericShort(snapshot.generatedAt, locale, zoneID),
        QStringLiteral("Local collector reachable: ") + flag(snapshot.collectorReachable),
        QStringLiteral("Selected agent data verified: ") + flag(verified(snapshot, runtime)),
        QStringLiteral("Read-only endpoint: ") + endpoint(),
        QString(),
        QStringLiteral("1. Check whether the user's existing local telemetry stack is running and its read-only "
                       "endpoint responds."),
        QStringLiteral("2. Inspect the selected agent's telemetry export status using its current official "
                       "documentation. Do not borrow another agent's metrics."),
        QStringLiteral("3. Identify the missing connection and propose the exact change. Do not edit credentials, "
                       "launch settings or configuration without user review."),
        QStringLiteral("4. After an approved repair, run a representative task and use Check telemetry in Ferrowind. "
                       "Verify new data for this agent, not only collector reachability."),
        QStringLiteral("Claude tool/API events and non-Codex session traces are not supported by this adapter. "
                       "Missing telemetry is not zero usage."),
    };
    return lines.join(u'\n');
}

const ContextCore::AgentTelemetry* record(
    const ContextCore::ObservabilitySnapshot& snapshot, ContextCore::AgentRuntime runtime)
{
    for (const auto& agent : snapshot.agents) {
        if (agent.runtime == runtime)
            return &agent;
    }
    return nullptr;
}

bool verified(const ContextCore::ObservabilitySnapshot& snapshot, ContextCore::AgentRuntime runtime)
{
    const auto* found = record(snapshot, runtime);
    return found && found->connected;
}

} // namespace Ferrowind::TelemetryFormat
