/*
 * Turns the JSON text of the tool's main report, with optional session and project reports beside
 * it, into one LocalUsageReport. The session reports are read first, because a session row looks
 * up its folder while it is being read; then come the main report, the unpriced marks, the sort by
 * day and the per-project split. The main report is strict: a wrong shape stops the read, a bad
 * value clears a shared `valid` flag and lets it go on, and both end as invalidOutput. The side
 * reports only add detail, so a bad one is dropped and the rest stands. NameSets collects agent
 * and model names along the way for the provenance.
 */
#include "ContextCore/Usage/CCUsageNormalizer.h"

#include "ContextCore/Support/Sha256.h"
#include "ContextCore/Support/UnicodeText.h"

#include <date/date.h>
#include <simdjson.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ContextCore::CCUsageNormalizer {

namespace {

namespace ondemand = simdjson::ondemand;

constexpr std::size_t longestName = 4096; // bytes of UTF-8, for project names and folders
// Room for floating-point rounding when project costs are added up and compared with the day's own
// cost.
constexpr double costTolerance = 0.000001;

bool isKnownAgent(std::string_view agent)
{
    return std::ranges::find(knownAgents, agent) != std::end(knownAgents);
}

bool isUsableCost(double cost)
{
    return std::isfinite(cost) && !(cost < 0);
}

// The readers below follow the standard decoder: keys in any order, unknown keys ignored, a
// required key missing or null fails, an optional key missing or null is absent, integers must be
// written as integers. Each returns false when the JSON does not have the shape.

bool isNull(ondemand::value value)
{
    // Asking for the type only peeks, so the same value can still be read afterwards. An error
    // here counts as "not null" and shows up in the read that follows.
    ondemand::json_type type;
    return !value.type().get(type) && type == ondemand::json_type::null;
}

bool readText(ondemand::value value, std::string& out)
{
    // The view points into the parser's buffer, which is gone once parseObjectDocument returns, so
    // the text is copied out.
    std::string_view text;
    if (value.get_string().get(text))
        return false;
    out.assign(text);
    return true;
}

bool readOptionalText(ondemand::value value, std::optional<std::string>& out)
{
    if (isNull(value)) {
        out.reset();
        return true;
    }
    std::string text;
    if (!readText(value, text))
        return false;
    out = std::move(text);
    return true;
}

bool readUInt64(ondemand::value value, std::uint64_t& out)
{
    // A negative number, a fraction such as 12.0 or an exponent such as 1e3 fails here.
    return !value.get_uint64().get(out);
}

bool readNumber(ondemand::value value, double& out)
{
    return !value.get_double().get(out);
}

// Calls `field(key, value)` for each member; `field` returns false to fail the read.
template <class Field> bool forEachMember(ondemand::value value, Field field)
{
    ondemand::object object;
    if (value.get_object().get(object))
        return false;
    for (auto member : object) {
        std::string_view key;
        if (member.unescaped_key().get(key))
            return false;
        ondemand::value inner;
        if (member.value().get(inner))
            return false;
        if (!field(key, inner))
            return false;
    }
    return true;
}

template <class Element> bool forEachElement(ondemand::value value, Element element)
{
    ondemand::array array;
    if (value.get_array().get(array))
        return false;
    for (auto item : array) {
        ondemand::value inner;
        if (item.get(inner))
            return false;
        if (!element(inner))
            return false;
    }
    return true;
}

// The six flat totals keys, wherever they stand.
struct TotalsReader {
    UsageTotals totals;
    // One bit per key already met. The six bits add up to 63, the value of `all`; a repeated key
    // sets its own bit again and overwrites the number, so it cannot make up for a missing one.
    unsigned seen = 0;
    static constexpr unsigned all = 0b111111;

