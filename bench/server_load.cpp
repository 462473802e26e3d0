// Load program for vinylo_server (headless): connects N loopback clients,
// waits until they are all greeted, then measures how long one client's chat
// line takes to reach every client (median and 99th percentile), with the
// server's CPU time per relayed line and its memory. Clients are framed (they
// send the hello first, as our client does) at every size of --clients, and
// designed (the Windows client's bytes, paced) at every size of --designed.
// `ncat --broker` (a plain relay with no pacing) runs the same load in the
// same run as the baseline.
//
//   vinylo_server_load [--clients 10,100,500] [--designed 10,100] [--repeats 100]
//                      [--server PATH] [--ncat PATH]
//
// With --abuse it measures the server's limits instead: the time from a
// request to an idle server until NowPlaying, memory with and without the
// window, N connections opened at once (all greeted, or refused and closed
// by the caps: none left hanging), and one flooder beside many readers (the
// readers' worst delay for another user's line, and how many were dropped).
//
//   vinylo_server_load --abuse [--connections 1000] [--readers 100] [--server PATH]
//
// With --storm it measures an existing user's chat during a join storm: two
// users in the room, N more connect at once, and one of the two says a line
// each second until the storm has all been announced to it: how long each
// line takes to come back to its sender and to reach the other.
//
//   vinylo_server_load --storm [--joins 500] [--server PATH]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/load_support.h"
#include "protocol/client_messages.h"
#include "protocol/framing.h"
#include "protocol/gbk.h"

namespace {

using namespace vinylo::bench;
using namespace std::chrono_literals;

// One simulated client's connection. received keeps every byte read so far, and searches in it
// start from remembered offsets. lastRead is the moment of the Poll call that last read data for
// this client, so a latency is measured to that wakeup rather than to the exact byte.
struct Client {
    int fd = -1;
    std::string received;
    Clock::time_point lastRead;
};

// One printed row. greetingMs runs from the first connect until every client is greeted (or, for
// the broker, until the warm-up line reached all). cpuUsPerLine is the server's CPU time over the
// probes divided by the repeat count. rssMb is read before the probes and peakRssMb after them.
struct Figures {
    double greetingMs = 0;
    double medianMs = 0;
    double p99Ms = 0;
    double cpuUsPerLine = 0;
    double rssMb = 0;
    double peakRssMb = 0;
};

// Who the clients talk to, and how.
enum class Speech { Designed, Framed, Broker };

// Owns one measured process, its N clients and one epoll set. Build it, call Run once, then let it
// go out of scope. The destructor closes the clients before stopping the process.
class LoadRun {
public:
    // vinylo_ is false only for Speech::Broker. clients_ is sized to N up front and never resized,
    // so the epoll data (a client index) always names a live element.
    LoadRun(std::vector<std::string> argv, Speech peers, int clients)
        : peers_(peers), vinylo_(peers != Speech::Broker), clients_(static_cast<size_t>(clients)) {
        // Every "PORT" item in argv is replaced by the chosen port, e.g. {"--port", "PORT"}
        // becomes {"--port", "40123"}, before the process is started.
        port_ = FreePort();
        for (std::string& arg : argv) {
            if (arg == "PORT")
                arg = std::to_string(port_);
        }
        pid_ = SpawnQuiet(argv);
        epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    }
    // Clients are closed first, then SIGTERM is sent, and waitpid blocks until the child has
    // exited and been reaped.
    ~LoadRun() {
        for (Client& c : clients_) {
            if (c.fd >= 0)
                ::close(c.fd);
        }
        ::close(epoll_);
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }

