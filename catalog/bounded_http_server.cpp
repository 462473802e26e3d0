#include "catalog/bounded_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

namespace vinylo::catalog {
namespace {

using Clock = std::chrono::steady_clock;

// Set while the listener runs a connection it has no worker for; the
// connection is then only told to come back later.
thread_local bool tRefuse = false;
thread_local bool tCloseAfterAnswer = false;

// Tells a connection there is no room, without waiting for it: the answer,
// then whatever of its request has already arrived is read and dropped, so the
// close does not reset the connection under the answer.
void SendBusy(int sock) {
    static constexpr char kBusy[] =
        "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nRetry-After: 1\r\n"
        "Connection: close\r\n\r\n";
    (void)::send(sock, kBusy, sizeof kBusy - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
    ::shutdown(sock, SHUT_WR);
    char sink[4096];
    for (int i = 0; i < 16 && ::recv(sock, sink, sizeof sink, MSG_DONTWAIT) > 0; ++i) {
    }
}

// After refusing a request whose body is still coming: stop sending, then read
// and drop for a moment, so the peer reads the refusal before the close (closing
// with unread bytes would reset the connection and lose the answer).
void DrainBriefly(int sock) {
    ::shutdown(sock, SHUT_WR);
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(500);
    char sink[16384];
    size_t drained = 0;
    while (drained < (1u << 20) && Clock::now() < until) {
        pollfd p{sock, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const ssize_t n = ::recv(sock, sink, sizeof sink, MSG_DONTWAIT);
        if (n <= 0)
            break;
        drained += static_cast<size_t>(n);
    }
}

// "a.b.c.d" or "x:y::z" and the port of a socket address.
void Describe(const sockaddr_storage& addr, std::string& ip, int& port) {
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

// A fixed pool of connection workers. A connection that finds every worker busy
// is run at once on the listener thread, marked to be refused.
class ConnectionPool : public httplib::TaskQueue {
public:
    explicit ConnectionPool(size_t workers) : capacity_(workers) {
        for (size_t i = 0; i < workers; ++i)
            threads_.emplace_back([this] { Work(); });
    }

    void enqueue(std::function<void()> job) override {
        {
            std::lock_guard lock(mutex_);
            if (jobs_.size() + busy_ < capacity_) {
                jobs_.push_back(std::move(job));
                wake_.notify_one();
                return;
            }
        }
        tRefuse = true;
        job();
        tRefuse = false;
    }

    void shutdown() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }

private:
    void Work() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                if (jobs_.empty())
                    return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
                ++busy_;
            }
            job();
            std::lock_guard lock(mutex_);
            --busy_;
        }
    }

    const size_t capacity_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    size_t busy_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// The connection as httplib reads and writes it, with our bounds: reads end at
// the request's deadline, a write fails when the peer takes nothing for the
// stall time. Reads are buffered (httplib reads request lines a byte at a time).
class BoundedStream : public httplib::Stream {
public:
    BoundedStream(int sock, std::chrono::milliseconds stallTime, size_t maxRequestBytes)
        : sock_(sock), stallTime_(stallTime), maxRequestBytes_(maxRequestBytes) {}

    void StartRequest(Clock::time_point deadline) {
        deadline_ = deadline;
        requestBytes_ = 0;
    }
    bool HasBuffered() const { return begin_ < end_; }

    bool is_readable() const override { return HasBuffered() || WaitFor(POLLIN, Remaining()); }
    bool is_writable() const override { return WaitFor(POLLOUT, stallTime_); }

    ssize_t read(char* ptr, size_t size) override {
        if (!HasBuffered()) {
            if (requestBytes_ >= maxRequestBytes_ || !WaitFor(POLLIN, Remaining()))
                return -1;
            const ssize_t n = Receive(buffer_, sizeof buffer_);
            if (n <= 0)
                return n;
            begin_ = 0;
            end_ = static_cast<size_t>(n);
            requestBytes_ += end_;
        }
        const size_t n = std::min(size, end_ - begin_);
        std::memcpy(ptr, buffer_ + begin_, n);
        begin_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        size_t done = 0;
        while (done < size) {
            if (!WaitFor(POLLOUT, stallTime_))
                return -1;
            const ssize_t n = ::send(sock_, ptr + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
                continue;
            if (n <= 0)
                return -1;
            done += static_cast<size_t>(n);
        }
        return static_cast<ssize_t>(size);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage addr{};
        socklen_t length = sizeof addr;
        if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
            Describe(addr, ip, port);
    }

    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage addr{};
        socklen_t length = sizeof addr;
        if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&addr), &length) == 0)
            Describe(addr, ip, port);
    }

    socket_t socket() const override { return sock_; }

