#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QTest>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/fake_player.h"
#include "platform/server_socket.h"
#include "protocol/gbk.h"
#include "server/chat_log.h"
#include "server/connection_registry.h"
#include "server/online_users_model.h"
#include "server/server_room.h"
#include "server/server_window.h"
#include "server/song_queue_model.h"
#include "tests/support/wire_client.h"

namespace vinylo::server {

inline constexpr int kDeadlineMs = 20000;

inline std::string Gbk(const char* utf8) {
    return protocol::Utf8ToGbk(utf8);
}

// A client's ChatText exactly as the client lays it out.
inline std::string ChatText(const std::string& nickname, const std::string& text) {
    return "http://127.0.0.1/a.png"
           "ouutx%tx" +
           nickname +
           "bq<"
           "127.0.0.1"
           ">cjbjk" +
           text + "|||1";
}

// What a client received, without the barriers the tests sent themselves.
inline bool IsBarrier(const std::string& block) {
    return block.rfind("#barrier-", 0) == 0;
}
inline std::vector<testing::WireClient::Block> Blocks(const testing::WireClient& client) {
    std::vector<testing::WireClient::Block> blocks;
    for (testing::WireClient::Block& block : client.Blocks()) {
        if (!IsBarrier(block.bytes))
            blocks.push_back(std::move(block));
    }
    return blocks;
}
inline std::vector<std::string> Texts(const testing::WireClient& client) {
    std::vector<std::string> texts;
    for (std::string& text : client.BlockTexts()) {
        if (!IsBarrier(text))
            texts.push_back(std::move(text));
    }
    return texts;
}
inline size_t Count(const testing::WireClient& client) {
    return Texts(client).size();
}

// Messages received, counted by their code separators: a reader thread that
// was held up can find two messages in one read, and a wait that only needs
// them to have arrived should not depend on that.
inline size_t MessageCount(const testing::WireClient& client) {
    size_t count = 0;
    for (const std::string& block : Texts(client))
        count += testing::CountMessageEnds(block);
    return count;
}

inline size_t CountCode(const testing::WireClient& client, const std::string& code) {
    size_t count = 0;
    for (const std::string& block : Texts(client)) {
        if (block.size() >= code.size() + 3 &&
            block.compare(block.size() - code.size() - 3, std::string::npos, "|||" + code) == 0) {
            ++count;
        }
    }
    return count;
}

// A raw loopback connection to the server that never reads: what the server
// sends it waits in the system's buffers.
class RawPeer {
public:
    explicit RawPeer(uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        sockaddr_in local{};
        socklen_t length = sizeof local;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length);
        address_ = "127.0.0.1:" + std::to_string(ntohs(local.sin_port));
    }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;
    ~RawPeer() { ::close(fd_); }

    const std::string& Address() const { return address_; }
    int Descriptor() const { return fd_; }

private:
    int fd_ = -1;
    std::string address_;
};

// The real room and its window listening on an ephemeral port, with loopback
// clients that have been greeted. It plays through `player_`, a fake, unless
// the options bring a player.
class ServerFixture : public ::testing::Test {
protected:
    void StartServer(ServerRoomOptions options = {}) {
        window_.reset();
        room_.reset();
        if (options.player == nullptr)
            options.player = &player_;
        room_ = std::make_unique<ServerRoom>(options);
        ServerWindowOptions windowOptions;
        windowOptions.trayAvailable = false;
        window_ = std::make_unique<ServerWindow>(*room_, windowOptions);
        QObject::connect(&room_->socket(), &platform::ServerSocket::dataArrived, room_.get(),
                         [this](const QString& address, const QByteArray& bytes) {
                             bytesRead_[address.toStdString()] += static_cast<size_t>(bytes.size());
                         });
        QObject::connect(&room_->socket(), &platform::ServerSocket::messageHandedOver, room_.get(),
                         [this](const QString& address, qint64 steadyNs) {
                             handedOver_[address.toStdString()].push_back(steadyNs);
                         });
        QObject::connect(&room_->socket(), &platform::ServerSocket::blockRefused, room_.get(),
                         [this](const QString& address, qint64 size) {
                             bytesRead_[address.toStdString()] += static_cast<size_t>(size);
                         });
        ASSERT_TRUE(room_->socket().Listen(0));
    }
    void SetUp() override { StartServer(); }
    void TearDown() override {
        window_.reset();
        room_.reset();
    }

    uint16_t Port() const { return room_->socket().Port(); }
    OnlineUsersModel& Users() const { return room_->users(); }
    ConnectionRegistry& Registry() const { return room_->registry(); }
    // A cell of the online-users list as the list shows it.
    QString Cell(int row, int column) const {
        return Users().data(Users().index(row, column)).toString();
    }

