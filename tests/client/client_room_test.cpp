// Real clients in a real room: the server window on loopback and client
// windows driven through their controls.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QSignalSpy>

#include "client/chat_feed.h"
#include "client/incoming_dispatch.h"
#include "client/outgoing_chat.h"
#include "client/room_state.h"
#include "client/search/search_page.h"
#include "client/server_connection.h"
#include "protocol/client_messages.h"
#include "protocol/server_messages.h"
#include "server/song_queue_model.h"
#include "tests/client/room_fixture.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/wire_client.h"
#include "tests/support/wire_listener.h"

namespace vinylo::client::testing {
namespace {

using vinylo::testing::HttpRequest;
using vinylo::testing::HttpResponse;
using vinylo::testing::LoopbackHttpServer;
using vinylo::testing::MessageBoxRecorder;
using vinylo::testing::WireClient;

using ClientRoomTest = RoomFixture;

// Both clients join through the fixture before anything is sent. The feed counts are taken only
// after that, because joining itself adds items such as the connect notice. Every check below
// indexes from these baselines.
TEST_F(ClientRoomTest, TwoClientsSeeBothLinesTheirOwnOnTheRight) {
    TestClient& ming = Join(QStringLiteral("小明"));
    TestClient& jie = Join(QStringLiteral("阿杰"));
    const int mingFrom = ming.count();
    const int jieFrom = jie.count();

    // Type fills the chat input and PressEnter sends it, the same path a user's Enter key takes.
    ming.Type(QStringLiteral("大家好"));
    ming.PressEnter();
    EXPECT_TRUE(ming.chat().input()->toPlainText().isEmpty()) << "sent, and no line break left";
    // The second client replies only once the first line has reached it. That fixes the order both
    // feeds must show: greeting first, reply second.
    ASSERT_TRUE(QTest::qWaitFor([&] { return jie.count() == jieFrom + 1; }, kDeadlineMs));
    jie.Type(QStringLiteral("你好，小明"));
    // The reply goes through the send button instead of Enter, so both ways of sending are
    // covered.
    QTest::mouseClick(jie.chat().sendButton(), Qt::LeftButton);

    // The same checks run on both windows. Each sees both lines in order, and own is true only on
    // the line that window itself sent.
    for (TestClient* client : {&ming, &jie}) {
        const int from = client == &ming ? mingFrom : jieFrom;
        ASSERT_TRUE(QTest::qWaitFor([&] { return client->count() == from + 2; }, kDeadlineMs));
        EXPECT_EQ(client->Contents(from),
                  (QStringList{QStringLiteral("大家好"), QStringLiteral("你好，小明")}));
        EXPECT_EQ(client->item(from).nickname, QStringLiteral("小明"));
        EXPECT_EQ(client->item(from).own, client == &ming);
        EXPECT_EQ(client->item(from + 1).own, client == &jie);
    }
    // Each line renamed its sender in everyone's list (the rename follows the line).
    auto named = [&](size_t row, const char* name) {
        // The room's online list holds raw GBK entries, each beginning with the name in angle
        // brackets. Row 0 is the first client to join and row 1 the second.
        const std::vector<QByteArray>& users = ming.instance->room().onlineUsers().entries();
        // The size is checked first, so the rows are indexed only while exactly two entries are
        // present.
        return users.size() == 2 &&
               users[row].startsWith(QByteArray("<") + QByteArray::fromStdString(Gbk(name)) + ">");
    };
    // Polled, since the rename reaches the first client's list only after the server relays it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return named(0, "小明") && named(1, "阿杰"); }, kDeadlineMs));
}

TEST_F(ClientRoomTest, APictureSharedByAddressShowsWithItsPictureAndAvatar) {
    // The picture host answers every request with a PNG: a 40 by 40 red one for the avatar path
    // and a 300 by 200 blue one for anything else. The colours then tell which image ended up
    // where.
    LoopbackHttpServer images([](const HttpRequest& request) {
        HttpResponse response;
        response.headers = {{"Content-Type", "image/png"}};
        response.body = (request.target == "/avatar.png" ? PngOf(Qt::red, QSize(40, 40))
                                                         : PngOf(Qt::blue, QSize(300, 200)))
                            .toStdString();
        return response;
    });
    TestClient& ming = Join(QStringLiteral("小明"));
    TestClient& jie = Join(QStringLiteral("阿杰"));
    // The avatar address is set before sharing. The receiving client later shows the red image as
    // the sender's avatar.
    ming.instance->settings().SetAvatarUrl(QString::fromStdString(images.Url("/avatar.png")));
    const int from = jie.count();

    SearchPage& page = *ming.instance->window().searchPage();
    // Sharing goes through the search page's address box and share button, as a user would do it.
    page.pictureUrlEdit()->setText(QString::fromStdString(images.Url("/picture.png")));
    QTest::mouseClick(page.sharePictureButton(), Qt::LeftButton);

    // The item can appear before its picture is downloaded, so the wait also needs the picture to
    // be filled.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return jie.count() == from + 1 && !jie.last().picture.isEmpty(); }, kDeadlineMs));
    const ChatEntry& item = jie.last();
    EXPECT_EQ(item.kind, ChatItemKind::Picture);
    EXPECT_FALSE(item.own);
    EXPECT_EQ(item.nickname, QStringLiteral("小明"));
    // The blue picture arrives 300 pixels wide, and the item holds it 200 wide, as the next check
    // shows.
    EXPECT_EQ(item.picture.image().pixelColor(5, 5), QColor(Qt::blue));
    // Kept at the size the view draws it, not as downloaded.
    EXPECT_EQ(item.picture.width(), 200);
    EXPECT_EQ(item.avatar.image().pixelColor(5, 5), QColor(Qt::red));
    // The sender gets its own picture line too, marked as its own.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !ming.last().picture.isEmpty(); }, kDeadlineMs));
    EXPECT_TRUE(ming.last().own);
    EXPECT_EQ(page.pictureUrlEdit()->text(), QString::fromStdString(images.Url("/picture.png")))
        << "the box keeps its address";
}

TEST_F(ClientRoomTest, TheOnlineListFollowsArrivalsRenamesAndDepartures) {
    TestClient& ming = Join(QStringLiteral("小明"));
    {
        // The second client's reference lives only inside this block, because popping it from
        // clients_ below destroys it.
        TestClient& jie = Join(QStringLiteral("阿杰"));
        // Join returns with both users already listed on the first client, so no wait is needed
        // here.
        ASSERT_EQ(ming.users(), 2u);
        // Sending a line is what renames the sender in the lists. The last check shows a client
        // that never speaks keeping its default entry.
        jie.Type(QStringLiteral("hi"));
        jie.PressEnter();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // Row 1 is the second client. Its entry must start with its GBK nickname between
                // angle brackets.
                return ming.instance->room().onlineUsers().entries()[1].startsWith(
                    QByteArray("<") + QByteArray::fromStdString(Gbk("阿杰")) + ">");
            },
            kDeadlineMs));
        // The list box shows the model.
        QListView* list = ming.chat().settingsPanel()->onlineUsers();
        // The settings panel's list view reads the same model and shows the entries decoded to
        // Unicode text.
        EXPECT_EQ(list->model()->rowCount(), 2);
        EXPECT_TRUE(
            list->model()->index(1, 0).data().toString().startsWith(QStringLiteral("<阿杰>")));
    }
    clients_.pop_back();  // 阿杰 closes the program
    // Polled until the server's departure notice shrinks the first client's list to one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ming.users() == 1u; }, kDeadlineMs));
    // The first client never sent a line, so its entry still carries the default name rather than
    // its nickname.
    EXPECT_TRUE(ming.instance->room().onlineUsers().entries()[0].startsWith(
        QByteArray("<") + QByteArray::fromStdString(Gbk("用户1")) + ">"));
}