    // The steps run in a fixed order: wait for the listener, connect everyone, wait for greetings
    // or for the warm-up relay, drain, read RSS, probe, then read CPU and peak. Changing the order
    // would mix connection costs into the per-line figures.
    Figures Run(int repeats) {
        WaitUntilListening();
        const auto start = Clock::now();
        ConnectAll();
        if (vinylo_) {
            // Client i hears its name, its address and one entry per user;
            // a framed one the answer to its hello too.
            const size_t greeting = clients_.size() + (peers_ == Speech::Framed ? 3 : 2);
            WaitFor(
                [&] {
                    return std::all_of(clients_.begin(), clients_.end(), [&](const Client& c) {
                        return Count(c.received, "|||") >= greeting;
                    });
                },
                600s, "greetings");
            // From here on a framed client's messages end with a zero byte;
            // its lone zero says so.
            if (peers_ == Speech::Framed) {
                // Sent only after every client is greeted, so no client switches to
                // zero-terminated messages while greetings are still arriving.
                for (Client& c : clients_)
                    Send(c, std::string(1, '\0'));
            }
        } else {
            WaitUntilBrokerRelaysToEveryone();
        }
        Figures f;
        // For the broker this includes at least one 500 ms warm-up round, so it is not a greeting
        // time in the same sense.
        f.greetingMs = Ms(Clock::now() - start);
        // Reads out trailing greeting traffic, so the RSS reading and the probes' starting offsets
        // are not disturbed by late bytes.
        Drain(200ms);
        f.rssMb = static_cast<double>(StatusKb(pid_, "VmRSS")) / 1024.0;

        std::vector<double> latencies;
        // The server's CPU time is sampled around all the probes, including the 150 ms drains
        // inside each one.
        const double cpuBefore = CpuNs(pid_);
        for (int r = 0; r < repeats; ++r)
            latencies.push_back(Probe(r));
        const double cpuAfter = CpuNs(pid_);
        std::sort(latencies.begin(), latencies.end());
        // This takes the upper median: with 100 latencies it is index 50.
        f.medianMs = latencies[latencies.size() / 2];
        // This is a ceiling of 99 % of the count, clamped to 1..size, then used as a 1-based rank.
        // With 100 latencies, (9900 + 99) / 100 = 99, which is index 98. With 10, (990 + 99) / 100
        // = 10, which is index 9, the maximum. With 1, it is index 0.
        const size_t p99 = (latencies.size() * 99 + 99) / 100;
        f.p99Ms = latencies[std::min(latencies.size(), std::max<size_t>(p99, 1)) - 1];
        // CpuNs is in nanoseconds; dividing by 1000 gives microseconds, then by repeats. For
        // example, 50,000,000 ns over 100 lines gives 500 µs per line.
        f.cpuUsPerLine = (cpuAfter - cpuBefore) / 1000.0 / repeats;
        f.peakRssMb = static_cast<double>(StatusKb(pid_, "VmHWM")) / 1024.0;
        return f;
    }

private:
    // Retries a blocking connect every 50 ms for up to 30 s. For the vinylo server it reads until
    // three "|||" separators arrive or the read ends. The broker sends nothing, so its connection
    // is closed at once.
    void WaitUntilListening() {
        const auto deadline = Clock::now() + 30s;
        for (;;) {
            const int fd = ConnectBlocking(port_);
            if (fd >= 0) {
                if (vinylo_) {
                    // Take the greeting so the server forgets this peer cleanly.
                    std::string got;
                    char buffer[512];
                    while (Count(got, "|||") < 3) {
                        const ssize_t n = ::read(fd, buffer, sizeof buffer);
                        if (n <= 0)
                            break;
                        got.append(buffer, static_cast<size_t>(n));
                    }
                }
                ::close(fd);
                // Leaves the server 300 ms after this first peer closes before the measured
                // clients connect.
                std::this_thread::sleep_for(300ms);
                return;
            }
            if (Clock::now() > deadline)
                Fail("the server did not start listening");
            std::this_thread::sleep_for(50ms);
        }
    }

    // Connects one client at a time. Each socket is switched to non-blocking before it joins
    // epoll, so Poll's read loop stops at EAGAIN instead of blocking.
    void ConnectAll() {
        for (size_t i = 0; i < clients_.size(); ++i) {
            const int fd = ConnectBlocking(port_);
            if (fd < 0)
                Fail("cannot connect client " + std::to_string(i));
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            clients_[i].fd = fd;
            // A framed client sends its hello right after connecting, before any other client
            // connects.
            if (peers_ == Speech::Framed)
                Send(clients_[i], vinylo::protocol::framing::HelloMessage());
            epoll_event event{};
            event.events = EPOLLIN;
            // The client's index is stored in the epoll data; Poll uses it to find clients_[i].
            event.data.u64 = i;
            ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
            // Keep reading while the others connect, as real clients do.
            Poll(0ms);
        }
    }

    // Reads whatever is pending on every ready client, for up to `wait`.
    void Poll(std::chrono::milliseconds wait) {
        // At most 256 ready clients are handled per call. EPOLLIN is level-triggered, so any
        // client left over is reported again on the next call.
        epoll_event events[256];
        const int n = ::epoll_wait(epoll_, events, 256, static_cast<int>(wait.count()));
        // One timestamp covers every read in this call.
        const auto now = Clock::now();
        char buffer[65536];
        for (int i = 0; i < n; ++i) {
            Client& c = clients_[events[i].data.u64];
            for (;;) {
                // Reads until the socket has nothing more. A negative result (EAGAIN or an error)
                // ends the loop, while end-of-file aborts the whole program.
                const ssize_t got = ::read(c.fd, buffer, sizeof buffer);
                if (got > 0) {
                    c.received.append(buffer, static_cast<size_t>(got));
                    c.lastRead = now;
                    continue;
                }
                if (got == 0)
                    Fail("the server closed a connection");
                break;
            }
        }
    }

