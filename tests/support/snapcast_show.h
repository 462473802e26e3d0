#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vinylo::jukebox {
class ChildProgram;
}

namespace vinylo::testing {

// A TCP port on 127.0.0.1 that was free a moment ago.
quint16 FreeTcpPort();

// Times on the system clock (CLOCK_REALTIME), as WireClient stamps arrivals.
using WallTime = std::chrono::nanoseconds;
WallTime WallNow();

// A stretch of one tone in 16-bit stereo PCM at 48 kHz: its first and last
// loud frame, its pitch, and how many frames of it sounded (fewer than
// last - first + 1 when it broke off and went on).
struct Tone {
    size_t first = 0;
    size_t last = 0;
    double frequencyHz = 0;
    size_t heardFrames = 0;
    double heardSeconds() const { return static_cast<double>(heardFrames) / 48000.0; }
};

// The tones in `pcm` (left channel), in order: stretches of sound split
// where it stops for 2 ms or more, or where its pitch changes (a song that
// follows another without a gap).
std::vector<Tone> TonesIn(const QByteArray& pcm);

// The songs among `tones`: next tones of one pitch (a song with a dropout
// in it) taken together.
std::vector<Tone> SongsIn(const std::vector<Tone>& tones);

// snapserver on free ports with a configuration of its own, reading a FIFO
// in a folder of its own, and snapclients on this machine writing what they
// play into files (their "file" player). A thread watches the files, so
// each frame a client wrote can be given the moment it was meant to sound.
class SnapcastRig {
public:
    static constexpr int kBufferMs = 1000;  // snapserver's buffer: the time from FIFO to sound

    SnapcastRig();
    ~SnapcastRig();
    SnapcastRig(const SnapcastRig&) = delete;
    SnapcastRig& operator=(const SnapcastRig&) = delete;

    // snapserver and `clients` snapclients, all connected; false with the
    // reason in `error`.
    bool Start(int clients, QString* error);

    const QString& fifoPath() const { return fifo_; }
    quint16 controlPort() const { return controlPort_; }
    int clientCount() const { return static_cast<int>(files_.size()); }

    // What client `i` has played so far.
    QByteArray Played(int client) const;
    // How often snapserver's stream started again because it read late (a
    // loaded machine): each may cost a moment of sound, the same for all.
    int Resyncs() const;
    // When frame `frame` of client `i`'s file was meant to sound; unset when
    // no write near it was seen.
    std::optional<WallTime> SoundTime(int client, size_t frame) const;

private:
    struct Write {
        WallTime at;
        qint64 size;
    };
    void Watch();
    bool WaitForClients(int clients, QString* error);

    QTemporaryDir dir_;
    QString fifo_;
    quint16 streamPort_ = 0;
    quint16 controlPort_ = 0;
    std::unique_ptr<jukebox::ChildProgram> server_;
    std::vector<std::unique_ptr<jukebox::ChildProgram>> clients_;
    std::vector<QString> files_;
    int inotify_ = -1;
    int stopFd_ = -1;
    std::thread watcher_;
    mutable std::mutex mutex_;
    std::vector<std::vector<Write>> writes_;  // per client, in order
};

// The show of the music through Snapcast on one machine: the real server
// (`serverBinary`, a child process) gets two short songs requested by a
// loopback client, song one a 440 Hz tone and song two an 880 Hz tone, each
// 1.5 s, from a loopback song server, and plays them into snapserver's FIFO;
// snapclients write what they play into files. With `direct` the server plays
// them on libmpv's null output instead (what the direct output does, for
// comparison), and there are no snapclients.
class SnapcastShow {
public:
    struct Options {
        QString serverBinary;
        int clients = 2;
        bool direct = false;
    };

    // One song as it was heard. Times in milliseconds.
    struct Song {
        double nowPlayingToEngineMs = 0;  // NowPlaying at the client to the engine playing
        double nowPlayingToSoundMs = 0;   // NowPlaying at the client to its sound at client 0
        double offsetMs = 0;              // the largest onset difference from client 0
    };

    struct Figures {
        Song one;
        Song two;
        // Song one's last sound to song two's first, at client 0 (in the
        // engine's log with `direct`: song one's end to song two playing).
        double gapMs = 0;
        std::vector<std::vector<Tone>> songs;  // per client
        // Breaks inside the songs, the most any client heard: snapserver's
        // stream falls silent for a moment when it reads late (a loaded machine).
        int dropouts = 0;
        int resyncs = 0;  // SnapcastRig::Resyncs()
    };

    explicit SnapcastShow(Options options);
    ~SnapcastShow();

    // Runs the show; false with the reason in `error`.
    bool Run(Figures* figures, QString* error);

private:
    Options options_;
};

}  // namespace vinylo::testing
