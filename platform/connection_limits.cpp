#include "platform/connection_limits.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <QAbstractSocket>

namespace vinylo::platform {
namespace {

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
    SetTcpOption(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, settings.userTimeoutMs);
}

}  // namespace vinylo::platform
