#pragma once

// Turns the ccusage tool's JSON reports, with the Codex session project map, into one "ready"
// LocalUsageReport. The required report is trusted whole or not at all; defects of the optional
// reports only leave out what they would have added (per-project days, session projects).

#include "ContextCore/Support/ISO8601.h"
#include "ContextCore/Usage/CCUsageError.h"
#include "ContextCore/Usage/LocalUsageReport.h"

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ContextCore::CCUsageNormalizer {

// The agents taken from the tool's reports; rows and sessions of any other are left out.
inline constexpr std::string_view knownAgents[] = {"claude", "codex", "grok"};

// `report`: the required daily-and-session report. `projects`: Claude's per-project daily report.
// `sessionProjects`: agent → that agent's session report. `codexProjectPaths`: Codex session key →
// working folder. `timezone`: the zone the tool cut the days in. Its only failure is invalidOutput.
// The reports are taken by value because the parser pads them in place.
std::expected<LocalUsageReport, CCUsageError> normalize(std::string report, std::optional<std::string> projects,
    std::string_view version, const std::map<std::string, std::string>& sessionProjects,
    const std::map<std::string, std::string>& codexProjectPaths, std::string_view timezone, Instant now);

// "yyyy-MM-dd" naming a real Gregorian day: exactly ten characters, no lenient reading.
bool validDay(std::string_view text);

} // namespace ContextCore::CCUsageNormalizer
