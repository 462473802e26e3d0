/*
 * Measures playback through Snapcast. SnapcastRig writes a snapserver configuration into a
 * temporary folder, starts snapserver and snapclients whose file players write into one file per
 * client, and runs a watcher thread that records the time and size of each growth of those files
 * under a mutex. SnapcastShow::Run starts the real server on the rig's FIFO and control port, has
 * a WireClient request two tone songs from a loopback song server, and stamps each server log line
 * as it arrives. Once every client file holds both songs, TonesIn and SongsIn find where each song
 * starts, and SoundTime turns that frame into the wall time it was meant to sound. Start must come
 * before Played, SoundTime or Resyncs, since they use the files, writes and child programs it sets
 * up.
 */
#include "tests/support/snapcast_show.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>

#include "platform/snapcast_monitor.h"
#include "protocol/client_messages.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/sine_wav.h"
#include "tests/support/wire_client.h"
#include "tools/jukebox/child_program.h"

namespace vinylo::testing {
namespace {

using namespace std::chrono_literals;

// 16-bit stereo: two channels of two bytes each make one 4-byte frame.
constexpr int kRate = 48000;
constexpr int kFrameBytes = 4;
// snapclient's file player writes 50 ms at a time, each write meant to sound
// 10 ms after it is made.
constexpr qint64 kWriteFrames = kRate / 20;
// kWriteFrames is 48000 / 20 = 2400 frames (9600 bytes), which last exactly kWriteInterval;
// SoundTime relies on this to turn a write's index into a time.
constexpr WallTime kWriteInterval = 50ms;
constexpr WallTime kWriteLead = 10ms;
// The default bound for WaitFor; each wait in this file gets the full 30 s.
constexpr int kDeadlineMs = 30000;

// The tone over [first, last].
Tone MakeTone(const std::vector<int>& samples, size_t first, size_t last) {
    // heardFrames starts as the whole span, e.g. [100, 199] gives 100; only SongsIn's merging can
    // later make it smaller than last - first + 1.
    return {first, last, ToneFrequency(samples, first, last, kRate), last - first + 1};
}

// Takes a copy so nth_element may reorder it; with an even count it returns the upper middle
// value, e.g. {3, 5, 7, 9} gives 7. Called only with kSide values, never empty.
double Median(std::vector<size_t> values) {
    std::nth_element(values.begin(),
                     values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return static_cast<double>(values[values.size() / 2]);
}

// Nanoseconds to fractional milliseconds, e.g. 1500000 ns gives 1.5.
double Ms(WallTime time) {
    return std::chrono::duration<double, std::milli>(time).count();
}

// qWaitFor keeps the Qt event loop running while it polls, so ChildProgram::lineRead and socket
// data keep arriving during the wait.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = kDeadlineMs) {
    return QTest::qWaitFor(condition, timeoutMs);
}

// The environment for our children: nothing goes through a proxy.
QProcessEnvironment ChildEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        environment.remove(QLatin1String(name));
    }
    // Together with removing the proxy variables, no_proxy=* exempts every host, so loopback
    // connections go direct.
    environment.insert(QStringLiteral("no_proxy"), QStringLiteral("*"));
    return environment;
}

}  // namespace

// Listening on port 0 lets the system pick a port; the probe closes when it goes out of scope,
// freeing the port. Returns 0 when listening fails.
quint16 FreeTcpPort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        return 0;
    return probe.serverPort();
}

WallTime WallNow() {
    return std::chrono::duration_cast<WallTime>(
        std::chrono::system_clock::now().time_since_epoch());
}