private:
    std::chrono::milliseconds Remaining() const {
        return std::max(
            std::chrono::milliseconds(0),
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()));
    }

    ssize_t Receive(char* to, size_t size) const {
        for (;;) {
            const ssize_t n = ::recv(sock_, to, size, MSG_DONTWAIT);
            if (n < 0 && errno == EINTR)
                continue;
            return n;
        }
    }

    bool WaitFor(short events, std::chrono::milliseconds timeout) const {
        const Clock::time_point until = Clock::now() + timeout;
        for (;;) {
            pollfd p{sock_, events, 0};
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            const int r = ::poll(&p, 1, static_cast<int>(std::max<int64_t>(0, left.count())));
            if (r < 0 && errno == EINTR)
                continue;
            return r > 0 && (p.revents & (events | POLLHUP | POLLERR)) != 0;
        }
    }

    const int sock_;
    const std::chrono::milliseconds stallTime_;
    const size_t maxRequestBytes_;
    size_t requestBytes_ = 0;
    Clock::time_point deadline_ = Clock::now();
    char buffer_[4096];
    size_t begin_ = 0;
    size_t end_ = 0;
};

}  // namespace

BoundedHttpServer::BoundedHttpServer(Limits limits) : limits_(limits) {
    new_task_queue = [this] { return new ConnectionPool(limits_.maxConnections); };
    // The library calls this for the listening socket only, before binding it.
    set_socket_options([this](socket_t sock) {
        httplib::default_socket_options(sock);
        listenSocket_ = sock;
    });
}

int BoundedHttpServer::Bind(const std::string& address, int port) {
    if (port == 0) {
        port = bind_to_any_port(address);
        if (port <= 0)
            return -1;
    } else if (!bind_to_port(address, port)) {
        return -1;
    }
    // Listening again on a listening socket only changes its backlog.
    if (listenSocket_ != INVALID_SOCKET)
        ::listen(listenSocket_, limits_.listenBacklog);
    return port;
}

BoundedHttpServer::~BoundedHttpServer() = default;

void BoundedHttpServer::CloseAfterAnswer() {
    tCloseAfterAnswer = true;
}

bool BoundedHttpServer::Admit(const std::string& peer) {
    std::lock_guard lock(mutex_);
    size_t& count = perPeer_[peer];
    if (count >= limits_.maxConnectionsPerPeer)
        return false;
    ++count;
    return true;
}

void BoundedHttpServer::Release(const std::string& peer) {
    std::lock_guard lock(mutex_);
    if (auto it = perPeer_.find(peer); it != perPeer_.end() && --it->second == 0)
        perPeer_.erase(it);
}

bool BoundedHttpServer::WaitForRequest(socket_t sock, std::chrono::milliseconds idle) const {
    // In slices, so a stopping server does not wait out an idle connection.
    const Clock::time_point until = Clock::now() + idle;
    while (is_running() && Clock::now() < until) {
        pollfd p{sock, POLLIN, 0};
        const int r = ::poll(&p, 1, 100);
        if (r > 0)
            return true;
        if (r < 0 && errno != EINTR)
            return false;
    }
    return false;
}

bool BoundedHttpServer::process_and_close_socket(socket_t sock) {
    BoundedStream stream(sock, limits_.stallTime, limits_.maxRequestBytes);
    std::string peer;
    int peerPort = 0;
    stream.get_remote_ip_and_port(peer, peerPort);

    bool ok = false;
    if (tRefuse || !Admit(peer)) {
        SendBusy(sock);
    } else {
        for (size_t served = 0; served < limits_.requestsPerConnection; ++served) {
            if (!stream.HasBuffered() && !WaitForRequest(sock, limits_.idleTime))
                break;
            stream.StartRequest(Clock::now() + limits_.requestTime);
            tCloseAfterAnswer = false;
            bool peerCloses = false;
            const bool last = served + 1 == limits_.requestsPerConnection;
            ok = process_request(stream, last, peerCloses,
                                 [](httplib::Request& request) { request.ranges.clear(); });
            if (tCloseAfterAnswer)
                DrainBriefly(sock);
            if (!ok || peerCloses || tCloseAfterAnswer)
                break;
        }
        Release(peer);
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
}

}  // namespace vinylo::catalog