    // Polls in 20 ms slices and calls Fail once `limit` has passed, so a stuck run ends the
    // program instead of hanging.
    template <typename Done>
    void WaitFor(Done done, std::chrono::seconds limit, const char* what) {
        const auto deadline = Clock::now() + limit;
        while (!done()) {
            if (Clock::now() > deadline)
                Fail(std::string("timed out waiting for ") + what);
            Poll(20ms);
        }
    }

    // Keeps reading for `span` so that replies do not pile up unread in the socket buffers.
    void Drain(std::chrono::milliseconds span) {
        const auto until = Clock::now() + span;
        while (Clock::now() < until)
            Poll(10ms);
    }

    // The broker says nothing to newcomers; a line that reaches everyone
    // shows that every connection has been accepted.
    void WaitUntilBrokerRelaysToEveryone() {
        // Each attempt sends one warm-up line from client 0, listens for 500 ms, then checks
        // clients 1..N-1. The check after attempt 121 fails, so the wait gives up after 122
        // attempts, about 61 s. With a single client the range is empty and the first attempt
        // succeeds.
        for (int attempt = 0;; ++attempt) {
            Send(clients_[0], "warmup|||1");
            const auto until = Clock::now() + 500ms;
            while (Clock::now() < until)
                Poll(10ms);
            const bool all = std::all_of(clients_.begin() + 1, clients_.end(), [](const Client& c) {
                return c.received.find("warmup") != std::string::npos;
            });
            if (all)
                return;
            if (attempt > 120)
                Fail("the broker did not relay to every client");
        }
    }

    // A single send must take every byte; a short write or an error ends the program. MSG_NOSIGNAL
    // turns a closed peer into an error result instead of a signal.
    void Send(Client& c, const std::string& bytes) {
        if (::send(c.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(bytes.size())) {
            Fail("send failed");
        }
    }

    // One chat line from client r (in turn, so no client passes the server's
    // flood control); the time until the last receiver has it. The server
    // relays to every client including the sender; the broker to every
    // client but the sender.
    double Probe(int r) {
        // Senders rotate through the clients, e.g. with 10 clients probe 13 is sent by client 3.
        const size_t sender = static_cast<size_t>(r) % clients_.size();
        const std::string text = "#probe-" + std::to_string(r) + "#";
        // The needle matches only where the probe text is immediately followed by the "|||"
        // separator.
        const std::string needle = text + "|||";
        // Each client's buffer length before the send, so the search only looks near bytes that
        // arrive afterwards.
        std::vector<size_t> from;
        for (const Client& c : clients_)
            from.push_back(c.received.size());
        // A chat line with a fixed avatar URL, a GBK-encoded nickname, the loopback address and
        // the unique probe text.
        std::string line = vinylo::protocol::BuildChatText(
            {"http://127.0.0.1/a.png", vinylo::protocol::Utf8ToGbk("压测"), "127.0.0.1", text});
        // Framed clients end each message with a zero byte, as announced by the lone zero sent
        // earlier.
        if (peers_ == Speech::Framed)
            line += '\0';
        const auto sent = Clock::now();
        Send(clients_[sender], line);
        std::vector<bool> got(clients_.size(), false);
        // The broker does not echo to the sender, so the sender is marked done from the start.
        if (!vinylo_)
            got[sender] = true;
        // Tracks the latest read time among the receivers. WaitFor checks after every Poll, so
        // this is the Poll in which the last receiver got the line.
        Clock::time_point last = sent;
        WaitFor(
            [&] {
                bool all = true;
                for (size_t i = 0; i < clients_.size(); ++i) {
                    if (!got[i]) {
                        // The search starts needle.size() bytes before the saved offset, or at 0.
                        // For example, an offset of 5000 and a 13-byte needle start the search at
                        // 4987.
                        const size_t start = from[i] > needle.size() ? from[i] - needle.size() : 0;
                        if (clients_[i].received.find(needle, start) != std::string::npos) {
                            got[i] = true;
                            last = std::max(last, clients_[i].lastRead);
                        }
                    }
                    all = all && got[i];
                }
                return all;
            },
            120s, "a relayed line");
        // Let the rest of the relay (the rename notice) pass before the next.
        Drain(150ms);
        // The time from the send until the last receiver's read, in milliseconds.
        return Ms(last - sent);
    }

    // peers_ selects the hello, the zero terminators and the echo rule. vinylo_ selects
    // greeting-based readiness instead of the warm-up relay.
    Speech peers_;
    bool vinylo_;
    std::vector<Client> clients_;
    uint16_t port_ = 0;
    pid_t pid_ = -1;
    int epoll_ = -1;
};

// Splits on commas, e.g. "10,100" gives {10, 100}, and an empty text gives an empty list. An item
// that is not a number makes std::stoi throw.
std::vector<int> ParseCounts(const std::string& text) {
    std::vector<int> counts;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        counts.push_back(std::stoi(item));
    return counts;
}

// ---- --abuse: the server's limits under load, and start-up figures ----

// Many non-blocking loopback peers read by one epoll loop. Lines carry
// marks ("#m17#"); the first arrival of each mark at each peer is kept.
class Peers {
public:
    // A peer's state. in holds every byte read. closed is set on a failed connect, a short or
    // failed send, end-of-file or a read error. marks maps each mark number to the time it was
    // first seen.
    struct Peer {
        int fd = -1;
        std::string in;
        bool closed = false;
        std::map<int, Clock::time_point> marks;
    };

