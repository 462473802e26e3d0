/*
 * Binds a listening socket to an ephemeral loopback port and hands each connection it accepts to
 * WireClient::Adopt, which then owns that descriptor. The listener owns only the listening
 * descriptor and closes it on destruction. If any setup step fails, fd_ stays -1, IsListening is
 * false and Accept returns null.
 */
#include "tests/support/wire_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vinylo::testing {

WireListener::WireListener() : WireListener(Options{}) {}

WireListener::WireListener(Options options) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    if (options.receiveBufferBytes > 0) {
        // Set before the handshake, so the advertised window is small too.
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &options.receiveBufferBytes,
                     sizeof options.receiveBufferBytes);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets the kernel choose; getsockname below reads the chosen port back into port_.
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, options.backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return;
    }
    port_ = ntohs(address.sin_port);
    fd_ = fd;
}

WireListener::~WireListener() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::unique_ptr<WireClient> WireListener::Accept(std::chrono::milliseconds timeout,
                                                 WireClient::Options options) {
    if (fd_ < 0)
        return nullptr;
    pollfd waiting{fd_, POLLIN, 0};
    // Anything but one ready descriptor, whether a timeout (0) or an error (-1), yields null. A
    // negative timeout makes poll wait without limit.
    if (::poll(&waiting, 1, static_cast<int>(timeout.count())) != 1)
        return nullptr;
    const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0)
        return nullptr;
    return WireClient::Adopt(connection, options);
}

}  // namespace vinylo::testing
