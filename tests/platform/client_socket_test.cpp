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

#include "tests/support/wire_listener.h"

namespace vinylo::platform {
namespace {

using testing::WireClient;
using testing::WireListener;
using namespace std::chrono_literals;

constexpr int kDeadlineMs = 20000;

// A client socket that writes down what it reports.
class ClientSocketTest : public ::testing::Test {
protected:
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
        socket_->Connect(QStringLiteral("127.0.0.1"), listener.port());
        EXPECT_TRUE(QTest::qWaitFor([&] { return connected_ == 1; }, kDeadlineMs));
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
        QTcpServer gone;
        ASSERT_TRUE(gone.listen(QHostAddress::LocalHost, 0));
        closedPort = gone.serverPort();
    }
    socket_->Connect(QStringLiteral("127.0.0.1"), closedPort);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !failures_.empty(); }, kDeadlineMs));
    EXPECT_FALSE(failures_[0].isEmpty());
    EXPECT_EQ(socket_->state(), ClientSocket::State::Unconnected);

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
    for (int i = 0; i < 16; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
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
    WireListener listener(WireListener::Options{.backlog = 0});
    const std::vector<int> fillers = FillBacklog(listener.port());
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
    QObject::connect(socket_.get(), &ClientSocket::messageHandedOver, socket_.get(),
                     [&](qint64 steadyNs) { handedOver.push_back(steadyNs); });
    ASSERT_TRUE(socket_->Send("first|||1"));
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
    server->Close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed_ > 0; }, kDeadlineMs));
    ASSERT_EQ(blocks_.size(), 2u);
    EXPECT_EQ(blocks_[1], QByteArray("bye|||4"));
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
    EXPECT_FALSE(socket_->Send("connecting|||1"));
    // A second attempt while the first runs fails and leaves the first alone.
    socket_->Connect(QStringLiteral("127.0.0.1"), listener.port());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return connected_ == 1 && !failures_.empty(); }, kDeadlineMs));
    EXPECT_EQ(failures_.size(), 1u);
    EXPECT_TRUE(socket_->IsConnected());
}

TEST_F(ClientSocketTest, AServerThatStopsReadingCostsMessagesNotTheConnection) {
    constexpr qint64 kBound = 16 * 1024;
    Make(kBound);
    WireListener listener(WireListener::Options{.backlog = 16, .receiveBufferBytes = 4096});
    auto server = ConnectTo(listener, WireClient::Options{.read = false});
    ASSERT_NE(server, nullptr);
    const QByteArray chunk(4000, 'x');
    bool refused = false;
    qint64 mostPending = 0;
    for (int i = 0; i < 200 && !refused; ++i) {
        refused = !socket_->Send(chunk + "|||1");
        mostPending = std::max(mostPending, socket_->PendingBytes());
    }
    EXPECT_TRUE(refused);
    EXPECT_LE(mostPending, kBound);
    EXPECT_TRUE(socket_->IsConnected());
    EXPECT_EQ(closed_, 0);
}

}  // namespace
}  // namespace vinylo::platform
