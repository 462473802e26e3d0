/*
 * Checks ClientSocket against real loopback listeners, with the fixture's lambdas counting
 * connected and closed signals and keeping each failure reason and each block that arrives. Each
 * test calls Connect or Send, then runs the Qt event loop with QTest::qWaitFor until a counter or
 * vector changes, so the tests also show that outcomes come from the event loop and not inside the
 * call. They cover bad addresses and ports, a refused connection, a connect timeout, the pacing of
 * sends, a bound on pending bytes, and the framing offer with servers that ignore or answer it.
 */
#include "platform/client_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTcpServer>
#include <QTest>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "protocol/framing.h"
#include "tests/support/wire_listener.h"

namespace vinylo::platform {
namespace {

using testing::WireClient;
using testing::WireListener;
using namespace std::chrono_literals;

// Upper bound for every wait; qWaitFor returns as soon as its condition holds, so a passing run
// never waits this long.
constexpr int kDeadlineMs = 20000;

// A client socket that writes down what it reports.
class ClientSocketTest : public ::testing::Test {
protected:
    // Replacing socket_ destroys any earlier socket, and its connections go with it; the counters
    // and vectors are not reset, so call this before anything is counted, as SetUp and the bound
    // test do.
    void Make(qint64 maxPendingBytes = ClientSocket::kDefaultMaxPendingBytes) {
        socket_ = std::make_unique<ClientSocket>(nullptr, maxPendingBytes);
        QObject::connect(socket_.get(), &ClientSocket::connected, [this] { ++connected_; });
        QObject::connect(socket_.get(), &ClientSocket::connectFailed,
                         [this](const QString& reason) { failures_.push_back(reason); });
        QObject::connect(socket_.get(), &ClientSocket::dataArrived,
                         [this](const QByteArray& block) { blocks_.push_back(block); });
        QObject::connect(socket_.get(), &ClientSocket::closed, [this] { ++closed_; });
    }

    void SetUp() override { Make(); }

    // Connects to the listener and takes the server's end of the connection.
    std::unique_ptr<WireClient> ConnectTo(WireListener& listener,
                                          WireClient::Options options = {}) {
        // Waits for connected_ to be exactly 1, so this suits one successful connection per
        // fixture; an earlier failed attempt does not get in the way because failures leave
        // connected_ alone.
        socket_->Connect(QStringLiteral("127.0.0.1"), listener.port());
        EXPECT_TRUE(QTest::qWaitFor([&] { return connected_ == 1; }, kDeadlineMs));
        // The kernel completes the handshake before accept, so the client can report connected
        // while the listener has not yet taken the connection.
        auto peer = listener.Accept(std::chrono::milliseconds(kDeadlineMs), options);
        EXPECT_NE(peer, nullptr);
        return peer;
    }

