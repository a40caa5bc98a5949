#include "ContextCore/Support/HttpClient.h"

// The packaged library is built with TLS support, which changes its class layouts: match it.
#define CPPHTTPLIB_OPENSSL_SUPPORT
#include <httplib.h>

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ContextCore/tests/TestSupport/FakeHome.h"
#include "ContextCore/tests/TestSupport/LoopbackServing.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ContextCore {

// Failed expectations name the kind by its sentence rather than by its bytes.
void PrintTo(HttpError::Kind kind, std::ostream* stream)
{
    *stream << errorDescription(HttpError {kind});
}

namespace {

using namespace std::chrono_literals;
using Testing::FakeHome;
using Kind = HttpError::Kind;

// The test servers write with plain send()/write(), which raise SIGPIPE when a client has already
// hung up (as the client does on purpose in the cap and cancel tests).
const bool sigpipeIgnored = [] {
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}();

std::chrono::milliseconds elapsedSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

// A cpp-httplib server on 127.0.0.1 and a free port, run on its own thread for one test. Handlers
// that hold a request open wait for `release`, which stopping the server opens, so no handler
// outlives the test by more than its own bounded wait.
class TestServer {
public:
    TestServer()
        : server_(std::make_unique<httplib::Server>())
    {
    }
    explicit TestServer(std::unique_ptr<httplib::Server> server)
        : server_(std::move(server))
    {
    }
    ~TestServer() { stop(); }
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    httplib::Server& routes() { return *server_; }

    void start()
    {
        ASSERT_TRUE(server_->is_valid());
        ASSERT_TRUE(serving_.start(*server_));
    }

    void stop()
    {
        release();
        serving_.stop();
    }

    int port() const { return serving_.port(); }
    std::string url(std::string_view path, std::string_view scheme = "http") const
    {
        return fmt::format("{}://127.0.0.1:{}{}", scheme, serving_.port(), path);
    }

