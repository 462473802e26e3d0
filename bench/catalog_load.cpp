// Load program for vinylo_catalog beside nginx in the same run, on loopback:
//
//  - songs: a 4 MiB song fetched whole over 10 and 16 connections (wrk);
//  - pictures from memory: a drawn cover, a stored cover and the default
//    avatar (wrk), and nginx serving the same bytes as files;
//  - slow connections: 1,000 connections from 8 addresses, each sending one
//    header byte every 5 s (closed ones are opened again), while another
//    address asks every 0.5 s (the catalogue a search, nginx a small file):
//    how many are answered within 5 s, median and 95th percentile;
//  - uploads: the server's CPU time for one hostile progressive JPEG (4000 x
//    4000, one tiny scan repeated 2,000 times), and 64 uploads of a 3.3 MB
//    photo at once from 64 addresses (answers, wall time, peak RSS).
//
//   vinylo_catalog_load [--only songs,pictures,slow,uploads] [--slow-seconds 30]
//                       [--catalog PATH] [--nginx PATH] [--wrk PATH]
//
// Prints the figures; asserts nothing.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "catalog/library_scanner.h"

// Handed to posix_spawn so each child process starts with this program's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using vinylo::catalog::LibraryScanner;

// Converts a steady_clock duration to fractional milliseconds, for example 1500 microseconds to
// 1.5.
double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The programs started, ended before a failure ends this one.
std::vector<pid_t> gChildren;

// Ends the whole run from any point. It reports the reason on stderr, then signals and reaps every
// child still listed, so no server is left running, and exits with status 1.
[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "vinylo_catalog_load: %s\n", why.c_str());
    for (const pid_t pid : gChildren) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
    // std::exit does not destroy main's local objects, so the Child destructors would not run;
    // that is why the children are ended by hand above.
    std::exit(1);
}

// Binding to port 0 lets the kernel pick a free loopback port. The port is read back with
// getsockname and the socket is closed, so a child can be told to listen on that number.
uint16_t FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    // sin_port is in network byte order.
    return ntohs(a.sin_port);
}

// Builds 127.0.0.x with `last` in the low 24 bits, so values above 255 carry into the third byte:
// 257 gives 127.0.1.1. Linux answers the whole 127/8 range on loopback, so each value is a
// distinct source address the server can tell apart.
sockaddr_in Loopback(uint32_t last, uint16_t port = 0) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl((127u << 24) | last);
    return a;
}

// Creates the missing parent folders first, then writes the file, replacing any old content.
void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A child process, ended when this goes away.
class Child {
public:
    // Builds a null-terminated argv whose pointers refer into the caller's strings, which only
    // need to live through the spawn call. stdout and stderr are sent to /dev/null so child output
    // does not mix with the printed figures.
    explicit Child(const std::vector<std::string>& argv) {
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // posix_spawn reports failure through its return value, not errno, so only a nonzero
        // result means the child was not started.
        if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0)
            Fail("cannot start " + argv[0]);
        posix_spawn_file_actions_destroy(&actions);
        // Recording the pid lets Fail end this child as well.
        gChildren.push_back(pid_);
    }
    // SIGTERM, then a blocking wait, so the port and files are released before the caller goes on.
    // The pid is dropped from gChildren so Fail never signals a process that has already been
    // reaped.
    ~Child() {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        std::erase(gChildren, pid_);
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = 0;
};

// The process's CPU time (user + system), in seconds.
double CpuSeconds(pid_t pid) {
    // The fields come from /proc/<pid>/stat, where utime and stime are fields 14 and 15, counted
    // in clock ticks.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // The command name in field 2 is wrapped in parentheses and may contain spaces or ')', so
    // parsing starts two characters after the last ')'. That position is the state, field 3, which
    // is why the counter below starts at 3.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    // Ticks become seconds by dividing by the tick rate: 250 ticks at 100 per second give 2.5 s.
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Returns the number on the "key:" line of /proc/<pid>/status. For the memory keys that number is
// in kB. atol skips the padding and stops at " kB". Returns 0 when the key is missing.
long StatusKb(pid_t pid, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + ":", 0) == 0)
            return std::atol(line.c_str() + key.size() + 1);
    return 0;
}

void ResetPeakRss(pid_t pid) {
    // On Linux, writing 5 to clear_refs resets the peak resident size (VmHWM) to the current size.
    // A later VmHWM read then covers only what ran after this call.
    std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5";
}

