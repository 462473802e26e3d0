/*
 * Turns the program's arguments into ServerArguments, or into an error text about the first bad
 * argument, and supplies the --help text. Each argument is tried in turn against the flags, the
 * on/off switches, the rule values, the counts, the catalogue URL, the ports and outputs, and last
 * --port. An argument that matches none of them is unknown. Parsing stops at the first error. The
 * check that --snapcast and --audio-output are not both given runs only after every argument is
 * read, so their order does not matter.
 */
#include "server/server_arguments.h"

#include "platform/program_arguments.h"
#include "protocol/catalog_api.h"

namespace vinylo::server {
namespace {

using platform::OptionValue;

// Accepts only a whole base-10 number of at least 1: "8" gives 8, while "0", "-3", "8x" and a
// number too large for int give nullopt.
std::optional<int> ParseCount(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok || value < 1)
        return std::nullopt;
    return value;
}

}  // namespace

ParsedArguments ParseServerArguments(const QStringList& arguments) {
    ServerArguments parsed;
    // The web room is on by default; only --web-port 0 unsets it.
    parsed.webPort = kDefaultWebPort;
    // Starts at 1 to skip the program's name.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Help is noted and parsing goes on, so a later bad argument still returns an error
        // instead of the help.
        if (platform::IsHelpOption(argument)) {
            parsed.help = true;
            continue;
        }
        // Flags take no value; each only sets its field, so giving one twice changes nothing.
        if (argument == QLatin1String("--headless")) {
            parsed.headless = true;
            continue;
        }
        if (argument == QLatin1String("--limits")) {
            parsed.printLimits = true;
            continue;
        }
        if (argument == QLatin1String("--check-port")) {
            parsed.checkPort = true;
            continue;
        }
        if (argument == QLatin1String("--fresh")) {
            parsed.fresh = true;
            continue;
        }
        // A switch alone turns its rule on; "=off" turns it off.
        bool isSwitch = false;
        // The bare name sets the target to true, and "name=value" hands the value to ParseSwitch,
        // e.g. "--fair-queue=off". An argument matching neither form moves on to the next name;
        // only a match sets isSwitch and leaves the loop.
        for (const auto& [name, target] :
             {std::pair{QLatin1String("--fair-queue"), &parsed.rules.fairQueue},
              std::pair{QLatin1String("--keep-queue"), &parsed.keepQueue}}) {
            if (argument == name) {
                *target = true;
            } else if (argument.startsWith(name + QLatin1Char('='))) {
                const auto on = ParseSwitch(argument.mid(name.size() + 1));
                // A value ParseSwitch does not accept stops parsing with an error that names the
                // switch.
                if (!on)
                    return {std::nullopt, name + QStringLiteral("= needs on or off")};
                *target = on;
            } else {
                continue;
            }
            isSwitch = true;
            break;
        }
        if (isSwitch)
            continue;
        // An empty value text is refused here, as is one that ParseVoteSkip rejects; the error
        // gives the accepted range, 0 to 1.
        if (const auto text = OptionValue(arguments, i, QLatin1String("--vote-skip"))) {
            const auto share = ParseVoteSkip(*text);
            if (text->isEmpty() || !share) {
                return {std::nullopt, QStringLiteral("--vote-skip needs a share of the members "
                                                     "from 0 (off) to 1, e.g. 0.5")};
            }
            // A rejected share has already returned, so the value stored here is always set, and
            // even "0" (off) is recorded as the command line's choice.
            parsed.rules.voteSkip = share;
            continue;
        }
        if (const auto text = OptionValue(arguments, i, QLatin1String("--no-repeat"))) {
            // Checked the same way as --vote-skip; the upper bound in the error comes from
            // PartyRuleValues::kMaxNoRepeat, the same cap that RepeatGuard keeps.
            const auto count = ParseNoRepeat(*text);
            if (text->isEmpty() || !count) {
                return {std::nullopt,
                        QStringLiteral("--no-repeat needs a count of songs from 0 to %1, or off")
                            .arg(PartyRuleValues::kMaxNoRepeat)};
            }
            parsed.rules.noRepeat = count;
            continue;
        }
        bool isCount = false;
        // Both count options share ParseCount, so both need 1 or more; the first name that matches
        // is stored and ends the search.
        for (const auto& [name, target] :
             {std::pair{QLatin1String("--max-connections"), &parsed.maxConnections},
              std::pair{QLatin1String("--max-per-ip"), &parsed.maxPerIp}}) {
            if (const auto text = OptionValue(arguments, i, name)) {
                const auto count = ParseCount(*text);
                if (!count)
                    return {std::nullopt, name + QStringLiteral(" needs a number of 1 or more")};
                *target = count;
                isCount = true;
                break;
            }
        }
        if (isCount)
            continue;
        if (const auto url = OptionValue(arguments, i, QLatin1String("--catalog-url"))) {
            if (!url->startsWith(QLatin1String("http://")) &&
                !url->startsWith(QLatin1String("https://")))
                return {std::nullopt, QStringLiteral("--catalog-url needs an http address, e.g. "
                                                     "http://192.168.1.5:8080")};
            parsed.catalogUrl = *url;
            continue;
        }
        if (const auto text = OptionValue(arguments, i, QLatin1String("--web-port"))) {
            const auto port = platform::PortNumber(*text);
            if (text->isEmpty() || !port) {
                return {
                    std::nullopt,
                    QStringLiteral("--web-port needs a port number (0 turns the web room off)")};
            }
            // Here 0 turns the web room off by unsetting webPort, while --port 0 is stored as the
            // value 0.
            parsed.webPort = *port == 0 ? std::nullopt : std::optional<quint16>(*port);
            continue;
        }
        if (const auto output = OptionValue(arguments, i, QLatin1String("--audio-output"))) {
            // A value of blanks only is refused; a good one is stored trimmed.
            if (output->trimmed().isEmpty())
                return {std::nullopt, QStringLiteral("--audio-output needs a name, e.g. null")};
            parsed.audioOutput = output->trimmed();
            continue;
        }
        if (const auto fifo = OptionValue(arguments, i, QLatin1String("--snapcast"))) {
            // Only an empty path is refused; the FIFO itself is not looked at here.
            if (fifo->isEmpty())
                return {std::nullopt, QStringLiteral("--snapcast needs the FIFO snapserver reads, "
                                                     "e.g. /tmp/snapfifo")};
            parsed.snapcastFifo = *fifo;
            continue;
        }
        if (const auto text = OptionValue(arguments, i, QLatin1String("--snapcast-control"))) {
            const auto port = platform::PortNumber(*text);
            if (text->isEmpty() || !port) {
                return {std::nullopt, QStringLiteral("--snapcast-control needs a port number (0 "
                                                     "to 65535; 0: not asked)")};
            }
            // Unlike --web-port, 0 is kept as a value, meaning snapserver is not asked.
            parsed.snapcastControlPort = *port;
            continue;
        }
        // --port is tried last, so an argument that matches no option at all ends up here and is
        // reported as unknown.
        const auto portText = OptionValue(arguments, i, QLatin1String("--port"));
        if (!portText) {
            return {std::nullopt, QStringLiteral("unknown argument: ") + argument};
        }
        // An empty value gets its own message, apart from a text that is not a port number.
        if (portText->isEmpty()) {
            return {std::nullopt, QStringLiteral("--port needs a number")};
        }
        const auto port = platform::PortNumber(*portText);
        if (!port) {
            // A rejected text, e.g. "70000", is reported as given.
            return {std::nullopt, QStringLiteral("not a port number (0 to 65535): ") + *portText};
        }
        // A later --port overrides an earlier one, as with every other value option here.
        parsed.port = *port;
    }
    // Checked after the loop so the two conflict in either order; --snapcast-control without
    // --snapcast is allowed.
    if (!parsed.snapcastFifo.isEmpty() && !parsed.audioOutput.isEmpty()) {
        return {std::nullopt,
                QStringLiteral("--audio-output and --snapcast exclude each other: with "
                               "--snapcast the snapclients play the music")};
    }
    // Success comes with an empty error text.
    return {parsed, {}};
}

