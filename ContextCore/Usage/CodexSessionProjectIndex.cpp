/*
 * Reads rollout paths and working folders from the first readable state database and turns them
 * into a map from session key to folder. The database limits and the row loop both watch the
 * deadline and the stop token, while unusable rows are skipped one by one. Database failures are
 * folded into two error kinds, and either of them discards the entries gathered so far.
 */
#include "ContextCore/Usage/CodexSessionProjectIndex.h"

#include "ContextCore/Support/HomeFolder.h"
#include "ContextCore/Support/PathUtilities.h"
#include "ContextCore/Support/ReadOnlyDatabase.h"
#include "ContextCore/Support/UnicodeText.h"

#include <unistd.h>

#include <vector>

namespace ContextCore {

namespace {

using IndexError = CodexSessionProjectIndex::IndexError;

// The root folder is refused along with relative paths; the length is in bytes, so 4096 passes and
// 4097 does not.
bool isUsableFolder(const std::string& folder)
{
    return folder.starts_with('/') && folder != "/" && folder.size() <= CodexSessionProjectIndex::longestFolder
        && !UnicodeText::containsControlCharacter(folder);
}

// A cancelled query is reported like a timed-out one, matching how the row loop in load treats a
// stop request.
IndexError indexError(const DatabaseError& error)
{
    switch (error.kind) {
    case DatabaseError::Kind::timedOut:
    case DatabaseError::Kind::cancelled:
        return IndexError::boundedScanExceeded;
    default:
        return IndexError::unreadable;
    }
}

} // namespace

std::string errorDescription(CodexSessionProjectIndex::IndexError error)
{
    switch (error) {
    case IndexError::unreadable:
        return "Codex's state database could not be read.";
    case IndexError::boundedScanExceeded:
        return "Codex's state database holds more sessions than can be read in time.";
    }
    return {};
}

std::expected<std::map<std::string, std::string>, IndexError> CodexSessionProjectIndex::load(
    std::stop_token stopToken) const
{
    const auto homeFolder = home.value_or(currentHomeFolder());
    const auto sessions = sessionsRoot.value_or(homeFolder / ".codex" / "sessions");

    std::vector<std::filesystem::path> candidates;
    if (databaseURL)
        candidates.push_back(*databaseURL);
    else
        candidates = {homeFolder / ".codex" / "state_5.sqlite", homeFolder / ".codex" / "sqlite" / "state_5.sqlite"};
    std::optional<std::filesystem::path> chosen;
    // The first readable place wins; a later failure to open it is an error and does not fall back
    // to the next.
    for (const auto& candidate : candidates)
        if (::access(candidate.c_str(), R_OK) == 0) {
            chosen = candidate;
            break;
        }
    if (!chosen)
        return std::map<std::string, std::string> {};

    auto database = ReadOnlyDatabase::open(*chosen, DatabaseLimits {.stopToken = stopToken});
    if (!database)
        return std::unexpected(indexError(database.error()));
    auto statement = database->prepare("SELECT rollout_path, cwd FROM threads");
    if (!statement)
        return std::unexpected(indexError(statement.error()));

    // The progress handler ends a single long step at the deadline; the row loop checks it too.
    const auto limits = DatabaseLimits::within(deadline, stopToken);
    database->setLimits(limits);

    // The closing slash keeps a sibling folder such as sessions-old from matching.
    const std::string prefix = standardizedPath(sessions.string()) + "/";
    std::map<std::string, std::string> projects;
    std::size_t rows = 0;
    for (;;) {
        const auto step = statement->step();
        if (!step)
            return std::unexpected(indexError(step.error()));
        if (*step == StepResult::done)
            break;
        // Rows skipped further down count too: row 100,000 is still read, row 100,001 fails the
        // load.
        if (++rows > rowBudget)
            return std::unexpected(IndexError::boundedScanExceeded);
        if (std::chrono::steady_clock::now() >= limits.deadline || stopToken.stop_requested())
            return std::unexpected(IndexError::boundedScanExceeded);

        auto rollout = statement->columnText(0);
        auto folder = statement->columnText(1);
        if (!rollout || !folder)
            continue;
        if (!rollout->starts_with(prefix) || !rollout->ends_with(".jsonl") || !isUsableFolder(*folder))
            continue;
        if (rollout->size() < prefix.size() + 6)
            continue;
        // With the prefix /h/.codex/sessions/, the log /h/.codex/sessions/2025/a.jsonl gives the
        // key 2025/a; the 6 is the length of .jsonl.
        auto key = rollout->substr(prefix.size(), rollout->size() - prefix.size() - 6);
        if (key.empty())
            continue;
        // If two rows give the same key, the one stepped last wins.
        projects.insert_or_assign(std::move(key), std::move(*folder));
    }
    return projects;
}

} // namespace ContextCore