struct Answer {
    // 0 also covers a refused connection, a send or receive error, and a timeout.
    int status = 0;  // 0: no (whole) answer in time
    std::string body;
    double ms = 0;
};

// One request on a fresh connection from 127.0.0.`from`, read until its
// Content-Length is complete or the deadline passes.
Answer Exchange(uint16_t port, const std::string& request, uint32_t from = 1,
                Clock::duration timeout = 5s) {
    // `ms` spans connect, send and read, measured from before the socket is created.
    Answer answer;
    const Clock::time_point start = Clock::now();
    const Clock::time_point until = start + timeout;
    // A non-blocking socket makes connect return at once. All waiting then happens in poll, so the
    // deadline holds even while the connection is still being set up.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const sockaddr_in source = Loopback(from);
    // The source is bound before connect so the server sees 127.0.0.`from` as the peer.
    const sockaddr_in target = Loopback(1, port);
    ::bind(fd, reinterpret_cast<const sockaddr*>(&source), sizeof source);
    ::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target);
    size_t sent = 0;
    std::string in;
    // Total bytes the answer must reach; it stays npos until the header block has arrived.
    size_t want = std::string::npos;
    while (Clock::now() < until) {
        // The loop waits to write until the whole request is out, and only then waits to read.
        pollfd p{fd, static_cast<short>(sent < request.size() ? POLLOUT : POLLIN), 0};
        // A 50 ms poll timeout makes the loop re-check the deadline; an interrupted or timed-out
        // poll just loops.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        if (sent < request.size()) {
            const ssize_t n =
                ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            // Any failure other than EAGAIN ends the attempt with status 0.
            if (n <= 0 && errno != EAGAIN)
                break;
            sent += n > 0 ? static_cast<size_t>(n) : 0;
            continue;
        }
        char buffer[65536];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // recv returning 0 means the peer closed; if the body is still short, the answer keeps
        // status 0.
        if (n <= 0 && errno != EAGAIN)
            break;
        if (n > 0)
            in.append(buffer, static_cast<size_t>(n));
        // The header end is searched again after each read, because it may arrive split across
        // several reads.
        const size_t end = in.find("\r\n\r\n");
        if (want == std::string::npos && end != std::string::npos) {
            // Only the exact spelling "Content-Length: " is recognised, and only before the blank
            // line (at < end), so body bytes cannot match. Without the header the body counts as
            // empty.
            const size_t at = in.find("Content-Length: ");
            // Example: headers ending at offset 120 with Content-Length 5000 give want = 120 + 4 +
            // 5000 = 5124.
            want = end + 4 + (at < end ? std::stoul(in.substr(at + 16)) : 0);
        }
        if (in.size() >= want) {
            // In "HTTP/1.1 200 OK" the status digits start at offset 9.
            answer.status = std::atoi(in.c_str() + 9);
            answer.body = in.substr(end + 4);
            break;
        }
    }
    ::close(fd);
    answer.ms = Ms(Clock::now() - start);
    return answer;
}

struct WrkFigures {
    double requestsPerSecond = 0;
    double megabytesPerSecond = 0;
};

// Runs wrk with two threads and `connections` connections for 5 s, then reads its summary. stderr
// is merged so a failing wrk simply leaves both figures at 0.
WrkFigures RunWrk(const std::string& wrk, int connections, const std::string& url) {
    const std::string command =
        wrk + " -t2 -c" + std::to_string(connections) + " -d5s " + url + " 2>&1";
    FILE* out = ::popen(command.c_str(), "r");
    if (!out)
        Fail("cannot run wrk");
    WrkFigures figures;
    char line[512];
    while (std::fgets(line, sizeof line, out)) {
        double value = 0;
        char unit[8] = {};
        if (std::sscanf(line, "Requests/sec: %lf", &value) == 1)
            figures.requestsPerSecond = value;
        // Converts the rate to MiB/s from wrk's unit suffix. "1.20GB" gives 1228.8, "512.00KB"
        // gives 0.5, and a bare byte count is divided by 2^20.
        if (std::sscanf(line, "Transfer/sec: %lf%7s", &value, unit) == 2)
            figures.megabytesPerSecond = unit[0] == 'G'   ? value * 1024
                                         : unit[0] == 'K' ? value / 1024
                                         : unit[0] == 'M' ? value
                                                          : value / (1 << 20);
    }
    ::pclose(out);
    return figures;
}

