/*
 * Finds the port helper, starts it and takes over the socket it binds. HelperCandidates lists
 * where to look, FindHelper picks one, and Open spawns it with an empty environment and one end of
 * a datagram socket pair on descriptor 3. Open then waits for a single datagram that carries the
 * text "ok" and a passed descriptor. Open reaps the child on every path after a successful spawn,
 * and kills it first when no usable answer came.
 */
#include "platform/privileged_port.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

namespace vinylo::platform {
namespace {

// The helper finds its end of the socket pair at this descriptor number; Open puts it there with
// dup2.
constexpr int kHelperAnswerFd = 3;
constexpr int kAnswerWaitMs = 5000;

// getxattr with a null buffer and size 0 returns the attribute's size, so a positive result means
// the capability attribute is present; absence or any error reads as false.
bool HasFileCapability(const QString& path) {
    return ::getxattr(QFile::encodeName(path).constData(), "security.capability", nullptr, 0) > 0;
}

// Reads errno, so it must run right after the failing call; Open copies posix_spawn's returned
// error into errno before calling it.
QString SystemError(const char* what) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}

// Reads the helper's one answer: its text and the descriptor it attached.
int ReceiveAnswer(int fd, QString* error) {
    // Waits up to kAnswerWaitMs and restarts the whole wait after an interrupting signal; a
    // timeout (0) or an error both end in "gave no answer".
    pollfd ready{fd, POLLIN, 0};
    int polled = 0;
    do {
        polled = ::poll(&ready, 1, kAnswerWaitMs);
    } while (polled < 0 && errno == EINTR);
    if (polled <= 0) {
        *error =
            QStringLiteral("%1 gave no answer").arg(QLatin1String(PrivilegedPort::kHelperName));
        return -1;
    }
    // The text has room for 256 bytes; recvmsg truncates a longer datagram.
    char text[256];
    iovec data{text, sizeof text};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    // Room for exactly one descriptor, aligned so the CMSG macros can read the header in place.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // MSG_CMSG_CLOEXEC marks the received descriptor close-on-exec, so programs started later do
    // not inherit the bound port.
    const ssize_t got = ::recvmsg(fd, &message, MSG_CMSG_CLOEXEC);
    int received = -1;
    // Headers are only scanned when recvmsg succeeded; only an SCM_RIGHTS header holding exactly
    // one int is taken, the last such one winning.
    for (cmsghdr* header = got >= 0 ? CMSG_FIRSTHDR(&message) : nullptr; header;
         header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS &&
            header->cmsg_len == CMSG_LEN(sizeof(int))) {
            std::memcpy(&received, CMSG_DATA(header), sizeof(int));
        }
    }
    const QString said = got > 0 ? QString::fromUtf8(text, got) : QString();
    // Success needs both the text exactly "ok" and a descriptor; a descriptor that came with other
    // text is closed, and that text becomes the reason.
    if (received >= 0 && said == QLatin1String("ok"))
        return received;
    if (received >= 0)
        ::close(received);
    *error = QStringLiteral("%1: %2").arg(QLatin1String(PrivilegedPort::kHelperName),
                                          said.isEmpty() ? QStringLiteral("no answer") : said);
    return -1;
}

}  // namespace

// The order is the preference order for FindHelper; the program's own directory is only known once
// a QCoreApplication exists.
QStringList PrivilegedPort::HelperCandidates() {
    QStringList candidates;
    if (QCoreApplication::instance() != nullptr)
        candidates
            << QDir(QCoreApplication::applicationDirPath()).filePath(QLatin1String(kHelperName));
#ifdef VINYLO_INSTALL_BINDIR
    candidates << QDir(QStringLiteral(VINYLO_INSTALL_BINDIR)).filePath(QLatin1String(kHelperName));
#endif
    return candidates;
}

// Example: [beside without capability, installed with capability] gives the installed one; if
// neither has it, the one beside the program is returned.
QString PrivilegedPort::FindHelper(const QStringList& candidates) {
    QString existing;
    for (const QString& candidate : candidates) {
        const QFileInfo info(candidate);
        if (!info.isFile() || !info.isExecutable())
            continue;
        if (HasFileCapability(candidate))
            return candidate;
        if (existing.isEmpty())
            existing = candidate;
    }
    return existing;
}

int PrivilegedPort::Open(const QString& helper, QString* error) {
    QString ignored;
    if (!error)
        error = &ignored;
    if (helper.isEmpty()) {
        *error = QStringLiteral("%1 is not installed").arg(QLatin1String(kHelperName));
        return -1;
    }
    // ends[0] stays here, ends[1] goes to the child; SOCK_CLOEXEC keeps both out of the helper
    // except the copy made on descriptor 3.
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, ends) != 0) {
        *error = SystemError("socketpair");
        return -1;
    }
    const QByteArray path = QFile::encodeName(helper);
    // argv[0] is the helper's name and the environment is empty, so nothing from the caller's
    // environment reaches the privileged process.
    char* const argv[] = {const_cast<char*>(kHelperName), nullptr};
    char* const envp[] = {nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 onto descriptor 3 leaves the copy open across exec.
    posix_spawn_file_actions_adddup2(&actions, ends[1], kHelperAnswerFd);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, path.constData(), &actions, nullptr, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    // posix_spawn returns its error number instead of setting errno.
    if (spawned != 0) {
        errno = spawned;
        *error = SystemError(path.constData());
        ::close(ends[0]);
        return -1;
    }
    // Closing ends[0] after the answer leaves no descriptor of the pair open here.
    const int fd = ReceiveAnswer(ends[0], error);
    ::close(ends[0]);
    if (fd < 0)
        ::kill(pid, SIGKILL);  // it may hang; it has nothing left to do
    // Retried on EINTR; the exit status is not looked at, the result is the descriptor alone.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return fd;
}

}  // namespace vinylo::platform
