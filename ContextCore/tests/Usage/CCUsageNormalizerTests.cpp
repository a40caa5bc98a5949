/*
 * Builds small usage reports as JSON text, runs them through CCUsageNormalizer::normalize and
 * compares the typed report or error that comes back. The builders nest: totals and model fill
 * agentRow and session, day holds agent rows, and required wraps days and sessions into the bytes
 * under test. The required report is strict, so one defect turns the whole result into
 * invalidOutput. The project report, the session reports and the folder map for codex are optional
 * extras: where they are unusable, the report still succeeds and just lacks project names. The
 * tests share no mutable state and can run in any order.
 */
#include "ContextCore/Usage/CCUsageNormalizer.h"

#include "ContextCore/Support/Sha256.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

namespace ContextCore {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// CCUsageError. Moved into the anonymous namespace below, it would no longer be picked up and a
// failed comparison would lose the readable description.
void PrintTo(CCUsageError error, std::ostream* stream)
{
    *stream << errorDescription(error);
}

} // namespace ContextCore

using namespace ContextCore;
using Json = nlohmann::ordered_json;
using Map = std::map<std::string, std::string>;

namespace {

// The fraction is deliberate: the report's generatedAt is expected as 09:30:00Z, so .9 seconds
// must be cut off and not rounded up to 09:30:01.
const Instant now = *parseISO8601("2025-06-01T09:30:00.9Z");

// Gives the complete set of totals keys a row needs. Both cache counts are zero, so totalTokens is
// simply input plus output. The cost is passed through unchecked, which lets tests build negative
// ones, and the defect tests erase or overwrite single keys of the result.
Json totals(std::uint64_t input, std::uint64_t output, double cost)
{
    // Each inner pair begins with a string, which makes nlohmann build an object from the braces
    // and not an array of arrays.
    return {{"inputTokens", input}, {"cacheCreationTokens", 0}, {"cacheReadTokens", 0}, {"outputTokens", output},
        {"totalTokens", input + output}, {"totalCost", cost}};
}

// A model entry differs from a row's totals: its price is under "cost", not "totalCost", and it
// has no "totalTokens". The normalizer has to add up the four counts itself, which is why an
// output of 5 is later expected as a total of 5.
Json model(std::string name, std::uint64_t output, double cost)
{
    return {{"modelName", std::move(name)}, {"inputTokens", 0}, {"outputTokens", output}, {"cacheCreationTokens", 0},
        {"cacheReadTokens", 0}, {"cost", cost}};
}

// The totals keys lie beside "agent" in the row, not in an object of their own, hence the merge.
// The row's totals and its models are independent here, so a test can let them disagree.
Json agentRow(std::string agent, Json totalsKeys, Json models = Json::array())
{
    Json row = {{"agent", std::move(agent)}, {"modelBreakdowns", std::move(models)}};
    // update overwrites keys of the same name, so totalsKeys must not contain "agent" or
    // "modelBreakdowns".
    row.update(totalsKeys);
    return row;
}

// The day itself carries the agent "all"; the real agents are the rows nested under "agents".
Json day(std::string period, Json agents)
{
    return {{"agent", "all"}, {"period", std::move(period)}, {"agents", std::move(agents)}};
}

// For a session, "period" holds the session's identifier and not a date. The normalizer joins it
// to the agent, so "codex" with "2025/06/01/rollout-a" becomes the id
// "codex:2025/06/01/rollout-a".
Json session(std::string agent, std::string period, Json totalsKeys, Json models = Json::array())
{
    Json value = {{"agent", std::move(agent)}, {"period", std::move(period)}, {"modelBreakdowns", std::move(models)}};
    value.update(totalsKeys);
    return value;
}

// Returns text, not a Json value, because the normalizer parses bytes and also hashes them for the
// fingerprint. Both lists are written even when empty, since a report without "session" is
// rejected.
std::string required(Json days, Json sessions = Json::array())
{
    return Json {{"daily", std::move(days)}, {"session", std::move(sessions)}}.dump();
}

// Builds one agent's optional session report, which ties session ids to folders. The entries are a
// list of pairs and not a map, so an id can occur twice and keeps its place; the tests for
// repeated and conflicting folders depend on that.
std::string sessionReport(std::initializer_list<std::pair<std::string, Json>> entries)
{
    Json sessions = Json::array();
    for (const auto& [id, folder] : entries) {
        Json entry = {{"sessionId", id}};
        entry.update(folder);
        sessions.push_back(entry);
    }
    return Json {{"sessions", sessions}}.dump();
}

// Fixes the version, time zone and clock so that a test states just the inputs it is about. The
// session reports are keyed by agent name, while the codex map goes straight from session
// identifier to folder.
std::expected<LocalUsageReport, CCUsageError> normalize(const std::string& report,
    const std::optional<std::string>& projects = std::nullopt, const Map& sessionReports = {}, const Map& codex = {})
{
    return CCUsageNormalizer::normalize(report, projects, "20.0.24", sessionReports, codex, "Europe/Berlin", now);
}

// Looks a session up by its full "agent:period" id. The report must have a session list, as it is
// dereferenced without a check.
std::optional<std::string> projectOf(const LocalUsageReport& report, std::string_view id)
{
    for (const auto& each : *report.sessions)
        if (each.id() == id)
            return each.project;
    // Without this failure, an absent session would look the same as a session with no project,
    // and the cases that expect nullopt would pass for the wrong reason.
    ADD_FAILURE() << "no session " << id;
    return std::nullopt;
}

} // namespace

