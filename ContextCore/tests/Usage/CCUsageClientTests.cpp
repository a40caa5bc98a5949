/*
 * Runs CCUsageClient against the real ccusage executable and against shell scripts in its place,
 * and checks the reports and errors that loadUsage returns. A test lays out logs in a FakeHome and
 * describes the machine with hostFor: environment, lookup folders, time zone and the scratch
 * folder for private configurations, which must be empty again after a load. The client asks for
 * the version before it runs any report, so the scripts answer --version first and misbehave
 * afterwards. handReport and handFingerprint run the same report without the client, as an
 * independent reference. Process checks read /proc, so they need Linux.
 */
#include "ContextCore/Usage/CCUsageClient.h"

#include "ContextCore/Support/Sha256.h"
#include "ContextCore/tests/TestSupport/FakeHome.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <sched.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <thread>

namespace ContextCore {

// Failures print as their sentences.
void PrintTo(CCUsageError error, std::ostream* stream)
{
    *stream << errorDescription(error);
}

} // namespace ContextCore

using namespace ContextCore;
using namespace std::chrono_literals;
using Testing::FakeHome;
namespace fs = std::filesystem;
using FakeScript = FakeHome::ScriptMode;

namespace {

// The folder comes from a macro that the build has to define; the tool must already be there when
// the tests run.
const fs::path realTool = fs::path(FERROWIND_HELPERS_DIR) / "ccusage";

// The reports a fake tool gives when it only has to get past the version check.
constexpr std::string_view fakeTool = R"sh(case "$1" in
  --version) echo "ccusage 20.0.24" ;;
  *) printf '%s' '{"daily":[],"session":[]}' ;;
esac)sh";

// A load's view of the machine: the fixture home, the tool where the test puts it, Berlin time and
// a scratch parent for the private configuration folders.
CCUsageHost hostFor(const FakeHome& home)
{
    // Nothing is taken from the environment of the test process, so settings of the person running
    // the tests cannot change a result.
    CCUsageHost host;
    host.home = home.path();
    // The order matters: a tool in Helpers is preferred to one in .local/bin.
    host.lookupFolders = {home / "Helpers", home / ".local/bin"};
    host.environment = {{"HOME", home.path().string()}, {"PATH", "/usr/bin:/bin"}, {"LC_ALL", "C.UTF-8"}};
    host.zoneSources = {"Europe/Berlin", std::nullopt};
    // Created up front, since isEmptyFolder is false for a folder that does not exist.
    host.temporaryParent = home.mkdir("scratch");
    return host;
}

// A bound that ignores the logs: every run gets `bytes`, as before the bound grew with them.
CCUsageMemoryBound fixedBound(std::size_t bytes)
{
    // With both growth terms at zero only the base is left, and a zero physicalMemory sets no cap
    // of its own.
    return {.base = bytes, .perProcessor = 0, .bytesPerLogByte = 0, .physicalMemory = 0};
}

// About `bytes` of Claude transcripts and Codex rollouts in files of 8 MB, in the shapes the tool
// reads (prompts, answers with their usage, tool output), each request with its own identifiers.
void writeLogVolume(const FakeHome& home, std::size_t bytes)
{
    // A constant seed gives the same logs on every run, so whether a memory bound is passed does
    // not vary with the data.
    std::uint64_t seed = 1;
    const auto next = [&seed](std::size_t from, std::size_t to) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        // Takes the higher bits, since the low ones of such a generator repeat quickly. Both ends
        // are included: next(40, 1400) is 40 plus a remainder from 0 to 1360.
        return from + static_cast<std::size_t>((seed >> 33) % (to - from + 1));
    };
    std::size_t written = 0;
    // Even files are Claude transcripts and odd ones Codex rollouts. A file ends with the line
    // that reaches its target, so the total is slightly over: 96,000,000 bytes become 12 files,
    // six of each kind.
    for (int file = 0; written < bytes; ++file) {
        const bool claude = file % 2 == 0;
        // Stays between 1 and 28, a valid day of the month whatever the number of files.
        const int day = 1 + file % 28;
        const std::size_t target = std::min<std::size_t>(8'000'000, bytes - written);
        std::string content;
        // Running totals for one Codex file. Its token counts are cumulative, so these only grow
        // and start again at zero with the next file.
        std::uint64_t input = 0;
        std::uint64_t output = 0;
        // A rollout names its session and model once at the top, before any usage; a Claude line
        // carries both itself.
        if (!claude)
            content += fmt::format(R"({{"timestamp":"2026-11-{:02}T00:00:00.000Z","type":"session_meta",)"
                                   R"("payload":{{"id":"c{}","cwd":"/home/user/app"}}}})"
                                   "\n"
                                   R"({{"timestamp":"2026-11-{:02}T00:00:01.000Z","type":"turn_context",)"
                                   R"("payload":{{"model":"gpt-5","cwd":"/home/user/app"}}}})"
                                   "\n",
                day, file, day);
        for (int line = 1; content.size() < target; ++line) {
            const int second = (line * 4) % 86'400;
            const auto stamp = fmt::format(
                "2026-11-{:02}T{:02}:{:02}:{:02}.000Z", day, second / 3600, second / 60 % 60, second % 60);
            const std::string text(next(40, 1400), claude ? 'x' : 'o');
            // Claude files alternate, with an answer on each odd line and a prompt on each even
            // one.
            if (claude && line % 2 == 0)
                content += fmt::format(R"({{"type":"user","timestamp":"{}","sessionId":"s{}","cwd":"/home/user/app",)"
                                       R"("message":{{"role":"user","content":"{}"}}}})"
                                       "\n",
                    stamp, file, text);
            else if (claude)
                content += fmt::format(
                    R"({{"type":"assistant","timestamp":"{}","sessionId":"s{}","cwd":"/home/user/app",)"
                    R"("requestId":"req_{}_{}","message":{{"id":"msg_{}_{}","model":"claude-sonnet-4-20250514",)"
                    R"("usage":{{"input_tokens":{},"output_tokens":{},"cache_creation_input_tokens":0,)"
                    R"("cache_read_input_tokens":0}},"content":[{{"type":"text","text":"{}"}}]}}}})"
                    "\n",
                    stamp, file, file, line, file, line, next(100, 5000), next(10, 900), text);
            else if (line % 4 == 3) {
                // Every fourth Codex line (3, 7, 11 and so on) reports usage, and the lines
                // between are tool output.
                input += next(100, 5000);
                output += next(10, 900);
                content += fmt::format(R"({{"timestamp":"{}","type":"event_msg","payload":{{"type":"token_count",)"
                                       R"("info":{{"total_token_usage":{{"input_tokens":{},"cached_input_tokens":0,)"
                                       R"("output_tokens":{},"reasoning_output_tokens":0,"total_tokens":{}}}}}}}}})"
                                       "\n",
                    stamp, input, output, input + output);
            } else
                content += fmt::format(R"({{"timestamp":"{}","type":"response_item","payload":{{"type":)"
                                       R"("function_call_output","call_id":"k{}","output":"{}"}}}})"
                                       "\n",
                    stamp, line, text);
        }
        // The file number in hexadecimal keeps the names apart, even where two files share a
        // project folder or a day.
        home.write(claude ? fmt::format(".claude/projects/-home-user-app{}/{:08x}.jsonl", file % 7, file)
                          : fmt::format(".codex/sessions/2026/11/{:02}/rollout-2026-11-{:02}T10-00-00-{:08x}.jsonl",
                              day, day, file),
            content);
        // Counts what was really written and not the target, so the overshoot of one file shortens
        // the last.
        written += content.size();
    }
}

