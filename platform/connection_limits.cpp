/*
 * Works on the native descriptor of a connected TCP socket. SetKeepAlive turns on keepalive with
 * the given timing and bounds unacknowledged data through setsockopt. PeerSilenceMs reads the
 * kernel's TCP_INFO to tell how long the peer has been silent.
 */
#include "platform/connection_limits.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <QAbstractSocket>
#include <algorithm>
#include <cstddef>

namespace vinylo::platform {
namespace {

// The result is not checked; on failure the option keeps the system's value.
void SetTcpOption(int fd, int level, int name, int value) {
    ::setsockopt(fd, level, name, &value, sizeof value);
}

}  // namespace

void SetKeepAlive(QAbstractSocket& socket, const KeepAliveSettings& settings) {
    const int fd = static_cast<int>(socket.socketDescriptor());
    SetTcpOption(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
    SetTcpOption(fd, IPPROTO_TCP, TCP_KEEPIDLE, settings.idleSeconds);
    SetTcpOption(fd, IPPROTO_TCP, TCP_KEEPINTVL, settings.intervalSeconds);
    SetTcpOption(fd, IPPROTO_TCP, TCP_KEEPCNT, settings.probes);
    // In milliseconds: data left unacknowledged this long ends the connection.
    SetTcpOption(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, settings.userTimeoutMs);
}

std::optional<qint64> PeerSilenceMs(const QAbstractSocket& socket) {
    const int fd = static_cast<int>(socket.socketDescriptor());
    tcp_info info{};
    socklen_t length = sizeof info;
    // The length check turns away a TCP_INFO too short to hold `tcpi_last_ack_recv`.
    if (fd < 0 || ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
        length < offsetof(tcp_info, tcpi_last_ack_recv) + sizeof info.tcpi_last_ack_recv)
        return std::nullopt;
    // Each counts from the newest segment of its kind; the peer is alive as
    // long as either is recent.
    return std::min<qint64>(info.tcpi_last_data_recv, info.tcpi_last_ack_recv);
}

}  // namespace vinylo::platform
