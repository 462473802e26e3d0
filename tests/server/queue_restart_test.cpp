// The queue kept across restarts: the state file's reading (every byte of a
// request back, a damaged or foreign file refused whole), a room taken up
// again where it stood, and the real server killed with SIGKILL between two
// requests.
#include "server/queue_keeper.h"

#include <signal.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>

#include "platform/fake_player.h"
#include "protocol/client_messages.h"
#include "server/server_room.h"
#include "server/song_queue.h"
#include "tests/server/server_fixture.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/sine_wav.h"
#include "tests/support/wire_client.h"

namespace vinylo::server {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using State = platform::Player::State;

QueuedSong Song(const char* requester, const char* title, int n) {
    return {.requester = Gbk(requester),
            .title = Gbk(title),
            .singer = Gbk("周杰伦"),
            .url = "http://127.0.0.1:9/song" + std::to_string(n) + ".mp3",
            .cover = "http://127.0.0.1:9/cover" + std::to_string(n) + ".jpg",
            .from = QStringLiteral("127.0.0.1:4000%1").arg(n)};
}

std::vector<std::string> Titles(const SongQueueModel& songs) {
    std::vector<std::string> titles;
    for (int row = 0; row < songs.SongCount(); ++row)
        titles.push_back(songs.SongAt(row).title);
    return titles;
}

bool WriteFile(const QString& path, const std::string& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
               static_cast<qint64>(bytes.size());
}
std::string ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

TEST(QueueStateTest, EveryByteOfARequestComesBackAndADamagedFileIsRefusedWhole) {
    QueueState state;
    state.rules = {.voteSkip = 0.5, .fairQueue = true, .noRepeat = 20};
    state.configured = {.noRepeat = 3};
    // A title that is no GBK text at all (a stray lead byte) still comes back byte for byte.
    QueuedSong odd = Song("小明", "晴天", 1);
    // Writing "\x81abc" as one literal would let the hex escape swallow "abc", so the single stray
    // byte is built on its own and the ASCII appended after it.
    odd.title = std::string("\x81", 1) + "abc";
    state.playing = odd;
    // 61'500 ms is 61.5 seconds into the playing song, and the decoder must give back exactly this
    // number.
    state.positionMs = 61'500;
    state.waiting = {Song("小红", "稻香", 2), Song("小刚", "七里香", 3)};
    // One earlier song in the played history, so the round trip also covers what the no-repeat
    // rule reads after a restart.
    state.played = {{"http://127.0.0.1:9/old.mp3", Gbk("夜曲"), Gbk("周杰伦")}};
    const std::string bytes = EncodeQueueState(state);
    // The expected substring is written in this source's encoding, while the state holds
    // Gbk("稻香"), so the encoder must turn valid GBK titles into readable JSON text rather than
    // escaped bytes.
    EXPECT_THAT(bytes, HasSubstr("\"title\": \"稻香\"")) << "plain texts stay readable";

    // RoomLimits{} supplies the default limits; the result carries either a state or, when
    // refused, a non-empty problem text, which is printed if the assertion fails.
    const DecodedQueueState decoded = DecodeQueueState(bytes, RoomLimits{});
    ASSERT_TRUE(decoded.state) << decoded.problem.toStdString();
    EXPECT_EQ(decoded.state->rules, state.rules);
    EXPECT_EQ(decoded.state->configured, state.configured);
    ASSERT_TRUE(decoded.state->playing);
    // The title with the stray lead byte must come back byte-identical even though it is not valid
    // GBK.
    EXPECT_EQ(decoded.state->playing->title, odd.title);
    EXPECT_EQ(decoded.state->playing->from, odd.from);
    EXPECT_EQ(decoded.state->positionMs, 61'500);
    ASSERT_EQ(decoded.state->waiting.size(), 2u);
    EXPECT_EQ(decoded.state->waiting[1].title, Gbk("七里香"));
    EXPECT_EQ(decoded.state->waiting[1].cover, state.waiting[1].cover);
    ASSERT_EQ(decoded.state->played.size(), 1u);
    EXPECT_EQ(decoded.state->played[0].title, Gbk("夜曲"));

    // One byte over maxSongTextBytes, the smallest title that breaks the limit.
    const std::string longTitle(RoomLimits{}.maxSongTextBytes + 1, 'x');
    struct Damaged {
        const char* what;
        std::string bytes;
    };
    // "稻香" in this UTF-8 source is two 3-byte characters, so replacing 6 bytes at its first match
    // swaps exactly that title for the overlong one and leaves the JSON otherwise intact.
    std::string overlong = bytes;
    overlong.replace(overlong.find("稻香"), 6, longTitle);
    std::string newer = bytes;
    // "\"version\": 1" is 12 characters, so only the version number changes to 2.
    newer.replace(newer.find("\"version\": 1"), 12, "\"version\": 2");
    // Each case must be refused as a whole, with a problem text: the file cut at half its length,
    // no bytes at all, a foreign format tag, version 2, a title over the limit, a queued song
    // without a url key, and vote_skip 7 outside the accepted range.
    const Damaged damaged[] = {
        {"cut short", bytes.substr(0, bytes.size() / 2)},
        {"empty", ""},
        {"someone else's JSON", R"({"format":"other","version":1})"},
        {"a newer version", newer},
        {"a title longer than a request may be", overlong},
        {"a song without its URL", R"({"format":"vinylo-server-queue","version":1,
            "rules":{"vote_skip":0,"fair_queue":false,"no_repeat":-1},
            "configured":{"vote_skip":0,"fair_queue":false,"no_repeat":-1},
            "playing":null,"queue":[{"requester":"a","title":"b","singer":"c","cover":""}],
            "played":[]})"},
        {"a rule out of range", R"({"format":"vinylo-server-queue","version":1,
            "rules":{"vote_skip":7,"fair_queue":false,"no_repeat":-1},
            "configured":{"vote_skip":0,"fair_queue":false,"no_repeat":-1},
            "playing":null,"queue":[],"played":[]})"},
    };
    // Nothing here checks which problem text is given, only that one is given and no state comes
    // back.
    for (const Damaged& d : damaged) {
        const DecodedQueueState result = DecodeQueueState(d.bytes, RoomLimits{});
        EXPECT_FALSE(result.state) << d.what;
        EXPECT_FALSE(result.problem.isEmpty()) << d.what;
    }
}

