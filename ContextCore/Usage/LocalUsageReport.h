#pragma once

// The local usage history: what the coding agents used per day, agent, model, project and session,
// where the figures came from, and the separate Devin part. Reports are built whole by the ccusage
// normaliser or by `unavailable`, and decode from JSON; the system never encodes them.

#include "ContextCore/Support/ISO8601.h"
#include "ContextCore/Support/StrictJson.h"
#include "ContextCore/Usage/UsageRange.h"
#include "ContextCore/Usage/UsageService.h"
#include "ContextCore/Usage/UsageTotals.h"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ContextCore {

// One model's figures inside an agent row or a session.
struct UsageModel {
    std::string model;
    UsageTotals totals;
    bool fallback = false; // the cost used fallback pricing
    bool priced = true; // false: the cost is unknown

    static std::expected<UsageModel, JsonDecodingError> decode(const StrictJson& json);
    friend bool operator==(const UsageModel&, const UsageModel&) = default;
};

// One agent's figures on one day.
struct UsageAgent {
    std::string agent; // "codex", "claude", "grok"
    UsageTotals totals;
    std::vector<UsageModel> models;

    static std::expected<UsageAgent, JsonDecodingError> decode(const StrictJson& json);
    friend bool operator==(const UsageAgent&, const UsageAgent&) = default;
};

// One project's figures on one day.
struct UsageDayProject {
    std::string project; // an absolute folder path or an agent's encoded project name
    std::string agent;
    UsageTotals totals;

    static std::expected<UsageDayProject, JsonDecodingError> decode(const StrictJson& json);
    friend bool operator==(const UsageDayProject&, const UsageDayProject&) = default;
};

// One calendar day of the history.
struct UsageDay {
    std::string period; // "yyyy-MM-dd" in the report's time zone
    std::vector<UsageAgent> agents;
    std::optional<std::vector<UsageDayProject>> projects;

    static std::expected<UsageDay, JsonDecodingError> decode(const StrictJson& json);
    friend bool operator==(const UsageDay&, const UsageDay&) = default;
};

// One recorded agent session.
struct UsageSession {
    std::string sessionID;
    std::string agent;
    std::optional<std::string> lastActivity; // ISO 8601, as the source wrote it
    std::optional<std::string> project;
    std::uint64_t reasoningOutputTokens = 0;
    UsageTotals totals;
    std::vector<UsageModel> models;

    // "codex:abc": the agent, a colon and the session identifier.
    std::string id() const { return agent + ":" + sessionID; }

    static std::expected<UsageSession, JsonDecodingError> decode(const StrictJson& json);
    friend bool operator==(const UsageSession&, const UsageSession&) = default;
};

// Where a report came from.
struct UsageProvenance {
    std::string engine;
    std::string version;
    std::string generatedAt; // ISO 8601 in UTC, whole seconds, "Z"
    std::string timezone; // the zone the day periods were cut in
    bool pricingComplete = false;
    std::vector<std::string> fallbackModels;
    std::vector<std::string> unpricedModels;
    std::optional<std::vector<std::string>> detectedAgents;
    std::optional<std::string> sourceFingerprint; // "sha256:" + hex digest
    std::optional<std::string> window;

    static std::expected<UsageProvenance, JsonDecodingError> decode(const StrictJson& json);
    friend bool operator==(const UsageProvenance&, const UsageProvenance&) = default;
};

// Why no usage could be read.
struct UsageFailure {
    std::string category;
    std::string message;

    static std::expected<UsageFailure, JsonDecodingError> decode(const StrictJson& json);
    friend bool operator==(const UsageFailure&, const UsageFailure&) = default;
};

// One model inside a Devin window or day.
struct DevinUsageModel {
    std::string model;
    std::int64_t sessions = 0;
    std::int64_t generatedTokens = 0;
    std::int64_t cacheReadTokens = 0;
    double costUSD = 0;