TEST_F(ClientRoomTest, TheOperatorMutesAndUnmutes) {
    TestClient& ming = Join(QStringLiteral("小明"));
    TestClient& jie = Join(QStringLiteral("阿杰"));
    // Row 1 of the server window's user list is the second client to join. The mute and unmute
    // actions below act on that selection.
    SelectServerUser(1);
    server_->muteAction()->trigger();
    // The mute reaches the client over the socket, so its state is polled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return jie.instance->room().muted(); }, kDeadlineMs));
    // While muted, the send button is disabled, the input is read-only and the feed gets a notice
    // line.
    EXPECT_FALSE(jie.chat().sendButton()->isEnabled());
    EXPECT_TRUE(jie.chat().input()->isReadOnly());
    EXPECT_EQ(jie.last().content, QStringLiteral("你被禁言了！"));
    // Only the selected user is muted.
    EXPECT_FALSE(ming.instance->room().muted());

    // Enter sends nothing while muted, and leaves the text where it is.
    jie.Type(QStringLiteral("还能说吗"));
    jie.PressEnter();
    EXPECT_EQ(jie.chat().input()->toPlainText(), QStringLiteral("还能说吗"));

    // The same row is still selected, so unmuting reaches the same client.
    server_->unmuteAction()->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !jie.instance->room().muted(); }, kDeadlineMs));
    EXPECT_TRUE(jie.chat().sendButton()->isEnabled());
    EXPECT_FALSE(jie.chat().input()->isReadOnly());
    EXPECT_EQ(jie.last().content, QStringLiteral("你被解封了！"));

    // What was kept goes now; the other client sees it after nothing else.
    const int from = ming.count();
    // Enter now sends the text kept from the muted attempt, without it being typed again.
    jie.PressEnter();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ming.count() == from + 1; }, kDeadlineMs));
    EXPECT_EQ(ming.last().content, QStringLiteral("还能说吗"));
}

