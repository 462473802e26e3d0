#pragma once

#include <QString>
#include <QStringList>

#include "server/party_rules.h"

namespace vinylo::server {

// Where the server keeps its files:
// - server.ini in $XDG_CONFIG_HOME/vinylo (~/.config/vinylo): the host's
//   settings, UTF-8 text; the server reads it and never writes it;
// - the queue of each port in $XDG_STATE_HOME/vinylo (~/.local/state/vinylo),
//   queue-<port>.json, written after every change. One file per port: two
//   servers on one machine never share one, and a second server on the same
//   port cannot listen, so it never touches the first one's file.
struct ServerFiles {
    QString configFile;
    QString stateFolder;

    // From $XDG_CONFIG_HOME, $XDG_STATE_HOME and $HOME, as the base directory
    // rules say (a relative XDG path is ignored).
    static ServerFiles FromEnvironment();
    static ServerFiles For(const QString& xdgConfigHome, const QString& xdgStateHome,
                           const QString& home);

    QString StateFile(quint16 port) const;
};

// The party rules server.ini sets, in its section [rules]:
//   vote-skip = 0.5      (0: off)
//   fair-queue = on      (on/off, true/false, yes/no, 1/0)
//   no-repeat = 20       (off, or a count)
//   keep-queue = on      (a switch; also keep_queue; not a rule of the room:
//                         whether the queue is kept across restarts)
// A file that is missing sets nothing; a value that does not read is named
// in `problems` and left out.
struct IniRules {
    PartyRuleChoices choices;
    std::optional<bool> keepQueue;
    QStringList problems;
};
IniRules ReadIniRules(const QString& path);

}  // namespace vinylo::server
