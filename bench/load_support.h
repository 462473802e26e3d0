#pragma once

// What the load programs share: a server process to measure, its CPU time
// and memory, loopback connections, and small text helpers.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace vinylo::bench {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d);
// Says why on stderr (with the program's name), stops the programs started
// here and ends the program.
[[noreturn]] void Fail(const std::string& why);
// A port nothing listens on just now.
uint16_t FreePort();
// A blocking connection to 127.0.0.1:port from a port of its own; -1 when refused.
int ConnectBlocking(uint16_t port);
// CPU time of every thread of a process, in nanoseconds.
double CpuNs(pid_t pid);
// A field of /proc/<pid>/status in kB (VmRSS, VmHWM).
long StatusKb(pid_t pid, const std::string& key);
size_t Count(const std::string& text, const std::string& needle, size_t from = 0);
void RaiseFileLimit(size_t needed);
// Starts argv[0] with the offscreen platform, its output thrown away.
pid_t SpawnQuiet(std::vector<std::string> argv);

// A vinylo_server process listening on a free port, with the given
// arguments; ready once a connection to it is greeted.
class ServerProcess {
public:
    ServerProcess(const std::string& binary, std::vector<std::string> arguments);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    uint16_t port() const { return port_; }
    pid_t pid() const { return pid_; }
    double RssMb() const;
    double PeakMb() const;

private:
    uint16_t port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace vinylo::bench