TEST(CCUsageNormalizerTests, EmptyReportIsReadyWithEmptyListsAndAFingerprint)
{
    // An empty "totals" object is accepted: none of its keys is required.
    const std::string bytes = R"({"daily": [], "session": [], "totals": {}})";
    const auto report = normalize(bytes);
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->status, "ready");
    EXPECT_FALSE(report->stale);
    EXPECT_EQ(report->error, std::nullopt);
    EXPECT_TRUE(report->daily.empty());
    // The list must be present and empty. A nullopt would compare unequal to the empty vector.
    EXPECT_EQ(report->sessions, std::vector<UsageSession> {});
    const auto& provenance = report->provenance;
    EXPECT_EQ(provenance.engine, "ccusage");
    EXPECT_EQ(provenance.version, "20.0.24");
    EXPECT_EQ(provenance.generatedAt, "2025-06-01T09:30:00Z");
    EXPECT_EQ(provenance.timezone, "Europe/Berlin");
    EXPECT_TRUE(provenance.pricingComplete);
    EXPECT_TRUE(provenance.fallbackModels.empty());
    EXPECT_TRUE(provenance.unpricedModels.empty());
    EXPECT_EQ(provenance.detectedAgents, std::vector<std::string> {});
    // The hash covers the report exactly as passed in, before parsing, so a mere change of
    // whitespace would give another fingerprint.
    EXPECT_EQ(provenance.sourceFingerprint, "sha256:" + sha256Hex(bytes));
    EXPECT_EQ(provenance.window, "all");
    EXPECT_EQ(report->devin, std::nullopt);

    // The same bytes give the same fingerprint whatever else changed.
    const auto again = CCUsageNormalizer::normalize(
        bytes, R"({"projects":{}})", "20.0.24", {}, {{"x", "/y"}}, "UTC", *parseISO8601("2030-01-01T00:00:00Z"));
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->provenance.sourceFingerprint, provenance.sourceFingerprint);
}

