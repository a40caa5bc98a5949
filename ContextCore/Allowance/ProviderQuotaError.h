#pragma once

#include <string>

namespace ContextCore {

// Why an allowance check gave no receipt. The first three kinds carry the provider's display name
// ("Codex", "Claude" or "Grok").
struct ProviderQuotaError {
    enum class Kind {
        missingCLI,
        requestFailed,
        authenticationRequired,
        unsupportedProvider,
    };

    Kind kind = Kind::requestFailed;
    std::string name;

    static ProviderQuotaError missingCLI(std::string name) { return {Kind::missingCLI, std::move(name)}; }
    static ProviderQuotaError requestFailed(std::string name) { return {Kind::requestFailed, std::move(name)}; }
    static ProviderQuotaError authenticationRequired(std::string name)
    {
        return {Kind::authenticationRequired, std::move(name)};
    }
    static ProviderQuotaError unsupportedProvider() { return {Kind::unsupportedProvider, {}}; }

    friend bool operator==(const ProviderQuotaError&, const ProviderQuotaError&) = default;
};

std::string errorDescription(const ProviderQuotaError& error);

} // namespace ContextCore