    // True when the key was one of the six (`ok` then says whether it read).
    bool read(std::string_view key, ondemand::value value, bool& ok)
    {
        // The token keys differ only in target and bit, so they share the integer read at the end;
        // totalCost is a double and returns on its own. The bit is set even when the read fails,
        // which does no harm because `ok` then ends the object.
        std::uint64_t* field = nullptr;
        unsigned bit = 0;
        if (key == "inputTokens")
            field = &totals.inputTokens, bit = 1;
        else if (key == "cacheCreationTokens")
            field = &totals.cacheCreationTokens, bit = 2;
        else if (key == "cacheReadTokens")
            field = &totals.cacheReadTokens, bit = 4;
        else if (key == "outputTokens")
            field = &totals.outputTokens, bit = 8;
        else if (key == "totalTokens")
            field = &totals.totalTokens, bit = 16;
        else if (key == "totalCost") {
            ok = readNumber(value, totals.costUSD);
            seen |= 32;
            return true;
        } else
            return false;
        ok = readUInt64(value, *field);
        seen |= bit;
        return true;
    }
    bool complete() const { return seen == all; }
};

// A model row as decoded, before its name, cost and token sum are checked by normalized().
struct RawModel {
    std::string name;
    std::uint64_t input = 0;
    std::uint64_t output = 0;
    std::uint64_t cacheCreation = 0;
    std::uint64_t cacheRead = 0;
    double cost = 0;
    bool fallback = false;
    bool missingPricing = false; // the tool had no price for some of the model's requests
};

// An optional boolean: null counts as absent, which is false.
bool readOptionalFlag(ondemand::value value, bool& out)
{
    if (isNull(value)) {
        out = false;
        return true;
    }
    return !value.get_bool().get(out);
}

bool readModel(ondemand::value value, RawModel& model)
{
    // Tracks the six required keys. The two flags have no bit, so a row without them is complete
    // and both stay false.
    unsigned seen = 0;
    const bool read = forEachMember(value, [&](std::string_view key, ondemand::value inner) {
        // The comma expression sets the bit and then returns the result of the read, so one line
        // both notes the key and fails on a bad value.
        if (key == "modelName")
            return seen |= 1, readText(inner, model.name);
        if (key == "inputTokens")
            return seen |= 2, readUInt64(inner, model.input);
        if (key == "outputTokens")
            return seen |= 4, readUInt64(inner, model.output);
        if (key == "cacheCreationTokens")
            return seen |= 8, readUInt64(inner, model.cacheCreation);
        if (key == "cacheReadTokens")
            return seen |= 16, readUInt64(inner, model.cacheRead);
        if (key == "cost")
            return seen |= 32, readNumber(inner, model.cost);
        if (key == "isFallback")
            return readOptionalFlag(inner, model.fallback);
        if (key == "missingPricing")
            return readOptionalFlag(inner, model.missingPricing);
        return true;
    });
    return read && seen == 0b111111;
}

// "modelBreakdowns": absent or null counts as an empty list.
bool readModels(ondemand::value value, std::vector<RawModel>& models)
{
    // Clearing first makes a repeated key replace the earlier list and not append to it.
    models.clear();
    if (isNull(value))
        return true;
    return forEachElement(value, [&](ondemand::value inner) {
        RawModel model;
        if (!readModel(inner, model))
            return false;
        models.push_back(std::move(model));
        return true;
    });
}

// Checks a decoded row and derives what it lacks; nothing when the name is empty, the cost is
// negative or not finite, or the sum overflows. A row with 470 tokens at cost 0 is unpriced, one
// with 0 tokens at cost 0 is priced, unless the tool's own mark says otherwise.
std::optional<UsageModel> normalized(const RawModel& raw)
{
    if (!isUsableCost(raw.cost) || raw.name.empty())
        return std::nullopt;
    // The row has no total of its own, so it is added up in steps with an overflow check at each:
    // 100 input, 20 cache creation, 300 cache read and 50 output give 470.
    std::uint64_t total = 0;
    if (__builtin_add_overflow(raw.input, raw.cacheCreation, &total)
        || __builtin_add_overflow(total, raw.cacheRead, &total) || __builtin_add_overflow(total, raw.output, &total))
        return std::nullopt;
    UsageModel model;
    model.model = raw.name;
    // Filled by position: cache counts come before output here, unlike in RawModel. The fields are
    // of one type, so a swapped pair would still compile.
    model.totals = {raw.input, raw.cacheCreation, raw.cacheRead, raw.output, total, raw.cost};
    model.fallback = raw.fallback;
    // A cost above 0 may cover only the requests the log itself priced: the tool's own mark wins.
    model.priced = (raw.cost > 0 || total == 0) && !raw.missingPricing;
    return model;
}

// One bad model gives up the whole list, since a row with a model left out would no longer match
// its own totals.
std::optional<std::vector<UsageModel>> normalizedModels(const std::vector<RawModel>& raw)
{
    std::vector<UsageModel> models;
    models.reserve(raw.size());
    for (const auto& each : raw) {
        auto model = normalized(each);
        if (!model)
            return std::nullopt;
        models.push_back(std::move(*model));
    }
    return models;
}

// What the required report adds to the provenance.
struct NameSets {
    // Sets, because one name turns up in many rows; they also hand the names to the report sorted
    // and without repeats.
    std::set<std::string> detectedAgents;
    std::set<std::string> fallbackModels;
    std::set<std::string> unpricedModels;
};

// One agent object of a day. Rows of other agents are decoded (the shape must hold) and dropped.
bool readAgentRow(ondemand::value value, std::vector<UsageAgent>& rows, NameSets& names, bool& valid)
{
    std::string agent;
    std::vector<RawModel> rawModels;
    TotalsReader totals;
    bool hasAgent = false;
    const bool read = forEachMember(value, [&](std::string_view key, ondemand::value inner) {
        bool ok = true;
        if (totals.read(key, inner, ok))
            return ok;
        if (key == "agent")
            return hasAgent = true, readText(inner, agent);
        if (key == "modelBreakdowns")
            return readModels(inner, rawModels);
        return true;
    });
    // Missing keys are a wrong shape and stop the whole report. A missing "modelBreakdowns" is
    // allowed and leaves the model list empty.
    if (!read || !hasAgent || !totals.complete())
        return false;
    // This stands after the shape check and before the value checks, so an unknown agent's
    // negative cost does not spoil the report.
    if (!isKnownAgent(agent))
        return true;

    names.detectedAgents.insert(agent);
    auto models = normalizedModels(rawModels);
    // A bad value returns true so that the read goes on, with `valid` cleared. The names collected
    // so far do not matter then, because normalize discards everything.
    if (!models || !isUsableCost(totals.totals.costUSD)) {
        valid = false;
        return true;
    }
    for (const auto& model : *models) {
        if (model.fallback)
            names.fallbackModels.insert(model.model);
        if (!model.priced)
            names.unpricedModels.insert(model.model);
    }
    // The moves come last: the agent and model names had to be copied into the sets first.
    rows.push_back({std::move(agent), totals.totals, std::move(*models)});
    return true;
}

bool readDay(ondemand::value value, std::vector<UsageDay>& days, NameSets& names, bool& valid)
{
    UsageDay day;
    unsigned seen = 0;
    const bool read = forEachMember(value, [&](std::string_view key, ondemand::value inner) {
        if (key == "period")
            return seen |= 1, readText(inner, day.period);
        if (key == "agents") {
            seen |= 2;
            // A second "agents" key starts the day's list again. The key is required and must hold
            // an array, so null fails; an empty array gives a day without agents.
            day.agents.clear();
            return forEachElement(
                inner, [&](ondemand::value agent) { return readAgentRow(agent, day.agents, names, valid); });
        }
        return true;
    });
    if (!read || seen != 0b11)
        return false;
    // A bad date is a bad value and not a bad shape, so it is only noted in `valid` and the row is
    // still added.
    if (!validDay(day.period))
        valid = false;
    days.push_back(std::move(day));
    return true;
}

// Holds references to the maps built in or passed to normalize, so it must not outlive that call.
struct SessionFolders {
    const std::map<std::string, std::map<std::string, std::string>>& byAgent;
    const std::map<std::string, std::string>& codex;
};

// Reads one session row along the same lines as an agent row, with its folder added. Of the name
// sets it feeds detectedAgents alone: fallback and unpriced names come from the day rows.
bool readSession(ondemand::value value, std::vector<UsageSession>& sessions, NameSets& names,
    const SessionFolders& folders, bool& valid)
{
    UsageSession session;
    std::vector<RawModel> rawModels;
    TotalsReader totals;
    unsigned seen = 0;
    const bool read = forEachMember(value, [&](std::string_view key, ondemand::value inner) {
        bool ok = true;
        if (totals.read(key, inner, ok))
            return ok;
        if (key == "agent")
            return seen |= 1, readText(inner, session.agent);
        if (key == "period")
            return seen |= 2, readText(inner, session.sessionID);
        if (key == "modelBreakdowns")
            return readModels(inner, rawModels);
        if (key == "metadata") {
            // A repeated "metadata" key replaces the earlier one as a whole, so both values return
            // to their defaults before anything is read, and a null leaves them there.
            session.lastActivity.reset();
            session.reasoningOutputTokens = 0;
            if (isNull(inner))
                return true;
            return forEachMember(inner, [&](std::string_view metaKey, ondemand::value metaValue) {
                if (metaKey == "lastActivity")
                    return readOptionalText(metaValue, session.lastActivity);
                if (metaKey == "reasoningOutputTokens") {
                    // Reset here as well, so that null means 0 even after an earlier key in the
                    // same object gave a number.
                    session.reasoningOutputTokens = 0;
                    return isNull(metaValue) || readUInt64(metaValue, session.reasoningOutputTokens);
                }
                return true;
            });
        }
        return true;
    });
    // The two bits stand for "agent" and "period". Metadata and model rows are optional and have
    // no bit.
    if (!read || seen != 0b11 || !totals.complete())
        return false;
    if (!isKnownAgent(session.agent))
        return true;

    names.detectedAgents.insert(session.agent);
    // Codex folders come from the map handed to normalize, and a session report listed under
    // "codex" is not consulted. For another agent without a report the pointer is null and the
    // lookup is skipped.
    const std::map<std::string, std::string>* map = &folders.codex;
    if (session.agent != "codex") {
        const auto found = folders.byAgent.find(session.agent);
        map = found == folders.byAgent.end() ? nullptr : &found->second;
    }
    // A session whose identifier is not in the map is still kept, just without a folder assigned.
    if (map)
        if (const auto folder = map->find(session.sessionID); folder != map->end())
            session.project = folder->second;

    auto models = normalizedModels(rawModels);
    if (!models || !isUsableCost(totals.totals.costUSD)) {
        valid = false;
        return true;
    }
    session.totals = totals.totals;
    session.models = std::move(*models);
    sessions.push_back(std::move(session));
    return true;
}

// The report's "totals" object may name models the tool had no price for in "unpricedModels", also
// where a model row lacks its own "missingPricing" mark. Either may be null or absent.
bool readListedUnpriced(ondemand::value value, std::set<std::string>& names)
{
    // Both clears make the last of several repeated keys win, also when that last one is null.
    names.clear();
    if (isNull(value))
        return true;
    return forEachMember(value, [&](std::string_view key, ondemand::value inner) {
        if (key != "unpricedModels")
            return true;
        names.clear();
        if (isNull(inner))
            return true;
        // An element that is not a string fails the whole main report, since this runs inside its
        // read.
        return forEachElement(inner, [&](ondemand::value name) {
            std::string text;
            if (!readText(name, text))
                return false;
            names.insert(std::move(text));
            return true;
        });
    });
}

// The totals cover every row the tool read, so a model they name is unpriced wherever it appears;
// only the day rows kept here feed the report's set, as with the rows' own marks.
void markListedUnpriced(const std::set<std::string>& listed, std::vector<UsageDay>& days,
    std::vector<UsageSession>& sessions, NameSets& names)
{
    // Runs over finished rows because "totals" may stand before or after "daily" and "session" in
    // the document.
    if (listed.empty())
        return;
    for (auto& day : days)
        for (auto& agent : day.agents)
            for (auto& model : agent.models)
                if (listed.contains(model.model)) {
                    model.priced = false;
                    // A listed model that occurs in no kept day row stays out of the set, so on
                    // its own it does not make the report's pricing incomplete.
                    names.unpricedModels.insert(model.model);
                }
    for (auto& session : sessions)
        for (auto& model : session.models)
            if (listed.contains(model.model))
                model.priced = false;
}

// Parses a whole document whose top level is an object; nothing may follow it. The parser's padding
// goes into the text's own spare capacity, so a 40 MiB report is not held twice.
template <class Member> bool parseObjectDocument(std::string& bytes, Member member)
{
    // simdjson may read past the end of the text by up to SIMDJSON_PADDING bytes, so that much
    // capacity must exist. Only the capacity grows: the text itself stays as it was, which
    // normalize relies on when it hashes the report afterwards.
    bytes.reserve(bytes.size() + simdjson::SIMDJSON_PADDING);
    // Parser and document live for this call alone, so `member` has to copy whatever it wants to
    // keep. The string must not change while they are in use.
    ondemand::parser parser;
    ondemand::document document;
    if (parser.iterate(simdjson::padded_string_view(bytes.data(), bytes.size(), bytes.capacity())).get(document))
        return false;
    ondemand::value top;
    // A bare scalar such as 5 fails here; an array gets through and fails in forEachMember, which
    // wants an object.
    if (document.get_value().get(top))
        return false;
    if (!forEachMember(top, member))
        return false;
    // Past the last token there is no location: anything else is trailing content.
    const char* location = nullptr;
    return document.current_location().get(location) == simdjson::OUT_OF_BOUNDS;
}

// One agent's session report → session identifier → folder. Nothing when the report is malformed
// or names two folders for one session.
std::optional<std::map<std::string, std::string>> sessionDirectories(std::string bytes, std::string_view agent)
{
    // Takes the bytes by value because parsing needs to grow their capacity. One session may be
    // listed several times, as long as its folder stays the same.
    std::map<std::string, std::string> folders;
    bool conflict = false;
    bool hasSessions = false;
    const bool read = parseObjectDocument(bytes, [&](std::string_view key, ondemand::value value) {
        if (key != "sessions")
            return true;
        hasSessions = true;
        folders.clear();
        return forEachElement(value, [&](ondemand::value entry) {
            std::string sessionID;
            std::optional<std::string> directory;
            std::optional<std::string> projectPath;
            // "sessionId" is the one required key of an entry: without it the whole report fails,
            // while an unusable folder costs just that entry.
            bool hasID = false;
            const bool entryRead = forEachMember(entry, [&](std::string_view entryKey, ondemand::value inner) {
                if (entryKey == "sessionId")
                    return hasID = true, readText(inner, sessionID);
                if (entryKey == "directory")
                    return readOptionalText(inner, directory);
                if (entryKey == "projectPath")
                    return readOptionalText(inner, projectPath);
                return true;
            });
            if (!entryRead || !hasID)
                return false;

            // A present "directory" wins, even when it cannot be used.
            const auto& folder = directory ? directory : projectPath;
            // An entry with no folder, one that is too long or has control characters, or an empty
            // identifier is skipped and the rest of the report still counts.
            if (!folder || folder->size() > longestName || UnicodeText::containsControlCharacter(*folder)
                || sessionID.empty())
                return true;
            const bool absolute = folder->starts_with('/') && *folder != "/";
            // Claude Code names a project folder by its path with every separator turned into "-".
            const bool encoded = agent == "claude" && folder->starts_with('-')
                && UnicodeText::codePointCount(*folder) >= 2 && UnicodeText::isAlphanumericOr(*folder, "-._");
            // "/home/me/app" passes for any agent and "-home-me-app" for claude alone. A relative
            // "src/app", the root "/" and a single "-" are skipped.
            if (!absolute && !encoded)
                return true;
            // try_emplace keeps the first folder. The same folder again is harmless; a different
            // one sets `conflict`, and the whole map is then refused, as there is no telling which
            // of the two is right.
            const auto [existing, inserted] = folders.try_emplace(sessionID, *folder);
            if (!inserted && existing->second != *folder)
                conflict = true;
            return true;
        });
    });
    if (!read || !hasSessions || conflict)
        return std::nullopt;
    return folders;
}

// The field-by-field sum; nothing when a token count overflows or the cost is not finite.
std::optional<UsageTotals> sum(const std::vector<UsageDayProject>& projects)
{
    // Starts from zero, so an empty list gives zero totals. The overflow builtins store a wrapped
    // number on failure, but that total is dropped by the return.
    UsageTotals total;
    for (const auto& project : projects) {
        const auto& each = project.totals;
        total.costUSD += each.costUSD;
        if (__builtin_add_overflow(total.inputTokens, each.inputTokens, &total.inputTokens)
            || __builtin_add_overflow(total.cacheCreationTokens, each.cacheCreationTokens, &total.cacheCreationTokens)
            || __builtin_add_overflow(total.cacheReadTokens, each.cacheReadTokens, &total.cacheReadTokens)
            || __builtin_add_overflow(total.outputTokens, each.outputTokens, &total.outputTokens)
            || __builtin_add_overflow(total.totalTokens, each.totalTokens, &total.totalTokens))
            return std::nullopt;
    }
    // Finite costs can still add up to infinity, so the sum is checked once after the loop.
    if (!std::isfinite(total.costUSD))
        return std::nullopt;
    return total;
}

// Claude's per-project days from the project report: day → projects. Nothing when the report or any
// project name, date or cost in it is bad.
std::optional<std::unordered_map<std::string, std::vector<UsageDayProject>>> projectDays(std::string bytes)
{
    // A name that repeats replaces the earlier entry, as a decoded dictionary would.
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, UsageTotals>>>> projects;
    // Maps a name to its place in `projects`, so that names are found quickly while the vector
    // keeps their order of first appearance. Names a, b, a give the order a, b, with a's days
    // taken from its second entry.
    std::unordered_map<std::string, std::size_t> indexByName;
    bool hasProjects = false;
    const bool read = parseObjectDocument(bytes, [&](std::string_view key, ondemand::value value) {
        if (key != "projects")
            return true;
        hasProjects = true;
        projects.clear();
        indexByName.clear();
        return forEachMember(value, [&](std::string_view name, ondemand::value list) {
            // Built on the side and stored after the whole list has been read. The same date twice
            // is let through here and refused further down.
            std::vector<std::pair<std::string, UsageTotals>> days;
            const bool listRead = forEachElement(list, [&](ondemand::value dayValue) {
                std::string date;
                bool hasDate = false;
                TotalsReader totals;
                const bool dayRead = forEachMember(dayValue, [&](std::string_view dayKey, ondemand::value inner) {
                    bool ok = true;
                    if (totals.read(dayKey, inner, ok))
                        return ok;
                    if (dayKey == "date")
                        return hasDate = true, readText(inner, date);
                    return true;
                });
                if (!dayRead || !hasDate || !totals.complete())
                    return false;
                days.emplace_back(std::move(date), totals.totals);
                return true;
            });
            if (!listRead)
                return false;
            // projects.size() is the index a new entry is about to get; for a known name the
            // stored index is kept and points to the list to replace.
            const auto [found, inserted] = indexByName.try_emplace(std::string(name), projects.size());
            if (inserted)
                projects.emplace_back(std::string(name), std::move(days));
            else
                projects[found->second].second = std::move(days);
            return true;
        });
    });
    if (!read || !hasProjects)
        return std::nullopt;

    // Turns project → days around into day → projects. The checks run on what is left after
    // replacement, so a bad date in a replaced list does not count, while one in a kept list gives
    // up the whole report.
    std::unordered_map<std::string, std::vector<UsageDayProject>> byDay;
    for (const auto& [name, days] : projects) {
        const bool blank = UnicodeText::trimSpaces(name).empty();
        if (blank || name.size() > longestName || UnicodeText::containsControlCharacter(name))
            return std::nullopt;
        // The views point at strings inside `projects`, which is not changed during this loop, so
        // nothing is copied for the check on repeated dates.
        std::set<std::string_view> seenDates;
        for (const auto& [date, totals] : days) {
            if (!validDay(date) || !seenDates.insert(date).second || !isUsableCost(totals.costUSD))
                return std::nullopt;
            byDay[date].push_back({name, "claude", totals});
        }
    }
    return byDay;
}

// Adds the per-project split to days that can carry it. Without a usable project report the days
// stay as they are, and a mismatch on one day affects that day alone.
void attachProjects(std::optional<std::string> bytes, std::vector<UsageDay>& days)
{
    if (!bytes)
        return;
    auto byDay = projectDays(std::move(*bytes));
    if (!byDay)
        return;
    for (auto& day : days) {
        const auto found = byDay->find(day.period);
        if (found == byDay->end())
            continue;
        // The split covers Claude's projects, so it is held against the day's claude row and not
        // against the other agents. A day without such a row gets no split.
        const auto claude = std::ranges::find(day.agents, std::string_view("claude"), &UsageAgent::agent);
        if (claude == day.agents.end())
            continue;
        const auto total = sum(found->second);
        if (!total)
            continue;
        const auto& row = claude->totals;
        // The projects may explain less than the row but not more. With 1000 input tokens in the
        // row, 600 + 300 is accepted and 600 + 500 leaves the day without a split. For cost,
        // 2.0000005 against 2.0 is within the tolerance and 2.00001 is not.
        if (total->inputTokens > row.inputTokens || total->cacheCreationTokens > row.cacheCreationTokens
            || total->cacheReadTokens > row.cacheReadTokens || total->outputTokens > row.outputTokens
            || total->totalTokens > row.totalTokens || !(total->costUSD <= row.costUSD + costTolerance))
            continue;
        // Two day rows with one period both get the list, so it is copied, not moved.
        day.projects = found->second;
    }
}

} // namespace