// Two passes. The first groups loud samples (|s| >= 2000) into stretches; the second splits each
// stretch where its half-period length jumps, so two songs played back to back without silence
// still give two tones.
std::vector<Tone> TonesIn(const QByteArray& pcm) {
    constexpr int kLoud = 2000;
    constexpr size_t kQuiet = kRate / 500;  // 2 ms
    constexpr size_t kSide = 8;             // half periods compared on each side
    const std::vector<int> samples = LeftSamples(pcm);
    std::vector<std::pair<size_t, size_t>> stretches;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) < kLoud)
            continue;
        // A loud sample more than kQuiet (96) samples after the last loud one starts a new
        // stretch, e.g. loud up to 999 then at 1100: 1100 - 999 = 101 > 96.
        if (stretches.empty() || i - stretches.back().second > kQuiet)
            stretches.emplace_back(i, i);
        stretches.back().second = i;
    }
    std::vector<Tone> tones;
    for (const auto& [first, last] : stretches) {
        // Where the half periods on one side of a crossing are a third longer
        // or shorter than on the other, the pitch changed.
        std::vector<size_t> crossings;
        // Sign changes of the left channel; the distance between neighbours is a half period,
        // about 54.5 samples at 440 Hz and 27.3 at 880 Hz, so going from one song to the other
        // gives a ratio near 0.5.
        for (size_t i = first + 1; i <= last; ++i) {
            if ((samples[i - 1] < 0) != (samples[i] < 0))
                crossings.push_back(i);
        }
        size_t start = first;
        // Needs kSide half periods before and after crossing k, so k runs from 8 while k + 8 stays
        // below the crossing count; a stretch with fewer than 17 crossings is never split.
        for (size_t k = kSide; k + kSide < crossings.size(); ++k) {
            std::vector<size_t> before, after;
            for (size_t j = k - kSide; j < k; ++j)
                before.push_back(crossings[j + 1] - crossings[j]);
            for (size_t j = k; j < k + kSide; ++j)
                after.push_back(crossings[j + 1] - crossings[j]);
            const double ratio = Median(after) / Median(before);
            // crossings[k] > start keeps a tone from being empty; after a split, k skips kSide
            // crossings so the windows that still straddle the same change do not split it again.
            if ((ratio > 1.33 || ratio < 0.75) && crossings[k] > start) {
                // The earlier tone ends one frame before the crossing where the new pitch begins.
                tones.push_back(MakeTone(samples, start, crossings[k] - 1));
                start = crossings[k];
                k += kSide;
            }
        }
        // Whatever remains of the stretch after its last split, or the whole stretch when there
        // was none.
        tones.push_back(MakeTone(samples, start, last));
    }
    return tones;
}

// Neighbouring tones within 10% of each other's pitch are one song: 440 and 445 Hz (ratio 1.011)
// merge, 440 and 880 Hz do not. The merged pitch is weighted by heardFrames, last moves on while
// heardFrames adds only sounding frames, so a dropout leaves heardFrames below last - first + 1.
std::vector<Tone> SongsIn(const std::vector<Tone>& tones) {
    std::vector<Tone> songs;
    for (const Tone& tone : tones) {
        if (!songs.empty() && std::abs(tone.frequencyHz / songs.back().frequencyHz - 1) < 0.1) {
            Tone& song = songs.back();
            song.frequencyHz = (song.frequencyHz * static_cast<double>(song.heardFrames) +
                                tone.frequencyHz * static_cast<double>(tone.heardFrames)) /
                               static_cast<double>(song.heardFrames + tone.heardFrames);
            song.last = tone.last;
            song.heardFrames += tone.heardFrames;
        } else {
            songs.push_back(tone);
        }
    }
    return songs;
}

SnapcastRig::SnapcastRig() = default;

// The child programs go first, then the eventfd write wakes Watch's poll; the thread is joined
// before the descriptors it polls are closed.
SnapcastRig::~SnapcastRig() {
    clients_.clear();
    server_.reset();
    if (watcher_.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(stopFd_, &one, sizeof one);
        watcher_.join();
    }
    if (inotify_ >= 0)
        ::close(inotify_);
    if (stopFd_ >= 0)
        ::close(stopFd_);
}

