/*
 * Tests ServerSocket against real WireClient connections on loopback. A fixture listens on an
 * ephemeral port, records clientEntered, clientLeft and dataArrived into vectors, and pumps the
 * event loop through qWaitFor. Outgoing messages to a plain peer are paced at least 50 ms apart
 * per peer, with presence notices on a separate lane. A peer that sends the framing hello as its
 * first message switches to framed mode, where each message ends in a zero byte and nothing waits
 * for a gap. The tests also cover leave reporting, the per-peer pending-bytes bound and the
 * block-size bound.
 */
#include "platform/server_socket.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "protocol/framing.h"
#include "tests/support/wire_client.h"

namespace vinylo::platform {
namespace {

using testing::WireClient;
using namespace std::chrono_literals;

constexpr int kDeadlineMs = 20000;

// Copies exactly size() bytes, so the result is not cut short at a zero byte.
QByteArray Bytes(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// A listening socket on an ephemeral port that records its events.
class ServerSocketTest : public ::testing::Test {
protected:
    // The default comes from a default ConnectionLimits, so only maxPendingBytes differs from the
    // defaults.
    void Listen(qint64 maxPendingBytes = ConnectionLimits{}.maxPendingBytes) {
        ConnectionLimits limits;
        limits.maxPendingBytes = maxPendingBytes;
        Listen(limits);
    }
    void Listen(const ConnectionLimits& limits) {
        // The socket has no Qt parent; the fixture's unique_ptr owns it. Port 0 asks the system
        // for an ephemeral port.
        socket_ = std::make_unique<ServerSocket>(nullptr, limits);
        QObject::connect(socket_.get(), &ServerSocket::clientEntered,
                         [this](const QString& a) { entered_.push_back(a); });
        QObject::connect(socket_.get(), &ServerSocket::clientLeft,
                         [this](const QString& a) { left_.push_back(a); });
        QObject::connect(
            socket_.get(), &ServerSocket::dataArrived,
            [this](const QString& a, const QByteArray& b) { arrived_.emplace_back(a, b); });
        ASSERT_TRUE(socket_->Listen(0)) << socket_->ErrorString().toStdString();
    }

    // Connects a client and waits until the server has accepted it.
    std::unique_ptr<WireClient> Connect(WireClient::Options options = {}) {
        // Counts entries before connecting, so the wait recognises this client's entry even when
        // others entered earlier.
        const size_t before = entered_.size();
        auto client = std::make_unique<WireClient>(socket_->Port(), options);
        EXPECT_TRUE(client->IsConnected());
        EXPECT_TRUE(QTest::qWaitFor([&] { return entered_.size() > before; }, kDeadlineMs));
        return client;
    }

    // The addresses in entered_ are the keys passed to Send, IsConnected, PendingBytes and
    // Disconnect.
    std::unique_ptr<ServerSocket> socket_;
    std::vector<QString> entered_;
    std::vector<QString> left_;
    std::vector<std::pair<QString, QByteArray>> arrived_;
};

// Connect waits for each entry, so entered_ follows connect order and can be matched against each
// client.
TEST_F(ServerSocketTest, ReportsEachPeerByItsIpv4AddressAndPort) {
    Listen();
    auto first = Connect();
    auto second = Connect();
    ASSERT_EQ(entered_.size(), 2u);
    EXPECT_EQ(entered_[0].toStdString(), first->Address());
    EXPECT_EQ(entered_[1].toStdString(), second->Address());
    EXPECT_TRUE(socket_->IsConnected(entered_[0]));
    EXPECT_EQ(socket_->ConnectionCount(), 2);
}

TEST_F(ServerSocketTest, DeliversWhatArrivesAsOneBlockFromItsPeer) {
    Listen();
    auto client = Connect();
    // The whole block arrives as one dataArrived, carrying the peer's address.
    ASSERT_TRUE(client->Send("hello|||1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !arrived_.empty(); }, kDeadlineMs));
    EXPECT_EQ(arrived_[0].first.toStdString(), client->Address());
    EXPECT_EQ(arrived_[0].second, QByteArray("hello|||1"));
}

TEST_F(ServerSocketTest, KeepsMessagesToOnePeerAtLeastFiftyMillisecondsApartInOrder) {
    Listen();
    auto client = Connect();
    auto other = Connect();
    const std::vector<std::string> messages = {"first|||1", "second|||7", "third|||2",
                                               "fourth|||2"};
    // messageHandedOver's steady-clock timestamps, in nanoseconds, kept only for the first peer.
    std::vector<qint64> handedOver;
    QObject::connect(socket_.get(), &ServerSocket::messageHandedOver, socket_.get(),
                     [&](const QString& address, qint64 steadyNs) {
                         if (address == entered_[0])
                             handedOver.push_back(steadyNs);
                     });
    for (const std::string& message : messages) {
        ASSERT_TRUE(socket_->Send(entered_[0], Bytes(message)));
    }
    // Another peer's messages are paced on their own: this one is handed to
    // the system at once instead of waiting behind the first peer's queue.
    ASSERT_TRUE(socket_->Send(entered_[1], Bytes("other|||3")));
    // The other peer had nothing pending, so its message left at once. The first peer still has
    // messages waiting behind its pacing.
    EXPECT_EQ(socket_->PendingBytes(entered_[1]), 0);
    EXPECT_GT(socket_->PendingBytes(entered_[0]), 0);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return client->BlockCount() >= messages.size(); }, kDeadlineMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return other->BlockCount() >= 1; }, kDeadlineMs));

