// Dead peers in waves: how long vinylo_server takes to announce peers gone
// whose packets are dropped from one moment on. The first wave dies at 0 s,
// the next `--gap` seconds later, and so on; the first wave's UserGone then
// goes to peers that died a while before, which is what stretched the
// system's own timers. Each peer's last sign of life is a message the room
// ignores, acknowledged just before it dies. A few quiet live peers and the
// observer must stay.
//
//   vinylo_dead_peers [--wave 20] [--waves 2] [--gap 10] [--drop filter|tc] [--server PATH]
//
// --drop filter (the default): a socket filter on each dead peer's socket
// drops every segment that reaches it, so nothing is acknowledged.
// --drop tc: every packet the dead peer sends is dropped on the loopback
// device by traffic control; this needs root in a network namespace of its
// own, where loopback is the bench's alone:
//
//   unshare -n build/bench/vinylo_dead_peers --drop tc
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/load_support.h"

namespace {

using namespace vinylo::bench;
using namespace std::chrono_literals;

struct Peer {
    int fd = -1;
    std::string address;  // 127.0.0.1:port, as the server names it
    int wave = -1;        // -1: stays alive
    bool dead = false;
    std::string in;
};

std::string LocalAddress(int fd) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    return "127.0.0.1:" + std::to_string(ntohs(local.sin_port));
}

int Run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

void PrepareTrafficControl() {
    // Loopback of a fresh namespace is down; class 1:2 drops everything
    // (a queue of no packets), the rest passes.
    if (Run("ip link set lo up") != 0 ||
        Run("tc qdisc replace dev lo root handle 1: htb default 1") != 0 ||
        Run("tc class add dev lo parent 1: classid 1:1 htb rate 10gbit") != 0 ||
        Run("tc class add dev lo parent 1: classid 1:2 htb rate 10gbit") != 0 ||
        Run("tc qdisc add dev lo parent 1:2 handle 20: pfifo limit 0") != 0) {
        Fail("traffic control is not available (run as root under `unshare -n`)");
    }
}

void Kill(Peer& peer, bool trafficControl) {
    peer.dead = true;
    if (trafficControl) {
        const std::string port = peer.address.substr(peer.address.find(':') + 1);
        if (Run("tc filter add dev lo parent 1: protocol ip prio 1 u32 match ip sport " + port +
                " 0xffff flowid 1:2") != 0) {
            Fail("tc filter failed");
        }
        return;
    }
    sock_filter dropAll[] = {BPF_STMT(BPF_RET | BPF_K, 0)};
    sock_fprog program{1, dropAll};
    if (::setsockopt(peer.fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) != 0)
        Fail("cannot attach the socket filter");
}

// A sign of life from each peer of a wave just before it dies: a message the
// room ignores (code 47), acknowledged by the server before the peer goes
// silent. Each wave's last sign of life is then its own moment.
void LastWord(std::vector<Peer>& peers, int wave) {
    for (Peer& p : peers) {
        if (p.wave == wave && ::send(p.fd, "alive|||47", 10, MSG_NOSIGNAL) != 10)
            Fail("a peer could not send");
    }
    const auto limit = Clock::now() + 2s;
    for (Peer& p : peers) {
        int unacknowledged = 1;
        while (p.wave == wave && Clock::now() < limit &&
               ::ioctl(p.fd, SIOCOUTQ, &unacknowledged) == 0 && unacknowledged > 0) {
            std::this_thread::sleep_for(1ms);
        }
    }
}