// A WAV header in front of `bytes` bytes of a quiet tone.
std::string Wav(size_t bytes) {
    // Raw little-endian 16-bit mono samples. Only the low byte of each sample is set, ramping 0 to
    // 63, so the tone stays quiet.
    std::string data(bytes, '\0');
    for (size_t i = 0; i + 1 < bytes; i += 2)
        data[i] = static_cast<char>((i / 2) % 64);
    // The helpers copy the value's bytes in host order.
    auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
    // RIFF size is the 36 header bytes after the size field plus the data, so 4096 bytes give
    // 4132. Byte rate 88200 is 44100 samples times 2 bytes, and block align is 2.
    return "RIFF" + u32(static_cast<uint32_t>(36 + bytes)) + "WAVEfmt " + u32(16) + u16(1) +
           u16(1) + u32(44100) + u32(88200) + u16(2) + u16(16) + "data" +
           u32(static_cast<uint32_t>(bytes)) + data;
}

// Encodes to memory through a QBuffer; progressive asks the writer for a multi-scan JPEG.
QByteArray Jpeg(const QImage& image, int quality, bool progressive = false) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

// A photo-like picture: gradients and fine noise, so it compresses like one.
QImage Photo(int w, int h) {
    // The fixed seed 7 makes every run produce the same bytes, so file sizes stay comparable
    // between runs.
    QImage image(w, h, QImage::Format_RGB32);
    std::mt19937 random(7);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Per-pixel noise of 0 to 23 is added to each channel's gradient, and the result is
            // masked to 0..255.
            const int n = static_cast<int>(random() % 24);
            line[x] =
                qRgb((x * 255 / w + n) & 255, (y * 255 / h + n) & 255, ((x + y) / 16 + n) & 255);
        }
    }
    return image;
}

// A progressive JPEG of a flat 4000 x 4000 picture whose dearest scan is
// repeated until there are `count` scans: a small file that asks for a great
// deal of decoding.
QByteArray HostileJpeg(int count) {
    // A single flat colour keeps the encoded scans tiny while the 4000 x 4000 size keeps decoding
    // work large.
    QImage flat(4000, 4000, QImage::Format_RGB32);
    flat.fill(QColor(90, 120, 150));
    const QByteArray jpeg = Jpeg(flat, 75, true);
    // Find every scan: its SOS segment and the entropy-coded data after it.
    struct Span {
        qsizetype begin, end;
    };
    std::vector<Span> scans;
    // Starts after the 2-byte start-of-image marker.
    qsizetype i = 2;
    // Each JPEG segment is an FF marker byte followed by a big-endian length that counts itself
    // but not the marker, so the next segment starts at i + 2 + length.
    while (i + 4 <= jpeg.size()) {
        const auto marker = static_cast<unsigned char>(jpeg[i + 1]);
        // 0xD9 is end of image. The walk stops with i pointing at it, which the code below relies
        // on.
        if (marker == 0xD9)
            break;
        const int length = (static_cast<unsigned char>(jpeg[i + 2]) << 8) |
                           static_cast<unsigned char>(jpeg[i + 3]);
        qsizetype next = i + 2 + length;
        // After a start-of-scan (0xDA) header comes entropy-coded data with no length. The walk
        // skips ahead to the next FF that is neither a stuffed FF 00 nor a restart marker D0 to
        // D7.
        if (marker == 0xDA) {
            while (next + 1 < jpeg.size() && !(static_cast<unsigned char>(jpeg[next]) == 0xFF &&
                                               static_cast<unsigned char>(jpeg[next + 1]) != 0 &&
                                               (static_cast<unsigned char>(jpeg[next + 1]) < 0xD0 ||
                                                static_cast<unsigned char>(jpeg[next + 1]) > 0xD7)))
                ++next;
            // The span holds the scan header together with its data, so a copy of it is a complete
            // scan.
            scans.push_back({i, next});
        }
        i = next;
    }
    if (scans.empty())
        Fail("the progressive JPEG has no scans");
    // An AC refinement scan walks every coefficient of every block, even in
    // an end-of-band run: the dearest scan per byte.
    auto refines = [&](Span scan) {
        // In the scan header, byte 4 is the component count, then two bytes per component. `at`
        // points at the spectral start, `at + 1` is the spectral end (nonzero for an AC scan), and
        // the high nibble of `at + 2` is the approximation high bit (nonzero for a refinement).
        const int components = static_cast<unsigned char>(jpeg[scan.begin + 4]);
        const qsizetype at = scan.begin + 5 + 2 * components;
        return jpeg[at + 1] != 0 && (static_cast<unsigned char>(jpeg[at + 2]) >> 4) != 0;
    };
    // Refinement scans sort before all others, then the smaller scan wins. The copy is therefore
    // the smallest AC refinement scan if one exists, and otherwise the smallest scan.
    const Span smallest = *std::min_element(scans.begin(), scans.end(), [&](Span a, Span b) {
        if (refines(a) != refines(b))
            return refines(a);
        return a.end - a.begin < b.end - b.begin;
    });
    // i is where end-of-image sits, so this keeps every original segment and scan and drops only
    // that marker.
    QByteArray hostile = jpeg.left(i);
    const QByteArray scan = jpeg.mid(smallest.begin, smallest.end - smallest.begin);
    // Counting from the original number of scans makes the total reach `count`. With 10 original
    // scans and count 2000, 1990 copies are appended; if the original already has `count` scans,
    // none are added.
    for (auto n = static_cast<int>(scans.size()); n < count; ++n)
        hostile += scan;
    // The end-of-image marker is put back after the copies.
    return hostile + QByteArray("\xFF\xD9", 2);
}

