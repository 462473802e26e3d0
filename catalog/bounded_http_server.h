#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace vinylo::catalog {

class ConnectionLoop;

// The catalogue's HTTP server: routes registered as with cpp-httplib (a
// pattern and a handler taking httplib's Request and Response), served by an
// event-driven front of our own. One thread holds every connection: it reads
// request heads and bodies, writes answers and streams their bodies, so a slow
// client costs a socket and a few buffers, never a worker. Workers only run
// handlers on requests that have fully arrived. Bounds:
//
//  - a request's head must arrive within a short time of the connect (or of
//    its first byte on a kept-alive connection), its body within a while;
//  - per address: connections open, connections that have not yet sent a
//    whole request (idle ones included), requests being answered;
//  - in all: connections, request bodies held in memory, requests waiting for
//    a worker. Past a bound the newcomer is answered 503 at once.
//  - an answer that makes no progress for a while is cut off, a connection
//    idle for a while or after its share of requests is closed, and after a
//    400 it is closed.
//
// Every answer carries Date and "X-Content-Type-Options: nosniff". Bodies are
// framed by Content-Length only. Range headers reach the handlers untouched.
class BoundedHttpServer {
public:
    using Request = httplib::Request;
    using Response = httplib::Response;
    using Handler = httplib::Server::Handler;
    using HandlerResponse = httplib::Server::HandlerResponse;
    using HandlerWithResponse = httplib::Server::HandlerWithResponse;
    using ExceptionHandler = httplib::Server::ExceptionHandler;

    // The workers a route runs on: the general ones, or the few kept for
    // picture work (decoding, encoding), so that work never holds up searches.
    enum class Pool { General, Pictures };

    struct Limits {
        size_t maxConnections = 4096;  // fewer when the process may not open so many files
        size_t maxConnectionsPerPeer = 64;
        // Connections of one address that have not sent a whole request yet,
        // idle kept-alive ones included.
        size_t maxWaitingPerPeer = 16;
        size_t workers = 64;
        size_t requestsPerPeer = 16;  // being answered or waiting for a worker
        size_t pictureWorkers = 2;
        size_t pictureRequestsPerPeer = 4;
        size_t maxQueued = 1024;  // requests waiting for a worker, all addresses together
        std::chrono::milliseconds headTime{10000};  // the head, from the connect or its first byte
        std::chrono::milliseconds requestTime{15000};   // the body, once the head is in
        std::chrono::milliseconds bodyWaitTime{60000};  // waiting for room to hold the body
        std::chrono::milliseconds stallTime{20000};     // an answer's write without progress
        std::chrono::milliseconds idleTime{5000};       // between requests on one connection
        size_t requestsPerConnection = 100;
        size_t maxHeadBytes = 32 << 10;
        size_t maxRequestBytes = (8u << 20) + (64u << 10);  // a body
        size_t bodyBytes = 64 << 20;         // bodies held at once, all connections together
        size_t bodyBytesPerPeer = 16 << 20;  // ... of one address
        int listenBacklog = 512;
    };

    explicit BoundedHttpServer(Limits limits);
    ~BoundedHttpServer();
    BoundedHttpServer(const BoundedHttpServer&) = delete;
    BoundedHttpServer& operator=(const BoundedHttpServer&) = delete;

    // `pattern` must match the whole (percent-decoded) path; its groups are
    // the request's `matches`. GET routes answer HEAD too (without the body).
    BoundedHttpServer& Get(const std::string& pattern, Handler handler, Pool pool = Pool::General);
    BoundedHttpServer& Post(const std::string& pattern, Handler handler, Pool pool = Pool::General);

    // A GET route answered from memory when it can be, without the hand-off to
    // a worker: `quick` runs on the connections' thread, so it must never wait
    // (no file reads, no decoding, no lock held for long). It answers
    // (Handled), or leaves the request (Unhandled) to `handler` on a worker;
    // without a handler that is a 404.
    BoundedHttpServer& GetQuick(const std::string& pattern, HandlerWithResponse quick,
                                Handler handler = {});

    // Runs on the connections' thread once a request's head is in, before its
    // body is read (keep it quick): answering (Handled) refuses the request.
    BoundedHttpServer& set_pre_routing_handler(HandlerWithResponse handler);
    BoundedHttpServer& set_exception_handler(ExceptionHandler handler);

    // Called from a handler: close the connection once its answer is written.
    // (An answer with "Connection: close" does the same.)
    static void CloseAfterAnswer();

    const Limits& limits() const { return limits_; }

    // Binds and listens; port 0 takes any free port. Returns the port, or -1
    // when the address cannot be had.
    int Bind(const std::string& address, int port);
    // Serves until stop(); false when nothing was bound.
    bool listen_after_bind();
    void stop();
    bool is_running() const { return running_; }

private:
    struct Route {
        std::regex pattern;
        Handler handler;
        Pool pool;
        HandlerWithResponse quick;
    };
    friend class ConnectionLoop;

    const Limits limits_;
    std::vector<Route> getRoutes_;
    std::vector<Route> postRoutes_;
    HandlerWithResponse preRouting_;
    ExceptionHandler exceptionHandler_;
    int listenSocket_ = -1;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopping_{false};
    int wake_ = -1;  // an eventfd that wakes the loop
};

}  // namespace vinylo::catalog