TEST_F(ClientRoomTest, SongNoticesCoversBalloonsAndTheCut) {
    TestClient& ming = Join(QStringLiteral("小明"));
    // Only the first client asks for balloons at start. The second keeps its default, so the tray
    // checks at the end expect balloons on one side only.
    ming.instance->settings().SetPopupAtStart(QStringLiteral("真"));
    TestClient& jie = Join(QStringLiteral("阿杰"));
    // Every cover address answers with the same 100 by 100 green PNG.
    LoopbackHttpServer covers([](const HttpRequest&) {
        HttpResponse response;
        response.body = PngOf(Qt::green, QSize(100, 100)).toStdString();
        return response;
    });
    // Five requests from a plain peer: the first starts at once, and the
    // queue holds four when the second starts.
    WireClient peer(Port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ming.users() == 3u; }, kDeadlineMs));
    const int from = ming.count();
    for (int i = 1; i <= 5; ++i) {
        // Titles are sent as GBK bytes with the running number appended, so each notice names its
        // song by number.
        const std::string title = Gbk("歌") + std::to_string(i);
        // Each request carries a cover address on the cover host, the requester's nickname, a play
        // address on port 9 of loopback, the title and the singer.
        ASSERT_TRUE(peer.Send(protocol::BuildSongRequest(
            {covers.Url("/" + std::to_string(i) + ".png"), Gbk("阿杰"),
             "http://127.0.0.1:9/" + std::to_string(i) + ".mp3", title, Gbk("歌手")})));
        // One request per block: the next goes once the server has this one
        // (playing or queued).
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // The first request goes straight to the player and every later one waits in the
                // room's queue. Played plus queued therefore counts every request handled so far:
                // after the third, 1 played and 2 queued.
                return player_.played().size() + size_t(room_->songs().SongCount()) == size_t(i);
            },
            kDeadlineMs));
    }
    // Exactly one song has been handed to the player; the other four stay queued.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player_.played().size() == 1; }, kDeadlineMs));
    // The notices are expected only after the player reports Playing. The text notice comes first,
    // then the system robot's picture line with the cover.
    player_.setState(platform::Player::State::Playing);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ming.count() >= from + 2; }, kDeadlineMs));
    EXPECT_EQ(ming.item(from).content, QStringLiteral("当前歌曲来自 阿杰 点播的《歌1》"));
    EXPECT_EQ(ming.item(from + 1).nickname, QStringLiteral("系统机器人"));
    EXPECT_EQ(ming.item(from + 1).kind, ChatItemKind::Picture);
    EXPECT_FALSE(ming.item(from + 1).own);

    // 切歌 from a client: the next song, with the low-queue warning, then who cut it.
    QTest::mouseClick(jie.chat().cutSongButton(), Qt::LeftButton);
    // Cutting from the second client starts song 2 and takes it from the queue, leaving 3 of the 4
    // queued songs, the count the warning names. Four items follow: the notice for song 2, the
    // warning, the robot's cover line and the line naming who cut the song.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ming.count() >= from + 6; }, kDeadlineMs));
    EXPECT_EQ(ming.item(from + 2).content, QStringLiteral("当前歌曲来自 阿杰 点播的《歌2》"));
    EXPECT_EQ(ming.item(from + 3).content, QStringLiteral("当前点歌目录只剩3首，请点歌"));
    EXPECT_EQ(ming.item(from + 4).nickname, QStringLiteral("系统机器人"));
    EXPECT_EQ(ming.item(from + 5).content, QStringLiteral("当前歌曲已被 阿杰 切掉"));
    // The cover line's picture downloads after the line appears, so it is awaited before its
    // avatar is checked.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !ming.item(from + 4).picture.isEmpty(); }, kDeadlineMs));
    EXPECT_EQ(ming.item(from + 4).avatar.image().pixelColor(1, 1), QColor(Qt::green))
        << "the cover is the robot's avatar too";

    // Balloons for 小明, who asked for them at start; none for 阿杰.
    ASSERT_EQ(ming.tray->balloons().size(), 4u);
    // Only balloons 2 and 3 are checked: the low-queue warning and the cut, in the same order as
    // their lines.
    EXPECT_EQ(ming.tray->balloons()[2].title, QStringLiteral("歌曲剩余不足！"));
    EXPECT_EQ(ming.tray->balloons()[2].text, QStringLiteral("当前点歌目录歌曲只剩3首，请尽快点歌"));
    EXPECT_EQ(ming.tray->balloons()[3].text, QStringLiteral("当前歌曲已被 阿杰 切掉"));
    EXPECT_TRUE(jie.tray->balloons().empty());
}

