#pragma once

#include "ContextCore/Allowance/ProviderQuotaError.h"
#include "ContextCore/Allowance/ProviderQuotaReceipt.h"
#include "ContextCore/Support/Process.h"
#include "ContextCore/Usage/UsageService.h"

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string_view>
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

    friend bool operator==(const ProviderQuotaClient&, const ProviderQuotaClient&) = default;

private:
    std::expected<ProviderQuotaStatus, ProviderQuotaError> collectCodex(std::stop_token stopToken) const;
    std::expected<ProviderQuotaStatus, ProviderQuotaError> collectGrok(std::stop_token stopToken) const;
};

} // namespace ContextCore
