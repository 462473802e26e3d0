// The real vinylo_client on a virtual X display, driven with xdotool as a new
// user would drive it. Skipped where Xvfb, xdotool or import is not installed.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <string>
#include <utility>

#include "client/chat_page.h"
#include "client/client_models.h"
#include "client/client_window.h"
#include "client/settings_file.h"
#include "client/settings_panel.h"
#include "platform/fake_player.h"
#include "platform/ini_profile.h"
#include "platform/server_socket.h"
#include "protocol/gbk.h"
#include "server/connection_registry.h"
#include "server/online_users_model.h"
#include "server/server_room.h"
#include "tests/support/virtual_display.h"
#include "ui/palette.h"

namespace vinylo::client {
namespace {

// One bound for every wait here: process start, the window appearing, the panel sliding in and the
// program's exit.
constexpr int kDeadlineMs = 20000;

// Where a control's centre lies in the main window, as laid out here: the
// window has a fixed size and every control its designed place.
class Layout {
public:
    // A ClientWindow built in the test process, not the program's own window, gives the control
    // positions. They hold for the program's window because its size and every control's place are
    // fixed.
    Layout() : window_(models_, false) {
        window_.show();
        // The panel is moved to its open position, so the centres of controls inside it are the
        // ones the program shows once its panel has slid in.
        window_.chatPage()->settingsPanel()->move(SettingsPanel::kOpenX, SettingsPanel::kTop);
    }
    QPoint Centre(const char16_t* name) const {
        const auto* widget = window_.findChild<QWidget*>(QString::fromUtf16(name));
        EXPECT_NE(widget, nullptr);
        // mapTo gives the centre in window coordinates, which is what Click takes relative to the
        // program's window. A missing control yields (0, 0) after the failed expectation.
        return widget ? widget->mapTo(&window_, widget->rect().center()) : QPoint();
    }
    // The open settings panel's top-left corner.
    QPoint PanelOrigin() const {
        // The panel origin in window coordinates is the base for the pixel probe in PanelInPlace.
        return window_.chatPage()->settingsPanel()->mapTo(&window_, QPoint(0, 0));
    }

private:
    ClientModels models_;
    ClientWindow window_;
};

class ClientProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test is skipped, not failed, where the display tools are missing or cannot read
        // pixels.
        if (!testing::VirtualDisplay::Available() || !testing::VirtualDisplay::CanReadPixels())
            GTEST_SKIP() << "needs Xvfb, xdotool and import (tools/install-deps.sh installs them)";
        ASSERT_TRUE(dir_.isValid());
    }

    void TearDown() override {
        // A test that stops midway may leave the program running. terminate is tried first so it
        // can exit on its own, and kill is used only if it does not finish in time.
        if (client_.state() != QProcess::NotRunning) {
            client_.terminate();
            if (!client_.waitForFinished(kDeadlineMs)) {
                client_.kill();
                client_.waitForFinished(kDeadlineMs);
            }
        }
    }

    QString XdoTool(const QStringList& arguments) { return display_.XdoTool(arguments); }
    void Click(const QString& window, QPoint at) { display_.Click(window, at); }

    // The settings panel has slid all the way in: its border and its
    // background are where the open panel has them.
    bool PanelInPlace(const QString& window, QPoint origin) const {
        // Four pixels below the origin, the probe pixel must have the border colour and its
        // right-hand neighbour the panel colour. Both match once the panel's left edge is at
        // origin.x.
        const QPoint probe = origin + QPoint(0, 4);
        return display_.PixelAt(window, probe) == ui::palette::kBorder &&
               display_.PixelAt(window, probe + QPoint(1, 0)) == ui::palette::kPanel;
    }

    QString Stored(const char16_t* key) const {
        return platform::IniProfile::Load(dir_.filePath(QStringLiteral("e.ini")))
            .ReadString(QString::fromUtf16(SettingsFile::kSection), QString::fromUtf16(key));
    }

