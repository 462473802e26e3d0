#pragma once

#include <QtGlobal>

class QAbstractSocket;

namespace vinylo::platform {

// Dead peers: TCP keepalive with short intervals, and a bound on how long
// sent data may stay unacknowledged, so a frozen or vanished peer is dropped
// within about two minutes whether or not anything is being sent to it.
struct KeepAliveSettings {
    int idleSeconds = 45;      // quiet time before the first probe
    int intervalSeconds = 15;  // between probes
    int probes = 4;            // unanswered probes before the peer is given up
    int userTimeoutMs = 105'000;
};

// What the socket accepts from outside. A connection over a limit is closed
// at once, never left half-open.
struct ConnectionLimits {
    // A peer that falls this far behind is given up. At one message per
    // 50 ms, a quarter of a megabyte is minutes of chat.
    qint64 maxPendingBytes = 256 * 1024;
    // One incoming block larger than this is dropped unread: the largest
    // message a client sends (a chat line with long avatar and address
    // texts, a request with long URLs) fits many times over.
    qint64 maxBlockBytes = 16 * 1024;
    int maxConnections = 500;
    // Connections from one IPv4 address at a time.
    int maxPerAddress = 8;
    // New connections from one address: a burst, then a steady rate.
    int connectBurst = 5;
    double connectsPerSecond = 1.0;
    // Whether loopback peers obey the per-address limits. Off: every local
    // client (the demo, the tests, a proxy on the machine) counts alone.
    bool limitLoopback = false;
    // Room for a party's burst of connections while the loop is busy.
    int listenBacklog = 1024;
    KeepAliveSettings keepAlive;
};

// Why a new connection was closed as soon as it was accepted.
enum class ConnectionRefusal { TooManyConnections, TooManyFromAddress, TooFast };

// Keepalive as `settings` say on a connected socket; it also bounds how long
// written data may stay unacknowledged, so a peer that vanishes while we send
// to it goes as fast as a quiet one.
void SetKeepAlive(QAbstractSocket& socket, const KeepAliveSettings& settings);

}  // namespace vinylo::platform
