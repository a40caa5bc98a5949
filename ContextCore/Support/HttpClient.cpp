#include "ContextCore/Support/HttpClient.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "ContextCore/Support/ASCIIText.h"

namespace ContextCore {
namespace {

using namespace std::chrono_literals;
using Kind = HttpError::Kind;

constexpr int maximumRedirects = 5;
// Headers are not the body, but a server must not be able to grow them without end either.
constexpr std::size_t headerBytesCap = 256 * 1024;
// Longer time-outs are taken as this, so a huge or "infinite" one cannot overflow the clock.
constexpr std::chrono::milliseconds longestTimeout = 24h;
// How long one wait for the sockets may last before the loop looks at the stop token again; a stop
// request also wakes the wait at once.
constexpr int pollMilliseconds = 1000;

std::unexpected<HttpError> failure(Kind kind)
{
    return std::unexpected(HttpError {kind});
}

bool curlIsReady()
{
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ready;
}

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct UrlDeleter {
    void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

bool equalIgnoringCase(std::string_view left, std::string_view right)
{
    return ASCIIText::lowercased(left) == ASCIIText::lowercased(right);
}

std::string_view trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// An address as curl itself parsed it: the same handle is given to the transfer, so the checks and
// the connection cannot disagree about where the request goes.
struct Address {
    UrlHandle handle;
    std::string scheme;
    std::string host; // IPv6 literals keep their brackets
    std::string port; // the scheme's default when the address names none
    std::string zone;
};

std::optional<std::string> urlPart(CURLU* handle, CURLUPart part, unsigned int flags = 0)
{
    char* value = nullptr;
    if (curl_url_get(handle, part, &value, flags) != CURLUE_OK)
        return std::nullopt;
    std::string result(value);
    curl_free(value);
    return result;
}

std::expected<Address, HttpError> parseAddress(std::string_view url)
{
    // Spaces, control bytes and NUL never belong in an address; curl would read a NUL as the end.
    if (url.empty() || std::ranges::any_of(url, [](char c) {
            const auto byte = static_cast<unsigned char>(c);
            return byte <= 0x20 || byte == 0x7f;
        }))
        return failure(Kind::invalidAddress);
    UrlHandle handle(curl_url());
    if (!handle)
        return failure(Kind::unavailable);
    if (curl_url_set(handle.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK)
        return failure(Kind::invalidAddress);
    auto scheme = urlPart(handle.get(), CURLUPART_SCHEME);
    auto host = urlPart(handle.get(), CURLUPART_HOST);
    auto port = urlPart(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || host->empty() || !port)
        return failure(Kind::invalidAddress);
    *scheme = ASCIIText::lowercased(*scheme);
    if (*scheme != "http" && *scheme != "https")
        return failure(Kind::invalidAddress);
    auto zone = urlPart(handle.get(), CURLUPART_ZONEID).value_or("");
    return Address {std::move(handle), std::move(*scheme), std::move(*host), std::move(*port), std::move(zone)};
}

// 127.0.0.0/8, ::1 and "localhost", which curl answers itself without asking a name server.
bool isLoopback(const Address& address)
{
    if (!address.zone.empty())
        return false;
    const std::string_view host = address.host;
    if (equalIgnoringCase(host, "localhost"))
        return true;
    const std::string bare(host.starts_with('[') && host.ends_with(']') ? host.substr(1, host.size() - 2) : host);
    in_addr v4 {};
    if (inet_pton(AF_INET, bare.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6 {};
    return inet_pton(AF_INET6, bare.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

bool sameOrigin(const Address& left, const Address& right)
{
    return left.scheme == right.scheme && equalIgnoringCase(left.host, right.host) && left.port == right.port
        && left.zone == right.zone;
}

bool isHeaderNameByte(unsigned char byte)
{
    // The token characters of HTTP: visible ASCII except separators.
    static constexpr std::string_view separators = "()<>@,;:\\\"/[]?={}";
    return byte > 0x20 && byte < 0x7f && separators.find(static_cast<char>(byte)) == std::string_view::npos;
}

std::expected<HeaderList, HttpError> headerList(const std::vector<HttpHeader>& headers)
{
    HeaderList list;
    const auto append = [&list](const std::string& line) {
        curl_slist* extended = curl_slist_append(list.get(), line.c_str());
        if (!extended)
            return false;
        static_cast<void>(list.release());
        list.reset(extended);
        return true;
    };
    bool namesExpect = false;
    for (const auto& header : headers) {
        const bool validName = !header.name.empty()
            && std::ranges::all_of(header.name, [](char c) { return isHeaderNameByte(static_cast<unsigned char>(c)); });
        // A line break in a value would start a header (or a request) of its own.
        const bool validValue = header.value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
        if (!validName || !validValue)
            return failure(Kind::invalidRequest);
        namesExpect = namesExpect || equalIgnoringCase(header.name, "expect");
        // curl reads "Name:" as "remove this header"; "Name;" sends it with an empty value.
        const std::string value(trimmed(header.value));
        if (!append(value.empty() ? header.name + ";" : header.name + ": " + value))
            return failure(Kind::unavailable);
    }
    // No "Expect: 100-continue" round trip before a larger post body.
    if (!namesExpect && !append("Expect:"))
        return failure(Kind::unavailable);
    return list;
}

// What the callbacks of one transfer share.
struct Transfer {
    std::size_t bodyCap = 0;
    std::stop_token stopToken;
    std::vector<HttpHeader> headers;
    std::string body;
    std::size_t headerBytes = 0;
    bool bodyTooLarge = false;
    bool headersTooLarge = false;
};

// Stops at the first byte over the cap, so a server cannot make us hold more than the cap.
std::size_t receiveBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    if (length > transfer.bodyCap - transfer.body.size()) {
        transfer.bodyTooLarge = true;
        return 0;
    }
    transfer.body.append(data, length);
    return length;
}

std::size_t receiveHeader(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    transfer.headerBytes += length;
    if (transfer.headerBytes > headerBytesCap) {
        transfer.headersTooLarge = true;
        return 0;
    }
    std::string_view line(data, length);
    while (line.ends_with('\n') || line.ends_with('\r'))
        line.remove_suffix(1);
    if (line.starts_with("HTTP/")) {
        // A new status line: an interim (1xx) response's headers are not the final ones.
        transfer.headers.clear();
        return length;
    }
    if (line.empty())
        return length;
    if (line.front() == ' ' || line.front() == '\t') {
        // An obsolete folded continuation of the previous header.
        if (!transfer.headers.empty())
            transfer.headers.back().value += " " + std::string(trimmed(line));
        return length;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos)
        return length;
    HttpHeader header {std::string(line.substr(0, colon)), std::string(trimmed(line.substr(colon + 1)))};
    if (equalIgnoringCase(header.name, "content-length")) {
        // A declared body over the cap fails before any of it is received.
        std::uint64_t declared = 0;
        const auto* end = header.value.data() + header.value.size();
        const auto [next, error] = std::from_chars(header.value.data(), end, declared);
        if (error == std::errc::result_out_of_range || (error == std::errc {} && declared > transfer.bodyCap)) {
            transfer.bodyTooLarge = true;
            return 0;
        }
    }
    transfer.headers.push_back(std::move(header));
    return length;
}

int checkStop(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<Transfer*>(user)->stopToken.stop_requested() ? 1 : 0;
}

Kind kindOf(CURLcode code)
{
    switch (code) {
    // Addresses are checked before anything is sent, so curl reports an unsupported protocol only
    // for a reply that is not HTTP at all: that is a transfer failure, which falls to the default.
    case CURLE_URL_MALFORMAT:
        return Kind::invalidAddress;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
        return Kind::connectionFailed;
    case CURLE_OPERATION_TIMEDOUT:
        return Kind::timedOut;
    case CURLE_ABORTED_BY_CALLBACK:
        return Kind::cancelled;
    case CURLE_FILESIZE_EXCEEDED:
        return Kind::bodyTooLarge;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
        return Kind::tlsFailed;
    case CURLE_FAILED_INIT:
    case CURLE_NOT_BUILT_IN:
    case CURLE_OUT_OF_MEMORY:
        return Kind::unavailable;
    default:
        return Kind::transferFailed;
    }
}

// One response of a request, before any redirect is looked at.
struct Hop {
    HttpResponse response;
    std::string redirectURL; // absolute; empty when the response named none
};

struct Exchange {
    const Address& address;
    HttpMethod method;
    const std::string& body;
    curl_slist* headers;
    std::chrono::milliseconds connectTimeout;
    std::chrono::milliseconds totalTimeout;
    std::size_t bodyCap;
};

// Runs one exchange on its own handles. The multi interface lets a stop request wake the wait for
// the sockets at once instead of at curl's next progress call.
std::expected<Hop, HttpError> perform(
    const Exchange& exchange, const HttpClientSettings& settings, std::stop_token stopToken)
{
    EasyHandle easy(curl_easy_init());
    MultiHandle multi(curl_multi_init());
    if (!easy || !multi)
        return failure(Kind::unavailable);
    Transfer transfer {.bodyCap = exchange.bodyCap, .stopToken = stopToken};
    CURL* handle = easy.get();

    const CURLcode common[] = {
        curl_easy_setopt(handle, CURLOPT_CURLU, exchange.address.handle.get()),
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https"),
        curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"),
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L),
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L),
        // An empty proxy overrides every proxy variable of the environment; the no-proxy list
        // covers every host as well, loopback included.
        curl_easy_setopt(handle, CURLOPT_PROXY, ""),
        curl_easy_setopt(handle, CURLOPT_NOPROXY, "*"),
        curl_easy_setopt(handle, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED)),
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L),
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L),
        curl_easy_setopt(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2)),
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(exchange.connectTimeout.count())),
        curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(exchange.totalTimeout.count())),
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, exchange.headers),
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, receiveBody),
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer),
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, receiveHeader),
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer),
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, checkStop),
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer),
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L),
    };
    if (std::ranges::any_of(common, [](CURLcode code) { return code != CURLE_OK; }))
        return failure(Kind::unavailable);
    if (exchange.method == HttpMethod::post) {
        const CURLcode post[] = {
            curl_easy_setopt(handle, CURLOPT_POST, 1L),
            curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(exchange.body.size())),
            curl_easy_setopt(handle, CURLOPT_POSTFIELDS, exchange.body.data()),
        };
        if (std::ranges::any_of(post, [](CURLcode code) { return code != CURLE_OK; }))
            return failure(Kind::unavailable);
    } else if (curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L) != CURLE_OK) {
        return failure(Kind::unavailable);
    }
    if (!settings.caBundle.empty()) {
        const CURLcode trust[] = {
            curl_easy_setopt(handle, CURLOPT_CAINFO, settings.caBundle.c_str()),
            curl_easy_setopt(handle, CURLOPT_CAPATH, static_cast<const char*>(nullptr)),
        };
        if (std::ranges::any_of(trust, [](CURLcode code) { return code != CURLE_OK; }))
            return failure(Kind::unavailable);
    }

    if (curl_multi_add_handle(multi.get(), handle) != CURLM_OK)
        return failure(Kind::unavailable);
    struct Detach {
        CURLM* multi;
        CURL* easy;
        ~Detach() { curl_multi_remove_handle(multi, easy); }
    } detach {multi.get(), handle};
    // Declared last so it is gone before the handles: its destructor waits for a running callback.
    std::stop_callback wake(stopToken, [multi = multi.get()] { curl_multi_wakeup(multi); });

    int running = 1;
    while (true) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK)
            return failure(Kind::transferFailed);
        if (running == 0)
            break;
        if (stopToken.stop_requested())
            return failure(Kind::cancelled);
        if (curl_multi_poll(multi.get(), nullptr, 0, pollMilliseconds, nullptr) != CURLM_OK)
            return failure(Kind::transferFailed);
    }

    CURLcode result = CURLE_FAILED_INIT;
    int queued = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == handle)
            result = message->data.result;
    }
    if (transfer.bodyTooLarge)
        return failure(Kind::bodyTooLarge);
    if (transfer.headersTooLarge)
        return failure(Kind::headersTooLarge);
    if (result != CURLE_OK)
        return failure(stopToken.stop_requested() ? Kind::cancelled : kindOf(result));

    long status = 0;
    char* redirect = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK
        || curl_easy_getinfo(handle, CURLINFO_REDIRECT_URL, &redirect) != CURLE_OK)
        return failure(Kind::transferFailed);
    return Hop {HttpResponse {static_cast<int>(status), std::move(transfer.headers), std::move(transfer.body)},
        redirect ? std::string(redirect) : std::string()};
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