TEST_F(ClientRoomTest, SendsThatFailSaySoAndKeepTheText) {
    // This client is built outside the fixture's Join and never connects, so every send fails.
    TestClient lonely(QStringLiteral("小明"));
    lonely.Type(QStringLiteral("有人吗"));
    QTest::mouseClick(lonely.chat().sendButton(), Qt::LeftButton);
    QTest::mouseClick(lonely.chat().cutSongButton(), Qt::LeftButton);
    // The recorder keeps each message box request instead of showing it, one per failed action.
    auto& boxes = MessageBoxRecorder::Shown();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("发送失败！"));
    EXPECT_EQ(boxes[0].caption, QStringLiteral("错误！"));
    EXPECT_EQ(boxes[0].icon, platform::MessageIcon::Error);
    EXPECT_EQ(boxes[1].text, QStringLiteral("切歌失败！"));
    // A failed send leaves the typed text in the input.
    EXPECT_EQ(lonely.chat().input()->toPlainText(), QStringLiteral("有人吗"));

    // An empty input only takes the focus, box or no box.
    MessageBoxRecorder::Clear();
    // Typing an empty string leaves the input empty. With nothing to send, no box is shown, even
    // without a connection.
    lonely.Type(QString());
    QTest::mouseClick(lonely.chat().sendButton(), Qt::LeftButton);
    EXPECT_TRUE(MessageBoxRecorder::Shown().empty());
}

TEST_F(ClientRoomTest, AFailedConnectSaysSoAndTheButtonComesBack) {
    TestClient client(QStringLiteral("小明"));
    // A port nobody listens on: the server's own, closed again.
    server_.reset();
    client.instance->settings().SetServerIp(QStringLiteral("127.0.0.1"));
    client.instance->settings().SetServerPort(QStringLiteral("1"));
    QPushButton* button = client.chat().settingsPanel()->connectButton();
    QTest::mouseClick(button, Qt::LeftButton);
    // The button is disabled right after the click, before any answer. The connect therefore runs
    // while the event loop that qWaitFor turns keeps going.
    EXPECT_FALSE(button->isEnabled()) << "waiting for the answer, never blocking the window";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !MessageBoxRecorder::Shown().empty(); }, kDeadlineMs));
    EXPECT_EQ(MessageBoxRecorder::Shown()[0].text, QStringLiteral("连接失败，请检查IP配置"));
    EXPECT_EQ(MessageBoxRecorder::Shown()[0].caption, QStringLiteral("连接失败！"));
    // After the failure, the button is enabled again with its connect caption, and the search
    // page's status line repeats the box text.
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text(), QStringLiteral("连接服务端"));
    EXPECT_EQ(client.instance->window().searchPage()->statusLine()->text(),
              QStringLiteral("连接失败，请检查IP配置"));

    // Settings that are no address or no port fail the same way.
    for (const auto& [ip, port] : std::vector<std::pair<QString, QString>>{
             {QStringLiteral("abc"), QStringLiteral("800")},
             {QStringLiteral("127.0.0.1"), QStringLiteral("80x")},
             {QStringLiteral("127.0.0.1"), QStringLiteral("70000")}}) {
        // The cases are an IP that is no address, a port that is no number, and a port above
        // 65535, the largest TCP port. The recorder is cleared so each case waits for its own box.
        MessageBoxRecorder::Clear();
        client.instance->settings().SetServerIp(ip);
        client.instance->settings().SetServerPort(port);
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !MessageBoxRecorder::Shown().empty(); }, kDeadlineMs))
            << ip.toStdString() << ":" << port.toStdString();
        // Each failure gives the button back.
        EXPECT_TRUE(button->isEnabled());
    }
}