    // Holds a handler until the test releases it or the bound runs out.
    void waitForRelease(std::chrono::milliseconds bound = 10s)
    {
        std::unique_lock lock(mutex_);
        released_.wait_for(lock, bound, [this] { return releasedFlag_; });
    }
    void release()
    {
        {
            std::lock_guard lock(mutex_);
            releasedFlag_ = true;
        }
        released_.notify_all();
    }

private:
    std::unique_ptr<httplib::Server> server_;
    Testing::LoopbackServing serving_;
    std::mutex mutex_;
    std::condition_variable released_;
    bool releasedFlag_ = false;
};

HttpRequest get(std::string url)
{
    HttpRequest request;
    request.url = std::move(url);
    request.connectTimeout = 5s;
    request.totalTimeout = 20s;
    return request;
}

std::string describe(const std::expected<HttpResponse, HttpError>& result)
{
    return result ? fmt::format("status {}", result->statusCode) : errorDescription(result.error());
}

// Answers /echo with what arrived: method, chosen headers and body.
void addEcho(TestServer& server, std::atomic<int>& hits)
{
    const auto echo = [&hits](const httplib::Request& request, httplib::Response& response) {
        ++hits;
        response.status = request.method == "POST" ? 201 : 200;
        response.set_header("X-Reply", "yes");
        response.set_content(fmt::format("{}|{}|{},{}|{}|{}", request.method, request.get_header_value("X-One"),
                                 request.get_header_value("X-Multi", 0), request.get_header_value("X-Multi", 1),
                                 request.get_header_value("Authorization"), request.body),
            "text/plain");
    };
    server.routes().Get("/echo", echo);
    server.routes().Post("/echo", echo);
    server.routes().set_payload_max_length(16'000'000);
}

TEST(HttpClientTests, SendsMethodHeadersInOrderAndBodyAndReturnsTheResponse)
{
    TestServer server;
    std::atomic<int> hits = 0;
    addEcho(server, hits);
    server.routes().Get("/missing", [](const httplib::Request&, httplib::Response& response) {
        response.status = 404;
        response.set_content("not here", "text/plain");
    });
    server.start();
    const auto client = HttpClient::allowingLoopbackHTTP();
    const std::vector<HttpHeader> headers = {{"X-One", "1"}, {"X-Multi", "a"}, {"X-Multi", "b"},
        {"Authorization", "Bearer s3cret"}, {"Content-Type", "application/json"}};

    struct Case {
        HttpMethod method;
        std::string body;
        int status;
        std::string echoed;
    };
    const Case cases[] = {
        {HttpMethod::get, "", 200, "GET|1|a,b|Bearer s3cret|"},
        {HttpMethod::post, R"({"k":"v"})", 201, R"(POST|1|a,b|Bearer s3cret|{"k":"v"})"},
        // Larger than the size at which curl would otherwise wait for "100 Continue".
        {HttpMethod::post, std::string(2'000'000, 'p'), 201, "POST|1|a,b|Bearer s3cret|" + std::string(2'000'000, 'p')},
    };
    for (const auto& testCase : cases) {
        auto request = get(server.url("/echo"));
        request.method = testCase.method;
        request.headers = headers;
        request.body = testCase.body;
        request.bodyCap = 3'000'000;
        const auto result = client.send(request);
        ASSERT_TRUE(result.has_value()) << describe(result);
        EXPECT_EQ(result->statusCode, testCase.status);
        // Not EXPECT_EQ: a failure would print two megabytes.
        EXPECT_TRUE(result->body == testCase.echoed) << result->body.substr(0, 200);
        ASSERT_NE(result->header("x-reply"), nullptr);
        EXPECT_EQ(result->header("x-reply")->value, "yes");
        EXPECT_EQ(result->header("X-Absent"), nullptr);
    }

    // A non-2xx status is the caller's to judge, not a failure of the client.
    const auto missing = client.send(get(server.url("/missing")));
    ASSERT_TRUE(missing.has_value()) << describe(missing);
    EXPECT_EQ(missing->statusCode, 404);
    EXPECT_EQ(missing->body, "not here");
}

TEST(HttpClientTests, RefusesHeadersThatWouldForgeOtherHeadersBeforeConnecting)
{
    TestServer server;
    std::atomic<int> hits = 0;
    addEcho(server, hits);
    server.start();
    const std::vector<HttpHeader> invalid[] = {
        {{"X-Value", "a\r\nX-Injected: 1"}},
        {{"X-Value", "a\nb"}},
        {{"X-Bad Name", "a"}},
        {{"X-Bad:Name", "a"}},
        {{"", "a"}},
        {{"X-Good", "a"}, {"X-Nul", std::string("a\0b", 3)}},
    };
    for (const auto& headers : invalid) {
        auto request = get(server.url("/echo"));
        request.headers = headers;
        const auto result = HttpClient::allowingLoopbackHTTP().send(request);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind, Kind::invalidRequest) << describe(result);
    }
    EXPECT_EQ(hits, 0);
}

