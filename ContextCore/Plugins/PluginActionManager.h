#pragma once

#include "ContextCore/Memory/MemoryPaths.h"
#include "ContextCore/Plugins/PluginActionError.h"
#include "ContextCore/Plugins/PluginActionPlan.h"
#include "ContextCore/Plugins/PluginActionReceipt.h"
#include "ContextCore/Plugins/PluginCacheEvidence.h"
#include "ContextCore/Plugins/PluginInventoryEntry.h"
#include "ContextCore/Support/Process.h"
#include "ContextCore/Support/UUID.h"

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ContextCore {

// Disables, enables or uninstalls one plugin by running its owner's own command-line tool with a
// previewed command; never touches plugin files itself. A plan is applied once, after the evidence
// is checked again against a fresh scan; a receipt marked started is written before the command
// runs and replaced by the outcome afterwards. The tool runs in a session of its own, without a
// terminal; its one-line JSON answer is read only for its word that nothing had to change. Public
// operations run one at a time, except that apply lets others (history) run while the owner's
// command does.
class PluginActionManager {
public:
    // Homebrew's and the local prefix; on Linux also /usr/bin, where a global npm install with the
    // distribution's node puts the tools.
    static std::vector<std::filesystem::path> defaultSystemToolFolders();

    struct TestHooks {
        // Replaces this process's environment, read for the custom-home check and the command.
        std::optional<ProcessEnvironment> environment;
        // The tool folders after <home>/.local/bin.
        std::vector<std::filesystem::path> systemToolFolders = defaultSystemToolFolders();
        std::chrono::milliseconds commandDeadline {45'000};
    };

    static constexpr std::size_t maximumReceiptBytes = 64 * 1024;
    static constexpr double listingTimeoutSeconds = 2;

    static constexpr std::string_view startedStatus = "Started · completion unverified";
    static constexpr std::string_view launchFailedStatus
        = "Could not launch the plugin manager. No success was verified.";
    static constexpr std::string_view timedOutStatus = "Timed out · result unknown. Recheck before retrying.";
    static constexpr std::string_view completedStatus = "Owner command completed · rescan required";
    // Follows the completed status when the tool said the plugin already was as requested, then
    // ": " and the tool's own message, when it gave a short plain one.
    static constexpr std::string_view unchangedNote = " · no change";
    // The tool's one JSON line is read up to this size; more stops it like any output cap.
    static constexpr std::size_t maximumCommandOutputBytes = 1024 * 1024;
    static constexpr std::size_t maximumToolMessageCharacters = 300;
    static constexpr std::size_t maximumToolMessageBytes = 1200;

    // Nothing is created on disk until a receipt is saved.
    PluginActionManager(const std::filesystem::path& home, const std::filesystem::path& storage);
    PluginActionManager(const std::filesystem::path& home, const std::filesystem::path& storage, TestHooks hooks);

    PluginActionManager(const PluginActionManager&) = delete;
    PluginActionManager& operator=(const PluginActionManager&) = delete;

    const std::filesystem::path& storage() const { return storage_; }

    // Checks everything that can be checked before running anything and remembers the plan with the
    // evidence of a scan of the plan's working folder.
    std::expected<PluginActionPlan, PluginActionError> prepare(
        const PluginInventoryEntry& entry, PluginAction action, const std::optional<PluginRegistration>& registration);

    // Takes the plan (and any other pending plan of the same plugin) out, checks the evidence again,
    // runs the owner's command and returns the final receipt.
    std::expected<PluginActionReceipt, PluginActionError> apply(const UUID& id);

    // Every stored receipt, newest first; one damaged or linked receipt fails the whole call.
    std::expected<std::vector<PluginActionReceipt>, PluginActionError> history();

    // Appends the verdict of a rescan to the receipt's status.
    std::expected<PluginActionReceipt, PluginActionError> recordVerification(const UUID& id, bool verified);

private:
    struct Evidence {
        PluginInventoryEntry entry;
        PluginCacheEvidence cache;
    };

    bool unchanged(const PluginInventoryEntry& current, const Evidence& expected, const std::string& target) const;
    ProcessEnvironment environment() const;
    std::expected<std::string, PluginActionError> executable(AgentRuntime owner) const;
    std::expected<void, PluginActionError> verifyDefaultHome(AgentRuntime owner) const;
    std::expected<void, PluginActionError> safeStorage() const;
    std::expected<void, PluginActionError> save(const PluginActionReceipt& receipt) const;
    std::expected<std::vector<PluginActionReceipt>, PluginActionError> historyLocked() const;
    std::string runCommand(const PluginActionPlan& plan) const;
    std::string targetSettingsFile(const PluginActionPlan& plan) const;

    mutable std::mutex mutex_;
    MemoryPaths::HomeForms home_;
    std::filesystem::path storage_;
    std::map<UUID, PluginActionPlan> plans_;
    std::map<UUID, Evidence> expected_;
    TestHooks hooks_;
};

// The receipt of a plan with the given status, dated now.
PluginActionReceipt receiptOf(const PluginActionPlan& plan, std::string status);

} // namespace ContextCore
