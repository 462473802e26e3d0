// The server under abuse, over real loopback clients: flood control, block,
// name and request limits, connection limits and dead peers. Each limit is
// shown with its own small numbers; the defaults are the program's.
#include <linux/filter.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QTextEdit>
#include <atomic>
#include <chrono>
#include <thread>

#include "protocol/client_messages.h"
#include "protocol/gbk.h"
#include "protocol/server_messages.h"
#include "server/chat_log.h"
#include "server/flood_control.h"
#include "server/room_limits.h"
#include "tests/server/server_fixture.h"

namespace vinylo::server {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::WireClient;
using Verdict = FloodControl::Verdict;
using Refusal = platform::ServerSocket::Refusal;

TEST(FloodControlTest, AcceptsABurstThenARateDropsBeyondAndClosesAPersistentFlooder) {
    FloodControl flood(/*burst=*/3, /*perSecond=*/2, /*closeAfter=*/2);
    const QString a = QStringLiteral("127.0.0.1:1");
    const QString b = QStringLiteral("127.0.0.1:2");
    const struct {
        const QString& address;
        qint64 atMs;
        Verdict verdict;
    } steps[] = {
        // A burst of three at once, the fourth dropped.
        {a, 0, Verdict::Accept},
        {a, 0, Verdict::Accept},
        {a, 0, Verdict::Accept},
        {a, 0, Verdict::Drop},
        // Another connection is on its own.
        {b, 0, Verdict::Accept},
        // Dropped ones count: two more past the drops and it is closed.
        {a, 0, Verdict::Drop},
        {a, 0, Verdict::Close},
        // Time pays the debt back at the rate: 500 ms a message.
        {b, 0, Verdict::Accept},
        {b, 0, Verdict::Accept},
        {b, 0, Verdict::Drop},
        {b, 1000, Verdict::Accept},
        {b, 1000, Verdict::Drop},
        // Idle long enough, the full burst is back; it never saves more.
        {b, 60000, Verdict::Accept},
        {b, 60000, Verdict::Accept},
        {b, 60000, Verdict::Accept},
        {b, 60000, Verdict::Drop},
    };
    int i = 0;
    for (const auto& step : steps) {
        EXPECT_EQ(flood.Admit(step.address, step.atMs), step.verdict) << "step " << i++;
    }
    // A connection that comes back under the same address starts afresh.
    flood.Forget(a);
    EXPECT_EQ(flood.Admit(a, 0), Verdict::Accept);
}

// The fixture with the limits a test chooses.
class RoomLimitsTest : public ServerFixture {
protected:
    void SetUp() override {}
    void Start(const ServerRoomOptions& options) { StartServer(options); }

    QStringList LogLines() const {
        QStringList lines = window_->chatLogEdit()->toPlainText().split(QLatin1Char('\n'));
        lines.removeAll(QString());
        return lines;
    }
    static size_t Containing(const WireClient& client, const std::string& needle) {
        size_t count = 0;
        for (const std::string& block : Texts(client))
            count += block.find(needle) != std::string::npos ? 1 : 0;
        return count;
    }
};

TEST_F(RoomLimitsTest, AFlooderIsSlowedThenClosedWhileAnotherUsersLinesStillFlow) {
    Start({});
    const RoomLimits limits;
    WireClient& flooder = Join();
    WireClient& talker = Join();
    WireClient& reader = Join();
    const QString readerAddress = QString::fromStdString(reader.Address());
    const std::string flooderLine = Gbk("刷屏") + "<127.0.0.1>";

    // 100 lines a second from one connection, for as long as it is let.
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        for (int n = 0; !stop && n < 500; ++n) {
            if (!flooder.Send(ChatText(Gbk("刷屏"), "line " + std::to_string(n))))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    QElapsedTimer elapsed;
    elapsed.start();
    // Meanwhile another user says a line every 600 ms; what waits for the
    // reader is sampled all along.
    int mostWaiting = 0;
    int said = 0;
    auto sample = [&] {
        mostWaiting = std::max(mostWaiting, room_->socket().PendingMessages(readerAddress));
        return false;
    };
    while (said < 6 || (!flooder.PeerClosed() && said < 30)) {
        ASSERT_TRUE(Send(talker, ChatText(Gbk("路人"), "hello " + std::to_string(said))));
        ++said;
        (void)QTest::qWaitFor(sample, 600);
    }
    stop = true;
    flood.join();
    const double seconds = static_cast<double>(elapsed.elapsed()) / 1000.0;
    ASSERT_TRUE(flooder.PeerClosed()) << "the flooder is closed";

    // Every line of the other user reaches the reader, and the reader never
    // had more waiting than a burst's worth: at 50 ms a message that is
    // well within two seconds.
    const std::string talkerLine = Gbk("路人") + "<127.0.0.1>";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Containing(reader, talkerLine) == static_cast<size_t>(said); }, kDeadlineMs));
    EXPECT_LE(mostWaiting, 2 * (limits.floodBurst + 3));
    // The flooder got at most a burst and the steady rate (fewer when two of
    // its lines reached the server in one read and were dropped together).
    EXPECT_LE(Containing(reader, flooderLine),
              static_cast<size_t>(limits.floodBurst + limits.floodPerSecond * seconds + 1));
    EXPECT_GE(Containing(reader, flooderLine), 1u);
    EXPECT_FALSE(reader.PeerClosed());
    EXPECT_FALSE(talker.PeerClosed());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Users().UserCount() == 2; }, kDeadlineMs));
    EXPECT_THAT(LogLines().join(QLatin1Char('\n')).toStdString(), HasSubstr("发言过快"));
}

