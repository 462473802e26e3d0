#include "platform/fifo_feed.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QMetaObject>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

namespace vinylo::platform {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The engine's pipe: small, so a pause or a cut is heard soon (85 ms).
constexpr int kEnginePipeBytes = 16 * 1024;
// The FIFO: room for 170 ms, ahead of snapserver's reads of 20 ms.
constexpr int kFifoPipeBytes = 32 * 1024;
// Our buffer between the two.
constexpr size_t kBufferBytes = 16 * 1024;
// When the engine has gone quiet and less than this is left in the FIFO, the
// last sound fades out: two of snapserver's reads.
constexpr int kFadeOutBelowBytes = 2 * 3840;
// The dropping pace while nobody reads: at most this much at once.
constexpr Clock::duration kDropStep = 10ms;
// While the engine is quiet the FIFO gets a little silence now and then, so
// snapserver keeps the stream playing: it goes idle after two seconds without
// a byte (its dryout), and its clients then drop the first moments of the
// next song while they find it again. After this long without sound it may.
constexpr Clock::duration kKeepAwake = 30s;
constexpr int kSilenceBytes = 3840;  // 20 ms, the most that waits ahead of a song
constexpr int kSilenceCheckMs = 50;
// A fade, then silence, then what the reader took meanwhile: the rounds of
// one carry before the loop waits again.
constexpr int kCarryRounds = 3;

QString ErrorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

qint64 BytesFor(Clock::duration elapsed) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
    const qint64 bytes = us * FifoFeed::kBytesPerSecond / 1000000;
    return bytes - bytes % FifoFeed::kFrameBytes;
}

int MillisecondsUntil(Clock::time_point when, Clock::time_point now) {
    if (when <= now)
        return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(when - now).count());
}

// The state of the thread that carries the sound: the FIFO as far as it has
// got with it, and the bytes between the engine and the FIFO.
class Pump {
public:
    using ReportFn = std::function<void(bool present, const QString& reason)>;

    Pump(QByteArray path, const FifoFeed::Options& options, int source, int wake,
         const std::atomic<bool>& stop, const std::atomic<bool>& releasing, ReportFn report)
        : path_(std::move(path)),
          options_(options),
          source_(source),
          wake_(wake),
          stop_(stop),
          releasing_(releasing),
          report_(std::move(report)) {
        buffer_.reserve(kBufferBytes + FifoFeed::kFadeFrames * FifoFeed::kFrameBytes);
    }

    ~Pump() {
        CloseFifo();
        if (lookFd_ >= 0)
            ::close(lookFd_);
    }

    void Run() {
        // A write to a FIFO nobody reads raises SIGPIPE for the writing
        // thread: kept pending here, never delivered; the write fails instead.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

        nextLook_ = Clock::now();
        while (!stop_) {
            const Clock::time_point now = Clock::now();
            if (link_ == Link::None && now >= nextLook_)
                BeginLook(now);
            if (link_ == Link::Looking && now >= lookUntil_)
                FinishLook(now);
            if (releasing_) {
                Drop(buffer_.size());
                ReadSource();
                Drop(buffer_.size());
            } else if (link_ == Link::Open) {
                Carry(now);
            } else {
                DropAtPace(now);
            }
            if (!stop_)
                Wait();
        }
    }

private:
    enum class Link { None, Looking, Open };

    // Reads what the engine wrote into the buffer (while there is room).
    // False when it has nothing for us just now.
    bool ReadSource() {
        if (buffer_.size() >= kBufferBytes)
            return true;
        const size_t old = buffer_.size();
        buffer_.resize(kBufferBytes);
        const ssize_t n = ::read(source_, buffer_.data() + old, kBufferBytes - old);
        buffer_.resize(old + static_cast<size_t>(std::max<ssize_t>(n, 0)));
        if (n <= 0) {
            sourceQuiet_ = true;
            return false;
        }
        sourceQuiet_ = false;
        soundAt_ = Clock::now();
        Shape();
        return true;
    }