    std::unique_ptr<ClientSocket> socket_;
    int connected_ = 0;
    int closed_ = 0;
    std::vector<QString> failures_;
    std::vector<QByteArray> blocks_;
};

TEST_F(ClientSocketTest, ConnectsAndReportsItFromTheEventLoop) {
    WireListener listener;
    socket_->Connect(QStringLiteral("127.0.0.1"), listener.port());
    EXPECT_EQ(connected_, 0) << "never inside the call";
    EXPECT_EQ(socket_->state(), ClientSocket::State::Connecting);
    ASSERT_TRUE(QTest::qWaitFor([&] { return connected_ == 1; }, kDeadlineMs));
    EXPECT_TRUE(socket_->IsConnected());
    EXPECT_TRUE(failures_.empty());
    EXPECT_NE(listener.Accept(std::chrono::milliseconds(kDeadlineMs)), nullptr);
}

// Every case must fail: a host name, shortened or hex dotted forms, an octet above 255, five
// parts, an empty or space-led address, and the ports 0, 65536 and a negative one.
TEST_F(ClientSocketTest, AnAddressOrPortThatCannotBeUsedFailsFromTheEventLoop) {
    const struct {
        const char* address;
        int port;
    } cases[] = {
        {"localhost", 800},   {"127.0.1", 800},    {"0x7f.0.0.1", 800}, {"256.0.0.1", 800},
        {"1.2.3.4.5", 800},   {"", 800},           {" 127.0.0.1", 800}, {"127.0.0.1", 0},
        {"127.0.0.1", 65536}, {"127.0.0.1", -800},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " port " + std::to_string(c.port));
        // The same socket is reused, so each failed attempt must leave it Unconnected for the next
        // Connect; clearing the failures lets the wait see only this case's report.
        failures_.clear();
        socket_->Connect(QString::fromUtf8(c.address), c.port);
        EXPECT_TRUE(failures_.empty()) << "never inside the call";
        ASSERT_TRUE(QTest::qWaitFor([&] { return !failures_.empty(); }, kDeadlineMs));
        EXPECT_EQ(socket_->state(), ClientSocket::State::Unconnected);
    }
    EXPECT_EQ(connected_, 0);
}

TEST_F(ClientSocketTest, ARefusedConnectionFailsAndMayBeTriedAgain) {
    quint16 closedPort = 0;
    {
        // Port 0 makes the server take a free port; leaving the block closes it, so the connect
        // below is expected to be refused.
        QTcpServer gone;
        ASSERT_TRUE(gone.listen(QHostAddress::LocalHost, 0));
        closedPort = gone.serverPort();
    }
    socket_->Connect(QStringLiteral("127.0.0.1"), closedPort);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failures_.empty(); }, kDeadlineMs));
    EXPECT_FALSE(failures_[0].isEmpty());
    EXPECT_EQ(socket_->state(), ClientSocket::State::Unconnected);

    // The retry on the same socket must succeed and add no second failure.
    WireListener listener;
    EXPECT_NE(ConnectTo(listener), nullptr);
    EXPECT_EQ(failures_.size(), 1u);
}

// Connections nobody accepts fill the listener's queue; the kernel then drops
// the next handshake, and that connect hangs.
std::vector<int> FillBacklog(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<int> fds;
    // Each socket is non-blocking, so connect returns at once and poll waits up to 300 ms for it
    // to finish; a poll that does not report writable marks the handshake as dropped. If all 16
    // connect, the loop ends without a hung one.
    for (int i = 0; i < 16; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        // Kept before connect is tried, so the hung socket too is handed back and closed by the
        // caller.
        fds.push_back(fd);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        pollfd writable{fd, POLLOUT, 0};
        if (::poll(&writable, 1, 300) != 1) {
            break;  // this one hangs: the queue is full
        }
    }
    return fds;
}

TEST_F(ClientSocketTest, AListenerThatNeverAnswersHitsTheTimeOut) {
    // A backlog of 0 keeps the accept queue as short as the kernel allows, so a few unaccepted
    // connections fill it.
    WireListener listener(WireListener::Options{.backlog = 0});
    const std::vector<int> fillers = FillBacklog(listener.port());
    // The failure text names this timeout, as the HasSubstr check below expects.
    socket_->setConnectTimeout(300ms);
    socket_->Connect(QStringLiteral("127.0.0.1"), listener.port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failures_.empty(); }, kDeadlineMs));
    EXPECT_THAT(failures_[0].toStdString(), ::testing::HasSubstr("no answer within 300 ms"));
    EXPECT_EQ(socket_->state(), ClientSocket::State::Unconnected);
    EXPECT_EQ(connected_, 0);
    for (const int fd : fillers) {
        ::close(fd);
    }
}

TEST_F(ClientSocketTest, TwoQuickSendsArriveAsTwoBlocksAtLeastFiftyMillisecondsApart) {
    WireListener listener;
    auto server = ConnectTo(listener);
    ASSERT_NE(server, nullptr);
    std::vector<qint64> handedOver;
    // steadyNs is a steady-clock time in nanoseconds, so the 50'000'000 below is 50 ms.
    QObject::connect(socket_.get(), &ClientSocket::messageHandedOver, socket_.get(),
                     [&](qint64 steadyNs) { handedOver.push_back(steadyNs); });
    ASSERT_TRUE(socket_->Send("first|||1"));
    // "second|||10" is 11 bytes, which is what PendingBytes reports right after: the first message
    // has already left the queue and only the second waits.
    ASSERT_TRUE(socket_->Send("second|||10"));
    // The second waits its turn.
    EXPECT_EQ(socket_->PendingBytes(), qint64{11});
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->BlockCount() >= 2; }, kDeadlineMs));
    const auto blocks = server->Blocks();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].bytes, "first|||1");
    EXPECT_EQ(blocks[1].bytes, "second|||10");
    // Kept apart where the client decides it; the system may still hold one
    // back on a loaded machine.
    ASSERT_EQ(handedOver.size(), 2u);
    EXPECT_GE(handedOver[1] - handedOver[0], 50'000'000);
}

