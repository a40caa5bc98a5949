#pragma once

#include "ContextCore/Allowance/ClaudeResetGrantReader.h"
#include "ContextCore/Allowance/ProviderQuotaError.h"
#include "ContextCore/Allowance/ProviderQuotaReceipt.h"
#include "ContextCore/Support/Process.h"
#include "ContextCore/Usage/UsageService.h"

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ContextCore {

// What a check sees of the machine: the home folder, the environment (PATH for the lookup, and the
// tools' own environment) and the folders tried after the home folder. Tests build their own.
struct ProviderQuotaSettings {
    std::filesystem::path home;
    ProcessEnvironment environment;
    std::vector<std::filesystem::path> fixedFolders; // /opt/homebrew/bin, /usr/local/bin
    std::filesystem::path temporaryParent; // where a tool's private working folder is made
    std::chrono::milliseconds codexDeadline {8'000};
    std::chrono::milliseconds grokRequestDeadline {20'000};
    // Claude Code's usage screen: start-up before "/usage" is typed, the reading after it, and the
    // quiet that tells a settled screen.
    std::chrono::milliseconds claudeStartup {5'000};
    std::chrono::milliseconds claudeReadingDeadline {15'000};
    std::chrono::milliseconds claudeQuietPeriod {900};

    static ProviderQuotaSettings current();

    friend bool operator==(const ProviderQuotaSettings&, const ProviderQuotaSettings&) = default;
};

// Asks a provider's own command-line tool how much of the user's allowance is left. Keeps no state:
// every check starts its tool afresh and ends it, with its whole process group, before returning.
struct ProviderQuotaClient {
    std::optional<std::filesystem::path> codexURL; // absent: look "codex" up
    std::optional<std::filesystem::path> claudeURL;
    std::optional<std::filesystem::path> grokURL;
    ProviderQuotaSettings settings = ProviderQuotaSettings::current();
    // Absent: the reader for Claude's own endpoint, with the settings' home and environment. Tests
    // put one in that talks to their own server.
    std::optional<ClaudeResetGrantReader> claudeResetGrantReader;

    // One check, blocking the calling thread. A receipt holds exactly one status. A stop request
    // ends a running tool at once and the check fails.
    std::expected<ProviderQuotaReceipt, ProviderQuotaError> loadQuota(
        UsageService service, std::stop_token stopToken = {}) const;

    // The executable to run: the explicit one when it is an executable regular file (no search then),
    // else the first such file among `candidates`.
    std::optional<std::filesystem::path> resolve(
        std::string_view name, const std::optional<std::filesystem::path>& explicitURL) const;
    // ~/.<name>/bin/<name>, ~/.local/bin/<name>, the fixed folders, then each absolute PATH entry.
    std::vector<std::filesystem::path> candidates(std::string_view name) const;

    // The installed Claude Code version ("2.1.328"): from an executable named after its version, or
    // from its --version output. Absent on any problem.
    std::optional<std::string> claudeVersion(const std::filesystem::path& executable) const;
    // Claude Code's "/usage" screen on a pseudo-terminal: the reading and the version it shows.
    std::expected<std::pair<ProviderQuotaStatus, std::optional<std::string>>, ProviderQuotaError> collectClaude(
        std::stop_token stopToken = {}) const;

    friend bool operator==(const ProviderQuotaClient&, const ProviderQuotaClient&) = default;

private:
    std::expected<ProviderQuotaStatus, ProviderQuotaError> collectCodex(std::stop_token stopToken) const;
    std::expected<ProviderQuotaStatus, ProviderQuotaError> collectGrok(std::stop_token stopToken) const;
    std::expected<ProviderQuotaStatus, ProviderQuotaError> loadClaude(std::stop_token stopToken) const;
};

} // namespace ContextCore