// A room over a fake player whose queue a keeper saves in `path`.
struct KeptRoom {
    // Members are built in declaration order (player, room, keeper) and destroyed in reverse, so
    // the keeper, which holds *room, goes before the room, and the room goes before the player it
    // was given.
    KeptRoom(const QString& path, PartyRuleValues configured) {
        ServerRoomOptions options;
        options.player = &player;
        // An hour between ticks keeps timed playback steps from firing during a test, so only
        // explicit Tick() calls advance the queue.
        options.playbackTickMs = 3600 * 1000;
        options.rules = configured;
        room = std::make_unique<ServerRoom>(options);
        // The keeper also gets the configured rules; Restore later weighs them against the saved
        // ones, as the reconfigured room below shows.
        keeper = std::make_unique<QueueKeeper>(*room, path, configured);
    }
    platform::FakePlayer player;
    std::unique_ptr<ServerRoom> room;
    std::unique_ptr<QueueKeeper> keeper;
};

TEST(QueueKeeperTest, ARestartedRoomHasItsQueueItsSongWhereItStoodAndItsRules) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("state/queue-800.json"));
    {
        // First lifetime of the room, in a scope so its keeper and room are gone before the second
        // room reads the same path.
        KeptRoom before(path, {});
        // A path that does not exist yet gives found == false; in every test here Restore is
        // called before Start.
        EXPECT_FALSE(before.keeper->Restore().found);
        before.keeper->Start();
        for (int n = 1; n <= 3; ++n)
            before.room->queue().AddToQueue(Song("小明",
                                                 n == 1   ? "晴天"
                                                 : n == 2 ? "稻香"
                                                          : "夜曲",
                                                 n));
        // The first Tick starts 晴天, leaving 稻香 and 夜曲 waiting.
        before.room->queue().Tick();
        before.player.setState(State::Playing);
        // Playback at 83'000 ms is what the restarted room seeks back to, seen below as "seek
        // 83000".
        before.player.setPosition(83'000);
        // The host turns a rule on in the window.
        before.room->rules().Set({.noRepeat = 5});
        // Saved at the end of this turn of the event loop, off the GUI thread.
        QCoreApplication::processEvents();
        // Flush is called before reading, so the save made off the GUI thread has reached the file
        // when ReadFile looks.
        before.keeper->Flush();
        const std::string saved = ReadFile(path);
        EXPECT_THAT(saved, HasSubstr("稻香"));
        EXPECT_THAT(saved, HasSubstr("\"no_repeat\": 5"));
        // QDir::Hidden makes dot-files count too, so any leftover temporary name matching *.tmp*
        // or *~ fails the check.
        EXPECT_FALSE(QDir(dir.filePath(QStringLiteral("state")))
                         .entryList({QStringLiteral("*.tmp*"), QStringLiteral("*~")},
                                    QDir::Files | QDir::Hidden)
                         .size())
            << "no temporary file is left";
    }

    // Same path and same empty configured rules: this plays the part of the server starting again.
    KeptRoom after(path, {});
    const QueueKeeper::Restored restored = after.keeper->Restore();
    EXPECT_TRUE(restored.found);
    // waiting counts 稻香 and 夜曲; resumed names the song that was playing, as a QString.
    EXPECT_EQ(restored.waiting, 2);
    EXPECT_EQ(restored.resumed, QStringLiteral("晴天"));
    EXPECT_THAT(Titles(after.room->songs()), ElementsAre(Gbk("稻香"), Gbk("夜曲")));
    EXPECT_EQ(after.room->songs().SongAt(0).requester, Gbk("小明"))
        << "requesters keep their names";
    // The rule the host set holds: nothing configured changed since.
    EXPECT_EQ(after.room->rules().values().noRepeat, 5);
    // The song plays on where it stood, once the media plays.
    EXPECT_EQ(after.player.url(), QStringLiteral("http://127.0.0.1:9/song1.mp3"));
    // The seek appears in the fake player's call list only after the media reports Playing.
    after.player.setState(State::Playing);
    EXPECT_THAT(after.player.calls(), ::testing::Contains(QStringLiteral("seek 83000")));
    // The song that played before the restart still counts as played lately.
    std::string message = protocol::BuildSongRequest({.coverUrl = "",
                                                      .nickname = Gbk("小红"),
                                                      .playUrl = "http://127.0.0.1:9/other.mp3",
                                                      .title = Gbk("晴天"),
                                                      .singer = Gbk("周杰伦")});
    // Cuts at the last "|||", dropping the trailing message code, because HandleMessage is given
    // the kind separately and only the body.
    message.resize(message.rfind("|||"));
    after.room->queue().HandleMessage(protocol::ClientKind::SongRequest, message,
                                      QStringLiteral("127.0.0.1:5000"));
    // Another URL but the same title and singer: the request is refused because the restored
    // played history still lists 晴天, and the count stays at 2.
    EXPECT_EQ(after.room->songs().SongCount(), 2) << "晴天 played among the last 5";

    // What server.ini or the command line now say about a rule holds over the saved one.
    KeptRoom reconfigured(path, {.noRepeat = 9});
    // The file is read a third time; the configured noRepeat changed from unset to 9, so 9 wins
    // over the saved 5.
    reconfigured.keeper->Restore();
    EXPECT_EQ(reconfigured.room->rules().values().noRepeat, 9);
}

