/*
 * Builds a room with no window: its socket, connection set, models, party rules, registry and song
 * queue, all parented to it. The constructor then wires them together. Client song messages pass
 * from the registry to the queue. The queue's broadcasts and private lines go back out through the
 * registry. Both parts' notices leave through this object's own notice signal.
 */
#include "server/server_room.h"

#include "protocol/catalog_api.h"
#include "server/catalogue_urls.h"
#include "server/connection_registry.h"
#include "server/online_users_model.h"
#include "server/song_queue_model.h"

namespace vinylo::server {

// Members start in declaration order, so the registry gets live connection and user objects. The
// queue is built in the body because its broadcast lambda reaches registry_.
ServerRoom::ServerRoom(ServerRoomOptions options, QObject* parent)
    : QObject(parent),
      player_(options.player),
      limits_(options.limits),
      socket_(new platform::ServerSocket(this, options.connections)),
      connections_(new platform::ConnectionSet(this)),
      users_(new OnlineUsersModel(this)),
      songs_(new SongQueueModel(this)),
      rules_(new PartyRules(options.rules, this)),
      registry_(new ConnectionRegistry(*connections_, *users_, options.limits, this)) {
    socket_->setObjectName(QStringLiteral("服务器1"));
    // Added before any other door, which keeps the socket first in the set.
    connections_->Add(*socket_);
    // 时钟1 starts with the room.
    queue_ = new SongQueue(
        *songs_, player_, [this](std::string_view message) { registry_->BroadcastToAll(message); },
        options.playbackTickMs, options.limits, options.connections.limitLoopback, this);
    queue_->SetRequesterNotices(
        [this](const QString& address, std::string_view message) {
            registry_->SendToClient(address, message);
        },
        CatalogueUrls::Picture(
            options.catalogUrl.isEmpty() ? CatalogueUrls::Default() : options.catalogUrl,
            protocol::catalog_api::kRobotAvatarPath));
    queue_->SetPartyRules(*rules_, *users_);
    if (!options.silentPlaybackNotice.isEmpty())
        queue_->SetSilentPlaybackNotice(options.silentPlaybackNotice);
    registry_->SetSongQueueHandler(
        [this](protocol::ClientKind kind, const std::string& payload, const QString& address) {
            queue_->HandleMessage(kind, payload, address);
        });
    // Signal-to-signal connects; the room relays every notice unchanged.
    connect(queue_, &SongQueue::notice, this, &ServerRoom::notice);
    connect(registry_, &ConnectionRegistry::notice, this, &ServerRoom::notice);
}

// Every part has this object as its Qt parent, so the QObject base deletes them.
ServerRoom::~ServerRoom() = default;

}  // namespace vinylo::server
