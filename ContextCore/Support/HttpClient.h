#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace ContextCore {

enum class HttpMethod { get, post };

// Which redirects a request follows. A redirect that is not followed comes back as the 3xx response.
enum class HttpRedirectPolicy {
    none,
    // Follows at most a few redirects, and only to the same scheme, host and port. A redirect
    // anywhere else fails with redirectRefused before anything is sent there.
    sameOrigin,
};

struct HttpHeader {
    std::string name;
    std::string value;

    friend bool operator==(const HttpHeader&, const HttpHeader&) = default;
};

struct HttpRequest {
    HttpMethod method = HttpMethod::get;
    std::string url;
    std::vector<HttpHeader> headers; // sent in this order
    // Sent with post only. Name its Content-Type among the headers: without one curl sends
    // application/x-www-form-urlencoded.
    std::string body;
    std::chrono::milliseconds connectTimeout {10'000};
    std::chrono::milliseconds totalTimeout {30'000}; // covers every redirect hop together
    std::size_t bodyCap = 5'000'000; // largest accepted response body; one byte more fails
    HttpRedirectPolicy redirects = HttpRedirectPolicy::none;

    friend bool operator==(const HttpRequest&, const HttpRequest&) = default;
};

// Any status the server answered with: a 404 or a 500 is a response, not an error of the client.
struct HttpResponse {
    int statusCode = 0;
    std::vector<HttpHeader> headers; // of the final response, in the order received
    std::string body;

    // The first header with this name, compared without regard to ASCII case.
    const HttpHeader* header(std::string_view name) const;

    friend bool operator==(const HttpResponse&, const HttpResponse&) = default;
};

// Errors carry no address, header or body: a request may hold a bearer token anywhere in them.
struct HttpError {
    enum class Kind {
        invalidRequest, // a header name or value that cannot be sent as is
        invalidAddress, // not an http or https address
        insecureAddress, // plain http where only https is allowed
        connectionFailed, // name lookup or connection refused
        tlsFailed, // handshake failed or the certificate did not verify
        timedOut, // the connect or the total time-out ran out
        cancelled, // the stop token asked to stop
        bodyTooLarge, // the body (declared or received) went over the cap
        headersTooLarge, // the response headers went over their fixed bound
        redirectRefused, // a redirect that the policy does not follow to another origin
        tooManyRedirects, // same-origin redirects beyond the limit
        transferFailed, // the connection broke or the reply was not HTTP
        unavailable, // the HTTP library could not be set up
    };

    Kind kind = Kind::transferFailed;

    friend bool operator==(const HttpError&, const HttpError&) = default;
};

// One plain sentence for people.
std::string errorDescription(const HttpError& error);

// Whether plain http may be used to reach this machine itself.
enum class LoopbackHTTP { refused, allowed };

struct HttpClientSettings {
    LoopbackHTTP loopbackHTTP = LoopbackHTTP::refused;
    // Empty: the system's trust store. Otherwise only the certificates in this PEM file are
    // trusted; verification stays on either way. Tests use it for a server they certify themselves.
    std::filesystem::path caBundle;

    friend bool operator==(const HttpClientSettings&, const HttpClientSettings&) = default;
};

// The one HTTP client of the core, on libcurl. https only with peer and host verification, except
// plain http to a loopback address (127.0.0.0/8, ::1, localhost) when the settings allow it. No
// proxy is ever used and no proxy variable of the environment is read. Each call uses its own
// transfer, so one client may serve many threads at once.
class HttpClient {
public:
    HttpClient() = default;
    explicit HttpClient(HttpClientSettings settings);

    // A client that also speaks plain http to loopback addresses (a local Grafana, say).
    static HttpClient allowingLoopbackHTTP();

    const HttpClientSettings& settings() const { return settings_; }

    // Sends the request and waits for the whole response, blocking the calling thread. The body
    // cap is enforced while receiving. A stop request ends the transfer promptly with cancelled.
    std::expected<HttpResponse, HttpError> send(const HttpRequest& request, std::stop_token stopToken = {}) const;

private:
    HttpClientSettings settings_;
};

} // namespace ContextCore