TEST(QueueKeeperTest, AnUnreadableFileIsKeptAsideAndTheRoomStartsEmpty) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("queue-800.json"));
    // Valid JSON cut off mid-key, which the decoder must refuse.
    ASSERT_TRUE(WriteFile(path, "{\"format\":\"vinylo-server-queue\",\"version\":1,\"rul"));
    KeptRoom room(path, {});
    const QueueKeeper::Restored restored = room.keeper->Restore();
    EXPECT_TRUE(restored.found);
    EXPECT_FALSE(restored.problem.isEmpty());
    ASSERT_FALSE(restored.keptAside.isEmpty());
    // The kept-aside file holds the damaged bytes unchanged, so nothing is lost by refusing them.
    EXPECT_EQ(ReadFile(restored.keptAside),
              "{\"format\":\"vinylo-server-queue\",\"version\":1,\"rul");
    EXPECT_EQ(room.room->songs().SongCount(), 0);
    // No URL is loaded and nothing is sought: the player is left untouched when the state is
    // refused.
    EXPECT_THAT(room.player.calls(), IsEmpty());
    // Keeping goes on in a fresh file beside the one kept aside.
    room.keeper->Start();
    room.keeper->Flush();
    // After Start and Flush the original path holds a state that decodes, and the kept-aside copy
    // still exists beside it.
    EXPECT_TRUE(DecodeQueueState(ReadFile(path), RoomLimits{}).state);
    EXPECT_TRUE(QFile::exists(restored.keptAside));
}

