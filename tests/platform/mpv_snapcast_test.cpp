// The real libmpv engine writing its sound through a FifoFeed into a FIFO,
// read as snapserver reads it, playing generated songs from loopback HTTP.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cstdint>
#include <map>
#include <vector>

#include "platform/fifo_feed.h"
#include "platform/mpv_player.h"
#include "tests/support/fifo_reader.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/sine_wav.h"

namespace vinylo::platform {
namespace {

using namespace std::chrono_literals;
using EndReason = Player::EndReason;

constexpr int kDeadlineMs = 20000;

bool WaitFor(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, kDeadlineMs);
}

using testing::LeftSamples;

// The stretches of sound (louder than `floor`), as [first, last] sample
// indices, split at silences of at least 10 ms.
std::vector<std::pair<size_t, size_t>> Sounds(const std::vector<int>& samples, int floor = 1000) {
    std::vector<std::pair<size_t, size_t>> sounds;
    const size_t split = FifoFeed::kSampleRate / 100;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) < floor)
            continue;
        if (sounds.empty() || i - sounds.back().second > split)
            sounds.emplace_back(i, i);
        sounds.back().second = i;
    }
    return sounds;
}

double Frequency(const std::vector<int>& samples, size_t first, size_t last) {
    return testing::ToneFrequency(samples, first, last, FifoFeed::kSampleRate);
}

class MpvSnapcastTest : public ::testing::Test {
protected:
    MpvSnapcastTest()
        : songs_([](const testing::HttpRequest& request) {
              static const std::map<std::string, std::string> songs{
                  {"/one.wav", testing::SineWav(1000ms, 440)},
                  {"/two.wav", testing::SineWav(600ms, 660)},
                  {"/long.wav", testing::SineWav(5000ms, 440)}};
              return testing::ServeSong(request, songs);
          }) {}

    void SetUp() override {
        ASSERT_EQ(::mkfifo(fifo_.toUtf8().constData(), 0600), 0);
        FifoFeed::Options options;
        options.fifoPath = fifo_;
        options.lookHold = 50ms;
        options.lookInterval = 100ms;
        feed_ = FifoFeed::Create(options);
        ASSERT_TRUE(feed_);
        MpvPlayerOptions playerOptions;
        playerOptions.pcmFeed = feed_.get();
        QString error;
        player_ = MpvPlayer::Create(playerOptions, &error);
        ASSERT_TRUE(player_) << error.toStdString();
    }

    QString Url(const char* path) const { return QString::fromStdString(songs_.Url(path)); }

    QTemporaryDir dir_;
    const QString fifo_ = dir_.filePath(QStringLiteral("snapfifo"));
    testing::LoopbackHttpServer songs_;
    std::unique_ptr<FifoFeed> feed_;  // outlives the player
    std::unique_ptr<MpvPlayer> player_;
};

TEST_F(MpvSnapcastTest, SongsFollowEachOtherInTheFifoWithoutEndingIt) {
    testing::FifoReader reader(fifo_.toStdString());
    ASSERT_TRUE(WaitFor([&] { return feed_->readerPresent(); }));
    QSignalSpy ends(player_.get(), &Player::ended);
    QObject::connect(player_.get(), &Player::ended, player_.get(),
                     [this](EndReason, const QString& url) {
                         if (url == Url("/one.wav"))
                             player_->play(Url("/two.wav"));
                     });
    player_->play(Url("/one.wav"));
    ASSERT_TRUE(WaitFor([&] { return ends.size() == 2; }));
    EXPECT_EQ(ends[0][0].value<EndReason>(), EndReason::Finished);
    EXPECT_EQ(ends[1][0].value<EndReason>(), EndReason::Finished);
    EXPECT_FALSE(player_->audioDeviceMissing());

    // Both songs whole, one after the other (with no gap to speak of: the
    // second loads while the first still drains), 440 Hz then 660 Hz.
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<int> samples = LeftSamples(reader.Received());
        const auto sounds = Sounds(samples);
        // The last sound fades out once nothing more comes.
        return !sounds.empty() && sounds.back().second - sounds.front().first > 75000 &&
               samples.size() - sounds.back().second > FifoFeed::kFadeFrames / 2;
    }));
    EXPECT_FALSE(reader.SawEndAfterData()) << "the FIFO stays open from one song to the next";
    const std::vector<int> samples = LeftSamples(reader.Received());
    const auto sounds = Sounds(samples);
    const size_t first = sounds.front().first;
    const size_t last = sounds.back().second;
    const double rate = FifoFeed::kSampleRate;
    EXPECT_GE((last - first) / rate, 1.58);
    EXPECT_LE((last - first) / rate, 1.9);
    EXPECT_NEAR(Frequency(samples, first + 2400, first + 45600), 440, 5);
    EXPECT_NEAR(Frequency(samples, last - 26400, last - 2400), 660, 5);
}