bool SnapcastRig::Start(int clients, QString* error) {
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // Steps in order: configuration, a watch on the folder, the watcher thread, snapserver, a wait
    // for its control port, the snapclients, and a wait until all play.
    if (!dir_.isValid())
        return fail(QStringLiteral("no temporary folder"));
    fifo_ = dir_.filePath(QStringLiteral("snapfifo"));
    streamPort_ = FreeTcpPort();
    controlPort_ = FreeTcpPort();
    const QString config = dir_.filePath(QStringLiteral("snapserver.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot write ") + config);
    // HTTP is off, control and stream ports are bound to loopback on the probed ports, the pipe
    // source reads the FIFO, and logging goes to stderr at info so Resyncs can find its lines
    // there.
    file.write(QStringLiteral("[server]\ndatadir = %1\n"
                              "[http]\nenabled = false\n"
                              "[tcp]\nbind_to_address = 127.0.0.1\nport = %2\n"
                              "[stream]\nbind_to_address = 127.0.0.1\nport = %3\n"
                              "source = pipe://%4?name=Vinylo&mode=create\nbuffer = %5\n"
                              "[logging]\nsink = stderr\nfilter = *:info\n")
                   .arg(dir_.filePath(QStringLiteral("data")))
                   .arg(controlPort_)
                   .arg(streamPort_)
                   .arg(fifo_)
                   .arg(kBufferMs)
                   .toUtf8());
    file.close();

    // The watch is on the folder with IN_MODIFY, so each event's name tells which client file
    // grew; it is in place before any client starts, so its first writes are seen.
    inotify_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (inotify_ < 0 || stopFd_ < 0 ||
        ::inotify_add_watch(inotify_, QFile::encodeName(dir_.path()).constData(), IN_MODIFY) < 0)
        return fail(QStringLiteral("cannot watch ") + dir_.path());
    // files_ and writes_ get their sizes before the thread starts: Watch reads files_ without the
    // lock, so neither may change size afterwards.
    for (int i = 0; i < clients; ++i)
        files_.push_back(dir_.filePath(QStringLiteral("client%1.pcm").arg(i)));
    writes_.resize(files_.size());
    watcher_ = std::thread([this] { Watch(); });

    server_ = std::make_unique<jukebox::ChildProgram>(QStringLiteral("snapserver"));
    server_->Start(QStringLiteral("snapserver"), {QStringLiteral("-c"), config},
                   ChildEnvironment());
    // Ready once its control port answers.
    const bool up = WaitFor([&] {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, controlPort_);
        return probe.waitForConnected(200) || !server_->running();
    });
    if (!up || !server_->running())
        return fail(QStringLiteral("snapserver did not start: ") +
                    server_->lines().join(QLatin1Char('\n')));
    // Each client gets its own instance number and host ID so several can run on one machine, and
    // a file player writing to its own file.
    for (int i = 0; i < clients; ++i) {
        auto client =
            std::make_unique<jukebox::ChildProgram>(QStringLiteral("snapclient%1").arg(i));
        client->Start(
            QStringLiteral("snapclient"),
            {QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
             QString::number(streamPort_), QStringLiteral("--instance"), QString::number(i + 1),
             QStringLiteral("--hostID"), QStringLiteral("vinylo-show-%1").arg(i),
             QStringLiteral("--player"),
             QStringLiteral("file:filename=") + files_[static_cast<size_t>(i)],
             QStringLiteral("--logsink"), QStringLiteral("stderr"), QStringLiteral("--logfilter"),
             QStringLiteral("*:notice")},
            ChildEnvironment());
        clients_.push_back(std::move(client));
    }
    return WaitForClients(clients, error);
}