    // Every whole frame not yet looked at: faded in after a silence, and
    // remembered as the last sound.
    void Shape() {
        while (shaped_ + FifoFeed::kFrameBytes <= buffer_.size()) {
            auto* frame = reinterpret_cast<unsigned char*>(buffer_.data() + shaped_);
            for (int c = 0; c < FifoFeed::kChannels; ++c) {
                unsigned char* at = frame + 2 * c;
                auto sample = static_cast<int16_t>(static_cast<uint16_t>(at[0] | (at[1] << 8)));
                if (fadeInLeft_ > 0) {
                    const int step = FifoFeed::kFadeFrames - fadeInLeft_ + 1;
                    sample = static_cast<int16_t>(sample * step / FifoFeed::kFadeFrames);
                    at[0] = static_cast<unsigned char>(sample & 0xff);
                    at[1] = static_cast<unsigned char>((static_cast<uint16_t>(sample) >> 8) & 0xff);
                }
                last_[c] = sample;
            }
            if (fadeInLeft_ > 0)
                --fadeInLeft_;
            quiet_ = false;
            shaped_ += FifoFeed::kFrameBytes;
        }
    }

    // Takes `bytes` (whole frames, at most what is shaped) off the front.
    void Drop(size_t bytes) {
        bytes = std::min(bytes, shaped_);
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(bytes));
        shaped_ -= bytes;
    }

    // After the last sound: a fade from it to silence, ahead of any part of
    // a frame still to come.
    void FadeOut() {
        std::vector<char> fade;
        fade.reserve(FifoFeed::kFadeFrames * FifoFeed::kFrameBytes);
        for (int i = FifoFeed::kFadeFrames - 1; i >= 0; --i) {
            for (int c = 0; c < FifoFeed::kChannels; ++c) {
                const auto sample = static_cast<uint16_t>(last_[c] * i / FifoFeed::kFadeFrames);
                fade.push_back(static_cast<char>(sample & 0xff));
                fade.push_back(static_cast<char>(sample >> 8));
            }
        }
        buffer_.insert(buffer_.begin() + static_cast<std::ptrdiff_t>(shaped_), fade.begin(),
                       fade.end());
        shaped_ += fade.size();
        BeginSilence();
    }

    void BeginSilence() {
        quiet_ = true;
        fadeInLeft_ = FifoFeed::kFadeFrames;
        last_[0] = last_[1] = 0;
    }

    // Open: from the engine into the FIFO, as fast as the reader takes it.
    // When the engine is quiet and the FIFO runs low, a fade and then silence
    // keep the reader fed; a few rounds at most, the loop comes back after
    // its wait (a reader that drains at once must not keep us here).
    void Carry(Clock::time_point now) {
        for (int round = 0; round < kCarryRounds; ++round) {
            if (!WriteOut(now))
                return;
            if (!sourceQuiet_ || shaped_ != buffer_.size())
                return;
            const int queued = FifoQueued();
            if (!quiet_ && queued < kFadeOutBelowBytes) {
                FadeOut();
            } else if (quiet_ && now - soundAt_ < kKeepAwake && queued < kSilenceBytes) {
                const size_t bytes = static_cast<size_t>(kSilenceBytes - queued) /
                                     FifoFeed::kFrameBytes * FifoFeed::kFrameBytes;
                if (bytes == 0)
                    return;
                buffer_.insert(buffer_.begin() + static_cast<std::ptrdiff_t>(shaped_), bytes, 0);
                shaped_ += bytes;
            } else {
                return;
            }
        }
        WriteOut(now);
    }

    // Writes what is shaped until the FIFO is full; false once the link is
    // lost.
    bool WriteOut(Clock::time_point now) {
        for (;;) {
            ReadSource();
            if (shaped_ == 0)
                return true;
            const ssize_t n = ::write(fifo_, buffer_.data(), shaped_);
            if (n < 0) {
                if (errno == EAGAIN || errno == EINTR)
                    return true;
                Lost(now, errno == EPIPE ? QStringLiteral("nobody reads it")
                                         : QStringLiteral("cannot write: ") + ErrorText(errno));
                return false;
            }
            buffer_.erase(buffer_.begin(), buffer_.begin() + n);
            // A write may stop inside a frame; the rest follows in order.
            shaped_ -= static_cast<size_t>(n);
        }
    }

    int FifoQueued() const {
        int queued = 0;
        if (::ioctl(fifo_, FIONREAD, &queued) != 0)
            return 0;
        return queued;
    }

    // Nobody reads: the engine's sound goes at the pace it would play.
    void DropAtPace(Clock::time_point now) {
        if (buffer_.empty()) {
            // After a quiet spell the pace starts with the next sound.
            dropStart_ = now;
            dropped_ = 0;
            if (!ReadSource())
                return;
        }
        for (;;) {
            const qint64 due = BytesFor(now - dropStart_) - dropped_;
            if (due < FifoFeed::kFrameBytes)
                return;
            const size_t take = std::min(static_cast<size_t>(due), shaped_);
            Drop(take);
            dropped_ += static_cast<qint64>(take);
            if (!ReadSource() || shaped_ == 0)
                return;
        }
    }

    void BeginLook(Clock::time_point now) {
        int fd = ::open(path_.constData(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0 && errno == ENOENT) {
            if (::mkfifo(path_.constData(), 0666) != 0 && errno != EEXIST) {
                NoReader(now, QStringLiteral("cannot make it: ") + ErrorText(errno));
                return;
            }
            fd = ::open(path_.constData(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        }
        if (fd < 0) {
            NoReader(now, QStringLiteral("cannot open it: ") + ErrorText(errno));
            return;
        }
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) {
            // Never a regular file: it would grow without end.
            ::close(fd);
            NoReader(now, QStringLiteral("it is not a FIFO"));
            return;
        }
        lookFd_ = fd;
        link_ = Link::Looking;
        lookUntil_ = now + options_.lookHold;
    }

    void FinishLook(Clock::time_point now) {
        // Opens at once: our look holds the FIFO open for reading.
        fifo_ = ::open(path_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        const int openError = errno;
        ::close(lookFd_);
        lookFd_ = -1;
        if (fifo_ < 0) {
            NoReader(now, QStringLiteral("cannot open it: ") + ErrorText(openError));
            return;
        }
        pollfd check{fifo_, POLLOUT, 0};
        if (::poll(&check, 1, 0) < 0 || (check.revents & POLLERR) != 0) {
            CloseFifo();
            NoReader(now, QStringLiteral("nobody reads it"));
            return;
        }
        ::fcntl(fifo_, F_SETPIPE_SZ, kFifoPipeBytes);
        link_ = Link::Open;
        // The reader comes in at a song's middle as after a silence: what
        // waits here goes, and the next sound fades in.
        Drop(shaped_);
        BeginSilence();
        soundAt_ = now;
        report_(true, {});
    }

    void Lost(Clock::time_point now, const QString& reason) {
        CloseFifo();
        // The SIGPIPE of the failed write, so none stays pending.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        const timespec none{0, 0};
        while (::sigtimedwait(&pipe, nullptr, &none) == SIGPIPE) {
        }
        dropStart_ = now;
        dropped_ = 0;
        NoReader(now, reason);
    }

    void NoReader(Clock::time_point now, const QString& reason) {
        link_ = Link::None;
        nextLook_ = now + options_.lookInterval;
        report_(false, reason);
    }

    void CloseFifo() {
        if (fifo_ >= 0)
            ::close(fifo_);
        fifo_ = -1;
    }

    void Wait() {
        const Clock::time_point now = Clock::now();
        int timeout = -1;
        auto until = [&](int ms) { timeout = timeout < 0 ? ms : std::min(timeout, ms); };
        pollfd fds[3];
        nfds_t count = 0;
        fds[count++] = {wake_, POLLIN, 0};
        int fifoAt = -1;
        const bool room = buffer_.size() < kBufferBytes;
        if (link_ == Link::None)
            until(MillisecondsUntil(nextLook_, now));
        if (link_ == Link::Looking)
            until(MillisecondsUntil(lookUntil_, now));
        if (releasing_) {
            fds[count++] = {source_, POLLIN, 0};
        } else if (link_ == Link::Open) {
            // The FIFO always: an error there says the reader went.
            fifoAt = static_cast<int>(count);
            fds[count++] = {fifo_, static_cast<short>(shaped_ > 0 ? POLLOUT : 0), 0};
            if (room)
                fds[count++] = {source_, POLLIN, 0};
            if (sourceQuiet_ && !quiet_)
                until(5);  // the FIFO runs low: time for the fade
            else if (sourceQuiet_ && now - soundAt_ < kKeepAwake)
                until(kSilenceCheckMs);
        } else if (!buffer_.empty()) {
            until(static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(kDropStep).count()));
        } else {
            fds[count++] = {source_, POLLIN, 0};
        }
        if (::poll(fds, count, timeout) <= 0)
            return;
        if ((fds[0].revents & POLLIN) != 0) {
            uint64_t value = 0;
            [[maybe_unused]] const ssize_t n = ::read(wake_, &value, sizeof value);
        }
        if (fifoAt >= 0 && (fds[fifoAt].revents & (POLLERR | POLLHUP)) != 0)
            Lost(Clock::now(), QStringLiteral("nobody reads it"));
    }

    const QByteArray path_;
    const FifoFeed::Options options_;
    const int source_;
    const int wake_;
    const std::atomic<bool>& stop_;
    const std::atomic<bool>& releasing_;
    ReportFn report_;

    Link link_ = Link::None;
    int fifo_ = -1;
    int lookFd_ = -1;
    Clock::time_point nextLook_;
    Clock::time_point lookUntil_;

    std::vector<char> buffer_;
    size_t shaped_ = 0;         // bytes at the front of buffer_ that are whole, shaped frames
    bool sourceQuiet_ = false;  // the last read found nothing
    bool quiet_ = true;         // the stream is at silence (faded out, or never began)
    int fadeInLeft_ = FifoFeed::kFadeFrames;
    int16_t last_[FifoFeed::kChannels] = {};
    Clock::time_point soundAt_;  // the engine's last sound, or the reader's coming
    Clock::time_point dropStart_;
    qint64 dropped_ = 0;
};

}  // namespace