// One report exercises sorting, dropped agents, fallback marks and the rule for unpriced models.
// Days are handed over newest first, so the expected order can come only from sorting.
TEST(CCUsageNormalizerTests, DaysAgentsModelsAndPricingSets)
{
    // The cursor row costs -5, yet the report is accepted: cursor rows are dropped before their
    // cost is checked. For a kept agent, a negative cost rejects everything.
    const auto bytes
        = required(Json::array({
                       day("2025-06-02",
                           {agentRow("claude", totals(1, 2, 0.5),
                                {model("opus", 5, 0.5), model("tokens-but-free", 3, 0), model("nothing", 0, 0)}),
                               agentRow("cursor", totals(1, 1, -5))}),
                       day("2025-06-01", {agentRow("cursor", totals(1, 1, 1))}),
                       day("2025-06-01",
                           {agentRow("codex", totals(4, 4, 1),
                               {[] {
                                    // The same fallback model appears twice with the flag set, to
                                    // show that fallbackModels names it once.
                                    auto value = model("gpt-fallback", 1, 1);
                                    value["isFallback"] = true;
                                    return value;
                                }(),
                                   [] {
                                       auto value = model("gpt-fallback", 1, 1);
                                       value["isFallback"] = true;
                                       return value;
                                   }(),
                                   [] {
                                       // A null flag counts as not set, so gpt-5 must stay out of
                                       // fallbackModels.
                                       auto value = model("gpt-5", 1, 1);
                                       value["isFallback"] = nullptr;
                                       return value;
                                   }()})}),
                   }),
            Json::array({session("grok", "g1", totals(0, 1, 0), {model("session-free", 9, 0)})}));

    const auto report = normalize(bytes);
    ASSERT_TRUE(report.has_value());
    ASSERT_EQ(report->daily.size(), 3u);
    // Sorted by period, stable: the two 2025-06-01 days keep the tool's order.
    EXPECT_EQ(report->daily[0].period, "2025-06-01");
    EXPECT_TRUE(report->daily[0].agents.empty()); // a cursor-only day stays, rowless
    EXPECT_EQ(report->daily[1].period, "2025-06-01");
    EXPECT_EQ(report->daily[1].agents.at(0).agent, "codex");
    EXPECT_EQ(report->daily[2].period, "2025-06-02");
    ASSERT_EQ(report->daily[2].agents.size(), 1u);

    const auto& claude = report->daily[2].agents[0];
    // The row's own totals are used, not a sum over its models: the row says 2 output tokens
    // although its models have 5 and 3.
    EXPECT_EQ(claude.totals, (UsageTotals {1, 0, 0, 2, 3, 0.5}));
    ASSERT_EQ(claude.models.size(), 3u);
    // The last two flags are fallback and priced, in that order. Tokens with a cost above zero
    // count as priced unless the tool says otherwise.
    EXPECT_EQ(claude.models[0], (UsageModel {"opus", {0, 0, 0, 5, 5, 0.5}, false, true}));
    // Three tokens at cost 0 mean that no price was known.
    EXPECT_FALSE(claude.models[1].priced);
    EXPECT_TRUE(claude.models[2].priced); // cost 0 and no tokens is priced

    const auto& provenance = report->provenance;
    EXPECT_EQ(provenance.unpricedModels, std::vector<std::string> {"tokens-but-free"});
    EXPECT_FALSE(provenance.pricingComplete);
    EXPECT_EQ(provenance.fallbackModels, std::vector<std::string> {"gpt-fallback"});
    // Agents are gathered from days and sessions alike and sorted by name. Grok occurs in a
    // session alone, and cursor is absent because its rows are dropped.
    EXPECT_EQ(provenance.detectedAgents, (std::vector<std::string> {"claude", "codex", "grok"}));
    EXPECT_EQ(report->sessions->at(0).models.at(0).priced, false); // but the set ignores sessions
}

