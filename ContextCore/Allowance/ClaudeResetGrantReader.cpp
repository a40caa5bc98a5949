/*
 * Turns Claude Code's stored sign-in into one GET request and its JSON answer into a quota status.
 * load drives it in order: credential reads the file, request checks the token and builds the
 * headers, HttpClient sends, and quotaStatus reads the body. quotaStatus needs both usage windows,
 * then hands the same body to parse for the reset grants, whose failure becomes a text in the
 * status and not an error. mergingCLIDetails is a separate step for the caller, who supplies the
 * usage screen's reading. Failures travel as a Kind, and errorDescription turns it into the
 * sentence to show.
 */
#include "ContextCore/Allowance/ClaudeResetGrantReader.h"

#include "ContextCore/Support/NoFollowFile.h"
#include "ContextCore/Support/StrictJson.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

namespace ContextCore {

namespace {

using Kind = ClaudeResetGrantError::Kind;

// Fixed here on purpose: the bearer token goes to this host and nowhere else.
constexpr std::string_view usageHost = "https://api.anthropic.com";
constexpr std::string_view usagePath = "/api/oauth/usage?cedar_ember=1&skip_spend=1";

std::unexpected<ClaudeResetGrantError> fail(Kind kind)
{
    return std::unexpected(ClaudeResetGrantError {kind});
}

// Accepts exactly three dot-separated digit groups: "2.1.30" passes, while "2.1", "2..1" and
// "2.1.0-beta" fail. request puts the text into the User-Agent header, so no space or line break
// can get in that way.
bool isVersion(std::string_view text)
{
    int groups = 0;
    std::size_t digits = 0;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '.' && digits > 0 && groups < 2) {
            ++groups;
            digits = 0;
        } else {
            return false;
        }
    }
    return groups == 2 && digits > 0;
}

std::int64_t wholeSeconds(Instant instant)
{
    // Truncated toward zero, also before 1970.
    return std::chrono::duration_cast<std::chrono::seconds>(instant.time_since_epoch()).count();
}

Instant secondsOnly(Instant instant)
{
    return Instant {std::chrono::duration_cast<std::chrono::seconds>(instant.time_since_epoch())};
}

} // namespace

std::string errorDescription(const ClaudeResetGrantError& error)
{
    switch (error.kind) {
    case Kind::credentialUnavailable:
        return "Reset details unavailable. Open Claude Code to check its sign-in.";
    case Kind::cliVersionUnavailable:
        return "Reset details unavailable. Update Claude Code and check again.";
    case Kind::unsupportedResponse:
        return "Claude did not provide supported reset-grant details.";
    case Kind::requestFailed:
        break;
    }
    return "Claude reset-grant check failed. Try checking again.";
}

ClaudeResetGrantReader::ClaudeResetGrantReader(std::filesystem::path home, ProcessEnvironment environment)
    : ClaudeResetGrantReader(std::move(home), std::move(environment), std::string(usageHost), {})
{
}

ClaudeResetGrantReader::ClaudeResetGrantReader(
    std::filesystem::path home, ProcessEnvironment environment, std::string baseAddress, std::filesystem::path caBundle)
    : home_(std::move(home))
    , environment_(std::move(environment))
    , baseAddress_(std::move(baseAddress))
    , caBundle_(std::move(caBundle))
{
}

ClaudeResetGrantReader ClaudeResetGrantReader::forTesting(
    std::filesystem::path home, ProcessEnvironment environment, std::string baseAddress, std::filesystem::path caBundle)
{
    return ClaudeResetGrantReader(std::move(home), std::move(environment), std::move(baseAddress), std::move(caBundle));
}

std::optional<Instant> ClaudeResetGrantReader::isoDate(std::string_view text)
{
    auto parsed = parseISO8601(text);
    if (!parsed)
        return std::nullopt;
    return *parsed;
}

