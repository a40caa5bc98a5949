/*
 * Builds display-ready signals from two separate inputs. Redundancy findings are filtered, ordered
 * by urgency and mapped one to one, with the first breakdown section of injection counts added as
 * a note where Codex is affected. Telemetry is searched by exact section title and item name, and
 * a value becomes a signal when it is above zero or reaches a call threshold. Both paths only read
 * their arguments and keep no state between calls. Missing sections, missing items and values that
 * are not finite simply yield no signal or no note.
 */
#include "ContextCore/Analysis/EfficiencyOpportunityAnalyzer.h"

#include "ContextCore/Analysis/SkillRedundancyAnalyzer.h"
#include "ContextCore/Support/UnicodeText.h"

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/uloc.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <set>
#include <unordered_map>

namespace ContextCore::EfficiencyOpportunityAnalyzer {

namespace {

constexpr std::string_view codexWindow = "Codex \u00b7 last 24h";
// These titles, and those in the hotspot table, are compared byte for byte with the section titles
// of the snapshot. A changed word, dot or space here raises no error; the signals or notes drawn
// from that section just stop appearing.
constexpr std::string_view injectionsTitle = "Skills injected \u00b7 24h";
constexpr std::string_view reliabilityTitle = "Reliability \u00b7 24h";

struct Hotspot {
    std::string_view sectionTitle;
    std::string_view label;
    double threshold;
};

// The threshold is inclusive and applies to the busiest item alone, not to the section's sum: one
// MCP item at 20 raises a signal, while two items at 19 each raise none. The order here is also
// the order of the resulting signals.
constexpr std::array hotspots {
    Hotspot {"MCP servers \u00b7 24h", "MCP", 20},
    Hotspot {"Tools \u00b7 24h", "tool", 50},
};

// The C and POSIX locales map to ICU's en_US_POSIX, which formats numbers without grouping; use
// the root locale's grouping there, as people reading a count still expect it.
icu::Locale numberLocale(std::string_view chosen)
{
    // An empty id means the process default, which is resolved first so that the POSIX test below
    // covers it as well.
    std::string locale = chosen.empty() ? std::string(uloc_getDefault()) : std::string(chosen);
    std::string upper = locale;
    for (char& c : upper)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    // "C" must match whole or be followed by "." or "_", so "C.UTF-8" is caught but "ca_ES",
    // upper-cased to "CA_ES", keeps its own locale.
    if (upper.find("POSIX") != std::string::npos || upper == "C" || upper.starts_with("C.") || upper.starts_with("C_"))
        return icu::Locale::getRoot();
    return icu::Locale(locale.c_str());
}

// A whole number (already rounded, finite) with the locale's digit grouping; never cast to an
// integer type, so values beyond 64 bits still format.
std::string groupedWhole(double whole, std::string_view localeID)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(numberLocale(localeID), status));
    // Without a formatter the number is still shown, as plain digits without grouping.
    if (U_FAILURE(status) || !format)
        return fmt::format("{:.0f}", whole);
    format->setGroupingUsed(true);
    format->setMaximumFractionDigits(0);
    icu::UnicodeString text;
    format->format(whole, text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

std::optional<double> finite(double value)
{
    return std::isfinite(value) ? std::optional(value) : std::nullopt;
}

// Titles may repeat; the first match wins. The pointer leads into the caller's vector and holds
// only as long as that vector is left unchanged.
const TelemetryBreakdownSection* firstSection(
    const std::vector<TelemetryBreakdownSection>& sections, std::string_view title)
{
    const auto found = std::ranges::find(sections, title, &TelemetryBreakdownSection::title);
    return found == sections.end() ? nullptr : &*found;
}

// The first item of that name in the first section of that title; later sections are not searched.
std::optional<double> valueFor(
    const std::vector<TelemetryBreakdownSection>& sections, std::string_view title, std::string_view name)
{
    const auto* section = firstSection(sections, title);
    if (!section)
        return std::nullopt;
    const auto found = std::ranges::find(section->items, name, &TelemetryBreakdownItem::name);
    if (found == section->items.end())
        return std::nullopt;
    // A value that is not finite ends the search with nothing; a later item of the same name is
    // not tried.
    return finite(found->value);
}

// Sort rank, lowest first: drift comes before exact copies, and heuristic overlap comes last.
int kindRank(SkillRedundancyKind kind)
{
    switch (kind) {
    case SkillRedundancyKind::versionDrift:
        return 0;
    case SkillRedundancyKind::exactCopy:
        return 1;
    case SkillRedundancyKind::semanticOverlap:
        return 2;
    }
    // Reached only by a value outside the enumerators; it sorts behind all known kinds.
    return 3;
}

std::string title(const SkillRedundancyFinding& finding)
{
    switch (finding.kind) {
    case SkillRedundancyKind::exactCopy:
        return "Duplicate skill definitions";
    case SkillRedundancyKind::versionDrift:
        // The title takes the first member's name only; members that spell the name otherwise do
        // not show in it.
        return "Competing versions of "
            + (finding.members.empty() ? std::string("a skill") : finding.members.front().name);
    case SkillRedundancyKind::semanticOverlap:
        return "Possible skill responsibility overlap";
    }
    return {};
}

std::string_view limitation(SkillRedundancyKind kind)
{
    switch (kind) {
    case SkillRedundancyKind::exactCopy:
        return "Duplicate bytes are disk bytes, not proven prompt tokens or cost savings.";
    case SkillRedundancyKind::versionDrift:
        return "A shared name does not prove which definition a run loaded.";
    case SkillRedundancyKind::semanticOverlap:
        return "Purpose similarity is heuristic; these skills may have distinct operational roles.";
    }
    return {};
}

std::string scope(const SkillRedundancyFinding& finding)
{
    std::string result;
    for (std::size_t index = 0; index < finding.affectedRuntimes.size(); ++index) {
        if (index > 0)
            result += ", ";
        result += toString(finding.affectedRuntimes[index]);
    }
    // The number counts members, not runtimes: two runtimes sharing three members give both
    // runtime names joined by a comma, then "3 definitions".
    return result + fmt::format(" \u00b7 {} definitions", finding.members.size());
}

// One skill name as the injection table and the member names are keyed: lower-cased and composed
// (NFC), so the telemetry and a definition that spell one name in different normal forms meet.
std::string nameKey(std::string_view name)
{
    return UnicodeText::nfc(UnicodeText::lowercased(name));
}

// Injections per skill name (see nameKey), from the first "Skills injected" section.
std::unordered_map<std::string, double> injectionCounts(const std::optional<ObservabilitySnapshot>& telemetry)
{
    std::unordered_map<std::string, double> counts;
    if (!telemetry || !telemetry->breakdowns)
        return counts;
    const auto* section = firstSection(*telemetry->breakdowns, injectionsTitle);
    if (!section)
        return counts;
    for (const auto& item : section->items) {
        // Names that fold to one key are added up: "Lint" with 3 and "lint" with 2 become 5.
        // Values that are not finite are left out here because a single NaN would spoil the whole
        // sum for that name.
        if (std::isfinite(item.value))
            counts[nameKey(item.name)] += item.value;
    }
    return counts;
}

// Returns a sentence that starts with a space, since it is appended directly to the evidence, or
// an empty string when Codex is not affected or nothing was counted.
std::string telemetryNote(
    const SkillRedundancyFinding& finding, const std::unordered_map<std::string, double>& injections)
{
    if (std::ranges::find(finding.affectedRuntimes, AgentRuntime::codex) == finding.affectedRuntimes.end())
        return {};
    // Copies of a skill usually share a name, and the counts are per name. The set makes each name
    // count once: two copies of "lint" with 5 injections add 5, not 10.
    std::set<std::string> names;
    for (const auto& member : finding.members)
        names.insert(nameKey(member.name));
    double sum = 0;
    for (const auto& name : names) {
        if (const auto found = injections.find(name); found != injections.end())
            sum += found->second;
    }
    // Finite values can still add up to infinity: that is no measurement either.
    if (!std::isfinite(sum) || sum <= 0)
        return {};
    // Rounding first sends halves away from zero, so 2.5 reads as 3; the format alone would round
    // an exact half to the even digit and print 2.
    return fmt::format(" Codex OTEL also reports {:.0f} named injections in 24h; it cannot identify the physical copy.",
        std::round(sum));
}

EfficiencyOpportunity signal(
    const SkillRedundancyFinding& finding, const std::unordered_map<std::string, double>& injections)
{
    // Only the first evidence line is shown, with a stock sentence in place of an empty list. Any
    // confidence other than high is shown as a review signal.
    return EfficiencyOpportunity {
        .id = "skill:" + finding.id,
        .title = title(finding),
        .scope = scope(finding),
        .evidence = (finding.evidence.empty() ? std::string("Local definitions overlap.") : finding.evidence.front())
            + telemetryNote(finding, injections),
        .action = finding.recommendation,
        .limitation = std::string(limitation(finding.kind)),
        .confidence = finding.confidence == SkillRedundancyConfidence::high ? OpportunityConfidence::high
                                                                            : OpportunityConfidence::review,
    };
}

} // namespace

EfficiencyOpportunity opportunity(
    const SkillRedundancyFinding& finding, const std::optional<ObservabilitySnapshot>& telemetry)
{
    // Builds the injection table anew for one finding; skills() builds it once and shares it among
    // all findings, so prefer that for many.
    return signal(finding, injectionCounts(telemetry));
}

std::string count(double value, std::string_view localeID)
{
    if (!std::isfinite(value))
        return {};
    double whole = std::round(value);
    // The two branches differ in grouping as well as in decimals. With an English locale 1234.995
    // is within 0.01 of 1235 and gives "1,235", whereas 1234.5 gives "1234.5" without grouping. A
    // value of 0.98 is too far from 1 for the first branch and comes out as "1.0".
    if (std::abs(value - whole) < 0.01) {
        // A value such as -0.004 rounds to negative zero, which compares equal to 0 and is
        // replaced by the positive one.
        if (whole == 0)
            whole = 0; // no "-0"
        return groupedWhole(whole, localeID);
    }
    return fmt::format("{:.1f}", value);
}

std::vector<EfficiencyOpportunity> skills(const std::optional<SkillRedundancySummary>& summary,
    std::optional<AgentRuntime> runtime, const std::optional<ObservabilitySnapshot>& telemetry)
{
    if (!summary)
        return {};
    const auto injections = injectionCounts(telemetry);

    // Ordered by pointer: thousands of findings are not copied to be sorted.
    std::vector<const SkillRedundancyFinding*> findings;
    for (const SkillRedundancyFinding& finding : summary->findings) {
        // Findings confined to managed caches are dropped whatever runtime was asked for.
        if (finding.isManagedCacheOnly())
            continue;
        if (runtime && std::ranges::find(finding.affectedRuntimes, *runtime) == finding.affectedRuntimes.end())
            continue;
        findings.push_back(&finding);
    }
    // Kind decides first, then the number of affected runtimes with the larger first, then the id.
    // A drift in one runtime therefore still precedes an exact copy in three. The id makes the
    // order independent of the input order unless ids compare equal; those keep their input order.
    std::ranges::stable_sort(findings, [](const SkillRedundancyFinding* left, const SkillRedundancyFinding* right) {
        if (left->kind != right->kind)
            return kindRank(left->kind) < kindRank(right->kind);
        if (left->affectedRuntimes.size() != right->affectedRuntimes.size())
            return left->affectedRuntimes.size() > right->affectedRuntimes.size();
        return SkillRedundancyAnalyzer::textLess(left->id, right->id);
    });

    std::vector<EfficiencyOpportunity> result;
    result.reserve(findings.size());
    for (const SkillRedundancyFinding* finding : findings)
        result.push_back(signal(*finding, injections));
    return result;
}

std::vector<EfficiencyOpportunity> telemetry(const ObservabilitySnapshot& snapshot, AgentRuntime runtime)
{
    if (!snapshot.collectorReachable || runtime != AgentRuntime::codex)
        return {};
    // A reachable collector is not enough: the agent itself must be listed and connected,
    // otherwise old breakdowns could pass for live ones.
    const auto agent = std::ranges::find(snapshot.agents, runtime, &AgentTelemetry::runtime);
    if (agent == snapshot.agents.end() || !agent->connected)
        return {};
    // A lasting empty vector lets both branches below yield a reference, so the snapshot's
    // sections are not copied.
    static const std::vector<TelemetryBreakdownSection> none;
    const auto& sections = snapshot.breakdowns ? *snapshot.breakdowns : none;

    std::vector<EfficiencyOpportunity> result;
    // Zero is treated like a missing item. The result order is fixed: failures, compactions, then
    // the hotspots in table order.
    if (const auto failures = valueFor(sections, reliabilityTitle, "API failures"); failures && *failures > 0) {
        result.push_back(EfficiencyOpportunity {
            .id = "otel:api-failures",
            .title = "API failures observed",
            .scope = std::string(codexWindow),
            .evidence = count(*failures) + " derived failed-request events in local Prometheus.",
            .action = "Inspect the affected runs and provider errors before changing retry or model policy.",
            .limitation = "Range-derived events may miss short-lived series; this is not a failure rate without a "
                          "reliable denominator.",
            .confidence = OpportunityConfidence::high,
        });
    }
    if (const auto compactions = valueFor(sections, reliabilityTitle, "Compactions"); compactions && *compactions > 0) {
        result.push_back(EfficiencyOpportunity {
            .id = "otel:compactions",
            .title = "Context compactions observed",
            .scope = std::string(codexWindow),
            .evidence = count(*compactions) + " derived compaction events in local Prometheus.",
            .action = "Review instruction pressure and long-running sessions; compare a specific run before changing "
                      "skills.",
            .limitation = "Compactions alone do not identify a responsible skill or prove waste.",
            .confidence = OpportunityConfidence::review,
        });
    }
    for (const auto& hotspot : hotspots) {
        const auto* section = firstSection(sections, hotspot.sectionTitle);
        if (!section)
            continue;
        // The earliest of equal items wins; items without a finite value are passed over.
        const TelemetryBreakdownItem* busiest = nullptr;
        for (const auto& item : section->items) {
            if (std::isfinite(item.value) && (!busiest || item.value > busiest->value))
                busiest = &item;
        }
        // The busiest item is tested, so at most one signal comes from each table entry.
        if (!busiest || busiest->value < hotspot.threshold)
            continue;
        const std::string label(hotspot.label);
        // The id carries both section title and item name, so an MCP server and a tool of the same
        // name get different ids.
        result.push_back(EfficiencyOpportunity {
            .id = "otel:hotspot:" + section->title + ":" + busiest->name,
            .title = "Repeated " + label + " activity: " + busiest->name,
            .scope = std::string(codexWindow),
            .evidence = count(busiest->value) + " range-derived " + label + " calls; the busiest reported " + label
                + " in this window.",
            .action = "Inspect representative runs for retries, loops, or expected batch work before optimizing.",
            .limitation = "High call volume is a review threshold, not proof of inefficiency; tool and MCP counters "
                          "may overlap.",
            .confidence = OpportunityConfidence::review,
        });
    }
    return result;
}

} // namespace ContextCore::EfficiencyOpportunityAnalyzer