const HttpHeader* HttpResponse::header(std::string_view name) const
{
    const auto found
        = std::ranges::find_if(headers, [name](const HttpHeader& h) { return equalIgnoringCase(h.name, name); });
    return found == headers.end() ? nullptr : &*found;
}

std::string errorDescription(const HttpError& error)
{
    switch (error.kind) {
    case Kind::invalidRequest:
        return "The request has a header that cannot be sent.";
    case Kind::invalidAddress:
        return "The address is not a valid web address.";
    case Kind::insecureAddress:
        return "Only secure (https) addresses can be used.";
    case Kind::connectionFailed:
        return "Could not connect to the server.";
    case Kind::tlsFailed:
        return "The secure connection to the server could not be established or verified.";
    case Kind::timedOut:
        return "The server did not answer in time.";
    case Kind::cancelled:
        return "The request was cancelled.";
    case Kind::bodyTooLarge:
        return "The server's answer is larger than allowed.";
    case Kind::headersTooLarge:
        return "The server's answer has more headers than allowed.";
    case Kind::redirectRefused:
        return "The server redirected the request to another address, which is not followed.";
    case Kind::tooManyRedirects:
        return "The server redirected the request too many times.";
    case Kind::transferFailed:
        return "The connection to the server failed during the request.";
    case Kind::unavailable:
        return "The network library could not be set up.";
    }
    return "The request failed.";
}

