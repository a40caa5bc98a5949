/*
 * Converts telemetry readings to and from their stored JSON form, and builds the reading that
 * stands for "nothing verified". The encoders (names ending in Json) and decoders (names starting
 * with decode) are nested like the data: a snapshot calls those for agents, sections and runs,
 * which call those for values and items. A decoder gives either a complete value or the first
 * error it reports, and that error ends the decoding of the whole snapshot. The encoders have no
 * way to fail; trouble with a number shows only when encoded() dumps the tree. Both sides spell
 * the keys as literals, so a key must be changed in its encoder and its decoder together.
 */
#include "ContextCore/Telemetry/ObservabilitySnapshot.h"

#include <chrono>

namespace ContextCore {
namespace {

using Json = nlohmann::ordered_json;

// Without a reason from the caller, this text becomes both the snapshot's first note and the note
// of every signal.
constexpr std::string_view notVerified = "No local telemetry was verified.";
constexpr std::string_view noBodies = "Ferrowind never captures prompt or response bodies.";

template <class T> using Decoded = std::expected<T, JsonDecodingError>;

// A text that is not one of an enumeration's raw values: the value is out of the allowed set.
JsonDecodingError unknownRawValue(const StrictJson& place)
{
    // Both types are string because the JSON type was right and only the content was not; the kind
    // and the path tell the reader what happened.
    return JsonDecodingError {JsonDecodingError::Kind::outOfRange, place.path(), JsonType::string, JsonType::string};
}

// Two failures stay apart: a place that is not a string keeps the error from StrictJson, while a
// string unknown to E becomes outOfRange. For TelemetrySignal the stored "Tool calls" gives
// toolCalls, but the enumerator's own spelling "toolCalls" is refused.
template <RawValueEnum E> Decoded<E> decodeRawValue(const StrictJson& place)
{
    auto text = place.string();
    if (!text)
        return std::unexpected(text.error());
    const auto value = fromString<E>(*text);
    if (!value)
        return std::unexpected(unknownRawValue(place));
    return *value;
}

// The inverse of referenceDateSeconds(), which the encoders use for dates. A number that cannot be
// turned into an Instant is refused as outOfRange, not moved to the nearest valid date.
Decoded<Instant> decodeDate(const StrictJson& place)
{
    auto seconds = place.number();
    if (!seconds)
        return std::unexpected(seconds.error());
    const auto instant = instantFromReferenceDateSeconds(*seconds);
    if (!instant)
        return std::unexpected(
            JsonDecodingError {JsonDecodingError::Kind::outOfRange, place.path(), JsonType::number, JsonType::number});
    return *instant;
}

// Stops at the first element that fails: later elements are not decoded, the part already built is
// dropped and the element's error is passed on unchanged. T cannot be deduced from the arguments,
// so callers have to name it.
template <class T, class Decode>
Decoded<std::vector<T>> decodeList(const std::vector<StrictJson>& elements, Decode decodeElement)
{
    std::vector<T> result;
    result.reserve(elements.size());
    for (const auto& element : elements) {
        auto value = decodeElement(element);
        if (!value)
            return std::unexpected(value.error());
        result.push_back(std::move(*value));
    }
    return result;
}

template <class T, class Decode> Decoded<std::vector<T>> decodeArray(const StrictJson& place, Decode decodeElement)
{
    auto elements = place.array();
    if (!elements)
        return std::unexpected(elements.error());
    return decodeList<T>(*elements, decodeElement);
}

// Keeps three outcomes apart: an error, no list, and a list that may itself be empty. A stored []
// therefore comes back as a present list with no elements, and encoding the snapshot again writes
// [] and does not drop the key.
template <class T, class Decode>
Decoded<std::optional<std::vector<T>>> decodeOptionalArray(const StrictJson& place, Decode decodeElement)
{
    auto elements = place.optionalArray();
    if (!elements)
        return std::unexpected(elements.error());
    // The outer level says whether reading succeeded, the inner one whether there was a list;
    // hence the double dereference after this check.
    if (!*elements)
        return std::optional<std::vector<T>>();
    auto list = decodeList<T>(**elements, decodeElement);
    if (!list)
        return std::unexpected(list.error());
    return std::optional<std::vector<T>>(std::move(*list));
}

// Leaves "value" out when nothing was measured, so a measured 0 (written as "value": 0) stays
// different from no measurement.
Json valueJson(const TelemetryValue& value)
{
    Json json = Json::object();
    json["note"] = value.note;
    json["quality"] = value.quality;
    json["unit"] = value.unit;
    if (value.value)
        json["value"] = *value.value;
    return json;
}

Decoded<TelemetryValue> decodeValue(const StrictJson& place)
{
    auto object = place.object();
    if (!object)
        return std::unexpected(object.error());
    auto value = (*object)["value"].optionalNumber();
    auto unit = (*object)["unit"].string();
    auto quality = decodeRawValue<EvidenceQuality>((*object)["quality"]);
    auto note = (*object)["note"].string();
    // All members have been read by now, so the order of these checks decides which error is
    // reported: when unit and note are both wrong, the caller sees the one for unit. The other
    // object decoders work the same way.
    if (!value)
        return std::unexpected(value.error());
    if (!unit)
        return std::unexpected(unit.error());
    if (!quality)
        return std::unexpected(quality.error());
    if (!note)
        return std::unexpected(note.error());
    // Filled by position in the order of the struct's members. Unit and note are both strings, so
    // exchanging them would still compile.
    return TelemetryValue {*value, std::move(*unit), *quality, std::move(*note)};
}

// Flattens the map into one array of name, value, name, value; two signals give four elements. The
// map is ordered by enumerator, so signals come out in declaration order whatever order they were
// added in.
Json agentJson(const AgentTelemetry& agent)
{
    Json signals = Json::array();
    for (const auto& [signal, value] : agent.signals) {
        signals.push_back(toString(signal));
        signals.push_back(valueJson(value));
    }
    Json json = Json::object();
    json["connected"] = agent.connected;
    json["runtime"] = agent.runtime;
    json["signals"] = std::move(signals);
    json["source"] = agent.source;
    return json;
}

Decoded<AgentTelemetry> decodeAgent(const StrictJson& place)
{
    auto object = place.object();
    if (!object)
        return std::unexpected(object.error());
    auto runtime = decodeRawValue<AgentRuntime>((*object)["runtime"]);
    auto connected = (*object)["connected"].boolean();
    auto source = (*object)["source"].string();
    auto pairs = (*object)["signals"].array();
    if (!runtime)
        return std::unexpected(runtime.error());
    if (!connected)
        return std::unexpected(connected.error());
    if (!source)
        return std::unexpected(source.error());
    if (!pairs)
        return std::unexpected(pairs.error());
    // An odd length means the last name has no value. This has to be refused before the loop,
    // which reads index + 1 without a check of its own. With 3 elements the path ends in "[3]",
    // the place where the absent value would stand.
    if (pairs->size() % 2 != 0)
        return std::unexpected(JsonDecodingError {JsonDecodingError::Kind::missingKey,
            (*object)["signals"].path() + "[" + std::to_string(pairs->size()) + "]", JsonType::object,
            JsonType::absent});
    std::map<TelemetrySignal, TelemetryValue> signals;
    for (std::size_t index = 0; index < pairs->size(); index += 2) {
        // The name is decoded before its value, so an unknown signal fails the agent even if the
        // value beside it is well formed.
        auto signal = decodeRawValue<TelemetrySignal>((*pairs)[index]);
        if (!signal)
            return std::unexpected(signal.error());
        auto value = decodeValue((*pairs)[index + 1]);
        if (!value)
            return std::unexpected(value.error());
        // A signal written twice: the later pair wins.
        signals.insert_or_assign(*signal, std::move(*value));
    }
    return AgentTelemetry {*runtime, *connected, std::move(*source), std::move(signals)};
}

// An absent detail drops the key while an empty one is written as "", so the stored form tells
// them apart although id() does not.
Json itemJson(const TelemetryBreakdownItem& item)
{
    Json json = Json::object();
    if (item.detail)
        json["detail"] = *item.detail;
    json["name"] = item.name;
    json["quality"] = item.quality;
    json["unit"] = item.unit;
    json["value"] = item.value;
    return json;
}

// Unlike a signal's value, an item's value is required: number() is used here where decodeValue()
// uses optionalNumber(). Only detail may be absent.
Decoded<TelemetryBreakdownItem> decodeItem(const StrictJson& place)
{
    auto object = place.object();
    if (!object)
        return std::unexpected(object.error());
    auto name = (*object)["name"].string();
    auto value = (*object)["value"].number();
    auto unit = (*object)["unit"].string();
    auto detail = (*object)["detail"].optionalString();
    auto quality = decodeRawValue<EvidenceQuality>((*object)["quality"]);
    if (!name)
        return std::unexpected(name.error());
    if (!value)
        return std::unexpected(value.error());
    if (!unit)
        return std::unexpected(unit.error());
    if (!detail)
        return std::unexpected(detail.error());
    if (!quality)
        return std::unexpected(quality.error());
    return TelemetryBreakdownItem {std::move(*name), *value, std::move(*unit), std::move(*detail), *quality};
}

Json sectionJson(const TelemetryBreakdownSection& section)
{
    Json items = Json::array();
    for (const auto& item : section.items)
        items.push_back(itemJson(item));
    Json json = Json::object();
    json["items"] = std::move(items);
    json["note"] = section.note;
    json["title"] = section.title;
    return json;
}

// One bad item fails its section, and through it the whole snapshot.
Decoded<TelemetryBreakdownSection> decodeSection(const StrictJson& place)
{
    auto object = place.object();
    if (!object)
        return std::unexpected(object.error());
    auto title = (*object)["title"].string();
    auto note = (*object)["note"].string();
    auto items = decodeArray<TelemetryBreakdownItem>((*object)["items"], decodeItem);
    if (!title)
        return std::unexpected(title.error());
    if (!note)
        return std::unexpected(note.error());
    if (!items)
        return std::unexpected(items.error());
    return TelemetryBreakdownSection {std::move(*title), std::move(*note), std::move(*items)};
}

// Two time units meet in this object: startedAt is in seconds from the reference date, the
// duration stays in milliseconds.
Json runJson(const OTelRun& run)
{
    Json json = Json::object();
    json["durationMilliseconds"] = run.durationMilliseconds;
    json["quality"] = run.quality;
    json["rootOperation"] = run.rootOperation;
    json["rootService"] = run.rootService;
    json["spanCount"] = run.spanCount;
    json["startedAt"] = referenceDateSeconds(run.startedAt);
    json["traceID"] = run.traceID;
    return json;
}

Decoded<OTelRun> decodeRun(const StrictJson& place)
{
    auto object = place.object();
    if (!object)
        return std::unexpected(object.error());
    auto traceID = (*object)["traceID"].string();
    auto startedAt = decodeDate((*object)["startedAt"]);
    auto duration = (*object)["durationMilliseconds"].number();
    auto service = (*object)["rootService"].string();
    auto operation = (*object)["rootOperation"].string();
    auto spanCount = (*object)["spanCount"].int64();
    auto quality = decodeRawValue<EvidenceQuality>((*object)["quality"]);
    if (!traceID)
        return std::unexpected(traceID.error());
    if (!startedAt)
        return std::unexpected(startedAt.error());
    if (!duration)
        return std::unexpected(duration.error());
    if (!service)
        return std::unexpected(service.error());
    if (!operation)
        return std::unexpected(operation.error());
    if (!spanCount)
        return std::unexpected(spanCount.error());
    if (!quality)
        return std::unexpected(quality.error());
    // Also filled by position: service must come before operation, and the compiler would not
    // notice an exchange.
    return OTelRun {
        std::move(*traceID), *startedAt, *duration, std::move(*service), std::move(*operation), *spanCount, *quality};
}

template <class T, class Encode> Json listJson(const std::vector<T>& list, Encode encode)
{
    // Starting from an array matters for an empty list, which then gives []; a default-constructed
    // Json would be null.
    Json json = Json::array();
    for (const auto& element : list)
        json.push_back(encode(element));
    return json;
}

} // namespace

// Fills in every pair of runtime and signal, so a consumer finds an entry without a value where it
// might otherwise find no entry.
ObservabilitySnapshot ObservabilitySnapshot::unavailable(std::string_view reason, Instant now)
{
    ObservabilitySnapshot snapshot;
    snapshot.generatedAt = now;
    snapshot.collectorReachable = false;
    for (const auto runtime : allAgentRuntimes) {
        AgentTelemetry agent {runtime, false, "No verified adapter", {}};
        // Each signal keeps a unit even without a value: "tokens" for contextTokens and "events"
        // for the other three.
        for (const auto signal : allTelemetrySignals)
            agent.signals.emplace(signal,
                TelemetryValue {std::nullopt, signal == TelemetrySignal::contextTokens ? "tokens" : "events",
                    EvidenceQuality::unavailable, std::string(reason)});
        snapshot.agents.push_back(std::move(agent));
    }
    snapshot.notes = {std::string(reason), std::string(noBodies)};
    // Makes the three lists present but empty, so their keys are written with []. sourceSchema
    // stays unset and its key is left out.
    snapshot.recentRuns.emplace();
    snapshot.breakdowns.emplace();
    snapshot.claudeBreakdowns.emplace();
    return snapshot;
}

// The system clock may count finer than microseconds, and the standard has no implicit conversion
// to a coarser unit, so the cast is explicit. It cuts and does not round: 1.2345678 s becomes
// 1.234567 s.
ObservabilitySnapshot ObservabilitySnapshot::unavailable(std::string_view reason)
{
    return unavailable(
        reason, std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()));
}

