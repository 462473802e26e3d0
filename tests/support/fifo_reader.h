#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QByteArray>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace vinylo::testing {

// The reading side of a FIFO, as snapserver holds it: opened without
// blocking, read on a thread of its own at the pace sound plays (or as fast
// as anything comes). It notes an end of file that comes after the first byte
// (before that, no writer is there yet).
class FifoReader {
public:
    // 0 bytes a second: as fast as anything comes.
    explicit FifoReader(const std::string& path, int bytesPerSecond = 48000 * 4)
        : bytesPerSecond_(bytesPerSecond) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        thread_ = std::thread([this] { Run(); });
    }
    ~FifoReader() { Close(); }
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;

    bool isOpen() const { return fd_ >= 0; }

    // Stops reading and closes the FIFO (the writer loses its reader).
    void Close() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    QByteArray Received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }
    qsizetype ReceivedSize() const {
        std::lock_guard lock(mutex_);
        return received_.size();
    }
    bool SawEndAfterData() const { return endAfterData_; }

private:
    void Run() {
        using Clock = std::chrono::steady_clock;
        char chunk[65536];
        const Clock::time_point start = Clock::now();
        long long taken = 0;
        while (!stop_ && fd_ >= 0) {
            pollfd wait{fd_, POLLIN, 0};
            ::poll(&wait, 1, 20);
            size_t want = sizeof chunk;
            if (bytesPerSecond_ > 0) {
                // Like snapserver: what has played since the start, 20 ms at a time.
                const auto elapsed =
                    std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
                const long long due = elapsed.count() * bytesPerSecond_ / 1000000 - taken;
                if (due < 3840) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                    continue;
                }
                want = std::min<size_t>(want, static_cast<size_t>(due));
            }
            const ssize_t n = ::read(fd_, chunk, want);
            // Paced, its time goes on whether sound was there or not (it
            // plays silence then).
            taken += bytesPerSecond_ > 0 ? static_cast<long long>(want) : 0;
            if (n > 0) {
                std::lock_guard lock(mutex_);
                received_.append(chunk, n);
            } else if (n == 0) {
                if (ReceivedSize() > 0)
                    endAfterData_ = true;
                // No writer: poll says so at once; do not spin.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
    }

    const int bytesPerSecond_;
    int fd_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> endAfterData_{false};
    mutable std::mutex mutex_;
    QByteArray received_;
};

}  // namespace vinylo::testing
