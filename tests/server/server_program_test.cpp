/*
 * Tests the server's argument parsing, the ServerProgram built in-process with injected services,
 * the clock text, and the built server binary run as a child process. In-process tests build a
 * ProgramWithPlayer, whose player factory and report and log callbacks are replaced so the test
 * can choose whether a player starts and collect every line. They call Start, connect WireClient
 * peers over loopback, and wait with QTest::qWaitFor on message counts or collected lines. Binary
 * tests start VINYLO_SERVER_BINARY with the display variables removed, read the port it prints on
 * stderr, and check stderr, stdout, exit codes and the mapped files under /proc. TakenPort keeps a
 * port bound so bind failures can be provoked.
 */
#include "server/server_program.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <chrono>

#include "platform/fake_player.h"
#include "platform/server_socket.h"
#include "protocol/client_messages.h"
#include "server/clock_text.h"
#include "tests/server/server_fixture.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/message_box_recorder.h"
#include "tests/support/sine_wav.h"
#include "tests/support/wire_client.h"

namespace vinylo::server {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Each case either gives the port and help flag the parse must produce or, with no port, must be
// refused with a non-empty error. With no --port the port is 800, and --help or -h keep that
// default. Checks after the table cover the audio output, the connection limits, --limits and
// --headless.
TEST(ServerArgumentsTest, ReadsThePortAndHelpAndRejectsTheRest) {
    const struct {
        QStringList arguments;
        std::optional<quint16> port;  // unset: rejected
        bool help;
    } cases[] = {
        {{}, 800, false},
        {{QStringLiteral("--port"), QStringLiteral("8000")}, 8000, false},
        {{QStringLiteral("--port=0")}, 0, false},
        {{QStringLiteral("--port"), QStringLiteral("65535")}, 65535, false},
        {{QStringLiteral("--help")}, 800, true},
        {{QStringLiteral("-h")}, 800, true},
        {{QStringLiteral("--port")}, std::nullopt, false},
        {{QStringLiteral("--port"), QStringLiteral("65536")}, std::nullopt, false},
        {{QStringLiteral("--port"), QStringLiteral("-1")}, std::nullopt, false},
        {{QStringLiteral("--port"), QStringLiteral("80x")}, std::nullopt, false},
        {{QStringLiteral("--verbose")}, std::nullopt, false},
        {{QStringLiteral("--audio-output"), QStringLiteral("null"), QStringLiteral("--port=9")},
         9,
         false},
        {{QStringLiteral("--audio-output")}, std::nullopt, false},
        {{QStringLiteral("--audio-output=")}, std::nullopt, false},
        {{QStringLiteral("--audio-outputs=null")}, std::nullopt, false},
    };
    // The list starts with the program name, as argv would, so the options follow it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const ParsedArguments parsed =
            ParseServerArguments(QStringList{QStringLiteral("vinylo_server")} + c.arguments);
        // Acceptance must match exactly whether the case expects a port; a mismatch prints the
        // parser's error.
        ASSERT_EQ(parsed.arguments.has_value(), c.port.has_value()) << parsed.error.toStdString();
        if (!c.port) {
            EXPECT_FALSE(parsed.error.isEmpty());
            continue;
        }
        EXPECT_EQ(parsed.arguments->port, *c.port);
        EXPECT_EQ(parsed.arguments->help, c.help);
    }
    // The "=" form carries the output name; without the option audioOutput is an empty QString and
    // headless is false.
    const ParsedArguments output = ParseServerArguments(
        {QStringLiteral("vinylo_server"), QStringLiteral("--audio-output=pulse")});
    ASSERT_TRUE(output.arguments);
    EXPECT_EQ(output.arguments->audioOutput, QStringLiteral("pulse"));
    EXPECT_EQ(ParseServerArguments({QStringLiteral("vinylo_server")}).arguments->audioOutput,
              QString());
    EXPECT_FALSE(ParseServerArguments({QStringLiteral("vinylo_server")}).arguments->headless);
    // Space-separated and "=" forms are mixed in one list, and the bare --limits sets printLimits.
    const ParsedArguments limits = ParseServerArguments(
        {QStringLiteral("vinylo_server"), QStringLiteral("--max-connections"), QStringLiteral("40"),
         QStringLiteral("--max-per-ip=3"), QStringLiteral("--limits")});
    ASSERT_TRUE(limits.arguments) << limits.error.toStdString();
    EXPECT_EQ(limits.arguments->maxConnections, 40);
    EXPECT_EQ(limits.arguments->maxPerIp, 3);
    EXPECT_TRUE(limits.arguments->printLimits);
    // A zero, a negative, a non-numeric and an empty value are each refused.
    for (const char* bad :
         {"--max-connections=0", "--max-connections=-5", "--max-per-ip=x", "--max-per-ip="}) {
        EXPECT_FALSE(ParseServerArguments({QStringLiteral("vinylo_server"), QString::fromUtf8(bad)})
                         .arguments)
            << bad;
    }
    EXPECT_TRUE(
        ParseServerArguments({QStringLiteral("vinylo_server"), QStringLiteral("--headless")})
            .arguments->headless);
}

