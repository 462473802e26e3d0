#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "catalog/bounded_http_server.h"
#include "catalog/http_answer.h"
#include "catalog/work_pool.h"

namespace vinylo::catalog {

struct HttpHead;

// The thread of a BoundedHttpServer that holds every connection: it accepts,
// reads heads and bodies, hands whole requests to the workers, writes the
// answers and closes what has run out of time. Every connection is in one
// phase: waiting for (or reading) a head, waiting for room for its body,
// reading its body, being answered by a worker, being written, or lingering
// after a refusal. Lives for one run of the server.
class ConnectionLoop {
public:
    using Request = httplib::Request;
    using Response = httplib::Response;
    using Limits = BoundedHttpServer::Limits;
    using Pool = BoundedHttpServer::Pool;
    using Route = BoundedHttpServer::Route;
    using HandlerResponse = BoundedHttpServer::HandlerResponse;

    explicit ConnectionLoop(BoundedHttpServer& server);
    ~ConnectionLoop();
    ConnectionLoop(const ConnectionLoop&) = delete;
    ConnectionLoop& operator=(const ConnectionLoop&) = delete;
    void Run();

private:
    using Clock = std::chrono::steady_clock;

    enum class Phase { Waiting, Body, BodyWait, Working, Writing, Lingering };

    struct Connection {
        uint64_t id = 0;
        int fd = -1;
        std::string peer;
        int peerPort = 0;
        std::string localAddress;
        int localPort = 0;
        Phase phase = Phase::Waiting;
        int events = 0;  // what epoll watches for
        Clock::time_point deadline;
        bool started = false;  // a byte of the next request has arrived
        size_t served = 0;
        std::string in;
        size_t scanned = 0;  // how much of `in` has been searched for a head's end

        std::unique_ptr<Request> request;
        const Route* route = nullptr;
        uint64_t bodyLength = 0;
        size_t bodyHeld = 0;  // bytes of the body allowance it holds
        bool expectContinue = false;
        bool keepAlive = true;
        bool headOnly = false;  // a HEAD request: the answer without its body
        bool http10 = false;

        HttpAnswer answer;
        bool closeAfter = false;
        bool unreadBody = false;
        size_t lingered = 0;
        bool broken = false;  // it broke while a worker answered it
    };

    struct Peer {
        size_t connections = 0;
        size_t waiting = 0;
        size_t requests = 0;
        size_t pictureRequests = 0;
        size_t bodyBytes = 0;
    };

    struct Finished {
        uint64_t id;
        std::unique_ptr<Response> response;
        bool close;
    };

    static bool IsWaiting(Phase p) {
        return p == Phase::Waiting || p == Phase::Body || p == Phase::BodyWait;
    }

    void SetPhase(Connection& c, Phase phase);
    void Watch(Connection& c, int events);
    void Accept();
    void OnEvent(Connection& c, uint32_t events);
    void Read(Connection& c);
    void ReadHead(Connection& c);
    void StartRequest(Connection& c, const HttpHead& head);
    void StartBody(Connection& c);
    void Dispatch(Connection& c);
    // Runs a route's handler (its quick one, or the one for workers), catching
    // what it throws; false when a quick handler leaves the request to a worker.
    bool RunHandler(const Route& route, bool quick, Request& request, Response& response,
                    bool& close) const;
    void Finish();
    void Refuse(Connection& c, int status);
    void Answer(Connection& c, Response response, bool close);
    void Write(Connection& c);
    void AnswerWritten(Connection& c);
    void Linger(Connection& c);
    void Close(Connection& c);
    void ReleaseBody(Connection& c);
    void GrantBodies();
    void Sweep(Clock::time_point now);
    Peer& PeerOf(const Connection& c) { return peers_[c.peer]; }
    void ForgetPeerIfIdle(const std::string& peer);

    BoundedHttpServer& server_;
    const Limits& limits_;
    const size_t maxConnections_;
    int epoll_ = -1;
    bool acceptPaused_ = false;
    Clock::time_point acceptAgain_;
    uint64_t nextId_ = 1;
    std::unordered_map<uint64_t, std::unique_ptr<Connection>> connections_;
    std::unordered_map<std::string, Peer> peers_;
    std::deque<uint64_t> bodyWaiters_;
    size_t bodyBytes_ = 0;
    bool granting_ = false;
    bool grantAgain_ = false;
    WorkPool general_;
    WorkPool pictures_;
    std::mutex finishedMutex_;
    std::vector<Finished> finished_;
};

}  // namespace vinylo::catalog