TEST_F(ClientSocketTest, EachArrivalIsOneBlockAndTheLastComesBeforeTheClose) {
    WireListener listener;
    auto server = ConnectTo(listener);
    ASSERT_NE(server, nullptr);
    const std::string gbk = "\xBD\xFB\xD1\xD4|||8";  // 禁言|||8
    ASSERT_TRUE(server->Send(gbk));
    ASSERT_TRUE(QTest::qWaitFor([&] { return blocks_.size() == 1; }, kDeadlineMs));
    EXPECT_EQ(blocks_[0], QByteArray::fromStdString(gbk));

    ASSERT_TRUE(server->Send("bye|||4"));
    // Send and then Close, so the last block and the close reach the client back to back; the
    // checks show the block is reported before closed.
    server->Close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed_ > 0; }, kDeadlineMs));
    ASSERT_EQ(blocks_.size(), 2u);
    EXPECT_EQ(blocks_[1], QByteArray("bye|||4"));
    // Delivering posted and pending events here would let a second, queued closed signal be
    // counted, so the next check shows closed fires once.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(closed_, 1);
    EXPECT_FALSE(socket_->IsConnected());
    EXPECT_FALSE(socket_->Send("late|||1"));
}

TEST_F(ClientSocketTest, SendIsRefusedWhileNotConnected) {
    EXPECT_FALSE(socket_->Send("early|||1"));
    WireListener listener;
    socket_->Connect(QStringLiteral("127.0.0.1"), listener.port());
    // Sends are refused while Connecting too, before the connected signal.
    EXPECT_FALSE(socket_->Send("connecting|||1"));
    // A second attempt while the first runs fails and leaves the first alone.
    socket_->Connect(QStringLiteral("127.0.0.1"), listener.port());
    // Waits for both outcomes: the failure of the second Connect and the success of the first
    // attempt.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return connected_ == 1 && !failures_.empty(); }, kDeadlineMs));
    EXPECT_EQ(failures_.size(), 1u);
    EXPECT_TRUE(socket_->IsConnected());
}

TEST_F(ClientSocketTest, AServerThatStopsReadingCostsMessagesNotTheConnection) {
    constexpr qint64 kBound = 16 * 1024;
    Make(kBound);
    // A 4096-byte receive buffer and a server that never reads make the kernel buffers fill fast,
    // so sends start piling up in the client.
    WireListener listener(WireListener::Options{.backlog = 16, .receiveBufferBytes = 4096});
    auto server = ConnectTo(listener, WireClient::Options{.read = false});
    ASSERT_NE(server, nullptr);
    const QByteArray chunk(4000, 'x');
    bool refused = false;
    qint64 mostPending = 0;
    for (int i = 0; i < 200 && !refused; ++i) {
        // Each message is 4004 bytes; four whole ones come to 16016, under the 16384-byte bound,
        // and a fifth would pass it, so a refusal is expected long before 200 tries.
        refused = !socket_->Send(chunk + "|||1");
        mostPending = std::max(mostPending, socket_->PendingBytes());
    }
    EXPECT_TRUE(refused);
    EXPECT_LE(mostPending, kBound);
    EXPECT_TRUE(socket_->IsConnected());
    EXPECT_EQ(closed_, 0);
}

// ---- framing offered ----

const std::string kHello = protocol::framing::HelloMessage();
// The server's answer is the accept message followed by one zero byte, the byte that ends each
// framed message.
const std::string kAnswer = protocol::framing::AcceptMessage() + std::string(1, '\0');

// Turns blocks into std::string so ElementsAre can compare them with string literals.
std::vector<std::string> Texts(const std::vector<QByteArray>& blocks) {
    std::vector<std::string> texts;
    for (const QByteArray& block : blocks)
        texts.push_back(block.toStdString());
    return texts;
}

