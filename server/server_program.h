#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

#include "server/server_arguments.h"
#include "server/server_room.h"
#include "server/server_window.h"
#include "server/web/web_room.h"

namespace vinylo::platform {
class Player;
}

namespace vinylo::server {

// Start-up: the media player, the room, the window (none with --headless),
// listening, and what happens when the port cannot be bound (a line on stderr
// naming the port and the reason and, with a window on a display, an error
// box; then the program ends with a non-zero code).
//
// The player is libmpv with the arguments' audio output. When libmpv cannot
// start the server says so (stderr and the now-playing label) and serves the
// chat room without playing; when no audio device can be opened it says so
// once and the songs play silently. Without a window the chat log goes to
// stderr, one line per message.
class ServerProgram : public QObject {
    Q_OBJECT

public:
    // What the program stands on, replaceable for tests.
    struct Services {
        // Makes the player; null, with the reason in `error`, when none can
        // be started. Unset: libmpv with the arguments' audio output.
        std::function<std::unique_ptr<platform::Player>(const ServerArguments&, QString* error)>
            makePlayer;
        // Takes each diagnostic line. Unset: stderr.
        std::function<void(const QString& line)> report;
        // Takes each line of the chat log when there is no window. Unset: stderr.
        std::function<void(const QString& line)> logLine;
    };

    ServerProgram(ServerArguments arguments, bool hasDisplay,
                  ServerWindowOptions windowOptions = {}, Services services = {});
    ~ServerProgram() override;

    // True when the server listens (and its window is up). On false the
    // failure has been reported; with a window on a display `finished`
    // follows once the box is closed.
    bool Start();

    ServerRoom& room() const { return *room_; }
    // Null when the web room is off or its port could not be bound.
    web::WebRoom* webRoom() const { return web_.get(); }
    // Null with --headless.
    ServerWindow* window() const { return window_.get(); }

signals:
    void finished(int exitCode);

private:
    // Refusals are said at most once per this period, with the count so far.
    static constexpr qint64 kRefusalReportMs = 5000;

    void ReportListenFailure();
    void ReportRefusal(const QString& address, platform::ConnectionRefusal why);
    void MakeWebRoom();

    ServerArguments arguments_;
    bool hasDisplay_;
    std::function<void(const QString& line)> report_;
    std::unique_ptr<platform::Player> player_;  // outlives the room
    std::unique_ptr<ServerRoom> room_;          // outlives the window
    std::unique_ptr<web::WebRoom> web_;
    std::unique_ptr<ServerWindow> window_;
    qint64 refusals_ = 0;
    QElapsedTimer refusalReport_;
    qint64 originRefusals_ = 0;
    QElapsedTimer originReport_;
};

// The room's options as the arguments ask. The file descriptor limit is
// raised as far as the system allows, and the connections are kept below
// it (a server out of descriptors can accept nobody); `note` says when that
// lowered them.
ServerRoomOptions RoomOptionsFor(const ServerArguments& arguments, QString* note = nullptr);
// The web room's options as the arguments ask; unset when it is off.
std::optional<web::WebRoomOptions> WebRoomOptionsFor(const ServerArguments& arguments);

// Every limit in force, one per line, for --limits.
QString LimitsText(const ServerRoomOptions& options,
                   const std::optional<web::WebRoomOptions>& web = std::nullopt);

// One line of the log for a terminal: the header, a blank and the body, line
// breaks turned into blanks and other control characters into U+FFFD, so a
// client's text can neither split the line nor steer the terminal.
QString LogLineForTerminal(const QString& header, const QString& body);

}  // namespace vinylo::server