    Peers() : epoll_(::epoll_create1(EPOLL_CLOEXEC)) {}
    ~Peers() {
        for (Peer& p : peers_) {
            if (p.fd >= 0)
                ::close(p.fd);
        }
        ::close(epoll_);
    }

    // Starts a connection without waiting for it; its index.
    size_t Open(uint16_t port) {
        // Starts a non-blocking connect; EINPROGRESS is the normal result. A peer that fails at
        // once is still stored and registered, so indices always follow the order of Open calls.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        Peer peer;
        peer.fd = fd;
        if (rc != 0 && errno != EINPROGRESS)
            peer.closed = true;
        peers_.push_back(std::move(peer));
        epoll_event event{};
        // EPOLLRDHUP also wakes Poll when the server shuts the connection down, so the read sees 0
        // and marks the peer closed.
        event.events = EPOLLIN | EPOLLRDHUP;
        event.data.u64 = peers_.size() - 1;
        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
        return peers_.size() - 1;
    }

    // One send call; false once the peer is gone.
    bool Send(size_t i, const std::string& bytes) {
        Peer& p = peers_[i];
        if (p.closed)
            return false;
        if (::send(p.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(bytes.size())) {
            p.closed = true;
            return false;
        }
        return true;
    }

    void Poll(std::chrono::milliseconds wait) {
        epoll_event events[512];
        const int n = ::epoll_wait(epoll_, events, 512, static_cast<int>(wait.count()));
        const auto now = Clock::now();
        // The buffer is static, shared by every Peers object and every call; this relies on a
        // single thread.
        static char buffer[1 << 16];
        for (int e = 0; e < n; ++e) {
            Peer& p = peers_[events[e].data.u64];
            for (;;) {
                const ssize_t got = ::read(p.fd, buffer, sizeof buffer);
                if (got > 0) {
                    // Rescanning the last 8 old bytes catches a mark cut between two reads, e.g.
                    // "#m1" followed by "7#". A whole mark found again is ignored, because emplace
                    // keeps the first time.
                    const size_t from = p.in.size() > 8 ? p.in.size() - 8 : 0;
                    p.in.append(buffer, static_cast<size_t>(got));
                    ScanMarks(p, from, now);
                    continue;
                }
                // End-of-file or a real error closes the peer and removes it from epoll. EAGAIN
                // and EINTR only stop this round; level triggering brings the peer back on the
                // next call.
                if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                    if (!p.closed) {
                        p.closed = true;
                        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, p.fd, nullptr);
                    }
                }
                break;
            }
        }
    }

    // Like WaitFor above, but it returns false on timeout instead of ending the program, so
    // callers decide what a timeout means.
    template <typename Done>
    bool PollUntil(Done done, std::chrono::seconds limit) {
        const auto deadline = Clock::now() + limit;
        while (!done()) {
            if (Clock::now() > deadline)
                return false;
            Poll(10ms);
        }
        return true;
    }

    void Drain(std::chrono::milliseconds span) {
        const auto until = Clock::now() + span;
        while (Clock::now() < until)
            Poll(10ms);
    }

    // The reference becomes invalid when a later Open grows peers_, so it must not be held across
    // Open.
    Peer& operator[](size_t i) { return peers_[i]; }
    size_t size() const { return peers_.size(); }

private:
    // Finds each "#m", then the next '#', and records the digits between. For example, "#m17#"
    // gives marks[17]. "#m#" and "#mx#" are skipped. A mark still missing its closing '#' stops
    // the scan, and the overlap in Poll finds it after the next read.
    static void ScanMarks(Peer& p, size_t from, Clock::time_point now) {
        for (size_t at = p.in.find("#m", from); at != std::string::npos;
             at = p.in.find("#m", at + 2)) {
            const size_t end = p.in.find('#', at + 2);
            if (end == std::string::npos)
                return;
            const std::string digits = p.in.substr(at + 2, end - at - 2);
            if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
                continue;
            p.marks.emplace(std::stoi(digits), now);
        }
    }