// Reads whatever the living peers have (dead ones are left alone).
void Poll(std::vector<Peer>& peers, std::chrono::milliseconds wait) {
    std::vector<pollfd> fds;
    std::vector<size_t> which;
    for (size_t i = 0; i < peers.size(); ++i) {
        if (!peers[i].dead && peers[i].fd >= 0) {
            fds.push_back({peers[i].fd, POLLIN, 0});
            which.push_back(i);
        }
    }
    if (::poll(fds.data(), fds.size(), static_cast<int>(wait.count())) <= 0)
        return;
    char buffer[1 << 16];
    for (size_t k = 0; k < fds.size(); ++k) {
        if (!(fds[k].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        Peer& p = peers[which[k]];
        const ssize_t got = ::read(p.fd, buffer, sizeof buffer);
        if (got > 0) {
            p.in.append(buffer, static_cast<size_t>(got));
        } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
            ::close(p.fd);
            p.fd = -1;
        }
    }
}

double Median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    std::string binary = VINYLO_SERVER_BINARY;
    int perWave = 20;
    int waves = 2;
    int gapSeconds = 10;
    int liveQuiet = 5;
    bool trafficControl = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc)
            Fail(
                "usage: vinylo_dead_peers [--wave N] [--waves N] [--gap S] [--drop filter|tc] "
                "[--server PATH]");
        const std::string value = argv[++i];
        if (option == "--wave")
            perWave = std::atoi(value.c_str());
        else if (option == "--waves")
            waves = std::atoi(value.c_str());
        else if (option == "--gap")
            gapSeconds = std::atoi(value.c_str());
        else if (option == "--drop")
            trafficControl = value == "tc";
        else if (option == "--server")
            binary = value;
        else
            Fail("unknown option " + option);
    }
    RaiseFileLimit(static_cast<size_t>(perWave * waves + liveQuiet + 64));
    if (trafficControl)
        PrepareTrafficControl();

    ServerProcess server(binary, {"--headless", "--web-port", "0", "--audio-output", "null"});
    std::vector<Peer> peers;
    auto connectPeer = [&](int wave) {
        const int fd = ConnectBlocking(server.port());
        if (fd < 0)
            Fail("cannot connect");
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        peers.push_back({fd, LocalAddress(fd), wave, false, {}});
    };
    connectPeer(-1);  // the observer
    for (int i = 0; i < liveQuiet; ++i)
        connectPeer(-1);
    for (int w = 0; w < waves; ++w) {
        for (int i = 0; i < perWave; ++i)
            connectPeer(w);
    }
    // Everyone greeted and announced to the observer, the queues empty.
    const size_t everyone = peers.size();
    const auto greeted = Clock::now() + 120s;
    while (Count(peers[0].in, "|||2") < everyone) {
        if (Clock::now() > greeted)
            Fail("the peers were not all greeted");
        Poll(peers, 20ms);
    }
    const auto settle = Clock::now() + std::chrono::milliseconds(50 * (everyone + 20));
    while (Clock::now() < settle)
        Poll(peers, 20ms);

    std::printf("vinylo_dead_peers: %s\n", binary.c_str());
    std::printf("%d waves of %d peers, %d s apart, dropped by %s; %d quiet live peers\n", waves,
                perWave, gapSeconds, trafficControl ? "tc on loopback" : "a socket filter",
                liveQuiet);
    std::fflush(stdout);

    const auto start = Clock::now();
    std::vector<Clock::time_point> died(static_cast<size_t>(waves));
    std::map<std::string, double> goneAfter;  // address -> s after its wave died
    int killed = 0;
    const auto limit = start + std::chrono::seconds(gapSeconds * waves + 400);
    size_t scanned = 0;
    const int deadCount = perWave * waves;
    while (static_cast<int>(goneAfter.size()) < deadCount && Clock::now() < limit) {
        while (killed < waves &&
               Clock::now() >= start + std::chrono::seconds(gapSeconds * killed)) {
            LastWord(peers, killed);
            died[static_cast<size_t>(killed)] = Clock::now();
            for (Peer& p : peers) {
                if (p.wave == killed)
                    Kill(p, trafficControl);
            }
            ++killed;
        }
        Poll(peers, 50ms);
        // UserGone: "<name>" + address + "|||5"
        const std::string& in = peers[0].in;
        for (size_t at = in.find("|||5", scanned); at != std::string::npos;
             at = in.find("|||5", at + 4)) {
            const size_t bracket = in.rfind('>', at);
            if (bracket == std::string::npos)
                continue;
            const std::string address = in.substr(bracket + 1, at - bracket - 1);
            for (const Peer& p : peers) {
                if (p.address == address && p.wave >= 0 && !goneAfter.count(address)) {
                    goneAfter[address] =
                        Ms(Clock::now() - died[static_cast<size_t>(p.wave)]) / 1000.0;
                    std::printf("  %6.1f s: %s (wave %d) gone\n", Ms(Clock::now() - start) / 1000.0,
                                address.c_str(), p.wave + 1);
                    std::fflush(stdout);
                }
            }
        }
        scanned = in.size() > 8 ? in.size() - 8 : 0;
    }

    std::printf("\n%-6s %6s %10s %10s %10s   (s from the wave's death to its UserGone)\n", "wave",
                "gone", "first", "median", "last");
    for (int w = 0; w < waves; ++w) {
        std::vector<double> times;
        for (const Peer& p : peers) {
            if (p.wave == w && goneAfter.count(p.address))
                times.push_back(goneAfter[p.address]);
        }
        std::sort(times.begin(), times.end());
        if (times.empty()) {
            std::printf("%-6d %3zu/%-2d %10s %10s %10s\n", w + 1, times.size(), perWave, "-", "-",
                        "-");
            continue;
        }
        std::printf("%-6d %3zu/%-2d %10.1f %10.1f %10.1f\n", w + 1, times.size(), perWave,
                    times.front(), Median(times), times.back());
    }
    int liveGone = 0;
    for (size_t i = 1; i < peers.size(); ++i) {
        if (peers[i].wave < 0 && Count(peers[0].in, peers[i].address + "|||5") > 0)
            ++liveGone;
    }
    std::printf("quiet live peers announced gone: %d of %d; observer %s\n", liveGone, liveQuiet,
                peers[0].fd >= 0 ? "still connected" : "disconnected");
    for (Peer& p : peers) {
        if (p.fd >= 0)
            ::close(p.fd);
    }
    return 0;
}