    const auto blocks = client->Blocks();
    ASSERT_EQ(blocks.size(), messages.size());
    ASSERT_EQ(handedOver.size(), messages.size());
    for (size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(blocks[i].bytes, messages[i]);
        // Kept apart where the sender decides it; the system may still hold
        // one back on a loaded machine.
        if (i > 0) {
            // 50'000'000 ns is the 50 ms minimum gap between consecutive handovers to one peer.
            EXPECT_GE(handedOver[i] - handedOver[i - 1], 50'000'000) << "message " << i;
        }
    }
}

TEST_F(ServerSocketTest, MessagesInTurnPassWaitingPresenceNoticesAndEachLaneKeepsItsOrder) {
    Listen();
    auto client = Connect();
    const QString& peer = entered_[0];
    // The first presence notice goes out at once (nothing waits); the rest
    // wait for their turn.
    for (const char* notice : {"p1|||2", "p2|||2", "p3|||5", "p4|||6"}) {
        // p1 goes out immediately. The other notices queue on the presence lane.
        ASSERT_TRUE(socket_->Send(peer, Bytes(notice), SendLane::Presence));
    }
    for (const char* line : {"r1|||3", "r2|||77"}) {
        ASSERT_TRUE(socket_->Send(peer, Bytes(line)));
    }
    ASSERT_TRUE(socket_->Send(peer, Bytes("p5|||2"), SendLane::Presence));
    ASSERT_TRUE(socket_->Send(peer, Bytes("r3|||89")));
    // Seven are pending: p2 to p5 on the presence lane and r1 to r3 on the regular lane. Every
    // regular message is sent before any waiting notice, even r3, which was queued after p5. Each
    // lane keeps its own order.
    EXPECT_EQ(socket_->PendingMessages(peer), 7);
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->BlockCount() >= 8; }, kDeadlineMs));
    EXPECT_THAT(client->BlockTexts(),
                ::testing::ElementsAre("p1|||2", "r1|||3", "r2|||77", "r3|||89", "p2|||2", "p3|||5",
                                       "p4|||6", "p5|||2"));
}

TEST_F(ServerSocketTest, ReportsALeavingPeerOnceAndForgetsIt) {
    Listen();
    auto client = Connect();
    const QString address = entered_[0];
    client->Close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !left_.empty(); }, kDeadlineMs));
    // Everything the socket had posted by now has run once this has.
    bool drained = false;
    // A queued call runs after everything the socket posted earlier. Once it has run, a duplicate
    // leave report would already be in left_.
    QMetaObject::invokeMethod(
        socket_.get(), [&] { drained = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(QTest::qWaitFor([&] { return drained; }, kDeadlineMs));
    EXPECT_THAT(left_, ::testing::ElementsAre(address));
    EXPECT_FALSE(socket_->IsConnected(address));
    // Sending to a peer that has left fails, and so does sending to an address no peer has.
    EXPECT_FALSE(socket_->Send(address, "late|||1"));
    EXPECT_FALSE(socket_->Send(QStringLiteral(":"), "nobody|||1"));
}

TEST_F(ServerSocketTest, DisconnectClosesThePeerAndReportsTheLeaveFromTheEventLoop) {
    Listen();
    auto client = Connect();
    const QString address = entered_[0];
    // Disconnect forgets the peer at once, but clientLeft is emitted later from the event loop,
    // never inside this call.
    socket_->Disconnect(address);
    EXPECT_TRUE(left_.empty()) << "no handler may be re-entered by a leave";
    EXPECT_FALSE(socket_->IsConnected(address));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return client->PeerClosed() && !left_.empty(); }, kDeadlineMs));
    EXPECT_THAT(left_, ::testing::ElementsAre(address));
}

