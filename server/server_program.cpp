/*
 * Builds and starts the server. The constructor creates, in this order, the optional Snapcast FIFO
 * feed and monitor, the media player, the room with its connection limits and party rules, the
 * optional web room, and then either the window or terminal logging. It also turns socket and
 * player signals into diagnostic lines. Start binds the port, opens the web room if it can, takes
 * up the saved queue for that port and shows the window. Diagnostics go through report_, and Say
 * also writes them to the window's log; the free functions compute options and format the --limits
 * text and terminal log lines.
 */
#include "server/server_program.h"

#include <sys/resource.h>

#include <QApplication>
#include <algorithm>
#include <cstdio>

#include "platform/fifo_feed.h"
#include "platform/message_box.h"
#include "platform/mpv_player.h"
#include "platform/server_socket.h"
#include "platform/snapcast_monitor.h"
#include "server/chat_log.h"
#include "server/connection_registry.h"
#include "server/operator_commands.h"
#include "server/playback_log.h"
#include "server/queue_keeper.h"
#include "server/server_room.h"
#include "server/song_queue.h"
#include "server/web/guest_sockets.h"

namespace vinylo::server {
namespace {

// feed is null unless a Snapcast FIFO was given; the options carry it to the player together with
// the chosen audio output.
std::unique_ptr<platform::Player> MakeMpvPlayer(const ServerArguments& arguments,
                                                platform::FifoFeed* feed, QString* error) {
    platform::MpvPlayerOptions options;
    options.audioOutput = arguments.audioOutput;
    options.pcmFeed = feed;
    return platform::MpvPlayer::Create(options, error);
}

// Descriptors kept free of clients: the media engine's files and sockets,
// the listening socket, connections being refused.
constexpr rlim_t kReservedDescriptors = 64;

// Raises the soft limit on open files to the hard one; the limit in force.
rlim_t RaiseFileLimit() {
    rlimit limit{};
    // When the limit cannot be read, RLIM_INFINITY is returned, which RoomOptionsFor takes as no
    // cap on connections.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return RLIM_INFINITY;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        // When raising fails, the soft limit already in force is the one returned.
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    return limit.rlim_cur;
}

void ToStderr(const QString& line) {
    // Encoded with the locale's encoding and flushed at once, so each line shows up immediately
    // even when stderr is buffered.
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

}  // namespace

ServerRoomOptions RoomOptionsFor(const ServerArguments& arguments, QString* note) {
    ServerRoomOptions options;
    platform::ConnectionLimits& connections = options.connections;
    if (arguments.maxConnections)
        connections.maxConnections = *arguments.maxConnections;
    if (arguments.maxPerIp)
        connections.maxPerAddress = *arguments.maxPerIp;
    // Raising the limit is a side effect of computing the options: the process keeps the raised
    // soft limit afterwards.
    const rlim_t files = RaiseFileLimit();
    // Connections are lowered only when the limit cannot hold the reserve plus the requested
    // count; with 1024 files and 500 connections nothing changes.
    if (files != RLIM_INFINITY &&
        files < kReservedDescriptors + static_cast<rlim_t>(connections.maxConnections)) {
        // Takes the reserve out of the limit, with a floor of one connection: 256 files give 256 -
        // 64 = 192, while 40 files give max(40, 65) - 64 = 1.
        const int room = static_cast<int>(std::max<rlim_t>(files, kReservedDescriptors + 1) -
                                          kReservedDescriptors);
        if (note) {
            *note = QStringLiteral(
                        "at most %1 connections: the system lets this program open "
                        "%2 files")
                        .arg(room)
                        .arg(files);
        }
        connections.maxConnections = room;
    }
    return options;
}

PartyRuleValues ConfiguredRules(const ServerArguments& arguments, const ServerFiles& files,
                                QStringList* problems, bool* keepQueue) {
    PartyRuleValues rules;
    const IniRules ini = ReadIniRules(files.configFile);
    if (problems)
        *problems << ini.problems;
    if (keepQueue)
        *keepQueue = arguments.keepQueue.value_or(ini.keepQueue.value_or(false));
    // The file's choices are applied first and the command line's after, so a rule set in both
    // ends with the command line's value.
    ini.choices.ApplyTo(rules);
    arguments.rules.ApplyTo(rules);
    return rules;
}

std::optional<web::WebRoomOptions> WebRoomOptionsFor(const ServerArguments& arguments) {
    if (!arguments.webPort)
        return std::nullopt;
    web::WebRoomOptions options;
    options.port = *arguments.webPort;
    // An empty catalogue URL from the arguments falls back to the operator commands' default.
    options.catalogUrl = arguments.catalogUrl.isEmpty() ? OperatorCommands::DefaultCatalogUrl()
                                                        : arguments.catalogUrl;
    return options;
}

QString LimitsText(const ServerRoomOptions& options, const std::optional<web::WebRoomOptions>& web,
                   bool keepQueue) {
    const platform::ConnectionLimits& c = options.connections;
    const platform::KeepAliveSettings& k = c.keepAlive;
    const RoomLimits& r = options.limits;
    // Labels are padded to one column so the values line up; millisecond settings are divided by
    // 1000.0 so that, for example, 1500 ms shows as 1.5 s.
    QStringList lines = {
        QStringLiteral("connections in all            %1 (--max-connections)")
            .arg(c.maxConnections),
        QStringLiteral("connections per IP address    %1 (--max-per-ip)%2")
            .arg(c.maxPerAddress)
            .arg(c.limitLoopback ? QString() : QStringLiteral("; this machine's own not limited")),
        QStringLiteral("new connections per address   a burst of %1, then %2 per second")
            .arg(c.connectBurst)
            .arg(c.connectsPerSecond),
        QStringLiteral("listen backlog                %1").arg(c.listenBacklog),
        QStringLiteral("one incoming block            %1 bytes; a larger one is dropped")
            .arg(c.maxBlockBytes),
        QStringLiteral("waiting for a slow peer       %1 bytes; then it is disconnected")
            .arg(c.maxPendingBytes),
        QStringLiteral("dead peers                    keepalive after %1 s quiet, %2 probes "
                       "%3 s apart; unacknowledged data %4 s; dropped %5 s after the "
                       "last sign of life (checked every %6 s)")
            .arg(k.idleSeconds)
            .arg(k.probes)
            .arg(k.intervalSeconds)
            .arg(k.userTimeoutMs / 1000.0)
            .arg(k.deadAfterMs / 1000.0)
            .arg(k.watchIntervalMs / 1000.0),
        QStringLiteral("messages per connection       a burst of %1, then %2 per second; "
                       "closed %3 past that")
            .arg(r.floodBurst)
            .arg(r.floodPerSecond)
            .arg(r.floodCloseAfter),
        QStringLiteral("recorded user name            %1 bytes").arg(r.maxNameBytes),
        QStringLiteral("song request fields           %1 bytes (requester, title, singer), "
                       "%2 bytes (URLs)")
            .arg(r.maxSongTextBytes)
            .arg(r.maxSongUrlBytes),
        QStringLiteral("songs waiting per user        %1").arg(r.maxSongsPerUser),
        QStringLiteral("songs in the queue            %1").arg(r.maxQueuedSongs),
        QStringLiteral("chat log, per header or body  %1 characters")
            .arg(ChatLog::kMaximumTextChars),
    };
    lines << DescribePartyRules(options.rules);
    // Shows the keepQueue passed in, which the caller gets from ConfiguredRules.
    lines << (keepQueue ? QStringLiteral("kept queue                    on: saved per port, taken "
                                         "up at the next start (--keep-queue; --fresh "
                                         "discards it)")
                        : QStringLiteral("kept queue                    off: every start begins "
                                         "empty (--keep-queue)"));
    QStringList webLines;
    if (!web) {
        webLines << QStringLiteral("web room                      off (--web-port 0)");
    } else {
        const web::WebLimits& w = web->limits;
        webLines = {
            QStringLiteral("web room                      port %1 (--web-port); its "
                           "connections count with the clients' above")
                .arg(web->port),
            QStringLiteral("web pages let in              %1 and any page of this machine")
                .arg(web->catalogUrl),
            QStringLiteral("one frame from a guest        %1 bytes; a larger one closes it")
                .arg(w.maxFrameBytes),
            QStringLiteral("waiting for a slow guest      %1 bytes; then it is dropped")
                .arg(w.maxPendingBytes),
            QStringLiteral("web handshake, then join      within %1 s, then within %2 s")
                .arg(w.handshakeTimeoutMs / 1000.0)
                .arg(w.joinTimeoutMs / 1000.0),
            QStringLiteral("frames before join            %1").arg(w.maxFramesBeforeJoin),
            QStringLiteral("dead guests                   pinged every %1 s; gone after %2 s "
                           "unheard")
                .arg(w.pingIntervalMs / 1000.0)
                .arg(w.deadAfterMs / 1000.0),
        };
    }
    // Every line ends with a newline, the last one included.
    return (lines + webLines).join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString LogLineForTerminal(const QString& header, const QString& body) {
    QString line = ChatLog::CutForLog(header) + QLatin1Char(' ') + ChatLog::CutForLog(body);
    // CRLF pairs become one blank first, so a Windows line break yields a single space rather than
    // two.
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    // Tab, CR and LF turn into blanks; any other control character (Unicode category Cc) becomes
    // U+FFFD.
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
    : arguments_(arguments),
      hasDisplay_(hasDisplay),
      report_(std::move(services.report)),
      files_(services.files ? *services.files : ServerFiles::FromEnvironment()) {
    // An unset report goes to stderr with the program's prefix, whereas headless chat lines use
    // ToStderr without it.
    if (!report_) {
        report_ = [](const QString& line) { ToStderr(QStringLiteral("vinylo_server: ") + line); };
    }
    QString playerError;
    // The feed and the monitor exist only with a Snapcast FIFO; the monitor's pointer goes into
    // the window options before the window is built.
    if (!arguments_.snapcastFifo.isEmpty()) {
        feed_ = platform::FifoFeed::Create({.fifoPath = arguments_.snapcastFifo}, &playerError);
        snapcast_ = std::make_unique<platform::SnapcastMonitor>(platform::SnapcastMonitor::Options{
            .fifoPath = arguments_.snapcastFifo, .controlPort = arguments_.snapcastControlPort});
        windowOptions.snapcast = snapcast_.get();
    }
    if (!services.makePlayer) {
        // The default maker captures the feed pointer as it is now, after the feed was made; a
        // supplied maker is not given the feed.
        services.makePlayer = [feed = feed_.get()](const ServerArguments& given, QString* error) {
            return MakeMpvPlayer(given, feed, error);
        };
    }
    // When a FIFO was asked for but the feed could not be made, no player is created and
    // playerError holds the feed's reason, which is later reported as the player's failure.
    if (arguments_.snapcastFifo.isEmpty() || feed_)
        player_ = services.makePlayer(arguments_, &playerError);

    QString limitNote;
    // Computed after the player so the player can be handed to the room; limitNote is non-empty
    // only when the descriptor limit lowered the connection count.
    ServerRoomOptions roomOptions = RoomOptionsFor(arguments_, &limitNote);
    if (!limitNote.isEmpty())
        report_(limitNote);
    roomOptions.player = player_.get();
    roomOptions.catalogUrl = arguments_.catalogUrl;
    QStringList problems;
    // keepQueue_ is decided here but used only in KeepQueue, once the port is bound; each
    // unreadable server.ini value is reported as its own line.
    configured_ = ConfiguredRules(arguments_, files_, &problems, &keepQueue_);
    for (const QString& problem : problems)
        report_(problem);
    roomOptions.rules = configured_;
    // This notice is given to the room only when Snapcast is in use.
    if (snapcast_)
        roomOptions.silentPlaybackNotice =
            QStringLiteral("snapserver 没有读取 FIFO：歌曲正在无声播放");
    room_ = std::make_unique<ServerRoom>(roomOptions);
    // The web room is made before the window so the window can be given its address below.
    MakeWebRoom();
    if (!arguments_.headless) {
        windowOptions.configFile = files_.configFile;
        window_ = std::make_unique<ServerWindow>(*room_, windowOptions);
        if (!arguments_.catalogUrl.isEmpty())
            window_->operatorCommands().SetCatalogUrl(arguments_.catalogUrl);
        // Guests open the catalogue's page; it leads them into the web room
        // (no address to show when the web room is off).
        if (web_) {
            QString page = web_->catalogUrl();
            while (page.endsWith(QLatin1Char('/')))
                page.chop(1);
            window_->ShowRoomAddress(page + QLatin1Char('/'));
        }
        // The window's quit request ends the program with code 0.
        connect(window_.get(), &ServerWindow::quitRequested, this, [this] { emit finished(0); });
    } else {
        // Without a window, relayed chat, room notices and playback lines all go through logLine
        // after LogLineForTerminal has flattened them.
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
        new PlaybackLog(
            *room_,
            [logLine](const QString& header, const QString& body) {
                logLine(LogLineForTerminal(header, body));
            },
            this);
    }

    if (snapcast_)
        WatchSnapcast();  // the feed says why nobody hears the music
    platform::Player* player = room_->player();
    // With Snapcast the sound goes into the FIFO, so a missing audio device is not reported; the
    // feed's reader messages speak instead.
    if (player && !snapcast_) {
        connect(player, &platform::Player::audioDeviceMissingChanged, this,
                [this, told = false](bool missing) mutable {
                    if (!missing || told)
                        return;
                    told = true;
                    report_(
                        QStringLiteral("no audio device could be opened; songs play "
                                       "silently (see --audio-output)"));
                });
    } else if (!player) {
        // Without a player the room still serves chat and queues requests, and the queue is told
        // why nothing plays.
        report_(QStringLiteral("cannot start the media player: %1; requests are queued but "
                               "nothing plays")
                    .arg(playerError));
        room_->queue().ShowPlayerUnavailable(playerError);
    }
    platform::ServerSocket& socket = room_->socket();
    // Each socket signal becomes one report line; deadPeerDropped prints whole seconds, so 2999 ms
    // shows as 2 s.
    connect(&socket, &platform::ServerSocket::slowPeerDropped, this,
            [this](const QString& address, qint64 pending) {
                report_(QStringLiteral("%1 stopped reading (%2 bytes waiting); disconnected")
                            .arg(address)
                            .arg(pending));
            });
    connect(&socket, &platform::ServerSocket::deadPeerDropped, this,
            [this](const QString& address, qint64 silentMs) {
                report_(QStringLiteral("%1 silent for %2 s; disconnected")
                            .arg(address)
                            .arg(silentMs / 1000));
            });
    connect(&socket, &platform::ServerSocket::acceptFailed, this, [this](const QString& reason) {
        report_(QStringLiteral("cannot accept a connection: %1; trying again").arg(reason));
    });
    // Refusals can come in floods: one line per kind and address, then a
    // count now and then.
    connect(&socket, &platform::ServerSocket::connectionRefused, this,
            &ServerProgram::ReportRefusal);
}

void ServerProgram::MakeWebRoom() {
    // Without a web port nothing is made and web_ stays null, which the constructor and Start test
    // before using it.
    const auto options = WebRoomOptionsFor(arguments_);
    if (!options)
        return;
    web_ = std::make_unique<web::WebRoom>(*room_, *options);
    web::GuestSockets& sockets = web_->sockets();
    // Web refusals share ReportRefusal's counter and timer with the chat socket's refusals, so one
    // throttled line covers both.
    connect(&sockets, &web::GuestSockets::refused, this, &ServerProgram::ReportRefusal);
    connect(&sockets, &web::GuestSockets::slowGuestDropped, this,
            [this](const QString& address, qint64 pending) {
                report_(QStringLiteral("web guest %1 stopped reading (%2 bytes waiting); dropped")
                            .arg(address)
                            .arg(pending));
            });
    connect(&sockets, &web::GuestSockets::acceptFailed, this, [this](const QString& reason) {
        report_(QStringLiteral("cannot accept a web guest: %1; trying again").arg(reason));
    });
    // Another site's page in a guest's browser: said now and then, with the count.
    connect(&sockets, &web::GuestSockets::originRefused, this, [this](const QString& origin) {
        // Every refused origin is counted; the first is reported at once, and later ones at most
        // once per kRefusalReportMs, each with the running total.
        ++originRefusals_;
        if (originReport_.isValid() && originReport_.elapsed() < kRefusalReportMs)
            return;
        originReport_.start();
        report_(QStringLiteral("refused a web page from %1 (not the catalogue's, not this "
                               "machine's); %2 refused so far")
                    .arg(origin)
                    .arg(originRefusals_));
    });
}

ServerProgram::~ServerProgram() = default;

void ServerProgram::WatchSnapcast() {
    const QString fifo = arguments_.snapcastFifo;
    // Called only when snapcast_ exists; the feed can still be null if it could not be made, and
    // then only the listener count is watched.
    if (feed_) {
        connect(
            feed_.get(), &platform::FifoFeed::readerChanged, this,
            [this, fifo](bool present, const QString& reason) {
                if (present) {
                    report_(QStringLiteral("snapserver reads %1: the music goes to Snapcast")
                                .arg(fifo));
                    return;
                }
                // Only the reason "nobody reads it" gets the hint about snapserver; other reasons
                // are shown as given.
                const bool nobody = reason == QLatin1String("nobody reads it");
                report_(QStringLiteral("the music goes nowhere: %1: %2%3; the songs play on "
                                       "silently meanwhile")
                            .arg(fifo, reason,
                                 nobody ? QStringLiteral(" (is snapserver running?)") : QString()));
            });
    }
    connect(snapcast_.get(), &platform::SnapcastMonitor::listenersChanged, this,
            [this](int listeners) {
                // A negative count means snapserver's control port could not be asked.
                if (listeners < 0) {
                    report_(QStringLiteral("snapcast: cannot ask snapserver how many listen "
                                           "(control port %1)")
                                .arg(snapcast_->controlPort()));
                    return;
                }
                // A count of 1 prints "snapclient"; any other count, 0 included, prints
                // "snapclients".
                report_(QStringLiteral("snapcast: %1 snapclient%2 listening")
                            .arg(listeners)
                            .arg(listeners == 1 ? QString() : QStringLiteral("s")));
            });
    // Started after both connections are made, so no early change goes unreported.
    snapcast_->start();
}

void ServerProgram::ReportRefusal(const QString& address, platform::ConnectionRefusal why) {
    // refusals_ counts every refusal, including the ones not reported: with refusals at 0 s, 1 s,
    // 2 s and 6 s, lines appear at 0 s (1 so far) and at 6 s (4 so far).
    ++refusals_;
    if (refusalReport_.isValid() && refusalReport_.elapsed() < kRefusalReportMs)
        return;
    refusalReport_.start();
    // A value outside the three cases leaves reason empty.
    const char* reason = "";
    switch (why) {
        case platform::ConnectionRefusal::TooManyConnections:
            reason = "the server is full";
            break;
        case platform::ConnectionRefusal::TooManyFromAddress:
            reason = "too many connections from that address";
            break;
        case platform::ConnectionRefusal::TooFast:
            reason = "that address connects too fast";
            break;
    }
    report_(QStringLiteral("refused %1 (%2); %3 refused so far")
                .arg(address, QLatin1String(reason))
                .arg(refusals_));
}

bool ServerProgram::Start() {
    // When the main port cannot be bound, Start returns before the web room, the queue or the
    // window are touched.
    if (!room_->socket().Listen(arguments_.port)) {
        ReportListenFailure();
        return false;
    }
    // The socket's Port() is printed rather than the argument, so with --port 0 the line shows the
    // port actually bound.
    report_(QStringLiteral("listening on port %1%2")
                .arg(room_->socket().Port())
                .arg(window_ ? QString() : QStringLiteral(", without a window")));
    if (web_) {
        // The chat room is served either way; only the phones' door is shut.
        if (web_->Listen()) {
            report_(QStringLiteral("web room on port %1").arg(web_->Port()));
        } else {
            report_(QStringLiteral("cannot listen for web guests on port %1: %2; the web room "
                                   "is off")
                        .arg(*arguments_.webPort)
                        .arg(web_->ErrorString()));
            web_.reset();
            if (window_)
                window_->ShowRoomAddress(QString());
        }
    }
    // Runs after listening, so the bound port names the state file.
    KeepQueue();
    if (window_)
        window_->ShowNormalCentred();
    return true;
}

// The port is the server's name on this machine: its queue is kept under it,
// and a second server on the same port never gets this far.
void ServerProgram::KeepQueue() {
    const quint16 port = room_->socket().Port();
    // arguments_.port is tested, not the bound port, so --port 0 never keeps a queue even when
    // keeping is on.
    if (keepQueue_ && arguments_.port != 0) {
        keeper_ = std::make_unique<QueueKeeper>(*room_, files_.StateFile(port), configured_);
        // Save failures go through Say, so they reach the window's log as well as stderr.
        connect(keeper_.get(), &QueueKeeper::saveFailed, this, [this](const QString& reason) {
            Say(QStringLiteral("cannot save the queue in %1: %2").arg(keeper_->path(), reason));
        });
        // With --fresh, Restore is skipped, but the keeper still starts below and keeps the queue
        // from then on.
        if (!arguments_.fresh) {
            const QueueKeeper::Restored restored = keeper_->Restore();
            // A problem is checked before found: the unreadable file is reported, with where it
            // was moved aside if that worked.
            if (!restored.problem.isEmpty()) {
                Say(QStringLiteral("the saved queue %1 cannot be read (%2); %3; starting with an "
                                   "empty queue")
                        .arg(keeper_->path(), restored.problem,
                             restored.keptAside.isEmpty()
                                 ? QStringLiteral("it could not be moved aside")
                                 : QStringLiteral("kept aside as ") + restored.keptAside));
            } else if (restored.found) {
                QString line =
                    QStringLiteral("took up the saved queue: %1 waiting").arg(restored.waiting);
                if (!restored.resumed.isEmpty()) {
                    // A positionMs of 125000 gives 125 s, shown as 2:05 with the seconds padded to
                    // two digits.
                    const qint64 seconds = restored.positionMs / 1000;
                    line += QStringLiteral("; 《%1》 plays on from %2:%3")
                                .arg(restored.resumed)
                                .arg(seconds / 60)
                                .arg(seconds % 60, 2, 10, QLatin1Char('0'));
                }
                Say(line);
            }
        }
        keeper_->Start();
    }
    const PartyRuleValues& rules = room_->rules().values();
    // The rules are announced only when at least one is on; simplified() collapses each line's
    // runs of blanks into single ones.
    if (!rules.AllOff()) {
        for (const QString& line : DescribePartyRules(rules))
            Say(line.simplified());
    }
}

// A line on stderr, and in the window's log when there is one.
void ServerProgram::Say(const QString& line) {
    report_(line);
    if (window_)
        window_->chatLog().AppendChatLog(QStringLiteral("服务端"), ChatLog::kNoticeHeaderColour,
                                         line);
}

void ServerProgram::ReportListenFailure() {
    const QString reason = room_->socket().ErrorString();
    report_(QStringLiteral("cannot listen on port %1: %2").arg(arguments_.port).arg(reason));
    // Without a display or a window only the stderr line is given and finished is not emitted; the
    // caller acts on Start's false.
    if (!hasDisplay_ || !window_)
        return;
    const QString text =
        QStringLiteral("无法在端口 %1 上监听：%2\n没有客户端能连接到服务端，程序将退出。")
            .arg(arguments_.port)
            .arg(reason);
    // The program ends with code 1 only once the box is closed.
    platform::ShowMessageBox(nullptr, text, QStringLiteral("错误！"), platform::MessageIcon::Error,
                             [this] { emit finished(1); });
}

}  // namespace vinylo::server
