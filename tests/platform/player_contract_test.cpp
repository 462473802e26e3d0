// What every player does at once when it is told something: the fake the
// other tests use must agree with the real engine here.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTest>
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/fake_player.h"
#include "platform/mpv_player.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/player_printing.h"
#include "tests/support/sine_wav.h"

namespace vinylo::platform {
namespace {

using namespace std::chrono_literals;
using State = Player::State;
using ::testing::ElementsAre;

// The player's warnings while it lives: commands on good media give none (the
// engine's start watchdog, for one, warns when it had to step in).
class PlayerWarnings {
public:
    // Installs Record as Qt's message handler for this object's lifetime and restores the previous
    // handler on destruction. While it is installed, messages are not passed on to the previous
    // handler.
    PlayerWarnings() { previous_ = qInstallMessageHandler(&PlayerWarnings::Record); }
    ~PlayerWarnings() { qInstallMessageHandler(previous_); }
    // A function-local static gives the free handler function somewhere to store lines. It is
    // shared by every instance, so each test clears it first.
    static std::vector<std::string>& lines() {
        static std::vector<std::string> recorded;
        return recorded;
    }

private:
    // Keeps only warning-level messages in the "vinylo.player" category; everything else is
    // dropped.
    static void Record(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type == QtWarningMsg && qstrcmp(context.category, "vinylo.player") == 0)
            lines().push_back(text.toStdString());
    }
    QtMessageHandler previous_ = nullptr;
};

// One parameter of the contract test: a display name, a factory for the player, and the drain
// step.
struct PlayerKind {
    const char* name;
    std::function<std::unique_ptr<Player>()> make;
    // Returns once every signal the earlier commands could still cause has
    // been delivered, leaving the player idle.
    std::function<void(Player&, const QString& url)> drain;
};

// Lets gtest print a parameter by its name instead of as raw bytes.
void PrintTo(const PlayerKind& kind, std::ostream* out) {
    *out << kind.name;
}

class PlayerContractTest : public ::testing::TestWithParam<PlayerKind> {
protected:
    // Every request gets a three-second generated WAV, long enough to still be playing when drain
    // waits for Playing.
    PlayerContractTest()
        : server_([](const testing::HttpRequest&) {
              testing::HttpResponse response;
              response.body = testing::SineWav(3000ms);
              return response;
          }) {}