// Keeps `count` connections from `addresses` source addresses open, each
// sending one more header byte every `interval`; a connection the server
// closes is opened again at the next round.
class SlowClients {
public:
    SlowClients(uint16_t port, int count, int addresses, Clock::duration interval)
        : port_(port), count_(count), addresses_(addresses), interval_(interval) {
        // The thread starts at once, so connections begin opening during construction.
        thread_ = std::thread([this] { Run(); });
    }
    // Setting stop_ ends the loop within about 20 ms. The thread closes every held socket before
    // join returns.
    ~SlowClients() {
        stop_ = true;
        thread_.join();
    }
    // Counts every open, including reopenings after the server closed a connection.
    long opened() const { return opened_; }

private:
    struct Slot {
        int fd = -1;
        size_t sent = 0;
    };

    void Open(Slot& slot, uint32_t from) {
        // Non-blocking, so connect returns at once; sends made before it completes fail with
        // ENOTCONN or EAGAIN, which Run tolerates.
        slot.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        slot.sent = 0;
        const sockaddr_in source = Loopback(from);
        const sockaddr_in target = Loopback(1, port_);
        ::bind(slot.fd, reinterpret_cast<const sockaddr*>(&source), sizeof source);
        ::connect(slot.fd, reinterpret_cast<const sockaddr*>(&target), sizeof target);
        ++opened_;
    }

    void Run() {
        // The header has no terminating blank line, so the request is never complete.
        static const std::string kHead =
            "GET /avatars/default.png HTTP/1.1\r\nHost: catalogue\r\nX-Slow: "
            "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz";
        // One slot per connection, each with its own count of bytes sent.
        std::vector<Slot> held(static_cast<size_t>(count_));
        while (!stop_) {
            const Clock::time_point round = Clock::now();
            for (size_t i = 0; i < held.size() && !stop_; ++i) {
                Slot& slot = held[i];
                const auto from = static_cast<uint32_t>(2 + i % static_cast<size_t>(addresses_));
                if (slot.fd >= 0) {
                    char sink[4096];
                    // Anything the server sends is drained. A zero-byte read or a hard error means
                    // the connection is gone.
                    const ssize_t got = ::recv(slot.fd, sink, sizeof sink, MSG_DONTWAIT);
                    const bool closed = got == 0 || (got < 0 && errno != EAGAIN);
                    // Once the header text is used up, its last character is repeated, so the
                    // header keeps growing one byte per round.
                    const char byte = kHead[std::min(slot.sent, kHead.size() - 1)];
                    // A closed connection, or a send error other than EAGAIN or ENOTCONN, frees
                    // the slot. The check below reopens it in the same round.
                    if (closed || (::send(slot.fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
                                   errno != EAGAIN && errno != ENOTCONN)) {
                        ::close(slot.fd);
                        slot.fd = -1;
                    } else {
                        ++slot.sent;
                    }
                }
                if (slot.fd < 0)
                    Open(slot, from);
            }
            // Rounds start `interval_` apart, so each connection gets one byte per interval
            // however long the round took. The short sleeps let stop_ be noticed quickly.
            while (!stop_ && Clock::now() - round < interval_)
                std::this_thread::sleep_for(20ms);
        }
        for (Slot& slot : held)
            if (slot.fd >= 0)
                ::close(slot.fd);
    }

    const uint16_t port_;
    const int count_;
    const int addresses_;
    const Clock::duration interval_;
    std::atomic<bool> stop_{false};
    std::atomic<long> opened_{0};
    std::thread thread_;
};

struct ProbeFigures {
    int asked = 0;
    int answered = 0;
    double median = 0;
    double p95 = 0;
};

ProbeFigures Probe(uint16_t port, const std::string& request, Clock::duration length) {
    ProbeFigures figures;
    std::vector<double> times;
    const Clock::time_point end = Clock::now() + length;
    while (Clock::now() < end) {
        const Clock::time_point next = Clock::now() + 500ms;
        const Answer answer = Exchange(port, request, 10);
        ++figures.asked;
        if (answer.status == 200) {
            ++figures.answered;
            times.push_back(answer.ms);
        }
        std::this_thread::sleep_until(next);
    }
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
        figures.median = times[times.size() / 2];
        // The index is capped at the last element: 60 answers give index 57, and a single answer
        // gives index 0.
        figures.p95 = times[std::min(times.size() - 1, times.size() * 95 / 100)];
    }
    return figures;
}