    QTemporaryDir dir_;
    testing::VirtualDisplay display_;
    QProcess client_;
};

TEST_F(ClientProgramTest, ANewUserTypesANameTicksTheBoxesAndClosesTheWindow) {
    ASSERT_TRUE(display_.Start(QStringLiteral("1024x768x24"))) << "Xvfb did not start";
    // The XDG folder is placed inside the temporary directory. The last check expects it not to
    // exist, so the program must not write there.
    client_.setProcessEnvironment(display_.Environment(dir_.filePath(QStringLiteral("xdg"))));
    // The program's error output goes straight to the test's output, where it helps diagnose a
    // failure.
    client_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client_.start(QStringLiteral(VINYLO_CLIENT_BINARY),
                  {QStringLiteral("--config-dir"), dir_.path()});
    ASSERT_TRUE(client_.waitForStarted(kDeadlineMs));

    QString window;
    const QString pid = QString::number(client_.processId());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Searches for a visible window owned by this process whose name starts with Vinylo
            // and takes the first id found. Empty output means the window is not there yet.
            window = XdoTool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                              QStringLiteral("--pid"), pid, QStringLiteral("--name"),
                              QStringLiteral("^Vinylo")})
                         .section(QLatin1Char('\n'), 0, 0);
            return !window.isEmpty();
        },
        kDeadlineMs))
        << "the client's window did not appear";

    const Layout layout;
    // This is checked before clicking, which shows that the probe can tell a closed panel from an
    // open one.
    EXPECT_FALSE(PanelInPlace(window, layout.PanelOrigin())) << "the panel starts closed";
    Click(window, layout.Centre(u"设置按钮"));
    // The panel slides in over a few frames: the clicks that land on it wait
    // until the screen shows it in place (the e.ini check below tells whether
    // they landed).
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return PanelInPlace(window, layout.PanelOrigin()); }, kDeadlineMs))
        << "the settings panel did not slide in";
    Click(window, layout.Centre(u"姓名编辑框"));
    // Selecting all first makes the typing replace any existing name.
    XdoTool({QStringLiteral("key"), QStringLiteral("--window"), window, QStringLiteral("ctrl+a")});
    XdoTool({QStringLiteral("type"), QStringLiteral("--window"), window, QStringLiteral("alice")});
    Click(window, layout.Centre(u"是否弹窗选择框"));
    Click(window, layout.Centre(u"启动连接选择框"));
    // The close button must end the program and save e.ini on the way out.
    Click(window, layout.Centre(u"关闭按钮"));

    ASSERT_TRUE(client_.waitForFinished(kDeadlineMs)) << "the close button did not end it";
    EXPECT_EQ(client_.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client_.exitCode(), 0);
    // The typed name and both ticked boxes are stored, the boxes as 真. The IP, port and avatar
    // keep their defaults, and the avatar address is built from the default IP.
    EXPECT_EQ(Stored(SettingsFile::kNicknameKey), QStringLiteral("alice"));
    EXPECT_EQ(Stored(SettingsFile::kPopupKey), QStringLiteral("真"));
    EXPECT_EQ(Stored(SettingsFile::kConnectAtStartKey), QStringLiteral("真"));
    EXPECT_EQ(Stored(SettingsFile::kIpKey), QStringLiteral("192.168.9.25"));
    EXPECT_EQ(Stored(SettingsFile::kPortKey), QStringLiteral("800"));
    EXPECT_EQ(Stored(SettingsFile::kAvatarKey),
              QStringLiteral("http://192.168.9.25:8080/avatars/default.png"));
    // The names-shown key was never touched, so it is absent or empty.
    EXPECT_TRUE(Stored(SettingsFile::kNamesShownKey).isEmpty());
    // gq.ini exists here after a window ran. The write-settings test expects it to be absent when
    // no window runs.
    EXPECT_TRUE(QFile::exists(dir_.filePath(QStringLiteral("gq.ini"))));
    EXPECT_FALSE(QFile::exists(dir_.filePath(QStringLiteral("xdg"))));
}

}  // namespace
}  // namespace vinylo::client

