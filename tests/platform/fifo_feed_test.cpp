// The feed between the engine's pipe and a real FIFO, with the test as the
// engine (writing PCM into the feed's path) and as the FIFO's reader.
#include "platform/fifo_feed.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fifo_reader.h"

namespace vinylo::platform {
namespace {

using namespace std::chrono_literals;

constexpr int kDeadlineMs = 20000;
constexpr int kFrame = FifoFeed::kFrameBytes;

bool WaitFor(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, kDeadlineMs);
}

// `frames` frames whose left sample is `value` and right one twice that: a
// stream read out of step by a sample shows at once.
std::string Frames(int frames, int16_t value) {
    std::string bytes;
    bytes.reserve(static_cast<size_t>(frames) * kFrame);
    for (int i = 0; i < frames; ++i) {
        for (const int16_t sample : {value, static_cast<int16_t>(2 * value)}) {
            const auto u = static_cast<uint16_t>(sample);
            bytes.push_back(static_cast<char>(u & 0xff));
            bytes.push_back(static_cast<char>(u >> 8));
        }
    }
    return bytes;
}

struct Frame {
    int left;
    int right;
};

std::vector<Frame> FramesOf(const QByteArray& bytes) {
    std::vector<Frame> frames;
    for (qsizetype at = 0; at + kFrame <= bytes.size(); at += kFrame) {
        auto sample = [&](qsizetype i) {
            return static_cast<int16_t>(
                static_cast<uint16_t>(static_cast<unsigned char>(bytes[i]) |
                                      (static_cast<unsigned char>(bytes[i + 1]) << 8)));
        };
        frames.push_back({sample(at), sample(at + 2)});
    }
    return frames;
}

// The engine's side: opens the feed's path as libmpv's pcm output does, once
// per song, and writes with blocking writes.
class Engine {
public:
    explicit Engine(const QString& path) : path_(path.toStdString()) {}

    // One song: open, write the pieces, close.
    void Song(const std::vector<std::string>& pieces) {
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        for (const std::string& piece : pieces) {
            size_t done = 0;
            while (done < piece.size()) {
                const ssize_t n = ::write(fd, piece.data() + done, piece.size() - done);
                ASSERT_GT(n, 0);
                done += static_cast<size_t>(n);
            }
        }
        ::close(fd);
    }

    // The same on a thread, so the test's event loop runs meanwhile.
    void SongInBackground(std::vector<std::string> pieces) {
        done_ = false;
        thread_ = std::thread([this, pieces = std::move(pieces)] {
            Song(pieces);
            done_ = true;
        });
    }
    bool done() const { return done_; }
    void Join() {
        if (thread_.joinable())
            thread_.join();
    }
    ~Engine() { Join(); }

private:
    std::string path_;
    std::thread thread_;
    std::atomic<bool> done_{false};
};

class FifoFeedTest : public ::testing::Test {
protected:
    std::unique_ptr<FifoFeed> Make(const QString& path) {
        FifoFeed::Options options;
        options.fifoPath = path;
        options.lookHold = 50ms;
        options.lookInterval = 100ms;
        QString error;
        auto feed = FifoFeed::Create(options, &error);
        EXPECT_TRUE(feed) << error.toStdString();
        return feed;
    }

    QString Path(const char* name) const { return dir_.filePath(QLatin1String(name)); }