TEST_F(ClientRoomTest, ConnectingFromTheButtonClosesThePanelAndSaysSo) {
    // After Join, the connect button reads connected and stays disabled.
    TestClient& ming = Join(QStringLiteral("小明"));
    QPushButton* button = ming.chat().settingsPanel()->connectButton();
    EXPECT_EQ(button->text(), QStringLiteral("已连接"));
    EXPECT_FALSE(button->isEnabled());
    // A successful connect also closes the settings panel. It reports success both in the status
    // line and as a chat line.
    EXPECT_FALSE(ming.chat().settingsPanel()->IsOpen());
    EXPECT_EQ(ming.instance->window().searchPage()->statusLine()->text(),
              QStringLiteral("连接服务端成功！"));
    EXPECT_TRUE(ming.Contents().contains(QStringLiteral("连接服务端成功！")));
}

TEST_F(ClientRoomTest, ASlowPictureHostHoldsUpOnlyItsOwnPicture) {
    // Every answer from this host is held back two seconds before its yellow PNG is sent.
    LoopbackHttpServer slow([](const HttpRequest&) {
        HttpResponse response;
        response.delay = std::chrono::milliseconds(2000);
        response.body = PngOf(Qt::yellow).toStdString();
        return response;
    });
    TestClient& ming = Join(QStringLiteral("小明"));
    TestClient& jie = Join(QStringLiteral("阿杰"));
    const int from = jie.count();
    // The picture is shared through the outgoing sender directly, which reports whether it went
    // out.
    ASSERT_TRUE(ming.instance->outgoing().SharePicture(QString::fromStdString(slow.Url("/p.png"))));
    // The picture line reaches the other client before its download finishes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return jie.count() == from + 1; }, kDeadlineMs));
    ming.Type(QStringLiteral("图片在路上"));
    // A text line sent after the picture must not wait for that download.
    ming.PressEnter();

    // The line after the picture is there, in its place, while the picture
    // is still on its way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return jie.count() == from + 2; }, kDeadlineMs));
    // While the slow download runs, the feed counts it as in progress and the item is flagged as
    // loading.
    EXPECT_GT(jie.instance->feed().downloading(), 0);
    EXPECT_TRUE(jie.item(from).pictureLoading);
    EXPECT_EQ(jie.item(from + 1).content, QStringLiteral("图片在路上"));
    // Once the image arrives, the item is filled in place and its loading flag cleared.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !jie.item(from).picture.isEmpty(); }, kDeadlineMs));
    EXPECT_FALSE(jie.item(from).pictureLoading);
}

TEST_F(ClientRoomTest, AKickEndsTheClientWithCodeZero) {
    TestClient& ming = Join(QStringLiteral("小明"));
    // The spy records each emission of finished, with the exit code as its first argument.
    QSignalSpy finished(ming.instance.get(), &ClientInstance::finished);
    // Row 0 is the only user, this client.
    SelectServerUser(0);
    server_->kickAction()->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.count() == 1; }, kDeadlineMs));
    EXPECT_EQ(finished[0][0].toInt(), 0);
}

}  // namespace
}  // namespace vinylo::client::testing

