/*
 * Runs a provider's command-line tool as a child process, talks to it in JSON lines over its input
 * and output, and returns one quota status. loadQuota picks the adapter; collectCodex and
 * collectGrok each find the executable through resolve, launch it, write requests and poll the
 * growing output with answerLine until the wanted id turns up. A deadline, a stop request, the end
 * of the tool or a full buffer ends the wait with a failure. ProviderQuotaParser then turns the
 * answer into the status.
 */
#include "ContextCore/Allowance/ProviderQuotaClient.h"

#include "ContextCore/Allowance/ProviderQuotaParser.h"
#include "ContextCore/Support/AtomicFile.h"
#include "ContextCore/Support/ExternalToolRunner.h"
#include "ContextCore/Support/HomeFolder.h"
#include "ContextCore/Support/ISO8601.h"
#include "ContextCore/Support/InteractiveProcess.h"
#include "ContextCore/Support/StrictJson.h"

#include <string>
#include <thread>

namespace ContextCore {

namespace {

using Json = nlohmann::ordered_json;

// Every poll searches the buffer from its start, so a shorter pause costs more work, and a longer
// one delays the answer and the reaction to a stop request.
constexpr std::chrono::milliseconds pollInterval {50};

Instant currentInstant()
{
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

// The first line of the output that is a JSON object `matches` accepts. Lines that are not JSON, or
// not yet whole, are passed over; the buffer is searched afresh on every poll.
template <typename Matches> std::optional<Json> answerLine(std::string_view output, Matches matches)
{
    while (!output.empty()) {
        const auto end = output.find('\n');
        const auto line = output.substr(0, end);
        // Without a newline the rest is taken and the view emptied, which ends the loop. So an
        // unfinished last line is tried too, and fails to parse until the rest of it has arrived.
        output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
        if (line.empty())
            continue;
        auto decoded = StrictJson::parse(line);
        if (decoded && decoded->is_object() && matches(*decoded))
            return std::move(*decoded);
    }
    return std::nullopt;
}

} // namespace

ProviderQuotaSettings ProviderQuotaSettings::current()
{
    // The values follow the order of the struct's fields. The empty fourth one is temporaryParent,
    // which makes collectGrok call make without a parent.
    return ProviderQuotaSettings {currentHomeFolder(), currentProcessEnvironment(),
        {"/opt/homebrew/bin", "/usr/local/bin"}, {}, std::chrono::milliseconds(8'000),
        std::chrono::milliseconds(20'000)};
}

// Lists paths without looking whether they exist; the order is the order of preference in resolve,
// so the tool's own folder wins over PATH.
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
        // A relative explicit path would depend on the current folder. It is refused, and there is
        // no fallback to the search, so a wrong setting does not silently run another copy.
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
    // Starts as an error, so a key without a branch below ends as unsupported.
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

std::expected<ProviderQuotaStatus, ProviderQuotaError> ProviderQuotaClient::collectCodex(
    std::stop_token stopToken) const
{
    const auto executable = resolve("codex", codexURL);
    if (!executable)
        return std::unexpected(ProviderQuotaError::missingCLI("Codex"));
    const auto failed = std::unexpected(ProviderQuotaError::requestFailed("Codex"));

    // The answer is read from the tool's output pipe into a bounded buffer; no file is shared.
    auto process = InteractiveProcess::launch({*executable, {"app-server"}, {}, settings.environment});
    if (!process)
        return failed;

    const Json messages[] = {
        Json {{"method", "initialize"}, {"id", 0},
            {"params", {{"clientInfo", {{"name", "ferrowind"}, {"title", "Ferrowind"}, {"version", "0.1.0"}}}}}},
        Json {{"method", "initialized"}, {"params", Json::object()}},
        Json {{"method", "account/rateLimits/read"}, {"id", 1}},
    };
    // All three lines go out at once, without waiting for the answer to id 0. The newline marks
    // the end of each message.
    for (const auto& message : messages) {
        const auto line = StrictJson::dump(message);
        if (!line || !process->write(*line + "\n"))
            return failed;
    }

    const auto isAnswer = [](const Json& line) {
        const auto id = line.find("id");
        return id != line.end() && id->is_number() && *id == 1;
    };
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + settings.codexDeadline;
    while (std::chrono::steady_clock::now() < deadline && !stopToken.stop_requested()) {
        // Asked before reading, not after: if the tool had already ended, the read below still
        // comes after its last output. The other way round, an answer written between the two
        // calls would be lost.
        const bool ended = process->hasEnded();
        process->readAvailable(output);
        if (const auto answer = answerLine(output, isAnswer))
            return ProviderQuotaParser::codex(*answer, currentInstant());
        // A full buffer without the answer means the tool is talking past the limit.
        if (ended || output.size() >= InteractiveProcess::defaultReadCap)
            return failed;
        std::this_thread::sleep_for(pollInterval);
    }
    return failed;
}

std::expected<ProviderQuotaStatus, ProviderQuotaError> ProviderQuotaClient::collectGrok(std::stop_token stopToken) const
{
    const auto executable = resolve("grok", grokURL);
    if (!executable)
        return std::unexpected(ProviderQuotaError::missingCLI("Grok"));
    const auto failed = std::unexpected(ProviderQuotaError::requestFailed("Grok"));

    // The tool works in a private folder of its own, removed after the tool has been stopped.
    const auto folder = settings.temporaryParent.empty() ? PrivateTemporaryFolder::make()
                                                         : PrivateTemporaryFolder::make(settings.temporaryParent);
    if (!folder)
        return failed;
    // Declared after folder, so on every return process is destroyed first.
    auto process = InteractiveProcess::launch({*executable, {"agent", "stdio"}, folder->path(), settings.environment});
    if (!process)
        return failed;

    // One buffer for both requests: the second sees the first answer again and passes it by its id.
    std::string output;
    // Sends one request and waits for its answer, with a fresh deadline for each call: two
    // requests at 20 seconds each can take about 40 in all. It holds output and process by
    // reference, so calls must follow one another.
    const auto request
        = [&](std::int64_t id, const char* method, Json params) -> std::expected<Json, ProviderQuotaError> {
        const auto line = StrictJson::dump(
            Json {{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}});
        if (!line || !process->write(*line + "\n"))
            return failed;
        const auto isAnswer = [id](const Json& answer) {
            // The id must be an integer that equals ours; 1.0 or "1" is passed over, as are
            // notifications without an id.
            const auto found = answer.find("id");
            return found != answer.end() && (found->is_number_integer() || found->is_number_unsigned())
                && ProviderQuotaParser::exactInt64(*found) == id;
        };
        const auto deadline = std::chrono::steady_clock::now() + settings.grokRequestDeadline;
        while (std::chrono::steady_clock::now() < deadline && !stopToken.stop_requested()) {
            const bool ended = process->hasEnded();
            process->readAvailable(output);
            if (const auto answer = answerLine(output, isAnswer)) {
                // Looked at before result, so an answer that has both fails. Even an error of null
                // counts, because only the key's presence is tested.
                const auto error = answer->find("error");
                if (error != answer->end()) {
                    const auto code = error->is_object() ? error->find("code") : error->end();
                    if (code != error->end() && code->is_number_integer() && *code == -32000)
                        return std::unexpected(ProviderQuotaError::authenticationRequired("Grok"));
                    return failed;
                }
                const auto result = answer->find("result");
                if (result == answer->end() || !result->is_object())
                    return failed;
                return *result;
            }
            // The limit covers the answers to both requests together, as output is not cleared
            // between them.
            if (ended || output.size() >= InteractiveProcess::defaultReadCap)
                return failed;
            std::this_thread::sleep_for(pollInterval);
        }
        return failed;
    };

    const auto initialized = request(0, "initialize",
        Json {{"protocolVersion", 1}, {"clientCapabilities", Json::object()},
            {"clientInfo", {{"name", "ferrowind"}, {"version", "0.1.0"}}}});
    if (!initialized)
        return std::unexpected(initialized.error());
    auto billing = request(1, "_x.ai/billing", Json::object());
    if (!billing)
        return std::unexpected(billing.error());
    const auto inner = billing->find("result");
    // The answer may wrap the data in a second result object; otherwise the outer object is used.
    // Either way this is a reference into billing, which has to outlive it.
    const Json& result = inner != billing->end() && inner->is_object() ? *inner : *billing;
    auto status = ProviderQuotaParser::grok(result, currentInstant());
    // status is complete by now, so ending the tool cannot change it; a parse error, too, is
    // returned only after these two calls.
    process->closeInput();
    process->stop();
    return status;
}

} // namespace ContextCore
