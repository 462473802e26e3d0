#pragma once

#include <QString>
#include <QStringList>

namespace vinylo::platform {

// Port 800, the port every client asks for, for a server run by an ordinary
// user. Ports below 1024 take CAP_NET_BIND_SERVICE; rather than giving it to
// the whole server (a Qt program honours QT_PLUGIN_PATH and the like under a
// file capability, so any user could run code of their own with it, and the
// capability puts the process in the C library's secure mode), a tiny helper,
// vinylo_port800, carries it: it binds port 800, hands the socket over and
// ends. The server itself never holds any privilege.
class PrivilegedPort {
public:
    static constexpr quint16 kPort = 800;
    static constexpr const char* kHelperName = "vinylo_port800";

    // Where the helper is looked for: beside the program, then where
    // `cmake --install` puts the programs.
    static QStringList HelperCandidates();

    // The first candidate that carries a file capability, else the first
    // that exists, else empty.
    static QString FindHelper(const QStringList& candidates = HelperCandidates());

    // A TCP socket bound to port 800 on every IPv4 address, from `helper`
    // (not yet listening; the caller owns it), or -1 with the reason in
    // `error`.
    static int Open(const QString& helper, QString* error);
};

}  // namespace vinylo::platform
