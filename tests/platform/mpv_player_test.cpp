// The real libmpv engine, silent (null audio output) but with real timing,
// playing short generated songs from a loopback HTTP server.
#include "platform/mpv_player.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "tests/support/loopback_http_server.h"
#include "tests/support/player_printing.h"
#include "tests/support/sine_wav.h"

namespace vinylo::platform {
namespace {

using namespace std::chrono_literals;
using State = Player::State;
using EndReason = Player::EndReason;
using ::testing::ElementsAre;
using ::testing::Pair;

// The same 20-second limit for every wait: ample for songs of at most three seconds, even on a
// loaded machine.
constexpr int kDeadlineMs = 20000;

// Everything a player says, in order.
class PlayerLog {
public:
    // Every connection uses context_ as its receiver, so it ends with the log; a log created
    // inside a loop records only the signals of that iteration.
    explicit PlayerLog(Player& player) {
        QObject::connect(&player, &Player::stateChanged, &context_,
                         [this](State state) { states.push_back(state); });
        QObject::connect(
            &player, &Player::ended, &context_,
            [this](EndReason reason, const QString& url) { ends.emplace_back(reason, url); });
        QObject::connect(&player, &Player::audioDeviceMissingChanged, &context_,
                         [this](bool missing) { missingChanges.push_back(missing); });
    }

    // Whether the state occurred at least once in the recorded sequence, wherever it fell.
    bool saw(State state) const { return std::count(states.begin(), states.end(), state) > 0; }

    // Signals are appended in arrival order, so tests can compare whole sequences with
    // ElementsAre.
    std::vector<State> states;
    std::vector<std::pair<EndReason, QString>> ends;
    std::vector<bool> missingChanges;

private:
    // Exists only as the connection receiver; destroying it disconnects all three lambdas.
    QObject context_;
};

class MpvPlayerTest : public ::testing::Test {
protected:
    // The handler calls a static method, so it captures nothing and needs no fixture pointer.
    MpvPlayerTest()
        : server_([](const testing::HttpRequest& request) { return Answer(request); }) {}

    // The three songs differ in length and pitch (1 s at 440 Hz, 0.6 s at 660 Hz, 3 s at 550 Hz),
    // so ends can be told apart; /hang.wav is accepted but never answered; any other target, such
    // as /missing.wav, goes to ServeSong.
    static testing::HttpResponse Answer(const testing::HttpRequest& request) {
        // Generated once, on the first request, and shared by every test afterwards.
        static const std::map<std::string, std::string> songs{
            {"/one.wav", testing::SineWav(1000ms, 440)},
            {"/two.wav", testing::SineWav(600ms, 660)},
            {"/three.wav", testing::SineWav(3000ms, 550)}};
        if (request.target == "/hang.wav") {
            testing::HttpResponse response;
            response.neverAnswer = true;
            return response;
        }
        return testing::ServeSong(request, songs);
    }

    QString Url(const char* path) const { return QString::fromStdString(server_.Url(path)); }

    // A failed Create leaves its reason in error; the expectation records it but null is still
    // returned, so each test asserts the pointer before using it.
    static std::unique_ptr<MpvPlayer> Make(MpvPlayerOptions options = Silent()) {
        QString error;
        auto player = MpvPlayer::Create(options, &error);
        EXPECT_TRUE(player) << error.toStdString();
        return player;
    }

    // The null output keeps real timing without sound hardware.
    static MpvPlayerOptions Silent() {
        MpvPlayerOptions options;
        options.audioOutput = QStringLiteral("null");
        return options;
    }

    // qWaitFor processes Qt events while it polls, so the condition sees signals delivered in
    // between; it returns false once kDeadlineMs has passed.
    static bool WaitFor(const std::function<bool()>& condition) {
        return QTest::qWaitFor(condition, kDeadlineMs);
    }