    int epoll_;
    std::vector<Peer> peers_;
};

// A chat line from `nickname` (converted to GBK) with a fixed avatar URL and the loopback address.
std::string Line(const std::string& nickname, const std::string& text) {
    return vinylo::protocol::BuildChatText({"http://127.0.0.1/a.png",
                                            vinylo::protocol::Utf8ToGbk(nickname.c_str()),
                                            "127.0.0.1", text});
}

// Connects `count` peers one after another, each once the one before is
// greeted, then lets the rest of the greetings pass.
void JoinAll(Peers& peers, uint16_t port, size_t count) {
    // Peers from this batch start at this index, after any peers joined earlier.
    const size_t first = peers.size();
    for (size_t i = 0; i < count; ++i) {
        const size_t p = peers.Open(port);
        // Waits for two separators or a close before opening the next peer, so connections arrive
        // one at a time.
        if (!peers.PollUntil([&] { return Count(peers[p].in, "|||") >= 2 || peers[p].closed; },
                             60s)) {
            Fail("a peer was not greeted");
        }
    }
    // Each new peer must count at least `count` "|||2" entries, e.g. 20 each in a batch of 20. If
    // this wait times out after 120 s, the function continues anyway.
    peers.PollUntil(
        [&] {
            for (size_t i = first; i < peers.size(); ++i) {
                // Every peer hears of everyone in the batch, itself included.
                if (Count(peers[i].in, "|||2") < count)
                    return false;
            }
            return true;
        },
        120s);
}

void StartFigures(const std::string& binary) {
    // A headless server with null audio, so requests are answered without a real sound device.
    ServerProcess server(binary, {"--headless", "--web-port", "0", "--audio-output", "null"});
    Peers peers;
    JoinAll(peers, server.port(), 1);
    // Song URLs point at this port, so every fetch is refused immediately.
    const uint16_t nowhere = FreePort();  // nothing listens: the song fails at once
    std::vector<double> ms;
    for (int r = 0; r < 7; ++r) {
        // Taken before each request, so only a NowPlaying that arrives afterwards counts.
        const size_t before = Count(peers[0].in, "|||89");
        const std::string request = vinylo::protocol::BuildSongRequest(
            {"http://127.0.0.1/c.jpg", vinylo::protocol::Utf8ToGbk("压测"),
             "http://127.0.0.1:" + std::to_string(nowhere) + "/" + std::to_string(r) + ".mp3",
             "#" + std::to_string(r), ""});
        const auto sent = Clock::now();
        peers.Send(0, request);
        if (!peers.PollUntil([&] { return Count(peers[0].in, "|||89") > before; }, 30s))
            Fail("no NowPlaying");
        ms.push_back(Ms(Clock::now() - sent));
        peers.Drain(1500ms);  // the song fails and the player goes idle
    }
    // With 7 samples the median is index 3 and the maximum is the last one.
    std::sort(ms.begin(), ms.end());
    std::printf(
        "A request to an idle server until NowPlaying: median %.1f ms, max %.1f ms "
        "(%zu requests; the 3 s timer alone: up to 3000 ms)\n\n",
        ms[ms.size() / 2], ms.back(), ms.size());
}

void MemoryFigures(const std::string& binary) {
    std::printf("Memory with 20 clients greeted (null audio output):\n");
    // The headless server runs first, then the one without --headless. Each server and its peers
    // are destroyed at the end of the iteration, with the peers closing before the server stops,
    // because they were declared after it.
    for (const bool headless : {true, false}) {
        std::vector<std::string> arguments = {"--web-port", "0", "--audio-output", "null"};
        if (headless)
            arguments.emplace_back("--headless");
        ServerProcess server(binary, arguments);
        Peers peers;
        JoinAll(peers, server.port(), 20);
        peers.Drain(500ms);
        std::printf("  %-28s rss %6.1f MB   peak %6.1f MB\n",
                    headless ? "--headless" : "offscreen window", server.RssMb(), server.PeakMb());
    }
    std::printf("\n");
}

// Opens every connection without waiting, then waits up to 60 s for each to be greeted or closed.
// Whatever is neither after that counts as hanging.
void BurstFigures(const std::string& binary, size_t count, const std::vector<std::string>& extra) {
    std::vector<std::string> arguments = {"--headless", "--web-port", "0"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    ServerProcess server(binary, arguments);
    Peers peers;
    const auto start = Clock::now();
    for (size_t i = 0; i < count; ++i)
        peers.Open(server.port());
    // Each is greeted (its name comes first) or closed; anything else hangs.
    auto resolved = [&](size_t i) { return peers[i].closed || Count(peers[i].in, "|||1") >= 1; };
    peers.PollUntil(
        [&] {
            for (size_t i = 0; i < count; ++i) {
                if (!resolved(i))
                    return false;
            }
            return true;
        },
        60s);
    const double seconds = Ms(Clock::now() - start) / 1000.0;
    size_t greeted = 0, refused = 0, hanging = 0;
    for (size_t i = 0; i < count; ++i) {
        // A peer that was greeted and later closed counts as refused, because greeted requires it
        // to still be open.
        if (Count(peers[i].in, "|||1") >= 1 && !peers[i].closed)
            ++greeted;
        else if (peers[i].closed)
            ++refused;
        else
            ++hanging;
    }
    // The extra options joined with trailing spaces, e.g. "--max-connections 1100 ", or "defaults"
    // when there are none.
    std::string options;
    for (const std::string& e : extra)
        options += e + " ";
    std::printf(
        "  %-26s %6zu greeted %6zu refused and closed %5zu hanging  in %5.1f s  "
        "peak %6.1f MB\n",
        options.empty() ? "defaults" : options.c_str(), greeted, refused, hanging, seconds,
        server.PeakMb());
}

// Peers 0..readers-1 only read; peer `readers` floods and peer `readers`+1 talks. Each call starts
// its own server.
void FloodFigures(const std::string& binary, size_t readers, int linesPerSecond) {
    ServerProcess server(binary, {"--headless", "--web-port", "0"});
    Peers peers;
    JoinAll(peers, server.port(), readers + 2);
    const size_t flooder = readers;
    const size_t talker = readers + 1;
    peers.Drain(1s);

    // The flooder for 10 s (or until it is closed); the talker says a marked
    // line every second meanwhile.
    const auto start = Clock::now();
    // The gap between flood lines, e.g. 100 lines/s gives 10,000 µs and 5 lines/s gives 200,000
    // µs. Adding the gap to nextFlood keeps the schedule, and at most one line is sent per loop
    // pass.
    const auto floodGap = std::chrono::microseconds(1'000'000 / linesPerSecond);
    auto nextFlood = start;
    // The talker speaks at 0.5 s, 1.5 s and so on up to 9.5 s, which makes marks 0..9 within the
    // 10 s.
    auto nextTalk = start + 500ms;
    std::map<int, Clock::time_point> said;
    std::optional<double> flooderClosedAfter;
    int flooded = 0;
    while (Clock::now() - start < 10s) {
        const auto now = Clock::now();
        if (!peers[flooder].closed && now >= nextFlood) {
            peers.Send(flooder, Line("刷屏", "flood " + std::to_string(flooded++)));
            nextFlood += floodGap;
        }
        // Records when the flooder was first seen closed, by a failed send or by Poll.
        if (peers[flooder].closed && !flooderClosedAfter)
            flooderClosedAfter = Ms(now - start) / 1000.0;
        if (now >= nextTalk) {
            const int mark = static_cast<int>(said.size());
            said.emplace(mark, now);
            peers.Send(talker, Line("路人", "#m" + std::to_string(mark) + "#"));
            nextTalk += 1s;
        }
        peers.Poll(1ms);
    }
    // Every reader still there hears every marked line.
    peers.PollUntil(
        [&] {
            for (size_t i = 0; i < readers; ++i) {
                if (!peers[i].closed && peers[i].marks.size() < said.size())
                    return false;
            }
            return true;
        },
        60s);
    double worst = 0;
    size_t dropped = 0;
    // Closed readers are counted as dropped and left out of the worst delay. The worst delay is
    // the largest gap, over all readers and marks, between a mark being said and first being read.
    for (size_t i = 0; i < readers; ++i) {
        if (peers[i].closed) {
            ++dropped;
            continue;
        }
        for (const auto& [mark, at] : peers[i].marks) {
            if (const auto it = said.find(mark); it != said.end())
                worst = std::max(worst, Ms(at - it->second));
        }
    }
    // Counts, in reader 0's bytes, the flooder's GBK nickname followed by '<'.
    const size_t relayed = Count(peers[0].in, vinylo::protocol::Utf8ToGbk("刷屏") + "<");
    std::printf(
        "  flooder at %3d lines/s: %4d sent, %3zu relayed, %s;  %zu readers: worst "
        "delay of another user's line %6.0f ms, %zu dropped\n",
        linesPerSecond, flooded, relayed,
        flooderClosedAfter
            ? ("closed after " + std::to_string(*flooderClosedAfter).substr(0, 4) + " s").c_str()
            : "not closed",
        readers, worst, dropped);
}

// Runs in sequence, each part against a fresh server: start-up, memory, two bursts (defaults, then
// the limit raised), and flood rates 100, 20 and 5 lines per second.
void AbuseFigures(const std::string& binary, size_t connections, size_t readers) {
    StartFigures(binary);
    MemoryFigures(binary);
    std::printf("%zu connections opened at once (loopback is not limited by address):\n",
                connections);
    BurstFigures(binary, connections, {});
    // For example, 1000 connections run with --max-connections 1100.
    BurstFigures(binary, connections, {"--max-connections", std::to_string(connections + 100)});
    std::printf(
        "\nOne flooder beside %zu readers and one other user (a line a second), "
        "10 s:\n",
        readers);
    for (const int rate : {100, 20, 5})
        FloodFigures(binary, readers, rate);
}

// ---- --storm: an existing user's chat while many join at once ----

void StormFigures(const std::string& binary, size_t joins) {
    // The connection cap is raised above the storm, e.g. 500 joins run with a cap of 600.
    ServerProcess server(binary, {"--headless", "--web-port", "0", "--audio-output", "null",
                                  "--max-connections", std::to_string(joins + 100)});
    Peers peers;
    JoinAll(peers, server.port(), 2);  // 0 talks, 1 listens
    // Entries already announced to the talker; the storm is complete once `joins` more have
    // arrived, e.g. 2 + 500 = 502.
    const size_t announcedBefore = Count(peers[0].in, "|||2");
    const auto start = Clock::now();
    for (size_t i = 0; i < joins; ++i)
        peers.Open(server.port());
    struct Said {
        int mark;
        Clock::time_point at;
    };
    std::vector<Said> said;
    auto allAnnounced = [&] { return Count(peers[0].in, "|||2") >= announcedBefore + joins; };
    std::optional<double> announcedAfter;
    const auto limit = start + 120s;
    // Lines are sent only until the storm is fully announced. The loop ends once the last sent
    // mark has reached both peers, or after 120 s.
    while (Clock::now() < limit) {
        if (!announcedAfter && allAnnounced())
            announcedAfter = Ms(Clock::now() - start);
        if (announcedAfter && !said.empty() && peers[0].marks.count(said.back().mark) &&
            peers[1].marks.count(said.back().mark))
            break;
        if (!announcedAfter && (said.empty() || Clock::now() - said.back().at >= 1s)) {
            // Marks start at 1 and are sent at least 1 s apart.
            const int mark = static_cast<int>(said.size()) + 1;
            said.push_back({mark, Clock::now()});
            peers.Send(0, Line("talker", "#m" + std::to_string(mark) + "#"));
        }
        peers.Poll(10ms);
    }
    std::vector<double> own, other;
    for (const Said& line : said) {
        if (peers[0].marks.count(line.mark))
            own.push_back(Ms(peers[0].marks[line.mark] - line.at));
        if (peers[1].marks.count(line.mark))
            other.push_back(Ms(peers[1].marks[line.mark] - line.at));
    }
    // v is taken by copy, so sorting it leaves own and other alone. first is the earliest line
    // that came back, read before the sort.
    auto summary = [&](std::vector<double> v) {
        if (v.empty())
            return std::string("none came back");
        const double first = v.front();
        std::sort(v.begin(), v.end());
        char text[128];
        std::snprintf(text, sizeof text, "first %8.0f  median %8.0f  max %8.0f  (%zu of %zu)",
                      first, v[v.size() / 2], v.back(), v.size(), said.size());
        return std::string(text);
    };
    std::printf("%s\n", binary.c_str());
    std::printf("  storm of %zu joins announced to the talker after %.1f s\n", joins,
                announcedAfter ? *announcedAfter / 1000.0 : -1.0);
    std::printf("  talker's own line back (ms):    %s\n", summary(own).c_str());
    std::printf("  the other user receives it (ms): %s\n", summary(other).c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> counts = {10, 100, 500};
    std::vector<int> designedCounts = {10, 100};
    int repeats = 100;
    std::string server = VINYLO_SERVER_BINARY;
    std::string ncat = "/usr/bin/ncat";
    bool abuse = false;
    bool storm = false;
    size_t joins = 500;
    size_t connections = 1000;
    size_t readers = 100;
    // Options step by two, but --abuse and --storm take no value. The --i then continue gives them
    // a net step of one, e.g. "--abuse --readers 50" reads --readers at index 2.
    for (int i = 1; i < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--abuse" || option == "--storm") {
            (option == "--abuse" ? abuse : storm) = true;
            --i;
            continue;
        }
        if (i + 1 >= argc)
            Fail(option + " needs a value");
        // atoi gives 0 for non-numbers, and the max makes 1 the smallest value, e.g. "0" or "abc"
        // both become 1.
        if (option == "--connections")
            connections = static_cast<size_t>(std::max(1, std::atoi(argv[i + 1])));
        else if (option == "--joins")
            joins = static_cast<size_t>(std::max(1, std::atoi(argv[i + 1])));
        else if (option == "--readers")
            readers = static_cast<size_t>(std::max(1, std::atoi(argv[i + 1])));
        else if (option == "--clients")
            counts = ParseCounts(argv[i + 1]);
        else if (option == "--designed")
            designedCounts = ParseCounts(argv[i + 1]);
        else if (option == "--repeats")
            repeats = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--server")
            server = argv[i + 1];
        else if (option == "--ncat")
            ncat = argv[i + 1];
        else
            Fail("unknown option " + option);
    }
    ::signal(SIGPIPE, SIG_IGN);
    // --abuse wins if both --abuse and --storm are given. The file limit covers every socket, e.g.
    // 1000 + 100 + 256 = 1356.
    if (abuse) {
        RaiseFileLimit(connections + readers + 256);
        AbuseFigures(server, connections, readers);
        return 0;
    }
    if (storm) {
        RaiseFileLimit(joins + 256);
        std::printf("A line a second from an existing user while %zu others join at once.\n",
                    joins);
        StormFigures(server, joins);
        return 0;
    }
    // The union of both lists, sorted, with duplicates removed, e.g. {10, 100, 500} and {10, 100}
    // give {10, 100, 500}.
    std::vector<int> sizes = counts;
    sizes.insert(sizes.end(), designedCounts.begin(), designedCounts.end());
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    if (sizes.empty())
        Fail("no client counts");
    // The file limit is twice the largest size plus 64, e.g. 500 clients need 1064.
    RaiseFileLimit(static_cast<size_t>(sizes.back()) * 2 + 64);

    std::printf("One chat line from one client to every client, %d repeats per size.\n", repeats);
    std::printf(
        "vinylo (headless): relayed to all N (sender included), then a rename notice.\n"
        "  framed:   our clients' hello answered, every message ended by a zero byte, no pacing\n"
        "  designed: the designed bytes, 50 ms between messages to one peer\n");
    std::printf("ncat --broker: raw relay to the N-1 others, no pacing, no parsing.\n");
    std::printf("greet: connect to all greeted (every client holds the full list).\n\n");
    std::printf("%7s  %-9s %10s %10s %10s %12s %9s %9s\n", "clients", "server", "greet ms",
                "median ms", "p99 ms", "cpu us/line", "rss MB", "peak MB");
    auto has = [](const std::vector<int>& list, int n) {
        return std::find(list.begin(), list.end(), n) != list.end();
    };
    // The connection cap is at least 500, e.g. 10 clients still get 500 and 1000 clients get 1016.
    // Each run's process is stopped when the lambda returns.
    auto vinylo = [&](Speech peers, int n) {
        LoadRun run({server, "--headless", "--port", "PORT", "--web-port", "0", "--max-connections",
                     std::to_string(std::max(500, n + 16))},
                    peers, n);
        return run.Run(repeats);
    };
    // Framed and designed rows appear only for sizes in their own list; ncat runs at every size.
    for (int n : sizes) {
        std::optional<Figures> framed, designed;
        if (has(counts, n))
            framed = vinylo(Speech::Framed, n);
        if (has(designedCounts, n))
            designed = vinylo(Speech::Designed, n);
        Figures b;
        {
            // The braces stop ncat before the rows are printed.
            LoadRun run({ncat, "--broker", "--listen", "--max-conns", std::to_string(n + 16),
                         "127.0.0.1", "PORT"},
                        Speech::Broker, n);
            b = run.Run(repeats);
        }
        auto row = [n](const char* name, const Figures& f) {
            std::printf("%7d  %-9s %10.0f %10.2f %10.2f %12.1f %9.1f %9.1f\n", n, name,
                        f.greetingMs, f.medianMs, f.p99Ms, f.cpuUsPerLine, f.rssMb, f.peakRssMb);
        };
        // Each vinylo figure is divided by ncat's, e.g. a 2.4 ms median against 0.8 ms prints
        // 3.00x. A zero ncat figure prints 0, and the greeting column is left blank.
        auto ratio = [&b](const char* name, const Figures& v) {
            auto of = [](double ours, double theirs) { return theirs > 0 ? ours / theirs : 0.0; };
            std::printf("%7s  %-9s %10s %9.2fx %9.2fx %11.2fx %8.1fx %8.1fx\n", "", name, "",
                        of(v.medianMs, b.medianMs), of(v.p99Ms, b.p99Ms),
                        of(v.cpuUsPerLine, b.cpuUsPerLine), of(v.rssMb, b.rssMb),
                        of(v.peakRssMb, b.peakRssMb));
        };
        if (framed)
            row("framed", *framed);
        if (designed)
            row("designed", *designed);
        row("ncat", b);
        if (framed)
            ratio("framed/n", *framed);
        if (designed)
            ratio("design/n", *designed);
        std::printf("\n");
        // Flushes each size's rows before the next, larger size starts, so they show up even when
        // stdout is a pipe.
        std::fflush(stdout);
    }
    return 0;
}