// Unlike --port, an absent --web-port gives 8081 rather than nothing, and 0 turns the web room off
// instead of asking for an ephemeral port.
TEST(ServerArgumentsTest, TheWebRoomIsOnAt8081UnlessItsPortIsZero) {
    const struct {
        QStringList arguments;
        // Two levels: an unset outer value means the arguments are refused; a set outer value
        // holding an empty inner one means accepted with no web room, as for "--web-port=0".
        std::optional<std::optional<quint16>> webPort;  // unset: rejected
    } cases[] = {
        {{}, std::optional<quint16>(8081)},
        {{QStringLiteral("--web-port"), QStringLiteral("9000")}, std::optional<quint16>(9000)},
        {{QStringLiteral("--web-port=0")}, std::optional<quint16>()},
        {{QStringLiteral("--web-port")}, std::nullopt},
        {{QStringLiteral("--web-port=70000")}, std::nullopt},
        {{QStringLiteral("--web-port=x")}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char(' ')).toStdString());
        const ParsedArguments parsed =
            ParseServerArguments(QStringList{QStringLiteral("vinylo_server")} + c.arguments);
        ASSERT_EQ(parsed.arguments.has_value(), c.webPort.has_value());
        if (c.webPort)
            EXPECT_EQ(parsed.arguments->webPort, *c.webPort);
        else
            EXPECT_THAT(parsed.error.toStdString(), HasSubstr("--web-port"));
    }
    // A program made in code has the web room only when asked.
    EXPECT_FALSE(ServerArguments{}.webPort);
}

// Holds a port on every IPv4 address so the server cannot bind it.
class TakenPort {
public:
    // Port 0 lets the system pick a free port; it stays bound for as long as this object lives, so
    // the server's own listen on it fails.
    TakenPort() { EXPECT_TRUE(holder_.listen(QHostAddress::AnyIPv4, 0)); }
    quint16 port() const { return holder_.serverPort(); }

private:
    QTcpServer holder_;
};

// A program over a fake player, or over no player at all, with its
// diagnostic lines collected.
struct ProgramWithPlayer {
    // Builds the program with an ephemeral chat port, the "null" audio output and no display, but
    // does not start it: each test calls Start itself. makePlayer records the audio output it is
    // handed, then either returns a FakePlayer or leaves the pointer empty and writes an error.
    // Diagnostics go to `lines`, the chat and queue log to `logLines`.
    explicit ProgramWithPlayer(bool playerStarts, bool headless = false,
                               std::optional<int> maxConnections = std::nullopt,
                               std::optional<quint16> webPort = std::nullopt) {
        ServerWindowOptions options;
        options.trayAvailable = false;
        ServerProgram::Services services;
        // The callbacks capture `this`, so the struct has to stay where it was built while the
        // program can still call them.
        services.makePlayer = [this, playerStarts](const ServerArguments& arguments,
                                                   QString* error) {
            audioOutput = arguments.audioOutput;
            std::unique_ptr<platform::Player> player;
            if (playerStarts) {
                player = std::make_unique<platform::FakePlayer>();
            } else {
                *error = QStringLiteral("libmpv could not start: unsupported");
            }
            return player;
        };
        services.report = [this](const QString& line) { lines << line; };
        services.logLine = [this](const QString& line) { logLines << line; };
        ServerArguments arguments;
        arguments.port = 0;
        arguments.audioOutput = QStringLiteral("null");
        arguments.headless = headless;
        arguments.maxConnections = maxConnections;
        arguments.webPort = webPort;
        // The second argument is hasDisplay, false here;
        // ReportsAPortItCannotBindInABoxWhenThereIsADisplay passes true.
        program = std::make_unique<ServerProgram>(arguments, false, options, services);
    }