// Accepts exactly YYYY-MM-DD with ASCII digits and a date that exists. The fixed width matters
// elsewhere too: it makes text order the same as date order.
bool validDay(std::string_view text)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return false;
    // The places beside the two dashes must be digits. number() below relies on this, since it
    // subtracts '0' without looking.
    for (const std::size_t index : {0U, 1U, 2U, 3U, 5U, 6U, 8U, 9U})
        if (text[index] < '0' || text[index] > '9')
            return false;
    const auto number = [&](std::size_t from, std::size_t count) {
        int value = 0;
        for (std::size_t index = from; index < from + count; ++index)
            value = value * 10 + (text[index] - '0');
        return value;
    };
    // Year 0 is refused by hand because the date library takes it as a valid year.
    const int year = number(0, 4);
    if (year == 0)
        return false;
    const date::year_month_day day {date::year(year), date::month(static_cast<unsigned>(number(5, 2))),
        date::day(static_cast<unsigned>(number(8, 2)))};
    // ok() knows month lengths and leap years: 2024-02-29 passes, while 2023-02-29, month 13 and
    // day 00 fail.
    return day.ok();
}

std::expected<LocalUsageReport, CCUsageError> normalize(std::string report, std::optional<std::string> projects,
    std::string_view version, const std::map<std::string, std::string>& sessionProjects,
    const std::map<std::string, std::string>& codexProjectPaths, std::string_view timezone, Instant now)
{
    std::map<std::string, std::map<std::string, std::string>> foldersByAgent;
    // A session report that is malformed or contradicts itself becomes an empty map, so that
    // agent's sessions lose their folders and the main report is not affected. The bytes are
    // copied, as the map passed in is const.
    for (const auto& [agent, bytes] : sessionProjects)
        foldersByAgent[agent] = sessionDirectories(bytes, agent).value_or(std::map<std::string, std::string> {});
    const SessionFolders folders {foldersByAgent, codexProjectPaths};

    NameSets names;
    std::vector<UsageDay> days;
    std::vector<UsageSession> sessions;
    std::set<std::string> listedUnpriced;
    // Shared by the row readers. It only goes from true to false, so one bad value anywhere
    // decides the outcome.
    bool valid = true;
    unsigned seen = 0;
    const bool read = parseObjectDocument(report, [&](std::string_view key, ondemand::value value) {
        if (key == "totals")
            return readListedUnpriced(value, listedUnpriced);
        if (key == "daily") {
            seen |= 1;
            days.clear();
            return forEachElement(value, [&](ondemand::value day) { return readDay(day, days, names, valid); });
        }
        if (key == "session") {
            seen |= 2;
            sessions.clear();
            return forEachElement(
                value, [&](ondemand::value session) { return readSession(session, sessions, names, folders, valid); });
        }
        return true;
    });
    // Both "daily" and "session" must be present, though either may be an empty array; "totals"
    // may be missing.
    if (!read || seen != 0b11 || !valid)
        return std::unexpected(CCUsageError::invalidOutput);
    markListedUnpriced(listedUnpriced, days, sessions, names);

    // Text order is date order, as validDay has passed the periods. The stable sort keeps rows of
    // one day in the order the report gave them.
    std::ranges::stable_sort(days, {}, &UsageDay::period);
    attachProjects(std::move(projects), days);

    LocalUsageReport result;
    result.status = "ready";
    result.stale = false;
    result.provenance.engine = "ccusage";
    result.provenance.version = std::string(version);
    result.provenance.generatedAt = formatISO8601(now);
    result.provenance.timezone = std::string(timezone);
    // Must come after markListedUnpriced, which can still add names to the set.
    result.provenance.pricingComplete = names.unpricedModels.empty();
    result.provenance.fallbackModels = {names.fallbackModels.begin(), names.fallbackModels.end()};
    result.provenance.unpricedModels = {names.unpricedModels.begin(), names.unpricedModels.end()};
    result.provenance.detectedAgents
        = std::vector<std::string>(names.detectedAgents.begin(), names.detectedAgents.end());
    // The fingerprint covers the main report's text alone, exactly as it was passed in; the
    // project and session reports do not change it.
    result.provenance.sourceFingerprint = "sha256:" + sha256Hex(report);
    result.provenance.window = "all";
    result.daily = std::move(days);
    result.sessions = std::move(sessions);
    return result;
}

} // namespace ContextCore::CCUsageNormalizer