namespace vinylo::client {
namespace {

// A server room on a free loopback port, playing into nothing.
struct ListeningRoom {
    // A room is given a player, and this fake one plays into nothing.
    static server::ServerRoomOptions Options(platform::Player* player) {
        server::ServerRoomOptions options;
        options.player = player;
        return options;
    }
    // Port 0 lets the system pick a free port, which the tests read back through Port().
    bool Listen() { return room.socket().Listen(0); }

    platform::FakePlayer player;
    // player is declared first, so it is constructed before the room that keeps a pointer to it.
    server::ServerRoom room{Options(&player)};
};

QProcessEnvironment Offscreen() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the program run without any display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

// The real program, offscreen, connected at start by its settings file: the
// operator kicks it and it ends by itself with code 0, saying why.
TEST(ClientProgramExitTest, AKickEndsTheProgramWithCodeZero) {
    ListeningRoom listening;
    ASSERT_TRUE(listening.Listen());
    server::ServerRoom& room = listening.room;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    platform::IniProfile settings;
    const QString wind = QStringLiteral("Wind");
    // The settings are written through IniProfile and saved in the folder that --config-dir will
    // name.
    settings.WriteString(wind, QString::fromUtf16(SettingsFile::kIpKey),
                         QStringLiteral("127.0.0.1"));
    settings.WriteString(wind, QString::fromUtf16(SettingsFile::kPortKey),
                         QString::number(room.socket().Port()));
    settings.WriteString(wind, QString::fromUtf16(SettingsFile::kConnectAtStartKey),
                         QStringLiteral("真"));
    ASSERT_TRUE(settings.Save(dir.path() + QStringLiteral("/e.ini")));

    QProcess client;
    client.setProcessEnvironment(Offscreen());
    client.start(QStringLiteral(VINYLO_CLIENT_BINARY),
                 {QStringLiteral("--config-dir"), dir.path()});
    ASSERT_TRUE(client.waitForStarted(kDeadlineMs));
    // The room counts one user once the program, connecting at start, has joined.
    ASSERT_TRUE(QTest::qWaitFor([&] { return room.users().UserCount() == 1; }, kDeadlineMs));

    // Disconnecting the address of the user in row 0 is how the operator kicks the program.
    room.registry().Disconnect(room.users().AddressOfRow(0));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return client.state() == QProcess::NotRunning; }, kDeadlineMs));
    EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client.exitCode(), 0);
    // The reason is written to standard error. That channel is not forwarded here, so it is read
    // from the process.
    EXPECT_TRUE(client.readAllStandardError().contains("the server closed the connection"));
    // The exit saved the settings as a close button does.
    const platform::IniProfile saved =
        platform::IniProfile::Load(dir.path() + QStringLiteral("/e.ini"));
    EXPECT_EQ(saved.ReadString(wind, QString::fromUtf16(SettingsFile::kConnectAtStartKey)),
              QStringLiteral("真"));
}

