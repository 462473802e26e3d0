/*
 * Turns SIGHUP into the received() Qt signal: the handler only writes a byte to a non-blocking
 * pipe, and a notifier on its read end drains it and emits.
 */
#include "catalog/hangup_signal.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

namespace vinylo::catalog {
namespace {

int gPipe[2] = {-1, -1};

void OnHangup(int) {
    const char byte = 1;
    (void)!::write(gPipe[1], &byte, 1);
}

}  // namespace

HangupSignal::HangupSignal(QObject* parent) : QObject(parent) {
    if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier_ = std::make_unique<QSocketNotifier>(gPipe[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        char bytes[64];
        // Draining all bytes makes several hangups before the loop runs yield one emit.
        while (::read(gPipe[0], bytes, sizeof bytes) > 0) {
        }
        emit received();
    });
    struct sigaction action {};
    action.sa_handler = OnHangup;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGHUP, &action, nullptr);
}

HangupSignal::~HangupSignal() {
    // Default first, so no handler writes to the closed pipe.
    std::signal(SIGHUP, SIG_DFL);
    notifier_.reset();
    for (int& fd : gPipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

}  // namespace vinylo::catalog