// Holds the calling thread, and so every tool it starts, to two of the processors it may use; false
// when it may use fewer. The old set comes back at the end.
class TwoProcessors {
public:
    TwoProcessors()
    {
        CPU_ZERO(&saved_);
        // Also taken when the call itself fails, as it does where the kernel's mask is wider than
        // cpu_set_t. The thread's set is then untouched and pinned_ stays false.
        if (::sched_getaffinity(0, sizeof saved_, &saved_) != 0 || CPU_COUNT(&saved_) < 2)
            return;
        cpu_set_t two;
        CPU_ZERO(&two);
        int taken = 0;
        // Picks the two lowest processors that are allowed and not simply 0 and 1, which a
        // container may have ruled out.
        for (std::size_t cpu = 0; cpu < std::size_t {CPU_SETSIZE} && taken < 2; ++cpu)
            if (CPU_ISSET(cpu, &saved_)) {
                CPU_SET(cpu, &two);
                ++taken;
            }
        pinned_ = ::sched_setaffinity(0, sizeof two, &two) == 0;
    }
    ~TwoProcessors()
    {
        // Restores only what the constructor changed; without a successful change there is nothing
        // to put back.
        if (pinned_)
            ::sched_setaffinity(0, sizeof saved_, &saved_);
    }
    // A copy would put the saved set back a second time, possibly while the original is still in
    // use.
    TwoProcessors(const TwoProcessors&) = delete;
    TwoProcessors& operator=(const TwoProcessors&) = delete;
    // Has to be checked before relying on the two processors, since the constructor reports
    // failure in no other way.
    explicit operator bool() const { return pinned_; }

private:
    cpu_set_t saved_;
    bool pinned_ = false;
};

bool isEmptyFolder(const fs::path& folder)
{
    // The folder test comes first because the iterator throws on a missing folder; this way a
    // missing folder is a plain false. A default iterator is the end, so equality means no
    // entries.
    return fs::is_directory(folder) && fs::directory_iterator(folder) == fs::directory_iterator();
}