TEST_F(ClientSocketTest, AnOfferAServerIgnoresLeavesTheConnectionDesigned) {
    // An older server: a plain socket that drops the unknown message.
    socket_->setOfferFraming(true);
    WireListener listener;
    auto server = ConnectTo(listener);
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->BlockCount() >= 1; }, kDeadlineMs));
    EXPECT_EQ(server->BlockTexts()[0], kHello);

    ASSERT_TRUE(
        server->Send("\xD3\xC3\xBB\xA7"
                     "1|||1"));  // 用户1|||1
    ASSERT_TRUE(QTest::qWaitFor([&] { return blocks_.size() == 1; }, kDeadlineMs));
    // Its blocks are read as blocks, a zero byte in one included.
    ASSERT_TRUE(server->Send(std::string("a|||4\0b|||4", 11)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return blocks_.size() == 2; }, kDeadlineMs));
    EXPECT_EQ(blocks_[1].size(), 11);

    std::vector<qint64> handedOver;
    QObject::connect(socket_.get(), &ClientSocket::messageHandedOver, socket_.get(),
                     [&](qint64 steadyNs) { handedOver.push_back(steadyNs); });
    ASSERT_TRUE(socket_->Send("hi|||1"));
    ASSERT_TRUE(socket_->Send("again|||1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->BlockCount() >= 3; }, kDeadlineMs));
    // No answer came, so the socket stays unframed and sends go out as they are, with no zero
    // after them.
    EXPECT_FALSE(socket_->IsFramed());
    // The designed bytes, one message per block, paced.
    EXPECT_EQ(server->Received(), kHello + "hi|||1again|||1");
    EXPECT_THAT(server->BlockTexts(), ::testing::ElementsAre(kHello, "hi|||1", "again|||1"));
    ASSERT_EQ(handedOver.size(), 2u);
    EXPECT_GE(handedOver[1] - handedOver[0], 50'000'000);
}

TEST_F(ClientSocketTest, AnAnsweredOfferSplitsAtZeroBytesAndSendsFramedWithoutWaiting) {
    socket_->setOfferFraming(true);
    WireListener listener;
    auto server = ConnectTo(listener);
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->BlockCount() >= 1; }, kDeadlineMs));
    // Sent before the answer arrives: designed, and paced after the hello.
    ASSERT_TRUE(socket_->Send("early|||1"));

    // The server's NameAssigned, its answer, and framed messages, the last
    // one cut in two by the network.
    ASSERT_TRUE(server->Send("name|||1" + kAnswer + std::string("a|||7\0b|||2\0c||", 15)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return blocks_.size() == 3; }, kDeadlineMs));
    EXPECT_TRUE(socket_->IsFramed());
    // The held "c||" and this "|2" join into "c|||2", reported once its zero arrives.
    ASSERT_TRUE(server->Send(std::string("|2\0", 3)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return blocks_.size() == 4; }, kDeadlineMs));
    EXPECT_THAT(Texts(blocks_), ::testing::ElementsAre("name|||1", "a|||7", "b|||2", "c|||2"));

    ASSERT_TRUE(socket_->Send("x|||1"));
    ASSERT_TRUE(socket_->Send("y|||10"));
    // Once framed, a message holding a zero byte is refused, since that zero would end it early,
    // and so is an empty one.
    EXPECT_FALSE(socket_->Send(QByteArray("z\0|||1", 6)));
    EXPECT_FALSE(socket_->Send(QByteArray()));
    // After the hello: "early" (designed, or framed if it was still waiting
    // when the answer came), the lone zero, then every message ended by zero.
    const std::string framedTail = std::string("x|||1\0y|||10\0", 13);
    // Waits until what the server has received ends with the two framed messages, whatever came
    // before them.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const std::string got = server->Received();
            return got.size() >= framedTail.size() &&
                   got.compare(got.size() - framedTail.size(), std::string::npos, framedTail) == 0;
        },
        kDeadlineMs));
    const std::string got = server->Received();
    EXPECT_TRUE(got == kHello + "early|||1" + std::string(1, '\0') + framedTail ||
                got == kHello + std::string(1, '\0') + std::string("early|||1\0", 10) + framedTail)
        << got;
}

}  // namespace
}  // namespace vinylo::platform