TEST_F(ServerSocketTest, GivesUpAPeerThatFallsTooFarBehindAndNobodyElse) {
    constexpr qint64 kBound = 16 * 1024;
    Listen(kBound);
    // The stalled client never reads and has a 4096-byte receive buffer, so each roughly 4 KB
    // chunk piles up on the server.
    auto stalled = Connect(WireClient::Options{.read = false, .receiveBufferBytes = 4096});
    auto healthy = Connect();
    const QString stalledAddress = entered_[0];
    const QString healthyAddress = entered_[1];
    QSignalSpy dropped(socket_.get(), &ServerSocket::slowPeerDropped);

    const QByteArray chunk(4000, 'x');
    bool refused = false;
    qint64 mostPending = 0;
    // Stops at the first refused send. The pending bytes never exceed the 16 KiB bound, because
    // the send that would pass it drops the peer instead. slowPeerDropped fires once, and
    // clientLeft arrives only afterwards through the event loop.
    for (int i = 0; i < 100 && !refused; ++i) {
        refused = !socket_->Send(stalledAddress, chunk + "|||3");
        mostPending = std::max(mostPending, socket_->PendingBytes(stalledAddress));
        ASSERT_TRUE(left_.empty());
    }
    EXPECT_TRUE(refused);
    EXPECT_LE(mostPending, kBound);
    EXPECT_EQ(dropped.count(), 1);
    EXPECT_FALSE(socket_->IsConnected(stalledAddress));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !left_.empty(); }, kDeadlineMs));
    EXPECT_THAT(left_, ::testing::ElementsAre(stalledAddress));

    // Dropping the stalled peer leaves the healthy one connected and receiving.
    ASSERT_TRUE(socket_->Send(healthyAddress, "still here|||3"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return healthy->BlockCount() >= 1; }, kDeadlineMs));
    EXPECT_EQ(healthy->BlockTexts()[0], "still here|||3");
    EXPECT_TRUE(socket_->IsConnected(healthyAddress));
}

TEST_F(ServerSocketTest, OneMessageLargerThanTheBoundStillReachesAPeerThatKeepsUp) {
    constexpr qint64 kBound = 16 * 1024;
    Listen(kBound);
    auto client = Connect();
    // 40 KiB plus a 4-byte suffix, more than twice the bound. It is accepted because the client
    // keeps reading, and it arrives byte for byte.
    const QByteArray big = QByteArray(40 * 1024, 'y') + "|||3";
    ASSERT_TRUE(socket_->Send(entered_[0], big));
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->Received().size() >= size_t(big.size()); },
                                kDeadlineMs));
    EXPECT_EQ(client->Received(), big.toStdString());
    EXPECT_TRUE(socket_->IsConnected(entered_[0]));
}

// ---- framed peers ----

const std::string kHello = protocol::framing::HelloMessage();
// The accept reply as the client sees it on the wire, with its trailing zero byte.
const std::string kAnswer = protocol::framing::AcceptMessage() + std::string(1, '\0');

// Appends the terminating zero byte that a framed message carries.
std::string Z(const std::string& message) {
    return message + std::string(1, '\0');
}

