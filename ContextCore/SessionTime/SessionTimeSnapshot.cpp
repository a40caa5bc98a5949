/*
 * Describes how completely each agent's session files were scanned and converts whole scan results
 * to and from JSON. SessionTimeCoverage::make() turns raw counters into a row with a readable note
 * and a partial flag. Encoding works from the outside in: the snapshot encoder calls the encoder
 * of each timeline, history prompt and coverage row. Decoding follows the same tree and stops at
 * the first fault, passing that error up unchanged, so a caller gets a complete value or an error.
 * The key strings appear once in the encoder and again in the decoder, and the two must change
 * together.
 */
#include "ContextCore/SessionTime/SessionTimeSnapshot.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <chrono>

namespace ContextCore {

namespace {

using Json = StrictJson::Json;

// Carries an error from a step with one result type into a function returning another, such as a
// failed integer read inside a decoder of a whole coverage row.
template <class T> std::expected<T, JsonDecodingError> failWith(const JsonDecodingError& error)
{
    return std::unexpected(error);
}

// Decodes every element of an array at `json` with `decode`.
template <class T, class Decode>
std::expected<std::vector<T>, JsonDecodingError> decodeArray(const StrictJson& json, Decode decode)
{
    auto elements = json.array();
    if (!elements)
        return std::unexpected(elements.error());
    std::vector<T> values;
    values.reserve(elements->size());
    for (const auto& element : *elements) {
        // One bad element fails the whole array; the values decoded before it are dropped with the
        // local vector.
        auto value = decode(element);
        if (!value)
            return std::unexpected(value.error());
        values.push_back(std::move(*value));
    }
    return values;
}

} // namespace

// With 10 files, 4 cached, 2 skipped, no skipped records, 3 left out and the limit reached, the
// note is "2 files not read, scan limit reached, 3 left out as scripted or not from the terminal"
// and the row is partial. Without the skips and the limit it starts "10 files read, 4 from cache"
// and the row is not partial.
SessionTimeCoverage SessionTimeCoverage::make(SessionTimeAgent agent, std::int64_t files, std::int64_t cached,
    std::int64_t skippedFiles, std::int64_t skippedRecords, std::int64_t leftOutFiles, bool overLimit)
{
    std::vector<std::string> notes;
    if (skippedFiles >= 1)
        notes.push_back(fmt::format("{} files not read", skippedFiles));
    if (skippedRecords > 0)
        notes.push_back(fmt::format("{} oversized records skipped", skippedRecords));
    if (overLimit)
        notes.emplace_back("scan limit reached");

    std::string note;
    // Having no files wins over any collected shortfall, so skip counts then show only in their
    // own fields, not in the note.
    if (files == 0)
        note = "No local session files";
    else if (!notes.empty())
        note = fmt::format("{}", fmt::join(notes, ", "));
    else
        note = fmt::format("{} files read, {} from cache", files, cached);
    // Left out on purpose, so no reason for the row to read as partial.
    if (leftOutFiles > 0)
        note += fmt::format(", {} left out as scripted or not from the terminal", leftOutFiles);

    // The partial flag looks at the list of shortfalls, not at the finished text, which is never
    // empty. The values are matched to the struct's fields by position, and five neighbours share
    // one integer type, so a swapped pair would still compile.
    return {agent, files, cached, skippedFiles, skippedRecords, leftOutFiles, files == 0 || !notes.empty(),
        std::move(note)};
}

SessionTimeSnapshot SessionTimeSnapshot::empty()
{
    using namespace std::chrono;
    return {Instant {sys_days {year {1} / January / 1}}, {}, {}, {}};
}

Json toJson(const SessionTimeCoverage& coverage)
{
    Json json = Json::object();
    json["agent"] = toString(coverage.agent);
    json["files"] = coverage.files;
    json["cachedFiles"] = coverage.cachedFiles;
    json["skippedFiles"] = coverage.skippedFiles;
    json["skippedRecords"] = coverage.skippedRecords;
    json["leftOutFiles"] = coverage.leftOutFiles;
    json["partial"] = coverage.partial;
    json["note"] = coverage.note;
    return json;
}

// The three lists keep their order and are written even when empty, as the decoder reads each of
// them as an array.
Json toJson(const SessionTimeSnapshot& snapshot)
{
    Json json = Json::object();
    json["generatedAt"] = formatISO8601(snapshot.generatedAt, FractionalSeconds::microseconds);
    Json timelines = Json::array();
    for (const auto& timeline : snapshot.timelines)
        timelines.push_back(toJson(timeline));
    json["timelines"] = std::move(timelines);
    Json history = Json::array();
    for (const auto& prompt : snapshot.history)
        history.push_back(toJson(prompt));
    json["history"] = std::move(history);
    Json coverage = Json::array();
    for (const auto& row : snapshot.coverage)
        coverage.push_back(toJson(row));
    json["coverage"] = std::move(coverage);
    return json;
}

// The partial flag and the note are taken as stored, not worked out again through make(), so rows
// written with an older wording keep it.
std::expected<SessionTimeCoverage, JsonDecodingError> decodeSessionTimeCoverage(const StrictJson& json)
{
    SessionTimeCoverage coverage;
    auto agent = decodeSessionTimeAgent(json["agent"]);
    if (!agent)
        return failWith<SessionTimeCoverage>(agent.error());
    coverage.agent = *agent;
    // Each key is paired with a pointer to the member it fills, so one loop body reads and checks
    // all the counters. A new counter needs a pair here and a line in toJson(); with several bad
    // counters, the first pair in this order is the one reported.
    for (auto [key, field] :
        {std::pair {"files", &SessionTimeCoverage::files}, std::pair {"cachedFiles", &SessionTimeCoverage::cachedFiles},
            std::pair {"skippedFiles", &SessionTimeCoverage::skippedFiles},
            std::pair {"skippedRecords", &SessionTimeCoverage::skippedRecords},
            std::pair {"leftOutFiles", &SessionTimeCoverage::leftOutFiles}}) {
        auto value = json[key].int64();
        if (!value)
            return failWith<SessionTimeCoverage>(value.error());
        coverage.*field = *value;
    }
    auto partial = json["partial"].boolean();
    if (!partial)
        return failWith<SessionTimeCoverage>(partial.error());
    coverage.partial = *partial;
    auto note = json["note"].string();
    if (!note)
        return failWith<SessionTimeCoverage>(note.error());
    coverage.note = std::move(*note);
    return coverage;
}

std::expected<SessionTimeSnapshot, JsonDecodingError> decodeSessionTimeSnapshot(const StrictJson& json)
{
    SessionTimeSnapshot snapshot;
    auto generatedText = json["generatedAt"].string();
    if (!generatedText)
        return failWith<SessionTimeSnapshot>(generatedText.error());
    // Text that is a string but no readable time is reported as a wrong type at this key's path,
    // with string as both types, the same shape decodeRawValue() gives an unknown enumeration
    // string.
    auto generatedAt = parseISO8601(*generatedText);
    if (!generatedAt)
        return failWith<SessionTimeSnapshot>(JsonDecodingError {
            JsonDecodingError::Kind::wrongType, json["generatedAt"].path(), JsonType::string, JsonType::string, 0});
    snapshot.generatedAt = *generatedAt;

    // Only the element type is spelled out; the decoder's type is deduced from the function's
    // name, which works as long as that name has a single overload.
    auto timelines = decodeArray<SessionTimeline>(json["timelines"], decodeSessionTimeline);
    if (!timelines)
        return failWith<SessionTimeSnapshot>(timelines.error());
    snapshot.timelines = std::move(*timelines);
    auto history = decodeArray<SessionTimeHistoryPrompt>(json["history"], decodeSessionTimeHistoryPrompt);
    if (!history)
        return failWith<SessionTimeSnapshot>(history.error());
    snapshot.history = std::move(*history);
    auto coverage = decodeArray<SessionTimeCoverage>(json["coverage"], decodeSessionTimeCoverage);
    if (!coverage)
        return failWith<SessionTimeSnapshot>(coverage.error());
    snapshot.coverage = std::move(*coverage);
    return snapshot;
}

} // namespace ContextCore
