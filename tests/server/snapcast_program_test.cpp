// vinylo_server --snapcast FIFO: its arguments, what it says about the FIFO's
// reader, and the control bar that shows where the music goes. The player is
// the real engine writing through the feed; snapserver is a FIFO reader of
// the test's and a stand-in for its control port.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include "server/server_arguments.h"
#include "server/server_program.h"
#include "tests/support/fifo_reader.h"
#include "tests/support/snapcast_control_stub.h"
#include "ui/player_control_bar.h"

namespace vinylo::server {
namespace {

using ::testing::HasSubstr;

constexpr int kDeadlineMs = 20000;

// Each case lists the arguments that follow the program name. A set fifo is the expected FIFO
// path, an empty QString means no Snapcast output, and the port is 1705 when no control option is
// given. The last cases show that empty values, out-of-range or non-numeric ports, missing values,
// and Snapcast combined with an audio output are all rejected.
TEST(SnapcastArgumentsTest, TakeTheFifoAndTheControlPort) {
    const struct {
        QStringList arguments;
        std::optional<QString> fifo;  // unset: rejected
        quint16 controlPort;
    } cases[] = {
        {{QStringLiteral("--snapcast"), QStringLiteral("/tmp/snapfifo")},
         QStringLiteral("/tmp/snapfifo"),
         1705},
        {{QStringLiteral("--snapcast=/run/fifo"), QStringLiteral("--snapcast-control=1805")},
         QStringLiteral("/run/fifo"),
         1805},
        {{QStringLiteral("--snapcast"), QStringLiteral("f"), QStringLiteral("--snapcast-control"),
          QStringLiteral("0")},
         QStringLiteral("f"),
         0},
        {{}, QString(), 1705},
        {{QStringLiteral("--snapcast")}, std::nullopt, 0},
        {{QStringLiteral("--snapcast=")}, std::nullopt, 0},
        {{QStringLiteral("--snapcast-control=70000")}, std::nullopt, 0},
        {{QStringLiteral("--snapcast-control"), QStringLiteral("x")}, std::nullopt, 0},
        {{QStringLiteral("--snapcast-control")}, std::nullopt, 0},
        // Both an audio output and Snapcast: which one was meant?
        {{QStringLiteral("--snapcast=f"), QStringLiteral("--audio-output=null")}, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const ParsedArguments parsed =
            ParseServerArguments(QStringList{QStringLiteral("vinylo_server")} + c.arguments);
        // Success must match whether a FIFO is expected, and on a mismatch the parser's error text
        // is printed to show why.
        ASSERT_EQ(parsed.arguments.has_value(), c.fifo.has_value()) << parsed.error.toStdString();
        // A rejected case must still explain itself with a non-empty error. Its port value is not
        // checked.
        if (!c.fifo) {
            EXPECT_FALSE(parsed.error.isEmpty());
            continue;
        }
        EXPECT_EQ(parsed.arguments->snapcastFifo, *c.fifo);
        EXPECT_EQ(parsed.arguments->snapcastControlPort, c.controlPort);
    }
    EXPECT_THAT(ServerUsage().toStdString(), HasSubstr("--snapcast FIFO"));
}

// Runs the whole program against a FIFO in a temporary directory and a stub of the control port.
// Every report line is collected in lines, so each announcement can be counted. Counts of exactly
// 1 or 2 show that each change is reported once, not repeated on every check.
TEST(SnapcastProgramTest, SaysWhetherSnapserverReadsAndTheBarCountsTheSpeakers) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("snapfifo"));
    testing::SnapcastControlStub control;
    control.status = testing::SnapcastControlStub::Listening(fifo, 2);
    ServerArguments arguments;
    arguments.port = 0;
    arguments.snapcastFifo = fifo;
    arguments.snapcastControlPort = control.port();
    QStringList lines;
    ServerProgram::Services services;
    services.report = [&lines](const QString& line) { lines << line; };
    ServerWindowOptions options;
    options.trayAvailable = false;
    ServerProgram program(arguments, false, options, services);
    ASSERT_TRUE(program.Start());
    auto* bar = qobject_cast<ui::PlayerControlBar*>(program.window()->playerArea());
    ASSERT_NE(bar, nullptr) << "the engine starts with the feed";
    // Counts the collected lines that contain the text, so a repeated report shows up as a higher
    // number.
    auto said = [&lines](const char* text) {
        return static_cast<int>(lines.filter(QString::fromUtf8(text)).size());
    };

    // Nobody reads the FIFO (the server made it): said once, shown on the bar.
    ASSERT_TRUE(QTest::qWaitFor([&] { return said("nobody reads it") > 0; }, kDeadlineMs));
    EXPECT_THAT(lines.filter(QStringLiteral("nobody reads it")).first().toStdString(),
                HasSubstr("is snapserver running?"));
    // The same state drives three places: the bar's output text, the player's missing-device flag
    // and the queue's status line.
    EXPECT_EQ(bar->outputText(), QStringLiteral("Snapcast · 无人接收"));
    EXPECT_TRUE(program.room().player()->audioDeviceMissing());
    EXPECT_EQ(program.room().queue().statusText(),
              QStringLiteral("snapserver 没有读取 FIFO：歌曲正在无声播放"))
        << "the status line names what is missing";

    // snapserver comes: it reads, and two snapclients listen.
    testing::FifoReader snapserver(fifo.toStdString());
    // Opening the FIFO for reading is what lets the program report a reader. The number of
    // listeners then comes from the stub's status, two here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return said("snapserver reads") == 1; }, kDeadlineMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return said("2 snapclients listening") == 1; }, kDeadlineMs));
    EXPECT_EQ(bar->outputText(), QStringLiteral("Snapcast · 2 台音箱"));
    EXPECT_THAT(bar->toolTip().toStdString(), HasSubstr(fifo.toStdString()));
    EXPECT_FALSE(program.room().player()->audioDeviceMissing());

    // One goes; then snapserver goes, and with it its control port.
    control.status = testing::SnapcastControlStub::Listening(fifo, 1);
    // Announce pushes the changed status to the program, which must report one listener and update
    // the bar's count to match.
    control.Announce();
    ASSERT_TRUE(QTest::qWaitFor([&] { return said("1 snapclient listening") == 1; }, kDeadlineMs));
    EXPECT_EQ(bar->outputText(), QStringLiteral("Snapcast · 1 台音箱"));
    // The reader is closed first and the control port second. Together they must bring a second
    // "nobody reads it" line, one failure to query snapserver, and the bar's no-receiver text
    // again.
    snapserver.Close();
    control.Close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return said("nobody reads it") == 2; }, kDeadlineMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return said("cannot ask snapserver") == 1; }, kDeadlineMs));
    EXPECT_EQ(bar->outputText(), QStringLiteral("Snapcast · 无人接收"));
}

}  // namespace
}  // namespace vinylo::server