TEST_F(RoomLimitsTest, ABlockOverTheSizeLimitIsDroppedAndTheLargestAllowedOneRelayed) {
    Start({});
    const qint64 limit = platform::ConnectionLimits{}.maxBlockBytes;
    WireClient& sender = Join();
    WireClient& listener = Join();
    const std::vector<size_t> seen = Seen();
    const std::string head = ChatText(Gbk("小明"), "");
    // A chat line of exactly the limit, and one a byte over it.
    const std::string largest = ChatText(Gbk("小明"), std::string(limit - head.size(), 'x'));
    const std::string over = ChatText(Gbk("小明"), std::string(limit - head.size() + 1, 'y'));
    ASSERT_EQ(largest.size(), static_cast<size_t>(limit));
    QSignalSpy refused(&room_->socket(), &platform::ServerSocket::blockRefused);
    ASSERT_TRUE(SendRead(sender, over));
    EXPECT_GE(refused.count(), 1);
    ExpectNothingMore(seen);

    ASSERT_TRUE(Send(sender, largest));
    ASSERT_TRUE(QTest::qWaitFor([&] { return CountCode(listener, "6") == 1; }, kDeadlineMs));
    // The whole line: the relay cuts out "tx%tx", "bq" and "cjbjk".
    EXPECT_EQ(Texts(listener)[seen[1]].size(), largest.size() - 12);
    EXPECT_FALSE(sender.PeerClosed());
}

TEST_F(RoomLimitsTest, AHundredKilobyteNicknameNeitherLaysOutNorLocksNewcomersOut) {
    Start({});
    std::vector<WireClient*> senders;
    for (int i = 0; i < 3; ++i)
        senders.push_back(&Join());
    const std::string huge(100 * 1024, 'n');
    for (WireClient* sender : senders)
        ASSERT_TRUE(SendRead(*sender, ChatText(huge, "hi")));
    ExpectNothingMore(Seen());
    EXPECT_TRUE(LogLines().isEmpty());

    // A newcomer hears everyone, with the names they had.
    WireClient& newcomer = Join();
    EXPECT_EQ(MessageCount(newcomer), 2u + 4u);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(Users().NameOfRow(row), protocol::AssignedUserName(row + 1));
        EXPECT_FALSE(senders[static_cast<size_t>(row)]->PeerClosed());
    }
}

