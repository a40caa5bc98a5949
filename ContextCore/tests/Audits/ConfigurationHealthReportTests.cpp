/*
 * Checks the report value on hand-made issues and rows, without touching the file system. A report
 * is built by make from issues, scanned paths, a time and optional rows, and can then be narrowed
 * to one agent, counted and compared. The tests also fix the texts that the enums convert from and
 * the order in which issues are sorted.
 */
#include "ContextCore/Audits/ConfigurationHealthReport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace ContextCore;
using Status = ConfigurationFileCheck::Status;
using Severity = ConfigurationIssueSeverity;

namespace {

// Just the fields that the tests tell apart are parameters; the others are constants, so two
// issues differ only where a test means them to.
ConfigurationHealthIssue issue(
    std::string id, Severity severity, std::int64_t line, AgentRuntime runtime = AgentRuntime::codex)
{
    return {std::move(id), severity, runtime, "title", "detail", "/p", line, "fix"};
}

std::vector<std::string> ids(const std::vector<ConfigurationHealthIssue>& issues)
{
    std::vector<std::string> result;
    for (const auto& item : issues)
        result.push_back(item.id);
    return result;
}

// A fixed time makes equality and the generatedAt checks independent of the clock.
const auto someTime = ConfigurationHealthReport::Clock::time_point(std::chrono::seconds(1'700'000'000));

} // namespace

// An empty row list means that none were given, so a row is made for each scanned path. Such rows
// carry the Codex runtime and a general detail text.
TEST(ConfigurationHealthReport, RowsDerivedFromScannedFilesOnlyWhenNoneAreGiven)
{
    const auto derived = ConfigurationHealthReport::make({}, {"/a", "/b"}, someTime);
    ASSERT_EQ(derived.files.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(derived.files[i].runtime, AgentRuntime::codex);
        EXPECT_EQ(derived.files[i].status, Status::checked);
        EXPECT_EQ(derived.files[i].detail, "Structural checks");
    }
    // The identifier joins the runtime's display name and the path without a separator; the slash
    // comes from the path.
    EXPECT_EQ(derived.files[0].id(), "Codex/a");
    EXPECT_EQ(derived.files[1].id(), "Codex/b");

    EXPECT_TRUE(ConfigurationHealthReport::make({}, {}, someTime).files.empty());

    const ConfigurationFileCheck row {AgentRuntime::claude, "/c", Status::unverified, "Not read."};
    const auto given = ConfigurationHealthReport::make({}, {"/a", "/b"}, someTime, {row});
    // The given row wins although its path is not among the scanned ones, and the scanned paths
    // are kept as passed. The two lists are not reconciled.
    EXPECT_EQ(given.files, std::vector {row});
    EXPECT_EQ(given.scannedFiles, (std::vector<std::string> {"/a", "/b"}));
}

TEST(ConfigurationHealthReport, ForAgentKeepsOneAgentsIssuesRowsAndCheckedPaths)
{
    // Claude has two checked rows and one missing row, with a Codex row between them, so both
    // filtering and order can be observed.
    const std::vector<ConfigurationFileCheck> rows {
        {AgentRuntime::claude, "/one", Status::checked, "x"},
        {AgentRuntime::codex, "/two", Status::checked, "x"},
        {AgentRuntime::claude, "/three", Status::missing, "x"},
        {AgentRuntime::claude, "/four", Status::checked, "x"},
    };
    const auto report = ConfigurationHealthReport::make(
        {issue("c1", Severity::error, 1, AgentRuntime::claude), issue("x", Severity::error, 1),
            issue("c2", Severity::warning, 2, AgentRuntime::claude)},
        {"/one", "/two", "/four"}, someTime, rows);

    const auto claude = report.forAgent(AgentRuntime::claude);
    EXPECT_EQ(ids(claude.issues), (std::vector<std::string> {"c1", "c2"}));
    EXPECT_EQ(claude.files, (std::vector {rows[0], rows[2], rows[3]}));
    // Scanned paths carry no runtime of their own, so they are matched through the rows: /two
    // belongs to Codex and drops out, and /three is missing and was never listed.
    EXPECT_EQ(claude.scannedFiles, (std::vector<std::string> {"/one", "/four"}));
    EXPECT_EQ(claude.generatedAt, someTime);

    const auto grok = report.forAgent(AgentRuntime::grok);
    EXPECT_TRUE(grok.issues.empty());
    EXPECT_TRUE(grok.files.empty());
    EXPECT_TRUE(grok.scannedFiles.empty());
    // An agent without any data still gets a report with the original time, not the shared empty
    // report.
    EXPECT_EQ(grok.generatedAt, someTime);

    // Rows derived from scanned paths are all Codex rows.
    const auto derived = ConfigurationHealthReport::make({issue("x", Severity::error, 1)}, {"/a"}, someTime);
    // A scanned path with only a derived Codex row is therefore invisible to the other agents.
    const auto none = derived.forAgent(AgentRuntime::claude);
    EXPECT_TRUE(none.issues.empty() && none.files.empty() && none.scannedFiles.empty());
}

TEST(ConfigurationHealthReport, CountsEmptyAndEquality)
{
    const auto report = ConfigurationHealthReport::make(
        {issue("a", Severity::error, 1), issue("b", Severity::warning, 1), issue("c", Severity::error, 2)}, {},
        someTime);
    EXPECT_EQ(report.errorCount(), 2);
    EXPECT_EQ(report.warningCount(), 1);

    const auto& first = ConfigurationHealthReport::empty();
    // Lets the clock move on between the two calls. If empty() stamped its result with the current
    // time, the comparison below would fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(first, ConfigurationHealthReport::empty());
    EXPECT_EQ(first.errorCount(), 0);
    EXPECT_EQ(first.warningCount(), 0);
    EXPECT_TRUE(first.files.empty() && first.scannedFiles.empty() && first.issues.empty());

    auto later = report;
    // The time takes part in equality, down to a single nanosecond.
    later.generatedAt += std::chrono::nanoseconds(1);
    EXPECT_NE(report, later);

    const ConfigurationFileCheck row {AgentRuntime::grok, "/g", Status::checked, "one"};
    auto same = row;
    same.detail = "other";
    // The identifier depends on runtime and path, so a row keeps it when its detail changes, while
    // equality compares the detail too.
    EXPECT_EQ(row.id(), same.id());
    EXPECT_NE(row, same);
}

// Matching is case sensitive and uses the display text, not the enumerator name: missing is
// written as "Not present", and "Missing" is rejected with nullopt.
TEST(ConfigurationHealthReport, RawValuesAreExact)
{
    EXPECT_EQ(fromString<Severity>("Warning"), Severity::warning);
    EXPECT_EQ(fromString<Severity>("Error"), Severity::error);
    EXPECT_EQ(fromString<Severity>("warning"), std::nullopt);
    EXPECT_EQ(fromString<Status>("Checked"), Status::checked);
    EXPECT_EQ(fromString<Status>("Not present"), Status::missing);
    EXPECT_EQ(fromString<Status>("Not checked"), Status::unverified);
    EXPECT_EQ(fromString<Status>("Missing"), std::nullopt);
}

TEST(ConfigurationHealthReport, SeverityThenLineOrderIsStable)
{
    std::vector<ConfigurationHealthIssue> issues {issue("1st", Severity::warning, 3), issue("2nd", Severity::error, 9),
        issue("3rd", Severity::warning, 1), issue("4th", Severity::error, 9)};
    sortBySeverityThenLine(issues);
    EXPECT_EQ(ids(issues), (std::vector<std::string> {"2nd", "4th", "3rd", "1st"}));
}