bool SnapcastRig::WaitForClients(int clients, QString* error) {
    // The production SnapcastMonitor, polling the control port every 200 ms, counts listeners;
    // readiness also needs more than two recorded writes per file, so every player is already
    // writing.
    platform::SnapcastMonitor monitor(
        {.fifoPath = fifo_, .controlPort = controlPort_, .refreshMs = 200, .retryMs = 200});
    monitor.start();
    // Connected, and each has begun to play (silence) into its file.
    const bool ready = WaitFor([&] {
        if (monitor.listeners() != clients)
            return false;
        std::lock_guard lock(mutex_);
        return std::all_of(writes_.begin(), writes_.end(),
                           [](const auto& writes) { return writes.size() > 2; });
    });
    if (!ready && error) {
        *error = QStringLiteral("the snapclients did not connect (%1 of %2)")
                     .arg(monitor.listeners())
                     .arg(clients);
    }
    return ready;
}

void SnapcastRig::Watch() {
    // Aligned so the casts to inotify_event below are valid.
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        pollfd fds[2] = {{inotify_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        // EINTR just polls again; any other poll error ends the thread.
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        if (fds[1].revents != 0)
            return;
        // The time is taken right after poll wakes, before reading, so it is as close as this
        // thread can get to when the write happened.
        const WallTime now = WallNow();
        const ssize_t n = ::read(inotify_, buffer, sizeof buffer);
        // The descriptor is non-blocking, so a read with nothing ready returns -1 and the loop
        // polls again.
        if (n <= 0)
            continue;
        std::vector<bool> touched(files_.size(), false);
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Events without a name (len 0) compare as an empty name and touch no file.
            const QString name = QFile::decodeName(event->len > 0 ? event->name : "");
            for (size_t i = 0; i < files_.size(); ++i) {
                if (QFileInfo(files_[i]).fileName() == name)
                    touched[i] = true;
            }
            // Each event takes its fixed header plus len bytes of name.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
        // Several writes in one batch give one record per file: the batch's time with the file's
        // current size.
        for (size_t i = 0; i < files_.size(); ++i) {
            struct stat info {};
            if (!touched[i] || ::stat(QFile::encodeName(files_[i]).constData(), &info) != 0)
                continue;
            std::lock_guard lock(mutex_);
            writes_[i].push_back({now, static_cast<qint64>(info.st_size)});
        }
    }
}

// Counts snapserver's captured output lines that contain onResync.
int SnapcastRig::Resyncs() const {
    int count = 0;
    for (const QString& line : server_->lines()) {
        if (line.contains(QLatin1String("onResync")))
            ++count;
    }
    return count;
}

// Reads the whole file each time; empty when it cannot be opened, e.g. before the client has
// created it.
QByteArray SnapcastRig::Played(int client) const {
    QFile file(files_.at(static_cast<size_t>(client)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Example: frame 12000 lies in block 5; a write leaving 57600 bytes (6 × 9600) is j = 5, seen at
// t, giving start t − 250 ms, and the result is start + 10 ms + 250 ms.
std::optional<WallTime> SnapcastRig::SoundTime(int client, size_t frame) const {
    // Write j was made at start + j * 50 ms; each was seen a little after it
    // was made, so the earliest start the writes give is the best. Only the
    // frame's own write and those after it count: a player held up for longer
    // than a write starts its beat again later (a loaded machine), so the
    // writes before such a hold keep an earlier start that no longer holds.
    const auto block = static_cast<qint64>(frame) / kWriteFrames;
    std::optional<WallTime> start;
    std::lock_guard lock(mutex_);
    for (const Write& write : writes_.at(static_cast<size_t>(client))) {
        // Sizes that are zero or not a whole number of 9600-byte writes cannot be mapped to an
        // index and are skipped.
        if (write.size == 0 || write.size % (kWriteFrames * kFrameBytes) != 0)
            continue;
        const qint64 j = write.size / (kWriteFrames * kFrameBytes) - 1;
        // Writes from the frame's own block up to 40 blocks (2 s) later count.
        if (j < block || j > block + 40)
            continue;
        const WallTime candidate = write.at - j * kWriteInterval;
        if (!start || candidate < *start)
            start = candidate;
    }
    if (!start)
        return std::nullopt;
    // frame × 10^9 / 48000 in nanoseconds, e.g. 12000 gives 250000000.
    return *start + kWriteLead + WallTime(static_cast<qint64>(frame) * 1000000000LL / kRate);
}

SnapcastShow::SnapcastShow(Options options) : options_(std::move(options)) {}

SnapcastShow::~SnapcastShow() = default;

// Starts the rig unless direct, starts the server, requests both songs, waits until song two
// stops, then derives figures from log times, NowPlaying arrivals and, with Snapcast, the client
// files.
bool SnapcastShow::Run(Figures* figures, QString* error) {
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // 440 and 880 Hz differ by a factor of two, well past TonesIn's split ratio and SongsIn's 10%
    // merge bound.
    const std::map<std::string, std::string> songs{{"/one.wav", SineWav(1500ms, 440, kRate)},
                                                   {"/two.wav", SineWav(1500ms, 880, kRate)}};
    LoopbackHttpServer songServer(
        [&songs](const HttpRequest& request) { return ServeSong(request, songs); });
    const QString one = QString::fromStdString(songServer.Url("/one.wav"));
    const QString two = QString::fromStdString(songServer.Url("/two.wav"));

    SnapcastRig rig;
    QStringList arguments{QStringLiteral("--headless"), QStringLiteral("--port"),
                          QStringLiteral("0"), QStringLiteral("--web-port"), QStringLiteral("0")};
    if (options_.direct) {
        arguments << QStringLiteral("--audio-output") << QStringLiteral("null");
    } else {
        QString why;
        if (!rig.Start(options_.clients, &why))
            return fail(why);
        arguments << QStringLiteral("--snapcast") << rig.fifoPath()
                  << QStringLiteral("--snapcast-control") << QString::number(rig.controlPort());
    }

    // The server, its log lines stamped as they come.
    jukebox::ChildProgram server(QStringLiteral("vinylo_server"));
    std::vector<std::pair<WallTime, QString>> log;
    // Log lines are stamped with WallNow, the clock WireClient stamps arrivals with, so
    // differences between the two are meaningful.
    QObject::connect(&server, &jukebox::ChildProgram::lineRead, &server,
                     [&log](const QString& line) { log.emplace_back(WallNow(), line); });
    // The time of the first line containing `text`, or none.
    auto logged = [&log](const QString& text) -> std::optional<WallTime> {
        for (const auto& [at, line] : log) {
            if (line.contains(text))
                return at;
        }
        return std::nullopt;
    };
    server.Start(options_.serverBinary, arguments, ChildEnvironment());
    if (!WaitFor([&] { return logged(QStringLiteral("listening on port")) || !server.running(); }))
        return fail(QStringLiteral("the server did not start"));
    // --port 0 lets the server choose; its port is read from this log line.
    const auto listening =
        server.FindLine(QRegularExpression(QStringLiteral("listening on port (\\d+)")));
    if (!listening)
        return fail(QStringLiteral("the server did not start: ") +
                    server.lines().join(QLatin1Char('\n')));
    if (!options_.direct &&
        !WaitFor([&] { return logged(QStringLiteral("snapserver reads")).has_value(); }))
        return fail(QStringLiteral("the server never reached snapserver"));

    WireClient guest(static_cast<uint16_t>(listening->captured(1).toUInt()));
    // The greeting ends with the guest's own UserPresent; the next message
    // may follow 50 ms after it, so NowPlaying is not held back.
    if (!WaitFor([&] { return guest.Received().find("|||2") != std::string::npos; }))
        return fail(QStringLiteral("the server did not greet"));
    QTest::qWait(100);
    auto request = [&guest](const char* title, const QString& url) {
        guest.Send(protocol::BuildSongRequest({.coverUrl = "",
                                               .nickname = "guest",
                                               .playUrl = url.toStdString(),
                                               .title = title,
                                               .singer = "tone"}));
    };
    request("one", one);
    // Song two is requested only once song one plays.
    if (!WaitFor([&] { return logged(QStringLiteral("now playing:")).has_value(); }))
        return fail(QStringLiteral("song one did not start"));
    request("two", two);
    if (!WaitFor([&] { return logged(QStringLiteral("player: stopped ") + two).has_value(); }))
        return fail(QStringLiteral("song two did not end: ") +
                    server.lines().join(QLatin1Char('\n')));

    // Blocks holding the "|||89" marker are counted as NowPlaying notices, one per song in request
    // order.
    std::vector<WallTime> nowPlaying;
    for (const WireClient::Block& block : guest.Blocks()) {
        if (block.bytes.find("|||89") != std::string::npos)
            nowPlaying.push_back(block.arrival);
    }
    if (nowPlaying.size() != 2)
        return fail(QStringLiteral("%1 NowPlaying notices, not 2").arg(nowPlaying.size()));
    const auto playing = [&](const QString& url) {
        return logged(QStringLiteral("player: playing ") + url);
    };
    if (!playing(one) || !playing(two))
        return fail(QStringLiteral("the engine did not play both songs"));
    figures->one.nowPlayingToEngineMs = Ms(*playing(one) - nowPlaying[0]);
    figures->two.nowPlayingToEngineMs = Ms(*playing(two) - nowPlaying[1]);
    // Without snapclients, the gap is taken from the engine's own log.
    if (options_.direct) {
        figures->gapMs = Ms(*playing(two) - *logged(QStringLiteral("player: stopped ") + one));
        return true;
    }

    // Every client has played both songs, and a moment after.
    const bool bothHeard = WaitFor([&] {
        for (int c = 0; c < rig.clientCount(); ++c) {
            const QByteArray played = rig.Played(c);
            const std::vector<Tone> heard = SongsIn(TonesIn(played));
            if (heard.size() < 2 ||
                static_cast<size_t>(played.size() / kFrameBytes) < heard.back().last + kRate / 5)
                return false;
        }
        return true;
    });
    // Filled before the bothHeard check, so a failed run still reports what each client heard.
    figures->songs.clear();
    figures->dropouts = 0;
    for (int c = 0; c < rig.clientCount(); ++c) {
        const std::vector<Tone> tones = TonesIn(rig.Played(c));
        figures->songs.push_back(SongsIn(tones));
        // Tones minus songs is the number of merges, i.e. breaks inside songs; e.g. three tones
        // merging into two songs is one dropout.
        figures->dropouts = std::max(figures->dropouts,
                                     static_cast<int>(tones.size() - figures->songs.back().size()));
    }
    if (!bothHeard)
        return fail(QStringLiteral("the snapclients did not play both songs"));
    // A song's first loud frame in a client's file, as the wall time it was meant to sound.
    const auto onset = [&](int client, size_t song) {
        return rig.SoundTime(client, figures->songs[static_cast<size_t>(client)][song].first);
    };
    for (size_t song = 0; song < 2; ++song) {
        Song& figure = song == 0 ? figures->one : figures->two;
        const auto first = onset(0, song);
        if (!first)
            return fail(QStringLiteral("no write seen near a song's start"));
        figure.nowPlayingToSoundMs = Ms(*first - nowPlaying[song]);
        figure.offsetMs = 0;
        // Keeps the signed difference of largest size, e.g. +3 ms and −5 ms give −5 ms.
        for (int c = 1; c < rig.clientCount(); ++c) {
            const auto other = onset(c, song);
            if (!other)
                return fail(QStringLiteral("no write seen near a song's start"));
            if (std::abs(Ms(*other - *first)) > std::abs(figure.offsetMs))
                figure.offsetMs = Ms(*other - *first);
        }
    }
    figures->resyncs = rig.Resyncs();
    const std::vector<Tone>& heard0 = figures->songs[0];
    // Frames strictly between song one's last loud frame and song two's first, e.g. 72000 and
    // 72480 give 479 frames, 9.98 ms.
    figures->gapMs = static_cast<double>(heard0[1].first - heard0[0].last - 1) * 1000.0 / kRate;
    return true;
}

}  // namespace vinylo::testing