TEST_F(RoomLimitsTest, ALongNicknameIsRelayedAsSentButRecordedCutAtACharacter) {
    Start({});
    const RoomLimits limits;
    WireClient& sender = Join();
    const std::string address = sender.Address();
    std::string nickname = "a";
    for (int i = 0; i < 2000; ++i)
        nickname += Gbk("中");
    const std::string recorded(protocol::CutGbk(nickname, limits.maxNameBytes));
    ASSERT_EQ(recorded.size(), 1u + 2u * ((limits.maxNameBytes - 1) / 2));

    const size_t before = Count(sender);
    ASSERT_TRUE(Send(sender, ChatText(nickname, Gbk("你好"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Count(sender) >= before + 2; }, kDeadlineMs));
    const auto texts = Texts(sender);
    // The line as sent, so the sender's client still knows it as its own.
    EXPECT_EQ(texts[before],
              "http://127.0.0.1/a.pngouu" + nickname + "<127.0.0.1>" + Gbk("你好") + "|||3");
    EXPECT_EQ(texts[before + 1],
              "<" + Gbk("用户1") + ">" + address + "||<" + recorded + ">" + address + "|||6");
    EXPECT_EQ(Users().NameOfRow(0), recorded);

    WireClient& newcomer = Join();
    EXPECT_EQ(Texts(newcomer)[2], "<" + recorded + ">" + address + "|||2");
    // The log lays out a bounded line.
    for (const QString& line : LogLines())
        EXPECT_LE(line.size(), ChatLog::kMaximumTextChars);
}

// The nickname is GB18030: a character outside GBK (an emoji) takes four
// bytes, and a cut never keeps part of one.
TEST_F(RoomLimitsTest, ARecordedNicknameNeverEndsInPartOfAFourByteCharacter) {
    Start({});
    const RoomLimits limits;
    WireClient& sender = Join();
    const std::string address = sender.Address();
    const std::string letters(limits.maxNameBytes - 2, 'a');
    const std::string nickname = letters + Gbk("🎵");
    ASSERT_EQ(nickname.size(), limits.maxNameBytes + 2);

    const size_t before = Count(sender);
    ASSERT_TRUE(Send(sender, ChatText(nickname, Gbk("你好"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Count(sender) >= before + 2; }, kDeadlineMs));
    EXPECT_EQ(Texts(sender)[before + 1],
              "<" + Gbk("用户1") + ">" + address + "||<" + letters + ">" + address + "|||6");
    EXPECT_EQ(Users().NameOfRow(0), letters);
}

TEST_F(RoomLimitsTest, ASongRequestWithAnOverlongFieldIsRefusedAndLogged) {
    Start({});
    const RoomLimits limits;
    WireClient& client = Join();
    player_.play(QStringLiteral("http://127.0.0.1:9/playing.mp3"));  // requests wait
    const protocol::SongRequestFields fine{.coverUrl = "http://127.0.0.1:9/c.jpg",
                                           .nickname = Gbk("小明"),
                                           .playUrl = "http://127.0.0.1:9/s.mp3",
                                           .title = Gbk("晴天"),
                                           .singer = Gbk("周杰伦")};
    const std::string longUrl = "http://127.0.0.1:9/" + std::string(limits.maxSongUrlBytes, 'u');
    const std::string longText(limits.maxSongTextBytes + 1, 't');
    std::vector<protocol::SongRequestFields> overlong(5, fine);
    overlong[0].playUrl = longUrl;
    overlong[1].coverUrl = longUrl;
    overlong[2].title = longText;
    overlong[3].singer = longText;
    overlong[4].nickname = longText;
    const size_t before = MessageCount(client);
    for (const auto& request : overlong)
        ASSERT_TRUE(SendRead(client, protocol::BuildSongRequest(request)));
    EXPECT_EQ(room_->songs().SongCount(), 0);
    ASSERT_EQ(LogLines().size(), 10);
    EXPECT_THAT(LogLines()[0].toStdString(), HasSubstr("内容过长"));
    // Each refusal is told to the requester (counted in the bytes: a late
    // reader may get two of them in one read).
    ASSERT_TRUE(QTest::qWaitFor([&] { return MessageCount(client) >= before + 5; }, kDeadlineMs));
    const std::string refusal = Gbk("没有加入队列：歌名、歌手或地址太长");
    const std::string received = client.Received();
    size_t refusals = 0;
    for (size_t at = received.find(refusal); at != std::string::npos;
         at = received.find(refusal, at + refusal.size()))
        ++refusals;
    EXPECT_EQ(refusals, 5u);

    // Right at the limits it is queued.
    protocol::SongRequestFields longest = fine;
    longest.playUrl = "http://127.0.0.1:9/" + std::string(limits.maxSongUrlBytes - 19, 'u');
    longest.title = std::string(limits.maxSongTextBytes, 't');
    ASSERT_TRUE(SendRead(client, protocol::BuildSongRequest(longest)));
    EXPECT_EQ(room_->songs().SongCount(), 1);
    ExpectNothingMore(Seen());
}

TEST_F(RoomLimitsTest, EachUserAndTheWholeQueueHoldOnlySoManySongs) {
    for (const bool limitLoopback : {true, false}) {
        SCOPED_TRACE(limitLoopback ? "loopback counts as one address"
                                   : "each local connection is a user");
        ServerRoomOptions options;
        options.connections.limitLoopback = limitLoopback;
        options.limits.maxSongsPerUser = 2;
        options.limits.maxQueuedSongs = 3;
        clients_.clear();
        reads_.clear();
        Start(options);
        WireClient& first = Join();
        WireClient& second = Join();
        player_.play(QStringLiteral("http://127.0.0.1:9/playing.mp3"));
        auto request = [&](WireClient& client, int n) {
            return SendRead(client, protocol::BuildSongRequest(
                                        {.coverUrl = "http://127.0.0.1:9/c.jpg",
                                         .nickname = Gbk("小明"),
                                         .playUrl = "http://127.0.0.1:9/" + std::to_string(n),
                                         .title = std::to_string(n),
                                         .singer = {}}));
        };
        for (int n = 1; n <= 3; ++n)
            ASSERT_TRUE(request(first, n));
        EXPECT_EQ(room_->songs().SongCount(), 2) << "a user's third waits no more";
        ASSERT_TRUE(request(second, 4));
        ASSERT_TRUE(request(second, 5));
        if (limitLoopback) {
            // Both are 127.0.0.1: one user, who already has two waiting.
            EXPECT_EQ(room_->songs().SongCount(), 2);
        } else {
            EXPECT_EQ(room_->songs().SongCount(), 3) << "the whole queue holds three";
        }
        const QStringList lines = LogLines();
        EXPECT_THAT(lines.join(QLatin1Char('\n')).toStdString(), HasSubstr("已有 2 首在排队"));
        if (!limitLoopback) {
            EXPECT_THAT(lines.join(QLatin1Char('\n')).toStdString(), HasSubstr("队列已满"));
        }
        // Once one plays, there is room again.
        room_->queue().StartNextSong();
        ASSERT_TRUE(request(first, 6));
        EXPECT_EQ(room_->songs().SongAt(room_->songs().SongCount() - 1).title, "6");
    }
}

// The room tells the requester, and nobody else, why a song will not be
// heard: a chat line from the system robot, with the robot's avatar from
// the catalogue. Older clients show it as any chat line.
TEST_F(RoomLimitsTest, ARefusedOrUnplayableSongIsToldToItsRequesterAlone) {
    ServerRoomOptions options;
    options.limits.maxSongsPerUser = 1;
    options.catalogUrl = QStringLiteral("http://127.0.0.1:9/");
    Start(options);
    WireClient& requester = Join();
    WireClient& other = Join();
    player_.play(QStringLiteral("http://127.0.0.1:9/playing.mp3"));  // requests wait
    auto robot = [](const char* text) {
        return "http://127.0.0.1:9/avatars/robot.pngouu" + Gbk("系统机器人") + "<127.0.0.1:800>" +
               Gbk(text) + "|||3";
    };
    auto request = [&](const std::string& title, const std::string& url) {
        return SendRead(requester, protocol::BuildSongRequest({.coverUrl = "",
                                                               .nickname = Gbk("小明"),
                                                               .playUrl = url,
                                                               .title = title,
                                                               .singer = Gbk("周杰伦")}));
    };

    std::vector<size_t> seen = Seen();
    ASSERT_TRUE(request(Gbk("七里香"), "file:///etc/passwd"));  // queued: its turn decides
    ASSERT_TRUE(request(Gbk("晴天"), "http://127.0.0.1:9/s.mp3"));
    ASSERT_TRUE(request(Gbk("<b>长</b>") + std::string(300, 't'), "http://127.0.0.1:9/s.mp3"));
    ASSERT_EQ(room_->songs().SongCount(), 1);
    // Titles are cut at 64 bytes and cannot shift the line's separators.
    const std::string longTitle = "＜b＞长＜/b＞" + std::string(64 - 9, 't');
    ASSERT_TRUE(QTest::qWaitFor([&] { return Count(requester) >= seen[0] + 2; }, kDeadlineMs));
    const auto texts = Texts(requester);
    EXPECT_THAT(
        std::vector<std::string>(texts.begin() + static_cast<std::ptrdiff_t>(seen[0]), texts.end()),
        ElementsAre(robot("《晴天》没有加入队列：你已有1首歌在等待"),
                    robot(("《" + longTitle + "》没有加入队列：歌名、歌手或地址太长").c_str())));
    seen[0] += 2;

    // Its turn comes and its address cannot be played.
    player_.setState(platform::Player::State::Stopped);
    room_->queue().Tick();
    EXPECT_EQ(room_->songs().SongCount(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Count(requester) >= seen[0] + 1; }, kDeadlineMs));
    EXPECT_EQ(Texts(requester)[seen[0]], robot("《七里香》无法播放：不是 http 或 https 地址"));
    seen[0] += 1;
    ExpectNothingMore(seen);
    EXPECT_EQ(Count(other), seen[1]);
}

// Connection limits, with loopback limited like any address.
class ConnectionLimitsTest : public RoomLimitsTest {
protected:
    void StartLimited(platform::ConnectionLimits connections) {
        connections.limitLoopback = true;
        ServerRoomOptions options;
        options.connections = connections;
        RoomLimitsTest::Start(options);
        QObject::connect(&room_->socket(), &platform::ServerSocket::connectionRefused, room_.get(),
                         [this](const QString&, Refusal why) { refusals_.push_back(why); });
    }
    // A connection the server refuses: reset at once, without a word.
    void ExpectRefused(Refusal why) {
        const size_t before = refusals_.size();
        WireClient refused(Port());
        ASSERT_TRUE(refused.IsConnected()) << "the system completes the handshake";
        ASSERT_TRUE(QTest::qWaitFor([&] { return refused.PeerClosed(); }, kDeadlineMs));
        EXPECT_EQ(refused.BlockCount(), 0u);
        ASSERT_EQ(refusals_.size(), before + 1);
        EXPECT_EQ(refusals_.back(), why);
    }

    std::vector<Refusal> refusals_;
};

TEST_F(ConnectionLimitsTest, OneAddressHoldsOnlySoManyConnections) {
    platform::ConnectionLimits limits;
    limits.maxPerAddress = 2;
    StartLimited(limits);
    WireClient& first = Join();
    Join();
    ExpectRefused(Refusal::TooManyFromAddress);
    EXPECT_EQ(Users().UserCount(), 2);
    // Once one leaves there is room again.
    first.Close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Users().UserCount() == 1; }, kDeadlineMs));
    Join();
    EXPECT_EQ(Users().UserCount(), 2);
}