    QString audioOutput;
    QStringList lines;
    QStringList logLines;
    std::unique_ptr<ServerProgram> program;
};

// The widget count is taken before construction and again after traffic, so a widget made at any
// point would show.
TEST(ServerProgramTest, HeadlessServesTheRoomWithoutAWidgetAndLogsOneLinePerMessage) {
    const qsizetype widgetsBefore = QApplication::allWidgets().size();
    ProgramWithPlayer p(true, /*headless=*/true);
    EXPECT_EQ(p.program->window(), nullptr);
    EXPECT_EQ(QApplication::allWidgets().size(), widgetsBefore);
    ASSERT_TRUE(p.program->Start());
    testing::WireClient client(p.program->room().socket().Port());
    // Three message ends make up the greeting a first client receives.
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.MessageEnds() >= 3; }, kDeadlineMs));

    // A client's line breaks and terminal controls stay inside one line.
    ASSERT_TRUE(client.Send(ChatText(Gbk("小明"), "a\r\nb\nc\x1b[2J")));
    // Waits for the single block ending in "|||6" that the chat line causes before sending the
    // request, so the log order is fixed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return CountCode(client, "6") == 1; }, kDeadlineMs));
    ASSERT_TRUE(client.Send("c.jpggqfm" + Gbk("小明") + "xmfile:///etc/passwdbfdz" + Gbk("晴天") +
                            "gqmc|||10"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.logLines.size() == 4; }, kDeadlineMs));
    EXPECT_EQ(p.logLines[0], QStringLiteral("小明<127.0.0.1> a b c\uFFFD[2J"));
    EXPECT_EQ(p.logLines[1], QStringLiteral("queue: 1 waiting: 《晴天》 小明"));
    EXPECT_EQ(
        p.logLines[2],
        QStringLiteral("跳过 小明 点播的《晴天》：不是 http 或 https 地址 file:///etc/passwd"));
    EXPECT_EQ(p.logLines[3], QStringLiteral("queue: 0 waiting"));
    EXPECT_EQ(QApplication::allWidgets().size(), widgetsBefore);
}

// The fake player's state is set by hand, so each log line can be tied to one step: the first
// request gives four lines, Playing one more, the second request one more, a repeated Playing
// none, and the end of the song four more.
TEST(ServerProgramTest, HeadlessSaysWhatPlaysWhatWaitsAndWhatThePlayerDoes) {
    ProgramWithPlayer p(true, /*headless=*/true);
    auto* player = qobject_cast<platform::FakePlayer*>(p.program->room().player());
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(p.program->Start());
    testing::WireClient client(p.program->room().socket().Port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.MessageEnds() >= 3; }, kDeadlineMs));
    // Builds a client song request ending in "|||10", with the nickname and title converted to
    // GBK.
    const auto request = [](const char* title, const std::string& file) {
        return "http://127.0.0.1:9/c.jpggqfm" + Gbk("小明") + "xmhttp://127.0.0.1:9/" + file +
               "bfdz" + Gbk(title) + "gqmc|||10";
    };
    ASSERT_TRUE(client.Send(request("晴天", "1.ogg")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.logLines.size() == 4; }, kDeadlineMs));
    player->setState(platform::Player::State::Playing);
    ASSERT_TRUE(client.Send(request("七里香", "2.ogg")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.logLines.size() == 6; }, kDeadlineMs));
    player->setState(platform::Player::State::Playing);  // no change: no line
    player->end();
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.logLines.size() == 10; }, kDeadlineMs));

    const QString played = QStringLiteral("http://127.0.0.1:9/1.ogg");
    const QString next = QStringLiteral("http://127.0.0.1:9/2.ogg");
    EXPECT_EQ(p.logLines, (QStringList{
                              QStringLiteral("queue: 1 waiting: 《晴天》 小明"),
                              QStringLiteral("player: loading ") + played,
                              QStringLiteral("now playing: 当前歌曲来自 小明 点播的《晴天》"),
                              QStringLiteral("queue: 0 waiting"),
                              QStringLiteral("player: playing ") + played,
                              QStringLiteral("queue: 1 waiting: 《七里香》 小明"),
                              QStringLiteral("player: stopped ") + played,
                              QStringLiteral("player: loading ") + next,
                              QStringLiteral("now playing: 当前歌曲来自 小明 点播的《七里香》"),
                              QStringLiteral("queue: 0 waiting"),
                          }))
        << p.logLines.join(QLatin1Char('\n')).toStdString();
}

