// Load program for the web room: web guests (WebSocket, JSON frames) and
// desktop clients (TCP, the designed messages) in one vinylo_server room.
// One member's chat line at a time: how long until each member holds it,
// web guests and TCP clients side by side in one run, with the server's CPU
// time per line and its memory.
//
//   vinylo_web_room_load [--guests 200] [--clients 50] [--repeats 20] [--server PATH]
//
// Every member is read by one epoll loop in this process; a guest is a
// plain socket speaking the WebSocket protocol as a browser does (masked
// frames, pongs to pings), so both kinds are measured the same way.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "bench/load_support.h"
#include "protocol/client_messages.h"
#include "protocol/gbk.h"

namespace {

using namespace vinylo::bench;
using namespace std::chrono_literals;

constexpr char kOrigin[] = "http://127.0.0.1:8080";

std::string Handshake(uint16_t port) {
    return "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
           "Origin: " +
           std::string(kOrigin) + "\r\n\r\n";
}

// One masked frame with `opcode`, as a browser sends it.
std::string MaskedFrame(uint8_t opcode, const std::string& payload) {
    std::string frame(1, static_cast<char>(0x80 | opcode));
    const size_t size = payload.size();
    if (size < 126) {
        frame += static_cast<char>(0x80 | size);
    } else {
        frame += static_cast<char>(0x80 | 126);
        frame += static_cast<char>(size >> 8);
        frame += static_cast<char>(size & 0xff);
    }
    const char mask[4] = {0x1d, 0x2c, 0x3b, 0x4a};
    frame.append(mask, 4);
    for (size_t i = 0; i < size; ++i)
        frame += static_cast<char>(payload[i] ^ mask[i % 4]);
    return frame;
}

// A JSON string's text with what needs escaping escaped (ASCII in here).
std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

struct Member {
    int fd = -1;
    bool web = false;
    bool open = false;  // web: the handshake answered
    bool closed = false;
    std::string raw;                       // web: bytes not yet read as frames
    std::string text;                      // what the member has read: messages, or frames' texts
    std::optional<Clock::time_point> got;  // when it held the current line
};

class Room {
public:
    Room(const std::string& binary, size_t guests, size_t clients, uint16_t webPort = FreePort())
        : webPort_(webPort),
          server_(binary, {"--headless", "--web-port", std::to_string(webPort), "--audio-output",
                           "null", "--catalog-url", kOrigin, "--max-connections",
                           std::to_string(guests + clients + 64)}),
          epoll_(::epoll_create1(EPOLL_CLOEXEC)) {
        // Both kinds spread over the room's list alike (a line goes to the
        // members in the order they entered): the guests' sockets open
        // first, then each member enters in turn, once the one before is in.
        std::vector<bool> web;
        for (size_t c = 0, g = 0; c < clients || g < guests;) {
            const bool client = c < clients && (g >= guests || c * guests <= g * clients);
            web.push_back(!client);
            ++(client ? c : g);
        }
        for (size_t i = 0; i < web.size(); ++i) {
            members_.emplace_back();
            if (web[i])
                Open(i, webPort_);
        }
        PollUntil(
            [&] { return Every([](const Member& m) { return m.fd < 0 || !m.web || m.open; }); },
            "the web handshakes");
        for (size_t i = 0; i < members_.size(); ++i) {
            if (web[i]) {
                Send(i, MaskedFrame(1, R"({"type":"join","version":1,"nickname":"guest)" +
                                           std::to_string(i) + R"(","avatar":""})"));
            } else {
                Open(i, server_.port());
            }
            PollUntil([&] { return Joined(i); }, "a member to enter");
        }
        // Everyone has heard of everyone (the desktop clients' notices are
        // paced, 50 ms apart).
        const size_t everyone = members_.size();
        PollUntil(
            [&] {
                return Every(
                    [&](const Member& m) { return m.web || Count(m.text, "|||2") >= everyone; });
            },
            "everyone to hear of everyone");
    }
    ~Room() {
        for (Member& m : members_) {
            if (m.fd >= 0)
                ::close(m.fd);
        }
        ::close(epoll_);
    }

