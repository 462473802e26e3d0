/*
 * Starts the server under test and measures it from outside: a free port is chosen, the binary is
 * spawned with output sent to /dev/null and Qt forced offscreen, and the constructor waits until
 * the server greets a connection. Every spawned pid is recorded so that Fail can send SIGTERM to
 * each before exiting, while ServerProcess terminates and reaps its own child when destroyed. CPU
 * time and memory come from /proc files of the child. Connections bind an explicit loopback port
 * before connecting.
 */
#include "bench/load_support.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace vinylo::bench {

using namespace std::chrono_literals;

// Converts any clock duration to fractional milliseconds, e.g. 1500 µs gives 1.5.
double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

namespace {

// The programs started here: a failing run does not leave them running.
std::vector<pid_t>& Children() {
    static std::vector<pid_t> children;
    return children;
}

}  // namespace

// Sends SIGTERM to every recorded child without waiting for it, then exits with status 1;
// [[noreturn]] lets callers use it in place of a return value.
[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, why.c_str());
    for (const pid_t child : Children())
        ::kill(child, SIGTERM);
    std::exit(1);
}

// Binding port 0 lets the kernel pick a port, which getsockname reads back before the socket is
// closed.
uint16_t FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

int ConnectBlocking(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A port of its own: a connection made without one may share its port
    // with a connection to another port of the server, and the server knows
    // every peer by its IP and port.
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // The same address struct is reused for the target; only the port changes. On a failed connect
    // the socket is closed and -1 returned.
    a.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

double CpuNs(pid_t pid) {
    double total = 0;
    bool any = false;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    // Adds up the first field of each thread's schedstat, the time that thread spent on a CPU in
    // nanoseconds.
    if (DIR* dir = ::opendir(tasks.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.')
                continue;
            std::ifstream in(tasks + "/" + entry->d_name + "/schedstat");
            double ns = 0;
            if (in >> ns) {
                total += ns;
                any = true;
            }
        }
        ::closedir(dir);
    }
    if (any)
        return total;
    // No scheduler statistics: utime + stime from /proc/<pid>/stat, in ticks.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    // The command name in parentheses may contain spaces, so parsing starts two characters past
    // the last ')', where field 3 begins; counting from 3 makes fields 14 and 15 utime and stime.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::stod(field);
        if (i == 15)
            stime = std::stod(field);
    }
    // Ticks to nanoseconds, e.g. 250 ticks at 100 ticks per second give 2.5e9 ns.
    return (utime + stime) * 1e9 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

long StatusKb(pid_t pid, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        // rfind at position 0 is a prefix test; atol skips the padding and stops at " kB". Returns
        // 0 when no line matches or the file cannot be read.
        if (line.rfind(key + ":", 0) == 0)
            return std::atol(line.c_str() + key.size() + 1);
    }
    return 0;
}

size_t Count(const std::string& text, const std::string& needle, size_t from) {
    size_t n = 0;
    // Counts non-overlapping matches from the given offset, e.g. "aaaa" holds "aa" twice.
    for (size_t at = text.find(needle, from); at != std::string::npos;
         at = text.find(needle, at + needle.size())) {
        ++n;
    }
    return n;
}

void RaiseFileLimit(size_t needed) {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    // Raises only the soft limit, never above the hard one, and never lowers it.
    if (limit.rlim_cur < needed) {
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, needed);
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

pid_t SpawnQuiet(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (std::string& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    // QT_QPA_PLATFORM=offscreen goes first and any inherited value for it is dropped, so the child
    // never gets two.
    std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen"};
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0)
            env.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // args[0] is used as a path as it stands; posix_spawn does not search PATH.
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0)
        Fail("cannot start " + argv[0]);
    posix_spawn_file_actions_destroy(&actions);
    Children().push_back(pid);
    return pid;
}

ServerProcess::ServerProcess(const std::string& binary, std::vector<std::string> arguments) {
    port_ = FreePort();
    std::vector<std::string> argv = {binary, "--port", std::to_string(port_)};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    pid_ = SpawnQuiet(argv);
    // Listening once a connection is greeted; that one leaves again.
    const auto deadline = Clock::now() + 30s;
    for (;;) {
        const int fd = ConnectBlocking(port_);
        if (fd >= 0) {
            char buffer[256];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            ::close(fd);
            if (n > 0)
                break;
        }
        if (Clock::now() > deadline)
            Fail("the server did not start listening");
        std::this_thread::sleep_for(50ms);
    }
    std::this_thread::sleep_for(200ms);
}

// waitpid blocks until the server exits, so no zombie is left behind.
ServerProcess::~ServerProcess() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
}

// Current resident size in MiB, or 0 when the status line cannot be read; PeakMb below reads the
// peak (VmHWM) the same way.
double ServerProcess::RssMb() const {
    return static_cast<double>(StatusKb(pid_, "VmRSS")) / 1024.0;
}

double ServerProcess::PeakMb() const {
    return static_cast<double>(StatusKb(pid_, "VmHWM")) / 1024.0;
}

}  // namespace vinylo::bench
