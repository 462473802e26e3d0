/*
 * Routes Unix signals into the Qt event loop through a pipe. The constructor installs OnSignal for
 * each accepted number and records this object's pipe in a shared table. The handler writes the
 * number as one byte, and the notifier's slot reads the bytes and emits received once per byte.
 * The destructor returns a signal to default handling only if the table still names this object's
 * pipe.
 */
#include "platform/unix_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

namespace vinylo::platform {
namespace {

// The pipe each signal is written to, plus one; 0 for a signal no object
// holds (static storage starts at 0).
constexpr int kMaxSignal = 65;
std::atomic<int> gWriteEnd[kMaxSignal];

bool Holdable(int signal) {
    return signal > 0 && signal < kMaxSignal;
}

void OnSignal(int signal) {
    // A number outside 1..64, or one no object holds, maps to -1 and is ignored. Otherwise the
    // entry minus one is the write end: a stored 8 means descriptor 7.
    const int fd = Holdable(signal) ? gWriteEnd[signal].load() - 1 : -1;
    if (fd < 0)
        return;
    // Every accepted number is below 65, so it fits one byte and the reader turns each byte back
    // into exactly one signal.
    const unsigned char byte = static_cast<unsigned char>(signal);
    (void)!::write(fd, &byte, 1);
}

}  // namespace

UnixSignals::UnixSignals(std::initializer_list<int> numbers, QObject* parent) : QObject(parent) {
    // The pipe is non-blocking so the handler never stalls on a full pipe and the read loop ends
    // once the pipe is drained. On failure the object holds no signal and never emits.
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipe_[0] = pipe_[1] = -1;
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        unsigned char bytes[16];
        ssize_t count;
        // Reads until the pipe is empty, so several signals pending at one activation each give
        // one emission, in arrival order.
        while ((count = ::read(pipe_[0], bytes, sizeof bytes)) > 0) {
            for (ssize_t i = 0; i < count; ++i)
                emit received(bytes[i]);
        }
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls the handler interrupts resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int signal : numbers) {
        if (!Holdable(signal))
            continue;
        // A later object naming the same signal overwrites this entry and so takes the signal
        // over.
        gWriteEnd[signal].store(pipe_[1] + 1);
        ::sigaction(signal, &action, nullptr);
        signals_.push_back(signal);
    }
}

UnixSignals::~UnixSignals() {
    for (int signal : signals_) {
        int mine = pipe_[1] + 1;
        // The entry is cleared only while it still names this pipe, so a signal taken over by
        // another object stays with that object.
        if (gWriteEnd[signal].compare_exchange_strong(mine, 0))
            std::signal(signal, SIG_DFL);
    }
    notifier_.reset();
    for (int& fd : pipe_) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

}  // namespace vinylo::platform