TEST_F(ServerSocketTest, AHelloIsAnsweredAndWhatWaitsGoesOutFramedAtOnce) {
    Listen();
    auto client = Connect();
    const QString& peer = entered_[0];
    // A greeting: the first goes out at once, designed; the rest wait.
    for (const char* message : {"name|||1", "address|||7", "entry|||2"})
        ASSERT_TRUE(socket_->Send(peer, Bytes(message)));
    ASSERT_TRUE(client->Send(kHello));
    // Before the hello, "name|||1" went out at once unframed and the other two waited. On the
    // hello, the server sends the accept reply and then the waiting messages, each
    // zero-terminated, with no gap between them.
    const std::string greeting = "name|||1" + kAnswer + Z("address|||7") + Z("entry|||2");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return client->Received().size() >= greeting.size(); }, kDeadlineMs));
    EXPECT_EQ(client->Received(), greeting);
    // From now on nothing waits for a gap: both are handed over together
    // once the handlers of this turn are done.
    ASSERT_TRUE(socket_->Send(peer, Bytes("line|||3")));
    ASSERT_TRUE(socket_->Send(peer, Bytes("name|||6"), SendLane::Presence));
    // Both sends are handed over by a posted event; after it runs, nothing is pending.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(socket_->PendingBytes(peer), 0);
    const std::string all = greeting + Z("line|||3") + Z("name|||6");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return client->Received().size() >= all.size(); }, kDeadlineMs));
    EXPECT_EQ(client->Received(), all);
    // No message with a zero byte inside, and no empty one, is sent.
    EXPECT_FALSE(socket_->Send(peer, QByteArray("a\0b|||4", 7)));
    EXPECT_FALSE(socket_->Send(peer, QByteArray()));
    EXPECT_TRUE(socket_->IsConnected(peer));

    // The peer's messages: a designed one still before its zero byte, then
    // framed, several in one send and one cut in two.
    ASSERT_TRUE(client->Send("d1|||1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived_.size() == 1; }, kDeadlineMs));
    ASSERT_TRUE(client->Send(std::string(1, '\0') + Z("f1|||1") + Z("f2|||10") + "f3|"));
    ASSERT_TRUE(client->Send(Z("||76")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived_.size() == 4; }, kDeadlineMs));
    std::vector<std::string> got;
    for (const auto& [address, bytes] : arrived_) {
        EXPECT_EQ(address, peer);
        got.push_back(bytes.toStdString());
    }
    // The hello itself is the socket's business.
    EXPECT_THAT(got, ::testing::ElementsAre("d1|||1", "f1|||1", "f2|||10", "f3|||76"));
}

TEST_F(ServerSocketTest, AFramedPeerKeepsTheBlockBound) {
    ConnectionLimits limits;
    // With maxBlockBytes at 64, the 204-byte framed block is refused and reported once through
    // blockRefused. The block after it is still delivered.
    limits.maxBlockBytes = 64;
    Listen(limits);
    QSignalSpy refused(socket_.get(), &ServerSocket::blockRefused);
    auto client = Connect();
    ASSERT_TRUE(client->Send(kHello));
    // The reply to the hello is exactly the accept message, since nothing was waiting to follow
    // it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->Received() == kAnswer; }, kDeadlineMs));
    ASSERT_TRUE(
        client->Send(std::string(1, '\0') + Z(std::string(200, 'x') + "|||1") + Z("ok|||1")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived_.size() == 1; }, kDeadlineMs));
    EXPECT_EQ(arrived_[0].second, QByteArray("ok|||1"));
    EXPECT_EQ(refused.count(), 1);
}

TEST_F(ServerSocketTest, AHelloAfterAnotherMessageIsAnOrdinaryBlock) {
    Listen();
    auto client = Connect();
    const QString& peer = entered_[0];
    ASSERT_TRUE(client->Send("first|||1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived_.size() == 1; }, kDeadlineMs));
    // A hello sent after another message is reported as an ordinary block, and the peer stays
    // unframed.
    ASSERT_TRUE(client->Send(kHello));
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived_.size() == 2; }, kDeadlineMs));
    EXPECT_EQ(arrived_[1].second.toStdString(), kHello);
    // Still designed: paced, no zero bytes.
    ASSERT_TRUE(socket_->Send(peer, Bytes("a|||4")));
    ASSERT_TRUE(socket_->Send(peer, Bytes("b|||4")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->BlockCount() == 2; }, kDeadlineMs));
    EXPECT_THAT(client->BlockTexts(), ::testing::ElementsAre("a|||4", "b|||4"));
}

}  // namespace
}  // namespace vinylo::platform
