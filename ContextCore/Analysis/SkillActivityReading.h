#pragma once

#include "ContextCore/Analysis/SkillActivitySnapshot.h"
#include "ContextCore/Support/ISO8601.h"
#include "ContextCore/Support/JSONLineScan.h"
#include "ContextCore/Support/LineReader.h"
#include "ContextCore/Support/TimeZones.h"

#include <simdjson.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace ContextCore {

// One session log as the agents' readers see it.
struct SkillActivityLog {
    const std::filesystem::path& path;
    // The path as UTF-8 (kept texts must be UTF-8): the session of records that name none.
    const std::string& name;
};

// What the readers of one scan share: the observations found so far, each key kept once and no more
// than the scan allows, one JSON parser reused line after line, and the zone days are taken in.
class SkillActivityCollector {
public:
    SkillActivityCollector(std::int64_t maximumObservations, TimeZone zone);

    // Whether the scan holds as many observations as it may.
    bool full() const;
    // Kept unless the scan is full or an observation with the same key was kept before.
    void record(std::string key, SkillActivityObservation observation);

    // One JSON line parsed in place: it must be followed by simdjson's padding. Valid until the next parse.
    std::optional<simdjson::dom::element> parse(std::string_view bytes);
    // The local calendar day of an instant, "yyyy-MM-dd".
    std::string localDay(Instant instant) const;

    std::vector<SkillActivityObservation> takeObservations() { return std::move(observations_); }

private:
    std::int64_t maximumObservations_;
    TimeZone zone_;
    simdjson::dom::parser parser_;
    std::vector<SkillActivityObservation> observations_;
    std::unordered_set<std::string> seen_;
};

// The lines of one log in file order, each followed in memory by simdjson's padding and valid until
// the next is asked for. A line longer than the limit with its line break counted is passed over
// and counted here; the reader, whose limit leaves the break out, passes over the ones longer still.
// The read ends early once the scan is asked to stop.
class SkillActivityLines {
public:
    SkillActivityLines(LineReader& reader, std::uint64_t maximumLineBytes, std::stop_token stop)
        : reader_(reader)
        , maximumLineBytes_(maximumLineBytes)
        , stop_(std::move(stop))
    {
    }

    std::optional<Line> next()
    {
        while (auto line = reader_.next()) {
            if (stop_.stop_requested())
                return std::nullopt;
            if (JSONLineScan::lengthWithLineBreak(*line) <= maximumLineBytes_)
                return line;
            ++skipped_;
        }
        return std::nullopt;
    }

    // Lines passed over here as longer than the limit.
    std::uint64_t skipped() const { return skipped_; }

private:
    LineReader& reader_;
    std::uint64_t maximumLineBytes_;
    std::stop_token stop_;
    std::uint64_t skipped_ = 0;
};

// The reader of one agent's line-based logs, given one file at a time: the lines of one log in,
// observations out into the scan's collector. Whether the file could be read is the caller's to judge.
class SkillActivityLineReader {
public:
    virtual ~SkillActivityLineReader() = default;

    virtual void read(const SkillActivityLog& log, SkillActivityLines& lines) = 0;
};

// The small pieces the readers share: JSON access, where a value of another kind counts as absent,
// and days.
namespace SkillActivityReading {

using Element = simdjson::dom::element;
using Object = simdjson::dom::object;
using Array = simdjson::dom::array;

std::optional<Object> objectAt(Element element, std::string_view key);
std::optional<Object> objectAt(Object parent, std::string_view key);
std::optional<Array> arrayAt(Object parent, std::string_view key);
std::optional<std::string_view> textAt(Object parent, std::string_view key);
bool isTrueAt(Object parent, std::string_view key);
std::optional<Element> valueAt(Object parent, std::string_view key);
// The day of a timestamp given as text or as seconds since 1970; empty for anything else.
std::string dayOf(std::optional<Element> value);

// "yyyy-MM-dd".
std::string formatDay(date::year_month_day day);
std::optional<Instant> modificationTime(const struct stat& status);

} // namespace SkillActivityReading

} // namespace ContextCore
