/*
 * Runs the HTTP/1.x connections of a BoundedHttpServer on a single epoll thread: Run accepts
 * sockets, reads heads and bodies, and writes answers, while handlers run inline for quick routes
 * or on the general and picture work pools. Each Connection moves through phases such as Waiting,
 * BodyWait, Body, Working, Writing and Lingering, and SetPhase keeps its peer's waiting count in
 * step. Peer records, keyed by address text, count connections, waiting connections, in-flight
 * requests and held body bytes, and are erased once a peer has no connections. Pool threads never
 * touch connections: they queue results in finished_ under finishedMutex_ and write to the wake
 * descriptor, and Finish answers them on the loop thread. Deadlines are enforced by Sweep every
 * kSweepEvery.
 */
#include "catalog/connection_loop.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "catalog/http_head.h"

namespace vinylo::catalog {
namespace {

// Set through BoundedHttpServer::CloseAfterAnswer by a handler running on this same thread;
// RunHandler and the pre-routing step clear it before each call and read it afterwards, so each
// call sees only its own request's setting.
thread_local bool tCloseAfterAnswer = false;

// How much of a streamed body is produced ahead of the socket.
constexpr size_t kChunkBytes = 64 << 10;
// After refusing a request whose body may still be coming: read and drop for
// this long (or this much), so the peer reads the refusal before the close
// (closing with unread bytes would reset the connection and lose the answer).
constexpr auto kLingerTime = std::chrono::milliseconds(500);
constexpr size_t kLingerBytes = 1 << 20;
// How often deadlines are looked at.
constexpr auto kSweepEvery = std::chrono::milliseconds(50);

// "a.b.c.d" or "x:y::z" and the port of a socket address.
void Describe(const sockaddr_storage& addr, std::string& ip, int& port) {
    // Zero-filled, so an address of any other family yields empty text and leaves the port as it
    // was passed in.
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
        ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        port = ntohs(in->sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&addr);
        ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
        port = ntohs(in6->sin6_port);
    }
    ip = text;
}

// Tells a connection there is no room, without waiting for it: the answer,
// then whatever of its request has already arrived is read and dropped, so the
// close does not reset the connection under the answer.
void SendBusy(int fd) {
    // No Connection exists yet, so the refusal is sent without blocking; any part the socket
    // cannot take at once is dropped.
    const std::string busy = HttpAnswer::Refusal(503);
    (void)::send(fd, busy.data(), busy.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_WR);
    char sink[4096];
    // At most 16 reads of 4096 bytes, stopping at the first read that returns nothing or would
    // block.
    for (int i = 0; i < 16 && ::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0; ++i) {
    }
    ::close(fd);
}

// SIZE_MAX when the limit is unknown or unlimited, so the constructor's min leaves maxConnections
// as configured; a limit of 1024 allows 896 connections and a limit of 200 allows 100.
size_t FileLimit() {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY)
        return SIZE_MAX;
    return static_cast<size_t>(files.rlim_cur);
}

}  // namespace

void BoundedHttpServer::CloseAfterAnswer() {
    tCloseAfterAnswer = true;
}

ConnectionLoop::ConnectionLoop(BoundedHttpServer& server)
    : server_(server),
      limits_(server.limits_),
      // Keep files for the songs being read and for the program's own use.
      maxConnections_(std::min(server.limits_.maxConnections,
                               FileLimit() > 256 ? FileLimit() - 128 : FileLimit() / 2)),
      general_(server.limits_.workers),
      pictures_(server.limits_.pictureWorkers) {
    // Run tells events apart by their id: 0 stands for the listening socket and UINT64_MAX for the
    // wake descriptor, so connection ids taken from nextId_ must be neither.
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event listen{};
    listen.events = EPOLLIN;
    listen.data.u64 = 0;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, server_.listenSocket_, &listen);
    epoll_event wake{};
    wake.events = EPOLLIN;
    wake.data.u64 = UINT64_MAX;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, server_.wake_, &wake);
}