std::expected<std::string, ClaudeResetGrantError> ClaudeResetGrantReader::credential() const
{
    // Another configuration folder means another account: its sign-in is not guessed at.
    if (environment_.contains("CLAUDE_CONFIG_DIR"))
        return fail(Kind::credentialUnavailable);
    const auto file = NoFollowFile::open(home_ / ".claude" / ".credentials.json");
    if (!file)
        return fail(Kind::credentialUnavailable);
    auto bytes = file->readBounded(credentialCap);
    if (!bytes || bytes->empty() || bytes->size() > credentialCap)
        return fail(Kind::credentialUnavailable);
    return std::move(*bytes);
}

std::expected<HttpRequest, ClaudeResetGrantError> ClaudeResetGrantReader::request(
    std::string_view credential, std::string_view cliVersion, Instant now) const
{
    if (!isVersion(cliVersion) || credential.size() > credentialCap)
        return fail(Kind::credentialUnavailable);
    const auto document = StrictJson::parse(credential);
    if (!document)
        return fail(Kind::credentialUnavailable);
    const StrictJson root(*document);
    const auto token = root["claudeAiOauth"]["accessToken"].string();
    const auto expiresAt = root["claudeAiOauth"]["expiresAt"].number();
    if (!token || !expiresAt || !std::isfinite(*expiresAt))
        return fail(Kind::credentialUnavailable);
    // Instant counts microseconds and expiresAt is compared in milliseconds: 1,500,000 µs becomes
    // 1500.0. The comparison is strict, so a token that expires exactly now is already refused.
    const double nowMilliseconds = static_cast<double>(now.time_since_epoch().count()) / 1000.0;
    if (!(*expiresAt > nowMilliseconds))
        return fail(Kind::credentialUnavailable);
    // Only printable ASCII without the space goes into the Authorization header, so a line break
    // in the token cannot start another header. A token of exactly 16,384 bytes still passes.
    if (token->empty() || token->size() > 16'384
        || !std::ranges::all_of(*token, [](char c) { return c >= '!' && c <= '~'; }))
        return fail(Kind::credentialUnavailable);

    HttpRequest request;
    request.method = HttpMethod::get;
    request.url = baseAddress_ + std::string(usagePath);
    request.headers = {
        {"Authorization", "Bearer " + *token},
        {"anthropic-beta", "oauth-2025-04-20"},
        {"User-Agent", "claude-cli/" + std::string(cliVersion) + " (external, cli)"},
        {"Accept", "application/json"},
    };
    request.connectTimeout = std::chrono::milliseconds(5'000);
    request.totalTimeout = std::chrono::milliseconds(8'000);
    request.bodyCap = bodyCap;
    // With redirects off, the bearer token is not carried on to another address, and load treats a
    // status such as 302 as a failure.
    request.redirects = HttpRedirectPolicy::none;
    return request;
}

std::expected<ProviderQuotaStatus, ClaudeResetGrantError> ClaudeResetGrantReader::load(
    const std::optional<std::string>& cliVersion, std::stop_token stopToken) const
{
    // The version is tested before the credential file is opened, so without one the token is not
    // read at all.
    if (!cliVersion)
        return fail(Kind::cliVersionUnavailable);
    const auto bytes = credential();
    if (!bytes)
        return std::unexpected(bytes.error());
    // This time serves the token's expiry test only. A second one is taken after the answer
    // arrives, so checkedAt and the grants' expiry are judged at that moment and not up to 8
    // seconds earlier.
    const auto now = std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
    const auto built = request(*bytes, *cliVersion, now);
    if (!built)
        return std::unexpected(built.error());
    // https only: the loopback-http allowance is never granted here.
    const HttpClient client(HttpClientSettings {LoopbackHTTP::refused, caBundle_});
    const auto response = client.send(*built, stopToken);
    if (!response || response->statusCode != 200 || response->body.size() > bodyCap)
        return fail(Kind::requestFailed);
    return quotaStatus(
        response->body, std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()));
}

std::expected<ProviderQuotaStatus, ClaudeResetGrantError> ClaudeResetGrantReader::quotaStatus(
    std::string_view body, Instant now)
{
    if (body.size() > bodyCap)
        return fail(Kind::unsupportedResponse);
    const auto document = StrictJson::parse(body);
    if (!document)
        return fail(Kind::unsupportedResponse);
    const StrictJson root(*document);

    ProviderQuotaStatus status;
    status.provider = "claude";
    status.status = "ready";
    status.source = "Claude OAuth usage (CLI display unavailable)";
    status.checkedAt = formatISO8601(secondsOnly(now));
    // Each row pairs a key of the answer with the window's id and label. mergingCLIDetails relies
    // on the ids current and weekly to drop the screen's own copies, so change them together.
    const std::pair<const char*, std::pair<const char*, const char*>> windows[] = {
        {"five_hour", {"current", "Current window"}},
        {"seven_day", {"weekly", "Weekly window"}},
    };
    for (const auto& [key, names] : windows) {
        const auto window = root[key];
        const auto utilization = window["utilization"].number();
        // Two levels of optional: an empty outer one refuses the answer, an empty inner one means
        // a window without a reset time, which is accepted.
        const auto resetsAt = window["resets_at"].optionalString();
        if (!window.object() || !utilization || !resetsAt || !std::isfinite(*utilization) || *utilization < 0
            || *utilization > 100)
            return fail(Kind::unsupportedResponse);
        // Used and remaining add up to 100: a utilization of 37.5 gives 62.5 left. The range test
        // above keeps both within 0 to 100.
        ProviderQuotaWindow result {names.first, names.second, *utilization, 100 - *utilization, {}, {}, {}};
        if (*resetsAt) {
            const auto instant = isoDate(**resetsAt);
            if (!instant)
                return fail(Kind::unsupportedResponse);
            result.resetsAtUnix = wholeSeconds(*instant);
        }
        status.windows.push_back(std::move(result));
    }

    if (auto grants = parse(body, now))
        status.claudeResetGrants = std::move(*grants);
    else
        status.resetGrantError = errorDescription(ClaudeResetGrantError {Kind::unsupportedResponse});
    status.message
        = "CLI plan and paid-credit details were unavailable. Usage windows were read from Claude's usage endpoint.";
    return status;
}

// All or nothing: one malformed grant refuses the whole list, so it is never just left out of the
// totals. A block that is not eligible and a list of more than 128 grants are refused too, whereas
// an empty list gives zero counts.
std::expected<ClaudeResetGrantSummary, ClaudeResetGrantError> ClaudeResetGrantReader::parse(
    std::string_view body, Instant now)
{
    const auto unsupported = fail(Kind::unsupportedResponse);
    if (body.size() > bodyCap)
        return unsupported;
    const auto document = StrictJson::parse(body);
    if (!document)
        return unsupported;
    const StrictJson block = StrictJson(*document)["cedar_ember"];
    const auto eligible = block["eligible"].boolean();
    const auto grants = block["grants"].array();
    if (!eligible || !*eligible || !grants || grants->size() > grantCap)
        return unsupported;

    ClaudeResetGrantSummary summary;
    for (const auto& grant : *grants) {
        const auto resetsLeft = grant["resets_left"].uint64();
        const auto endsText = grant["ends_at"].string();
        const auto startsText = grant["starts_at"].optionalString();
        const auto clears = grant["clears"].array();
        const auto paused = grant["paused"].boolean();
        const auto usableNow = grant["usable_now"].boolean();
        // Types are checked before expiry, so even a spent or expired grant must be well formed.
        if (!resetsLeft || !endsText || !startsText || !clears || !paused || !usableNow)
            return unsupported;
        const auto ends = isoDate(*endsText);
        if (!ends)
            return unsupported;
        std::optional<Instant> starts;
        if (*startsText) {
            starts = isoDate(**startsText);
            if (!starts)
                return unsupported;
        }
        // A set removes repeats and ignores order, so five_hour listed twice still counts as
        // five-hour.
        std::set<std::string> cleared;
        for (const auto& entry : *clears) {
            auto text = entry.string();
            if (!text)
                return unsupported;
            cleared.insert(std::move(*text));
        }
        std::string kind;
        // Further names beside both windows are tolerated and the grant stays full. Five-hour
        // needs that one name alone, so seven_day alone, an empty list or five_hour with an
        // unknown name refuses the whole answer.
        if (cleared.contains("five_hour") && cleared.contains("seven_day"))
            kind = "full";
        else if (cleared == std::set<std::string> {"five_hour"})
            kind = "five-hour";
        else
            return unsupported;

        // A grant that ends exactly at now counts as expired. Paused and not yet started grants
        // pass this test and are counted.
        if (!(*ends > now) || *resetsLeft == 0)
            continue;
        auto& total = kind == "full" ? summary.fullCount : summary.fiveHourCount;
        // Unsigned addition would wrap around without notice, so the room left is compared first:
        // with a total of 5, at most the maximum minus 5 may be added.
        if (total > std::numeric_limits<std::uint64_t>::max() - *resetsLeft)
            return unsupported;
        total += *resetsLeft;
        summary.grants.push_back(ClaudeResetGrant {
            kind, *resetsLeft, wholeSeconds(*ends), *paused, *usableNow && (!starts || *starts <= now)});
    }
    // Each total fits by itself here; this makes sure their sum fits as well, because
    // mergingCLIDetails adds them unchecked.
    if (summary.fullCount > std::numeric_limits<std::uint64_t>::max() - summary.fiveHourCount)
        return unsupported;
    // Sorts five-hour before full, as 'i' comes before 'u', then by earliest expiry. Equal pairs
    // keep the order of the answer.
    std::ranges::stable_sort(summary.grants, [](const ClaudeResetGrant& a, const ClaudeResetGrant& b) {
        return std::tie(a.kind, a.expiresAtUnix) < std::tie(b.kind, b.expiresAtUnix);
    });
    summary.checkedAt = formatISO8601(secondsOnly(now));
    return summary;
}

ProviderQuotaStatus ClaudeResetGrantReader::mergingCLIDetails(
    const std::optional<ProviderQuotaStatus>& screen, const ProviderQuotaStatus& oauth)
{
    if (!screen)
        return oauth;
    // Starts from an empty status, not a copy of oauth, so oauth's message that plan and credits
    // were unavailable does not reach the merged one.
    ProviderQuotaStatus merged;
    merged.provider = "claude";
    merged.status = "ready";
    merged.checkedAt = oauth.checkedAt;
    merged.windows = oauth.windows;
    // The screen's per-model weekly windows have no OAuth counterpart: kept after the two.
    for (const auto& window : screen->windows) {
        if (window.id != "current" && window.id != "weekly")
            merged.windows.push_back(window);
    }
    merged.claudeResetGrants = oauth.claudeResetGrants;
    merged.resetGrantError = oauth.resetGrantError;
    merged.plan = screen->plan;
    merged.credits = screen->credits;
    // The count from the grants wins over the screen's. Only without grants is the screen's count
    // used, and the source text names it just when it is there.
    if (oauth.claudeResetGrants) {
        merged.resetCredits = oauth.claudeResetGrants->fullCount + oauth.claudeResetGrants->fiveHourCount;
        merged.source = "Claude OAuth usage · windows and resets; Claude Code /usage · plan and paid credits";
    } else {
        merged.resetCredits = screen->resetCredits;
        merged.source = std::string("Claude OAuth usage · windows; Claude Code /usage · ")
            + (screen->resetCredits ? "plan, paid credits and reset count" : "plan and paid credits");
    }
    return merged;
}

} // namespace ContextCore
