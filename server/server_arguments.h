#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "platform/program_arguments.h"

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
    // The LAN's catalogue ("http://host:port"), whose operator and robot
    // pictures the chat shows; empty: this machine's, at port 8080.
    QString catalogUrl;
};

using ParsedArguments = platform::ParsedArguments<ServerArguments>;

// `arguments` as the program got them, the program's name first.
ParsedArguments ParseServerArguments(const QStringList& arguments);

// What --help prints.
QString ServerUsage();

}  // namespace vinylo::server
