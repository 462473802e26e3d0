/*
 * Shared fixture for client tests: a real server room and window listening on an ephemeral port
 * and playing through a fake player, plus TestClient objects that each wrap a whole ClientInstance
 * with a recording tray. SetUp must run before Join, because Join reads the listening port. Join
 * sets the client's address and port, clicks its connect button, then waits until the new client
 * and every earlier one count all joined clients as online. Gbk and PngOf build GBK strings and
 * in-memory PNG bytes for tests that send names or pictures.
 */
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QBuffer>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <memory>
#include <string>
#include <vector>

#include "client/chat_page.h"
#include "client/chatview/chat_list.h"
#include "client/client_instance.h"
#include "client/client_window.h"
#include "client/settings_panel.h"
#include "platform/client_socket.h"
#include "platform/fake_player.h"
#include "platform/fake_tray_icon.h"
#include "platform/server_socket.h"
#include "protocol/gbk.h"
#include "server/server_room.h"
#include "server/server_window.h"
#include "tests/support/message_box_recorder.h"
#include "ui/list_view.h"

namespace vinylo::client::testing {

// Upper bound in milliseconds for every qWaitFor and signal wait in these tests.
inline constexpr int kDeadlineMs = 20000;

// Converts a UTF-8 literal to GBK bytes through the protocol's converter, for building raw
// protocol fields.
inline std::string Gbk(const char* utf8) {
    return protocol::Utf8ToGbk(utf8);
}

// Fills an ARGB32 image of one colour and encodes it as PNG in memory; by default 64 x 48 pixels.
inline QByteArray PngOf(QColor colour, QSize size = QSize(64, 48)) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// One client as a user has it: the real window and its components, a
// recording tray, connected to the test's server by its button.
struct TestClient {
    // The nickname is stored in the settings before Start, so the client already has it when its
    // window is built.
    explicit TestClient(const QString& nickname, const QString& catalogBase = {}) {
        ClientInstance::Options options;
        options.catalogBase = catalogBase;
        // The lambda keeps only a raw pointer in `tray` and hands the unique_ptr to the instance;
        // `tray` stays null until the instance calls makeTray.
        options.makeTray = [this] {
            auto fake = std::make_unique<platform::FakeTrayIcon>();
            tray = fake.get();
            return fake;
        };
        options.trayAvailable = false;
        // A connect attempt gives up after 3000 ms, well inside kDeadlineMs.
        options.connectTimeout = std::chrono::milliseconds(3000);
        instance = std::make_unique<ClientInstance>(options);
        instance->settings().SetNickname(nickname);
        instance->Start();
    }

    ChatPage& chat() const { return *instance->window().chatPage(); }
    const ChatHistory& view() const { return instance->models().chat; }
    const ChatEntry& item(int index) const { return view().at(index); }
    const ChatEntry& last() const { return view().last(); }
    int count() const { return view().count(); }
    // Texts of the view's items from `from` on: notices and chat lines.
    QStringList Contents(int from = 0) const {
        QStringList contents;
        for (int i = from; i < count(); ++i)
            contents << item(i).content;
        return contents;
    }
    // Join polls this count, taken from the client's own online list, to tell when the room has
    // greeted it.
    size_t users() const { return instance->room().onlineUsers().entries().size(); }

    // Focus is given first, then the text is set.
    void Type(const QString& text) const {
        chat().input()->setFocus();
        chat().input()->setPlainText(text);
    }
    void PressEnter() const { QTest::keyClick(chat().input(), Qt::Key_Return); }

    // Owns the whole client; `tray` points at an object whose unique_ptr was handed to this
    // instance.
    std::unique_ptr<ClientInstance> instance;
    platform::FakeTrayIcon* tray = nullptr;
};

// The real server window on an ephemeral port, playing through a fake
// player, and clients that join it through their own controls.
class RoomFixture : public ::testing::Test {
protected:
    // The room gets a pointer to player_, so player_ must outlive it. Listen(0) picks a free port,
    // and a failed ASSERT here ends SetUp before any test body runs.
    void SetUp() override {
        vinylo::testing::MessageBoxRecorder::Clear();
        server::ServerRoomOptions roomOptions;
        roomOptions.player = &player_;
        room_ = std::make_unique<server::ServerRoom>(roomOptions);
        server::ServerWindowOptions options;
        options.trayAvailable = false;
        server_ = std::make_unique<server::ServerWindow>(*room_, options);
        ASSERT_TRUE(room_->socket().Listen(0));
    }

    // Reads the port chosen by Listen(0); it is only meaningful after SetUp.
    quint16 Port() const { return room_->socket().Port(); }

    // A client that has connected with its button and been greeted, and
    // that every earlier client has seen come in.
    TestClient& Join(const QString& nickname, const QString& catalogBase = {}) {
        // The client is held by unique_ptr, so the returned reference stays valid even when the
        // vector reallocates. `expected` counts the new client too: with two clients joined, each
        // of the two must list two users.
        clients_.push_back(std::make_unique<TestClient>(nickname, catalogBase));
        TestClient& client = *clients_.back();
        const size_t expected = clients_.size();
        client.instance->settings().SetServerIp(QStringLiteral("127.0.0.1"));
        client.instance->settings().SetServerPort(QString::number(Port()));
        QTest::mouseClick(client.chat().settingsPanel()->connectButton(), Qt::LeftButton);
        // EXPECT rather than ASSERT, so a slow join is recorded and the test continues with the
        // returned client.
        EXPECT_TRUE(QTest::qWaitFor([&] { return client.users() == expected; }, kDeadlineMs));
        for (auto& other : clients_) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return other->users() == expected; }, kDeadlineMs));
        }
        return client;
    }

    // A right-press at x = 20 on the row's centre selects the row and opens the kick menu; the
    // menu is hidden so it does not stay open over later steps.
    void SelectServerUser(int row) {
        ui::ListView& users = *server_->onlineUsers();
        const QRect rect = users.visualRect(users.model()->index(row, 0));
        QTest::mousePress(users.viewport(), Qt::RightButton, {}, QPoint(20, rect.center().y()));
        ASSERT_EQ(users.SelectedRow(), row);
        server_->kickMenu()->hide();
    }

    platform::FakePlayer player_;  // outlives the server
    std::unique_ptr<server::ServerRoom> room_;
    std::unique_ptr<server::ServerWindow> server_;
    // Declared last, so the clients are destroyed before the server window, the room and the
    // player.
    std::vector<std::unique_ptr<TestClient>> clients_;
};

}  // namespace vinylo::client::testing