    testing::LoopbackHttpServer server_;
};

TEST_P(PlayerContractTest, ReactsAtOnceAndNeverEndsOnCommand) {
    PlayerWarnings warnings;
    // lines() is static, so warnings from earlier tests are cleared before this one records its
    // own.
    PlayerWarnings::lines().clear();
    std::unique_ptr<Player> player = GetParam().make();
    ASSERT_TRUE(player);
    int ends = 0;
    // The player is the context object, so the connection goes away with the player.
    QObject::connect(player.get(), &Player::ended, player.get(), [&ends] { ++ends; });
    const QString url = QString::fromStdString(server_.Url("/song.wav"));

    // Without media nothing happens.
    EXPECT_EQ(player->state(), State::Idle);
    EXPECT_TRUE(player->url().isEmpty());
    // With no media loaded, pause, resume, stop and seek all leave the player Idle.
    player->pause();
    player->resume();
    player->stop();
    player->seek(1000);
    EXPECT_EQ(player->state(), State::Idle);

    // play switches to Loading synchronously, before the engine reports anything. isBusy is true
    // in Loading and after resume, and false while Paused.
    player->play(url);
    EXPECT_EQ(player->state(), State::Loading);
    EXPECT_TRUE(player->isBusy());
    EXPECT_EQ(player->url(), url);
    player->pause();
    EXPECT_EQ(player->state(), State::Paused);
    EXPECT_FALSE(player->isBusy());
    player->resume();
    EXPECT_TRUE(player->isBusy());
    // stop keeps the URL, so a later resume starts the same media again, but resets the position
    // to 0. While stopped, pause changes nothing.
    player->stop();
    EXPECT_EQ(player->state(), State::Stopped);
    EXPECT_EQ(player->url(), url);
    EXPECT_EQ(player->positionMs(), 0);
    player->pause();
    EXPECT_EQ(player->state(), State::Stopped);
    player->resume();
    EXPECT_EQ(player->state(), State::Loading) << "play after stop starts the media again";
    player->play(url);
    EXPECT_EQ(player->state(), State::Loading);
    // Playing an empty string unloads: the state returns to Idle and the URL is cleared.
    player->play(QString());
    EXPECT_EQ(player->state(), State::Idle);
    EXPECT_TRUE(player->url().isEmpty());

    std::vector<int> volumes;
    std::vector<bool> mutes;
    QObject::connect(player.get(), &Player::volumeChanged, player.get(),
                     [&](int v) { volumes.push_back(v); });
    QObject::connect(player.get(), &Player::mutedChanged, player.get(),
                     [&](bool m) { mutes.push_back(m); });
    // Starts at volume 100, unmuted. -5 clamps to 0 and 250 clamps to 100; a repeated value emits
    // nothing. So three volume calls give two signals, and two mute calls give one.
    EXPECT_EQ(player->volume(), 100);
    EXPECT_FALSE(player->isMuted());
    player->setVolume(-5);
    player->setVolume(250);
    player->setVolume(250);
    player->setMuted(true);
    player->setMuted(true);
    EXPECT_THAT(volumes, ElementsAre(0, 100));
    EXPECT_THAT(mutes, ElementsAre(true));

    // drain lets any late events from the engine arrive. None of them may emit ended or log a
    // warning, and the player must end Idle.
    GetParam().drain(*player, url);
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(player->state(), State::Idle);
    EXPECT_THAT(PlayerWarnings::lines(), ::testing::IsEmpty());
}

// Empty instantiation prefix; the last argument names the instances "Fake" and "Mpv" from
// PlayerKind::name.
INSTANTIATE_TEST_SUITE_P(
    , PlayerContractTest,
    ::testing::Values(
        // The fake signals only when a test tells it to: nothing can be pending.
        PlayerKind{"Fake", [] { return std::make_unique<FakePlayer>(); },
                   [](Player&, const QString&) {}},
        PlayerKind{"Mpv",
                   [] {
                       MpvPlayerOptions options;
                       // mpv's null audio output lets the engine play without a sound device.
                       options.audioOutput = QStringLiteral("null");
                       return std::unique_ptr<Player>(MpvPlayer::Create(options));
                   },
                   // The engine reports in order: once a new load plays, the
                   // events of every earlier load and stop have been delivered.
                   [](Player& player, const QString& url) {
                       // Waits up to 10 s for Playing, then unloads with an empty URL so the
                       // player finishes Idle.
                       player.play(url);
                       EXPECT_TRUE(QTest::qWaitFor([&] { return player.state() == State::Playing; },
                                                   10000));
                       player.play(QString());
                   }}),
    [](const ::testing::TestParamInfo<PlayerKind>& test) { return std::string(test.param.name); });

// setState, setDuration, setPosition and end drive the fake directly, as other tests do. Only the
// commands appear in calls().
TEST(FakePlayerTest, EndsWhenTheTestSaysAndRecordsEveryCommand) {
    FakePlayer player;
    std::vector<std::pair<Player::EndReason, QString>> ends;
    std::vector<State> statesAtEnd;
    QObject::connect(&player, &Player::ended, &player,
                     [&](Player::EndReason reason, const QString& url) {
                         ends.emplace_back(reason, url);
                         statesAtEnd.push_back(player.state());
                     });
    player.play(QStringLiteral("http://127.0.0.1/a.mp3"));
    player.setState(State::Playing);
    player.setDuration(200000);
    player.setPosition(83000);
    // The seek to 500000 is clamped to the 200000 ms duration set just before.
    player.seek(500000);
    EXPECT_EQ(player.positionMs(), 200000) << "clamped to the song";
    // ended carries the current URL, and inside the handler the fake already reports Stopped.
    player.end(Player::EndReason::Failed);
    player.play(QString());
    player.setVolume(40);
    player.setMuted(true);

    EXPECT_THAT(ends, ElementsAre(std::pair(Player::EndReason::Failed,
                                            QStringLiteral("http://127.0.0.1/a.mp3"))));
    EXPECT_THAT(statesAtEnd, ElementsAre(State::Stopped));
    // played() lists every URL passed to play, the empty one included. In calls() the unload
    // prints as "play " with nothing after the space.
    EXPECT_THAT(player.played(), ElementsAre(QStringLiteral("http://127.0.0.1/a.mp3"), QString()));
    EXPECT_THAT(player.calls(),
                ElementsAre(QStringLiteral("play http://127.0.0.1/a.mp3"),
                            QStringLiteral("seek 500000"), QStringLiteral("play "),
                            QStringLiteral("volume 40"), QStringLiteral("mute on")));
}

}  // namespace
}  // namespace vinylo::platform
