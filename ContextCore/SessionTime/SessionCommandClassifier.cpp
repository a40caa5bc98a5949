#include "ContextCore/SessionTime/SessionCommandClassifier.h"

#include "ContextCore/Support/GraphemeText.h"
#include "ContextCore/Support/RegularExpression.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace ContextCore::SessionCommandClassifier {

namespace {

using A = SessionTimeActivity;

// A pattern that failed to compile matches nothing; the tests compile every one of them.
struct Pattern {
    std::optional<RegularExpression> expression;

    explicit Pattern(std::string_view text, RegexOptions options = RegexOptions::none)
    {
        if (auto compiled = RegularExpression::compile(text, options))
            expression = std::move(*compiled);
    }

    // A search anywhere in the text; a match stopped by a limit counts as no match.
    bool matches(std::string_view text) const
    {
        if (!expression)
            return false;
        const auto found = expression->matches(text);
        return found && *found;
    }
};

struct Patterns {
    Pattern ci {"gh pr checks|gh run (view|list|watch|rerun)|gh workflow|statusCheckRollup|/actions/(runs|jobs)|"
                "mergeStateStatus"};
    Pattern ciRerun {"rerun|gh workflow run|allow-empty"};
    Pattern ciWait {"--watch|gh run watch|\\bsleep\\b|\\buntil\\b|\\bwhile\\b"};
    Pattern leadingGit {"^\\s*(cd [^;&]+(&&|;)\\s*)?git "};
    std::array<std::pair<Pattern, A>, 9> ordered {{
        {Pattern {"argocd|kubectl|helm "}, A::deployCheck},
        {Pattern {"playwright|maestro|\\be2e\\b|test:e2e|idb |simctl"}, A::e2e},
        {Pattern {"go test|jest|vitest|pnpm (run )?test|npm (run )?test|pytest|yarn test|bun test|cargo test|"
                  "swift test|xcodebuild test"},
            A::unitTests},
        {Pattern {"\\btsc\\b|typecheck|lint|prettier|biome|eslint|gofmt|go vet|golangci|clippy|swiftlint|swift-format"},
            A::lintFormat},
        {Pattern {"go build|pnpm (run )?build|npm run build|expo export|docker build|generate|\\bmake\\b|atlas |"
                  "cargo build|swift build|xcodebuild"},
            A::buildCodegen},
        {Pattern {"pnpm (i|install)|npm (ci|i|install)|go mod|uv (sync|pip)|brew |pip install|npx -y"}, A::install},
        {Pattern {"localhost|127\\.0\\.0\\.1|docker|lsof -i|pm2|nohup|dev server|expo start"}, A::localStack},
        {Pattern {"mysql|psql|prisma|sqlite"}, A::database},
        {Pattern {"terminal-browser|agent-browser|screenshot|chrome|puppeteer"}, A::browser},
    }};
    Pattern git {"git (push|commit|fetch|rebase|merge|worktree|pull|checkout|log|diff|status|show)"};
    Pattern github {"\\bgh "};
    Pattern sleep {"^\\s*sleep \\d+\\s*$"};
    Pattern scripts {"python3?|node |npx |tsx "};
    Pattern shellRead {"\\b(grep|rg|find|cat|sed|ls|head|tail|wc|jq|awk|diff)\\b"};
    // A green `gh pr checks` ends "0 failing, 2 successful, and 0 pending checks": a fail word right
    // after "0 " is a count of none, not a failure.
    Pattern failure {
        "\\tfail\\t|(?<!\\b0 )\\bfail(ed|ure|ing)?\\b|conclusion\":\\s*\"failure\"", RegexOptions::caseInsensitive};
    Pattern failureMark {"\u2717|(^|\\s)X ", RegexOptions::multiline};
    Pattern pending {
        "\\b(CI|checks?|pipeline|workflow run|GitHub Actions)\\b[^.\\n]{0,50}\\b(running|pending|queued|"
        "in progress|re-?running|still going|kicked off)\\b|\\b(waiting|wait) (for|on) (the )?(CI|checks)\\b|"
        "\\bonce (CI|the checks?)\\b|\\bwhen (CI|the checks?) (finish|pass|go)",
        RegexOptions::caseInsensitive};
};

const Patterns& patterns()
{
    static const Patterns shared;
    return shared;
}

constexpr std::size_t failureWindow = 3000;
constexpr std::size_t pendingWindow = 300;

char lowered(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `text` starts with `lowercaseWord`, ASCII letters in any case.
bool startsCaseless(std::string_view text, std::string_view lowercaseWord)
{
    if (text.size() < lowercaseWord.size())
        return false;
    for (std::size_t index = 0; index < lowercaseWord.size(); ++index)
        if (lowered(text[index]) != lowercaseWord[index])
            return false;
    return true;
}

// Every way the pending pattern can match names CI, checks, a pipeline, a workflow run or GitHub
// Actions. In ASCII text (no Kelvin sign for "k", no long s for "s") those are plain caseless
// words, so a reply without any of them is answered without the expression, in one pass.
bool mayMentionPendingCI(std::string_view reply)
{
    // First two quick passes: most replies hold no byte that is not ASCII, and many no letter a
    // word could start with.
    unsigned char bits = 0;
    for (const char c : reply)
        bits |= static_cast<unsigned char>(c);
    if ((bits & 0x80U) != 0)
        return true;
    constexpr std::string_view firstLetters = "cCpPwWgG";
    if (std::ranges::none_of(firstLetters, [&](char letter) { return reply.find(letter) != std::string_view::npos; }))
        return false;
    for (std::size_t index = 0; index < reply.size(); ++index) {
        const char c = reply[index];
        const std::string_view rest = reply.substr(index + 1);
        switch (c | 0x20) {
        case 'c':
            if (startsCaseless(rest, "i") || startsCaseless(rest, "heck"))
                return true;
            break;
        case 'p':
            if (startsCaseless(rest, "ipeline"))
                return true;
            break;
        case 'w':
            if (startsCaseless(rest, "orkflow run"))
                return true;
            break;
        case 'g':
            if (startsCaseless(rest, "ithub actions"))
                return true;
            break;
        default:
            break;
        }
    }
    return false;
}

} // namespace

SessionTimeActivity classify(std::string_view command)
{
    const Patterns& p = patterns();
    if (p.ci.matches(command)) {
        if (p.ciRerun.matches(command))
            return A::ciRerun;
        if (p.ciWait.matches(command))
            return A::ciWait;
        return A::ciLogs;
    }
    if (p.leadingGit.matches(command))
        return A::git;
    for (const auto& [pattern, activity] : p.ordered)
        if (pattern.matches(command))
            return activity;
    if (p.git.matches(command))
        return A::git;
    if (p.github.matches(command))
        return A::github;
    if (p.sleep.matches(command))
        return A::sleepPoll;
    if (p.scripts.matches(command))
        return A::scripts;
    if (p.shellRead.matches(command))
        return A::shellRead;
    return A::shellOther;
}

bool reportsFailure(std::string_view output)
{
    const std::string_view head = GraphemeText::leading(output, failureWindow);
    const Patterns& p = patterns();
    return p.failure.matches(head) || p.failureMark.matches(head);
}

bool mentionsPendingCI(std::string_view reply)
{
    if (!mayMentionPendingCI(reply))
        return false;
    return patterns().pending.matches(GraphemeText::trailing(reply, pendingWindow));
}

} // namespace ContextCore::SessionCommandClassifier
