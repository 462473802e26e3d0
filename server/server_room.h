#pragma once

#include <QObject>
#include <QString>

#include "platform/connection_set.h"
#include "platform/server_socket.h"
#include "server/party_rules.h"
#include "server/room_limits.h"
#include "server/song_queue.h"

namespace vinylo::platform {
class Player;
}

namespace vinylo::server {

class ConnectionRegistry;
class OnlineUsersModel;
class SongQueueModel;

struct ServerRoomOptions {
    // What plays the songs, owned by the caller and outliving the room;
    // null when no media engine could be started (requests are then
    // queued but nothing plays).
    platform::Player* player = nullptr;
    // The period of the playback timer 时钟1.
    int playbackTickMs = SongQueue::kTickIntervalMs;
    // What the socket accepts (connections, blocks, slow and dead peers).
    platform::ConnectionLimits connections;
    // What one client may ask of the room (flood, names, song requests).
    RoomLimits limits;
    // The party rules at the start (all off: the room as designed).
    PartyRuleValues rules;
    // The LAN's catalogue ("http://host:port"), whose picture of the system
    // robot goes with the robot's lines; empty: CatalogueUrls::Default().
    QString catalogUrl;
    // The status line's words when the songs play silently, nothing taking
    // their sound; empty: no audio device.
    QString silentPlaybackNotice;
};

// The room itself, with no widget: the listening socket, the online users,
// the song queue and the playback. A window is one view of it (ServerWindow);
// a server without a desktop runs it alone.
class ServerRoom : public QObject {
    Q_OBJECT

public:
    // The announcement the operator's box (超级编辑框1) starts with.
    static constexpr char16_t kInitialAnnouncement[] = u"软件使用请看说明书！";

    explicit ServerRoom(ServerRoomOptions options = {}, QObject* parent = nullptr);
    ~ServerRoom() override;

    platform::ServerSocket& socket() const { return *socket_; }  // 服务器1
    // Every door of the room: 服务器1 first, then any other added to it (the
    // web guests' endpoint). The registry works on this set.
    platform::ConnectionSet& connections() const { return *connections_; }
    OnlineUsersModel& users() const { return *users_; }
    SongQueueModel& songs() const { return *songs_; }
    ConnectionRegistry& registry() const { return *registry_; }
    SongQueue& queue() const { return *queue_; }
    // What one client may ask of the room.
    const RoomLimits& limits() const { return limits_; }
    // The party rules in force; the settings panel changes them.
    PartyRules& rules() const { return *rules_; }
    platform::Player* player() const { return player_; }

signals:
    // Something the server did on its own (a song skipped, a request
    // refused, a flooder closed), for the log.
    void notice(const QString& header, const QString& body);

private:
    platform::Player* player_;
    RoomLimits limits_;
    platform::ServerSocket* socket_;
    platform::ConnectionSet* connections_;
    OnlineUsersModel* users_;
    SongQueueModel* songs_;
    PartyRules* rules_;
    ConnectionRegistry* registry_;
    SongQueue* queue_;
};

}  // namespace vinylo::server