    static std::expected<DevinUsageModel, JsonDecodingError> decode(const StrictJson& json);
    friend bool operator==(const DevinUsageModel&, const DevinUsageModel&) = default;
};

// Devin's totals over one range.
struct DevinUsageWindow {
    std::string window; // a UsageRange raw value
    std::int64_t sessions = 0;
    std::int64_t generatedTokens = 0;
    std::int64_t cacheReadTokens = 0;
    double costUSD = 0;
    std::vector<DevinUsageModel> models;

    static std::expected<DevinUsageWindow, JsonDecodingError> decode(const StrictJson& json);
    friend bool operator==(const DevinUsageWindow&, const DevinUsageWindow&) = default;
};

// Devin's totals on one day.
struct DevinUsageDay {
    std::string period; // "yyyy-MM-dd", a day of the system's zone
    std::int64_t sessions = 0;
    std::int64_t generatedTokens = 0;
    std::int64_t cacheReadTokens = 0;
    std::vector<DevinUsageModel> models;

    static std::expected<DevinUsageDay, JsonDecodingError> decode(const StrictJson& json);
    friend bool operator==(const DevinUsageDay&, const DevinUsageDay&) = default;
};

// The Devin part of a report.
struct DevinUsage {
    std::string status; // "ready", "empty" or "unavailable"; only "ready" is sliced
    std::string source;
    std::vector<DevinUsageWindow> windows;
    std::optional<std::vector<DevinUsageDay>> daily;
    std::vector<std::string> limitations;
    std::optional<bool> costAvailable;

    // Stands in for a failed Devin read; the message is the only limitation.
    static DevinUsage unavailable(std::string message);

    static std::expected<DevinUsage, JsonDecodingError> decode(const StrictJson& json);
    friend bool operator==(const DevinUsage&, const DevinUsage&) = default;
};

// One day of a slice.
struct UsagePoint {
    std::string day;
    std::uint64_t generatedTokens = 0;

    const std::string& id() const { return day; }
    friend bool operator==(const UsagePoint&, const UsagePoint&) = default;
};

// One service's (and optionally one model's) usage over one range.
struct UsageSlice {
    std::uint64_t generatedTokens = 0;
    std::uint64_t cacheReadTokens = 0;
    double costUSD = 0;
    std::int64_t observations = 0; // days with rows, or Devin sessions
    std::vector<UsagePoint> points;
    bool fallbackPricing = false;
    bool unpriced = false;
    std::string source;

    friend bool operator==(const UsageSlice&, const UsageSlice&) = default;
};

// The whole local usage history.
struct LocalUsageReport {
    std::string status; // "ready", "stale" or "unavailable"
    bool stale = false;
    std::optional<UsageFailure> error;
    UsageProvenance provenance;
    std::vector<UsageDay> daily;
    std::optional<std::vector<UsageSession>> sessions;
    std::optional<DevinUsage> devin;

    // Stands in for a failed read: no days, no sessions, the message as a "collection" failure,
    // generated now in the system's zone.
    static LocalUsageReport unavailable(std::string message);
    static LocalUsageReport unavailable(std::string message, Instant now, std::string timezone);

    // A copy with the Devin part replaced.
    LocalUsageReport withDevin(DevinUsage devinPart) const;

    // The service's model names in the range, distinct and in plain ascending order (Devin's
    // window names as they are, duplicates included).
    std::vector<std::string> models(UsageService service, UsageRange range, Instant now) const;

    // The service's figures in the range, narrowed to one model when given; none when the report
    // or the Devin part cannot be sliced.
    std::optional<UsageSlice> slice(
        UsageService service, const std::optional<std::string>& model, UsageRange range, Instant now) const;

    static std::expected<LocalUsageReport, JsonDecodingError> decode(const StrictJson& json);
    static std::expected<LocalUsageReport, JsonDecodingError> decode(std::string_view jsonText);
    friend bool operator==(const LocalUsageReport&, const LocalUsageReport&) = default;
};

} // namespace ContextCore
