/*
 * Sets up the listening side of the bounded server and its route tables. Routes and hooks are
 * recorded first, then Bind opens a non-blocking listening socket. listen_after_bind hands the
 * server to a ConnectionLoop, which serves until stop() writes to the wake eventfd. The loop reads
 * the route vectors, hooks, limits and stopping flag through friendship, so registration belongs
 * before listen_after_bind.
 */
#include "catalog/bounded_http_server.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "catalog/connection_loop.h"

namespace vinylo::catalog {

BoundedHttpServer::BoundedHttpServer(Limits limits) : limits_(limits) {
    // Non-blocking, so the loop can drain it without stalling; stop() writes to it to wake the
    // loop.
    wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

BoundedHttpServer::~BoundedHttpServer() {
    if (listenSocket_ >= 0)
        ::close(listenSocket_);
    ::close(wake_);
}

BoundedHttpServer& BoundedHttpServer::Get(const std::string& pattern, Handler handler, Pool pool) {
    // Routes are kept in registration order, and the pattern is compiled here once, so an invalid
    // pattern throws std::regex_error at registration rather than per request.
    getRoutes_.push_back({std::regex(pattern), std::move(handler), pool, {}});
    return *this;
}

BoundedHttpServer& BoundedHttpServer::Post(const std::string& pattern, Handler handler, Pool pool) {
    postRoutes_.push_back({std::regex(pattern), std::move(handler), pool, {}});
    return *this;
}

BoundedHttpServer& BoundedHttpServer::GetQuick(const std::string& pattern,
                                               HandlerWithResponse quick, Handler handler) {
    // A quick route's fallback handler always runs on the general pool.
    getRoutes_.push_back(
        {std::regex(pattern), std::move(handler), Pool::General, std::move(quick)});
    return *this;
}

BoundedHttpServer& BoundedHttpServer::set_pre_routing_handler(HandlerWithResponse handler) {
    preRouting_ = std::move(handler);
    return *this;
}

BoundedHttpServer& BoundedHttpServer::set_exception_handler(ExceptionHandler handler) {
    exceptionHandler_ = std::move(handler);
    return *this;
}

int BoundedHttpServer::Bind(const std::string& address, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(address.empty() ? nullptr : address.c_str(), service.c_str(), &hints,
                      &found) != 0)
        return -1;
    int bound = -1;
    // Tries each resolved address in turn and keeps the first that both binds and listens; with an
    // empty address, AI_PASSIVE lets the resolver offer the wildcard addresses.
    for (addrinfo* a = found; a && bound < 0; a = a->ai_next) {
        const int fd =
            ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        // SO_REUSEADDR lets a restart bind the port while old connections still linger in
        // TIME_WAIT.
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 ||
            ::listen(fd, limits_.listenBacklog) != 0) {
            ::close(fd);
            continue;
        }
        bound = fd;
    }
    ::freeaddrinfo(found);
    if (bound < 0)
        return -1;
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    ::getsockname(bound, reinterpret_cast<sockaddr*>(&local), &length);
    // Reads the port back from the socket, so Bind(address, 0) returns the port the system chose.
    const int actual =
        ntohs(local.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&local)->sin6_port
                                          : reinterpret_cast<sockaddr_in*>(&local)->sin_port);
    if (listenSocket_ >= 0)
        ::close(listenSocket_);
    listenSocket_ = bound;
    return actual;
}

bool BoundedHttpServer::listen_after_bind() {
    if (listenSocket_ < 0)
        return false;
    running_ = true;
    {
        // The scope ends the loop before the listening socket is closed below.
        ConnectionLoop loop(*this);
        loop.Run();
    }
    // Stopped: newcomers are refused by the system, not left waiting.
    ::close(listenSocket_);
    listenSocket_ = -1;
    running_ = false;
    return true;
}

void BoundedHttpServer::stop() {
    stopping_ = true;
    const uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof one);
}

}  // namespace vinylo::catalog