TEST(HttpClientTests, PlainHttpOnlyReachesLoopbackAndOnlyWhenTheClientAllowsIt)
{
    TestServer server;
    std::atomic<int> hits = 0;
    addEcho(server, hits);
    server.start();
    const HttpClient httpsOnly;
    const auto loopback = HttpClient::allowingLoopbackHTTP();
    const int port = server.port();

    struct Case {
        const HttpClient& client;
        std::string url;
        std::optional<Kind> failure; // none: the echo answers
    };
    const Case cases[] = {
        {httpsOnly, fmt::format("http://127.0.0.1:{}/echo", port), Kind::insecureAddress},
        {httpsOnly, fmt::format("http://localhost:{}/echo", port), Kind::insecureAddress},
        {httpsOnly, "http://example.invalid/", Kind::insecureAddress},
        {loopback, fmt::format("http://127.0.0.1:{}/echo", port), std::nullopt},
        {loopback, fmt::format("http://LocalHost:{}/echo", port), std::nullopt},
        // Refused before any name lookup: a lookup of .invalid would end in connectionFailed.
        {loopback, "http://example.invalid/", Kind::insecureAddress},
        {loopback, fmt::format("http://127.0.0.1.example.invalid:{}/echo", port), Kind::insecureAddress},
        {loopback, "http://[::2]:1/", Kind::insecureAddress},
        // Loopback addresses where nothing listens: allowed, so the connection itself fails.
        {loopback, fmt::format("http://127.0.0.2:{}/echo", port), Kind::connectionFailed},
        {loopback, fmt::format("http://[::1]:{}/echo", port), Kind::connectionFailed},
        {loopback, "ftp://127.0.0.1/file", Kind::invalidAddress},
        {loopback, "file:///etc/passwd", Kind::invalidAddress},
        {loopback, "127.0.0.1/echo", Kind::invalidAddress},
        {loopback, "", Kind::invalidAddress},
        {loopback, "https://", Kind::invalidAddress},
        {loopback, "https://exa mple.com/", Kind::invalidAddress},
        {loopback, std::string("https://example.com\0.invalid/", 29), Kind::invalidAddress},
    };
    int expectedHits = 0;
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.url);
        const int hitsBefore = hits;
        const auto result = testCase.client.send(get(testCase.url));
        if (!testCase.failure) {
            ASSERT_TRUE(result.has_value()) << describe(result);
            EXPECT_EQ(result->statusCode, 200);
            EXPECT_TRUE(result->body.starts_with("GET|"));
            ++expectedHits;
            continue;
        }
        ASSERT_FALSE(result.has_value()) << describe(result);
        EXPECT_EQ(result.error().kind, *testCase.failure) << describe(result);
        EXPECT_EQ(hits, hitsBefore);
    }
    EXPECT_EQ(hits, expectedHits);
}

// Listens on a free loopback port and answers one connection with fixed bytes, whatever was asked,
// then hangs up. Every wait is bounded, so a client that never comes cannot hold the test.
class RawReplyServer {
public:
    explicit RawReplyServer(std::string reply)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(listener_, SOMAXCONN) != 0
            || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this, reply = std::move(reply)] { serveOnce(reply); });
    }
    ~RawReplyServer()
    {
        if (thread_.joinable())
            thread_.join();
        if (listener_ >= 0)
            ::close(listener_);
    }
    RawReplyServer(const RawReplyServer&) = delete;
    RawReplyServer& operator=(const RawReplyServer&) = delete;

    int port() const { return port_; }

private:
    static bool readable(int descriptor)
    {
        pollfd waiting {descriptor, POLLIN, 0};
        return ::poll(&waiting, 1, 20'000) == 1;
    }

    void serveOnce(const std::string& reply) const
    {
        if (!readable(listener_))
            return;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            return;
        // The whole request first, so the reply cannot meet a request still being sent.
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos && readable(connection)) {
            const auto got = ::read(connection, buffer, sizeof buffer);
            if (got <= 0)
                break;
            request.append(buffer, static_cast<std::size_t>(got));
        }
        static_cast<void>(::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL));
        ::shutdown(connection, SHUT_RDWR);
        ::close(connection);
    }

    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

TEST(HttpClientTests, AReplyThatIsNotHTTPIsATransferFailure)
{
    struct Case {
        const char* what;
        std::string reply;
    };
    const Case cases[] = {
        {"an SSH banner", "SSH-2.0-OpenSSH_9.2p1 Debian-2\r\n"},
        {"a Redis error", "-ERR unknown command 'GET'\r\n"},
        {"binary bytes", std::string("\0\x01\x02\xff\xfe binary", 13)},
        {"nothing at all", ""},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        RawReplyServer server(testCase.reply);
        ASSERT_NE(server.port(), 0);
        const auto result
            = HttpClient::allowingLoopbackHTTP().send(get(fmt::format("http://127.0.0.1:{}/", server.port())));
        ASSERT_FALSE(result.has_value()) << describe(result);
        EXPECT_EQ(result.error().kind, Kind::transferFailed) << describe(result);
        EXPECT_EQ(errorDescription(result.error()), "The connection to the server failed during the request.");
    }
}

