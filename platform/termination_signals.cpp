/*
 * Turns SIGTERM, SIGINT and SIGHUP into a Qt signal. The handler writes the signal number as one
 * byte to a non-blocking pipe, and a QSocketNotifier on the read end emits received() for each
 * byte. The pipe is global because the handler cannot reach the object. The destructor restores
 * default handling before closing the pipe.
 */
#include "platform/termination_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

namespace vinylo::platform {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
int gPipe[2] = {-1, -1};

void OnSignal(int signal) {
    const unsigned char byte = static_cast<unsigned char>(signal);
    (void)!::write(gPipe[1], &byte, 1);
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    // If the pipe cannot be made, no handler is installed and the signals keep their default
    // handling.
    if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier_ = std::make_unique<QSocketNotifier>(gPipe[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        unsigned char bytes[16];
        ssize_t count;
        // The read end is non-blocking, so the loop ends with -1 once the pipe is empty.
        while ((count = ::read(gPipe[0], bytes, sizeof bytes)) > 0) {
            for (ssize_t i = 0; i < count; ++i)
                emit received(bytes[i]);
        }
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal resume rather than fail.
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
    for (int signal : kSignals)
        std::signal(signal, SIG_DFL);
    notifier_.reset();
    for (int& fd : gPipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

}  // namespace vinylo::platform