    QTemporaryDir dir_;
};

TEST_F(FifoFeedTest, SongsReachTheReaderAsOneUnbrokenStreamThatFadesAtItsEdges) {
    const QString fifo = Path("snapfifo");
    ASSERT_EQ(::mkfifo(fifo.toUtf8().constData(), 0600), 0);
    testing::FifoReader reader(fifo.toStdString());
    ASSERT_TRUE(reader.isOpen());
    auto feed = Make(fifo);
    QSignalSpy changes(feed.get(), &FifoFeed::readerChanged);
    ASSERT_TRUE(WaitFor([&] { return changes.size() == 1; })) << "the first look is told";
    EXPECT_TRUE(changes[0][0].toBool());
    Engine engine(feed->enginePath());

    // Song one in whole frames; song two in pieces that split frames. Each
    // fades in and out, and silence goes on between and after them.
    constexpr int kOne = 4800;
    constexpr int kTwo = 2400;
    const size_t fade = FifoFeed::kFadeFrames;
    const size_t silence = FifoFeed::kSampleRate / 10;
    // The first frame at or after `from` that `sound` picks, or the end.
    auto find = [&](size_t from, auto sound) {
        const std::vector<Frame> frames = FramesOf(reader.Received());
        size_t at = from;
        while (at < frames.size() && !sound(frames[at]))
            ++at;
        return std::pair{at, frames.size()};
    };
    auto positive = [](const Frame& frame) { return frame.left > 0; };
    auto negative = [](const Frame& frame) { return frame.left < 0; };
    engine.Song({Frames(kOne, 1000)});
    ASSERT_TRUE(WaitFor([&] {
        const auto [first, received] = find(0, positive);
        return first < received && received >= first + kOne + fade + silence;
    }));
    const std::string two = Frames(kTwo, -3000);
    engine.Song({two.substr(0, 1), two.substr(1, 4097), two.substr(4098)});
    ASSERT_TRUE(WaitFor([&] {
        const auto [first, received] = find(0, negative);
        return first < received && received >= first + kTwo + fade + silence;
    }));

    EXPECT_FALSE(reader.SawEndAfterData()) << "the reader never sees an end between songs";
    EXPECT_EQ(changes.size(), 1) << "a reader was there all along";
    EXPECT_TRUE(feed->readerPresent());

    const std::vector<Frame> frames = FramesOf(reader.Received());
    ASSERT_EQ(frames.size() * kFrame, static_cast<size_t>(reader.ReceivedSize()));
    for (size_t i = 0; i < frames.size(); ++i) {
        // (Within one step of rounding in a fade.)
        ASSERT_LE(std::abs(frames[i].right - 2 * frames[i].left), 1)
            << "frame " << i << " is out of step";
    }
    auto silent = [&](size_t from, size_t to) {
        return std::all_of(frames.begin() + static_cast<std::ptrdiff_t>(from),
                           frames.begin() + static_cast<std::ptrdiff_t>(to),
                           [](const Frame& frame) { return frame.left == 0; });
    };
    // Song one fades in from silence, plays, fades out while nothing comes.
    const size_t one = find(0, positive).first;
    EXPECT_TRUE(silent(0, one));
    EXPECT_LT(frames[one].left, 1000 / 20);
    EXPECT_LT(frames[one + fade / 2].left, 1000);
    EXPECT_GT(frames[one + fade / 2].left, 1000 / 4);
    EXPECT_EQ(frames[one + fade].left, 1000);
    EXPECT_EQ(frames[one + kOne - 1].left, 1000);
    EXPECT_GT(frames[one + kOne + fade / 2].left, 1000 / 4);
    EXPECT_LT(frames[one + kOne + fade / 2].left, 1000);
    EXPECT_LT(frames[one + kOne + fade - 1].left, 1000 / 20);
    // Silence, then song two fades in, plays whole, fades out; silence again.
    const size_t second = find(0, negative).first;
    EXPECT_TRUE(silent(one + kOne + fade, second));
    EXPECT_GT(frames[second].left, -3000 / 20);
    EXPECT_EQ(frames[second + fade].left, -3000);
    EXPECT_EQ(frames[second + kTwo - 1].left, -3000);
    EXPECT_TRUE(silent(second + kTwo + fade, frames.size()));
}

TEST_F(FifoFeedTest, WithoutAReaderTheSoundGoesAtItsPaceAndAReaderIsFoundLater) {
    const QString fifo = Path("made-by-the-feed");
    auto feed = Make(fifo);
    QSignalSpy changes(feed.get(), &FifoFeed::readerChanged);
    ASSERT_TRUE(WaitFor([&] { return !changes.isEmpty(); }));
    EXPECT_FALSE(feed->readerPresent());
    EXPECT_EQ(feed->noReaderReason(), QStringLiteral("nobody reads it"));
    struct stat info {};
    ASSERT_EQ(::stat(fifo.toUtf8().constData(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "a missing FIFO is made";

    // Half a second of sound: taken at the pace it plays, never held up.
    Engine engine(feed->enginePath());
    QElapsedTimer clock;
    clock.start();
    engine.SongInBackground({Frames(FifoFeed::kSampleRate / 2, 500)});
    ASSERT_TRUE(WaitFor([&] { return engine.done(); }));
    // All but what our two buffers hold (32 KiB, 170 ms) went at 48000 frames a second.
    EXPECT_GE(clock.elapsed(), 250);
    EXPECT_EQ(changes.size(), 1) << "no reader is said once, not at every look";

    // A reader comes: the next look finds it, and the next song reaches it.
    testing::FifoReader reader(fifo.toStdString());
    ASSERT_TRUE(WaitFor([&] { return feed->readerPresent(); }));
    ASSERT_EQ(changes.size(), 2);
    EXPECT_TRUE(changes[1][0].toBool());
    engine.Join();
    engine.SongInBackground({Frames(2400, 700)});
    ASSERT_TRUE(WaitFor([&] { return reader.ReceivedSize() >= 2400 * kFrame; }));

    // It goes: said at once, and songs go on at their pace.
    reader.Close();
    ASSERT_TRUE(WaitFor([&] { return !feed->readerPresent(); }));
    engine.Join();
    engine.SongInBackground({Frames(FifoFeed::kSampleRate / 4, 300)});
    ASSERT_TRUE(WaitFor([&] { return engine.done(); }));
    EXPECT_EQ(changes.size(), 3);
}

TEST_F(FifoFeedTest, APathThatIsNoFifoIsNeverWritten) {
    const QString file = Path("regular-file");
    {
        QFile regular(file);
        ASSERT_TRUE(regular.open(QIODevice::WriteOnly));
    }
    auto feed = Make(file);
    QSignalSpy changes(feed.get(), &FifoFeed::readerChanged);
    ASSERT_TRUE(WaitFor([&] { return !changes.isEmpty(); }));
    EXPECT_EQ(feed->noReaderReason(), QStringLiteral("it is not a FIFO"));

    Engine engine(feed->enginePath());
    engine.SongInBackground({Frames(FifoFeed::kSampleRate / 4, 500)});
    ASSERT_TRUE(WaitFor([&] { return engine.done(); })) << "the songs go on";
    EXPECT_EQ(QFileInfo(file).size(), 0);
    EXPECT_EQ(changes.size(), 1) << "said once, not at every look";
}

}  // namespace
}  // namespace vinylo::platform