TEST(CCUsageNormalizerTests, AModelTheToolMarksAsMissingPricingIsUnpricedWhateverItsCost)
{
    // The cost passed in is above zero in each use, so the rule of "tokens but no cost" would call
    // these models priced. A result of unpriced can therefore come only from the mark.
    const auto flagged = [](std::string name, double cost, Json missingPricing) {
        auto value = model(std::move(name), 5, cost);
        value["missingPricing"] = std::move(missingPricing);
        return value;
    };
    // Covers the three accepted forms of the mark: true, false and null, where null means the same
    // as no mark.
    const auto bytes = required(Json::array({day("2025-06-01",
                                    {agentRow("claude", totals(0, 20, 1.25),
                                        {flagged("partly-priced", 0.25, true), flagged("priced", 0.5, false),
                                            flagged("unflagged", 0.5, nullptr)})})}),
        Json::array({session("claude", "s1", totals(0, 5, 0.1), {flagged("session-partly", 0.1, true)})}));

    const auto report = normalize(bytes);
    ASSERT_TRUE(report.has_value());
    const auto& models = report->daily.at(0).agents.at(0).models;
    ASSERT_EQ(models.size(), 3u);
    EXPECT_EQ(models[0], (UsageModel {"partly-priced", {0, 0, 0, 5, 5, 0.25}, false, false}));
    EXPECT_TRUE(models[1].priced);
    EXPECT_TRUE(models[2].priced);
    // One unpriced model in a day is enough to make pricingComplete false, even though its cost of
    // 0.25 still stands in the row.
    EXPECT_EQ(report->provenance.unpricedModels, std::vector<std::string> {"partly-priced"});
    EXPECT_FALSE(report->provenance.pricingComplete);
    // A session's model carries the mark too, but only day rows feed the report's set.
    EXPECT_FALSE(report->sessions->at(0).models.at(0).priced);

    // The mark is a flag; anything else is not the tool's JSON.
    const auto wrongType = required(
        Json::array({day("2025-06-01", {agentRow("claude", totals(0, 5, 0.25), {flagged("x", 0.25, "yes")})})}),
        Json::array());
    // The string "yes" is not read as true; it fails the whole report instead of just this model.
    EXPECT_EQ(normalize(wrongType), std::unexpected(CCUsageError::invalidOutput));
}

TEST(CCUsageNormalizerTests, AModelTheToolListsAsUnpricedInItsTotalsIsUnpricedWithoutARowMark)
{
    // The tool's totals name every model it had no price for; the rows carry no mark here.
    const auto report = [](Json totalsObject) {
        // ordered_json writes keys in the order they were inserted, so "totals" really does come
        // first in the text. The list of names is thus met before the models it applies to.
        Json value;
        value["totals"] = std::move(totalsObject); // before the days: the order of keys does not matter
        value["daily"] = Json::array({day("2025-06-01",
            {agentRow("claude", totals(0, 10, 1), {model("listed", 5, 0.5), model("priced", 5, 0.5)}),
                agentRow("cursor", totals(0, 5, 1), {model("cursor-listed", 5, 1)})})});
        value["session"] = Json::array({session("claude", "s1", totals(0, 10, 1),
            {model("listed", 5, 0.5), model("session-only", 5, 0.5), model("priced", 5, 0.5)})});
        return value.dump();
    };
    // The three names cover three situations: a model in a kept day row, one in a dropped cursor
    // row and one found in a session alone.
    const Json listed = {{"totalCost", 2}, {"unpricedModels", {"listed", "cursor-listed", "session-only"}}};
    const auto read = normalize(report(listed));
    ASSERT_TRUE(read.has_value());
    const auto& models = read->daily.at(0).agents.at(0).models;
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models[0], (UsageModel {"listed", {0, 0, 0, 5, 5, 0.5}, false, false}));
    EXPECT_TRUE(models[1].priced);
    // Only models of the kept day rows enter the report's set; a dropped agent's do not.
    EXPECT_EQ(read->provenance.unpricedModels, std::vector<std::string> {"listed"});
    EXPECT_FALSE(read->provenance.pricingComplete);
    const auto& sessionModels = read->sessions->at(0).models;
    ASSERT_EQ(sessionModels.size(), 3u);
    EXPECT_FALSE(sessionModels[0].priced);
    // The list reaches session models as well, including one that occurs in no day row.
    EXPECT_FALSE(sessionModels[1].priced);
    EXPECT_TRUE(sessionModels[2].priced);

    // Nothing listed, or nothing said: the rows decide alone.
    for (const Json& quiet :
        {Json(nullptr), Json::object(), Json {{"unpricedModels", nullptr}}, Json {{"unpricedModels", Json::array()}}}) {
        // All models here have a cost above zero and no mark, so with nothing listed they must
        // come out as priced.
        const auto plain = normalize(report(quiet));
        ASSERT_TRUE(plain.has_value()) << quiet.dump();
        EXPECT_TRUE(plain->provenance.pricingComplete) << quiet.dump();
        EXPECT_TRUE(plain->daily.at(0).agents.at(0).models.at(0).priced) << quiet.dump();
    }
    // A list of anything but names, or totals that are no object, is not the tool's JSON.
    for (const Json& wrong : {Json("x"), Json {{"unpricedModels", "listed"}}, Json {{"unpricedModels", {1}}}})
        EXPECT_EQ(normalize(report(wrong)), std::unexpected(CCUsageError::invalidOutput)) << wrong.dump();
}

