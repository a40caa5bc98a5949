/*
 * Turns an allowance failure into one sentence for the user, starting with the stored provider
 * name except for an unsupported provider, whose sentence uses no name.
 */
#include "ContextCore/Allowance/ProviderQuotaError.h"

namespace ContextCore {

std::string errorDescription(const ProviderQuotaError& error)
{
    switch (error.kind) {
    case ProviderQuotaError::Kind::missingCLI:
        return error.name + " CLI was not found. Install it and sign in before checking allowance.";
    case ProviderQuotaError::Kind::requestFailed:
        return error.name + " allowance is unavailable. Open its CLI and check the account session.";
    case ProviderQuotaError::Kind::authenticationRequired:
        return error.name + " sign-in is required. Open its CLI, sign in, then check allowance again.";
    case ProviderQuotaError::Kind::unsupportedProvider:
        return "This service has no verified provider-allowance adapter.";
    }
    // Reached only when kind holds a value outside the enumerators, so such a value still yields
    // text.
    return "This service has no verified provider-allowance adapter.";
}

} // namespace ContextCore
