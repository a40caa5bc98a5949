#pragma once

#include "ContextCore/Allowance/ProviderQuotaReceipt.h"
#include "ContextCore/Support/HttpClient.h"
#include "ContextCore/Support/ISO8601.h"
#include "ContextCore/Support/Process.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace ContextCore {

struct ClaudeResetGrantError {
    enum class Kind {
        credentialUnavailable,
        cliVersionUnavailable,
        unsupportedResponse,
        requestFailed,
    };

    Kind kind = Kind::requestFailed;

    friend bool operator==(const ClaudeResetGrantError&, const ClaudeResetGrantError&) = default;
};

std::string errorDescription(const ClaudeResetGrantError& error);

// Asks Claude's OAuth usage endpoint, in the name of Claude Code's own sign-in, for the two usage
// windows and the reset grants. The token lives only in memory while one request is built and sent;
// nothing is stored and nothing is retried.
class ClaudeResetGrantReader {
public:
    // The reader the app uses: the fixed https host, the system's trust store.
    ClaudeResetGrantReader(std::filesystem::path home, ProcessEnvironment environment);

    // Tests only: a loopback https server and the CA that certifies it. The app never calls this,
    // so no setting or variable can send the token anywhere else.
    static ClaudeResetGrantReader forTesting(std::filesystem::path home, ProcessEnvironment environment,
        std::string baseAddress, std::filesystem::path caBundle);

    static constexpr std::size_t bodyCap = 262'144;
    static constexpr std::size_t credentialCap = 65'536;
    static constexpr std::size_t grantCap = 128;

    std::expected<ProviderQuotaStatus, ClaudeResetGrantError> load(
        const std::optional<std::string>& cliVersion, std::stop_token stopToken = {}) const;

    // The credential file Claude Code keeps on Linux (what its keychain item holds on macOS).
    std::expected<std::string, ClaudeResetGrantError> credential() const;

    // The status to show: the OAuth windows and grants, with the plan and paid credits of the
    // usage screen when there is one.
    static ProviderQuotaStatus mergingCLIDetails(
        const std::optional<ProviderQuotaStatus>& screen, const ProviderQuotaStatus& oauth);

    static std::expected<ProviderQuotaStatus, ClaudeResetGrantError> quotaStatus(std::string_view body, Instant now);
    static std::expected<ClaudeResetGrantSummary, ClaudeResetGrantError> parse(std::string_view body, Instant now);
    std::expected<HttpRequest, ClaudeResetGrantError> request(
        std::string_view credential, std::string_view cliVersion, Instant now) const;
    static std::optional<Instant> isoDate(std::string_view text);

    friend bool operator==(const ClaudeResetGrantReader&, const ClaudeResetGrantReader&) = default;

private:
    ClaudeResetGrantReader(std::filesystem::path home, ProcessEnvironment environment, std::string baseAddress,
        std::filesystem::path caBundle);

    std::filesystem::path home_;
    ProcessEnvironment environment_;
    std::string baseAddress_;
    std::filesystem::path caBundle_;
};

} // namespace ContextCore