// The text's only %1 is the catalogue's default port, filled in by the arg call at the end.
QString ServerUsage() {
    return QStringLiteral(
               "Usage: vinylo_server [--port N] [--web-port N] [--audio-output NAME]\n"
               "                     [--headless] [--max-connections N] [--max-per-ip N]\n"
               "                     [--limits] [--catalog-url URL] [--check-port]\n"
               "                     [--snapcast FIFO [--snapcast-control N]]\n"
               "                     [--vote-skip RATIO] [--fair-queue] [--no-repeat N]\n"
               "                     [--keep-queue [--fresh]]\n"
               "\n"
               "Vinylo's song-request server: keeps the chat room, queues the requested\n"
               "songs and plays them.\n"
               "\n"
               "  --port N    TCP port to listen on, on every IPv4 address (default 800;\n"
               "              0 picks a free port). Port 800 comes from vinylo_port800\n"
               "              when this user may not listen there itself\n"
               "  --web-port N\n"
               "              the web room's port: guests join from a phone's browser over\n"
               "              WebSockets, with the page the catalogue serves (default 8081;\n"
               "              0 turns the web room off)\n"
               "  --audio-output NAME\n"
               "              the media engine's audio output (libmpv's \"ao\"), e.g.\n"
               "              pulse, pipewire, alsa; null plays silently with real timing.\n"
               "              Default: the engine's own choice; without a sound device the\n"
               "              songs play silently and the server says so\n"
               "  --snapcast FIFO\n"
               "              the music goes to Snapcast instead: raw PCM (48000 Hz, 16-bit,\n"
               "              stereo) into FIFO, which snapserver reads as a pipe source\n"
               "              (made when missing); every snapclient on the LAN plays it in\n"
               "              sync. While nobody reads the FIFO the server says so and the\n"
               "              songs play on silently\n"
               "  --snapcast-control N\n"
               "              snapserver's JSON-RPC control port on this machine, asked how\n"
               "              many snapclients listen (default 1705; 0: not asked)\n"
               "  --catalog-url URL\n"
               "              the LAN's music catalogue (vinylo_catalog), whose picture\n"
               "              stands for the operator and the robot in the chat and whose\n"
               "              page may open the web room (default: this machine's,\n"
               "              http://<its LAN address>:%1)\n"
               "  --headless  no window at all, also where there is a display: the chat\n"
               "              room (the web room too), the queue and the player run alone,\n"
               "              and the chat log goes to stderr, one line per message\n"
               "  --max-connections N\n"
               "              clients connected at once, in all (default 500; also kept\n"
               "              below what the system lets the program open)\n"
               "  --max-per-ip N\n"
               "              clients connected at once from one IP address (default 8;\n"
               "              clients on this machine are not limited by address)\n"
               "  --limits    print every limit and party rule in force (with the options\n"
               "              given and server.ini) and end\n"
               "  --check-port\n"
               "              only find out whether the port can be listened on now; the\n"
               "              exit code is 0 when it can\n"
               "  -h, --help  show this text\n"
               "\n"
               "Party rules, each off unless turned on here, in server.ini or in the\n"
               "window's settings (the gear beside the title buttons):\n"
               "  --vote-skip RATIO\n"
               "              a guest's cut (切歌) is a vote; the song is cut when the\n"
               "              votes reach max(2, RATIO x members present), e.g. 0.5;\n"
               "              0 turns it off. The operator's cut cuts at once\n"
               "  --fair-queue[=on|off]\n"
               "              requesters take turns: the next song is the next\n"
               "              requester's, each in their own order\n"
               "  --no-repeat N\n"
               "              a request for a song already waiting is refused, and with\n"
               "              N > 0 one among the last N played too; off turns it off\n"
               "  --keep-queue[=on|off]\n"
               "              keep the queue across restarts (see Files below); off by\n"
               "              default: every start begins with an empty queue\n"
               "  --fresh     with the queue kept: start empty, discarding the saved one\n"
               "\n"
               "Files: $XDG_CONFIG_HOME/vinylo/server.ini (~/.config/vinylo), UTF-8:\n"
               "  [rules]\n"
               "  vote-skip = 0.5\n"
               "  fair-queue = on\n"
               "  no-repeat = 20\n"
               "  keep-queue = on\n"
               "The command line holds over server.ini. With the queue kept, the queue,\n"
               "the song playing and where it stands, and the rules in force are kept in\n"
               "$XDG_STATE_HOME/vinylo/queue-PORT.json (~/.local/state/vinylo) after every\n"
               "change, and taken up again at the next start on that port (not with\n"
               "--port 0). A saved rule holds until server.ini or the command line say\n"
               "something new about it. A file that cannot be read is kept aside.\n"
               "\n"
               "Without a display (no DISPLAY or WAYLAND_DISPLAY, and no QT_QPA_PLATFORM)\n"
               "the server runs on Qt's offscreen platform: it serves and plays, unseen.\n")
        .arg(protocol::catalog_api::kDefaultPort);
}

}  // namespace vinylo::server