    // Member `from` says `line` to the room; the time each member takes to
    // hold it, in ms (the sender's own copy included).
    std::vector<double> Probe(size_t from, const std::string& line) {
        needle_ = line;
        for (Member& m : members_)
            m.got.reset();
        const auto sent = Clock::now();
        if (members_[from].web) {
            Send(from, MaskedFrame(1, R"({"type":"chat","text":)" + Quoted(line) + "}"));
        } else {
            Send(from, vinylo::protocol::BuildChatText({"http://127.0.0.1/a.png",
                                                        vinylo::protocol::Utf8ToGbk("压测"),
                                                        "127.0.0.1", line}));
        }
        PollUntil([&] { return Every([](const Member& m) { return m.got.has_value(); }); },
                  "a line to reach everyone");
        std::vector<double> ms;
        for (const Member& m : members_)
            ms.push_back(Ms(*m.got - sent));
        needle_.clear();
        return ms;
    }

    // Reads whatever comes for a while (the rename notices after a line).
    void Drain(std::chrono::milliseconds span) {
        const auto until = Clock::now() + span;
        while (Clock::now() < until)
            Poll(10ms);
    }

    const Member& operator[](size_t i) const { return members_[i]; }
    size_t size() const { return members_.size(); }
    const ServerProcess& server() const { return server_; }

private:
    // Member i connects; a guest starts its handshake.
    void Open(size_t i, uint16_t port) {
        const int fd = ConnectBlocking(port);
        if (fd < 0)
            Fail("cannot connect");
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        Member& member = members_[i];
        member.fd = fd;
        member.web = port == webPort_;
        epoll_event event{};
        event.events = EPOLLIN | EPOLLRDHUP;
        event.data.u64 = i;
        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
        if (member.web)
            Send(i, Handshake(webPort_));
    }

    void Send(size_t i, const std::string& bytes) {
        if (::send(members_[i].fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(bytes.size())) {
            Fail("send failed");
        }
    }

    // A guest has its greeting; a client has its name and its address.
    bool Joined(size_t i) const {
        const Member& m = members_[i];
        return m.web ? m.text.find(R"({"type":"playing")") != std::string::npos
                     : Count(m.text, "|||") >= 2;
    }

    template <typename Test>
    bool Every(Test test) const {
        return std::all_of(members_.begin(), members_.end(), test);
    }

    template <typename Done>
    void PollUntil(Done done, const char* what) {
        const auto deadline = Clock::now() + 120s;
        while (!done()) {
            if (Clock::now() > deadline)
                Fail(std::string("timed out waiting for ") + what);
            Poll(20ms);
        }
    }

    void Poll(std::chrono::milliseconds wait) {
        epoll_event events[512];
        const int n = ::epoll_wait(epoll_, events, 512, static_cast<int>(wait.count()));
        const auto now = Clock::now();
        static char buffer[1 << 16];
        for (int e = 0; e < n; ++e) {
            const size_t i = events[e].data.u64;
            Member& m = members_[i];
            for (;;) {
                const ssize_t got = ::read(m.fd, buffer, sizeof buffer);
                if (got > 0) {
                    const size_t from = m.text.size();
                    if (m.web) {
                        m.raw.append(buffer, static_cast<size_t>(got));
                        ReadFrames(i);
                    } else {
                        m.text.append(buffer, static_cast<size_t>(got));
                    }
                    if (!needle_.empty() && !m.got) {
                        const size_t start = from > needle_.size() ? from - needle_.size() : 0;
                        if (m.text.find(needle_, start) != std::string::npos)
                            m.got = now;
                    }
                    continue;
                }
                if (got == 0 || (errno != EAGAIN && errno != EINTR && errno != EWOULDBLOCK)) {
                    m.closed = true;
                    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, m.fd, nullptr);
                    Fail(std::string("the server closed a ") + (m.web ? "guest" : "client"));
                }
                break;
            }
        }
    }