// Settings given on the command line: --write-settings writes them without a
// window (and without a display); given to the window, they are in e.ini
// before it opens, so it connects at start where they say.
TEST(ClientProgramSettingsTest, TheCommandLineWritesTheSettingsWithAndWithoutTheWindow) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString settingsPath = dir.filePath(QStringLiteral("e.ini"));
    // e.ini is read as raw bytes, or as empty if it is absent, so the GBK encoding and the CR LF
    // endings are compared exactly.
    const auto bytes = [&] {
        QFile file(settingsPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    };
    QProcessEnvironment bare = QProcessEnvironment::systemEnvironment();
    // Removing every display variable shows that --write-settings needs no display.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        bare.remove(QString::fromLatin1(name));
    const auto write = [&](const QStringList& arguments) {
        QProcess writer;
        writer.setProcessEnvironment(bare);
        writer.start(QStringLiteral(VINYLO_CLIENT_BINARY),
                     QStringList{QStringLiteral("--config-dir"), dir.path(),
                                 QStringLiteral("--write-settings")} +
                         arguments);
        // Each run returns its exit code and its error text, so a refusal can be checked by both.
        EXPECT_TRUE(writer.waitForFinished(kDeadlineMs));
        return std::pair(writer.exitCode(), QString::fromUtf8(writer.readAllStandardError()));
    };

    const auto [code, errors] =
        write({QStringLiteral("--nickname"), QStringLiteral("小明"), QStringLiteral("--popup"),
               QStringLiteral("yes"), QStringLiteral("--server"), QStringLiteral("127.0.0.1:1")});
    EXPECT_EQ(code, 0) << errors.toStdString();
    // The given values are expected in GBK with CR LF. The port comes from the --server value and
    // the avatar is derived from its IP.
    const std::string written = protocol::Utf8ToGbk(
        "[Wind]\r\n用户名=小明\r\n是否弹窗=真\r\nIP=127.0.0.1\r\n端口=1\r\n"
        "头像=http://127.0.0.1:8080/avatars/default.png\r\n");
    EXPECT_EQ(bytes(), written);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("gq.ini")))) << "no window ran";

    // A value refused: the file stays as it was.
    const auto [refusedCode, refusal] = write({QStringLiteral("--popup"), QStringLiteral("maybe")});
    // A refused value exits with code 2, and the message names the option.
    EXPECT_EQ(refusedCode, 2);
    EXPECT_TRUE(refusal.contains(QStringLiteral("--popup needs yes or no")))
        << refusal.toStdString();
    // The refused run leaves the earlier bytes untouched, so nothing is written when any value is
    // refused.
    EXPECT_EQ(bytes(), written);

    ListeningRoom listening;
    ASSERT_TRUE(listening.Listen());
    server::ServerRoom& room = listening.room;
    QProcess client;
    client.setProcessEnvironment(Offscreen());
    // --server and --connect-at-start are given on the command line on top of the e.ini just
    // written. The nickname written earlier must still be in the file the program saves.
    client.start(QStringLiteral(VINYLO_CLIENT_BINARY),
                 {QStringLiteral("--config-dir"), dir.path(), QStringLiteral("--server"),
                  QStringLiteral("127.0.0.1:%1").arg(room.socket().Port()),
                  QStringLiteral("--connect-at-start=yes")});
    ASSERT_TRUE(client.waitForStarted(kDeadlineMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return room.users().UserCount() == 1; }, kDeadlineMs))
        << "the window did not connect where the command line said";
    // terminate asks the program to end. Exit code 0 and the saved settings show that it closed
    // normally.
    client.terminate();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return client.state() == QProcess::NotRunning; }, kDeadlineMs));
    EXPECT_EQ(client.exitCode(), 0);
    const platform::IniProfile saved = platform::IniProfile::Load(settingsPath);
    const auto stored = [&](const char16_t* key) {
        return saved.ReadString(QString::fromUtf16(SettingsFile::kSection),
                                QString::fromUtf16(key));
    };
    EXPECT_EQ(stored(SettingsFile::kNicknameKey), QStringLiteral("小明"));
    // The port from this command line has replaced the one written earlier.
    EXPECT_EQ(stored(SettingsFile::kPortKey), QString::number(room.socket().Port()));
    EXPECT_EQ(stored(SettingsFile::kConnectAtStartKey), QStringLiteral("真"));
    EXPECT_EQ(stored(SettingsFile::kAvatarKey),
              QStringLiteral("http://127.0.0.1:8080/avatars/default.png"));
}

}  // namespace
}  // namespace vinylo::client