TEST(HttpClientTests, EnforcesTheBodyCapAtItsLastByte)
{
    TestServer server;
    server.routes().Get("/fixed", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content(std::string(std::stoul(request.get_param_value("size")), 'f'), "text/plain");
    });
    server.routes().Get("/chunked", [](const httplib::Request& request, httplib::Response& response) {
        const auto size = std::stoul(request.get_param_value("size"));
        response.set_chunked_content_provider("text/plain", [size](std::size_t, httplib::DataSink& sink) {
            // Small pieces, so the last one crosses the cap on its own.
            for (std::size_t written = 0; written < size; written += 7) {
                const std::string piece(std::min<std::size_t>(7, size - written), 'c');
                if (!sink.write(piece.data(), piece.size()))
                    return false;
            }
            sink.done();
            return true;
        });
    });
    server.start();

    struct Case {
        std::string path;
        std::size_t cap;
        std::size_t size;
        bool accepted;
    };
    const Case cases[] = {
        {"/fixed", 1000, 1000, true},
        {"/fixed", 1000, 1001, false},
        {"/chunked", 1000, 1000, true},
        {"/chunked", 1000, 1001, false},
        {"/chunked", 1000, 999, true},
        {"/fixed", 0, 0, true},
        {"/fixed", 0, 1, false},
        {"/chunked", 0, 1, false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(fmt::format("{} cap {} size {}", testCase.path, testCase.cap, testCase.size));
        auto request = get(server.url(fmt::format("{}?size={}", testCase.path, testCase.size)));
        request.bodyCap = testCase.cap;
        const auto result = HttpClient::allowingLoopbackHTTP().send(request);
        if (testCase.accepted) {
            ASSERT_TRUE(result.has_value()) << describe(result);
            EXPECT_EQ(result->body.size(), testCase.size);
        } else {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error().kind, Kind::bodyTooLarge) << describe(result);
        }
    }
}

TEST(HttpClientTests, BoundsTheResponseHeadersToo)
{
    TestServer server;
    server.routes().Get("/headers", [](const httplib::Request& request, httplib::Response& response) {
        const auto count = std::stoi(request.get_param_value("count"));
        for (int index = 0; index < count; ++index)
            response.set_header(fmt::format("X-Fill-{}", index), std::string(1000, 'h'));
        response.set_content("ok", "text/plain");
    });
    server.start();

    const auto some = HttpClient::allowingLoopbackHTTP().send(get(server.url("/headers?count=100")));
    ASSERT_TRUE(some.has_value()) << describe(some);
    ASSERT_NE(some->header("X-Fill-99"), nullptr);
    EXPECT_EQ(some->header("X-Fill-99")->value, std::string(1000, 'h'));

    const auto endless = HttpClient::allowingLoopbackHTTP().send(get(server.url("/headers?count=1000")));
    ASSERT_FALSE(endless.has_value()) << describe(endless);
    EXPECT_EQ(endless.error().kind, Kind::headersTooLarge);
}

TEST(HttpClientTests, StopsReceivingAnEndlessBodyAtTheCap)
{
    constexpr std::size_t fullSize = 512ull * 1024 * 1024;
    std::atomic<std::size_t> sent = 0;
    std::atomic<bool> providerEnded = false;
    TestServer server;
    server.routes().Get("/stream", [&](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/octet-stream", [&](std::size_t, httplib::DataSink& sink) {
            const std::string chunk(64 * 1024, 'x');
            while (sent < fullSize) {
                if (!sink.write(chunk.data(), chunk.size())) {
                    providerEnded = true;
                    return false;
                }
                sent += chunk.size();
            }
            sink.done();
            providerEnded = true;
            return true;
        });
    });
    server.start();

    auto request = get(server.url("/stream"));
    request.bodyCap = 100'000;
    const auto result = HttpClient::allowingLoopbackHTTP().send(request);

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, Kind::bodyTooLarge) << describe(result);
    const auto start = std::chrono::steady_clock::now();
    while (!providerEnded && elapsedSince(start) < 20s)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(providerEnded);
    // The client hung up at the cap: the server got no further than the socket buffers allow.
    EXPECT_LT(sent, fullSize / 16);
}