    // The server's frames are not masked: a header, maybe a longer length,
    // the payload. Texts are kept; pings are answered.
    void ReadFrames(size_t i) {
        Member& m = members_[i];
        if (!m.open) {
            const size_t end = m.raw.find("\r\n\r\n");
            if (end == std::string::npos)
                return;
            if (m.raw.compare(0, 12, "HTTP/1.1 101") != 0)
                Fail("a handshake was refused: " + m.raw.substr(0, m.raw.find('\r')));
            m.raw.erase(0, end + 4);
            m.open = true;
        }
        size_t at = 0;
        for (;;) {
            if (m.raw.size() - at < 2)
                break;
            const auto byte = [&](size_t k) { return static_cast<uint8_t>(m.raw[at + k]); };
            const uint8_t opcode = byte(0) & 0x0f;
            uint64_t length = byte(1) & 0x7f;
            size_t header = 2;
            if (length == 126) {
                if (m.raw.size() - at < 4)
                    break;
                length = (uint64_t(byte(2)) << 8) | byte(3);
                header = 4;
            } else if (length == 127) {
                if (m.raw.size() - at < 10)
                    break;
                length = 0;
                for (size_t k = 2; k < 10; ++k)
                    length = (length << 8) | byte(k);
                header = 10;
            }
            if (m.raw.size() - at < header + length)
                break;
            const std::string payload = m.raw.substr(at + header, length);
            if (opcode == 0x1 || opcode == 0x0)
                m.text += payload;
            else if (opcode == 0x9)
                Send(i, MaskedFrame(0xA, payload));
            else if (opcode == 0x8)
                Fail("the server closed a guest");
            at += header + length;
        }
        m.raw.erase(0, at);
    }

    uint16_t webPort_;
    ServerProcess server_;
    int epoll_;
    std::vector<Member> members_;
    std::string needle_;
};

double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const size_t index = static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
    size_t guests = 200;
    size_t clients = 50;
    int repeats = 20;
    std::string binary = VINYLO_SERVER_BINARY;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--guests")
            guests = static_cast<size_t>(std::max(1, std::atoi(argv[i + 1])));
        else if (option == "--clients")
            clients = static_cast<size_t>(std::max(1, std::atoi(argv[i + 1])));
        else if (option == "--repeats")
            repeats = std::max(1, std::atoi(argv[i + 1]));
        else if (option == "--server")
            binary = argv[i + 1];
        else
            Fail("unknown option " + option);
    }
    ::signal(SIGPIPE, SIG_IGN);
    RaiseFileLimit(guests + clients + 256);

    Room room(binary, guests, clients);
    // Everyone is in the room once a first line has reached everyone.
    room.Probe(0, "#warm-up#");
    room.Drain(300ms);
    const double rssMb = room.server().RssMb();

    std::vector<double> web, tcp, webAll, tcpAll;
    const double cpuBefore = CpuNs(room.server().pid());
    for (int r = 0; r < repeats; ++r) {
        // Senders take turns, a client and then a guest, each well inside
        // flood control.
        const size_t from = r % 2 == 0 ? static_cast<size_t>(r / 2) % clients
                                       : clients + static_cast<size_t>(r / 2) % guests;
        const auto ms = room.Probe(from, "#probe-" + std::to_string(r) + "#");
        double lastWeb = 0, lastTcp = 0;
        for (size_t i = 0; i < room.size(); ++i) {
            (room[i].web ? web : tcp).push_back(ms[i]);
            (room[i].web ? lastWeb : lastTcp) = std::max(room[i].web ? lastWeb : lastTcp, ms[i]);
        }
        webAll.push_back(lastWeb);
        tcpAll.push_back(lastTcp);
        room.Drain(150ms);
    }
    const double cpuUsPerLine = (CpuNs(room.server().pid()) - cpuBefore) / 1000.0 / repeats;

    std::printf(
        "One chat line at a time to a room of %zu web guests and %zu TCP clients, "
        "%d lines (senders alternate: a client, a guest).\n",
        guests, clients, repeats);
    std::printf("Time from the send until a member holds the line:\n");
    std::printf("  %-12s %8s %10s %10s %16s %14s\n", "members", "count", "median ms", "p99 ms",
                "all hold: median", "all hold: max");
    const auto row = [](const char* name, size_t count, const std::vector<double>& each,
                        const std::vector<double>& all) {
        std::printf("  %-12s %8zu %10.2f %10.2f %16.2f %14.2f\n", name, count,
                    Percentile(each, 0.5), Percentile(each, 0.99), Percentile(all, 0.5),
                    Percentile(all, 1.0));
    };
    row("web guests", guests, web, webAll);
    row("TCP clients", clients, tcp, tcpAll);
    std::printf("Server CPU per line: %.0f us (relay to %zu members, rename notices, the log)\n",
                cpuUsPerLine, guests + clients);
    std::printf("Server memory: rss %.1f MB after everyone joined, peak %.1f MB\n", rssMb,
                room.server().PeakMb());
    return 0;
}