TEST(CCUsageNormalizerTests, SessionsTakeMetadataAndProjects)
{
    // The identifier contains slashes and has to match the key in the codex map character for
    // character.
    Json codex = session("codex", "2025/06/01/rollout-a", totals(1, 1, 0.1), {model("gpt-5", 1, 0.1)});
    codex["metadata"] = {{"lastActivity", "2025-06-01T10:00:02.000Z"}, {"reasoningOutputTokens", 3}};
    Json plain = session("claude", "s1", totals(1, 1, 0.1));
    // The cost of -1 would reject the report for a kept agent; since opencode is left out, it does
    // no harm.
    Json other = session("opencode", "o1", totals(1, 1, -1)); // left out, bad cost and all
    Json nullMeta = session("claude", "s2", totals(1, 1, 0.1));
    // Null metadata must read like absent metadata: no last activity and zero reasoning tokens.
    nullMeta["metadata"] = nullptr;
    const auto bytes = required(Json::array(), Json::array({codex, plain, other, nullMeta}));

    // "s1" is also a key of the codex map, with a different folder. The claude session must still
    // get its folder from the claude report, so the lookup depends on the agent and not on the
    // identifier alone.
    const auto report = normalize(bytes, std::nullopt,
        {{"claude", sessionReport({{"s1", {{"projectPath", "-home-me-app"}}}, {"s2", {{"directory", "/a"}}}})}},
        {{"2025/06/01/rollout-a", "/home/me/app"}, {"s1", "/codex-map-is-for-codex-only"}});
    ASSERT_TRUE(report.has_value());
    ASSERT_EQ(report->sessions->size(), 3u);
    const auto& first = report->sessions->at(0);
    EXPECT_EQ(first.id(), "codex:2025/06/01/rollout-a");
    EXPECT_EQ(first.project, "/home/me/app");
    EXPECT_EQ(first.reasoningOutputTokens, 3u);
    // The time is passed on as written, with its ".000", unlike generatedAt, which has no
    // fraction.
    EXPECT_EQ(first.lastActivity, "2025-06-01T10:00:02.000Z");
    EXPECT_EQ(first.totals, (UsageTotals {1, 0, 0, 1, 2, 0.1}));
    // The model gave no total, so this 1 is computed from its counts.
    EXPECT_EQ(first.models.at(0).totals.totalTokens, 1u);
    const auto& second = report->sessions->at(1);
    EXPECT_EQ(second.project, "-home-me-app");
    EXPECT_EQ(second.reasoningOutputTokens, 0u);
    EXPECT_EQ(second.lastActivity, std::nullopt);
    EXPECT_EQ(report->sessions->at(2).project, "/a");
    EXPECT_EQ(report->provenance.detectedAgents, (std::vector<std::string> {"claude", "codex"}));
}