// With one connection allowed, the first client takes the only slot; the lines are cleared after
// it is in, so only refusal reports remain.
TEST(ServerProgramTest, SaysThatItRefusesConnectionsWithoutSayingItForEachOne) {
    ProgramWithPlayer p(true, /*headless=*/true, /*maxConnections=*/1);
    ASSERT_TRUE(p.program->Start());
    testing::WireClient admitted(p.program->room().socket().Port());
    // Receiving a block shows the first connection was admitted before the others arrive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return admitted.BlockCount() >= 1; }, kDeadlineMs));
    p.lines.clear();
    std::vector<std::unique_ptr<testing::WireClient>> refused;
    for (int i = 0; i < 3; ++i) {
        refused.push_back(std::make_unique<testing::WireClient>(p.program->room().socket().Port()));
        // Each refused client sees the server close its connection before the next one connects.
        ASSERT_TRUE(QTest::qWaitFor([&] { return refused.back()->PeerClosed(); }, kDeadlineMs));
    }
    // Three refusals produce a single report.
    ASSERT_EQ(p.lines.size(), 1);
    EXPECT_THAT(p.lines[0].toStdString(), HasSubstr("refused 127.0.0.1:"));
    EXPECT_THAT(p.lines[0].toStdString(), HasSubstr("the server is full"));
}

// Web port 0 lets the system choose, and the report must name the port actually bound. The inner
// scope destroys the first program before the second is made.
TEST(ServerProgramTest, OpensTheWebRoomBesideTheChatRoomAndServesWithoutIt) {
    {
        ProgramWithPlayer p(true, /*headless=*/true, std::nullopt, /*webPort=*/0);
        ASSERT_TRUE(p.program->Start());
        ASSERT_NE(p.program->webRoom(), nullptr);
        EXPECT_THAT(p.lines.join(QLatin1Char('\n')).toStdString(),
                    HasSubstr("web room on port " + std::to_string(p.program->webRoom()->Port())));
    }
    // A web port that is taken shuts only the phones' door.
    TakenPort taken;
    // The taken port makes only the web room fail; the chat room still greets a client below.
    ProgramWithPlayer p(true, /*headless=*/true, std::nullopt, taken.port());
    ASSERT_TRUE(p.program->Start());
    EXPECT_EQ(p.program->webRoom(), nullptr);
    EXPECT_THAT(p.lines.join(QLatin1Char('\n')).toStdString(),
                HasSubstr("cannot listen for web guests on port " + std::to_string(taken.port())));
    testing::WireClient client(p.program->room().socket().Port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.MessageEnds() >= 3; }, kDeadlineMs));
}

// Not headless, so the window exists and its label can be checked. Missing, present, missing again
// must give one report line, not two.
TEST(ServerProgramTest, SaysOnceThatThereIsNoAudioDeviceAndGoesOnPlaying) {
    ProgramWithPlayer p(true);
    EXPECT_EQ(p.audioOutput, QStringLiteral("null")) << "the player gets --audio-output";
    auto* player = qobject_cast<platform::FakePlayer*>(p.program->room().player());
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(p.program->Start());
    p.lines.clear();
    player->setAudioDeviceMissing(true);
    player->setAudioDeviceMissing(false);
    player->setAudioDeviceMissing(true);
    ASSERT_EQ(p.lines.size(), 1);
    EXPECT_THAT(p.lines[0].toStdString(), HasSubstr("no audio device"));
    EXPECT_THAT(p.program->window()->nowPlayingLabel()->text().toStdString(),
                HasSubstr("音频设备"));
}

