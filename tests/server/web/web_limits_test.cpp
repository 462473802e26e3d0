// Everything a web guest sends or opens is bounded, as for a desktop client,
// and then some: frames, what waits for it, time to handshake and to join,
// the page it comes from, and the pings that find dead phones.
#include <gtest/gtest.h>

#include <gmock/gmock.h>
#include <QSignalSpy>

#include "protocol/client_messages.h"
#include "server/song_queue_model.h"

#include "tests/server/web/web_room_fixture.h"

namespace vinylo::server::web {
namespace {

using nlohmann::json;
using testing::WireClient;

class WebLimitsTest : public WebRoomFixture {};

TEST_F(WebLimitsTest, FramesThatDoNotReadAreDroppedAndCountAsFlooding) {
    ServerRoomOptions options;
    options.limits.floodBurst = 3;
    options.limits.floodCloseAfter = 4;
    options.limits.floodPerSecond = 0.001;
    Start(options);
    WireClient& client = JoinClient();
    TestGuest& guest = JoinGuest("小明");
    // Not JSON, not an object, no type, a field missing or of the wrong
    // kind: dropped without a word; a type this server does not know is
    // ignored. Each counts.
    guest.SendText(QStringLiteral("{\"type\":\"typing\",\"text\":\"x\"}"));
    guest.SendText(QStringLiteral("not json"));
    guest.Send({{"type", "chat"}, {"text", "第三句"}});
    EXPECT_TRUE(WaitForMessage(client, Gbk("第三句") + "|||3"));
    for (const char* bad :
         {"[1,2]", "{\"text\":\"no type\"}", "{\"type\":\"chat\"}",
          "{\"type\":\"chat\",\"text\":5}", "{\"type\":\"request\",\"title\":\"a\"}"}) {
        guest.SendText(QString::fromUtf8(bad));
    }
    ASSERT_TRUE(guest.WaitClosed());
    EXPECT_EQ(guest.CloseCode(), 4003);
    EXPECT_TRUE(WaitForMessage(client, "<" + Gbk("小明") + ">" + guest.Address() + "|||5"));
    // Only the readable line ever reached the room.
    EXPECT_EQ(client.Received().find("|||3"), client.Received().rfind("|||3"));
    EXPECT_TRUE(room_->songs().SongCount() == 0);
}

TEST_F(WebLimitsTest, AMessageLongerThanABlockIsDroppedAsADesktopClientsWouldBe) {
    WireClient& client = JoinClient();
    TestGuest& guest = NewGuest();
    ASSERT_TRUE(guest.WaitOpen());
    // Each frame fits; the line it makes, with this avatar, would not.
    const std::string avatar = "http://127.0.0.1:8080/" + std::string(9000, 'a');
    guest.Send({{"type", "join"}, {"version", 1}, {"nickname", "小明"}, {"avatar", avatar}});
    ASSERT_TRUE(guest.WaitFor("playing"));
    guest.Send({{"type", "chat"}, {"text", std::string(9000, 'x')}});
    guest.Send({{"type", "chat"}, {"text", "短的"}});
    EXPECT_TRUE(WaitForMessage(client, Gbk("短的") + "|||3"));
    EXPECT_FALSE(Has(client, std::string(9000, 'x')));
}

// A user is an address: songs waiting from a guest and a desktop client on
// one machine count together.
TEST_F(WebLimitsTest, SongsWaitingPerUserCountBothKindsTogether) {
    ServerRoomOptions options;
    options.connections.limitLoopback = true;
    options.limits.maxSongsPerUser = 2;
    Start(options);
    player_.play(QStringLiteral("http://127.0.0.1:9/playing.mp3"));  // busy: requests wait
    WireClient& client = JoinClient();
    TestGuest& guest = JoinGuest("小明");
    for (const char* title : {"一", "二"}) {
        guest.Send({{"type", "request"},
                    {"title", title},
                    {"singer", ""},
                    {"url", "http://127.0.0.1:9/s.mp3"},
                    {"cover", ""}});
    }
    ASSERT_TRUE(guest.WaitFor("queue", [](const json& f) { return f["total"] == 2; }));
    ASSERT_TRUE(client.Send(
        protocol::BuildSongRequest({"", Gbk("阿强"), "http://127.0.0.1:9/t.mp3", Gbk("三"), ""})));
    // The refusal leaves a line in the log and nothing else.
    QSignalSpy notices(room_.get(), &ServerRoom::notice);
    ASSERT_TRUE(notices.wait(kDeadlineMs));
    EXPECT_THAT(notices[0][0].toString().toStdString(), ::testing::HasSubstr("已有 2 首在排队"));
    EXPECT_EQ(room_->songs().SongCount(), 2);
}

TEST_F(WebLimitsTest, ASocketThatDoesNotJoinInTimeOrWithAnotherVersionIsClosed) {
    WebLimits limits;
    limits.joinTimeoutMs = 300;
    Start({}, limits);
    WireClient& client = JoinClient();
    TestGuest& silent = NewGuest();
    ASSERT_TRUE(silent.WaitOpen());
    // Frames before join are dropped; they never make a member.
    silent.Send({{"type", "chat"}, {"text", "我还没进来"}});
    ASSERT_TRUE(silent.WaitClosed());
    EXPECT_EQ(silent.CloseCode(), 4000);

    TestGuest& newer = NewGuest();
    ASSERT_TRUE(newer.WaitOpen());
    newer.Send({{"type", "join"}, {"version", 2}, {"nickname", "未来"}, {"avatar", ""}});
    ASSERT_TRUE(newer.WaitClosed());
    EXPECT_EQ(newer.CloseCode(), 4000);

    Barrier({&client}, {});
    EXPECT_FALSE(Has(client, Gbk("我还没进来")));
    EXPECT_FALSE(Has(client, "|||5"));
    EXPECT_EQ(Users().UserCount(), 1);
    EXPECT_EQ(room_->socket().admission()->Count(), 1);
}

TEST_F(WebLimitsTest, ManyFramesBeforeJoinCloseTheSocketAsFlooding) {
    TestGuest& guest = NewGuest();
    ASSERT_TRUE(guest.WaitOpen());
    for (int n = 0; n < WebLimits{}.maxFramesBeforeJoin + 1; ++n)
        guest.SendText(QStringLiteral("{}"));
    ASSERT_TRUE(guest.WaitClosed());
    EXPECT_EQ(guest.CloseCode(), 4003);
}

TEST_F(WebLimitsTest, AnOversizedFrameClosesTheGuest) {
    WireClient& client = JoinClient();
    TestGuest& guest = JoinGuest("小明");
    guest.Send({{"type", "chat"}, {"text", std::string(WebLimits{}.maxFrameBytes, 'x')}});
    ASSERT_TRUE(guest.WaitClosed());
    EXPECT_EQ(guest.CloseCode(), 1009);
    EXPECT_TRUE(WaitForMessage(client, "<" + Gbk("小明") + ">" + guest.Address() + "|||5"));
    EXPECT_FALSE(Has(client, std::string(1000, 'x')));
}

TEST_F(WebLimitsTest, AGuestThatStopsReadingIsDroppedAndNobodyElseLosesALine) {
    ServerRoomOptions options;
    options.limits.floodBurst = 1000;
    WebLimits limits;
    limits.maxPendingBytes = 32 * 1024;
    Start(options, limits);
    // A browser that took its greeting and then froze: it never reads.
    WireClient stalled(WebPort(), WireClient::Options{.read = false, .receiveBufferBytes = 4096});
    ASSERT_TRUE(stalled.Send(Handshake(WebPort())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return web_->sockets().OpenCount() == 1; }, kDeadlineMs));
    ASSERT_TRUE(stalled.Send(MaskedTextFrame(JoinText("卡住"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Users().UserCount() == 1; }, kDeadlineMs));
    QSignalSpy dropped(&web_->sockets(), &GuestSockets::slowGuestDropped);
    WireClient& sender = JoinClient();
    TestGuest& listener = JoinGuest("小明");

    const std::string text(8000, 'x');
    int relayed = 0;
    while (dropped.isEmpty() && relayed < 400) {
        ASSERT_TRUE(sender.Send(ClientChatText(Gbk("阿强"), text)));
        ++relayed;
        // The next line follows the relay of this one.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return listener.Frames("chat").size() == size_t(relayed); }, kDeadlineMs))
            << "the listener's lines stalled after " << relayed;
    }
    ASSERT_EQ(dropped.count(), 1);
    EXPECT_LE(dropped[0][1].toLongLong(), limits.maxPendingBytes + 16 * 1024);
    EXPECT_TRUE(WaitForMessage(sender, "<" + Gbk("卡住") + ">" + stalled.Address() + "|||5"));
    EXPECT_EQ(Users().UserCount(), 2);
    EXPECT_EQ(listener.Frames("chat").size(), size_t(relayed));
}

TEST_F(WebLimitsTest, APhoneThatStopsAnsweringPingsGoesAndALiveOneStays) {
    WebLimits limits;
    limits.pingIntervalMs = 100;
    limits.deadAfterMs = 600;
    Start({}, limits);
    // This one reads but never answers a ping, as a phone that vanished.
    WireClient dead(WebPort());
    ASSERT_TRUE(dead.Send(Handshake(WebPort())));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dead.Received().find(" 101 ") != std::string::npos; },
                                kDeadlineMs));
    ASSERT_TRUE(dead.Send(MaskedTextFrame(JoinText("睡着了"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Users().UserCount() == 1; }, kDeadlineMs));
    TestGuest& alive = JoinGuest("醒着");
    ASSERT_TRUE(QTest::qWaitFor([&] { return dead.PeerClosed(); }, kDeadlineMs));
    const auto gone = alive.WaitFor("user_gone");
    ASSERT_TRUE(gone);
    EXPECT_EQ((*gone)["user"]["name"], "睡着了");
    // Several pings have come and gone meanwhile: the live one answered them.
    EXPECT_FALSE(alive.Closed());
    EXPECT_EQ(Users().UserCount(), 1);
}

