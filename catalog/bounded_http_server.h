#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace vinylo::catalog {

// cpp-httplib's server with every connection bounded. Each connection has a
// worker thread of its own from a fixed pool, so a slow or stalled client holds
// up nobody but itself; past the pool (or past a peer's share of it) a new
// connection is answered 503 at once. A request must arrive whole (request line,
// headers and body) within a time limit; an answer that makes no progress for a
// while is cut off; an idle connection is closed.
//
// Range headers reach the handlers untouched: the library's own range handling
// is switched off, the song handler answers ranges itself.
class BoundedHttpServer : public httplib::Server {
public:
    struct Limits {
        size_t maxConnections = 64;
        size_t maxConnectionsPerPeer = 16;
        std::chrono::milliseconds requestTime{15000};  // to receive a whole request
        std::chrono::milliseconds stallTime{20000};    // an answer's write without progress
        std::chrono::milliseconds idleTime{5000};      // between requests on one connection
        size_t requestsPerConnection = 100;
        // A whole request, header lines included (the library bounds each line,
        // not their number): room for the largest upload and its headers.
        size_t maxRequestBytes = (8u << 20) + (64u << 10);
        // Connections the system holds for us before a worker takes them; the
        // library's own 5 would drop a room's burst of connects (they come
        // back only after the one-second SYN retry).
        int listenBacklog = 256;
    };

    explicit BoundedHttpServer(Limits limits);
    ~BoundedHttpServer() override;

    // Called from a handler: close the connection once its answer is written
    // (a request body was left unread).
    static void CloseAfterAnswer();

    const Limits& limits() const { return limits_; }

    // Binds and listens with our backlog; port 0 takes any free port. Returns
    // the port, or -1 when the address cannot be had.
    int Bind(const std::string& address, int port);

private:
    bool process_and_close_socket(socket_t sock) override;
    // Takes a place for a connection from `peer`; false when the peer has its share.
    bool Admit(const std::string& peer);
    void Release(const std::string& peer);
    bool WaitForRequest(socket_t sock, std::chrono::milliseconds idle) const;

    const Limits limits_;
    std::mutex mutex_;
    std::map<std::string, size_t> perPeer_;
    socket_t listenSocket_ = INVALID_SOCKET;  // set by the library's socket options hook
};

}  // namespace vinylo::catalog