ConnectionLoop::~ConnectionLoop() {
    general_.Stop();
    pictures_.Stop();
    for (auto& [id, c] : connections_) {
        ::close(c->fd);
    }
    ::close(epoll_);
}

void ConnectionLoop::Run() {
    epoll_event events[256];
    Clock::time_point lastSweep = Clock::now();
    while (!server_.stopping_) {
        // The timeout lets Sweep run even when nothing arrives; EINTR just loops again, while any
        // other failure ends Run.
        const int n = ::epoll_wait(epoll_, events, 256, static_cast<int>(kSweepEvery.count()));
        if (n < 0 && errno != EINTR)
            break;
        for (int i = 0; i < n; ++i) {
            const uint64_t id = events[i].data.u64;
            if (id == 0) {
                Accept();
            } else if (id == UINT64_MAX) {
                // Reading the counter clears the descriptor's readiness, so several wakes collapse
                // into one Finish, which drains every queued result.
                uint64_t count = 0;
                (void)!::read(server_.wake_, &count, sizeof count);
                Finish();
            } else if (auto found = connections_.find(id); found != connections_.end()) {
                OnEvent(*found->second, events[i].events);
            }
        }
        const Clock::time_point now = Clock::now();
        // Sweep is gated on elapsed time so that a steady stream of events does not run it on
        // every wait.
        if (now - lastSweep >= kSweepEvery) {
            lastSweep = now;
            Sweep(now);
        }
    }
}

void ConnectionLoop::SetPhase(Connection& c, Phase phase) {
    Peer& peer = PeerOf(c);
    // Only a move between a waiting and a non-waiting phase changes peer.waiting, so setting
    // another phase of the same kind leaves the count alone.
    if (IsWaiting(c.phase) && !IsWaiting(phase))
        --peer.waiting;
    else if (!IsWaiting(c.phase) && IsWaiting(phase))
        ++peer.waiting;
    c.phase = phase;
}

void ConnectionLoop::Watch(Connection& c, int events) {
    // Skips the system call when the mask is unchanged, which holds only as long as c.events
    // always mirrors what epoll has registered.
    if (c.events == events)
        return;
    epoll_event e{};
    e.events = static_cast<uint32_t>(events);
    e.data.u64 = c.id;
    ::epoll_ctl(epoll_, EPOLL_CTL_MOD, c.fd, &e);
    c.events = events;
}

void ConnectionLoop::Accept() {
    for (;;) {
        sockaddr_storage addr{};
        socklen_t length = sizeof addr;
        const int fd = ::accept4(server_.listenSocket_, reinterpret_cast<sockaddr*>(&addr), &length,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // When descriptors or memory run out, the listening socket leaves epoll for 100 ms and
            // Sweep adds it back; any other error, including an empty backlog, just ends this
            // round.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of files: leave the rest in the backlog for a moment.
                ::epoll_ctl(epoll_, EPOLL_CTL_DEL, server_.listenSocket_, nullptr);
                acceptPaused_ = true;
                acceptAgain_ = Clock::now() + std::chrono::milliseconds(100);
            }
            return;
        }
        auto c = std::make_unique<Connection>();
        Describe(addr, c->peer, c->peerPort);
        Peer& peer = peers_[c->peer];
        // Refused for the global cap, the peer's connection cap or the peer's waiting cap.
        // peers_[...] has already created an entry, so ForgetPeerIfIdle removes one made only for
        // this refused peer.
        if (connections_.size() >= maxConnections_ ||
            peer.connections >= limits_.maxConnectionsPerPeer ||
            peer.waiting >= limits_.maxWaitingPerPeer) {
            SendBusy(fd);
            ForgetPeerIfIdle(c->peer);
            continue;
        }
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        sockaddr_storage local{};
        socklen_t localLength = sizeof local;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLength) == 0)
            Describe(local, c->localAddress, c->localPort);
        c->id = nextId_++;
        c->fd = fd;
        // A new connection counts as waiting from the start and must deliver its whole head within
        // headTime.
        c->deadline = Clock::now() + limits_.headTime;
        c->events = EPOLLIN;
        ++peer.connections;
        ++peer.waiting;
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.u64 = c->id;
        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &e);
        connections_.emplace(c->id, std::move(c));
    }
}

