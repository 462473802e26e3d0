#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

#include "server/server_arguments.h"
#include "server/server_files.h"
#include "server/server_room.h"
#include "server/server_window.h"
#include "server/web/web_room.h"

namespace vinylo::platform {
class FifoFeed;
class Player;
class SnapcastMonitor;
}  // namespace vinylo::platform

namespace vinylo::server {

class QueueKeeper;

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
//
// The party rules come from server.ini and the command line. With the queue
// kept (--keep-queue or server.ini; off by default), once the server listens
// on its port (not 0) the queue saved for that port is taken up again (unless
// --fresh) and kept from then on (QueueKeeper); otherwise no state file is
// read or written.
//
// With --snapcast the player's sound goes into the FIFO snapserver reads
// (platform::FifoFeed), and the server says on stderr whenever the FIFO
// gains or loses its reader and how many snapclients listen
// (platform::SnapcastMonitor, also shown on the window's control bar).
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
        // Where server.ini and the saved queue are. Unset: from the environment.
        std::optional<ServerFiles> files;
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
    // Null until the server listens, and with --port 0 (nothing to take up
    // again on a port chosen at random).
    QueueKeeper* queueKeeper() const { return keeper_.get(); }
    const ServerFiles& files() const { return files_; }

signals:
    void finished(int exitCode);

private:
    // Refusals are said at most once per this period, with the count so far.
    static constexpr qint64 kRefusalReportMs = 5000;

    void ReportListenFailure();
    void ReportRefusal(const QString& address, platform::ConnectionRefusal why);
    void MakeWebRoom();
    void KeepQueue();
    void Say(const QString& line);

    void WatchSnapcast();

    ServerArguments arguments_;
    bool hasDisplay_;
    std::function<void(const QString& line)> report_;
    std::unique_ptr<platform::FifoFeed> feed_;             // outlives the player
    std::unique_ptr<platform::SnapcastMonitor> snapcast_;  // outlives the window
    std::unique_ptr<platform::Player> player_;             // outlives the room
    std::unique_ptr<ServerRoom> room_;                     // outlives the window
    std::unique_ptr<web::WebRoom> web_;
    std::unique_ptr<ServerWindow> window_;
    ServerFiles files_;
    PartyRuleValues configured_;
    bool keepQueue_ = false;
    // Saves the queue from the room and the player: it goes first.
    std::unique_ptr<QueueKeeper> keeper_;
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
// The party rules server.ini and the command line give (the command line
// holds over the file); what in the file does not read is named in `problems`.
// `keepQueue`: whether they keep the queue across restarts (by default not).
PartyRuleValues ConfiguredRules(const ServerArguments& arguments, const ServerFiles& files,
                                QStringList* problems = nullptr, bool* keepQueue = nullptr);

// The web room's options as the arguments ask; unset when it is off.
std::optional<web::WebRoomOptions> WebRoomOptionsFor(const ServerArguments& arguments);

// Every limit in force, one per line, for --limits.
QString LimitsText(const ServerRoomOptions& options,
                   const std::optional<web::WebRoomOptions>& web = std::nullopt,
                   bool keepQueue = false);

// One line of the log for a terminal: the header, a blank and the body, line
// breaks turned into blanks and other control characters into U+FFFD, so a
// client's text can neither split the line nor steer the terminal.
QString LogLineForTerminal(const QString& header, const QString& body);

}  // namespace vinylo::server