TEST(HttpClientTests, FailsOnADeclaredLengthOverTheCapBeforeTheBodyArrives)
{
    constexpr std::size_t cap = 4096;
    TestServer server;
    server.routes().Get("/declared", [&server](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(
            cap + 1, "text/plain", [&server](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                // The headers are out; the body comes only when released.
                server.waitForRelease();
                const std::string body(length, 'd');
                return offset + length <= cap + 1 && sink.write(body.data(), body.size());
            });
    });
    server.start();

    auto request = get(server.url("/declared"));
    request.bodyCap = cap;
    request.totalTimeout = 5s;
    const auto result = HttpClient::allowingLoopbackHTTP().send(request);

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, Kind::bodyTooLarge) << describe(result);
}

// Two servers: the origin, and another one on another port that must never be reached.
class HttpRedirectTests : public ::testing::Test {
protected:
    void SetUp() override
    {
        other_.routes().Get("/target", [this](const httplib::Request& request, httplib::Response& response) {
            ++otherHits_;
            if (request.has_header("Authorization"))
                ++otherAuthorizations_;
            response.set_content("elsewhere", "text/plain");
        });
        ASSERT_NO_FATAL_FAILURE(other_.start());

        origin_.routes().Get("/away", [this](const httplib::Request& request, httplib::Response& response) {
            response.set_redirect(request.get_param_value("to"));
        });
        const auto start = [](const httplib::Request& request, httplib::Response& response) {
            response.set_redirect("/final", std::stoi(request.get_param_value("status")));
        };
        origin_.routes().Get("/start", start);
        origin_.routes().Post("/start", start);
        const auto final = [this](const httplib::Request& request, httplib::Response& response) {
            ++finalHits_;
            response.set_content(
                fmt::format("{}|{}|{}", request.method, request.get_header_value("Authorization"), request.body),
                "text/plain");
        };
        origin_.routes().Get("/final", final);
        origin_.routes().Post("/final", final);
        origin_.routes().Get("/loop", [this](const httplib::Request&, httplib::Response& response) {
            ++loopHits_;
            response.set_redirect("/loop");
        });
        ASSERT_NO_FATAL_FAILURE(origin_.start());
    }

    HttpRequest request(std::string url, HttpRedirectPolicy policy) const
    {
        auto result = get(std::move(url));
        result.headers = {{"Authorization", "Bearer s3cret"}};
        result.redirects = policy;
        return result;
    }

    HttpClient client_ = HttpClient::allowingLoopbackHTTP();
    TestServer origin_;
    TestServer other_;
    std::atomic<int> otherHits_ = 0;
    std::atomic<int> otherAuthorizations_ = 0;
    std::atomic<int> finalHits_ = 0;
    std::atomic<int> loopHits_ = 0;
};

TEST_F(HttpRedirectTests, ReturnsTheRedirectItselfByDefault)
{
    const auto target = other_.url("/target");
    const auto result = client_.send(
        request(origin_.url("/away?to=" + httplib::detail::encode_query_param(target)), HttpRedirectPolicy::none));

    ASSERT_TRUE(result.has_value()) << describe(result);
    EXPECT_EQ(result->statusCode, 302);
    ASSERT_NE(result->header("Location"), nullptr);
    EXPECT_EQ(result->header("Location")->value, target);
    EXPECT_EQ(otherHits_, 0);
}