// True while a process with this id exists and is not a zombie.
bool isRunning(int pid)
{
    // The file disappears with its process, so a line that cannot be read means that the process
    // is gone.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    // The program name stands in parentheses and may itself hold spaces or a ')', so the last one
    // is searched for. The state letter is two characters on: in "42 (sh) S 1" the bracket is at 6
    // and the S at 8.
    const auto close = line.rfind(')');
    // A killed process keeps its entry as a zombie until its parent collects it, and that counts
    // as ended here.
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

// A killed process may take a moment to be scheduled and die; a survivor is still there after seconds.
bool endsSoon(int pid)
{
    // Uses the steady clock, so a change of the system time cannot shorten or stretch the wait.
    const auto giveUp = std::chrono::steady_clock::now() + 5s;
    while (isRunning(pid) && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(10ms);
    // Asked once more after the loop, because the loop also ends when the time runs out.
    return !isRunning(pid);
}

int readPid(const fs::path& file)
{
    // A missing or empty file gives 0, which is no valid process id.
    std::ifstream in(file);
    int pid = 0;
    in >> pid;
    return pid;
}

// Returns nothing because the ASSERT macros need a void function, so the connection goes out
// through keepOpen. The caller has to close it.
void writeCodexDatabase(const fs::path& path, const std::string& rollout, const std::string& cwd, sqlite3** keepOpen)
{
    fs::create_directories(path.parent_path());
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    // The first row is committed. The second is inserted in a transaction that stays open, so the
    // write lock is held while the client reads; write-ahead logging lets a reader go on and see
    // only the committed row.
    const std::string sql
        = "PRAGMA journal_mode = WAL; CREATE TABLE threads(id INTEGER PRIMARY KEY, rollout_path TEXT, "
          "cwd TEXT); INSERT INTO threads(rollout_path, cwd) VALUES ('"
        + rollout + "', '" + cwd + "'); BEGIN IMMEDIATE; INSERT INTO threads(rollout_path, cwd) VALUES ('x', '/y');";
    ASSERT_EQ(sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    *keepOpen = handle; // Codex keeps writing while we read
}

// Claude and Codex logs for one session each.
void writeLogs(const FakeHome& home)
{
    // The time is late in the evening in UTC on purpose, so that the zone decides the day. The
    // token counts all differ, so a sum shows which of them went into it.
    home.write(".claude/projects/-home-me-app/s1.jsonl",
        R"({"type":"assistant","sessionId":"s1","timestamp":"2025-06-01T22:30:00.000Z","cwd":"/home/me/app",)"
        R"("message":{"id":"msg_1","model":"claude-sonnet-4-20250514","usage":{"input_tokens":100,"output_tokens":50,)"
        R"("cache_creation_input_tokens":10,"cache_read_input_tokens":5}},"requestId":"req_1"})"
        "\n");
    // The log says /elsewhere on purpose: the test database gives another folder for the same
    // rollout, which shows which source the project came from.
    home.write(".codex/sessions/2025/06/01/rollout-a.jsonl",
        R"({"timestamp":"2025-06-01T10:00:00.000Z","type":"session_meta","payload":{"id":"abc","cwd":"/elsewhere"}})"
        "\n"
        R"({"timestamp":"2025-06-01T10:00:01.000Z","type":"turn_context","payload":{"model":"gpt-5","cwd":"/elsewhere"}})"
        "\n"
        R"({"timestamp":"2025-06-01T10:00:02.000Z","type":"event_msg","payload":{"type":"token_count","info":{)"
        R"("total_token_usage":{"input_tokens":200,"cached_input_tokens":20,"output_tokens":30,)"
        R"("reasoning_output_tokens":3,"total_tokens":230},"last_token_usage":{"input_tokens":200,)"
        R"("cached_input_tokens":20,"output_tokens":30,"reasoning_output_tokens":3,"total_tokens":230}}}})"
        "\n");
}

// The required report run by hand.
std::string handReport(const FakeHome& home)
{
    home.write("by-hand/config.json", "{}");
    ProcessRequest request;
    request.executable = realTool;
    // Has to match the client's own arguments for the required report, since handFingerprint is
    // compared with the hash the client gives.
    request.arguments = {"daily", "--sections", "daily,session", "--by-agent", "--json", "--offline", "--timezone",
        "Europe/Berlin", "--no-color", "--config", (home / "by-hand/config.json").string()};
    request.environment = {{"HOME", home.path().string()}, {"PATH", "/usr/bin:/bin"}, {"NO_COLOR", "1"}};
    // The same cap as the client's, so both runs accept the same amount of output.
    request.outputCap = CCUsageClient::outputLimit;
    const auto output = runProcess(request);
    // EXPECT and not ASSERT, because this function returns a value; a failed run yields an empty
    // string and marks the test as failed.
    EXPECT_TRUE(output.has_value());
    return output ? output->standardOutput : "";
}

// The required report run by hand, hashed by sha256sum.
std::string handFingerprint(const FakeHome& home)
{
    // The output goes to disk byte for byte, since one changed byte would give another hash.
    const auto saved = home.write("by-hand/report.json", handReport(home));

    ProcessRequest request;
    request.environment = {{"PATH", "/usr/bin:/bin"}};
    request.executable = "/usr/bin/sha256sum";
    request.arguments = {saved.string()};
    const auto digest = runProcess(request);
    EXPECT_TRUE(digest.has_value());
    // sha256sum prints the digest and then the file name; the first 64 characters are the digest
    // in hexadecimal.
    return "sha256:" + (digest ? digest->standardOutput.substr(0, 64) : "");
}

// The pointer refers into the report, so the report must outlive it. The sessions have to be
// present, as the optional is read without a check; an unknown id gives a null pointer.
const UsageSession* findSession(const LocalUsageReport& report, std::string_view id)
{
    for (const auto& each : *report.sessions)
        if (each.id() == id)
            return &each;
    return nullptr;
}

} // namespace

TEST(CCUsageClientTests, TheBuildCopiesThePinnedToolExecutable)
{
    struct stat status { };
    ASSERT_EQ(::stat(realTool.c_str(), &status), 0) << realTool;
    // The mask drops the file type but keeps the set-id and sticky bits, so those must be absent
    // as well.
    EXPECT_EQ(status.st_mode & 07777, 0755u);
}

TEST(CCUsageClientTests, RealToolReadsClaudeAndCodexLogsWithProjects)
{
    FakeHome home;
    writeLogs(home);
    sqlite3* codex = nullptr;
    // The rollout path in the database is the absolute path of the log written above; through it
    // the session and its database row belong together.
    writeCodexDatabase(home / ".codex/state_5.sqlite", (home / ".codex/sessions/2025/06/01/rollout-a.jsonl").string(),
        "/home/me/app", &codex);

    // The environment is the fixture's own: no CLAUDE_CONFIG_DIR or CODEX_HOME points elsewhere.
    const auto host = hostFor(home);
    const CCUsageClient client(realTool, host);
    const auto report = client.loadUsage(true);
    // Closed before the first ASSERT, which could leave the test and the connection open. The
    // uncommitted row is rolled back with it.
    sqlite3_close_v2(codex);
    ASSERT_TRUE(report.has_value()) << errorDescription(report.error());

    EXPECT_EQ(report->status, "ready");
    EXPECT_EQ(report->provenance.timezone, "Europe/Berlin");
    EXPECT_EQ(report->provenance.version, "20.0.24");
    EXPECT_EQ(report->provenance.detectedAgents, (std::vector<std::string> {"claude", "codex"}));
    EXPECT_TRUE(report->provenance.pricingComplete);

    // 22:30 UTC on June 1 is June 2 in Berlin.
    ASSERT_EQ(report->daily.size(), 2u);
    // Days come oldest first, so June 2 is the second one.
    const auto& june2 = report->daily[1];
    EXPECT_EQ(june2.period, "2025-06-02");
    ASSERT_EQ(june2.agents.size(), 1u);
    EXPECT_EQ(june2.agents[0].agent, "claude");
    // 100 input, 50 output and 10 cache creation tokens; the 5 read from the cache are not
    // included.
    EXPECT_EQ(june2.agents[0].totals.generatedTokens(), 160u);
    ASSERT_TRUE(june2.projects.has_value());
    ASSERT_EQ(june2.projects->size(), 1u);
    // The project of a Claude log is the name of its folder below projects and not the cwd in the
    // line.
    EXPECT_EQ(june2.projects->at(0).project, "-home-me-app");
    EXPECT_EQ(report->daily[0].period, "2025-06-01");
    EXPECT_EQ(report->daily[0].agents.at(0).agent, "codex");

    // The id is the runtime followed by the path below sessions without its extension.
    const auto* rollout = findSession(*report, "codex:2025/06/01/rollout-a");
    ASSERT_NE(rollout, nullptr);
    EXPECT_EQ(rollout->project, "/home/me/app"); // from the database, not the log
    EXPECT_EQ(rollout->reasoningOutputTokens, 3u);
    // For Claude the part after the colon is the sessionId from the log.
    const auto* claude = findSession(*report, "claude:s1");
    ASSERT_NE(claude, nullptr);
    EXPECT_EQ(claude->project, "-home-me-app");

    // The fingerprint covers the raw output of the required report, which therefore has to be the
    // same bytes from run to run.
    EXPECT_EQ(report->provenance.sourceFingerprint, handFingerprint(home));
    EXPECT_TRUE(isEmptyFolder(host.temporaryParent));
}

TEST(CCUsageClientTests, RealToolMarksAPartlyPricedModelAndSoDoesTheReport)
{
    // Two requests of a model the tool has no price for, one of them with a cost recorded in the
    // log, and one request of a model it prices from its own table.
    FakeHome home;
    // The id has to be a single digit, as it completes the minute: "2" gives 10:02, msg_2 and
    // req_2, so each request is distinct. The cost is either empty or a whole JSON member with its
    // trailing comma.
    const auto line = [](std::string_view id, std::string_view model, std::string_view cost) {
        return fmt::format(R"({{"type":"assistant","sessionId":"s1","timestamp":"2025-06-01T10:0{}:00.000Z",)"
                           R"("cwd":"/home/me/app",{}"message":{{"id":"msg_{}","model":"{}","usage":{{)"
                           R"("input_tokens":100,"output_tokens":50,"cache_creation_input_tokens":0,)"
                           R"("cache_read_input_tokens":0}}}},"requestId":"req_{}"}})"
                           "\n",
            id, cost, id, model, id);
    };
    home.write(".claude/projects/-home-me-app/s1.jsonl",
        line("1", "mystery-model-1", R"("costUSD":0.25,)") + line("2", "mystery-model-1", "")
            + line("3", "claude-sonnet-4-20250514", ""));

    // The pinned tool says so itself: on the model row and in its totals.
    const auto raw = nlohmann::json::parse(handReport(home));
    // The tool's own answer is checked first, so a failure here points at the tool and one further
    // down at the client.
    const auto& rows = raw.at("daily").at(0).at("agents").at(0).at("modelBreakdowns");
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& row : rows) {
        const bool mystery = row.at("modelName") == "mystery-model-1";
        // The tool leaves the member out on a priced row, so a missing one reads as false.
        EXPECT_EQ(row.value("missingPricing", false), mystery) << row.dump();
        // Holds for the unpriced model too, through the 0.25 recorded in the log. A cost above
        // zero therefore does not show that a model is priced.
        EXPECT_GT(row.at("cost").get<double>(), 0) << row.dump();
    }
    EXPECT_EQ(raw.at("totals").at("unpricedModels"), nlohmann::json::array({"mystery-model-1"}));

    const auto report = CCUsageClient(realTool, hostFor(home)).loadUsage(false);
    ASSERT_TRUE(report.has_value()) << errorDescription(report.error());
    const auto& models = report->daily.at(0).agents.at(0).models;
    ASSERT_EQ(models.size(), 2u);
    for (const auto& model : models) {
        // The client has to take the mark from the tool's flag; judging by the cost would call
        // both models priced.
        EXPECT_EQ(model.priced, model.model != "mystery-model-1") << model.model;
        EXPECT_GT(model.totals.costUSD, 0) << model.model;
    }
    EXPECT_EQ(report->provenance.unpricedModels, std::vector<std::string> {"mystery-model-1"});
    // One model without a price is enough to make the whole report's pricing incomplete.
    EXPECT_FALSE(report->provenance.pricingComplete);
}

TEST(CCUsageClientTests, RealToolOnAnEmptyHomeGivesAnEmptyReadyReport)
{
    FakeHome home;
    home.mkdir(".local/bin");
    // The copy keeps the permissions, so it can be run. No tool is handed to the client below,
    // which makes it search the lookup folders.
    fs::copy_file(realTool, home / ".local/bin/ccusage");
    const auto host = hostFor(home);
    const auto report = CCUsageClient(std::nullopt, host).loadUsage(false);
    ASSERT_TRUE(report.has_value()) << errorDescription(report.error());
    EXPECT_TRUE(report->daily.empty());
    // An empty list and not an absent one: the report was read and held no sessions.
    EXPECT_EQ(report->sessions, std::vector<UsageSession> {});
    EXPECT_EQ(report->provenance.detectedAgents, std::vector<std::string> {});
    EXPECT_TRUE(isEmptyFolder(host.temporaryParent));
}

TEST(CCUsageClientTests, LookupTakesRegularExecutableFilesOnly)
{
    FakeHome home;
    const auto host = hostFor(home);
    // Nothing has been put into either lookup folder yet.
    EXPECT_EQ(CCUsageClient(std::nullopt, host).loadUsage(false), std::unexpected(CCUsageError::missingBinary));
    EXPECT_EQ(errorDescription(CCUsageError::missingBinary),
        "ccusage is not bundled or installed in a supported local location.");

    home.mkdir("Helpers/ccusage"); // a folder is no tool
    home.writeScript(".local/bin/ccusage", "echo 'ccusage 20.0.25'");
    // Resolving goes by the file alone. This script announces a version the client refuses, which
    // only matters once a load asks for it.
    EXPECT_EQ(CCUsageClient(std::nullopt, host).resolvedExecutable(), home / ".local/bin/ccusage");

    // Removes the empty folder, so that a script can take its name.
    fs::remove(home / "Helpers/ccusage");
    home.writeScript("Helpers/ccusage", fakeTool);
    // Both folders now hold a runnable tool, and the earlier one in lookupFolders wins.
    EXPECT_EQ(CCUsageClient(std::nullopt, host).resolvedExecutable(), home / "Helpers/ccusage");
    EXPECT_TRUE(CCUsageClient(std::nullopt, host).loadUsage(false).has_value());

    // A given tool that cannot run wins over the tools in the lookup folders.
    const auto plain = home.writeScript("plain", fakeTool, FakeScript::notExecutable);
    EXPECT_EQ(CCUsageClient(plain, host).loadUsage(false), std::unexpected(CCUsageError::missingBinary));
    EXPECT_EQ(CCUsageClient(home / "missing", host).loadUsage(false), std::unexpected(CCUsageError::missingBinary));
    EXPECT_EQ(CCUsageClient(home.mkdir("folder"), host).loadUsage(false), std::unexpected(CCUsageError::missingBinary));
    // A relative path is not completed from the home or the lookup folders, although this one
    // would fit the home.
    EXPECT_EQ(CCUsageClient(fs::path("Helpers/ccusage"), host).loadUsage(false),
        std::unexpected(CCUsageError::missingBinary));
    // A link is judged by what it points to, so one to a runnable file is accepted.
    const auto linked = home.symlink("linked", home / "Helpers/ccusage");
    EXPECT_TRUE(CCUsageClient(linked, host).loadUsage(false).has_value());
}

TEST(CCUsageClientTests, VersionCheck)
{
    struct Case {
        const char* script;
        std::optional<CCUsageError> error;
    };
    // White space around the version line is ignored, while inside it counts, and a stray byte
    // after the number spoils the match. No output at all, a failing exit or a signal is invalid
    // output and not a wrong version, even when the right line was printed.
    for (const auto& [script, error] : {
             Case {R"(printf 'ccusage 20.0.24\n')", std::nullopt},
             Case {R"(printf '  ccusage 20.0.24\r\n\n')", std::nullopt},
             Case {"echo 'ccusage 20.0.25'", CCUsageError::unsupportedVersion},
             Case {"echo '20.0.24'", CCUsageError::unsupportedVersion},
             Case {"echo 'ccusage  20.0.24'", CCUsageError::unsupportedVersion},
             Case {R"(printf 'ccusage 20.0.24\377')", CCUsageError::unsupportedVersion},
             Case {"exit 0", CCUsageError::invalidOutput},
             Case {"echo 'ccusage 20.0.24'; exit 1", CCUsageError::invalidOutput},
             // Ended by a signal no failed allocation gives (those are below).
             Case {"kill -TERM $$", CCUsageError::invalidOutput},
         }) {
        FakeHome home;
        // Only the answer to --version varies. Every other call gets a minimal valid report, so an
        // error can come from nothing but the version check.
        const auto tool = home.writeScript("tool",
            std::string("if [ \"$1\" = --version ]; then ") + script
                + "; else printf '%s' '{\"daily\":[],\"session\":[]}'; fi");
        const auto result = CCUsageClient(tool, hostFor(home)).loadUsage(false);
        if (error)
            EXPECT_EQ(result, std::unexpected(*error)) << script;
        else
            EXPECT_TRUE(result.has_value()) << script;
    }
    EXPECT_EQ(errorDescription(CCUsageError::unsupportedVersion),
        "Ferrowind requires the pinned ccusage 20.0.24 JSON contract.");
}

TEST(CCUsageClientTests, RequiredReportFailures)
{
    const auto versionThen = [](std::string_view report) {
        // The script passes the version check and then gives the same answer to each report, so
        // the required one, which runs first, decides the result.
        return std::string("if [ \"$1\" = --version ]; then echo 'ccusage 20.0.24'; exit 0; fi\n")
            + std::string(report);
    };
    struct Case {
        std::string report;
        std::optional<CCUsageError> error;
    };
    // The two printf calls write 24 bytes and 1 byte, hence the 25 taken off: 41,943,040 bytes in
    // all, padded with spaces, which JSON allows before the closing brace.
    const std::string padded = R"(printf '{"daily":[],"session":[]'; head -c $((41943040 - 25)) /dev/zero | )"
                               R"(tr '\0' ' '; printf '}')";
    // A valid report does not make up for a failing exit, and too much output outranks one: the
    // last case also exits with 1 but is reported as oversized.
    for (const auto& [report, error] : {
             Case {"exit 0", CCUsageError::invalidOutput}, Case {"echo '{\"daily\":[]}'", CCUsageError::invalidOutput},
             Case {"printf '%s' '{\"daily\":[],\"session\":[]}'; exit 3", CCUsageError::invalidOutput},
             Case {padded, std::nullopt}, // exactly 40 MiB
             Case {padded + "; printf ' '; exit 1", CCUsageError::oversizedOutput}, // one byte more
         }) {
        FakeHome home;
        const auto tool = home.writeScript("tool", versionThen(report));
        const auto host = hostFor(home);
        const auto result = CCUsageClient(tool, host).loadUsage(false);
        if (error)
            EXPECT_EQ(result, std::unexpected(*error)) << report;
        else
            EXPECT_TRUE(result.has_value()) << report;
        // The private configuration has to go after a failure as well as after a success.
        EXPECT_TRUE(isEmptyFolder(host.temporaryParent)) << report;
    }
    EXPECT_EQ(
        errorDescription(CCUsageError::oversizedOutput), "ccusage returned more than 40 MiB of local usage data.");
    EXPECT_EQ(errorDescription(CCUsageError::invalidOutput), "ccusage did not return the expected local usage JSON.");
}

TEST(CCUsageClientTests, RunningOutOfMemoryHasItsOwnSentence)
{
    // A fake tool that allocates past a small limit in the required report.
    FakeHome home;
    // The string doubles with each pass, so any bound is reached within a few dozen steps. exec
    // turns the script's process into awk, so the client sees awk's own ending and not that of a
    // shell around it.
    const auto tool = home.writeScript("tool",
        "if [ \"$1\" = --version ]; then echo 'ccusage 20.0.24'; exit 0; fi\n"
        R"sh(exec awk 'BEGIN { s = "x"; while (1) s = s s }')sh");
    auto host = hostFor(home);
    // 64 MiB, small enough for the doubling to hit it almost at once.
    host.memoryBound = fixedBound(std::size_t {64} << 20);
    EXPECT_EQ(CCUsageClient(tool, host).loadUsage(false), std::unexpected(CCUsageError::outOfMemory));
    EXPECT_TRUE(isEmptyFolder(host.temporaryParent));
    EXPECT_EQ(errorDescription(CCUsageError::outOfMemory), "ccusage ran out of memory reading the local logs.");

    // The real tool on a Codex log that is one line of a gibibyte (a sparse file: nothing but zeros).
    FakeHome logs;
    const auto rollout = logs.write(".codex/sessions/2025/06/01/rollout-2025-06-01T10-00-00-big.jsonl", "");
    // Only the length grows and no data is written, so the file takes next to no disk space.
    fs::resize_file(rollout, std::uintmax_t {1} << 30);
    auto bounded = hostFor(logs);
    // 256 MiB, a quarter of the length of that one line.
    bounded.memoryBound = fixedBound(std::size_t {256} << 20);
    EXPECT_EQ(CCUsageClient(realTool, bounded).loadUsage(false), std::unexpected(CCUsageError::outOfMemory));
    EXPECT_TRUE(isEmptyFolder(bounded.temporaryParent));
}

TEST(CCUsageClientTests, AToolEndedByTheSignalOfAFailedAllocationRanOutOfMemory)
{
    // Where the memory bound stops a thread from starting, the tool panics about the thread and
    // aborts before it can say that an allocation failed.
    constexpr std::string_view threadPanic
        = "thread 'main' panicked at library/std/src/thread/scoped.rs:206:46:\n"
          "failed to spawn thread: Os { code: 11, kind: WouldBlock, message: \"Resource temporarily unavailable\" }";
    struct Case {
        std::string report;
        CCUsageError error;
    };
    // The first case writes a message that speaks of a thread and not of memory, so the answer has
    // to come from the signal. The quoted heredoc marker keeps the shell from changing the text.
    const Case cases[] = {
        {fmt::format("cat >&2 <<'PANIC'\n{}\nPANIC\nkill -ABRT $$", threadPanic), CCUsageError::outOfMemory},
        {"kill -ABRT $$", CCUsageError::outOfMemory}, {"kill -SEGV $$", CCUsageError::outOfMemory},
        {"kill -BUS $$", CCUsageError::outOfMemory},
        {"kill -KILL $$", CCUsageError::outOfMemory}, // the kernel's out-of-memory killer
        {"kill -TERM $$", CCUsageError::invalidOutput}, {"kill -INT $$", CCUsageError::invalidOutput},
        {"exit 134", CCUsageError::invalidOutput}, // a status, even the one a shell gives an abort
    };
    for (const auto& [report, error] : cases) {
        FakeHome home;
        // Core dumps are switched off, since several cases end by signals that would otherwise
        // leave one behind.
        const auto tool = home.writeScript(
            "tool", "if [ \"$1\" = --version ]; then echo 'ccusage 20.0.24'; exit 0; fi\nulimit -c 0\n" + report);
        const auto host = hostFor(home);
        EXPECT_EQ(CCUsageClient(tool, host).loadUsage(false), std::unexpected(error)) << report;
        EXPECT_TRUE(isEmptyFolder(host.temporaryParent)) << report;
    }

    // The real tool, under a bound that leaves it too little for its threads' stacks, dies that way
    // here; under a smaller one it says that an allocation failed. Either is out of memory.
    FakeHome home;
    writeLogs(home);
    // The larger bound goes first: 40 MiB for the failure to start a thread, then 8 MiB for the
    // failed allocation.
    for (const std::size_t mebibytes : {std::size_t {40}, std::size_t {8}}) {
        auto host = hostFor(home);
        host.memoryBound = fixedBound(mebibytes << 20);
        EXPECT_EQ(CCUsageClient(realTool, host).loadUsage(false), std::unexpected(CCUsageError::outOfMemory))
            << mebibytes << " MiB";
        EXPECT_TRUE(isEmptyFolder(host.temporaryParent));
    }
}

TEST(CCUsageClientTests, TheMemoryBoundGrowsWithTheLogsSoRealVolumePassesWhileRunawayGrowthEnds)
{
    // The tool starts a thread per processor and each takes memory of its own: on two processors
    // it needs the same on any machine.
    const TwoProcessors pinned;
    // Skipped and not failed: with fewer processors the memory the tool needs would not match the
    // numbers below.
    if (!pinned)
        GTEST_SKIP() << "fewer than two processors";

    // The application's bound on a smaller scale: room for the tool itself and its two threads is
    // 128 MiB here, which is enough for it over next to no logs.
    const CCUsageMemoryBound scaled {.base = std::size_t {96} << 20, .processors = 2};
    // Makes sure that only the base and the processor count were scaled, so the growth tested here
    // is the application's own.
    ASSERT_EQ(scaled.perProcessor, CCUsageMemoryBound {}.perProcessor);
    ASSERT_EQ(scaled.bytesPerLogByte, CCUsageMemoryBound {}.bytesPerLogByte);
    const std::size_t room = scaled.limit(0);
    // 96 MiB of base and two processors give 128 MiB, which leaves 16 MiB for each processor.
    ASSERT_EQ(room, std::size_t {128} << 20);
    FakeHome small;
    writeLogs(small);
    auto smallHost = hostFor(small);
    smallHost.memoryBound = fixedBound(room);
    // Shows that the room is enough for small logs. Without this, the failure further down could
    // come from a bound too small for any run.
    ASSERT_TRUE(CCUsageClient(realTool, smallHost).loadUsage(false).has_value());

    // 96 MB of real logs take the tool more than the room for itself alone, as 6.4 GB did the
    // fixed 4 GiB; with two bytes per byte of log on top they pass.
    FakeHome home;
    // At two bytes per byte these logs add about 183 MiB to the 128 MiB of room, so the scaled
    // bound is near 311 MiB.
    writeLogVolume(home, 96'000'000);
    auto host = hostFor(home);
    host.memoryBound = fixedBound(room);
    // The same logs and host as the passing run that follows; only the bound differs.
    EXPECT_EQ(CCUsageClient(realTool, host).loadUsage(false), std::unexpected(CCUsageError::outOfMemory));
    host.memoryBound = scaled;
    const auto report = CCUsageClient(realTool, host).loadUsage(false);
    ASSERT_TRUE(report.has_value()) << errorDescription(report.error());
    EXPECT_EQ(report->provenance.detectedAgents, (std::vector<std::string> {"claude", "codex"}));
    EXPECT_FALSE(report->daily.empty());
    EXPECT_TRUE(isEmptyFolder(host.temporaryParent));

    // Never more than half the machine: on one of 256 MiB the same logs are too much.
    host.memoryBound.physicalMemory = std::uint64_t {256} << 20;
    // Half of 256 MiB is 128 MiB, the very room that was too small for these logs above, although
    // the logs alone would allow far more.
    EXPECT_EQ(CCUsageClient(realTool, host).loadUsage(false), std::unexpected(CCUsageError::outOfMemory));

    // One line of 512 MiB (a sparse file of zeros) needs far more than its size: still stopped.
    FakeHome runaway;
    const auto rollout = runaway.write(".codex/sessions/2025/06/01/rollout-2025-06-01T10-00-00-big.jsonl", "");
    // The bound grows with this file too, to twice 512 MiB plus the room, or 1152 MiB; the tool
    // has to run past even that.
    fs::resize_file(rollout, std::uintmax_t {512} << 20);
    auto runawayHost = hostFor(runaway);
    runawayHost.memoryBound = scaled;
    EXPECT_EQ(CCUsageClient(realTool, runawayHost).loadUsage(false), std::unexpected(CCUsageError::outOfMemory));
    EXPECT_TRUE(isEmptyFolder(runawayHost.temporaryParent));
}

TEST(CCUsageClientTests, HangsEndAtTheDeadlineWithTheirWholeProcessGroup)
{
    const auto versionLine = std::string("if [ \"$1\" = --version ]; then echo 'ccusage 20.0.24'; exit 0; fi\n");
    // What the same answer gives from a tool without a background child.
    FakeHome plainHome;
    // This answer is no complete report, so the expected result is whatever the client makes of
    // it. Comparing with it keeps the test independent of which error that is.
    const auto plain
        = CCUsageClient(plainHome.writeScript("tool", versionLine + "printf '{}'; exit 0"), hostFor(plainHome))
              .loadUsage(false);
    // Had this plain run timed out, the comparison for the second case would accept a hang as
    // well.
    ASSERT_NE(plain, std::unexpected(CCUsageError::timedOut));
    // Each script saves its own process id and that of its background child, so that both can be
    // looked up after the load.
    const struct {
        const char* report;
        bool hangs;
    } cases[] = {
        // The tool itself never ends.
        {"echo $$ > \"$PIDS/tool\"; sleep 1000 & echo $! > \"$PIDS/child\"; wait", true},
        // The tool ends, but a grandchild keeps its output open: the tool's answer stands.
        {"echo $$ > \"$PIDS/tool\"; sleep 1000 & echo $! > \"$PIDS/child\"; printf '{}'; exit 0", false},
    };
    for (const auto& [report, hangs] : cases) {
        FakeHome home;
        const auto pids = home.mkdir("pids");
        const auto tool = home.writeScript(
            "tool", std::string("if [ \"$1\" = --version ]; then echo 'ccusage 20.0.24'; exit 0; fi\n") + report);
        auto host = hostFor(home);
        // Reaches the script because the client passes on variables it has no rule for.
        host.environment["PIDS"] = pids.string();
        // Shortens the wait for the case that hangs.
        host.timeout = 1s;

        const auto started = std::chrono::steady_clock::now();
        const auto result = CCUsageClient(tool, host).loadUsage(false);
        if (hangs)
            EXPECT_EQ(result, std::unexpected(CCUsageError::timedOut)) << report;
        else
            EXPECT_EQ(result, plain) << report;
        // Generous for a busy machine, yet far below the 1000 seconds that the background sleep
        // would last.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
        for (const char* name : {"tool", "child"}) {
            const int pid = readPid(pids / name);
            // A zero would mean that the script never got this far, and the check below would then
            // hold for no reason.
            ASSERT_GT(pid, 0) << name;
            // The child has to end in both cases, also where the tool had already finished by
            // itself: the whole group is cleared and not just the tool.
            EXPECT_TRUE(endsSoon(pid)) << name << " " << report;
        }
        EXPECT_TRUE(isEmptyFolder(host.temporaryParent));
    }
    // The sentence depends on the error alone, so it names 45 seconds although this test waits for
    // one.
    EXPECT_EQ(errorDescription(CCUsageError::timedOut), "ccusage did not finish within 45 seconds.");
}

TEST(CCUsageClientTests, AStopRequestEndsTheToolAtOnce)
{
    FakeHome home;
    const auto pids = home.mkdir("pids");
    const auto tool = home.writeScript("tool",
        "if [ \"$1\" = --version ]; then echo 'ccusage 20.0.24'; exit 0; fi\n"
        "sleep 1000 & echo $! > \"$PIDS/child\"; wait");
    auto host = hostFor(home);
    host.environment["PIDS"] = pids.string();

    // Declared before the thread that uses it, so it is destroyed only after that thread has been
    // joined.
    std::stop_source stop;
    // Stopped once the tool's child runs, however long that takes on a busy machine.
    std::jthread stopper([&] {
        // Gives up after 3000 waits of 10 ms, about 30 seconds, and then stops anyway, so a script
        // that never starts its child cannot block the test.
        for (int wait = 0; wait < 3000 && !std::filesystem::exists(pids / "child"); ++wait)
            std::this_thread::sleep_for(10ms);
        stop.request_stop();
    });
    const auto started = std::chrono::steady_clock::now();
    const auto result = CCUsageClient(tool, host).loadUsage(true, stop.get_token());
    // A stop is reported as cancelled, which keeps it apart from a run that reached its deadline.
    EXPECT_EQ(result, std::unexpected(CCUsageError::cancelled));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
    // The background child has to go too, although the stop is aimed at the tool that started it.
    EXPECT_TRUE(endsSoon(readPid(pids / "child")));
    EXPECT_TRUE(isEmptyFolder(host.temporaryParent));
}

TEST(CCUsageClientTests, TheToolSeesItsOwnEnvironmentAndAPrivateConfiguration)
{
    FakeHome home;
    const auto record = home.mkdir("record");
    // Each report run leaves three files, named after the number of files already there, so the
    // runs get the prefixes 0, 3, 6 and 9. The loop over the arguments leaves the last one in its
    // variable, and that is the path of the configuration.
    const auto tool = home.writeScript("tool", R"sh(if [ "$1" = --version ]; then echo 'ccusage 20.0.24'; exit 0; fi
n=$(ls "$RECORD" | wc -l)
printf '%s\n' "$@" > "$RECORD/$n.arguments"
env > "$RECORD/$n.environment"
for last; do :; done
stat -c '%a %s' "$last" > "$RECORD/$n.configuration"
stat -c '%a' "$(dirname "$last")" >> "$RECORD/$n.configuration"
cat "$last" >> "$RECORD/$n.configuration"
printf '%s' '{"daily":[],"session":[]}')sh");
    auto host = hostFor(home);
    // Stands for a variable the client knows nothing about; the script could not write its records
    // without it.
    host.environment["RECORD"] = record.string();
    // These three must not reach the tool as they are: the zone and the log level are dropped, and
    // NO_COLOR is replaced by 1.
    host.environment["CCUSAGE_TIMEZONE"] = "Asia/Tokyo";
    host.environment["LOG_LEVEL"] = "5";
    host.environment["NO_COLOR"] = "0";
    // The leading colon is a form TZ allows; the arguments below must show the zone without it.
    host.zoneSources = {":Europe/Berlin", std::nullopt};

    ASSERT_TRUE(CCUsageClient(tool, host).loadUsage(false).has_value());

    // Four report runs, in order; each with a fresh "{}" (0600) in a 0700 folder.
    const std::vector<std::vector<std::string>> expected {
        {"daily", "--sections", "daily,session", "--by-agent", "--json", "--offline", "--timezone", "Europe/Berlin",
            "--no-color", "--config"},
        {"claude", "daily", "--instances", "--json", "--offline", "--timezone", "Europe/Berlin", "--no-color",
            "--config"},
        {"claude", "session", "--json", "--offline", "--timezone", "Europe/Berlin", "--no-color", "--config"},
        {"grok", "session", "--json", "--offline", "--timezone", "Europe/Berlin", "--no-color", "--config"},
    };
    std::set<fs::path> configurationFolders;
    for (std::size_t run = 0; run < expected.size(); ++run) {
        // Three files per run, so run 2 finds its records under 6.
        const auto prefix = record / std::to_string(run * 3);
        const auto arguments = Testing::readFile(prefix.string() + ".arguments");
        std::string want;
        for (const auto& argument : expected[run])
            want += argument + "\n";
        // Asserted, because the next line cuts the path out by the length of this prefix.
        ASSERT_TRUE(arguments.starts_with(want)) << arguments;
        // What follows the known arguments is the configuration path and a newline; the 1 takes
        // the newline off.
        const fs::path configuration = arguments.substr(want.size(), arguments.size() - want.size() - 1);
        EXPECT_TRUE(configuration.filename().string().starts_with("ferrowind-ccusage-config-"));
        EXPECT_EQ(configuration.extension(), ".json");
        EXPECT_EQ(configuration.parent_path().parent_path(), host.temporaryParent);
        configurationFolders.insert(configuration.parent_path());
        // The file existed while the script read it and must be gone by now, together with its
        // folder.
        EXPECT_FALSE(fs::exists(configuration.parent_path())) << "left behind: " << configuration;
        // Mode and size of the file, then the mode of its folder, then the content: "{}" is the 2
        // bytes.
        EXPECT_EQ(Testing::readFile(prefix.string() + ".configuration"), "600 2\n700\n{}");

        const auto environment = Testing::readFile(prefix.string() + ".environment");
        // The newlines on both sides make it match a whole line, so neither NO_COLOR=10 nor a
        // longer variable name would pass.
        EXPECT_NE(environment.find("\nNO_COLOR=1\n"), std::string::npos);
        EXPECT_EQ(environment.find("CCUSAGE_TIMEZONE"), std::string::npos);
        EXPECT_EQ(environment.find("LOG_LEVEL"), std::string::npos);
        EXPECT_NE(environment.find("RECORD="), std::string::npos); // the rest passes unchanged
    }
    // A set, so four entries mean that no run reused the folder of another.
    EXPECT_EQ(configurationFolders.size(), 4u);
    EXPECT_TRUE(isEmptyFolder(host.temporaryParent));
}

TEST(CCUsageClientTests, FailedOptionalReportsOnlyLeaveTheirPartOut)
{
    // The pattern comes with its own quotes, so its spaces stay part of it, and the star after it
    // takes the remaining arguments. Any other call, --version included, goes on to the real tool.
    const auto wrapper = [](std::string_view failing) {
        return std::string("case \"$*\" in ") + std::string(failing) + "*) exit 1 ;; esac\nexec \"" + realTool.string()
            + "\" \"$@\"";
    };
    {
        FakeHome home;
        writeLogs(home);
        const auto tool = home.writeScript("tool", wrapper("'claude daily --instances'"));
        const auto report = CCUsageClient(tool, hostFor(home)).loadUsage(false);
        ASSERT_TRUE(report.has_value()) << errorDescription(report.error());
        ASSERT_EQ(report->daily.size(), 2u);
        // Absent and not empty: without that report nothing is known about the projects of a day.
        for (const auto& day : report->daily)
            EXPECT_EQ(day.projects, std::nullopt);
        // The session's project does not depend on the failed report, so it is still there.
        EXPECT_EQ(findSession(*report, "claude:s1")->project, "-home-me-app");
    }
    {
        FakeHome home;
        writeLogs(home);
        const auto tool = home.writeScript("tool", wrapper("'grok session'"));
        const auto report = CCUsageClient(tool, hostFor(home)).loadUsage(false);
        ASSERT_TRUE(report.has_value()) << errorDescription(report.error());
        EXPECT_EQ(findSession(*report, "claude:s1")->project, "-home-me-app");
        // The day that holds the Claude usage; its projects do not depend on the failed report
        // either.
        EXPECT_TRUE(report->daily[1].projects.has_value());
        // No Codex database: the session keeps no project.
        EXPECT_EQ(findSession(*report, "codex:2025/06/01/rollout-a")->project, std::nullopt);
    }
}

TEST(CCUsageClientTests, TheZoneComesFromTZWhenTheDatabaseKnowsIt)
{
    // tz stands for the variable and link for the target of the system's zone link; either may be
    // absent.
    struct Case {
        std::optional<std::string> tz;
        std::optional<fs::path> link;
        const char* zone;
    };
    // A zone name in tz wins over the link, with or without a leading colon. An unknown name falls
    // back to the link, whose zone is the part after zoneinfo/. A rule string such as the CET one
    // is not a zone name, so without a link it ends at UTC, as does having neither.
    for (const auto& [tz, link, zone] : {
             Case {"Europe/Berlin", "/usr/share/zoneinfo/Asia/Tokyo", "Europe/Berlin"},
             Case {":America/Sao_Paulo", std::nullopt, "America/Sao_Paulo"},
             Case {"Nowhere/Zone", "/usr/share/zoneinfo/Asia/Tokyo", "Asia/Tokyo"},
             Case {"CET-1CEST,M3.5.0,M10.5.0/3", std::nullopt, "UTC"},
             Case {std::nullopt, "/usr/share/zoneinfo/Asia/Tokyo", "Asia/Tokyo"},
             Case {std::nullopt, std::nullopt, "UTC"},
         })
        EXPECT_EQ(usageTimeZone({tz, link}), zone) << tz.value_or("(none)");
}
