#include "server/server_program.h"

#include <QApplication>
#include <cstdio>

#include "platform/message_box.h"
#include "platform/mpv_player.h"
#include "platform/server_socket.h"
#include "server/connection_registry.h"
#include "server/server_room.h"
#include "server/song_queue.h"

namespace vinylo::server {
namespace {

std::unique_ptr<platform::Player> MakeMpvPlayer(const ServerArguments& arguments, QString* error) {
    platform::MpvPlayerOptions options;
    options.audioOutput = arguments.audioOutput;
    return platform::MpvPlayer::Create(options, error);
}

void ToStderr(const QString& line) {
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

}  // namespace

QString LogLineForTerminal(const QString& header, const QString& body) {
    QString line = header + QLatin1Char(' ') + body;
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar& c : line) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
        else if (c.category() == QChar::Other_Control)
            c = QChar::ReplacementCharacter;
    }
    return line;
}

ServerProgram::ServerProgram(ServerArguments arguments, bool hasDisplay,
                             ServerWindowOptions windowOptions, Services services)
    : arguments_(arguments), hasDisplay_(hasDisplay), report_(std::move(services.report)) {
    if (!report_) {
        report_ = [](const QString& line) { ToStderr(QStringLiteral("vinylo_server: ") + line); };
    }
    if (!services.makePlayer)
        services.makePlayer = MakeMpvPlayer;
    QString playerError;
    player_ = services.makePlayer(arguments_, &playerError);

    ServerRoomOptions roomOptions;
    roomOptions.player = player_.get();
    room_ = std::make_unique<ServerRoom>(roomOptions);
    if (!arguments_.headless) {
        window_ = std::make_unique<ServerWindow>(*room_, windowOptions);
        connect(window_.get(), &ServerWindow::quitRequested, this, [this] { emit finished(0); });
    } else {
        std::function<void(const QString&)> logLine = std::move(services.logLine);
        if (!logLine)
            logLine = ToStderr;
        connect(&room_->registry(), &ConnectionRegistry::chatRelayed, this,
                [logLine](const QString& header, const QString& body) {
                    logLine(LogLineForTerminal(header, body));
                });
        connect(room_.get(), &ServerRoom::notice, this,
                [logLine](const QString& header, const QString& body) {
                    logLine(LogLineForTerminal(header, body));
                });
    }

    if (platform::Player* player = room_->player()) {
        connect(player, &platform::Player::audioDeviceMissingChanged, this,
                [this, told = false](bool missing) mutable {
                    if (!missing || told)
                        return;
                    told = true;
                    report_(
                        QStringLiteral("no audio device could be opened; songs play "
                                       "silently (see --audio-output)"));
                });
    } else {
        report_(QStringLiteral("cannot start the media player: %1; requests are queued but "
                               "nothing plays")
                    .arg(playerError));
        room_->queue().ShowPlayerUnavailable(playerError);
    }
    connect(&room_->socket(), &platform::ServerSocket::slowPeerDropped, this,
            [this](const QString& address, qint64 pending) {
                report_(QStringLiteral("%1 stopped reading (%2 bytes waiting); disconnected")
                            .arg(address)
                            .arg(pending));
            });
}

ServerProgram::~ServerProgram() = default;

bool ServerProgram::Start() {
    if (!room_->socket().Listen(arguments_.port)) {
        ReportListenFailure();
        return false;
    }
    report_(QStringLiteral("listening on port %1%2")
                .arg(room_->socket().Port())
                .arg(window_ ? QString() : QStringLiteral(", without a window")));
    if (window_)
        window_->ShowNormalCentred();
    return true;
}

void ServerProgram::ReportListenFailure() {
    const QString reason = room_->socket().ErrorString();
    report_(QStringLiteral("cannot listen on port %1: %2").arg(arguments_.port).arg(reason));
    if (!hasDisplay_ || !window_)
        return;
    const QString text =
        QStringLiteral("无法在端口 %1 上监听：%2\n没有客户端能连接到服务端，程序将退出。")
            .arg(arguments_.port)
            .arg(reason);
    platform::ShowMessageBox(nullptr, text, QStringLiteral("错误！"), platform::MessageIcon::Error,
                             [this] { emit finished(1); });
}

bool ChooseWindowPlatform() {
    const QByteArray chosen = qgetenv("QT_QPA_PLATFORM");
    if (!chosen.isEmpty()) {
        return !chosen.startsWith("offscreen") && !chosen.startsWith("minimal");
    }
    if (!qEnvironmentVariableIsEmpty("DISPLAY") ||
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        return true;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::fprintf(stderr,
                 "vinylo_server: no display (DISPLAY and WAYLAND_DISPLAY are unset); "
                 "running on the offscreen platform, without a window\n");
    return false;
}

}  // namespace vinylo::server