// The factory fails, so the room has no player, and the single report carries both the program's
// own wording and the factory's error text.
TEST(ServerProgramTest, ServesTheChatRoomWhenThePlayerCannotStart) {
    ProgramWithPlayer p(false);
    ASSERT_EQ(p.program->room().player(), nullptr);
    ASSERT_EQ(p.lines.size(), 1);
    EXPECT_THAT(p.lines[0].toStdString(), HasSubstr("cannot start the media player"));
    EXPECT_THAT(p.lines[0].toStdString(), HasSubstr("unsupported"));
    EXPECT_THAT(p.program->window()->nowPlayingLabel()->text().toStdString(),
                HasSubstr("播放器无法启动"));
    ASSERT_TRUE(p.program->Start());
    testing::WireClient client(p.program->room().socket().Port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.MessageEnds() >= 3; }, kDeadlineMs));
    // A request is kept in the queue for when a player is back.
    ASSERT_TRUE(client.Send("http://127.0.0.1:9/c.jpggqfm" + Gbk("小明") +
                            "xmhttp://127.0.0.1:9/s.mp3bfdz" + Gbk("晴天") + "gqmc|||10"));
    // The song count rising to 1 shows the request was queued although nothing can play it.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return p.program->room().songs().SongCount() == 1; }, kDeadlineMs));
}

// Fields are not zero-padded: 2018-05-07 09:03:15 is written "2018-5-7 9:3:15", and midnight is
// "0:0:0".
TEST(ClockTextTest, WritesNumbersWithoutLeadingZeros) {
    EXPECT_EQ(LoginTimeText(QDateTime(QDate(2018, 5, 7), QTime(9, 3, 15))),
              QStringLiteral("2018-5-7 9:3:15"));
    EXPECT_EQ(LoginTimeText(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 0))),
              QStringLiteral("2024-12-31 23:59:0"));
    EXPECT_EQ(ClockTimeText(QTime(0, 0, 0)), QStringLiteral("0:0:0"));
}

TEST(ServerProgramTest, ReportsAPortItCannotBindInABoxWhenThereIsADisplay) {
    TakenPort taken;
    // The recorder's list is cleared first, so Shown() holds only this test's boxes.
    testing::MessageBoxRecorder::Clear();
    ServerWindowOptions options;
    options.trayAvailable = false;
    ServerArguments arguments;
    arguments.port = taken.port();
    // With a display, the bind failure is shown in a message box rather than only reported.
    ServerProgram program(arguments, /*hasDisplay=*/true, options);
    QSignalSpy finished(&program, &ServerProgram::finished);
    EXPECT_FALSE(program.Start());
    ASSERT_EQ(testing::MessageBoxRecorder::Shown().size(), 1u);
    const auto& box = testing::MessageBoxRecorder::Shown()[0];
    EXPECT_THAT(box.text.toStdString(), HasSubstr(std::to_string(taken.port())));
    EXPECT_EQ(box.caption, QStringLiteral("错误！"));
    EXPECT_EQ(box.icon, platform::MessageIcon::Error);
    // The box was closed (the recorder closes at once): the program ends, failing.
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished[0][0].toInt(), 1);
    EXPECT_FALSE(program.window()->isVisible());
}

// Without these variables the child sees no display, and it is not steered to a platform by the
// test's own environment.
QProcessEnvironment HeadlessEnvironment() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    return environment;
}

// Started without --headless and with no display, the binary mentions "offscreen" on stderr, names
// the taken port with "already in use", and exits normally with a nonzero code.
TEST(ServerBinaryTest, ExitsWithAnErrorNamingThePortWhenItIsTaken) {
    TakenPort taken;
    QProcess server;
    server.setProcessEnvironment(HeadlessEnvironment());
    server.start(QStringLiteral(VINYLO_SERVER_BINARY),
                 {QStringLiteral("--port"), QString::number(taken.port())});
    ASSERT_TRUE(server.waitForFinished(60000));
    EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
    EXPECT_NE(server.exitCode(), 0);
    const std::string errors = server.readAllStandardError().toStdString();
    EXPECT_THAT(errors, HasSubstr("offscreen"));
    EXPECT_THAT(errors, HasSubstr("cannot listen on port " + std::to_string(taken.port())));
    EXPECT_THAT(errors, HasSubstr("already in use"));
}

