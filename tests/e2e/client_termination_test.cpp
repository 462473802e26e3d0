// The real vinylo_client ended from outside (run.sh stopping the jukebox, the
// session ending, a Ctrl+C): it leaves as when the window system closes its
// window, saving its settings and its requested songs.
#include <gtest/gtest.h>
#include <signal.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "platform/ini_profile.h"
#include "protocol/gbk.h"
#include "tests/support/wire_listener.h"
#include "tools/jukebox/child_program.h"

namespace vinylo::jukebox {
namespace {

constexpr int kDeadlineMs = 30000;

TEST(ClientTerminationTest, SigtermSavesTheSettingsAndTheSongsAndEndsWithZero) {
    QTemporaryDir config;
    testing::WireListener server;
    {
        QFile settings(config.filePath(QStringLiteral("e.ini")));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        const std::string text =
            protocol::Utf8ToGbk("[Wind]\r\nIP=127.0.0.1\r\n端口=" + std::to_string(server.port()) +
                                "\r\n用户名=小明\r\n是否打开启动=真\r\n");
        settings.write(text.data(), static_cast<qint64>(text.size()));
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    ChildProgram client(QStringLiteral("client"));
    client.Start(QStringLiteral(VINYLO_CLIENT_BINARY),
                 {QStringLiteral("--config-dir"), config.path()}, environment);

    // It connects at start once its files are read: it has started.
    const auto connection = server.Accept(std::chrono::milliseconds(kDeadlineMs));
    ASSERT_NE(connection, nullptr) << client.lines().join(QLatin1Char('\n')).toStdString();
    ASSERT_EQ(::kill(static_cast<pid_t>(client.pid()), SIGTERM), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !client.running(); }, kDeadlineMs));
    EXPECT_EQ(client.exitReport().toStdString(), "client ended with exit code 0")
        << client.lines().join(QLatin1Char('\n')).toStdString();

    // The window system's exit path: the connect box under its own key.
    const auto saved = platform::IniProfile::Load(config.filePath(QStringLiteral("e.ini")));
    EXPECT_EQ(
        saved.ReadString(QStringLiteral("Wind"), QStringLiteral("昵称是否显示")).toStdString(),
        "真");
    EXPECT_EQ(saved.ReadString(QStringLiteral("Wind"), QStringLiteral("用户名")).toStdString(),
              "小明");
    EXPECT_TRUE(QFile::exists(config.filePath(QStringLiteral("gq.ini"))));
}

}  // namespace
}  // namespace vinylo::jukebox
