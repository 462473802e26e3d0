#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QSet>
#include <QString>
#include <optional>

#include "platform/connection_limits.h"

namespace vinylo::platform {

// Who may connect, counted over every door of the room (the clients' TCP
// port and the web guests' port share one): connections in all, per IPv4
// address, and new connections per second from one address. Loopback peers
// are left out of the per-address counts unless the limits say otherwise.
class ConnectionAdmission {
public:
    explicit ConnectionAdmission(const ConnectionLimits& limits);

    const ConnectionLimits& limits() const { return limits_; }

    // Whether a connection with this address text (IP:port) is held now,
    // through any door.
    bool InUse(const QString& address) const;
    // A new connection from `address`: counted when admitted (nullopt),
    // otherwise why not. Every attempt takes a token, refused ones too: a
    // client that keeps reconnecting is slowed down, not just capped.
    std::optional<ConnectionRefusal> Admit(const QString& address, bool loopback);
    // An admitted connection is gone. Nothing for one never admitted.
    void Release(const QString& address);
    int Count() const { return static_cast<int>(held_.size()); }

private:
    // Connect attempts from one address: a bucket of connectBurst tokens
    // that refills at connectsPerSecond.
    struct ConnectBucket {
        double tokens = 0;
        qint64 refilledMs = 0;
    };

    bool TakeConnectToken(const QString& ip);

    ConnectionLimits limits_;
    QHash<QString, QString> held_;    // address -> IP counted per address ("" when not)
    QHash<QString, int> perAddress_;  // connections per IP
    QHash<QString, ConnectBucket> connectBuckets_;
    QElapsedTimer clock_;
};

// The IP of an address text "IP:port".
QString IpOfAddress(const QString& address);
// An IP as address texts write it: an IPv4-mapped IPv6 address as IPv4.
QString IpText(const QHostAddress& ip);
// IP + ":" + port.
QString AddressText(const QHostAddress& ip, quint16 port);

}  // namespace vinylo::platform
