#include "ContextCore/Allowance/ProviderQuotaClient.h"

#include "ContextCore/Support/ExternalToolRunner.h"
#include "ContextCore/Support/HomeFolder.h"
#include "ContextCore/Support/ISO8601.h"

#include <string>

namespace ContextCore {

namespace {

Instant currentInstant()
{
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

} // namespace

ProviderQuotaSettings ProviderQuotaSettings::current()
{
    return ProviderQuotaSettings {currentHomeFolder(), currentProcessEnvironment(),
        {"/opt/homebrew/bin", "/usr/local/bin"}, {}, std::chrono::milliseconds(8'000),
        std::chrono::milliseconds(20'000)};
}

std::vector<std::filesystem::path> ProviderQuotaClient::candidates(std::string_view name) const
{
    const std::string tool(name);
    std::vector<std::filesystem::path> folders {settings.home / ("." + tool) / "bin", settings.home / ".local" / "bin"};
    folders.insert(folders.end(), settings.fixedFolders.begin(), settings.fixedFolders.end());
    // Relative PATH entries would make the tool depend on the current folder: skipped.
    const auto path = ExternalToolRunner::environmentValue(settings.environment, "PATH");
    for (auto& folder : ExternalToolRunner::searchFolders(path, {}))
        folders.push_back(std::move(folder));
    std::vector<std::filesystem::path> result;
    result.reserve(folders.size());
    for (const auto& folder : folders)
        result.push_back(folder / tool);
    return result;
}

std::optional<std::filesystem::path> ProviderQuotaClient::resolve(
    std::string_view name, const std::optional<std::filesystem::path>& explicitURL) const
{
    if (explicitURL) {
        if (explicitURL->is_relative())
            return std::nullopt;
        return ExternalToolRunner::locateTool(explicitURL->filename().string(), {explicitURL->parent_path()});
    }
    for (const auto& candidate : candidates(name)) {
        if (ExternalToolRunner::locateTool(candidate.filename().string(), {candidate.parent_path()}))
            return candidate;
    }
    return std::nullopt;
}

std::expected<ProviderQuotaReceipt, ProviderQuotaError> ProviderQuotaClient::loadQuota(
    UsageService service, std::stop_token stopToken) const
{
    const auto key = quotaKey(service);
    if (!key)
        return std::unexpected(ProviderQuotaError::unsupportedProvider());
    std::expected<ProviderQuotaStatus, ProviderQuotaError> status
        = std::unexpected(ProviderQuotaError::unsupportedProvider());
    if (*key == "codex")
        status = collectCodex(stopToken);
    else if (*key == "grok")
        status = collectGrok(stopToken);
    // Claude's usage-screen reading and its reset grants are not built yet: until they are, the
    // service has no adapter, which is what its sentence says.
    if (!status)
        return std::unexpected(status.error());
    return ProviderQuotaReceipt {
        std::string(providerQuotaSchemaVersion), formatISO8601(currentInstant()), {std::move(*status)}};
}

std::expected<ProviderQuotaStatus, ProviderQuotaError> ProviderQuotaClient::collectCodex(std::stop_token) const
{
    if (!resolve("codex", codexURL))
        return std::unexpected(ProviderQuotaError::missingCLI("Codex"));
    return std::unexpected(ProviderQuotaError::requestFailed("Codex"));
}

std::expected<ProviderQuotaStatus, ProviderQuotaError> ProviderQuotaClient::collectGrok(std::stop_token) const
{
    if (!resolve("grok", grokURL))
        return std::unexpected(ProviderQuotaError::missingCLI("Grok"));
    return std::unexpected(ProviderQuotaError::requestFailed("Grok"));
}

} // namespace ContextCore