HttpClient::HttpClient(HttpClientSettings settings)
    : settings_(std::move(settings))
{
}

HttpClient HttpClient::allowingLoopbackHTTP()
{
    return HttpClient(HttpClientSettings {.loopbackHTTP = LoopbackHTTP::allowed});
}

std::expected<HttpResponse, HttpError> HttpClient::send(const HttpRequest& request, std::stop_token stopToken) const
{
    auto headers = headerList(request.headers);
    if (!headers)
        return std::unexpected(headers.error());
    auto address = parseAddress(request.url);
    if (!address)
        return std::unexpected(address.error());
    if (address->scheme == "http" && !(settings_.loopbackHTTP == LoopbackHTTP::allowed && isLoopback(*address)))
        return failure(Kind::insecureAddress);
    if (!curlIsReady())
        return failure(Kind::unavailable);

    const auto clamp = [](std::chrono::milliseconds value) { return std::clamp(value, 0ms, longestTimeout); };
    const auto deadline = std::chrono::steady_clock::now() + clamp(request.totalTimeout);
    HttpMethod method = request.method;
    for (int redirects = 0;; ++redirects) {
        if (stopToken.stop_requested())
            return failure(Kind::cancelled);
        // curl reads a time-out of 0 as "none", so the loop stops before one could reach it.
        const auto remaining
            = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (remaining <= 0ms)
            return failure(Kind::timedOut);
        const auto connectTimeout = std::min(std::max(clamp(request.connectTimeout), 1ms), remaining);
        auto hop = perform(
            Exchange {*address, method, request.body, headers->get(), connectTimeout, remaining, request.bodyCap},
            settings_, stopToken);
        if (!hop)
            return std::unexpected(hop.error());
        const int status = hop->response.statusCode;
        if (request.redirects == HttpRedirectPolicy::none || !isRedirect(status) || hop->redirectURL.empty())
            return std::move(hop->response);
        auto next = parseAddress(hop->redirectURL);
        if (!next || !sameOrigin(*address, *next))
            return failure(Kind::redirectRefused);
        if (redirects == maximumRedirects)
            return failure(Kind::tooManyRedirects);
        // As browsers do: after 301, 302 and 303 the next request is a get; 307 and 308 repeat it.
        if (status != 307 && status != 308)
            method = HttpMethod::get;
        address = std::move(next);
    }
}

} // namespace ContextCore