ObservabilitySnapshot ObservabilitySnapshot::unavailable()
{
    return unavailable(notVerified);
}

// ordered_json keeps keys in the order they are first assigned, so the sorted output rests on
// these statements, and those in the encoders above, staying alphabetical. A new field goes in at
// its alphabetical place and needs a matching read in decode().
nlohmann::ordered_json ObservabilitySnapshot::json() const
{
    Json json = Json::object();
    json["agents"] = listJson(agents, agentJson);
    if (breakdowns)
        json["breakdowns"] = listJson(*breakdowns, sectionJson);
    if (claudeBreakdowns)
        json["claudeBreakdowns"] = listJson(*claudeBreakdowns, sectionJson);
    json["collectorReachable"] = collectorReachable;
    json["generatedAt"] = referenceDateSeconds(generatedAt);
    json["notes"] = notes;
    if (recentRuns)
        json["recentRuns"] = listJson(*recentRuns, runJson);
    if (sourceSchema)
        json["sourceSchema"] = *sourceSchema;
    return json;
}

std::expected<std::string, JsonEncodingError> ObservabilitySnapshot::encoded() const
{
    return StrictJson::dump(json());
}

// Needs generatedAt, collectorReachable, agents and notes; the three lists read by
// decodeOptionalArray() and sourceSchema may be absent.
std::expected<ObservabilitySnapshot, JsonDecodingError> ObservabilitySnapshot::decode(const StrictJson& place)
{
    auto object = place.object();
    if (!object)
        return std::unexpected(object.error());
    const auto& o = *object;
    auto generatedAt = decodeDate(o["generatedAt"]);
    auto reachable = o["collectorReachable"].boolean();
    auto agents = decodeArray<AgentTelemetry>(o["agents"], decodeAgent);
    auto notes = decodeArray<std::string>(o["notes"], [](const StrictJson& note) { return note.string(); });
    auto runs = decodeOptionalArray<OTelRun>(o["recentRuns"], decodeRun);
    auto breakdowns = decodeOptionalArray<TelemetryBreakdownSection>(o["breakdowns"], decodeSection);
    auto claude = decodeOptionalArray<TelemetryBreakdownSection>(o["claudeBreakdowns"], decodeSection);
    auto schema = o["sourceSchema"].optionalString();
    if (!generatedAt)
        return std::unexpected(generatedAt.error());
    if (!reachable)
        return std::unexpected(reachable.error());
    if (!agents)
        return std::unexpected(agents.error());
    if (!notes)
        return std::unexpected(notes.error());
    if (!runs)
        return std::unexpected(runs.error());
    if (!breakdowns)
        return std::unexpected(breakdowns.error());
    if (!claude)
        return std::unexpected(claude.error());
    if (!schema)
        return std::unexpected(schema.error());
    // The breakdowns and claude lists have the same type, so exchanging them would compile and put
    // each runtime's sections under the other.
    return ObservabilitySnapshot {*generatedAt, *reachable, std::move(*agents), std::move(*notes), std::move(*runs),
        std::move(*breakdowns), std::move(*claude), std::move(*schema)};
}

// Text that does not parse and JSON of the wrong shape are reported through the same error type,
// so a caller has one failure path.
std::expected<ObservabilitySnapshot, JsonDecodingError> ObservabilitySnapshot::decode(std::string_view text)
{
    auto document = StrictJson::parse(text);
    if (!document)
        return std::unexpected(document.error());
    return decode(StrictJson(*document));
}

} // namespace ContextCore
