#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace vinylo::platform {

// Carries the media engine's sound, raw PCM (16-bit little-endian stereo at
// 48 kHz), into a FIFO that a sound server reads: Snapcast's snapserver, whose
// pipe source plays whatever arrives to every snapclient in sync.
//
// The engine does not write into the FIFO itself. It writes into a pipe of
// ours (enginePath()), which it opens and closes with every song, and a thread
// of ours carries that into the FIFO, which it holds open for as long as it
// lives. So the reader never sees the end of a file between songs (snapserver
// would drop the stream and open it again). While the engine is quiet (between
// songs, paused) a little silence goes in now and then, so snapserver's
// stream keeps playing and the next song starts in step, for half a minute;
// after that the stream may go idle. Sound that stops in the middle (a
// pause, a song cut short, a stalled download) fades out over a few
// milliseconds instead of breaking off with a click, and fades in when it
// comes back.
//
// Nothing ever waits for the reader. The FIFO is opened without blocking, and
// while nobody reads it the engine's sound is taken at the pace it would play
// and dropped, so songs go on with their real timing. A FIFO only takes a
// writer while a reader has it open, and snapserver opens it only while a
// writer exists; so to look for a reader the thread holds the FIFO open for
// reading and writing for a moment (which lets snapserver in), then for
// writing only: a reader is there when the FIFO still has one. It looks again
// every second while there is none; a missing FIFO is made.
class FifoFeed : public QObject {
    Q_OBJECT

public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kChannels = 2;
    static constexpr int kFrameBytes = 2 * kChannels;
    static constexpr int kBytesPerSecond = kSampleRate * kFrameBytes;
    // A fade out or in: 5 ms.
    static constexpr int kFadeFrames = kSampleRate / 200;

    struct Options {
        QString fifoPath;
        // How long the FIFO is held open for reading too while looking for a
        // reader (snapserver tries to open it every 100 ms).
        std::chrono::milliseconds lookHold{250};
        // Between looks while there is no reader.
        std::chrono::milliseconds lookInterval{1000};
    };

    // Null, with the reason in `error`, when the engine's pipe cannot be made.
    static std::unique_ptr<FifoFeed> Create(const Options& options, QString* error = nullptr);
    ~FifoFeed() override;

    const QString& fifoPath() const { return fifoPath_; }
    // Where the engine writes its sound: our pipe, as a path it can open.
    const QString& enginePath() const { return enginePath_; }
    // False once a look found no reader (or no usable FIFO), until one is
    // found; true before the first look.
    bool readerPresent() const { return readerPresent_; }
    // Why there is no reader, e.g. "nobody reads it"; empty while there is one.
    const QString& noReaderReason() const { return noReaderReason_; }

    // The engine is about to be shut down: from now on whatever it writes is
    // taken at once, so it never waits on us.
    void releaseEngine();

signals:
    // On the thread that made the feed: after the first look, then once per
    // change (and when the reason for having no reader changes).
    void readerChanged(bool present, const QString& reason);

private:
    FifoFeed(const Options& options, int sourceFd, int engineFd, int wakeFd);
    void Run();
    void Report(bool present, const QString& reason);

    QString fifoPath_;
    QString enginePath_;
    Options options_;
    int sourceFd_;  // the read end of the engine's pipe, non-blocking
    int engineFd_;  // its write end, held so the pipe never ends between songs
    int wakeFd_;    // an eventfd that ends the thread's wait
    std::atomic<bool> stop_{false};
    std::atomic<bool> releasing_{false};
    bool looked_ = false;
    bool readerPresent_ = true;
    QString noReaderReason_;
    std::thread thread_;
};

}  // namespace vinylo::platform