TEST_F(ConnectionLimitsTest, TheServerHoldsOnlySoManyConnectionsInAll) {
    platform::ConnectionLimits limits;
    limits.maxConnections = 2;
    limits.maxPerAddress = 100;
    StartLimited(limits);
    Join();
    Join();
    ExpectRefused(Refusal::TooManyConnections);
    EXPECT_EQ(Users().UserCount(), 2);
}

TEST_F(ConnectionLimitsTest, AnAddressThatConnectsTooFastIsRefused) {
    platform::ConnectionLimits limits;
    limits.connectBurst = 2;
    limits.connectsPerSecond = 0.001;
    StartLimited(limits);
    WireClient& first = Join();
    first.Close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Users().UserCount() == 0; }, kDeadlineMs));
    Join();
    ExpectRefused(Refusal::TooFast);
    EXPECT_EQ(Users().UserCount(), 1);
}

// A raw loopback client that takes its greeting and then stops answering
// altogether: a socket filter makes its system drop every segment that
// arrives, so nothing is acknowledged, as with a frozen or unplugged machine.
class FrozenPeer : public RawPeer {
public:
    using RawPeer::RawPeer;

    void Freeze() {
        sock_filter dropAll[] = {BPF_STMT(BPF_RET | BPF_K, 0)};
        sock_fprog program{1, dropAll};
        EXPECT_EQ(
            ::setsockopt(Descriptor(), SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program), 0);
    }
};

