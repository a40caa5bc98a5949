#pragma once

// For tests whose stand-in servers are cpp-httplib servers; the includer links the library. The
// packaged library is built with TLS support, which changes its class layouts: match it.
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>

#include <chrono>
#include <memory>
#include <thread>

#include <sys/socket.h>

namespace ContextCore::Testing {

// Binds `server` to a free loopback port and answers it, or 0. The library listens with a backlog
// of five: a client that opens twenty connections at once then sees some of them wait out TCP's
// retry on a busy machine and miss its connect time-out. Listening again widens the backlog.
inline int bindLoopback(httplib::Server& server)
{
    auto socket = std::make_shared<int>(-1);
    server.set_socket_options([socket](int descriptor) {
        *socket = descriptor;
        const int yes = 1;
        ::setsockopt(descriptor, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port > 0 && *socket >= 0)
        ::listen(*socket, SOMAXCONN);
    return port;
}

// Serves an httplib server on a free loopback port from a thread of its own until stopped. Declared
// after the server it serves, so it stops first.
class LoopbackServing {
public:
    LoopbackServing() = default;
    LoopbackServing(const LoopbackServing&) = delete;
    LoopbackServing& operator=(const LoopbackServing&) = delete;
    ~LoopbackServing() { stop(); }

    // Binds `server` through bindLoopback and serves it; whether it runs within ten seconds.
    bool start(httplib::Server& server)
    {
        server_ = &server;
        port_ = bindLoopback(server);
        if (port_ <= 0)
            return false;
        thread_ = std::thread([&server] { server.listen_after_bind(); });
        for (int wait = 0; wait < 2000 && !server.is_running(); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return server.is_running();
    }

    // Stops serving and waits for the thread; again, nothing.
    void stop()
    {
        if (thread_.joinable()) {
            server_->stop();
            thread_.join();
        }
    }

    int port() const { return port_; }

private:
    httplib::Server* server_ = nullptr;
    std::thread thread_;
    int port_ = 0;
};

} // namespace ContextCore::Testing