TEST_F(HttpRedirectTests, RefusesARedirectToAnotherOriginWithoutSendingAnythingThere)
{
    const std::string targets[] = {
        other_.url("/target"), // another port
        fmt::format("http://localhost:{}/final", origin_.port()), // another host name
        origin_.url("/final", "https"), // another scheme
        "ftp://127.0.0.1/final",
    };
    for (const auto& target : targets) {
        SCOPED_TRACE(target);
        const auto result = client_.send(request(
            origin_.url("/away?to=" + httplib::detail::encode_query_param(target)), HttpRedirectPolicy::sameOrigin));
        ASSERT_FALSE(result.has_value()) << describe(result);
        EXPECT_EQ(result.error().kind, Kind::redirectRefused);
    }
    EXPECT_EQ(otherHits_, 0);
    EXPECT_EQ(otherAuthorizations_, 0);
    EXPECT_EQ(finalHits_, 0);
}

TEST_F(HttpRedirectTests, FollowsASameOriginRedirectWhenAsked)
{
    struct Case {
        HttpMethod method;
        int status;
        std::string echoed; // method, Authorization and body as /final received them
    };
    const Case cases[] = {
        {HttpMethod::get, 301, "GET|Bearer s3cret|"},
        {HttpMethod::get, 302, "GET|Bearer s3cret|"},
        {HttpMethod::post, 302, "GET|Bearer s3cret|"},
        {HttpMethod::post, 303, "GET|Bearer s3cret|"},
        {HttpMethod::post, 307, "POST|Bearer s3cret|form"},
        {HttpMethod::post, 308, "POST|Bearer s3cret|form"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.status);
        auto sent
            = request(origin_.url(fmt::format("/start?status={}", testCase.status)), HttpRedirectPolicy::sameOrigin);
        sent.method = testCase.method;
        sent.body = testCase.method == HttpMethod::post ? "form" : "";
        const auto result = client_.send(sent);
        ASSERT_TRUE(result.has_value()) << describe(result);
        EXPECT_EQ(result->statusCode, 200);
        EXPECT_EQ(result->body, testCase.echoed);
    }
    EXPECT_EQ(finalHits_, static_cast<int>(std::size(cases)));
}

TEST_F(HttpRedirectTests, GivesUpOnARedirectLoopAfterAFewHops)
{
    const auto result = client_.send(request(origin_.url("/loop"), HttpRedirectPolicy::sameOrigin));
    ASSERT_FALSE(result.has_value()) << describe(result);
    EXPECT_EQ(result.error().kind, Kind::tooManyRedirects);
    EXPECT_GE(loopHits_, 2);
    EXPECT_LE(loopHits_, 10);
}

class HttpSlowServerTests : public ::testing::Test {
protected:
    void SetUp() override
    {
        server_.routes().Get("/slow", [this](const httplib::Request&, httplib::Response& response) {
            ++hits_;
            server_.waitForRelease();
            response.set_content("late", "text/plain");
        });
        ASSERT_NO_FATAL_FAILURE(server_.start());
    }

    TestServer server_;
    std::atomic<int> hits_ = 0;
};

TEST_F(HttpSlowServerTests, TheTotalTimeOutEndsAWaitForASlowServer)
{
    auto request = get(server_.url("/slow"));
    request.totalTimeout = 300ms;
    const auto start = std::chrono::steady_clock::now();
    const auto result = HttpClient::allowingLoopbackHTTP().send(request);

    ASSERT_FALSE(result.has_value()) << describe(result);
    EXPECT_EQ(result.error().kind, Kind::timedOut);
    EXPECT_LT(elapsedSince(start), 5s);
}

TEST_F(HttpSlowServerTests, TheStopTokenAbortsARequestFromAnotherThread)
{
    std::stop_source stop;
    // Stopped once the server holds the request, however long that takes on a busy machine.
    std::jthread stopper([this, &stop] {
        for (int wait = 0; wait < 3000 && hits_ == 0; ++wait)
            std::this_thread::sleep_for(10ms);
        stop.request_stop();
    });
    const auto start = std::chrono::steady_clock::now();
    const auto result = HttpClient::allowingLoopbackHTTP().send(get(server_.url("/slow")), stop.get_token());

    ASSERT_FALSE(result.has_value()) << describe(result);
    EXPECT_EQ(result.error().kind, Kind::cancelled);
    EXPECT_LT(elapsedSince(start), 5s);
    EXPECT_EQ(hits_, 1);
}