TEST_F(RoomLimitsTest, APeerThatStopsAnsweringIsAnnouncedGoneWithOrWithoutTraffic) {
    ServerRoomOptions options;
    options.connections.keepAlive = {
        .idleSeconds = 1, .intervalSeconds = 1, .probes = 2, .userTimeoutMs = 2500};
    Start(options);
    WireClient& observer = Join();
    for (const bool traffic : {false, true}) {
        SCOPED_TRACE(traffic ? "while lines are sent to it" : "while the room is quiet");
        FrozenPeer frozen(Port());
        const QString address = QString::fromStdString(frozen.Address());
        // Frozen once its greeting is out, so a quiet room is quiet.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return Containing(observer, frozen.Address() + "|||2") == 1 &&
                       room_->socket().PendingMessages(address) == 0;
            },
            kDeadlineMs));
        frozen.Freeze();
        const std::string gone = frozen.Address() + "|||5";
        bool announced = false;
        for (int n = 0; !announced && n < 100; ++n) {
            if (traffic) {
                ASSERT_TRUE(Send(observer, ChatText(Gbk("小明"), std::to_string(n))));
            }
            announced = QTest::qWaitFor([&] { return Containing(observer, gone) == 1; }, 600);
        }
        EXPECT_TRUE(announced);
        EXPECT_EQ(Users().UserCount(), 1);
    }
}

