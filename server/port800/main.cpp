// vinylo_port800: opens TCP port 800 on every IPv4 address for vinylo_server
// and hands the bound socket to it, so the server can listen on the port old
// clients look for without any privilege of its own.
//
// `cmake --install` run as root gives this program (and only this one) the
// file capability cap_net_bind_service. It therefore does as little as it
// can: no arguments, no environment, no libraries beyond the C library, one
// port. The server starts it with a Unix socket as descriptor 3; the answer
// is one message on it: "ok" with the socket attached, or the reason.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

constexpr int kAnswerFd = 3;
constexpr unsigned short kPort = 800;

bool Answer(const std::string& text, int attached) {
    iovec data{const_cast<char*>(text.data()), text.size()};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (attached >= 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &attached, sizeof(int));
    }
    return sendmsg(kAnswerFd, &message, MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

}  // namespace

int main() {
    struct stat status {};
    int domain = 0;
    socklen_t length = sizeof domain;
    if (fstat(kAnswerFd, &status) != 0 || !S_ISSOCK(status.st_mode) ||
        getsockopt(kAnswerFd, SOL_SOCKET, SO_DOMAIN, &domain, &length) != 0 || domain != AF_UNIX) {
        static const char usage[] =
            "vinylo_port800: run by vinylo_server, which asks it for port 800\n";
        (void)!write(STDERR_FILENO, usage, sizeof usage - 1);
        return 2;
    }
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Answer(std::string("no socket: ") + std::strerror(errno), -1) ? 1 : 3;
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kPort);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return Answer(std::string("cannot bind port 800: ") + std::strerror(errno), -1) ? 1 : 3;
    return Answer("ok", fd) ? 0 : 3;
}