TEST_F(HttpSlowServerTests, AStopBeforeTheStartSendsNothing)
{
    std::stop_source stop;
    stop.request_stop();
    const auto result = HttpClient::allowingLoopbackHTTP().send(get(server_.url("/slow")), stop.get_token());

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, Kind::cancelled);
    EXPECT_EQ(hits_, 0);
}

TEST(HttpClientTests, OneClientServesManyThreadsAtOnce)
{
    TestServer server;
    std::atomic<int> hits = 0;
    addEcho(server, hits);
    server.start();
    const auto client = HttpClient::allowingLoopbackHTTP();
    std::atomic<int> answered = 0;
    {
        std::vector<std::jthread> threads;
        // Four at a time: the test server listens with a backlog of five, and a dropped SYN would
        // only add a retransmission second.
        for (int thread = 0; thread < 4; ++thread) {
            threads.emplace_back([&, thread] {
                for (int round = 0; round < 10; ++round) {
                    auto request = get(server.url("/echo"));
                    request.method = HttpMethod::post;
                    request.body = fmt::format("{}-{}", thread, round);
                    const auto result = client.send(request);
                    if (result && result->body.ends_with("|" + request.body))
                        ++answered;
                }
            });
        }
    }
    EXPECT_EQ(answered, 40);
}

// A certificate authority and server certificates made at run time.
using KeyPointer = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertificatePointer = std::unique_ptr<X509, decltype(&X509_free)>;

KeyPointer makeKey()
{
    return KeyPointer(EVP_EC_gen("P-256"), EVP_PKEY_free);
}

bool addExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension)
        return false;
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

// Self-signed when `issuer` is null (then a CA), else a server certificate for `subjectAltName`.
CertificatePointer makeCertificate(
    EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, const char* subjectAltName, long serial)
{
    CertificatePointer certificate(X509_new(), X509_free);
    X509* raw = certificate.get();
    X509_NAME* subject = X509_get_subject_name(raw);
    const bool built = X509_set_version(raw, 2) == 1 && ASN1_INTEGER_set(X509_get_serialNumber(raw), serial) == 1
        && X509_gmtime_adj(X509_getm_notBefore(raw), -3600) && X509_gmtime_adj(X509_getm_notAfter(raw), 86'400)
        && X509_set_pubkey(raw, key) == 1
        && X509_NAME_add_entry_by_txt(
               subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0)
            == 1
        && X509_set_issuer_name(raw, issuer ? X509_get_subject_name(issuer) : subject) == 1;
    if (!built)
        return CertificatePointer(nullptr, X509_free);
    X509* signer = issuer ? issuer : raw;
    const bool extended = issuer ? addExtension(raw, signer, NID_basic_constraints, "critical,CA:FALSE")
            && addExtension(raw, signer, NID_key_usage, "critical,digitalSignature")
            && addExtension(raw, signer, NID_ext_key_usage, "serverAuth")
            && addExtension(raw, signer, NID_subject_alt_name, subjectAltName)
                                 : addExtension(raw, signer, NID_basic_constraints, "critical,CA:TRUE")
            && addExtension(raw, signer, NID_key_usage, "critical,keyCertSign,cRLSign")
            && addExtension(raw, signer, NID_subject_key_identifier, "hash");
    if (!extended || X509_sign(raw, issuerKey ? issuerKey : key, EVP_sha256()) == 0)
        return CertificatePointer(nullptr, X509_free);
    return certificate;
}

std::string pem(X509* certificate)
{
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!bio || PEM_write_bio_X509(bio.get(), certificate) != 1)
        return {};
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(length));
}

