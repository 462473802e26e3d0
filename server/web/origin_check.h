#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>

namespace vinylo::server::web {

// Which pages may open the web room, judged by the Origin header of the
// handshake (a browser names the page that opens the socket; another site's
// page in a guest's browser must not join the room in the guest's name):
//   - the catalogue's page: the scheme, host and port of its URL;
//   - any page this machine serves: an origin whose host is one of this
//     machine's own addresses (how a phone reaches the page: the LAN IPv4
//     of the QR code), localhost, or this machine's name (also with .local).
// A handshake without an Origin is a program, not a browser page, and is
// let in; "null" (a file or a sandboxed frame) is not.
class OriginCheck {
public:
    using LocalAddresses = std::function<QList<QHostAddress>()>;

    // `catalogUrl`: "http://host:port" of the catalogue; may be empty.
    // `localAddresses`: this machine's addresses, asked at each check (they
    // change as networks come and go); unset: the system's.
    explicit OriginCheck(const QString& catalogUrl, LocalAddresses localAddresses = {});

    bool Allows(const QString& origin) const;

private:
    bool IsThisMachine(const QString& host) const;

    QUrl catalog_;
    LocalAddresses localAddresses_;
};

}  // namespace vinylo::server::web