TEST_F(MpvSnapcastTest, APauseStopsTheSoundSoonAndTheSongGoesOnAfterIt) {
    testing::FifoReader reader(fifo_.toStdString());
    ASSERT_TRUE(WaitFor([&] { return feed_->readerPresent(); }));
    QSignalSpy ends(player_.get(), &Player::ended);
    player_->play(Url("/long.wav"));
    // Playing, and the song has begun to reach the reader (long before its
    // end, even on a loaded machine).
    ASSERT_TRUE(WaitFor([&] {
        const auto sounds = Sounds(LeftSamples(reader.Received()));
        return player_->state() == Player::State::Playing && !sounds.empty() &&
               sounds.front().second - sounds.front().first > 9600;
    }));
    player_->pause();
    ASSERT_EQ(player_->state(), Player::State::Paused);
    const qsizetype pausedAt = reader.ReceivedSize();

    // What was on its way plays out (our buffers hold 340 ms), then the
    // stream goes on with silence: half a second of it.
    constexpr qsizetype kBytesPerSecond = FifoFeed::kBytesPerSecond;
    ASSERT_TRUE(WaitFor([&] {
        const auto sounds = Sounds(LeftSamples(reader.Received()));
        return reader.ReceivedSize() / 4 >
               static_cast<qsizetype>(sounds.back().second) + kBytesPerSecond / 2 / 4;
    }));
    const auto paused = Sounds(LeftSamples(reader.Received()));
    ASSERT_EQ(paused.size(), 1u);
    EXPECT_LT(static_cast<qsizetype>(paused.front().second) * 4 - pausedAt, kBytesPerSecond)
        << "the sound stops within a second of the pause, not at the song's end";

    ASSERT_TRUE(ends.isEmpty()) << "the song was paused before its end";
    player_->resume();
    ASSERT_TRUE(WaitFor([&] { return ends.size() == 1; }));
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<int> samples = LeftSamples(reader.Received());
        const auto sounds = Sounds(samples);
        return sounds.size() == 2 && samples.size() - sounds.back().second > 4800;
    }));
    EXPECT_FALSE(reader.SawEndAfterData()) << "the FIFO stays open through the pause";
    const auto sounds = Sounds(LeftSamples(reader.Received()));
    size_t heard = 0;
    for (const auto& [first, last] : sounds)
        heard += last - first + 1;
    // libmpv's pcm output may drop a little of what it held when it pauses
    // (up to about a tenth of a second seen, now and then); nothing more is
    // lost, and nothing is heard twice.
    EXPECT_GT(heard / double(FifoFeed::kSampleRate), 4.75) << "the song goes on after the pause";
    EXPECT_LT(heard / double(FifoFeed::kSampleRate), 5.03) << "nothing is heard twice";
}

TEST_F(MpvSnapcastTest, WithNobodyReadingSongsPlaySilentlyWithTheirRealTiming) {
    QSignalSpy missing(player_.get(), &Player::audioDeviceMissingChanged);
    ASSERT_TRUE(WaitFor([&] { return player_->audioDeviceMissing(); }));

    QSignalSpy ends(player_.get(), &Player::ended);
    QElapsedTimer clock;
    clock.start();
    player_->play(Url("/one.wav"));
    ASSERT_TRUE(WaitFor([&] { return ends.size() == 1; }));
    EXPECT_EQ(ends[0][0].value<EndReason>(), EndReason::Finished);
    // All but the 170 ms our buffers hold went at the pace of the sound.
    EXPECT_GE(clock.elapsed(), 800);
    EXPECT_EQ(missing.size(), 1);
}

}  // namespace
}  // namespace vinylo::platform