namespace vinylo::client::testing {
namespace {

// What a server might relay that no well-behaved client sends: bytes that
// are no GBK, a nickname of 100 KB, a text of 1 MB. The client shows what it
// can, cut where needed, and goes on.
TEST(ClientFacingABadServerTest, OddRelaysAreShownCutAndTheRoomGoesOn) {
    // A bare listener plays the server, so the test controls every byte the client receives.
    vinylo::testing::WireListener fakeServer;
    TestClient client(QStringLiteral("小明"));
    client.instance->settings().SetServerIp(QStringLiteral("127.0.0.1"));
    client.instance->settings().SetServerPort(QString::number(fakeServer.port()));
    client.instance->connection().ConnectToServer(false);
    std::unique_ptr<WireClient> peer;
    // Accept is tried with a 1 ms wait on each poll, so the event loop keeps running for the
    // client's side of the connect. Once accepted, the peer is kept and only the client's state is
    // awaited.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            if (!peer)
                peer = fakeServer.Accept(std::chrono::milliseconds(1));
            return peer && client.instance->socket().IsConnected();
        },
        kDeadlineMs));
    const int from = client.count();
    // Every byte the fake server sends, and every byte the client has read.
    qint64 sent = 0;
    qint64 read = 0;
    // Counts bytes as the client socket reports them, which for a large message can be several
    // blocks.
    QObject::connect(&client.instance->socket(), &platform::ClientSocket::dataArrived,
                     [&](const QByteArray& block) { read += block.size(); });
    auto sendRaw = [&](const std::string& message) {
        sent += qint64(message.size());
        return peer->Send(message);
    };
    // For messages that add no feed item, equal byte counts are the only sign the client has taken
    // them in.
    auto allRead = [&] { return QTest::qWaitFor([&] { return read == sent; }, kDeadlineMs); };

    // For messages that should show, waiting for one more feed item proves each was handled before
    // the next goes out.
    auto send = [&](const std::string& message) {
        const int before = client.count();
        ASSERT_TRUE(sendRaw(message));
        ASSERT_TRUE(QTest::qWaitFor([&] { return client.count() > before; }, kDeadlineMs));
    };
    // Bytes that are no GBK, whole two-byte units so the separators stay readable.
    send(protocol::BuildChatLine(
        {"", "\xff\xff" + Gbk("乱码"), "1.2.3.4", Gbk("尾巴") + "\x80\xfe\x7f ok"}));
    // The longest a room relays fits one read: 16 KB.
    send(protocol::BuildChatLine({"", std::string(16 * 1024, 'n'), "1.2.3.4", Gbk("长名字")}));
    // The 16 KB announcement is accepted and, as the last check shows, cut to
    // kMaxAnnouncementChars.
    ASSERT_TRUE(sendRaw(protocol::BuildAnnouncement(std::string(16 * 1024, 'a'))));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return client.instance->room().announcement().startsWith(QLatin1Char('a')); },
        kDeadlineMs));
    // A megabyte, or a 100 KB nickname, may come in several reads, each
    // dropped as no message; the room goes on either way.
    // Each goes once the client has read everything before it.
    ASSERT_TRUE(
        sendRaw(protocol::BuildChatLine({"", std::string(100 * 1024, 'n'), "1.2.3.4", "x"})));
    ASSERT_TRUE(allRead());
    ASSERT_TRUE(
        sendRaw(protocol::BuildChatLine({"", "big", "1.2.3.4", std::string(1 << 20, 'x')})));
    ASSERT_TRUE(allRead());
    // A normal line after the oversize ones must still appear, showing the connection and its
    // reader carried on.
    send(protocol::BuildChatLine({"", Gbk("阿杰"), "1.2.3.4", Gbk("还在")}));

    // The bytes that cannot be decoded do not cost the readable parts. The nickname still ends
    // with its GBK word, and the text keeps its start and its ASCII tail.
    EXPECT_TRUE(client.item(from).nickname.endsWith(QStringLiteral("乱码")));
    EXPECT_TRUE(client.item(from).content.startsWith(QStringLiteral("尾巴")));
    EXPECT_TRUE(client.item(from).content.endsWith(QStringLiteral(" ok")));
    // The 16 KB nickname is cut to one character more than kMaxNicknameChars, while the text
    // beside it stays whole.
    EXPECT_EQ(client.item(from + 1).nickname.size(), ChatFeed::kMaxNicknameChars + 1);
    EXPECT_EQ(client.item(from + 1).content, QStringLiteral("长名字"));
    EXPECT_EQ(client.last().content, QStringLiteral("还在"));
    // Every item shown since the connect keeps within the same bounds, the oversize relays
    // included.
    for (int i = from; i < client.count(); ++i) {
        EXPECT_LE(client.item(i).content.size(), ChatFeed::kMaxTextChars + 1);
        EXPECT_LE(client.item(i).nickname.size(), ChatFeed::kMaxNicknameChars + 1);
    }
    // The announcement is cut to exactly its bound, without the one extra character the feed items
    // allow.
    EXPECT_EQ(client.instance->room().announcement().size(),
              IncomingDispatch::kMaxAnnouncementChars)
        << "an announcement is a title, not a book";
}

}  // namespace
}  // namespace vinylo::client::testing
