#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "platform/program_arguments.h"
#include "server/party_rules.h"

namespace vinylo::server {

struct ServerArguments {
    // Ports below 1024 need privileges on Linux; 800 is what clients expect
    // (an ordinary user's server has it from the helper vinylo_port800).
    quint16 port = 800;
    bool help = false;
    // No window: the room, the queue and the player alone; the chat log goes
    // to stderr.
    bool headless = false;
    // Print the limits in force and end.
    bool printLimits = false;
    // Only find out whether the port can be listened on now, and end.
    bool checkPort = false;
    // Unset: the defaults of platform::ConnectionLimits.
    std::optional<int> maxConnections;
    std::optional<int> maxPerIp;
    // The media engine's audio output ("null" plays silently); empty: its own choice.
    QString audioOutput;
    // Snapcast: the songs go as raw PCM into this FIFO, which snapserver
    // reads, instead of an audio output; empty: an audio output.
    QString snapcastFifo;
    // snapserver's JSON-RPC control port on this machine, asked how many
    // snapclients listen; 0: not asked.
    quint16 snapcastControlPort = 1705;
    // The LAN's catalogue ("http://host:port"), whose operator and robot
    // pictures the chat shows and whose page may open the web room; empty:
    // this machine's, at port 8080.
    QString catalogUrl;
    // The web room's port (0: any free one); unset: no web room. The
    // command line sets kDefaultWebPort unless `--web-port 0` turns it off.
    std::optional<quint16> webPort;
    // The party rules the command line sets (--vote-skip, --fair-queue,
    // --no-repeat); they hold over server.ini and over a saved queue's.
    PartyRuleChoices rules;
    // Keep the queue across restarts (--keep-queue[=on|off]); unset: as
    // server.ini says, else not kept.
    std::optional<bool> keepQueue;
    // With the queue kept: start empty, discarding the one saved at the last run.
    bool fresh = false;
};

inline constexpr quint16 kDefaultWebPort = 8081;

using ParsedArguments = platform::ParsedArguments<ServerArguments>;

// `arguments` as the program got them, the program's name first.
ParsedArguments ParseServerArguments(const QStringList& arguments);

// What --help prints.
QString ServerUsage();

}  // namespace vinylo::server
