/*
 * Runs a plugin change in two steps tied together by a plan id. Preparing checks the request,
 * scans the plan's working folder and stores the plan with its evidence in two maps under the same
 * id. Applying removes both, repeats the checks against a new scan, saves a started receipt, runs
 * the owner's command and overwrites that receipt with the outcome. Receipts are JSON files in one
 * storage folder, from which the history is read afresh each time. One mutex guards the maps and
 * the receipts and is released only while the command runs.
 */
#include "ContextCore/Plugins/PluginActionManager.h"

#include "ContextCore/Plugins/PluginCacheEvidence.h"
#include "ContextCore/Plugins/PluginInventory.h"
#include "ContextCore/Support/BoundedDirectoryReader.h"
#include "ContextCore/Support/GraphemeText.h"
#include "ContextCore/Support/NoFollowFile.h"
#include "ContextCore/Support/PathDisplay.h"
#include "ContextCore/Support/PathUtilities.h"
#include "ContextCore/Support/RegularExpression.h"
#include "ContextCore/Support/StrictJson.h"
#include "ContextCore/Support/UnicodeText.h"

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace ContextCore {

namespace {

namespace fs = std::filesystem;
using Kind = PluginActionError::Kind;

std::unexpected<PluginActionError> refuse(std::string_view message)
{
    return std::unexpected(PluginActionError {.kind = Kind::refused, .message = std::string(message)});
}

std::unexpected<PluginActionError> writeFailure(FileWriteError error)
{
    return std::unexpected(PluginActionError {.kind = Kind::storageFailed, .write = std::move(error)});
}

Instant now()
{
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

constexpr std::string_view evidenceChanged
    = "Plugin evidence changed since preview. Recheck and review the action again.";
constexpr std::string_view linkedHistory = "Linked history rejected.";

bool isFolder(const std::string& path)
{
    // Follows links, so a link to a folder counts; a path that cannot be examined does not.
    struct stat status { };
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The first entry of the scan with the id, if any.
std::optional<PluginInventoryEntry> findEntry(const PluginInventorySnapshot& snapshot, const std::string& id)
{
    const auto found = std::ranges::find_if(snapshot.entries, [&](const auto& entry) { return entry.id() == id; });
    if (found == snapshot.entries.end())
        return std::nullopt;
    return *found;
}

std::vector<PluginPreference> preferencesFor(const PluginInventoryEntry& entry, const std::string& file)
{
    std::vector<PluginPreference> result;
    // Paths are compared as text, so the file must be named in the same form as the scan names it.
    for (const auto& preference : entry.preferences)
        if (MemoryPaths::same(preference.path, file))
            result.push_back(preference);
    return result;
}

// Claude answers `--json` with one JSON object on one line. Only its own `alreadyInGoalState: true`
// says the plugin already was as requested (its exit status is then 1, as for a failure); the
// message comes along when it is short, plain text. Nothing else, output or exit status, says so.
std::optional<std::string> alreadyInGoalState(std::string_view output)
{
    const auto document = StrictJson::parse(output);
    // No value means the tool did not say so; an empty string means it did, but without a message
    // fit to show.
    if (!document || !document->is_object())
        return std::nullopt;
    const auto reached = document->find("alreadyInGoalState");
    // The value has to be a JSON boolean: the string "true" or the number 1 is not accepted.
    if (reached == document->end() || !reached->is_boolean() || !reached->get<bool>())
        return std::nullopt;
    const auto message = document->find("message");
    if (message == document->end() || !message->is_string())
        return std::string();
    const std::string text = UnicodeText::trim(message->get_ref<const std::string&>());
    if (UnicodeText::containsControlCharacter(text))
        return std::string();
    const auto shown = GraphemeText::leading(text, PluginActionManager::maximumToolMessageCharacters);
    // Few characters can still be many bytes (marks stacked on one letter): no message then.
    if (shown.size() > PluginActionManager::maximumToolMessageBytes)
        return std::string();
    // A shorter result means the text was cut at 300 characters, and only then is the ellipsis
    // added.
    return shown.size() == text.size() ? text : std::string(shown) + "…";
}

} // namespace

// The receipt takes the plan's id, so the started and the final receipt of one plan share a file
// name and the second replaces the first.
PluginActionReceipt receiptOf(const PluginActionPlan& plan, std::string status)
{
    return PluginActionReceipt {
        .id = plan.id,
        .pluginKey = plan.pluginKey,
        .owner = std::string(toString(plan.owner)),
        .action = std::string(toString(plan.action)),
        .scope = plan.scope,
        .workingDirectory = plan.workingDirectory,
        .date = now(),
        .status = std::move(status),
    };
}

PluginActionManager::PluginActionManager(const fs::path& home, const fs::path& storage)
    : PluginActionManager(home, storage, TestHooks {})
{
}

// The home's links are resolved once, here; later checks compare against this stored result even
// if a link is changed meanwhile.
PluginActionManager::PluginActionManager(const fs::path& home, const fs::path& storage, TestHooks hooks)
    : home_(MemoryPaths::homeForms(home))
    , storage_(standardizedPath(storage.string()))
    , hooks_(std::move(hooks))
{
}

std::vector<fs::path> PluginActionManager::defaultSystemToolFolders()
{
#if defined(__linux__)
    return {"/opt/homebrew/bin", "/usr/local/bin", "/usr/bin"};
#else
    return {"/opt/homebrew/bin", "/usr/local/bin"};
#endif
}

ProcessEnvironment PluginActionManager::environment() const
{
    // A hook environment replaces the real one entirely, even when it is empty; nothing is merged.
    return hooks_.environment ? *hooks_.environment : currentProcessEnvironment();
}

std::expected<void, PluginActionError> PluginActionManager::verifyDefaultHome(AgentRuntime owner) const
{
    const auto variables = environment();
    const auto found = variables.find(owner == AgentRuntime::codex ? "CODEX_HOME" : "CLAUDE_CONFIG_DIR");
    // An unset or empty variable counts as the default location.
    if (found == variables.end() || found->second.empty())
        return {};
    // The default folder reached through either form of the home folder: a home behind a link
    // (/home → /var/home) is the system's layout, not a custom home.
    const std::string folder = owner == AgentRuntime::codex ? ".codex" : ".claude";
    const std::string value = standardizedPath(found->second);
    // With the home /home/me, "/home/me/.codex" gives ".codex" and passes. A relative value is
    // refused before the lookup, and a path outside the home gives no value, which equals no
    // folder name.
    if (value.starts_with("/") && MemoryPaths::relativeToHome(value, home_) == folder)
        return {};
    return refuse("A custom agent home is active. This action only supports the default location shown in the "
                  "inventory.");
}

// Takes the first match in search order, with the home's .local/bin ahead of the system folders.
// The result has its links resolved, which lets apply notice when a link has since been pointed at
// another file.
std::expected<std::string, PluginActionError> PluginActionManager::executable(AgentRuntime owner) const
{
    const std::string name = owner == AgentRuntime::claude ? "claude" : "codex";
    std::vector<std::string> folders {appendingPathComponent(home_.resolved, ".local/bin")};
    for (const auto& folder : hooks_.systemToolFolders)
        folders.push_back(folder.string());
    std::string searched;
    for (std::size_t index = 0; index < folders.size(); ++index) {
        const std::string candidate = appendingPathComponent(folders[index], name);
        struct stat status { };
        // stat follows links, so a link to an executable regular file is accepted, while a folder
        // of the same name is passed over.
        if (::stat(candidate.c_str(), &status) == 0 && S_ISREG(status.st_mode)
            && ::access(candidate.c_str(), X_OK) == 0)
            return resolvingSymlinks(candidate);
        // Joins the folders as a sentence would: three of them read "a, b and c", two read "a and
        // b".
        if (index > 0)
            searched += index + 1 == folders.size() ? " and " : ", ";
        searched += PathDisplay::abbreviatingHome(folders[index], home_.resolved);
    }
    return refuse(std::string(toString(owner))
        + "'s command-line manager is not installed in a supported location (searched " + searched
        + "). Use its own plugin settings.");
}

std::expected<PluginActionPlan, PluginActionError> PluginActionManager::prepare(
    const PluginInventoryEntry& entry, PluginAction action, const std::optional<PluginRegistration>& registration)
{
    // Held until the plan is stored, so the scan below also keeps other operations waiting.
    const std::scoped_lock lock(mutex_);
    if (auto home = verifyDefaultHome(entry.owner); !home)
        return std::unexpected(home.error());

    // Only a whole-subject match: the wrapper's `$` never matches before a final line break.
    static const auto identity
        = RegularExpression::compile("^[A-Za-z0-9_][A-Za-z0-9_.-]*@[A-Za-z0-9_][A-Za-z0-9_.-]*$");
    const std::string key = entry.pluginKey();
    // A pattern that did not compile counts as no match, so the request is refused. Since neither
    // half of the key may begin with "-", the key cannot be taken for an option when it becomes a
    // command argument: "tool@market" passes, "-x@market" does not.
    const auto matched = identity ? identity->matches(key) : std::expected<bool, RegularExpressionError>(false);
    if ((entry.owner != AgentRuntime::codex && entry.owner != AgentRuntime::claude) || !matched || !*matched)
        return refuse("Unsupported plugin identity or owner.");

    const auto tool = executable(entry.owner);
    if (!tool)
        return std::unexpected(tool.error());

    // Scope, working folder and arguments depend on the owner and are filled in by the branches
    // below.
    PluginActionPlan plan {
        .id = UUID::random(),
        .owner = entry.owner,
        .pluginKey = key,
        .action = action,
        .executable = *tool,
    };
    if (entry.owner == AgentRuntime::codex) {
        if (action != PluginAction::uninstall)
            return refuse("This Codex CLI exposes removal only. Use Codex settings for enablement.");
        // A Codex removal needs a preference that was read from the home's own config.toml, under
        // either form of the home. The registration argument plays no part in this branch.
        const bool declared = std::ranges::any_of(entry.preferences, [&](const PluginPreference& preference) {
            return MemoryPaths::relativeToHome(standardizedPath(preference.path), home_) == ".codex/config.toml";
        });
        if (!declared)
            return refuse("No user-scope Codex declaration was verified. Review this installation in Codex before "
                          "removing it.");
        plan.scope = "user";
        plan.workingDirectory = home_.resolved;
        plan.arguments = {"plugin", "remove", key, "--json"};
    } else {
        // The chosen registration must equal one the entry itself lists, so a stale or made-up
        // selection is refused before its scope and project are used.
        const bool selectable = entry.registryVerified && registration
            && std::ranges::find(entry.registrations, *registration) != entry.registrations.end()
            && (registration->scope == "user" || registration->scope == "project" || registration->scope == "local");
        if (!selectable)
            return refuse("Select a verified user, project or local registration first. Managed registrations are "
                          "read-only.");
        plan.scope = registration->scope;
        if (plan.scope == "user") {
            plan.workingDirectory = home_.resolved;
        } else {
            // Standardised before any test, so "/home/me/../../etc" is judged where it leads.
            const std::string project = registration->project ? standardizedPath(*registration->project) : "";
            const auto below = project.starts_with("/") ? MemoryPaths::relativeToHome(project, home_) : std::nullopt;
            // No value means the project is missing, relative or outside the home; an empty one
            // means it is the home folder itself. Both are refused, as is a project reached
            // through a link below the home.
            if (!below || below->empty() || MemoryPaths::isLinked(project, home_))
                return refuse("The project registration has no safe working folder.");
            plan.workingDirectory = project;
        }
        const std::string verb = action == PluginAction::disable ? "disable"
            : action == PluginAction::enable                     ? "enable"
                                                                 : "uninstall";
        // Disabling at user scope gives: plugin disable <key> --scope user --json. The scope is
        // passed explicitly so that the command acts on the registration that was selected.
        plan.arguments = {"plugin", verb, key, "--scope", plan.scope, "--json"};
        if (action == PluginAction::uninstall)
            plan.arguments.emplace_back("--keep-data");
    }
    if (!isFolder(plan.workingDirectory))
        return refuse("The registered working folder is unavailable.");

    // The evidence apply compares against is seen from the plan's own folder, whose settings files
    // are the ones the command changes; the screen's entry may come from a scan of another folder.
    const auto scanned = PluginInventory::scan(home_.resolved, fs::path(plan.workingDirectory), {});
    // A scan without a result is reported as cancelled, here and in apply.
    if (!scanned)
        return std::unexpected(PluginActionError {.kind = Kind::cancelled});
    auto evidence = findEntry(*scanned, entry.id());
    if (!evidence)
        return refuse(evidenceChanged);
    // The cache is examined for the scanned entry, not the caller's, so both halves of the
    // evidence describe the same moment and folder.
    auto cache = PluginCacheEvidence::of(*evidence, listingTimeoutSeconds);
    // Both maps are filled only after the last check, so a refused request leaves nothing pending.
    // They must keep the same ids, because apply needs an item from each.
    expected_.emplace(plan.id, Evidence {.entry = std::move(*evidence), .cache = std::move(cache)});
    plans_.emplace(plan.id, plan);
    return plan;
}

std::string PluginActionManager::targetSettingsFile(const PluginActionPlan& plan) const
{
    if (plan.owner == AgentRuntime::codex)
        return appendingPathComponent(home_.resolved, ".codex/config.toml");
    if (plan.scope == "user")
        return appendingPathComponent(home_.resolved, ".claude/settings.json");
    if (plan.scope == "local")
        return appendingPathComponent(plan.workingDirectory, ".claude/settings.local.json");
    // Only "project" is left here, since prepare admits no scope besides user, project and local.
    return appendingPathComponent(plan.workingDirectory, ".claude/settings.json");
}

std::expected<PluginActionReceipt, PluginActionError> PluginActionManager::apply(const UUID& id)
{
    std::unique_lock lock(mutex_);
    const auto planned = plans_.find(id);
    if (planned == plans_.end())
        return refuse("Preview expired. Review the action again.");
    // Moved into a local before the erase, because the comparison below and the unlocked command
    // run still need it after the map item is gone.
    const PluginActionPlan plan = std::move(planned->second);
    // Erasing first has two effects. The plan is used up even when a later check fails, so another
    // attempt needs a new prepare. It also keeps this plan out of the sweep below, which would
    // otherwise delete the evidence that is looked up next.
    plans_.erase(planned);
    // Two plans of one plugin must not both run: the others are dropped with this one.
    std::erase_if(plans_, [&](const auto& item) {
        const bool samePlugin = item.second.owner == plan.owner && item.second.pluginKey == plan.pluginKey;
        // The evidence goes with its plan, or it would stay in the map with nothing left to remove
        // it.
        if (samePlugin)
            expected_.erase(item.first);
        return samePlugin;
    });
    const auto expectedEntry = expected_.find(id);
    if (expectedEntry == expected_.end())
        return refuse("Plugin evidence expired.");
    const Evidence expected = std::move(expectedEntry->second);
    expected_.erase(expectedEntry);

    // The environment and the installed tools may have changed since prepare, so both are checked
    // again.
    if (auto home = verifyDefaultHome(plan.owner); !home)
        return std::unexpected(home.error());
    const auto tool = executable(plan.owner);
    if (!tool)
        return std::unexpected(tool.error());
    // Compares resolved paths: if the tool's link led to one version's folder at preview and leads
    // to another now, the action is refused.
    if (*tool != plan.executable)
        return refuse("The plugin manager changed since preview.");

    const auto scanned = PluginInventory::scan(home_.resolved, fs::path(plan.workingDirectory), {});
    if (!scanned)
        return std::unexpected(PluginActionError {.kind = Kind::cancelled});

    const std::string target = targetSettingsFile(plan);
    // Checked before the started receipt is written, so a settings file or folder linked elsewhere
    // stops the action without leaving a receipt behind.
    if (MemoryPaths::isLinked(target, home_))
        return refuse("The target settings path is linked. Manage it through the owning agent.");
    // The scan names files through the resolved home; the target may name them through the given one.
    const std::string scannedTarget = resolvingSymlinks(target);
    // Looks the plugin up by id in the new scan; one that has disappeared counts as changed
    // evidence.
    const auto current = findEntry(*scanned, expected.entry.id());
    if (!current || !unchanged(*current, expected, scannedTarget))
        return refuse(evidenceChanged);

    // Has to succeed before the command runs. If this process ends midway, the started receipt
    // remains as the record that an outcome is unknown.
    if (auto saved = save(receiptOf(plan, std::string(startedStatus))); !saved)
        return std::unexpected(saved.error());

    // Other requests (history) are served while the owner's command runs.
    lock.unlock();
    // Works without the lock because it reads only the local plan and members that are set in the
    // constructor.
    std::string status = runCommand(plan);
    lock.lock();

    auto receipt = receiptOf(plan, std::move(status));
    // Replaces the started receipt. When this write fails the caller gets a storage error although
    // the command has already run.
    if (auto saved = save(receipt); !saved)
        return std::unexpected(saved.error());
    return receipt;
}

// Compares only what bears on the action: the registrations, the preferences from the target
// settings file, the registry verdict and the cache. A preference changed in some other settings
// file does not stop the plan.
bool PluginActionManager::unchanged(
    const PluginInventoryEntry& current, const Evidence& expected, const std::string& target) const
{
    const PluginInventoryEntry& before = expected.entry;
    if (current.registrations != before.registrations
        || preferencesFor(current, target) != preferencesFor(before, target)
        || current.registryVerified != before.registryVerified)
        return false;
    // Sessions coming and going are no change; a folder that cannot be listed now is.
    const auto cache = PluginCacheEvidence::of(current, listingTimeoutSeconds);
    // Equality alone is not enough: two incomplete listings could be equal without showing that
    // nothing changed.
    return cache == expected.cache && cache.complete();
}

// Turns each outcome into status text and returns no error, so that apply has something to replace
// the started receipt with.
std::string PluginActionManager::runCommand(const PluginActionPlan& plan) const
{
    ProcessRequest request {
        .executable = plan.executable,
        .arguments = plan.arguments,
        .workingFolder = plan.workingDirectory,
        .environment = environment(),
        .deadline = hooks_.commandDeadline,
        .outputCap = maximumCommandOutputBytes,
        .standardOutput = StandardOutput::captured,
        .pollInterval = std::chrono::milliseconds(100),
        .ownSession = true,
    };
    // Set after the environment is copied, so it overrides the inherited PATH. The tool then looks
    // for programs in these folders however this process was started.
    request.environment["PATH"]
        = appendingPathComponent(home_.resolved, ".local/bin") + ":/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin";
    const auto result = runProcess(request);
    if (result) {
        // Asked before the exit status, because this answer comes with exit status 1 and would
        // otherwise read as a failure. With the message "Already disabled" the status becomes
        // "Owner command completed · rescan required · no change: Already disabled".
        if (const auto message = alreadyInGoalState(result->standardOutput))
            return std::string(completedStatus) + std::string(unchangedNote)
                + (message->empty() ? "" : ": " + *message);
        if (result->exitStatus == 0)
            return std::string(completedStatus);
        return "Owner command failed (exit " + std::to_string(result->exitStatus) + ") · recheck before retrying";
    }
    switch (result.error().kind) {
    case ProcessError::Kind::launchFailed:
        return std::string(launchFailedStatus);
    case ProcessError::Kind::timedOut:
        return std::string(timedOutStatus);
    case ProcessError::Kind::abnormalExit:
        // A death by signal is never a completion.
        return "Owner command failed (signal " + std::to_string(result.error().signal) + ") · recheck before retrying";
    // In these cases the tool may have finished its change before the run broke off, so the status
    // claims neither success nor failure.
    case ProcessError::Kind::outputTooLarge:
    case ProcessError::Kind::readFailed:
    case ProcessError::Kind::cancelled:
    case ProcessError::Kind::outOfMemory: // not watched here: standard error is the null device
        break;
    }
    return "Owner command result unknown · recheck before retrying";
}

// Runs before receipts are read or written and creates the folder if needed. The link check comes
// first, so that no folder is made at a place a link leads to.
std::expected<void, PluginActionError> PluginActionManager::safeStorage() const
{
    if (MemoryPaths::isLinked(storage_.string(), home_))
        return refuse(linkedHistory);
    if (auto made = makePrivateFolder(storage_); !made) {
        // A link found while making the folder gets the same sentence as one found by the check
        // above.
        if (made.error().kind == FileWriteError::Kind::targetIsSymbolicLink)
            return refuse(linkedHistory);
        return writeFailure(made.error());
    }
    return {};
}

std::expected<void, PluginActionError> PluginActionManager::save(const PluginActionReceipt& receipt) const
{
    if (auto safe = safeStorage(); !safe)
        return safe;
    const auto text = encodeReceipt(receipt);
    // An encoding failure has no file error of its own, so it is reported as a failed write to the
    // storage folder.
    if (!text)
        return writeFailure(FileWriteError {.kind = FileWriteError::Kind::ioFailed, .path = storage_});
    // The name comes from the receipt's id, so saving the same receipt again replaces its file.
    // Mode 0600 lets only the file's owner read and write it.
    if (auto written = writeFileAtomically(storage_ / (receipt.id.uuidString() + ".json"), *text, 0600); !written)
        return writeFailure(written.error());
    return {};
}

std::expected<std::vector<PluginActionReceipt>, PluginActionError> PluginActionManager::history()
{
    const std::scoped_lock lock(mutex_);
    return historyLocked();
}

// Expects the caller to hold the mutex. It is separate from history because recordVerification
// already holds the lock, and a std::mutex must not be locked twice by one thread.
std::expected<std::vector<PluginActionReceipt>, PluginActionError> PluginActionManager::historyLocked() const
{
    struct stat status { };
    // A folder that does not exist yet is an empty history, and reading it creates nothing. lstat
    // looks at the link itself, so a dangling link is not mistaken for a missing folder and goes
    // on to the check below.
    if (::lstat(storage_.c_str(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR))
        return std::vector<PluginActionReceipt> {};
    if (auto safe = safeStorage(); !safe)
        return std::unexpected(safe.error());

    const auto listing = BoundedDirectoryReader::typedChildren(storage_, listingTimeoutSeconds);
    if (!listing)
        return std::unexpected(PluginActionError {.kind = Kind::listingFailed, .message = listing.error().message});

    std::vector<PluginActionReceipt> receipts;
    for (const auto& entry : *listing) {
        // Files with another extension are ignored and cannot make the call fail.
        if (entry.path.extension() != ".json")
            continue;
        const std::string path = entry.path.string();
        if (MemoryPaths::isLinked(path, home_))
            return refuse(linkedHistory);
        const auto unreadable
            = [&] { return std::unexpected(PluginActionError {.kind = Kind::receiptUnreadable, .path = path}); };
        const auto file = NoFollowFile::open(entry.path);
        if (!file)
            return unreadable();
        // Asks the opened file rather than the path, so the type checked belongs to the very file
        // that is read.
        const auto opened = file->status();
        if (!opened || !S_ISREG(opened->st_mode))
            return unreadable();
        const auto text = file->readBounded(maximumReceiptBytes);
        // A receipt above 64 * 1024 = 65,536 bytes is reported as unreadable instead of being
        // decoded in part.
        if (!text || text->size() > maximumReceiptBytes)
            return unreadable();
        auto receipt = decodePluginActionReceipt(*text);
        if (!receipt)
            return std::unexpected(
                PluginActionError {.kind = Kind::receiptDamaged, .path = path, .decoding = receipt.error()});
        receipts.push_back(std::move(*receipt));
    }
    // Stable, so receipts with equal dates keep the order of the listing.
    std::ranges::stable_sort(receipts, std::ranges::greater {}, &PluginActionReceipt::date);
    return receipts;
}

std::expected<PluginActionReceipt, PluginActionError> PluginActionManager::recordVerification(
    const UUID& id, bool verified)
{
    const std::scoped_lock lock(mutex_);
    // Reads the whole history, so one unreadable or damaged receipt also prevents a verdict on any
    // other.
    const auto receipts = historyLocked();
    if (!receipts)
        return std::unexpected(receipts.error());
    const auto found = std::ranges::find(*receipts, id, &PluginActionReceipt::id);
    if (found == receipts->end())
        return refuse("Plugin receipt unavailable.");
    PluginActionReceipt receipt = *found;
    // Appends and keeps the date: a completed receipt becomes "Owner command completed · rescan
    // required · requested local state verified". A second call adds a second verdict after the
    // first.
    receipt.status += verified ? " · requested local state verified" : " · requested state not verified";
    if (auto saved = save(receipt); !saved)
        return std::unexpected(saved.error());
    return receipt;
}

} // namespace ContextCore