// Starts the real binary with `arguments` and reads the port it reports.
class ServerBinary {
public:
    // Waits until stderr holds "listening on port " followed later by a newline, so the number is
    // complete before it is parsed.
    explicit ServerBinary(const QStringList& arguments) {
        process_.setProcessEnvironment(HeadlessEnvironment());
        process_.start(QStringLiteral(VINYLO_SERVER_BINARY), arguments);
        EXPECT_TRUE(process_.waitForStarted(60000));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                ReadErrors();
                const auto at = errors_.find("listening on port ");
                if (at == std::string::npos || errors_.find('\n', at) == std::string::npos)
                    return false;
                // 18 is the length of "listening on port "; stoi reads the digits after it and
                // stops at the newline.
                port_ = static_cast<quint16>(std::stoi(errors_.substr(at + 18)));
                return true;
            },
            60000))
            << errors_;
    }
    // Terminates and waits, so the child does not outlive the test.
    ~ServerBinary() {
        process_.terminate();
        process_.waitForFinished(60000);
    }

    quint16 port() const { return port_; }
    // Stderr is appended to errors_ on each call, so later searches see everything read so far.
    const std::string& ReadErrors() {
        errors_ += process_.readAllStandardError().toStdString();
        return errors_;
    }
    // The shared objects the process has mapped.
    std::string Maps() const {
        // /proc/<pid>/maps lists the files the process has mapped; an empty string is returned if
        // it cannot be opened.
        QFile maps(QStringLiteral("/proc/%1/maps").arg(process_.processId()));
        return maps.open(QIODevice::ReadOnly) ? maps.readAll().toStdString() : std::string();
    }
    QProcess& process() { return process_; }

private:
    QProcess process_;
    std::string errors_;
    quint16 port_ = 0;
};

// A loopback HTTP server serves two short sine WAVs. The headless binary chats, logs to stderr,
// and plays both requests through the "null" audio output.
TEST(ServerBinaryTest, HeadlessServesAChatAndPlaysAQueueEndToEnd) {
    testing::LoopbackHttpServer songs([](const testing::HttpRequest& request) {
        return testing::ServeSong(request,
                                  {{"/one.wav", testing::SineWav(std::chrono::milliseconds(400))},
                                   {"/two.wav", testing::SineWav(std::chrono::milliseconds(300))}});
    });
    ServerBinary server({QStringLiteral("--headless"), QStringLiteral("--port"),
                         QStringLiteral("0"), QStringLiteral("--web-port"), QStringLiteral("0"),
                         QStringLiteral("--audio-output"), QStringLiteral("null")});
    testing::WireClient client(server.port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.MessageEnds() >= 3; }, kDeadlineMs));
    // The first client's greeting starts with the name "用户1" in GBK and code 1.
    EXPECT_TRUE(client.Received().starts_with(Gbk("用户1") + "|||1"));

    ASSERT_TRUE(client.Send(ChatText(Gbk("小明"), Gbk("大家好"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return CountCode(client, "6") == 1; }, kDeadlineMs));
    // The chat log goes to stderr, one line per message.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return server.ReadErrors().find("小明<127.0.0.1> 大家好\n") != std::string::npos; },
        kDeadlineMs))
        << server.ReadErrors();

    // The first request plays at once; the second once the first has ended.
    size_t started = 0;
    // After each request the test waits for one more block ending in "|||89" before sending the
    // next.
    for (const char* path : {"/one.wav", "/two.wav"}) {
        // `path + 1` skips the leading slash, so the titles are "one.wav" and "two.wav".
        ASSERT_TRUE(client.Send(protocol::BuildSongRequest({.coverUrl = songs.Url("/c.jpg"),
                                                            .nickname = Gbk("阿杰"),
                                                            .playUrl = songs.Url(path),
                                                            .title = path + 1,
                                                            .singer = {}})));
        ++started;
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return CountCode(client, "89") == started; }, kDeadlineMs));
    }
    // Two "|||87" blocks and at least two HTTP requests show both songs were taken up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return CountCode(client, "87") == 2; }, kDeadlineMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return songs.RequestCount() >= 2; }, kDeadlineMs));

    // No window platform was loaded at all.
    EXPECT_THAT(server.Maps(), Not(HasSubstr("/platforms/")));
    EXPECT_THAT(server.ReadErrors(), Not(HasSubstr("offscreen")));
}