// The display variables are removed so the child runs with no display, and HOME plus the XDG
// variables point into the temporary home; for port 800 the state lands in
// home/state/vinylo/queue-800.json.
QProcessEnvironment StateEnvironment(const QString& home) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/state"));
    return environment;
}

// A port free a moment ago: the queue is kept per port, so a restart needs
// the same one.
quint16 FreePort() {
    // Port 0 lets the system choose; the probe closes on return, so the server can bind the number
    // it reports.
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    return probe.serverPort();
}

class HeadlessServer {
public:
    // Every start runs headless, with web port 0 and audio output null, plus whatever `more` adds,
    // such as --keep-queue.
    HeadlessServer(const QString& home, quint16 port, const QStringList& more = {}) {
        process_.setProcessEnvironment(StateEnvironment(home));
        process_.start(
            QStringLiteral(VINYLO_SERVER_BINARY),
            QStringList{QStringLiteral("--headless"), QStringLiteral("--port"),
                        QString::number(port), QStringLiteral("--web-port"), QStringLiteral("0"),
                        QStringLiteral("--audio-output"), QStringLiteral("null")} +
                more);
        EXPECT_TRUE(process_.waitForStarted(60000));
        // Start-up counts as done only once stderr shows the listening line; all stderr read so
        // far is printed if it never does.
        EXPECT_TRUE(WaitForLine("listening on port ")) << errors_;
    }
    // terminate() gives an ordinary shutdown, in which a keeper can write its last state, unlike
    // KillHard.
    ~HeadlessServer() {
        process_.terminate();
        process_.waitForFinished(60000);
    }
    // Every read is added to errors_ and the whole log so far is searched, so text read during an
    // earlier wait still matches, and it may sit anywhere in a line.
    bool WaitForLine(const std::string& text) {
        return QTest::qWaitFor(
            [&] {
                errors_ += process_.readAllStandardError().toStdString();
                return errors_.find(text) != std::string::npos;
            },
            kDeadlineMs);
    }
    // SIGKILL ends the process with no chance to save, which is the crash these tests simulate.
    void KillHard() {
        ::kill(static_cast<pid_t>(process_.processId()), SIGKILL);
        process_.waitForFinished(60000);
    }
    const std::string& errors() const { return errors_; }

private:
    QProcess process_;
    std::string errors_;
};

class QueueRestartTest : public ::testing::Test {
protected:
    // Each request has an empty singer, and its cover and song URLs point at the loopback song
    // server.
    std::string Request(const char* title, const char* path) const {
        return protocol::BuildSongRequest({.coverUrl = songs_.Url("/c.jpg"),
                                           .nickname = Gbk("阿杰"),
                                           .playUrl = songs_.Url(path),
                                           .title = Gbk(title),
                                           .singer = {}});
    }
    // A server that keeps its queue, killed while 《晴天》 plays.
    void KillWhilePlaying(quint16 port) {
        HeadlessServer server(home_.path(), port, {QStringLiteral("--keep-queue")});
        testing::WireClient client(port);
        // The test waits for at least three complete messages from the server before sending, so
        // the request goes to a client the room has taken in.
        ASSERT_TRUE(QTest::qWaitFor([&] { return client.MessageEnds() >= 3; }, kDeadlineMs));
        ASSERT_TRUE(client.Send(Request("晴天", "/long.wav")));
        // Code 89 is the now-playing notice; exactly one means 晴天 started.
        ASSERT_TRUE(QTest::qWaitFor([&] { return CountCode(client, "89") == 1; }, kDeadlineMs));
        // Once the song is in the file (the change in flight may be lost), the hard kill.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return ReadFile(StateFile(port)).find("\"playing\": {") != std::string::npos; },
            kDeadlineMs));
        // The kill happens only after the player logs that it plays and the file records a playing
        // song, so the saved state has a song to resume.
        ASSERT_TRUE(server.WaitForLine("player: playing"));
        server.KillHard();
    }
    // Matches the XDG_STATE_HOME layout set in StateEnvironment, with one file per port.
    QString StateFile(quint16 port) const {
        return home_.filePath(QStringLiteral("state/vinylo/queue-%1.json").arg(port));
    }

    // Two 60-second WAV files, long enough that neither song ends while a test runs.
    testing::LoopbackHttpServer songs_{[](const testing::HttpRequest& request) {
        return testing::ServeSong(
            request, {{"/long.wav", testing::SineWav(std::chrono::seconds(60), 440, 8000)},
                      {"/next.wav", testing::SineWav(std::chrono::seconds(60), 660, 8000)}});
    }};
    QTemporaryDir home_;
};

