/*
 * Tests one client instance from start to exit, driven through its window. At start, a GBK
 * settings file with a [Wind] section is read on a worker to fill the controls. When the program
 * ends, the settings are written back with CRLF lines, together with the requested-songs file.
 * Each test writes or omits the file, then calls Started(), or Make() and Start(). It acts on the
 * controls, closes through a named control, the window system or the server, and waits for the
 * exit. Last, it reads the stored keys back. The helpers reach the settings panel and chat
 * history, and connect through the panel's button to a raw listener standing in for the server.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextEdit>

#include "client/chat_feed.h"
#include "client/chat_page.h"
#include "client/chatview/chat_list.h"
#include "client/client_window.h"
#include "client/own_avatar.h"
#include "client/search/list_ini.h"
#include "client/search/search_page.h"
#include "client/settings_panel.h"
#include "platform/client_socket.h"
#include "platform/message_box.h"
#include "protocol/server_messages.h"
#include "tests/client/client_fixture.h"
#include "ui/click_label.h"
#include "ui/ipv4_address_box.h"

namespace vinylo::client::test {
namespace {

using testing::MessageBoxRecorder;

// The panel belongs to the chat page, and tests reach it through the window.
SettingsPanel& Panel(const ClientInstance& client) {
    return *client.window().chatPage()->settingsPanel();
}

const ChatHistory& Chat(ClientInstance& client) {
    return client.models().chat;
}

// Returns an empty string when the history has no items, so checks can poll before any line
// arrives.
QString LastChatItem(ClientInstance& client) {
    const ChatHistory& chat = Chat(client);
    return chat.count() > 0 ? chat.last().content : QString();
}

// The settings file and wire messages use GBK, so UTF-8 literals are converted before being sent
// or compared with raw bytes.
std::string Gbk(const char* utf8) {
    return protocol::Utf8ToGbk(utf8);
}

// Connects through 连接服务端 to `listener` and returns the server's end.
std::unique_ptr<testing::WireClient> ConnectByButton(ClientInstance& client,
                                                     testing::WireListener& listener) {
    // The IP goes in through settings, but the port is typed into the panel's edit box, so the
    // connect must use the port from that control.
    client.settings().SetServerIp(QStringLiteral("127.0.0.1"));
    Panel(client).portEdit()->setText(QString::number(listener.port()));
    QTest::mouseClick(Panel(client).connectButton(), Qt::LeftButton);
    // The server's end is accepted while the client's connect is under way. A null result also
    // fails the caller through its ASSERT_NE.
    auto peer = AcceptWhileRunning(listener);
    EXPECT_NE(peer, nullptr);
    // The caption changes to connected only once the client has seen the connection succeed.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Panel(client).connectButton()->text() == QStringLiteral("已连接"); },
        kDeadlineMs));
    return peer;
}

using ClientStartTest = ClientFixture;

TEST_F(ClientStartTest, FirstStartKeepsTheDesignedTextsAndBalloonsWaitForTheNextStart) {
    // The listener outlives both runs, so the second start can connect to the same port.
    testing::WireListener listener;
    {
        // No settings file exists yet, so every control shows the built-in defaults checked below.
        auto client = Started();
        SettingsPanel& panel = Panel(*client);
        EXPECT_EQ(panel.nicknameEdit()->text(), QStringLiteral("你的名字"));
        EXPECT_EQ(client->window().nicknameLabel()->text(), QStringLiteral("你的名字"));
        EXPECT_EQ(panel.ipBox()->Address(), QStringLiteral("192.168.9.25"));
        EXPECT_EQ(panel.portEdit()->text(), QStringLiteral("800"));
        EXPECT_EQ(client->window().chatPage()->announcementLabel()->text(),
                  QStringLiteral("公告：软件使用请看说明书!!!"));
        // Control finds a widget by its object name; this label shows the avatar address.
        EXPECT_EQ(Control<QLabel>(*client, u"标签1")->text(),
                  QStringLiteral("http://192.168.9.25:8080/avatars/default.png"));
        EXPECT_FALSE(panel.popupBox()->isChecked());
        EXPECT_FALSE(panel.connectAtStartBox()->isChecked());
        // Without a file, the avatar is still the built-in picture.
        EXPECT_FALSE(client->settings().avatarPicture().isEmpty()) << "the built-in avatar";
        EXPECT_TRUE(client->chatView().list()->showNames());
        EXPECT_TRUE(client->window().isVisible());
        QTextEdit* input = client->window().chatPage()->input();
        // The chat input has the focus and the designed font.
        EXPECT_EQ(client->window().focusWidget(), input);
        EXPECT_EQ(input->font().families().value(0), QStringLiteral("微软雅黑"));
        EXPECT_EQ(input->font().pointSize(), 10);
        EXPECT_EQ(tray_->tip(), QStringLiteral("Vinylo软件"));
        ASSERT_EQ(tray_->images().size(), 1u);
        EXPECT_EQ(tray_->images()[0], client->window().trayIconFile());
        // Start-up only reads; the file first appears when the program ends.
        EXPECT_FALSE(QFile::exists(location().settingsPath())) << "start-up writes nothing";

        // Ticking the box does not bring balloons in this run.
        QTest::mouseClick(panel.popupBox(), Qt::LeftButton);
        // The popup box is ticked during the run, but balloons are decided at start, so the notice
        // below brings none.
        ASSERT_TRUE(panel.popupBox()->isChecked());
        auto server = ConnectByButton(*client, listener);
        ASSERT_NE(server, nullptr);
        server->Send(protocol::BuildNowPlaying(Gbk("阿杰"), Gbk("晴天")));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return LastChatItem(*client).contains(QStringLiteral("晴天")); }, kDeadlineMs));
        EXPECT_TRUE(tray_->balloons().empty());

        // The close button ends the program with code 0 and hides the window.
        QTest::mouseClick(Control<QAbstractButton>(*client, u"关闭按钮"), Qt::LeftButton);
        ASSERT_TRUE(WaitForExit());
        EXPECT_EQ(exitCodes_, std::vector<int>{0});
        EXPECT_FALSE(client->window().isVisible());
    }
    // The close wrote the ticked box as 真, the unticked one as 假, and the address and port from
    // this run.
    EXPECT_EQ(Stored(SettingsFile::kPopupKey), QStringLiteral("真"));
    EXPECT_EQ(Stored(SettingsFile::kConnectAtStartKey), QStringLiteral("假"));
    EXPECT_EQ(Stored(SettingsFile::kIpKey), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(Stored(SettingsFile::kPortKey), QString::number(listener.port()));
    EXPECT_EQ(Stored(SettingsFile::kNicknameKey), QStringLiteral("你的名字"));
    EXPECT_EQ(Stored(SettingsFile::kAvatarKey),
              QStringLiteral("http://127.0.0.1:8080/avatars/default.png"));
    EXPECT_EQ(Stored(SettingsFile::kAnnouncementKey),
              QStringLiteral("公告：软件使用请看说明书!!!"));
    // The names key and the search address are not written on this close.
    EXPECT_FALSE(SettingsBytes().contains(protocol::Utf8ToGbk("昵称是否显示").c_str()));
    EXPECT_FALSE(SettingsBytes().contains(protocol::Utf8ToGbk("搜索地址").c_str()));
    EXPECT_TRUE(QFile::exists(location().songsPath()));

    // The next start reads both boxes back, and the balloons come.
    auto client = Started();
    // The second start reads 真 back, ticks the box and turns balloons on, so the next notice
    // brings one.
    EXPECT_TRUE(Panel(*client).popupBox()->isChecked());
    EXPECT_FALSE(Panel(*client).connectAtStartBox()->isChecked());
    auto server = ConnectByButton(*client, listener);
    ASSERT_NE(server, nullptr);
    server->Send(protocol::BuildNowPlaying(Gbk("阿杰"), Gbk("稻香")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tray_->balloons().size() == 1; }, kDeadlineMs));
    EXPECT_EQ(tray_->balloons()[0].title, QStringLiteral("播放歌曲通知！"));
}

TEST_F(ClientStartTest, TheWindowSystemsCloseKeepsTheBoxUnderTheNamesKey) {
    // The file sets every key; this run is ended by the window system's close instead of a close
    // button.
    WriteSettingsFile(
        "[Wind]\nIP=127.0.0.1\n端口=1\n用户名=小明\n头像=\n公告=公告\n是否弹窗=假\n"
        "是否打开启动=假\n");
    auto client = Started();
    // The connect-at-start box is ticked before closing.
    QTest::mouseClick(Panel(*client).connectAtStartBox(), Qt::LeftButton);
    ASSERT_TRUE(Panel(*client).connectAtStartBox()->isChecked());
    client->window().close();
    ASSERT_TRUE(WaitForExit());
    EXPECT_EQ(exitCodes_, std::vector<int>{0});
    // After this close, the connect-at-start key still holds 假, while the ticked value is stored
    // under the names key.
    EXPECT_EQ(Stored(SettingsFile::kConnectAtStartKey), QStringLiteral("假"));
    EXPECT_EQ(Stored(SettingsFile::kNamesShownKey), QStringLiteral("真"));
    EXPECT_EQ(Stored(SettingsFile::kNicknameKey), QStringLiteral("小明"));
}

TEST_F(ClientStartTest, AClosedBeforeTheFilesAreReadWritesNothing) {
    // The file asks to connect at start, which this run never reaches.
    WriteSettingsFile("[Wind]\n用户名=小明\n是否打开启动=真\n");
    const QByteArray before = SettingsBytes();
    auto client = Make();
    // Make builds the instance, and Start begins the read without waiting for it.
    client->Start();
    // The files are read on a worker; the answer cannot have come yet.
    ASSERT_FALSE(client->isStarted());
    QTest::mouseClick(Control<QAbstractButton>(*client, u"关闭按钮"), Qt::LeftButton);
    ASSERT_TRUE(WaitForExit());
    // Closing before the read finishes leaves the settings file byte for byte as it was, and
    // writes no songs file.
    EXPECT_EQ(SettingsBytes(), before);
    EXPECT_FALSE(QFile::exists(location().songsPath()));
    // Nor does the late answer show the window: a later job on the same
    // runner answers only after it.
    QSignalSpy settled(&client->ownAvatar(), &OwnAvatar::settled);
    // The empty change is only a marker job. Once settled fires, the earlier start answer has been
    // delivered.
    client->ownAvatar().Change(QString());
    ASSERT_TRUE(settled.wait(kDeadlineMs));
    // The late answer neither marks the instance started nor shows the window.
    EXPECT_FALSE(client->isStarted());
    EXPECT_FALSE(client->window().isVisible());
}

TEST_F(ClientStartTest, AMissingKeyEmptiesItsControl) {
    // Only the popup key is present, after a comment line.
    WriteSettingsFile("; kept by hand\n[Wind]\n是否弹窗=真\n");
    auto client = Started();
    SettingsPanel& panel = Panel(*client);
    // Each missing key leaves its control empty, the avatar included, and no message box reports
    // it.
    EXPECT_TRUE(panel.ipBox()->Address().isEmpty());
    EXPECT_TRUE(panel.portEdit()->text().isEmpty());
    EXPECT_TRUE(panel.nicknameEdit()->text().isEmpty());
    EXPECT_TRUE(client->window().nicknameLabel()->text().isEmpty());
    EXPECT_TRUE(Control<QLabel>(*client, u"标签1")->text().isEmpty());
    EXPECT_TRUE(client->window().chatPage()->announcementLabel()->text().isEmpty());
    EXPECT_TRUE(client->settings().avatarPicture().isEmpty());
    EXPECT_TRUE(client->window().avatar()->pixmap().isNull());
    // The one key present still ticks its box.
    EXPECT_TRUE(panel.popupBox()->isChecked());
    EXPECT_FALSE(panel.connectAtStartBox()->isChecked());
    EXPECT_EQ(client->settings().popupAtStart(), QStringLiteral("真"));
    EXPECT_TRUE(MessageBoxRecorder::Shown().empty());

    QTest::mouseClick(Control<QAbstractButton>(*client, u"关闭按钮"), Qt::LeftButton);
    ASSERT_TRUE(WaitForExit());
    // The hand-written comment line is kept, and lines are written back with CRLF endings.
    EXPECT_TRUE(SettingsBytes().startsWith("; kept by hand\r\n[Wind]\r\n"));
    // Missing values are written back empty, and the unticked connect box as 假.
    EXPECT_EQ(Stored(SettingsFile::kIpKey), QString());
    EXPECT_EQ(Stored(SettingsFile::kConnectAtStartKey), QStringLiteral("假"));
}

TEST_F(ClientStartTest, TheBoxesFollowOnlyTrueAndFalse) {
    // popup and connect are the file values; popupTicked and popupAtStart are the expected box
    // state and stored value.
    struct Case {
        const char* popup;
        const char* connect;
        bool popupTicked;
        QString popupAtStart;
    };
    const Case cases[] = {
        {"真", "假", true, QStringLiteral("真")},
        {"假", "假", false, QStringLiteral("假")},
        {"是", "1", false, QStringLiteral("是")},  // neither: the boxes keep their start
    };
    // Only 真 ticks the popup box; 假 and any other value leave it unticked. popupAtStart keeps the
    // raw value, so 是 comes back as 是, while balloons follow the box.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.popup);
        WriteSettingsFile(std::string("[Wind]\nIP=127.0.0.1\n是否弹窗=") + c.popup +
                          "\n是否打开启动=" + c.connect + "\n");
        auto client = Started();
        EXPECT_EQ(Panel(*client).popupBox()->isChecked(), c.popupTicked);
        // Neither connect value here, 假 or 1, ticks the connect box, and the socket stays
        // unconnected.
        EXPECT_FALSE(Panel(*client).connectAtStartBox()->isChecked());
        EXPECT_EQ(client->settings().popupAtStart(), c.popupAtStart);
        EXPECT_EQ(client->settings().BalloonsEnabled(), c.popupTicked);
        EXPECT_EQ(client->socket().state(), platform::ClientSocket::State::Unconnected);
    }
}

TEST_F(ClientStartTest, ChineseTextsRoundTripAsGbk) {
    WriteSettingsFile(
        "[Wind]\nIP=127.0.0.1\n端口=800\n用户名=小明\n头像=\n公告=今晚八点开唱\n是否弹窗=假\n"
        "是否打开启动=假\n");
    // The Chinese nickname and announcement come back decoded from the file.
    auto client = Started();
    EXPECT_EQ(Panel(*client).nicknameEdit()->text(), QStringLiteral("小明"));
    EXPECT_EQ(client->window().nicknameLabel()->text(), QStringLiteral("小明"));
    EXPECT_EQ(client->window().chatPage()->announcementLabel()->text(),
              QStringLiteral("今晚八点开唱"));

    // Selecting everything first makes the typed text replace the nickname.
    Panel(*client).nicknameEdit()->selectAll();
    TypeText(Panel(*client).nicknameEdit(), QStringLiteral("周杰伦の歌迷"));
    // The window label follows the edit box while typing.
    EXPECT_EQ(client->window().nicknameLabel()->text(), QStringLiteral("周杰伦の歌迷"));
    // Another close control, which also saves.
    QTest::mouseClick(Control<QAbstractButton>(*client, u"关闭按钮2"), Qt::LeftButton);
    ASSERT_TRUE(WaitForExit());
    const QByteArray bytes = SettingsBytes();
    // The new nickname is stored as GBK with a CRLF ending, and the untouched announcement is
    // rewritten unchanged.
    EXPECT_TRUE(bytes.contains(Gbk("用户名=周杰伦の歌迷\r\n").c_str())) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains(Gbk("公告=今晚八点开唱\r\n").c_str()));
}

// A value is cut at its bound, never inside a character.
TEST_F(ClientStartTest, AnOverlongValueIsCutBeforeACharacterNotInsideIt) {
    // The letters fill all but one place under kMaxValueChars. The emoji after them cannot fit
    // whole, so the value ends before it, and the b after it is dropped too.
    const std::string letters(SettingsFile::kMaxValueChars - 1, 'a');
    WriteSettingsFile("[Wind]\n用户名=" + letters + "🎵b\n");
    auto client = Started();
    EXPECT_EQ(client->settings().nickname(), QString::fromStdString(letters));
}

TEST_F(ClientStartTest, ConnectsAtStartWhenAskedAndSavesWhenTheServerCloses) {
    testing::WireListener listener;
    // The file points at the listener and asks to connect at start.
    WriteSettingsFile("[Wind]\nIP=127.0.0.1\n端口=" + std::to_string(listener.port()) +
                      "\n用户名=小明\n头像=\n是否弹窗=假\n是否打开启动=真\n");
    auto client = Started();
    // The client connects on its own after start, with no click.
    auto server = AcceptWhileRunning(listener);
    ASSERT_NE(server, nullptr);
    SettingsPanel& panel = Panel(*client);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return panel.connectButton()->text() == QStringLiteral("已连接"); }, kDeadlineMs));
    EXPECT_EQ(client->window().searchPage()->statusLine()->text(),
              QStringLiteral("连接服务端成功！"));
    EXPECT_EQ(LastChatItem(*client), QStringLiteral("连接服务端成功！"));
    // The panel is at its closed position after this connect.
    EXPECT_EQ(panel.x(), SettingsPanel::kClosedX) << "the connect at start leaves the panel";
    EXPECT_TRUE(panel.connectAtStartBox()->isChecked());

    // The user unticks the box; then the server goes away.
    QTest::mouseClick(panel.connectAtStartBox(), Qt::LeftButton);
    // Unticking during the run is what gets saved. Closing the server's end then ends the client
    // with code 0, and it saves its settings.
    server->Close();
    ASSERT_TRUE(WaitForExit());
    EXPECT_EQ(exitCodes_, std::vector<int>{0});
    // The unticked box is stored as 假, and the names key is not written.
    EXPECT_EQ(Stored(SettingsFile::kConnectAtStartKey), QStringLiteral("假"));
    EXPECT_FALSE(SettingsBytes().contains(Gbk("昵称是否显示").c_str()));
}

TEST_F(ClientStartTest, UntickingConnectAtStartHidesTheNamesUntilTheNextStart) {
    WriteSettingsFile("[Wind]\nIP=127.0.0.1\n头像=\n是否打开启动=假\n");
    {
        auto client = Started();
        QCheckBox* box = Panel(*client).connectAtStartBox();
        EXPECT_TRUE(client->chatView().list()->showNames())
            << "names are shown at start, whatever the box";
        // The first click ticks the box and names stay shown; the second unticks it and hides
        // them.
        QTest::mouseClick(box, Qt::LeftButton);
        EXPECT_TRUE(client->chatView().list()->showNames());
        QTest::mouseClick(box, Qt::LeftButton);
        EXPECT_FALSE(client->chatView().list()->showNames());
        // A third close control.
        QTest::mouseClick(Control<QAbstractButton>(*client, u"关闭按钮1"), Qt::LeftButton);
        ASSERT_TRUE(WaitForExit());
    }
    // The next start shows names again, and the saved box comes back unticked.
    auto client = Started();
    EXPECT_FALSE(Panel(*client).connectAtStartBox()->isChecked());
    EXPECT_TRUE(client->chatView().list()->showNames());
}

TEST_F(ClientStartTest, BadAddressesAndPortsFailTheConnectWithTheBox) {
    struct Case {
        const char* ip;
        const char* port;
        std::array<const char*, 4> fields;  // what the IP box shows
    };
    // Bad ports are letters, a value above 65535, empty and negative. Bad addresses: a field over
    // 255 is blanked, a short address leaves the last field empty, a fifth part is dropped, and a
    // non-numeric one empties all four.
    const Case cases[] = {
        {"127.0.0.1", "abc", {"127", "0", "0", "1"}},
        {"127.0.0.1", "70000", {"127", "0", "0", "1"}},
        {"127.0.0.1", "", {"127", "0", "0", "1"}},
        {"127.0.0.1", "-80", {"127", "0", "0", "1"}},
        {"300.1.2.3", "800", {"", "1", "2", "3"}},
        {"1.2.3", "800", {"1", "2", "3", ""}},
        {"127.0.0.1.9", "800", {"127", "0", "0", "1"}},
        {"本机", "800", {"", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ip) + " " + c.port);
        MessageBoxRecorder::Clear();
        // Each run ends in an exit, so the recorded codes are cleared along with the boxes.
        exitCodes_.clear();
        WriteSettingsFile(std::string("[Wind]\nIP=") + c.ip + "\n端口=" + c.port +
                          "\n头像=\n是否打开启动=真\n");
        auto client = Started();
        // The connect at start fails with the error box in every case.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !MessageBoxRecorder::Shown().empty(); }, kDeadlineMs));
        const platform::MessageBoxRequest& box = MessageBoxRecorder::Shown()[0];
        EXPECT_EQ(box.text, QStringLiteral("连接失败，请检查IP配置"));
        EXPECT_EQ(box.caption, QStringLiteral("连接失败！"));
        EXPECT_EQ(box.icon, platform::MessageIcon::Error);
        SettingsPanel& panel = Panel(*client);
        EXPECT_TRUE(panel.connectButton()->isEnabled());
        // The port edit shows the file value as written, bad or not.
        EXPECT_EQ(panel.portEdit()->text(), QString::fromUtf8(c.port));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(panel.ipBox()->field(i)->text(), QString::fromUtf8(c.fields[i]));

        // What could not be used is kept as the file had it.
        QTest::mouseClick(Control<QAbstractButton>(*client, u"关闭按钮"), Qt::LeftButton);
        ASSERT_TRUE(WaitForExit());
        // Closing writes the IP and port back as the file had them, not as the controls parsed
        // them.
        EXPECT_EQ(Stored(SettingsFile::kIpKey), QString::fromUtf8(c.ip));
        EXPECT_EQ(Stored(SettingsFile::kPortKey), QString::fromUtf8(c.port));
    }
}

TEST_F(ClientStartTest, TheSearchAddressIsKeptOnlyWhenSet) {
    // The file sets the search address key.
    WriteSettingsFile("[Wind]\nIP=127.0.0.1\n头像=\n搜索地址=http://127.0.0.1:9/music/so/\n");
    {
        auto client = Started();
        // The address is read into settings and shown in the endpoint box.
        EXPECT_EQ(client->settings().searchEndpoint(),
                  QStringLiteral("http://127.0.0.1:9/music/so/"));
        EXPECT_EQ(client->window().endpointEdit()->text(),
                  QStringLiteral("http://127.0.0.1:9/music/so/"));
        // A change made through settings is what the close stores.
        client->settings().SetSearchEndpoint(QStringLiteral("http://127.0.0.1:10/music/so/"));
        QTest::mouseClick(Control<QAbstractButton>(*client, u"关闭按钮"), Qt::LeftButton);
        ASSERT_TRUE(WaitForExit());
    }
    EXPECT_EQ(Stored(SettingsFile::kSearchEndpointKey),
              QStringLiteral("http://127.0.0.1:10/music/so/"));
}

TEST_F(ClientStartTest, RequestedSongsComeBackAtTheNextStart) {
    {
        // The songs file is written first with two requested songs, using default list view
        // settings.
        SongListModel songs(SongListModel::RequestedSongColumns());
        songs.Append({{QStringLiteral("晴天"), QStringLiteral("周杰伦"),
                       QStringLiteral("http://127.0.0.1:9/a.mp3"), QString()},
                      {QStringLiteral("稻香"), QStringLiteral("周杰伦"),
                       QStringLiteral("http://127.0.0.1:9/b.mp3"), QString()}});
        ASSERT_TRUE(SaveListToIni(songs, ListViewSettings{}, location().songsPath()));
    }
    {
        auto client = Started();
        // Start-up loads the saved songs in their order.
        SongListModel& songs = client->models().requestedSongs;
        ASSERT_EQ(songs.SongCount(), 2);
        EXPECT_EQ(songs.SongAt(1).title, QStringLiteral("稻香"));
        // A song inserted at the front during the run must be saved with the rest.
        songs.Insert(0, {QStringLiteral("七里香"), QStringLiteral("周杰伦"),
                         QStringLiteral("http://127.0.0.1:9/c.mp3"), QString()});
        client->window().close();
        ASSERT_TRUE(WaitForExit());
    }
    // Read back with the loader: three songs, with the inserted one first and the second saved
    // song last.
    SongListModel reloaded(SongListModel::RequestedSongColumns());
    LoadListFromIni(reloaded, location().songsPath());
    ASSERT_EQ(reloaded.SongCount(), 3);
    EXPECT_EQ(reloaded.SongAt(0).title, QStringLiteral("七里香"));
    EXPECT_EQ(reloaded.SongAt(2).playUrl, QStringLiteral("http://127.0.0.1:9/b.mp3"));
}

TEST_F(ClientStartTest, ASaveThatFailsStillEndsTheProgram) {
    // A folder with the settings file's name, e.ini, blocks writing that file.
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("e.ini")));  // no file can go there
    auto client = Started();
    QTest::mouseClick(Control<QAbstractButton>(*client, u"关闭按钮"), Qt::LeftButton);
    ASSERT_TRUE(WaitForExit());
    // The failed save does not change the exit code.
    EXPECT_EQ(exitCodes_, std::vector<int>{0});
    EXPECT_TRUE(QFileInfo(location().settingsPath()).isDir());
    EXPECT_TRUE(QFile::exists(location().songsPath())) << "gq.ini is written all the same";
}

TEST_F(ClientStartTest, TheFolderIsCreatedWhenTheFilesAreFirstWritten) {
    // A path two levels below the temporary folder, not yet existing.
    const QString nested = dir_.path() + QStringLiteral("/config/vinylo");
    ClientInstance::Options options;
    options.configDir = nested;
    auto client = Started(std::move(options));
    // Start-up creates no folder.
    EXPECT_FALSE(QFileInfo::exists(nested));
    QTest::mouseClick(Control<QAbstractButton>(*client, u"关闭按钮"), Qt::LeftButton);
    ASSERT_TRUE(WaitForExit());
    // The close creates the whole path and writes both files into it.
    EXPECT_TRUE(QFileInfo(nested + QStringLiteral("/e.ini")).isFile());
    EXPECT_TRUE(QFileInfo(nested + QStringLiteral("/gq.ini")).isFile());
}

}  // namespace
}  // namespace vinylo::client::test
