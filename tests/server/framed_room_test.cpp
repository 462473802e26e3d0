// Framed and designed clients in one room, over real loopback connections:
// the same messages in the same order whichever way they are carried, and
// the room's bounds for both.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "platform/client_socket.h"
#include "protocol/framing.h"
#include "protocol/server_messages.h"
#include "server/room_limits.h"
#include "tests/server/server_fixture.h"

namespace vinylo::server {
namespace {

using testing::WireClient;

// Our own client's socket, offering framing, with every message it reports.
class FramedClient {
public:
    explicit FramedClient(uint16_t port) {
        socket_.setOfferFraming(true);
        QObject::connect(
            &socket_, &platform::ClientSocket::dataArrived, &socket_,
            [this](const QByteArray& message) { messages_.push_back(message.toStdString()); });
        socket_.Connect(QStringLiteral("127.0.0.1"), port);
    }
    platform::ClientSocket& socket() { return socket_; }
    const std::vector<std::string>& messages() const { return messages_; }

private:
    platform::ClientSocket socket_;
    std::vector<std::string> messages_;
};

class FramedRoomTest : public ServerFixture {
protected:
    // The messages `client` got after its first `from`, as the other sees them.
    static std::vector<std::string> After(const std::vector<std::string>& all, size_t from) {
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
    }
};

TEST_F(FramedRoomTest, AFramedAndADesignedClientHearTheSameMessagesInTheSameOrder) {
    WireClient& designed = Join();
    FramedClient framed(Port());
    // Its greeting: its name, its address, both users; the designed client
    // hears of it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return framed.messages().size() >= 4; }, kDeadlineMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Count(designed) >= 4; }, kDeadlineMs));
    EXPECT_TRUE(framed.socket().IsFramed());
    EXPECT_EQ(framed.messages()[0], protocol::BuildNameAssigned(2));
    EXPECT_TRUE(framed.messages()[1].ends_with("|||7"));
    EXPECT_TRUE(framed.messages()[3].starts_with(Gbk("<用户2>127.0.0.1:")));
    const size_t designedFrom = Count(designed);
    const size_t framedFrom = framed.messages().size();

    // Each step: what it makes the room send, waited for at both.
    size_t expected = 0;
    auto step = [&](size_t messages, const std::function<void()>& act) {
        act();
        expected += messages;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return Count(designed) >= designedFrom + expected &&
                       framed.messages().size() >= framedFrom + expected;
            },
            kDeadlineMs))
            << "after " << expected << " messages";
    };
    step(2, [&] { ASSERT_TRUE(Send(designed, ChatText(Gbk("甲"), Gbk("你好")))); });
    step(2, [&] {
        ASSERT_TRUE(framed.socket().Send(QByteArray::fromStdString(ChatText(Gbk("乙"), "hi"))));
    });
    step(1, [&] {
        ASSERT_TRUE(framed.socket().Send(QByteArray::fromStdString(
            "http://127.0.0.1/p.pngooobiaoqinghttp://127.0.0.1/a.pngouutx%tx" + Gbk("乙") +
            "|||77")));
    });
    step(1, [&] { Registry().BroadcastToAll(protocol::BuildAnnouncement(Gbk("公告"))); });
    WireClient* third = nullptr;
    step(1, [&] { third = &Join(); });
    step(1, [&] { third->Close(); });
    step(2, [&] { ASSERT_TRUE(Send(designed, ChatText(Gbk("甲"), "again"))); });

    const auto heardDesigned = After(Texts(designed), designedFrom);
    const auto heardFramed = After(framed.messages(), framedFrom);
    EXPECT_EQ(heardFramed, heardDesigned);
    ASSERT_EQ(heardFramed.size(), expected);
    EXPECT_THAT(heardFramed[0], ::testing::HasSubstr(Gbk("你好") + "|||3"));
    EXPECT_THAT(heardFramed[2], ::testing::HasSubstr("hi|||3"));
}

TEST_F(FramedRoomTest, FloodControlCountsEachFramedMessage) {
    const RoomLimits limits;
    WireClient& flooder = Join();
    WireClient& reader = Join();
    ASSERT_TRUE(flooder.Send(protocol::framing::HelloMessage()));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return flooder.Received().find(protocol::framing::AcceptMessage()) != std::string::npos;
        },
        kDeadlineMs));
    // Forty lines in one send: as designed blocks they would be one block,
    // dropped; framed, each is a message that flood control counts.
    std::string burst(1, '\0');
    for (int n = 0; n < 40; ++n)
        burst += ChatText(Gbk("刷屏"), "line " + std::to_string(n)) + std::string(1, '\0');
    ASSERT_TRUE(flooder.Send(burst));
    ASSERT_TRUE(QTest::qWaitFor([&] { return flooder.PeerClosed(); }, kDeadlineMs));
    // Its departure reaches the reader behind every line relayed before it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return CountCode(reader, "5") == 1; }, kDeadlineMs));
    size_t lines = 0;
    for (const std::string& text : Texts(reader))
        lines += text.find(Gbk("刷屏") + "<") != std::string::npos && text.ends_with("|||3");
    EXPECT_EQ(lines, static_cast<size_t>(limits.floodBurst));
}

}  // namespace
}  // namespace vinylo::server