// The system's own timers lose a peer that died a while before anything was
// sent to it: the data stops the keepalive probes and starts the bound on
// unacknowledged data afresh. Here that bound is ten minutes, so only the
// watch of each peer's last sign of life can drop the frozen peer in time;
// the quiet peers that still answer the probes stay.
TEST_F(RoomLimitsTest, APeerSilentPastTheLimitIsDroppedWhateverWasSentAndQuietLivePeersStay) {
    ServerRoomOptions options;
    options.connections.keepAlive = {.idleSeconds = 1,
                                     .intervalSeconds = 1,
                                     .probes = 2,
                                     .userTimeoutMs = 600'000,
                                     .deadAfterMs = 3000,
                                     .watchIntervalMs = 200};
    Start(options);
    // Neither ever sends while the room is quiet; the observer hears of the
    // frozen peer before the frozen peer's own greeting ends, so without its
    // answers to the probes it would look dead first.
    WireClient& talker = Join();
    WireClient& observer = Join();
    QSignalSpy dropped(&room_->socket(), &platform::ServerSocket::deadPeerDropped);
    for (const bool traffic : {false, true}) {
        SCOPED_TRACE(traffic ? "while lines are sent to it" : "while the room is quiet");
        FrozenPeer frozen(Port());
        const QString address = QString::fromStdString(frozen.Address());
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return Containing(observer, frozen.Address() + "|||2") == 1 &&
                       room_->socket().PendingMessages(address) == 0;
            },
            kDeadlineMs));
        frozen.Freeze();
        const std::string gone = frozen.Address() + "|||5";
        bool announced = false;
        for (int n = 0; !announced && n < 100; ++n) {
            if (traffic) {
                ASSERT_TRUE(Send(talker, ChatText(Gbk("小明"), std::to_string(n))));
            }
            announced = QTest::qWaitFor([&] { return Containing(observer, gone) == 1; }, 600);
        }
        ASSERT_TRUE(announced);
        ASSERT_FALSE(dropped.isEmpty());
        EXPECT_EQ(dropped.takeLast().at(0).toString(), address);
        EXPECT_TRUE(dropped.isEmpty());
        EXPECT_EQ(Users().UserCount(), 2);
        EXPECT_TRUE(room_->socket().IsConnected(QString::fromStdString(observer.Address())));
        EXPECT_TRUE(room_->socket().IsConnected(QString::fromStdString(talker.Address())));
    }
}

}  // namespace
}  // namespace vinylo::server