void ConnectionLoop::OnEvent(Connection& c, uint32_t events) {
    if (c.phase == Phase::Writing) {
        if (events & (EPOLLERR | EPOLLHUP))
            Close(c);
        else if (events & EPOLLOUT)
            Write(c);
        return;
    }
    // Not watched for reading, but a connection that breaks is still reported
    // (and again on every wait until it is dealt with).
    const bool broken = (events & (EPOLLHUP | EPOLLERR)) != 0;
    if (c.phase == Phase::BodyWait) {
        if (broken)
            Close(c);
        return;
    }
    if (c.phase == Phase::Working) {
        if (broken) {
            ::epoll_ctl(epoll_, EPOLL_CTL_DEL, c.fd, nullptr);
            c.broken = true;
        }
        return;
    }
    if (events & (EPOLLIN | EPOLLHUP | EPOLLERR))
        Read(c);
}

void ConnectionLoop::Read(Connection& c) {
    char buffer[kChunkBytes];
    size_t want = sizeof buffer;
    // In Body only the missing part of the body is read, so the next request's bytes stay in the
    // socket. In Waiting reading stops one byte past maxHeadBytes, enough for ReadHead to see an
    // oversize head: with a maximum of 8192 and 8000 bytes buffered, want is 193.
    if (c.phase == Phase::Body)
        want = static_cast<size_t>(std::min<uint64_t>(want, c.bodyLength - c.request->body.size()));
    else if (c.phase == Phase::Waiting)
        want =
            std::min(want, limits_.maxHeadBytes + 1 - std::min(c.in.size(), limits_.maxHeadBytes));
    const ssize_t n = ::recv(c.fd, buffer, want, 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    // A zero-byte read means the peer closed its side; any other failure closes as well.
    if (n <= 0) {
        Close(c);
        return;
    }
    const auto got = static_cast<size_t>(n);
    switch (c.phase) {
        case Phase::Waiting:
            // A kept-alive connection gets idleTime until its first byte, then headTime from that
            // byte; a first request keeps the deadline set at accept.
            if (!c.started) {
                // A kept-alive connection's next request: its head from now on.
                c.started = true;
                if (c.served > 0)
                    c.deadline = Clock::now() + limits_.headTime;
            }
            c.in.append(buffer, got);
            ReadHead(c);
            return;
        case Phase::Body:
            c.request->body.append(buffer, got);
            if (c.request->body.size() == c.bodyLength)
                Dispatch(c);
            return;
        case Phase::Lingering:
            c.lingered += got;
            // Lingering bytes are discarded, and after kLingerBytes the connection closes without
            // waiting out kLingerTime.
            if (c.lingered >= kLingerBytes)
                Close(c);
            return;
        default:
            return;
    }
}

void ConnectionLoop::ReadHead(Connection& c) {
    // c.scanned records how much of the buffer has been searched and is passed to FindEnd on the
    // next read, so a head arriving in pieces resumes from there.
    const size_t end = HttpHead::FindEnd(c.in, c.scanned);
    if (end == std::string::npos) {
        c.scanned = c.in.size();
        if (c.in.size() > limits_.maxHeadBytes)
            Refuse(c, 431);
        return;
    }
    HttpHead::Limits headLimits;
    headLimits.maxHeadBytes = limits_.maxHeadBytes;
    const HttpHead head = HttpHead::Parse(std::string_view(c.in).substr(0, end), headLimits);
    // Only the head is removed; any bytes after it, body or a pipelined request, stay in c.in for
    // StartBody or the next ReadHead.
    c.in.erase(0, end);
    c.scanned = 0;
    switch (head.verdict) {
        case HttpHead::Verdict::Complete:
            StartRequest(c, head);
            return;
        case HttpHead::Verdict::TargetTooLong:
            Refuse(c, 414);
            return;
        case HttpHead::Verdict::TooLarge:
            Refuse(c, 431);
            return;
        case HttpHead::Verdict::Version:
            Refuse(c, 505);
            return;
        case HttpHead::Verdict::Bad:
            Refuse(c, 400);
            return;
    }
}

void ConnectionLoop::StartRequest(Connection& c, const HttpHead& head) {
    auto request = std::make_unique<Request>();
    request->method = head.method;
    request->target = head.target;
    request->version = head.minorVersion == 0 ? "HTTP/1.0" : "HTTP/1.1";
    auto [path, query] = HttpHead::SplitTarget(head.target);
    request->path = std::move(path);
    size_t from = 0;
    // The query is split on '&' and on each field's first '=': empty fields are skipped, "a"
    // yields an empty value and "a=1=2" yields "1=2".
    while (from < query.size()) {
        const size_t amp = std::min(query.find('&', from), query.size());
        const std::string_view field = std::string_view(query).substr(from, amp - from);
        const size_t eq = field.find('=');
        if (!field.empty())
            request->params.emplace(HttpHead::PercentDecode(field.substr(0, eq), true),
                                    eq == std::string_view::npos
                                        ? std::string()
                                        : HttpHead::PercentDecode(field.substr(eq + 1), true));
        from = amp + 1;
    }
    for (const auto& [name, value] : head.headers)
        request->headers.emplace(name, value);
    request->remote_addr = c.peer;
    request->remote_port = c.peerPort;
    request->local_addr = c.localAddress;
    request->local_port = c.localPort;
    c.request = std::move(request);
    // Keep-alive needs the client's consent and must not be the last request allowed: with
    // requestsPerConnection at 100, the 100th request (served 99) closes.
    c.keepAlive = head.keepAlive && c.served + 1 < limits_.requestsPerConnection;
    c.headOnly = head.method == "HEAD";
    c.http10 = head.minorVersion == 0;
    c.expectContinue = head.expectContinue;
    c.bodyLength = head.contentLength.value_or(0);

    c.route = nullptr;
    const bool get = head.method == "GET" || head.method == "HEAD";
    // Only GET, HEAD and POST have route tables; any other method keeps a null route and ends with
    // 404 in Dispatch.
    const std::vector<Route>* routes = get                     ? &server_.getRoutes_
                                       : head.method == "POST" ? &server_.postRoutes_
                                                               : nullptr;
    if (routes) {
        for (const Route& route : *routes) {
            // The first matching pattern wins, and its capture groups stay in request->matches for
            // the handler.
            if (std::regex_match(c.request->path, c.request->matches, route.pattern)) {
                c.route = &route;
                break;
            }
        }
    }

    // Chunked bodies are never read; the 411 answer closes the connection.
    if (head.chunked) {
        Refuse(c, 411);
        return;
    }
    // The pre-routing check sees the request before any body is read; if it answers, the body is
    // treated as unread and the handler's close flag is honoured.
    if (server_.preRouting_) {
        Response refusal;
        tCloseAfterAnswer = false;
        if (server_.preRouting_(*c.request, refusal) == HandlerResponse::Handled) {
            c.unreadBody = c.bodyLength > 0;
            Answer(c, std::move(refusal), tCloseAfterAnswer);
            return;
        }
    }
    // Oversize bodies are refused from the declared length, before any of them is read.
    if (c.bodyLength > limits_.maxRequestBytes) {
        Refuse(c, 413);
        return;
    }
    if (c.bodyLength == 0) {
        Dispatch(c);
        return;
    }
    // The body must first get a share of the global and per-peer byte budgets: reading stops until
    // GrantBodies admits it, and Sweep answers 503 if bodyWaitTime runs out first.
    SetPhase(c, Phase::BodyWait);
    Watch(c, 0);
    c.deadline = Clock::now() + limits_.bodyWaitTime;
    bodyWaiters_.push_back(c.id);
    GrantBodies();
}

void ConnectionLoop::GrantBodies() {
    // Starting a body may close connections, which grants again: that waits
    // for this round to end.
    if (granting_) {
        grantAgain_ = true;
        return;
    }
    granting_ = true;
    do {
        grantAgain_ = false;
        std::vector<uint64_t> granted;
        for (auto it = bodyWaiters_.begin(); it != bodyWaiters_.end();) {
            auto found = connections_.find(*it);
            if (found == connections_.end() || found->second->phase != Phase::BodyWait) {
                it = bodyWaiters_.erase(it);
                continue;
            }
            Connection& c = *found->second;
            const auto length = static_cast<size_t>(c.bodyLength);
            // Stopping at the first waiter that does not fit keeps later, smaller bodies from
            // starving it: with 8 MB of a 10 MB budget held, a 4 MB waiter also holds back a 1 MB
            // one queued behind it.
            if (bodyBytes_ + length > limits_.bodyBytes)
                break;  // first come, first served
            Peer& peer = PeerOf(c);
            // A peer holding nothing may always start one body, even one above bodyBytesPerPeer;
            // otherwise it is skipped while other peers go ahead.
            if (peer.bodyBytes > 0 && peer.bodyBytes + length > limits_.bodyBytesPerPeer) {
                ++it;  // this address waits for its own bodies; others go ahead
                continue;
            }
            bodyBytes_ += length;
            peer.bodyBytes += length;
            c.bodyHeld = length;
            granted.push_back(c.id);
            it = bodyWaiters_.erase(it);
        }
        // Bodies start only after the scan, because StartBody may Dispatch or Close and so
        // re-enter GrantBodies.
        for (const uint64_t id : granted)
            if (auto found = connections_.find(id); found != connections_.end())
                StartBody(*found->second);
    } while (grantAgain_);
    granting_ = false;
}

void ConnectionLoop::StartBody(Connection& c) {
    SetPhase(c, Phase::Body);
    c.deadline = Clock::now() + limits_.requestTime;
    c.request->body.reserve(static_cast<size_t>(c.bodyLength));
    // 100 Continue is sent only when the client asked for it and has not begun its body already;
    // it is sent without blocking.
    if (c.expectContinue && c.in.empty()) {
        static constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
        (void)::send(c.fd, kContinue, sizeof kContinue - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    }
    // Whatever of the body came with the head.
    const size_t early = static_cast<size_t>(std::min<uint64_t>(c.in.size(), c.bodyLength));
    c.request->body.append(c.in, 0, early);
    c.in.erase(0, early);
    if (c.request->body.size() == c.bodyLength) {
        Dispatch(c);
        return;
    }
    Watch(c, EPOLLIN);
}

void ConnectionLoop::Dispatch(Connection& c) {
    // A quick handler that declines the request leaves it to the pool path below.
    if (c.route && c.route->quick) {
        // From memory, here and now, when it can be.
        Response response;
        bool close = false;
        if (RunHandler(*c.route, true, *c.request, response, close)) {
            Answer(c, std::move(response), close);
            return;
        }
    }
    if (!c.route || !c.route->handler) {
        Response missing;
        missing.status = 404;
        Answer(c, std::move(missing), false);
        return;
    }
    const bool pictures = c.route->pool == Pool::Pictures;
    Peer& peer = PeerOf(c);
    WorkPool& pool = pictures ? pictures_ : general_;
    const size_t perPeer = pictures ? limits_.pictureRequestsPerPeer : limits_.requestsPerPeer;
    size_t& mine = pictures ? peer.pictureRequests : peer.requests;
    // Both the peer's in-flight cap and the pool's queue cap are answered with 503 and
    // Retry-After.
    if (mine >= perPeer || pool.waiting() >= limits_.maxQueued) {
        Refuse(c, 503);
        return;
    }
    ++mine;
    SetPhase(c, Phase::Working);
    Watch(c, 0);
    const uint64_t id = c.id;
    const Route* route = c.route;
    // The task owns the request from here on; the loop keeps only the id, so a connection closed
    // in the meantime is simply missing when Finish looks it up.
    auto request = std::shared_ptr<Request>(std::move(c.request));
    pool.Submit(c.peer, [this, id, route, request] {
        auto response = std::make_unique<Response>();
        bool close = false;
        RunHandler(*route, false, *request, *response, close);
        {
            std::lock_guard lock(finishedMutex_);
            finished_.push_back({id, std::move(response), close});
        }
        const uint64_t one = 1;
        (void)!::write(server_.wake_, &one, sizeof one);
    });
}

bool ConnectionLoop::RunHandler(const Route& route, bool quick, Request& request,
                                Response& response, bool& close) const {
    tCloseAfterAnswer = false;
    bool answered = true;
    try {
        if (quick)
            answered = route.quick(request, response) == HandlerResponse::Handled;
        else
            route.handler(request, response);
    } catch (...) {
        response = Response();
        response.status = 500;
        if (server_.exceptionHandler_)
            server_.exceptionHandler_(request, response, std::current_exception());
        answered = true;
    }
    close = tCloseAfterAnswer;
    return answered;
}

void ConnectionLoop::Finish() {
    std::vector<Finished> done;
    {
        std::lock_guard lock(finishedMutex_);
        done.swap(finished_);
    }
    for (Finished& f : done) {
        auto found = connections_.find(f.id);
        if (found == connections_.end())
            continue;
        Connection& c = *found->second;
        Peer& peer = PeerOf(c);
        // Undoes the count taken in Dispatch; c.route is still set because Answer has not yet run
        // for this request.
        --(c.route->pool == Pool::Pictures ? peer.pictureRequests : peer.requests);
        ReleaseBody(c);
        // A connection that broke while working was already removed from epoll in OnEvent and
        // skipped by Sweep; it is closed now that its handler is done.
        if (c.broken) {
            c.phase = Phase::Writing;  // no longer working: it may go
            Close(c);
            continue;
        }
        Answer(c, std::move(*f.response), f.close);
    }
    // Bodies released above may let waiting connections start theirs.
    GrantBodies();
}

void ConnectionLoop::Refuse(Connection& c, int status) {
    Response refusal;
    refusal.status = status;
    if (status == 503)
        refusal.set_header("Retry-After", "1");
    // Whatever it was still sending is left unread.
    c.unreadBody = true;
    Answer(c, std::move(refusal), true);
}

void ConnectionLoop::Answer(Connection& c, Response response, bool close) {
    if (response.status == -1)
        response.status = 200;
    c.closeAfter = close || !c.keepAlive || response.status == 400 || server_.stopping_ ||
                   response.get_header_value("Connection") == "close" || c.unreadBody;
    c.answer.Start(std::move(response), {.headOnly = c.headOnly,
                                         .http10 = c.http10,
                                         .close = c.closeAfter,
                                         .idleTime = limits_.idleTime,
                                         .requestsLeft = limits_.requestsPerConnection - c.served});
    // The answer itself may also require the connection to close.
    c.closeAfter = c.closeAfter || c.answer.closesConnection();
    c.request.reset();
    c.route = nullptr;
    c.headOnly = false;
    c.http10 = false;
    SetPhase(c, Phase::Writing);
    // The stall deadline is renewed after each successful send, so it limits time without progress
    // rather than the whole answer.
    c.deadline = Clock::now() + limits_.stallTime;
    Write(c);
}

void ConnectionLoop::Write(Connection& c) {
    // Sends until nothing is pending or the socket is full, then waits for EPOLLOUT; a failed
    // answer closes instead of finishing normally.
    for (;;) {
        const std::string_view pending = c.answer.Pending();
        if (pending.empty()) {
            if (c.answer.failed()) {
                Close(c);
                return;
            }
            AnswerWritten(c);
            return;
        }
        const ssize_t n = ::send(c.fd, pending.data(), pending.size(), MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            Watch(c, EPOLLOUT);
            return;
        }
        if (n <= 0) {
            Close(c);
            return;
        }
        c.answer.Sent(static_cast<size_t>(n));
        c.deadline = Clock::now() + limits_.stallTime;
    }
}

void ConnectionLoop::AnswerWritten(Connection& c) {
    c.answer.Clear();
    ++c.served;
    if (c.closeAfter) {
        if (c.unreadBody)
            Linger(c);
        else
            Close(c);
        return;
    }
    // A peer already at its waiting cap loses this connection instead of gaining another idle one.
    if (PeerOf(c).waiting >= limits_.maxWaitingPerPeer) {
        Close(c);
        return;
    }
    SetPhase(c, Phase::Waiting);
    Watch(c, EPOLLIN);
    // Pipelined bytes already buffered are parsed at once under headTime; otherwise the connection
    // idles under idleTime.
    c.started = !c.in.empty();
    c.deadline = Clock::now() + (c.started ? limits_.headTime : limits_.idleTime);
    if (c.started)
        ReadHead(c);
}

void ConnectionLoop::Linger(Connection& c) {
    ::shutdown(c.fd, SHUT_WR);
    SetPhase(c, Phase::Lingering);
    Watch(c, EPOLLIN);
    c.lingered = 0;
    c.deadline = Clock::now() + kLingerTime;
}

void ConnectionLoop::ReleaseBody(Connection& c) {
    if (c.bodyHeld == 0)
        return;
    bodyBytes_ -= c.bodyHeld;
    PeerOf(c).bodyBytes -= c.bodyHeld;
    c.bodyHeld = 0;
}

void ConnectionLoop::Close(Connection& c) {
    const uint64_t id = c.id;
    ReleaseBody(c);
    // SetPhase adjusts the peer's waiting count if this connection was still counted as waiting.
    SetPhase(c, Phase::Lingering);
    Peer& peer = PeerOf(c);
    --peer.connections;
    const std::string name = c.peer;
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, c.fd, nullptr);
    ::close(c.fd);
    // Erasing destroys c, so its id and peer name were copied first and c is not touched
    // afterwards.
    connections_.erase(id);
    ForgetPeerIfIdle(name);
    GrantBodies();
}

void ConnectionLoop::ForgetPeerIfIdle(const std::string& name) {
    auto found = peers_.find(name);
    if (found != peers_.end() && found->second.connections == 0)
        peers_.erase(found);
}

void ConnectionLoop::Sweep(Clock::time_point now) {
    if (acceptPaused_ && now >= acceptAgain_) {
        acceptPaused_ = false;
        epoll_event listen{};
        listen.events = EPOLLIN;
        listen.data.u64 = 0;
        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, server_.listenSocket_, &listen);
    }
    std::vector<uint64_t> expired;
    // Working connections are exempt while their handler runs; a BodyWait expiry gets a 503, and
    // any other expiry closes without an answer.
    for (const auto& [id, c] : connections_)
        if (c->phase != Phase::Working && now >= c->deadline)
            expired.push_back(id);
    for (const uint64_t id : expired) {
        auto found = connections_.find(id);
        if (found == connections_.end())
            continue;
        Connection& c = *found->second;
        if (c.phase == Phase::BodyWait)
            Refuse(c, 503);
        else
            Close(c);
    }
}

}  // namespace vinylo::catalog
