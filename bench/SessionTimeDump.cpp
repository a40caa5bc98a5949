// session-time-dump HOME [CACHE]: the session-time scan of HOME and its reports, as JSON lines on
// standard output, for checking that a change keeps every result byte for byte. The first line is
// the snapshot as the model receives it, the next ones the report of every agent, folder and date by
// week and by day in UTC, with no temporary folder of the environment's. The scan keeps its cache in
// CACHE, so a second run over the same folder shows the cached path; without it, in a folder of its
// own that goes afterwards. The generation time is the one field that changes from run to run over
// the same logs, so it is written as the start of 1970.
#include "bench/ScratchFolder.h"

#include "ContextCore/SessionTime/SessionTimeReport.h"
#include "ContextCore/SessionTime/SessionTimeScanner.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

using namespace ContextCore;
using Json = nlohmann::ordered_json;

namespace {

void printLine(const Json& line)
{
    std::fputs(line.dump(-1, ' ', false, Json::error_handler_t::replace).c_str(), stdout);
    std::fputc('\n', stdout);
}

std::string instantText(Instant instant)
{
    return formatISO8601(instant, FractionalSeconds::microseconds);
}

template <typename Value> Json optionalJSON(const std::optional<Value>& value)
{
    if (!value)
        return nullptr;
    if constexpr (std::is_same_v<Value, Instant>)
        return instantText(*value);
    else
        return *value;
}

// Keys as raw values or decimal numbers; values as they are, or as `encode` makes them.
template <typename Key, typename Value, typename Encode = std::identity>
Json mapJSON(const std::map<Key, Value>& values, Encode encode = {})
{
    Json json = Json::object();
    for (const auto& [key, value] : values) {
        if constexpr (std::is_enum_v<Key>)
            json[std::string(toString(key))] = encode(value);
        else
            json[std::to_string(key)] = encode(value);
    }
    return json;
}

template <typename Value, typename Encode> Json arrayJSON(const std::vector<Value>& values, Encode encode)
{
    Json json = Json::array();
    for (const auto& value : values)
        json.push_back(encode(value));
    return json;
}

Json periodJSON(const SessionTimePeriod& period)
{
    return {{"start", instantText(period.start)}, {"end", instantText(period.end)}, {"prompts", period.prompts},
        {"sessions", period.sessions}, {"groupSeconds", mapJSON(period.groupSeconds)},
        {"stateSeconds", mapJSON(period.stateSeconds)}, {"activeSeconds", period.activeSeconds},
        {"activeLiveWeighted", period.activeLiveWeighted}, {"peakLive", period.peakLive},
        {"historyPrompts", optionalJSON(period.historyPrompts)},
        {"historySessions", optionalJSON(period.historySessions)},
        {"historyActiveSeconds", period.historyActiveSeconds}, {"historyLiveWeighted", period.historyLiveWeighted},
        {"historyPeakLive", period.historyPeakLive}, {"claudePrompts", period.claudePrompts}};
}

Json reportJSON(const SessionTimeReport& report)
{
    const auto folder = [](const SessionTimeFolderRow& row) -> Json {
        return {{"folder", row.folder}, {"sessions", row.sessions}, {"prompts", row.prompts},
            {"groupSeconds", mapJSON(row.groupSeconds)}};
    };
    const auto signal = [](const SessionTimeSignalTotal& total) -> Json {
        return {{"count", total.count}, {"seconds", total.seconds}};
    };
    const auto workspace = [](const SessionTimeWorkspaceCount& count) -> Json {
        return {{"key", count.key}, {"prompts", count.prompts}};
    };
    return {{"scale", toString(report.filter.scale)}, {"sessions", report.sessions},
        {"subagentSessions", report.subagentSessions}, {"prompts", report.prompts},
        {"groupSeconds", mapJSON(report.groupSeconds)}, {"activitySeconds", mapJSON(report.activitySeconds)},
        {"subagentGroupSeconds", mapJSON(report.subagentGroupSeconds)}, {"stateSeconds", mapJSON(report.stateSeconds)},
        {"liveWhileActive", mapJSON(report.liveWhileActive)},
        {"workingWhileActive", mapJSON(report.workingWhileActive)}, {"periods", arrayJSON(report.periods, periodJSON)},
        {"folders", arrayJSON(report.folders, folder)}, {"signals", mapJSON(report.signals, signal)},
        {"workspaces", arrayJSON(report.workspaces, workspace)},
        {"earliestTranscript", optionalJSON(report.earliestTranscript)},
        {"earliestHistory", optionalJSON(report.earliestHistory)}};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3 || std::string_view(argv[1]).starts_with('-')
        || (argc == 3 && std::string_view(argv[2]).starts_with('-'))) {
        fmt::print(stderr, "usage: session-time-dump HOME [CACHE]\n");
        return 2;
    }
    const std::filesystem::path home = std::filesystem::absolute(argv[1]);
    std::optional<Ferrowind::Bench::ScratchFolder> ownCache;
    const std::filesystem::path cache
        = argc == 3 ? std::filesystem::absolute(argv[2]) : ownCache.emplace("session-time-dump").path();

    SessionTimeSnapshot snapshot = SessionTimeScanner(home, cache).scan();
    snapshot.generatedAt = Instant {};
    const auto encoded = StrictJson::dump(toJson(snapshot));
    if (!encoded) {
        fmt::print(stderr, "{}\n", errorDescription(encoded.error()));
        return 1;
    }
    std::fputs(("{\"snapshot\":" + *encoded + "}\n").c_str(), stdout);
    for (const SessionTimeScale scale : {SessionTimeScale::week, SessionTimeScale::day}) {
        SessionTimeFilter filter;
        filter.agents = {SessionTimeAgent::claude, SessionTimeAgent::codex};
        filter.timeZone = TimeZone::utc();
        filter.scale = scale;
        printLine({{"report", reportJSON(SessionTimeReport::build(snapshot, filter, home.string(), std::nullopt))}});
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
