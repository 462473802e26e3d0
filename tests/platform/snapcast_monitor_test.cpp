// The count of snapclients, from a stand-in for snapserver's control port on
// loopback that answers as snapserver 0.26 does.
#include "platform/snapcast_monitor.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <vector>

#include "tests/support/snapcast_control_stub.h"

namespace vinylo::platform {
namespace {

constexpr int kDeadlineMs = 20000;

// Every wait in this file shares one deadline.
bool WaitFor(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, kDeadlineMs);
}

// Pieces of a "Server.GetStatus" result, as JSON text.
QByteArray Client(bool connected) {
    // Client, Group, Stream and Status splice JSON text together; path is inserted as it is,
    // without escaping.
    return QByteArrayLiteral(R"({"id":"c","connected":)") + (connected ? "true" : "false") + "}";
}

QByteArray Group(const char* stream, const QByteArrayList& clients) {
    return QByteArrayLiteral(R"({"stream_id":")") + stream + R"(","clients":[)" +
           clients.join(',') + "]}";
}

QByteArray Stream(const char* id, const char* scheme, const QString& path) {
    return QByteArrayLiteral(R"({"id":")") + id + R"(","uri":{"scheme":")" + scheme +
           R"(","path":")" + path.toUtf8() + R"("}})";
}

// Parses the assembled text into an object; text that does not parse yields an empty object.
QJsonObject Status(const QByteArrayList& groups, const QByteArrayList& streams) {
    return QJsonDocument::fromJson(QByteArrayLiteral(R"({"server":{"groups":[)") +
                                   groups.join(',') + R"(],"streams":[)" + streams.join(',') +
                                   "]}}")
        .object();
}

// For the first case, the two "Vinylo" groups have 2 and 1 connected clients, giving 3. The
// "Radio" group's client is not counted, because that stream reads another file.
TEST(SnapcastListenersTest, CountsConnectedClientsOfTheStreamsOnOurFifo) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("snapfifo"));
    {
        // A plain empty file stands in for the FIFO; a symbolic link to it follows.
        QFile file(fifo);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(fifo, link));
    const QByteArrayList rooms{Group("Vinylo", {Client(true), Client(false), Client(true)}),
                               Group("Radio", {Client(true)}), Group("Vinylo", {Client(true)})};
    struct Case {
        const char* what;
        QJsonObject status;
        int listeners;
    };
    const std::vector<Case> cases = {
        {"two groups on our stream",
         Status(rooms, {Stream("Vinylo", "pipe", fifo),
                        Stream("Radio", "pipe", QStringLiteral("/tmp/other"))}),
         3},
        {"our FIFO named through a link", Status(rooms, {Stream("Vinylo", "pipe", link)}), 3},
        {"snapserver reads another FIFO",
         Status(rooms, {Stream("Vinylo", "pipe", QStringLiteral("/tmp/other"))}), 0},
        {"the stream is no pipe", Status(rooms, {Stream("Vinylo", "tcp", fifo)}), 0},
        {"no groups at all", Status({}, {Stream("Vinylo", "pipe", fifo)}), 0},
        {"not a status", QJsonDocument::fromJson(R"({"server":7})").object(), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SnapcastMonitor::CountListeners(c.status, fifo), c.listeners) << c.what;
    }
}

class SnapcastMonitorTest : public ::testing::Test {
protected:
    std::unique_ptr<SnapcastMonitor> Make(quint16 port) {
        // The fifoPath matches the path Listening reports. A short retry and answer timeout keep
        // each reconnect cycle well inside the deadline.
        SnapcastMonitor::Options options;
        options.fifoPath = QStringLiteral("/tmp/vinylo-test-fifo");
        options.controlPort = port;
        options.retryMs = 100;
        options.answerTimeoutMs = 500;
        return std::make_unique<SnapcastMonitor>(options);
    }

    static QJsonObject Listening(int clients) {
        return testing::SnapcastControlStub::Listening(QStringLiteral("/tmp/vinylo-test-fifo"),
                                                       clients);
    }
};

TEST_F(SnapcastMonitorTest, FollowsTheCountAsSnapserverAnnouncesChanges) {
    testing::SnapcastControlStub control;
    control.status = Listening(1);
    auto monitor = Make(control.port());
    // -1 is the unknown count before the first answer.
    EXPECT_EQ(monitor->listeners(), -1) << "unknown until snapserver answers";
    monitor->start();
    ASSERT_TRUE(WaitFor([&] { return monitor->listeners() == 1; }));

    control.status = Listening(2);
    control.Announce();
    ASSERT_TRUE(WaitFor([&] { return monitor->listeners() == 2; }));

    // snapserver goes away and comes back: unknown meanwhile, then asked again.
    const int questions = control.questions;
    control.status = Listening(0);
    control.DropConnections();
    ASSERT_TRUE(WaitFor([&] { return monitor->listeners() == 0; }));
    EXPECT_GT(control.questions, questions);
    EXPECT_GE(control.connections, 2);
}

TEST_F(SnapcastMonitorTest, AnUnansweredOrEndlessAnswerCostsTheConnectionNotTheProgram) {
    // In both modes the monitor gives up on the connection after answerTimeoutMs and reconnects.
    // The count stays -1 and listenersChanged is never emitted until real status answers arrive.
    for (const auto answer : {testing::SnapcastControlStub::Answer::Never,
                              testing::SnapcastControlStub::Answer::Endless}) {
        testing::SnapcastControlStub control;
        control.status = Listening(3);
        control.answer = answer;
        auto monitor = Make(control.port());
        QSignalSpy changes(monitor.get(), &SnapcastMonitor::listenersChanged);
        monitor->start();
        // Dropped and tried again, with the count still unknown.
        ASSERT_TRUE(WaitFor([&] { return control.connections >= 2; }));
        EXPECT_EQ(monitor->listeners(), -1);
        EXPECT_TRUE(changes.isEmpty());

        // Once status answers arrive, the count of 3 is reached on a later connection.
        control.answer = testing::SnapcastControlStub::Answer::Status;
        ASSERT_TRUE(WaitFor([&] { return monitor->listeners() == 3; }));
    }
}

TEST_F(SnapcastMonitorTest, ASnapserverThatStartsLaterIsFound) {
    // Listening and then closing frees a port that nobody serves, so the first connection attempts
    // are refused.
    quint16 port = 0;
    {
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
        port = closed.serverPort();
    }
    auto monitor = Make(port);
    QSignalSpy changes(monitor.get(), &SnapcastMonitor::listenersChanged);
    monitor->start();
    // Refused at first (or a moment later): tried again.
    QCoreApplication::processEvents();

    // The stub takes the same port the monitor keeps retrying.
    testing::SnapcastControlStub control(port);
    ASSERT_TRUE(control.isListening());
    control.status = Listening(1);
    ASSERT_TRUE(WaitFor([&] { return monitor->listeners() == 1; }));
    // Exactly one change, to 1: the refused attempts leave the count at -1 and emit nothing.
    ASSERT_EQ(changes.size(), 1) << "refused connections leave the count unknown, unsaid";
    EXPECT_EQ(changes[0][0].toInt(), 1);
}

}  // namespace
}  // namespace vinylo::platform
