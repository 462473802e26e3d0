#pragma once

#include <QtGlobal>
#include <optional>

class QAbstractSocket;

namespace vinylo::platform {

// Dead peers: TCP keepalive with short intervals, a bound on how long sent
// data may stay unacknowledged, and a watch of the peer's last sign of life,
// so a frozen or vanished peer is dropped within two minutes of going silent
// whatever was sent to it meanwhile.
//
// The system's two timers do not add up to that on their own: keepalive
// probes only a connection with nothing in flight, and the bound on
// unacknowledged data counts from the moment that data was sent. Data sent to
// a peer that died a while ago (another user's departure, a chat line) stops
// the probes and starts the bound afresh, which nearly doubles the time. The
// watch reads, for every connection, when the peer last sent anything or
// acknowledged anything (a keepalive answer counts) and drops the one silent
// longer than deadAfterMs.
struct KeepAliveSettings {
    int idleSeconds = 45;      // quiet time before the first probe
    int intervalSeconds = 15;  // between probes
    int probes = 4;            // unanswered probes before the peer is given up
    int userTimeoutMs = 105'000;
    int deadAfterMs = 105'000;    // the watch: silent this long, the peer is dropped
    int watchIntervalMs = 5'000;  // how often the watch looks; 0: no watch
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

// How long ago (ms) the peer of a connected TCP socket last showed a sign of
// life: data, or an acknowledgement of anything, keepalive probes included.
// None when the system does not say.
std::optional<qint64> PeerSilenceMs(const QAbstractSocket& socket);

}  // namespace vinylo::platform
