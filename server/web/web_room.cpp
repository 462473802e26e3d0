/*
 * Wires the web door into a ServerRoom: it builds the guest sockets, the chat history and
 * WebGuests, adds WebGuests to the room's connections, and pushes the web room's own frames. Room
 * broadcasts feed the chat history and the kept announcement. Signals from the queue model, the
 * song queue and the player each mark a frame as due, and SendOncePerTurn sends at most one of
 * each kind per event-loop turn to every guest in the room.
 */
#include "server/web/web_room.h"

#include <utility>

#include "platform/player.h"
#include "platform/server_socket.h"
#include "protocol/gbk.h"
#include "server/connection_registry.h"
#include "server/server_room.h"
#include "server/song_queue.h"
#include "server/song_queue_model.h"
#include "server/web/chat_history.h"
#include "server/web/guest_sockets.h"
#include "server/web/room_to_guest.h"
#include "server/web/song_frames.h"
#include "server/web/web_guests.h"

namespace vinylo::server::web {

WebRoom::WebRoom(ServerRoom& room, WebRoomOptions options, QObject* parent)
    : QObject(parent),
      room_(room),
      port_(options.port),
      catalogUrl_(options.catalogUrl),
      announcement_(
          protocol::Utf8ToGbk(QString::fromUtf16(ServerRoom::kInitialAnnouncement).toStdString())) {
    platform::ServerSocket& socket = room_.socket();
    sockets_ = new GuestSockets(socket.admission(), socket.limits().keepAlive, options.limits,
                                OriginCheck(options.catalogUrl), this);
    ConnectionRegistry& registry = room_.registry();
    history_ = new ChatHistory([&registry] { return registry.DispatchingFrom(); }, this);
    guests_ = new WebGuests(
        *sockets_, [this](std::string_view message) { return history_->FrameFor(message); },
        [&registry](const QString& address) { return registry.IsMuted(address); }, this);
    // Added so the room treats guests as connections; the destructor removes this same object
    // before guests_ is deleted as a child of this object.
    room_.connections().Add(*guests_);

    connect(&registry, &ConnectionRegistry::broadcasting, this, &WebRoom::OnBroadcast);
    connect(guests_, &WebGuests::joined, this, &WebRoom::OnJoined);

    SongQueueModel& songs = room_.songs();
    connect(&songs, &SongQueueModel::rowsInserted, this, &WebRoom::QueueChanged);
    connect(&songs, &SongQueueModel::rowsRemoved, this, &WebRoom::QueueChanged);
    connect(&songs, &SongQueueModel::rowsMoved, this, &WebRoom::QueueChanged);
    connect(&songs, &SongQueueModel::modelReset, this, &WebRoom::QueueChanged);
    // Every change to the model, including edits of a row's data, leads to a queue frame.
    connect(&songs, &SongQueueModel::dataChanged, this, &WebRoom::QueueChanged);
    connect(&room_.queue(), &SongQueue::songStarted, this, &WebRoom::PlayingChanged);
    connect(&room_.queue(), &SongQueue::votesChanged, this,
            [this] { SendOncePerTurn(votesDue_, [this] { return VotesFrame(room_.queue()); }); });
    // Without a player, only song starts trigger playing frames.
    if (platform::Player* player = room_.player()) {
        connect(player, &platform::Player::stateChanged, this, &WebRoom::PlayingChanged);
        connect(player, &platform::Player::durationChanged, this, &WebRoom::PlayingChanged);
    }
}

WebRoom::~WebRoom() {
    room_.connections().Remove(*guests_);
}

bool WebRoom::Listen() {
    return sockets_->Listen(port_);
}

QString WebRoom::ErrorString() const {
    return sockets_->ErrorString();
}

quint16 WebRoom::Port() const {
    return sockets_->Port();
}

void WebRoom::OnBroadcast(std::string_view message) {
    history_->OnBroadcast(message);
    const auto read = ReadRoomMessage(message);
    if (read && read->kind == protocol::ServerKind::Announcement)
        announcement_ = read->payload;
}

void WebRoom::OnJoined(const QString& address) {
    Json announcement = Json::object();
    announcement["type"] = "announcement";
    announcement["text"] = Utf8(announcement_);
    guests_->SendFrame(address, QString::fromStdString(Dump(announcement)));
    guests_->SendFrame(address, history_->HistoryFrame());
    guests_->SendFrame(address, QueueFrame(room_.songs()));
    guests_->SendFrame(address, PlayingFrame(room_.queue(), room_.player()));
    // Only while vote-to-skip is on: a room without it says what it always said.
    if (room_.queue().votesNeeded() > 0)
        guests_->SendFrame(address, VotesFrame(room_.queue()));
}

void WebRoom::QueueChanged() {
    SendOncePerTurn(queueDue_, [this] { return QueueFrame(room_.songs()); });
}

void WebRoom::PlayingChanged() {
    SendOncePerTurn(playingDue_, [this] { return PlayingFrame(room_.queue(), room_.player()); });
}

void WebRoom::SendOncePerTurn(bool& due, std::function<QString()> frame) {
    // std::exchange marks the frame due and returns the old flag, so a second change in the same
    // turn finds it true and schedules nothing more.
    if (std::exchange(due, true))
        return;
    // The queued call runs after the current event finishes and builds the frame then, from the
    // state as it stands; three rows inserted in one turn yield a single queue frame listing all
    // three.
    QMetaObject::invokeMethod(
        this,
        [this, &due, frame = std::move(frame)] {
            // The flag is cleared before the frame is built and sent, so a change made during the
            // send schedules a new frame rather than being lost.
            due = false;
            guests_->SendFrameToAll(frame());
        },
        Qt::QueuedConnection);
}

}  // namespace vinylo::server::web
