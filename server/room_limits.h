#pragma once

#include <cstddef>

namespace vinylo::server {

// What one client may ask of the room. Connections, block sizes and dead
// peers are the socket's (platform::ConnectionLimits); these are the room's.
struct RoomLimits {
    // Flood control per connection, after IRC servers: a burst of messages,
    // then a steady rate. Messages beyond it are dropped unread; a connection
    // that sends this many more than it may is closed.
    int floodBurst = 10;
    double floodPerSecond = 2.0;
    int floodCloseAfter = 20;
    // The longest user name the room records (GBK bytes, cut at a character
    // boundary). The relayed chat line keeps the nickname as sent.
    std::size_t maxNameBytes = 32;
    // A song request's fields, in GBK bytes: requester, title and singer;
    // the play and cover URLs.
    std::size_t maxSongTextBytes = 256;
    std::size_t maxSongUrlBytes = 2048;
    // Songs waiting from one user (one IP address; on loopback, when the
    // per-address limits leave it alone, one connection) and in all.
    int maxSongsPerUser = 10;
    int maxQueuedSongs = 200;
};

}  // namespace vinylo::server