    testing::LoopbackHttpServer server_;
};

TEST_F(MpvPlayerTest, PlaysASongToItsEndThenTheNextOne) {
    auto player = Make();
    ASSERT_TRUE(player);
    PlayerLog log(*player);
    EXPECT_EQ(player->state(), State::Idle);

    // The next song starts from the end signal, as the queue does it.
    QElapsedTimer clock;
    std::vector<qint64> endedAfterMs;
    // Restarting the clock on the first end makes endedAfterMs hold each song's own playing time,
    // about 1000 ms then about 600 ms.
    QObject::connect(player.get(), &Player::ended, player.get(),
                     [&](EndReason, const QString& url) {
                         endedAfterMs.push_back(clock.elapsed());
                         if (url == Url("/one.wav")) {
                             clock.restart();
                             player->play(Url("/two.wav"));
                         }
                     });

    clock.start();
    player->play(Url("/one.wav"));
    // Loading is set synchronously by play, before any event is processed.
    EXPECT_EQ(player->state(), State::Loading) << "busy from the moment it is given the song";
    EXPECT_TRUE(player->isBusy());
    EXPECT_EQ(player->url(), Url("/one.wav"));

    ASSERT_TRUE(WaitFor([&] { return player->state() == State::Playing; }));
    // A 1000 ms generated song must report that duration within 50 ms.
    EXPECT_NEAR(static_cast<double>(player->durationMs()), 1000.0, 50.0);
    ASSERT_TRUE(WaitFor([&] { return log.ends.size() == 2; }));

    EXPECT_THAT(log.ends, ElementsAre(Pair(EndReason::Finished, Url("/one.wav")),
                                      Pair(EndReason::Finished, Url("/two.wav"))));
    // Real timing: each song lasts as long as its sound.
    ASSERT_EQ(endedAfterMs.size(), 2u);
    // The bounds leave 100 ms of slack under the 1000 and 600 ms lengths; there is no upper bound,
    // since a slow machine only makes a song take longer.
    EXPECT_GE(endedAfterMs[0], 900);
    EXPECT_GE(endedAfterMs[1], 500);
    // Each song passes Loading, Playing and Stopped exactly once, with nothing else between them.
    EXPECT_THAT(log.states, ElementsAre(State::Loading, State::Playing, State::Stopped,
                                        State::Loading, State::Playing, State::Stopped));
    EXPECT_EQ(player->state(), State::Stopped);
    EXPECT_FALSE(player->isBusy());
    EXPECT_EQ(player->url(), Url("/two.wav")) << "the media stays loaded after its end";
    // The position resets to 0 at the end while url() keeps the finished song.
    EXPECT_EQ(player->positionMs(), 0);
    EXPECT_TRUE(log.missingChanges.empty()) << "the null output is what was asked for";
}

TEST_F(MpvPlayerTest, ASongThatCannotBePlayedFailsInsteadOfHanging) {
    // Listening and then closing yields a local port nobody listens on, so a connection to it is
    // refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString refused = QStringLiteral("http://127.0.0.1:%1/song.wav").arg(closed.serverPort());
    closed.close();

    MpvPlayerOptions options = Silent();
    // A one-second network timeout turns the never-answering server into a failure well within the
    // 20 s deadline.
    options.networkTimeoutSeconds = 1;
    auto player = Make(options);
    ASSERT_TRUE(player);
    const std::pair<const char*, QString> cases[] = {
        {"not found", Url("/missing.wav")},
        {"connection refused", refused},
        {"server never answers", Url("/hang.wav")},
    };
    for (const auto& [name, url] : cases) {
        SCOPED_TRACE(name);
        // A new log per case, so log.ends holds only this URL's end and states from earlier cases
        // do not count.
        PlayerLog log(*player);
        player->play(url);
        ASSERT_TRUE(WaitFor([&] { return !log.ends.empty(); }));
        EXPECT_THAT(log.ends, ElementsAre(Pair(EndReason::Failed, url)));
        EXPECT_FALSE(log.saw(State::Playing));
        EXPECT_EQ(player->state(), State::Stopped);
        EXPECT_EQ(player->url(), url);
    }
}

TEST_F(MpvPlayerTest, ReplacedSongsSendNoEndSignal) {
    auto player = Make();
    ASSERT_TRUE(player);
    PlayerLog log(*player);

    // The engine reports the abandoned songs as stopped or even as failed;
    // only the last one's end may reach the queue.
    player->play(Url("/hang.wav"));
    // Waiting until the server has seen the request makes /hang.wav be replaced while its fetch is
    // under way, not before the engine began it.
    ASSERT_TRUE(WaitFor([&] { return server_.RequestCount() == 1; }));
    player->play(Url("/three.wav"));
    ASSERT_TRUE(WaitFor([&] { return player->state() == State::Playing; }));
    // Several in a row while one plays: the last one plays.
    player->play(Url("/one.wav"));
    player->play(Url("/missing.wav"));
    player->play(Url("/two.wav"));
    EXPECT_EQ(player->state(), State::Loading);
    // The engine reports in order: the replaced songs' ends came before the
    // last song started, so all of them are in by its end.
    ASSERT_TRUE(WaitFor([&] { return !log.ends.empty(); }));
    // Exactly one end: /hang.wav, /three.wav, /one.wav and /missing.wav all send none, not even
    // the failure /missing.wav would otherwise have.
    EXPECT_THAT(log.ends, ElementsAre(Pair(EndReason::Finished, Url("/two.wav"))));
    EXPECT_TRUE(log.saw(State::Playing));
}

TEST_F(MpvPlayerTest, ControlsRoundTripThroughTheEngine) {
    auto player = Make();
    ASSERT_TRUE(player);
    PlayerLog log(*player);
    // A volume set with no media must reach the engine once the song loads.
    player->setVolume(30);  // before any song: it carries over
    player->play(Url("/three.wav"));
    ASSERT_TRUE(WaitFor([&] { return player->state() == State::Playing; }));
    // Reads the value held by the engine itself, not just what the player reports.
    EXPECT_EQ(player->engineProperty("volume").toDouble(), 30.0);

    // Past 200 ms the song has really started moving, so the pause interrupts real playback.
    ASSERT_TRUE(WaitFor([&] { return player->positionMs() > 200; }));
    player->pause();
    EXPECT_EQ(player->state(), State::Paused);
    EXPECT_FALSE(player->isBusy());
    EXPECT_EQ(player->engineProperty("pause"), QStringLiteral("yes"));
    // core-idle turning yes shows the engine has actually stopped advancing, after which time-pos
    // stays put.
    ASSERT_TRUE(
        WaitFor([&] { return player->engineProperty("core-idle") == QStringLiteral("yes"); }));
    // Paused and idle, the engine holds its place, and the bar shows that
    // place (once the last position the engine had sent out has come in).
    const auto enginePositionMs = [&] {
        // time-pos is in seconds; times 1000 and rounded gives milliseconds comparable with
        // positionMs, e.g. 0.8125 s becomes 813 ms, and the 1 ms tolerance covers that rounding.
        return qRound64(player->engineProperty("time-pos").toDouble() * 1000);
    };
    ASSERT_TRUE(WaitFor([&] { return std::llabs(player->positionMs() - enginePositionMs()) <= 1; }))
        << player->positionMs() << " ms shown, the engine at " << enginePositionMs() << " ms";
    EXPECT_EQ(player->engineProperty("core-idle"), QStringLiteral("yes"));
    EXPECT_EQ(player->state(), State::Paused);
    const qint64 pausedAt = player->positionMs();
    // Well under 1500 ms of a 3000 ms song shows the pause took hold soon after the 200 ms mark.
    EXPECT_LT(pausedAt, 1500);

    // Seeking while paused moves the shown position to 2000 at once and keeps the state Paused.
    player->seek(2000);
    EXPECT_EQ(player->positionMs(), 2000) << "the bar sees the new place at once";
    EXPECT_EQ(player->state(), State::Paused) << "seeking keeps the pause";

    std::vector<qint64> positions;
    // Connected before resume, so every position reported from the sought place on is collected;
    // the 1700 bound allows some slack below 2000.
    QObject::connect(player.get(), &Player::positionChanged, player.get(),
                     [&](qint64 ms) { positions.push_back(ms); });
    player->resume();
    EXPECT_EQ(player->engineProperty("pause"), QStringLiteral("no"));
    ASSERT_TRUE(WaitFor([&] { return player->state() == State::Playing; }));
    ASSERT_TRUE(WaitFor([&] { return player->positionMs() > 2200; }));
    EXPECT_GE(*std::min_element(positions.begin(), positions.end()), 1700)
        << "the song went on from where it was sent";

    // Volume is capped at 100: asking for 140 reads back as 100.
    player->setVolume(140);
    EXPECT_EQ(player->volume(), 100);
    player->setVolume(40);
    EXPECT_EQ(player->engineProperty("volume").toDouble(), 40.0);
    player->setMuted(true);
    EXPECT_TRUE(player->isMuted());
    EXPECT_EQ(player->engineProperty("mute"), QStringLiteral("yes"));
    player->setMuted(false);
    EXPECT_EQ(player->engineProperty("mute"), QStringLiteral("no"));

    // stop gives Stopped and position 0 at once; the engine reaches idle-active only later, hence
    // the wait.
    player->stop();
    EXPECT_EQ(player->state(), State::Stopped);
    EXPECT_EQ(player->positionMs(), 0);
    ASSERT_TRUE(
        WaitFor([&] { return player->engineProperty("idle-active") == QStringLiteral("yes"); }));

    // Play after stop starts the song again from its beginning.
    player->resume();
    // Resuming after stop reloads the kept URL, so it goes through Loading again and keeps the
    // volume of 40 set earlier.
    EXPECT_EQ(player->state(), State::Loading);
    ASSERT_TRUE(WaitFor([&] { return player->state() == State::Playing; }));
    EXPECT_LT(player->positionMs(), 1500);
    EXPECT_EQ(player->engineProperty("volume").toDouble(), 40.0);

    // The empty URL leaves the player without media.
    player->play(QString());
    // Unlike stop, which keeps the URL and reports Stopped, the empty URL leaves the player Idle
    // with no URL.
    EXPECT_EQ(player->state(), State::Idle);
    EXPECT_TRUE(player->url().isEmpty());
    // Once a new song plays, everything the engine said about the old one
    // has been delivered (it reports in order).
    player->play(Url("/three.wav"));
    ASSERT_TRUE(WaitFor([&] { return player->state() == State::Playing; }));
    // Neither stop nor the empty play may produce an end, and by the time the new song plays any
    // such signal would already be in the log.
    EXPECT_TRUE(log.ends.empty()) << "stopping is not an end";
}

// A new play while paused clears the pause: once loaded, the engine's pause property reads no.
TEST_F(MpvPlayerTest, PausedPlayerPlaysTheNextSongItIsGiven) {
    auto player = Make();
    ASSERT_TRUE(player);
    player->play(Url("/three.wav"));
    ASSERT_TRUE(WaitFor([&] { return player->state() == State::Playing; }));
    player->pause();
    player->play(Url("/one.wav"));
    EXPECT_EQ(player->state(), State::Loading);
    ASSERT_TRUE(WaitFor([&] { return player->state() == State::Playing; }));
    EXPECT_EQ(player->engineProperty("pause"), QStringLiteral("no"));
}

// With an output device that does not exist the player must still finish each song in real time,
// report the device missing, and signal that change only once over two songs.
TEST_F(MpvPlayerTest, WithoutAnAudioDeviceItSaysSoOnceAndPlaysSilently) {
    MpvPlayerOptions options;
    options.audioOutput = QStringLiteral("alsa");
    options.audioDevice = QStringLiteral("alsa/vinylo-no-such-device");
    auto player = Make(options);
    ASSERT_TRUE(player);
    PlayerLog log(*player);
    QElapsedTimer clock;
    clock.start();
    player->play(Url("/one.wav"));
    ASSERT_TRUE(WaitFor([&] { return !log.ends.empty(); }));
    // At least 900 ms for a 1000 ms song shows it did not rush through without an output.
    EXPECT_GE(clock.elapsed(), 900) << "silent, but with the song's real length";
    EXPECT_THAT(log.ends, ElementsAre(Pair(EndReason::Finished, Url("/one.wav"))));
    EXPECT_TRUE(log.saw(State::Playing));
    EXPECT_TRUE(player->audioDeviceMissing());

    player->play(Url("/two.wav"));
    ASSERT_TRUE(WaitFor([&] { return log.ends.size() == 2; }));
    EXPECT_EQ(log.ends[1].first, EndReason::Finished);
    // The missing state changes once, on the first song, and stays set for the second, so only one
    // change is signalled.
    EXPECT_THAT(log.missingChanges, ElementsAre(true)) << "said once, not for every song";
}

}  // namespace
}  // namespace vinylo::platform