TEST_F(WebLimitsTest, AHandshakeThatDoesNotFinishInTimeFreesItsPlace) {
    ServerRoomOptions options;
    options.connections.maxConnections = 1;
    WebLimits limits;
    limits.handshakeTimeoutMs = 300;
    Start(options, limits);
    WireClient quiet(WebPort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return quiet.PeerClosed(); }, kDeadlineMs));
    EXPECT_EQ(room_->socket().admission()->Count(), 0);
    JoinGuest("小明");
}

// Connections per address and in all count desktop clients and guests
// together; a guest over a limit is told why.
TEST_F(WebLimitsTest, ConnectionLimitsCountBothKindsTogether) {
    ServerRoomOptions options;
    options.connections.limitLoopback = true;
    options.connections.maxPerAddress = 2;
    Start(options);
    QSignalSpy refused(&web_->sockets(), &GuestSockets::refused);
    JoinClient();
    TestGuest& guest = JoinGuest("小明");

    TestGuest& third = NewGuest();
    ASSERT_TRUE(third.WaitClosed());
    EXPECT_EQ(third.CloseCode(), 4004);
    ASSERT_EQ(refused.count(), 1);
    EXPECT_EQ(refused[0][1].value<platform::ConnectionRefusal>(),
              platform::ConnectionRefusal::TooManyFromAddress);
    WireClient client(room_->socket().Port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.PeerClosed(); }, kDeadlineMs));
    EXPECT_EQ(client.BlockCount(), 0u);

    // Once the guest leaves there is room again, for either kind.
    guest.Close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Users().UserCount() == 1; }, kDeadlineMs));
    JoinClient();
    EXPECT_EQ(Users().UserCount(), 2);
}

TEST_F(WebLimitsTest, APageFromAnotherSiteCannotOpenTheRoom) {
    QSignalSpy refused(&web_->sockets(), &GuestSockets::originRefused);
    TestGuest& evil = NewGuest(QStringLiteral("http://evil.example"));
    EXPECT_FALSE(evil.WaitOpen());
    ASSERT_EQ(refused.count(), 1);
    EXPECT_EQ(refused[0][0].toString(), QStringLiteral("http://evil.example"));
    EXPECT_EQ(Users().UserCount(), 0);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return room_->socket().admission()->Count() == 0; }, kDeadlineMs));
    // The catalogue's page is let in.
    JoinGuest("小明");
}

}  // namespace
}  // namespace vinylo::server::web
