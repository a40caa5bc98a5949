#pragma once

// For tests whose stand-in servers are cpp-httplib servers; the includer links the library. The
// packaged library is built with TLS support, which changes its class layouts: match it.
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>

#include <memory>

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

} // namespace ContextCore::Testing