    // Connects a client and waits until its greeting is complete (its name,
    // its address, one entry per listed user) and every earlier client has
    // heard of it.
    testing::WireClient& Join(testing::WireClient::Options options = {}) {
        const size_t listed = static_cast<size_t>(Users().UserCount());
        std::vector<size_t> before;
        for (const auto& client : clients_)
            before.push_back(MessageCount(*client));
        clients_.push_back(std::make_unique<testing::WireClient>(Port(), options));
        reads_.push_back(options.read);
        testing::WireClient& client = *clients_.back();
        EXPECT_TRUE(client.IsConnected());
        if (options.read) {
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return MessageCount(client) >= listed + 3; }, kDeadlineMs));
        } else {
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return static_cast<size_t>(Users().UserCount()) == listed + 1; },
                kDeadlineMs));
        }
        for (size_t i = 0; i < before.size(); ++i) {
            if (!Listening(i))
                continue;
            EXPECT_TRUE(QTest::qWaitFor([&] { return MessageCount(*clients_[i]) >= before[i] + 1; },
                                        kDeadlineMs));
        }
        return client;
    }

    // One send call with exactly these bytes. Every send of a test goes
    // through here, so SendRead knows how much the server has to read.
    [[nodiscard]] bool Send(testing::WireClient& client, const std::string& bytes) {
        bytesSent_[client.Address()] += bytes.size();
        return client.Send(bytes);
    }
    // One send, and a wait until the server has read every byte sent so far
    // (and so has handled it): what it causes is on its way before anything
    // the test does next.
    [[nodiscard]] bool SendRead(testing::WireClient& client, const std::string& bytes) {
        if (!Send(client, bytes))
            return false;
        const std::string address = client.Address();
        const size_t total = bytesSent_[address];
        return QTest::qWaitFor([&] { return bytesRead_[address] >= total; }, kDeadlineMs);
    }

    // Every listening client receives nothing after its first `seen[i]`
    // blocks (clients in the order they joined). The proof is a barrier:
    // a message broadcast now reaches each client after everything the
    // server sent it before, and must be the next thing it gets. It goes in
    // the presence lane, which nothing waiting can be behind.
    void ExpectNothingMore(const std::vector<size_t>& seen) {
        const std::string barrier = "#barrier-" + std::to_string(++barriers_) + "#|||4";
        Registry().BroadcastToAll(barrier, platform::SendLane::Presence);
        for (size_t i = 0; i < seen.size() && i < clients_.size(); ++i) {
            if (!Listening(i))
                continue;
            testing::WireClient& client = *clients_[i];
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    const auto texts = client.BlockTexts();
                    return std::find(texts.begin(), texts.end(), barrier) != texts.end();
                },
                kDeadlineMs))
                << "client " << i;
            EXPECT_EQ(Count(client), seen[i]) << "client " << i;
        }
    }
    std::vector<size_t> Seen() const {
        std::vector<size_t> seen;
        for (const auto& client : clients_)
            seen.push_back(Count(*client));
        return seen;
    }

    bool Listening(size_t i) const {
        return reads_[i] && clients_[i]->IsConnected() && !clients_[i]->PeerClosed();
    }

    platform::FakePlayer player_;  // outlives the room
    std::unique_ptr<ServerRoom> room_;
    std::unique_ptr<ServerWindow> window_;
    std::vector<std::unique_ptr<testing::WireClient>> clients_;
    std::vector<bool> reads_;
    std::map<std::string, size_t> bytesSent_;
    std::map<std::string, size_t> bytesRead_;
    int barriers_ = 0;
    // When each message to a peer was wholly handed to the system, by address.
    std::map<std::string, std::vector<qint64>> handedOver_;

    // The messages `from` to `to` (counted as Blocks() counts them) left the
    // server at least the pacing gap apart. Checked where the server decides
    // it: on a loaded machine the system may hold one message back and then
    // deliver it closer to the next than the server sent it.
    void ExpectApart(const testing::WireClient& client, size_t from, size_t to) {
        const std::vector<qint64>& times = handedOver_[client.Address()];
        std::vector<size_t> stream;  // indices among everything sent, barriers included
        const auto all = client.BlockTexts();
        for (size_t i = 0; i < all.size(); ++i) {
            if (!IsBarrier(all[i]))
                stream.push_back(i);
        }
        for (size_t i = from + 1; i < to && i < stream.size(); ++i) {
            ASSERT_LT(stream[i], times.size());
            EXPECT_GE(times[stream[i]] - times[stream[i - 1]], 50'000'000) << "message " << i;
        }
    }
};

}  // namespace vinylo::server
