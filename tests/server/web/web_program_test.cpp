// The real vinylo_server program serves the web room beside the chat room,
// also without a window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QProcess>
#include <QTcpServer>

#include "tests/server/web/web_room_fixture.h"

namespace vinylo::server::web {
namespace {

using nlohmann::json;

// A port nothing listens on just now.
quint16 FreePort() {
    // Listening on port 0 makes the system pick a free port. The probe stops listening when it
    // goes out of scope, so the port is only likely to still be free when the server binds it.
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::AnyIPv4, 0));
    return probe.serverPort();
}

TEST(WebProgramTest, HeadlessServesGuestsAndClientsInOneRoom) {
    const quint16 webPort = FreePort();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With both display variables removed the server has no display to reach, so passing the test
    // shows it runs without a window.
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    QProcess server;
    server.setProcessEnvironment(environment);
    server.start(
        QStringLiteral(VINYLO_SERVER_BINARY),
        {QStringLiteral("--headless"), QStringLiteral("--port"), QStringLiteral("0"),
         QStringLiteral("--web-port"), QString::number(webPort), QStringLiteral("--audio-output"),
         QStringLiteral("null"), QStringLiteral("--catalog-url"), kPageOrigin});
    std::string errors;
    quint16 port = 0;
    // Each read of standard error returns only output not read before, so it is appended to
    // errors. The wait ends once both the chat port line and the web port line have appeared.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            errors += server.readAllStandardError().toStdString();
            const auto at = errors.find("listening on port ");
            if (at == std::string::npos ||
                errors.find("web room on port " + std::to_string(webPort) + "\n") ==
                    std::string::npos)
                return false;
            // 18 is the length of "listening on port ", so stoi parses the digits that follow and
            // stops at the first non-digit.
            port = static_cast<quint16>(std::stoi(errors.substr(at + 18)));
            return true;
        },
        60000))
        << errors;

    testing::WireClient client(port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.MessageEnds() >= 3; }, kDeadlineMs));
    TestGuest guest(webPort);
    ASSERT_TRUE(guest.Join("小明"));
    guest.Send({{"type", "chat"}, {"text", "大家好"}});
    // The desktop client receives the guest's line as a relayed chat message, with the text in GBK
    // and code 3.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return client.Received().find(Gbk("大家好") + "|||3") != std::string::npos; },
        kDeadlineMs));
    // The guest's line is in the log like any other.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            errors += server.readAllStandardError().toStdString();
            return errors.find("小明<127.0.0.1> 大家好\n") != std::string::npos;
        },
        kDeadlineMs))
        << errors;

    // A server that stops says so to its guests.
    server.terminate();
    // A stopping server closes the guest's socket with 1001, the WebSocket going-away code. After
    // that the process itself must end normally with exit code 0.
    ASSERT_TRUE(guest.WaitClosed());
    EXPECT_EQ(guest.CloseCode(), 1001);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(server.exitCode(), 0);
}

}  // namespace
}  // namespace vinylo::server::web
