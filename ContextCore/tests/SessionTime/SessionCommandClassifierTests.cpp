/*
 * Three tables and one width test drive the pure text functions of SessionCommandClassifier.
 * classify turns a shell command into an activity, while reportsFailure and mentionsPendingCI
 * answer yes or no about a command's output and an assistant's reply. No state passes between
 * calls, so each row stands alone and can be added or moved freely. Many rows come in near pairs
 * that differ by a word or a count, and that difference marks where a rule begins or ends.
 */
#include "ContextCore/SessionTime/SessionCommandClassifier.h"

#include <gtest/gtest.h>

#include <string>

using namespace ContextCore;
using A = SessionTimeActivity;
namespace Classifier = SessionCommandClassifier;

// Several rows would fit more than one rule, and these fix the precedence. "sleep 30" alone is
// sleepPoll, followed by "ls" it is shellRead, and followed by "gh run view 9" it is ciWait. A
// leading cd or echo gives way to the git command after it, but "npm test && git commit -m x"
// stays unitTests.
TEST(SessionCommandClassifier, CommandsByFirstRuleThatHolds)
{
    struct Case {
        std::string_view command;
        A activity;
    };
    const Case cases[] = {
        {"gh run watch 123", A::ciWait}, {"gh run rerun 123", A::ciRerun}, {"gh workflow run deploy.yml", A::ciRerun},
        {"gh pr checks 7", A::ciLogs}, {"gh pr checks 7 --watch", A::ciWait}, {"sleep 30 && gh run view 9", A::ciWait},
        {"gh api repos/o/r/actions/runs/5", A::ciLogs}, {"sleep 30", A::sleepPoll}, {"  sleep 5  ", A::sleepPoll},
        {"sleep 30 && ls", A::shellRead}, {"cd app && git status", A::git}, {"cd app; git status", A::git},
        {"  git push", A::git}, {"npm test && git commit -m x", A::unitTests}, {"echo done; git log", A::git},
        {"gh pr view 5", A::github}, {"npm run build", A::buildCodegen}, {"npm run test", A::unitTests},
        {"npm test", A::unitTests}, {"npx playwright test", A::e2e}, {"pnpm test:e2e", A::e2e},
        {"docker build .", A::buildCodegen}, {"docker compose up", A::localStack}, {"npx -y create-thing", A::install},
        {"npx tsx script.ts", A::scripts}, {"kubectl get pods", A::deployCheck}, {"eslint src", A::lintFormat},
        {"psql -c 'select 1'", A::database}, {"curl http://localhost:3000", A::localStack},
        {"agent-browser open", A::browser}, {"python3 script.py", A::scripts}, {"cat a | wc -l", A::shellRead},
        {"echo hi", A::shellOther}, {"", A::shellOther},
        {"GIT status", A::shellOther}, // the command rules are case-sensitive
    };
    // The quotes keep the empty command visible in a failure message.
    for (const auto& c : cases)
        EXPECT_EQ(Classifier::classify(c.command), c.activity) << '"' << c.command << '"';
}

TEST(SessionCommandClassifier, ReportsFailure)
{
    // The 3000 letters fill the whole window, so the word begins just past it. The row with 2990
    // letters ends at character 2997 and is still seen.
    const std::string late = std::string(3000, 'a') + " FAILED";
    struct Case {
        std::string output;
        bool failure;
    };
    // Counts are read as whole numbers: "0 failing" is no failure, yet "10 failing" is, although
    // it also ends in a zero. "failover" and "XML" show that a failure word or an X mark must
    // stand by itself.
    const Case cases[] = {
        {"build\tfail\t2m\thttps://x", true},
        {"Tests FAILED in 3 suites", true},
        {"the job failed", true},
        {"X build\nok lint", true},
        {"ok lint\nX build", true},
        {"checks \u2717 build", true},
        {R"({"conclusion": "failure"})", true},
        {"1 failing, 2 successful", true},
        {"10 failing, 0 successful", true},
        // A green `gh pr checks`: the summary counts no failing checks.
        {"All checks were successful\n0 failing, 2 successful, and 0 pending checks", false},
        {"0 failed, 12 passed", false},
        {"failover configured", false},
        {"XML parsed", false},
        {"all green", false},
        {"", false},
        {late, false}, // only the first 3000 characters are looked at
        {std::string(2990, 'a') + " FAILED", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Classifier::reportsFailure(c.output), c.failure) << c.output.substr(0, 80);
}

TEST(SessionCommandClassifier, WindowsCountCharactersNotBytes)
{
    // 2999 two-byte characters then the word: inside the first 3000 characters, past byte 3000.
    std::string text;
    // These 2990 characters take 5980 bytes, so a window measured in bytes would close long before
    // the word.
    for (int index = 0; index < 2990; ++index)
        text += "\u00e9";
    // The word ends at character 2997, inside the window.
    EXPECT_TRUE(Classifier::reportsFailure(text + " failed"));
    // Twenty spaces push the start of the word to character 3010, outside it.
    EXPECT_FALSE(Classifier::reportsFailure(text + std::string(20, ' ') + "failed"));
    // An accent combined with its letter is one character.
    std::string combined;
    // This adds 150 characters made of 300 code points or 450 bytes. The sentence in front must
    // still count as near the end of the reply.
    for (int index = 0; index < 150; ++index)
        combined += "e\u0301";
    EXPECT_TRUE(Classifier::mentionsPendingCI("I'll wait for CI." + combined));
}

TEST(SessionCommandClassifier, MentionsPendingCI)
{
    struct Case {
        std::string reply;
        bool pending;
    };
    // A waiting word alone is not enough: the "pending" row names no CI and is false. Position
    // matters too, since the same sentence that is true near the end is false once 400 spaces and
    // "Done." follow it.
    const Case cases[] = {
        {"Pushed the fix. I'll wait for CI to finish.", true},
        {"The checks are still running.", true},
        {"The pipeline was kicked off a minute ago", true},
        {"Once the checks pass I'll merge.", true},
        {"when CI goes green we are done", true},
        {"GitHub Actions is queued", true},
        {"WORKFLOW RUN IN PROGRESS", true},
        // A Kelvin sign is a "k" to the caseless expression, so text that is not ASCII is always asked.
        {"The chec\u212As are running.", true},
        {"A decision is pending on the pipe line", false},
        {"All done, tests pass locally.", false},
        {"I'll wait for CI to finish." + std::string(400, ' ') + "Done.", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Classifier::mentionsPendingCI(c.reply), c.pending) << c.reply.substr(0, 80);
}