// Without --headless and with no display, the binary still serves, drawing its window with the
// offscreen plugin.
TEST(ServerBinaryTest, ServesClientsWithoutADisplay) {
    ServerBinary server({QStringLiteral("--port"), QStringLiteral("0"),
                         QStringLiteral("--web-port"), QStringLiteral("0")});
    testing::WireClient client(server.port());
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.MessageEnds() >= 3; }, kDeadlineMs));
    EXPECT_TRUE(client.Received().starts_with(Gbk("用户1") + "|||1"));
    // Its window is there, drawn offscreen.
    EXPECT_THAT(server.ReadErrors(), HasSubstr("offscreen"));
    EXPECT_THAT(server.Maps(), HasSubstr("/platforms/libqoffscreen"));
    server.process().terminate();
    ASSERT_TRUE(server.process().waitForFinished(60000));
    // Terminating the server closes the client's connection.
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.PeerClosed(); }, kDeadlineMs));
}

// With --limits the binary prints to stdout and exits 0 without serving. Values given on the
// command line appear beside defaults: 200 songs, web port 8081, a 16384-byte frame.
TEST(ServerBinaryTest, PrintsTheLimitsInForce) {
    QProcess server;
    server.setProcessEnvironment(HeadlessEnvironment());
    server.start(
        QStringLiteral(VINYLO_SERVER_BINARY),
        {QStringLiteral("--limits"), QStringLiteral("--max-connections"), QStringLiteral("77"),
         QStringLiteral("--max-per-ip=3"), QStringLiteral("--vote-skip"), QStringLiteral("0.5"),
         QStringLiteral("--no-repeat=0"), QStringLiteral("--fair-queue=off")});
    ASSERT_TRUE(server.waitForFinished(60000));
    EXPECT_EQ(server.exitCode(), 0);
    const std::string limits = server.readAllStandardOutput().toStdString();
    EXPECT_THAT(limits, HasSubstr("connections in all            77"));
    EXPECT_THAT(limits, HasSubstr("connections per IP address    3"));
    EXPECT_THAT(limits, HasSubstr("a burst of 10, then 2 per second"));
    EXPECT_THAT(limits, HasSubstr("songs in the queue            200"));
    EXPECT_THAT(limits, HasSubstr("web room                      port 8081"));
    EXPECT_THAT(limits, HasSubstr("one frame from a guest        16384 bytes"));
    // The party rules in force, each on its own line.
    EXPECT_THAT(limits, HasSubstr("vote-to-skip                  on: a guest's cut is a vote; "
                                  "cut at max(2, 0.5 x members) votes"));
    EXPECT_THAT(limits, HasSubstr("fair share                    off"));
    EXPECT_THAT(limits, HasSubstr("no repeats                    on: a song already waiting is "
                                  "refused"));
}

// Help exits 0 and names each option on stdout, with a placeholder after those that take a value.
TEST(ServerBinaryTest, PrintsHelp) {
    QProcess server;
    server.setProcessEnvironment(HeadlessEnvironment());
    server.start(QStringLiteral(VINYLO_SERVER_BINARY), {QStringLiteral("--help")});
    ASSERT_TRUE(server.waitForFinished(60000));
    EXPECT_EQ(server.exitCode(), 0);
    const std::string help = server.readAllStandardOutput().toStdString();
    EXPECT_THAT(help, HasSubstr("--port N"));
    EXPECT_THAT(help, HasSubstr("--audio-output NAME"));
    EXPECT_THAT(help, HasSubstr("--headless"));
    EXPECT_THAT(help, HasSubstr("--max-connections N"));
    EXPECT_THAT(help, HasSubstr("--max-per-ip N"));
    EXPECT_THAT(help, HasSubstr("--limits"));
    EXPECT_THAT(help, HasSubstr("--web-port N"));
}

}  // namespace
}  // namespace vinylo::server