// Checks which folder values become a session's project. The same folder report is given to claude
// and grok, so a difference between their results shows a rule that depends on the agent.
TEST(CCUsageNormalizerTests, SessionFolderRules)
{
    Json sessions = Json::array();
    for (const char* id : {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"})
        for (const char* agent : {"claude", "grok"})
            sessions.push_back(session(agent, id, totals(0, 0, 0)));
    const auto bytes = required(Json::array(), sessions);
    // "directory" wins over "projectPath" whenever it is not null, even if it is then refused: "b"
    // has a relative directory and gets no project, while "c" has a null one and falls back to
    // "/c". The value for "i" is a slash plus 4096 letters, 4097 bytes in all, and too long. The
    // entry with an empty id must not spoil the others.
    const auto folders = sessionReport({
        {"a", {{"directory", "/a"}, {"projectPath", "/ignored"}}},
        {"b", {{"directory", "relative"}, {"projectPath", "/not-a-fallback"}}},
        {"c", {{"directory", nullptr}, {"projectPath", "/c"}}}, {"d", {{"projectPath", "-Users-me-app"}}},
        {"e", {{"projectPath", "-Users-me app"}}}, {"f", {{"projectPath", "-"}}}, {"g", {{"projectPath", "/"}}},
        {"h", {{"projectPath", "/g\nh"}}}, {"i", {{"projectPath", "/" + std::string(4096, 'i')}}},
        {"", {{"projectPath", "/empty-id"}}}, {"j", {{"projectPath", "-Üsers-mé_1.x"}}},
        {"a", {{"directory", "/a"}}}, // the same folder again is harmless
    });
    const auto report = normalize(bytes, std::nullopt, {{"claude", folders}, {"grok", folders}});
    ASSERT_TRUE(report.has_value());

    struct Case {
        const char* id;
        std::optional<std::string> claude;
        std::optional<std::string> grok;
    };
    // Names that start with a dash, as in "d" and "j", are accepted for claude but not for grok.
    // They may hold letters beyond ASCII, digits, dots and underscores, but no space ("e"), and a
    // dash alone is refused ("f"). A bare "/" and a path with a line break fail for both agents.
    for (const auto& [id, claude, grok] : {
             Case {"a", "/a", "/a"},
             Case {"b", std::nullopt, std::nullopt},
             Case {"c", "/c", "/c"},
             Case {"d", "-Users-me-app", std::nullopt},
             Case {"e", std::nullopt, std::nullopt},
             Case {"f", std::nullopt, std::nullopt},
             Case {"g", std::nullopt, std::nullopt},
             Case {"h", std::nullopt, std::nullopt},
             Case {"i", std::nullopt, std::nullopt},
             Case {"j", "-Üsers-mé_1.x", std::nullopt},
         }) {
        EXPECT_EQ(projectOf(*report, std::string("claude:") + id), claude) << id;
        EXPECT_EQ(projectOf(*report, std::string("grok:") + id), grok) << id;
    }

    // One session with two folders costs that agent its whole map; a malformed report too.
    const auto conflicting
        = sessionReport({{"a", {{"directory", "/a"}}}, {"b", {{"directory", "/b"}}}, {"a", {{"directory", "/other"}}}});
    // The damage stays with the agent whose report is bad, and the usage itself is still returned.
    const auto lost = normalize(bytes, std::nullopt,
        {{"claude", conflicting}, {"grok", R"({"sessions":[{"directory":"/no-id"}]})"}, {"codex", folders}});
    ASSERT_TRUE(lost.has_value());
    EXPECT_EQ(projectOf(*lost, "claude:a"), std::nullopt);
    // "b" had a single, valid folder. It is lost because the conflict over "a" discards the
    // agent's whole map, not just the disputed entry.
    EXPECT_EQ(projectOf(*lost, "claude:b"), std::nullopt);
    EXPECT_EQ(projectOf(*lost, "grok:a"), std::nullopt);
}

// Project figures are a breakdown of the claude row of the same day, so together they must not
// exceed it. The check runs day by day, on the sum over all projects.
TEST(CCUsageNormalizerTests, ProjectDaysAttachOnlyWhenTheyFitTheClaudeRow)
{
    const auto bytes = required(Json::array({
        day("2025-06-01", {agentRow("claude", totals(10, 10, 1.0))}),
        day("2025-06-02", {agentRow("claude", totals(10, 10, 1.0))}),
        day("2025-06-03", {agentRow("claude", totals(10, 10, 1.0))}),
        day("2025-06-04", {agentRow("codex", totals(10, 10, 1.0))}),
    }));
    const auto projectDay = [](std::string date, std::uint64_t input, std::uint64_t output, double cost) {
        Json value = totals(input, output, cost);
        value["date"] = std::move(date);
        return value;
    };
    // On 2025-06-01 the two projects add up to 10 input, 10 output and 1.0 cost, exactly the
    // claude row. On 2025-06-02 the output is 6 + 5 = 11 against 10, so both projects are left out
    // for that day. The entry for 2025-06-09 has no matching day and must neither create one nor
    // disturb the rest.
    const Json projects = {{"projects",
        {{"-home-me-app",
             {projectDay("2025-06-01", 5, 5, 0.5), projectDay("2025-06-02", 5, 6, 0.5),
                 projectDay("2025-06-03", 10, 10, 1.0000005), projectDay("2025-06-04", 1, 1, 0),
                 projectDay("2025-06-09", 1, 1, 0)}},
            {"/home/me/other", {projectDay("2025-06-01", 5, 5, 0.5), projectDay("2025-06-02", 5, 5, 0.5)}}}}};

    const auto report = normalize(bytes, projects.dump());
    ASSERT_TRUE(report.has_value());
    const auto& days = report->daily;
    ASSERT_TRUE(days[0].projects.has_value());
    EXPECT_EQ(days[0].projects->size(), 2u);
    EXPECT_EQ(days[0].projects->at(0).agent, "claude");
    EXPECT_EQ(days[1].projects, std::nullopt); // one output token over the Claude row
    // Costs are floating-point sums, so the comparison allows a small excess; token counts get no
    // such allowance.
    ASSERT_TRUE(days[2].projects.has_value()); // a cost 0.0000005 over still fits
    EXPECT_EQ(days[2].projects->at(0).project, "-home-me-app");
    EXPECT_EQ(days[3].projects, std::nullopt); // no Claude row that day

    // Any bad name, date or cost leaves every day without projects.
    for (const auto& bad : {
             Json {{"projects", {{" \t", {projectDay("2025-06-01", 1, 1, 0)}}}}},
             Json {{"projects", {{"/a\u0007", {projectDay("2025-06-01", 1, 1, 0)}}}}},
             Json {{"projects", {{std::string(4097, 'x'), {projectDay("2025-06-01", 1, 1, 0)}}}}},
             Json {{"projects", {{"/a", {projectDay("2025-6-01", 1, 1, 0)}}}}},
             Json {{"projects", {{"/a", {projectDay("2025-06-01", 1, 1, -0.5)}}}}},
             Json {{"projects", {{"/a", {projectDay("2025-06-01", 1, 1, 0), projectDay("2025-06-01", 1, 1, 0)}}}}},
             Json {{"projects", {{"/a", {{{"date", "2025-06-01"}}}}}}},
             Json {{"other", Json::object()}},
         }) {
        // The bad inputs also include a date given twice in one project, an entry without totals
        // and a report without "projects". The required report is intact each time, so the call
        // must succeed.
        const auto without = normalize(bytes, bad.dump());
        ASSERT_TRUE(without.has_value()) << bad.dump();
        for (const auto& each : without->daily)
            EXPECT_EQ(each.projects, std::nullopt) << bad.dump();
    }
    // Text cut off in the middle is treated like a report with bad content: no projects, and no
    // error.
    const auto broken = normalize(bytes, std::string("{\"projects\":"));
    ASSERT_TRUE(broken.has_value());
    EXPECT_EQ(broken->daily[0].projects, std::nullopt);
}

// Each case damages one thing in an otherwise acceptable report and expects invalidOutput. There
// is no partial result, so callers do not get a report with rows silently left out because of a
// defect.
TEST(CCUsageNormalizerTests, DefectsOfTheRequiredReportRejectItWhole)
{
    const auto good = day("2025-06-01", {agentRow("claude", totals(1, 1, 1), {model("opus", 1, 1)})});
    // The output count is already the largest 64-bit value, so adding one input token would wrap
    // the computed total to 0. The sum has to be checked for overflow.
    Json overflowing = model("big", std::numeric_limits<std::uint64_t>::max(), 1);
    overflowing["inputTokens"] = 1;
    Json floatTokens = totals(1, 1, 1);
    // This is dumped as 1.0. Token counts must be written as integers, even where the fraction is
    // zero.
    floatTokens["inputTokens"] = 1.0;
    Json missingKey = totals(1, 1, 1);
    missingKey.erase("totalTokens");
    Json nullKey = totals(1, 1, 1);
    nullKey["totalCost"] = nullptr;
    Json negative = totals(1, 1, 1);
    negative["inputTokens"] = -1;
    const auto negativeTokens = required({day("2025-06-01", {agentRow("claude", negative)})});
    Json withoutPeriod = session("codex", "x", totals(1, 1, 1));
    withoutPeriod.erase("period");

    struct Case {
        const char* why;
        std::string bytes;
    };
    // The cursor case shows how far dropping goes: a row of a dropped agent may have a bad cost,
    // but it must still contain every totals key. Content after the closing brace is refused as
    // well, so parsing must reach the end of the bytes.
    for (const auto& [why, bytes] : {
             Case {"not JSON", "daily"},
             Case {"empty", ""},
             Case {"trailing content", required(Json::array()) + " []"},
             Case {"no session list", Json {{"daily", Json::array()}}.dump()},
             Case {"a list at the top", "[]"},
             Case {"bad month", required({day("2025-13-01", Json::array())})},
             Case {"nine characters", required({day("2025-1-05", Json::array())})},
             Case {"negative row cost", required({day("2025-06-01", {agentRow("grok", totals(1, 1, -0.01))})})},
             Case {"empty model name",
                 required({day("2025-06-01", {agentRow("claude", totals(1, 1, 1), {model("", 1, 1)})})})},
             Case {"negative model cost",
                 required({day("2025-06-01", {agentRow("claude", totals(1, 1, 1), {model("m", 1, -1)})})})},
             Case {"model token overflow",
                 required({day("2025-06-01", {agentRow("claude", totals(1, 1, 1), {overflowing})})})},
             Case {"tokens written as a fraction", required({day("2025-06-01", {agentRow("claude", floatTokens)})})},
             Case {"missing totals key", required({day("2025-06-01", {agentRow("cursor", missingKey)})})},
             Case {"null cost", required({day("2025-06-01", {agentRow("claude", nullKey)})})},
             Case {"negative tokens", negativeTokens},
             Case {"negative session cost", required(Json::array(), {session("codex", "x", totals(1, 1, -1))})},
             Case {"session without period", required(Json::array(), {withoutPeriod})},
         }) {
        EXPECT_EQ(normalize(bytes), std::unexpected(CCUsageError::invalidOutput)) << why;
    }
    // The undamaged day passes, which shows that the cases above fail because of their defects and
    // not because of the common frame.
    EXPECT_TRUE(normalize(required({good})).has_value());
    EXPECT_TRUE(normalize(required({day("2024-02-29", Json::array())})).has_value());
}

TEST(CCUsageNormalizerTests, ValidDays)
{
    // A day needs four, two and two digits with dashes between them, and must exist in the
    // calendar: 2024 has a 29 February, 2025 does not, and June ends at 30. "2025-01-5 " and
    // "+025-06-01" are ten characters long, so a check of the length alone would let them through.
    // Year 0000 is refused.
    for (const auto& [text, valid] : std::initializer_list<std::pair<const char*, bool>> {{"2025-06-01", true},
             {"2024-02-29", true}, {"2025-02-29", false}, {"2025-13-01", false}, {"2025-1-05", false},
             {"2025-01-5 ", false}, {"2025/01/05", false}, {"0000-01-01", false}, {"2025-06-31", false},
             {"2025-06-00", false}, {"", false}, {"+025-06-01", false}})
        EXPECT_EQ(CCUsageNormalizer::validDay(text), valid) << text;
}
