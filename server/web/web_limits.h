#pragma once

#include <QtGlobal>

namespace vinylo::server::web {

// The version of the frames guests and the server exchange.
inline constexpr int kProtocolVersion = 1;

// What the web endpoint takes from a guest, beside the room's own limits
// (flood control, names, song requests) and the connection limits it shares
// with the TCP clients (in all, per address, per second).
struct WebLimits {
    // One frame from a guest; a larger one closes the socket (1009). The
    // designed message a frame becomes is bounded the same (a desktop
    // client's block is): a longer one is dropped and counts for flood control.
    qint64 maxFrameBytes = 16 * 1024;
    // What may wait to be sent to a guest; past it the guest is dropped (4002).
    qint64 maxPendingBytes = 256 * 1024;
    // From the connection to the end of the handshake.
    int handshakeTimeoutMs = 10'000;
    // From the handshake to `join` (4000).
    int joinTimeoutMs = 10'000;
    // Frames a socket may send before `join`; one more and it is closed (4003).
    int maxFramesBeforeJoin = 5;
    // Every guest is pinged this often; one that has not been heard from
    // (a frame or a pong) for deadAfterMs is dropped.
    int pingIntervalMs = 20'000;
    int deadAfterMs = 60'000;
    // Sockets over a connection limit are still answered, with close code
    // 4004, at most this many at a time; the rest are reset at once.
    int maxRefusalsInFlight = 16;
};

// The close codes a guest sees.
enum class CloseCode : quint16 {
    GoingAway = 1001,  // the server is stopping
    NoJoin = 4000,     // no `join` in time, or an unsupported version
    Kicked = 4001,     // the operator's 踢出
    TooSlow = 4002,    // it did not keep up with what was sent to it
    Flooding = 4003,
    Refused = 4004,  // the room is full, or too many connections from its address
};

}  // namespace vinylo::server::web