TEST_F(QueueRestartTest, KilledBetweenTwoRequestsTheServerComesBackWithTheFirstPlayingOn) {
    const quint16 port = FreePort();
    const QString file = StateFile(port);
    // ASSERT_NO_FATAL_FAILURE stops this test as well when an assertion inside the helper fails,
    // since those only return from the helper.
    ASSERT_NO_FATAL_FAILURE(KillWhilePlaying(port));
    // Same home and port, so this server finds the file the killed one left.
    HeadlessServer server(home_.path(), port, {QStringLiteral("--keep-queue")});
    // The song that played plays on, as the log says; the second request queues behind it.
    ASSERT_TRUE(server.WaitForLine("took up the saved queue: 0 waiting; 《晴天》 plays on from"))
        << server.errors();
    ASSERT_TRUE(server.WaitForLine("now playing: 当前歌曲来自 阿杰 点播的《晴天》"));
    testing::WireClient client(port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.MessageEnds() >= 3; }, kDeadlineMs));
    ASSERT_TRUE(client.Send(Request("稻香", "/next.wav")));
    ASSERT_TRUE(server.WaitForLine("queue: 1 waiting: 《稻香》 阿杰")) << server.errors();
    // The save is asynchronous, so the test waits for 稻香 to reach the file before decoding it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadFile(file).find("稻香") != std::string::npos; },
                                kDeadlineMs));
    const auto state = DecodeQueueState(ReadFile(file), RoomLimits{});
    ASSERT_TRUE(state.state) << state.problem.toStdString();
    ASSERT_TRUE(state.state->playing);
    EXPECT_EQ(state.state->playing->title, Gbk("晴天"));
    ASSERT_EQ(state.state->waiting.size(), 1u);
    EXPECT_EQ(state.state->waiting[0].title, Gbk("稻香"));
}

// Without --keep-queue a start neither takes up the saved queue nor writes
// the file: a server run twice on one port behaves the same both times.
TEST_F(QueueRestartTest, WithoutKeepQueueTheSavedQueueIsNeitherTakenUpNorWritten) {
    const quint16 port = FreePort();
    ASSERT_NO_FATAL_FAILURE(KillWhilePlaying(port));
    // The bytes left by the killed server, kept to check that the next run does not touch them.
    const std::string saved = ReadFile(StateFile(port));
    ASSERT_NE(saved.find("晴天"), std::string::npos);
    {
        HeadlessServer server(home_.path(), port);
        testing::WireClient client(port);
        ASSERT_TRUE(QTest::qWaitFor([&] { return client.MessageEnds() >= 3; }, kDeadlineMs));
        ASSERT_TRUE(client.Send(Request("稻香", "/next.wav")));
        // The first song played is the new request, not the one saved.
        ASSERT_TRUE(server.WaitForLine("now playing: 当前歌曲来自 阿杰 点播的《稻香》"))
            << server.errors();
        // Neither the saved song nor the restore log line may appear anywhere in this run's
        // stderr.
        EXPECT_EQ(server.errors().find("晴天"), std::string::npos) << server.errors();
        EXPECT_EQ(server.errors().find("took up"), std::string::npos) << server.errors();
    }  // ended the ordinary way: a keeper would have written its last state
    // Byte-identical after an ordinary shutdown: without --keep-queue, nothing was written even at
    // exit.
    EXPECT_EQ(ReadFile(StateFile(port)), saved);
    // A port never run with --keep-queue has no file at all.
    const quint16 other = FreePort();
    {
        HeadlessServer server(home_.path(), other);
        testing::WireClient client(other);
        ASSERT_TRUE(QTest::qWaitFor([&] { return client.MessageEnds() >= 3; }, kDeadlineMs));
        ASSERT_TRUE(client.Send(Request("稻香", "/next.wav")));
        ASSERT_TRUE(server.WaitForLine("player: playing")) << server.errors();
    }
    // A run on a fresh port without --keep-queue creates no state file at all.
    EXPECT_FALSE(QFileInfo::exists(StateFile(other)));
}

}  // namespace
}  // namespace vinylo::server