class HttpsTests : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(caKey_ && serverKey_);
        ASSERT_TRUE(ca_);
        caFile_ = home_.write("trust/ca.pem", pem(ca_.get()));
    }

    // An https server whose certificate, signed by the test CA, names `subjectAltName`.
    std::unique_ptr<TestServer> startServer(const char* subjectAltName)
    {
        const auto certificate
            = makeCertificate(serverKey_.get(), "test server", ca_.get(), caKey_.get(), subjectAltName, ++serial_);
        EXPECT_TRUE(certificate);
        if (!certificate)
            return nullptr;
        // The server context takes its own references to the certificate and the key.
        auto server
            = std::make_unique<TestServer>(std::make_unique<httplib::SSLServer>(certificate.get(), serverKey_.get()));
        server->routes().Get("/hello", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("secure hello", "text/plain");
        });
        server->start();
        return server;
    }

    FakeHome home_;
    KeyPointer caKey_ = makeKey();
    KeyPointer serverKey_ = makeKey();
    CertificatePointer ca_ = makeCertificate(caKey_.get(), "Ferrowind Test CA", nullptr, nullptr, nullptr, 1);
    std::filesystem::path caFile_;
    long serial_ = 1;
};

TEST_F(HttpsTests, VerifiesTheServerAgainstTheTrustedAuthorityAndItsName)
{
    const auto server = startServer("IP:127.0.0.1,DNS:localhost");
    ASSERT_TRUE(server);
    const auto url = server->url("/hello", "https");

    const HttpClient trusting(HttpClientSettings {.caBundle = caFile_});
    const auto trusted = trusting.send(get(url));
    ASSERT_TRUE(trusted.has_value()) << describe(trusted);
    EXPECT_EQ(trusted->statusCode, 200);
    EXPECT_EQ(trusted->body, "secure hello");
    const auto byName = trusting.send(get(fmt::format("https://localhost:{}/hello", server->port())));
    ASSERT_TRUE(byName.has_value()) << describe(byName);

    struct Case {
        std::string name;
        HttpClientSettings settings;
    };
    const Case untrusted[] = {
        {"system trust store", {}},
        {"missing bundle", {.caBundle = home_ / "trust/absent.pem"}},
        {"bundle without the authority", {.caBundle = home_.write("trust/other.pem", "not a certificate\n")}},
    };
    for (const auto& testCase : untrusted) {
        SCOPED_TRACE(testCase.name);
        const auto result = HttpClient(testCase.settings).send(get(url));
        ASSERT_FALSE(result.has_value()) << describe(result);
        EXPECT_EQ(result.error().kind, Kind::tlsFailed) << describe(result);
    }
}

TEST_F(HttpsTests, RefusesATrustedCertificateIssuedForAnotherHost)
{
    const auto server = startServer("DNS:elsewhere.invalid");
    ASSERT_TRUE(server);
    const auto result = HttpClient(HttpClientSettings {.caBundle = caFile_}).send(get(server->url("/hello", "https")));
    ASSERT_FALSE(result.has_value()) << describe(result);
    EXPECT_EQ(result.error().kind, Kind::tlsFailed);
}

TEST(HttpClientTests, EveryErrorHasItsOwnPlainSentence)
{
    const Kind kinds[] = {Kind::invalidRequest, Kind::invalidAddress, Kind::insecureAddress, Kind::connectionFailed,
        Kind::tlsFailed, Kind::timedOut, Kind::cancelled, Kind::bodyTooLarge, Kind::headersTooLarge,
        Kind::redirectRefused, Kind::tooManyRedirects, Kind::transferFailed, Kind::unavailable};
    std::set<std::string> sentences;
    for (const auto kind : kinds) {
        const auto sentence = errorDescription(HttpError {kind});
        EXPECT_TRUE(sentence.ends_with('.')) << sentence;
        sentences.insert(sentence);
    }
    EXPECT_EQ(sentences.size(), std::size(kinds));
}

} // namespace
} // namespace ContextCore