std::string Get(const std::string& path) {
    // Connection: close has the server end the connection after answering, matching the fresh
    // connection Exchange opens for every request.
    return "GET " + path + " HTTP/1.1\r\nHost: catalogue\r\nConnection: close\r\n\r\n";
}

std::string Post(const std::string& path, const std::string& body,
                 const std::string& type = "application/x-www-form-urlencoded") {
    // Content-Length is taken from the body size, so a binary upload body goes out whole.
    return "POST " + path +
           " HTTP/1.1\r\nHost: catalogue\r\nConnection: close\r\nContent-Type: " + type +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Tries up to 300 times, 100 ms apart: about 30 s plus the time the checks themselves take.
bool WaitUntil(const std::function<bool()>& ready) {
    for (int i = 0; i < 300; ++i) {
        if (ready())
            return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

struct Options {
    std::set<std::string> only;
    int slowSeconds = 30;
    // The default catalogue path comes from the build through the VINYLO_CATALOG_BINARY macro.
    std::string catalog = VINYLO_CATALOG_BINARY;
    std::string nginx = "/usr/sbin/nginx";
    std::string wrk = "/usr/bin/wrk";
    // An empty --only set selects every part.
    bool Wants(const std::string& part) const { return only.empty() || only.count(part); }
};

Options ParseOptions(int argc, char** argv) {
    Options options;
    // Options are read as key and value pairs. A final key without a value is ignored, because the
    // loop needs i + 1 < argc.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const std::string value = argv[i + 1];
        if (key == "--only") {
            std::stringstream parts(value);
            for (std::string part; std::getline(parts, part, ',');)
                options.only.insert(part);
        } else if (key == "--slow-seconds") {
            // A value that is not a number becomes 0, and then Probe sends no requests.
            options.slowSeconds = std::atoi(value.c_str());
        } else if (key == "--catalog") {
            options.catalog = value;
        } else if (key == "--nginx") {
            options.nginx = value;
        } else if (key == "--wrk") {
            options.wrk = value;
        } else {
            Fail("unknown option " + key);
        }
    }
    return options;
}

class Bench {
public:
    Bench(Options options, const fs::path& dir) : options_(std::move(options)), dir_(dir) {}

    // The files must exist before the catalogue starts on the library. The catalogue must be up
    // before nginx, because nginx's files are fetched from the catalogue.
    void Run() {
        MakeFiles();
        StartCatalogue();
        StartNginx();
        std::printf("vinylo_catalog beside nginx %s, loopback, %ld cores\n", NginxVersion().c_str(),
                    ::sysconf(_SC_NPROCESSORS_ONLN));
        if (options_.Wants("songs"))
            Songs();
        if (options_.Wants("pictures"))
            Pictures();
        if (options_.Wants("slow"))
            Slow();
        if (options_.Wants("uploads"))
            Uploads();
    }

private:
    void MakeFiles() {
        const fs::path library = dir_ / "library";
        // 4 << 20 gives the 4 MiB song used in the song test.
        WriteFile(library / "song.wav", Wav(4u << 20));
        WriteFile(library / "drawn.wav", Wav(4096));
        WriteFile(library / "stored.wav", Wav(4096));
        const QByteArray cover = Jpeg(Photo(500, 500), 85);
        // stored.jpg has the same stem as stored.wav; drawn.wav has no picture file beside it.
        WriteFile(library / "stored.jpg", cover.toStdString());
        // 200 small extra songs, so the library holds more than the three songs under test.
        for (int i = 0; i < 200; ++i)
            WriteFile(library / "more" / ("Song " + std::to_string(i) + ".wav"), Wav(1024));
        // Ids are computed with LibraryScanner::IdOf from the library-relative paths, so URLs can
        // be built without asking the server.
        songId_ = LibraryScanner::IdOf("song.wav");
        drawnId_ = LibraryScanner::IdOf("drawn.wav");
        storedId_ = LibraryScanner::IdOf("stored.wav");
        // Upload bodies are encoded once, so the upload timings do not include encoding.
        photo_ = Jpeg(Photo(4000, 3000), 80).toStdString();
        hostile_ = HostileJpeg(2000).toStdString();
        dearJpeg_ = HostileJpeg(32).toStdString();
        QImage flat(4096, 4096, QImage::Format_RGB32);
        flat.fill(QColor(90, 120, 150));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        flat.save(&buffer, "PNG");
        flatPng_ = png.toStdString();
    }

    void StartCatalogue() {
        catalogPort_ = FreePort();
        catalogue_ = std::make_unique<Child>(std::vector<std::string>{
            options_.catalog, "--library", (dir_ / "library").string(), "--address", "127.0.0.1",
            "--port", std::to_string(catalogPort_), "--data-dir", (dir_ / "data").string()});
        // The catalogue counts as ready only when a search for "song" returns song.wav's id. An
        // open port alone is not enough.
        const std::string search = Post("/music/so/", "input=song&page=1");
        if (!WaitUntil([&] {
                return Exchange(catalogPort_, search).body.find(songId_) != std::string::npos;
            }))
            Fail("the catalogue did not answer its search");
    }

    void StartNginx() {
        // nginx serves the very bytes the catalogue answers with.
        const fs::path www = dir_ / "www";
        fs::create_directories(www / "songs");
        // The song file is stored under its id so both servers answer the same /songs/<id>.wav
        // path.
        fs::copy_file(dir_ / "library" / "song.wav", www / "songs" / (songId_ + ".wav"));
        // Covers and the avatar are fetched from the catalogue and saved as files, so nginx sends
        // exactly the bytes the catalogue does.
        for (const auto& [name, path] : std::vector<std::pair<std::string, std::string>>{
                 {"drawn", "/covers/" + drawnId_},
                 {"stored", "/covers/" + storedId_},
                 {"avatar.png", "/avatars/default.png"}}) {
            const Answer answer = Exchange(catalogPort_, Get(path));
            if (answer.status != 200)
                Fail("the catalogue does not serve " + path);
            WriteFile(www / name, answer.body);
        }
        // The saved search answer is what nginx serves to the probe in the slow-connection test.
        WriteFile(www / "search.json",
                  Exchange(catalogPort_, Post("/music/so/", "input=song&page=1")).body);
        nginxPort_ = FreePort();
        const fs::path conf = dir_ / "nginx.conf";
        // Run as root, nginx's workers would take another user that cannot read our folder.
        std::ofstream(conf) << (::geteuid() == 0 ? "user root;\n" : "")
                            << "worker_processes auto;\nworker_rlimit_nofile 8192;\n"
                            << "pid " << (dir_ / "nginx.pid").string() << ";\n"
                            << "error_log " << (dir_ / "nginx-error.log").string() << ";\n"
                            << "daemon off;\nevents { worker_connections 4096; }\n"
                            << "http {\n  access_log off;\n  sendfile on;\n  tcp_nopush on;\n"
                            << "  keepalive_timeout 5;\n"
                            << "  client_body_temp_path " << (dir_ / "nginx-body").string()
                            << ";\n  types { audio/wav wav; image/png png; "
                            << "application/json json; }\n  default_type image/png;\n"
                            << "  server {\n    listen 127.0.0.1:" << nginxPort_ << ";\n"
                            << "    root " << www.string() << ";\n  }\n}\n";
        // -p sets nginx's prefix to the run folder, and -e sends its startup errors to the log
        // named in the failure message.
        nginx_ = std::make_unique<Child>(
            std::vector<std::string>{options_.nginx, "-p", dir_.string(), "-c", conf.string(), "-e",
                                     (dir_ / "nginx-error.log").string()});
        // nginx counts as ready when it serves the avatar file.
        if (!WaitUntil([&] { return Exchange(nginxPort_, Get("/avatar.png")).status == 200; }))
            Fail("nginx did not start (see " + (dir_ / "nginx-error.log").string() + ")");
    }

    // From a first line such as "nginx version: nginx/X.Y.Z\n" this keeps "X.Y.Z". Without a slash
    // the whole line is returned, which is empty if nginx could not be run.
    std::string NginxVersion() const {
        FILE* out = ::popen((options_.nginx + " -v 2>&1").c_str(), "r");
        char line[256] = {};
        if (out) {
            if (!std::fgets(line, sizeof line, out))
                line[0] = '\0';
            ::pclose(out);
        }
        std::string text(line);
        const size_t slash = text.find('/');
        return slash == std::string::npos ? text
                                          : text.substr(slash + 1, text.find('\n') - slash - 1);
    }

    std::string Url(uint16_t port, const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }

    // Both servers are asked for the same path at 10 and then 16 connections. The ratio is the
    // catalogue's request rate over nginx's, and 0 when nginx managed none.
    void Songs() {
        std::printf("\nsongs (4 MiB, fetched whole, wrk 5 s)\n");
        for (const int connections : {10, 16}) {
            const WrkFigures ours =
                RunWrk(options_.wrk, connections, Url(catalogPort_, "/songs/" + songId_ + ".wav"));
            const WrkFigures theirs =
                RunWrk(options_.wrk, connections, Url(nginxPort_, "/songs/" + songId_ + ".wav"));
            std::printf(
                "  %2d connections: catalogue %7.1f req/s %7.1f MB/s   nginx %7.1f req/s "
                "%7.1f MB/s   ratio %.2f\n",
                connections, ours.requestsPerSecond, ours.megabytesPerSecond,
                theirs.requestsPerSecond, theirs.megabytesPerSecond,
                theirs.requestsPerSecond > 0 ? ours.requestsPerSecond / theirs.requestsPerSecond
                                             : 0.0);
        }
    }

    // The avatar comes first in the list, so its request rate becomes the base for the other
    // items' ratios.
    void Pictures() {
        std::printf("\npictures from memory (10 connections, wrk 5 s)\n");
        const std::vector<std::pair<std::string, std::pair<std::string, std::string>>> items = {
            {"default avatar", {"/avatars/default.png", "/avatar.png"}},
            {"drawn cover", {"/covers/" + drawnId_, "/drawn"}},
            {"stored cover", {"/covers/" + storedId_, "/stored"}},
        };
        double avatar = 0;
        for (const auto& [name, paths] : items) {
            const WrkFigures ours = RunWrk(options_.wrk, 10, Url(catalogPort_, paths.first));
            const WrkFigures theirs = RunWrk(options_.wrk, 10, Url(nginxPort_, paths.second));
            // The base is set from the first item; only if that item yields 0 does a later one
            // become the base.
            if (avatar == 0)
                avatar = ours.requestsPerSecond;
            std::printf("  %-15s catalogue %8.0f req/s (%.2f of the avatar)   nginx %8.0f req/s\n",
                        name.c_str(), ours.requestsPerSecond,
                        avatar > 0 ? ours.requestsPerSecond / avatar : 0.0,
                        theirs.requestsPerSecond);
        }
    }

    void Slow() {
        const auto length = std::chrono::seconds(options_.slowSeconds);
        std::printf(
            "\nslow connections: 1000 from 8 addresses, a header byte every 5 s; "
            "another address asks every 0.5 s for %d s (5 s to answer)\n",
            options_.slowSeconds);
        const std::string search = Post("/music/so/", "input=song&page=1");
        // The catalogue is tested first, then nginx, each under the same 1,000 slow connections.
        for (const bool ours : {true, false}) {
            const uint16_t port = ours ? catalogPort_ : nginxPort_;
            ProbeFigures figures;
            long opened = 0;
            {
                // The scope closes all slow connections before the line for this server is printed
                // and the next server is tested.
                SlowClients slow(port, 1000, 8, 5s);
                // Two seconds let the first round open all 1,000 connections before probing
                // starts.
                std::this_thread::sleep_for(2s);
                figures = Probe(port, ours ? search : Get("/search.json"), length);
                opened = slow.opened();
            }
            std::printf(
                "  %-9s answered %d of %d, median %.1f ms, p95 %.1f ms "
                "(slow connections opened: %ld)\n",
                ours ? "catalogue" : "nginx", figures.answered, figures.asked, figures.median,
                figures.p95, opened);
            // A one-second pause lets the server release the closed connections before the next
            // test.
            std::this_thread::sleep_for(1s);
        }
    }

    void Uploads() {
        std::printf("\nuploads\n");
        // The catalogue's pid is used for its CPU time and memory figures from /proc.
        const pid_t pid = catalogue_->pid();
        const std::vector<std::pair<std::string, const std::string*>> dear = {
            {"hostile JPEG, 4000 x 4000, 2000 scans", &hostile_},
            {"JPEG, 4000 x 4000, 32 scans", &dearJpeg_},
            {"PNG, 4096 x 4096, one colour", &flatPng_},
        };
        for (const auto& [name, bytes] : dear) {
            const double before = CpuSeconds(pid);
            const Answer answer = Exchange(
                catalogPort_, Post("/pictures/", *bytes, "application/octet-stream"), 300, 300s);
            std::printf("  %-40s %4zu KB: answer %d after %5.0f ms, server CPU %.2f s\n",
                        name.c_str(), bytes->size() / 1000, answer.status, answer.ms,
                        CpuSeconds(pid) - before);
        }

        // The peak is reset so VmHWM below covers only the 64 parallel uploads.
        ResetPeakRss(pid);
        const long rssBefore = StatusKb(pid, "VmRSS");
        std::vector<std::thread> uploads;
        std::atomic<int> stored{0};
        // Each thread writes only its own element, so the vector needs no lock.
        std::vector<int> statuses(64);
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < 64; ++i) {
            uploads.emplace_back([&, i] {
                const Answer answer =
                    Exchange(catalogPort_, Post("/pictures/", photo_, "image/jpeg"),
                             static_cast<uint32_t>(257 + i), 300s);
                statuses[static_cast<size_t>(i)] = answer.status;
                if (answer.status == 200)
                    ++stored;
            });
        }
        for (std::thread& t : uploads)
            t.join();
        // Groups the answers by status; 64 successes print as " 64 x 200", and 0 counts uploads
        // with no whole answer.
        std::map<int, int> byStatus;
        for (const int s : statuses)
            ++byStatus[s];
        std::string summary;
        for (const auto& [status, count] : byStatus)
            summary += " " + std::to_string(count) + " x " + std::to_string(status);
        // VmRSS and VmHWM are in kB, so dividing by 1024 gives MB.
        std::printf(
            "  64 uploads of a %.1f MB 4000 x 3000 JPEG at once, from 64 addresses: "
            "answers%s in %.1f s; RSS %ld MB before, peak %ld MB\n",
            static_cast<double>(photo_.size()) / 1e6, summary.c_str(),
            Ms(Clock::now() - start) / 1000, rssBefore / 1024, StatusKb(pid, "VmHWM") / 1024);
    }

    const Options options_;
    const fs::path dir_;
    std::string songId_, drawnId_, storedId_;
    std::string photo_, hostile_, dearJpeg_, flatPng_;
    uint16_t catalogPort_ = 0, nginxPort_ = 0;
    // Members are destroyed in reverse order, so nginx is ended before the catalogue.
    std::unique_ptr<Child> catalogue_, nginx_;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::signal(SIGPIPE, SIG_IGN);
    // The soft limit on open files is raised to the hard limit, making room for the 1,000 slow
    // sockets plus probes and uploads.
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);
    QTemporaryDir temp;
    // Setting VINYLO_KEEP keeps the run folder with its logs and generated files.
    temp.setAutoRemove(std::getenv("VINYLO_KEEP") == nullptr);
    if (!temp.isValid())
        Fail("no temporary folder");
    // The temporary Bench is destroyed at the end of this statement, ending both servers before
    // the folder is removed.
    Bench(ParseOptions(argc, argv), fs::path(temp.path().toStdString())).Run();
    return 0;
}
