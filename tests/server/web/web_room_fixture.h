#pragma once

#include <gtest/gtest.h>

#include <QTest>
#include <QWebSocket>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/fake_player.h"
#include "protocol/gbk.h"
#include "server/connection_registry.h"
#include "server/online_users_model.h"
#include "server/server_room.h"
#include "server/web/guest_sockets.h"
#include "server/web/web_room.h"
#include "tests/support/wire_client.h"

namespace vinylo::server::web {

inline constexpr int kDeadlineMs = 20000;
inline const QString kPageOrigin = QStringLiteral("http://127.0.0.1:8080");

inline std::string Gbk(const char* utf8) {
    return protocol::Utf8ToGbk(utf8);
}

// A desktop client's ChatText, as the client lays it out (texts in GBK).
inline std::string ClientChatText(const std::string& nickname, const std::string& text) {
    return "http://127.0.0.1/a.png"
           "ouutx%tx" +
           nickname + "bq<127.0.0.1>cjbjk" + text + "|||1";
}

// A guest as a browser is one: a QWebSocket in the test's own event loop,
// recording every frame it gets (parsed) and how it was closed.
class TestGuest {
public:
    TestGuest(quint16 port, const QString& origin = kPageOrigin) : socket_(origin) {
        QObject::connect(&socket_, &QWebSocket::textMessageReceived, [this](const QString& text) {
            frames_.push_back(nlohmann::json::parse(text.toStdString()));
        });
        QObject::connect(&socket_, &QWebSocket::connected, [this] {
            opened_ = true;
            address_ = "127.0.0.1:" + std::to_string(socket_.localPort());
        });
        QObject::connect(&socket_, &QWebSocket::disconnected, [this] {
            closed_ = true;
            closeCode_ = socket_.closeCode();
        });
        socket_.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(port)));
    }

    // True once the handshake is done (false: it was refused or timed out).
    bool WaitOpen() {
        return QTest::qWaitFor([&] { return opened_ || closed_; }, kDeadlineMs) && opened_;
    }
    void Send(const nlohmann::json& frame) {
        socket_.sendTextMessage(QString::fromStdString(frame.dump()));
    }
    void SendText(const QString& text) { socket_.sendTextMessage(text); }
    // Opens, sends `join` and waits for the greeting's last frame.
    bool Join(const std::string& nickname,
              const std::string& avatar = "http://127.0.0.1:8080/avatars/default.png") {
        if (!WaitOpen())
            return false;
        Send({{"type", "join"}, {"version", 1}, {"nickname", nickname}, {"avatar", avatar}});
        return WaitFor("playing").has_value();
    }
    void Close() { socket_.close(); }

    // The first frame of `type` at or after `from` (a count of frames)
    // that `match` accepts, waiting for it.
    template <typename Match>
    std::optional<nlohmann::json> WaitFor(const std::string& type, Match match, size_t from = 0) {
        std::optional<nlohmann::json> found;
        (void)QTest::qWaitFor(
            [&] {
                for (size_t i = from; i < frames_.size(); ++i) {
                    if (frames_[i].value("type", "") == type && match(frames_[i])) {
                        found = frames_[i];
                        return true;
                    }
                }
                return false;
            },
            kDeadlineMs);
        return found;
    }
    std::optional<nlohmann::json> WaitFor(const std::string& type, size_t from = 0) {
        return WaitFor(
            type, [](const nlohmann::json&) { return true; }, from);
    }
    std::vector<nlohmann::json> Frames(const std::string& type) const {
        std::vector<nlohmann::json> found;
        for (const auto& frame : frames_) {
            if (frame.value("type", "") == type)
                found.push_back(frame);
        }
        return found;
    }
    size_t FrameCount() const { return frames_.size(); }
    const std::vector<nlohmann::json>& AllFrames() const { return frames_; }
    bool WaitClosed() {
        return QTest::qWaitFor([&] { return closed_; }, kDeadlineMs);
    }
    int CloseCode() const { return closeCode_; }
    bool Closed() const { return closed_; }
    // Our end as the server sees it (kept once the socket is closed).
    const std::string& Address() const { return address_; }
    QWebSocket& socket() { return socket_; }

private:
    QWebSocket socket_;
    std::vector<nlohmann::json> frames_;
    std::string address_;
    bool opened_ = false;
    bool closed_ = false;
    int closeCode_ = 0;
};

// The opening handshake of a WebSocket, as a browser on the catalogue's page
// sends it.
inline std::string Handshake(quint16 port, const QString& origin = kPageOrigin) {
    return "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
           "Origin: " +
           origin.toStdString() + "\r\n\r\n";
}