std::unique_ptr<FifoFeed> FifoFeed::Create(const Options& options, QString* error) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        if (error)
            *error = QStringLiteral("cannot make a pipe: ") + ErrorText(errno);
        return nullptr;
    }
    const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        if (error)
            *error = QStringLiteral("cannot make an eventfd: ") + ErrorText(errno);
        ::close(ends[0]);
        ::close(ends[1]);
        return nullptr;
    }
    ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
    ::fcntl(ends[1], F_SETPIPE_SZ, kEnginePipeBytes);
    return std::unique_ptr<FifoFeed>(new FifoFeed(options, ends[0], ends[1], wake));
}

FifoFeed::FifoFeed(const Options& options, int sourceFd, int engineFd, int wakeFd)
    : fifoPath_(options.fifoPath),
      enginePath_(QStringLiteral("/proc/self/fd/%1").arg(engineFd)),
      options_(options),
      sourceFd_(sourceFd),
      engineFd_(engineFd),
      wakeFd_(wakeFd) {
    thread_ = std::thread([this] {
        Pump pump(QFile::encodeName(fifoPath_), options_, sourceFd_, wakeFd_, stop_, releasing_,
                  [this](bool present, const QString& reason) {
                      QMetaObject::invokeMethod(
                          this, [this, present, reason] { Report(present, reason); },
                          Qt::QueuedConnection);
                  });
        pump.Run();
    });
}

FifoFeed::~FifoFeed() {
    stop_ = true;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
    thread_.join();
    ::close(sourceFd_);
    ::close(engineFd_);
    ::close(wakeFd_);
}

void FifoFeed::releaseEngine() {
    releasing_ = true;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

void FifoFeed::Report(bool present, const QString& reason) {
    if (looked_ && present == readerPresent_ && reason == noReaderReason_)
        return;
    looked_ = true;
    readerPresent_ = present;
    noReaderReason_ = reason;
    emit readerChanged(present, reason);
}

}  // namespace vinylo::platform