// One masked text frame, as a browser sends it.
inline std::string MaskedTextFrame(const std::string& text) {
    std::string frame(1, '\x81');
    const size_t size = text.size();
    if (size < 126) {
        frame += static_cast<char>(0x80 | size);
    } else if (size < 65536) {
        frame += static_cast<char>(0x80 | 126);
        frame += static_cast<char>(size >> 8);
        frame += static_cast<char>(size & 0xff);
    } else {
        frame += static_cast<char>(0x80 | 127);
        for (int shift = 56; shift >= 0; shift -= 8)
            frame += static_cast<char>((size >> shift) & 0xff);
    }
    const char mask[4] = {0x12, 0x34, 0x56, 0x78};
    frame.append(mask, 4);
    for (size_t i = 0; i < size; ++i)
        frame += static_cast<char>(text[i] ^ mask[i % 4]);
    return frame;
}

inline std::string JoinText(const std::string& nickname) {
    return nlohmann::json{{"type", "join"}, {"version", 1}, {"nickname", nickname}, {"avatar", ""}}
        .dump();
}

// The real room (over a fake player) with its web room, each on an
// ephemeral port; guests are TestGuests, desktop clients raw WireClients.
class WebRoomFixture : public ::testing::Test {
protected:
    void Start(ServerRoomOptions options = {}, WebLimits limits = {}) {
        web_.reset();
        room_.reset();
        if (options.player == nullptr)
            options.player = &player_;
        room_ = std::make_unique<ServerRoom>(options);
        WebRoomOptions web;
        web.port = 0;
        web.catalogUrl = kPageOrigin;
        web.limits = limits;
        web_ = std::make_unique<WebRoom>(*room_, web);
        ASSERT_TRUE(room_->socket().Listen(0));
        ASSERT_TRUE(web_->Listen());
    }
    void SetUp() override { Start(); }
    void TearDown() override {
        guests_.clear();
        clients_.clear();
        web_.reset();
        room_.reset();
    }

    quint16 WebPort() const { return web_->Port(); }
    OnlineUsersModel& Users() const { return room_->users(); }

    TestGuest& NewGuest(const QString& origin = kPageOrigin) {
        guests_.push_back(std::make_unique<TestGuest>(WebPort(), origin));
        return *guests_.back();
    }
    // A guest in the room with its greeting.
    TestGuest& JoinGuest(const std::string& nickname) {
        const int before = Users().UserCount();
        TestGuest& guest = NewGuest();
        EXPECT_TRUE(guest.Join(nickname));
        EXPECT_EQ(Users().UserCount(), before + 1);
        return guest;
    }
    // A desktop client with its greeting (its name, its address, everyone).
    testing::WireClient& JoinClient() {
        const size_t listed = static_cast<size_t>(Users().UserCount());
        clients_.push_back(std::make_unique<testing::WireClient>(room_->socket().Port()));
        testing::WireClient& client = *clients_.back();
        EXPECT_TRUE(client.IsConnected());
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return MessageCount(client) >= listed + 3; }, kDeadlineMs));
        return client;
    }

    // Messages a desktop client received, counted by their code separators.
    static size_t MessageCount(const testing::WireClient& client) {
        const std::string all = client.Received();
        size_t count = 0;
        for (size_t at = all.find("|||"); at != std::string::npos; at = all.find("|||", at + 3))
            ++count;
        return count;
    }
    static bool Has(const testing::WireClient& client, const std::string& message) {
        return client.Received().find(message) != std::string::npos;
    }
    // Waits until the client has received `message`.
    static bool WaitForMessage(const testing::WireClient& client, const std::string& message) {
        return QTest::qWaitFor([&] { return Has(client, message); }, kDeadlineMs);
    }
    // A message every member gets after everything sent before: what was
    // not there when it arrives did not come.
    void Barrier(const std::vector<testing::WireClient*>& clients,
                 const std::vector<TestGuest*>& guests) {
        const std::string text = "#barrier-" + std::to_string(++barriers_) + "#";
        room_->registry().BroadcastToAll(text + "|||4");
        for (testing::WireClient* client : clients)
            ASSERT_TRUE(WaitForMessage(*client, text + "|||4"));
        for (TestGuest* guest : guests) {
            ASSERT_TRUE(guest->WaitFor("announcement", [&](const nlohmann::json& frame) {
                return frame["text"] == text;
            }));
        }
    }

    platform::FakePlayer player_;  // outlives the room
    std::unique_ptr<ServerRoom> room_;
    std::unique_ptr<WebRoom> web_;
    std::vector<std::unique_ptr<testing::WireClient>> clients_;
    std::vector<std::unique_ptr<TestGuest>> guests_;
    int barriers_ = 0;
};

}  // namespace vinylo::server::web
