#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/send_lane.h"
#include "protocol/message_kind.h"
#include "server/flood_control.h"
#include "server/room_limits.h"

namespace vinylo::platform {
class RoomConnections;
}

namespace vinylo::server {

class OnlineUsersModel;

// The registry of connected clients, kept in the online-users model: one row
// per connection in order of arrival, whatever door it came through. It
// handles the room connections' three events: greets a newcomer and announces it, dispatches
// arriving messages (chat and pictures are relayed here, the song-queue codes go to the song-queue
// handler), and tells everyone of a departure. A relayed chat line is reported by chatRelayed;
// whoever shows the log decides what to do with it.
//
// Every block a connection sends passes its flood control first (oversized
// blocks the socket dropped count too): beyond the burst it is dropped, and
// a connection that keeps flooding is closed. The name recorded from a chat
// line is cut to RoomLimits::maxNameBytes; the relayed line keeps the
// nickname as sent, so the sender's client still knows its own lines.
class ConnectionRegistry : public QObject {
    Q_OBJECT

public:
    // "10", "49" and "76" arrive here with their payload and the sender's address.
    using SongQueueHandler = std::function<void(
        protocol::ClientKind kind, const std::string& payload, const QString& address)>;
    using Clock = std::function<QDateTime()>;

    ConnectionRegistry(platform::RoomConnections& connections, OnlineUsersModel& users,
                       const RoomLimits& limits = {}, QObject* parent = nullptr);

    void SetSongQueueHandler(SongQueueHandler handler);
    void SetClock(Clock clock);

    // One message (GBK bytes) to one client; nothing for an unknown address.
    // Presence notices (UserPresent to the others, UserGone, NameChanged) go
    // in their own lane: a join storm must not hold the room's chat back.
    void SendToClient(const QString& address, std::string_view text,
                      platform::SendLane lane = platform::SendLane::InTurn);
    // The message to every listed client, top to bottom, sender included.
    void BroadcastToAll(std::string_view text,
                        platform::SendLane lane = platform::SendLane::InTurn);
    // The first row whose address equals `address`.
    std::optional<int> FindUserRow(const QString& address) const;
    // IP + ":" + port of a row (":" when the row does not exist).
    QString AddressOfRow(int row) const;
    // Whether the user at `address` is muted: their chat and pictures are
    // then not relayed.
    bool IsMuted(const QString& address) const;
    // 禁言 / 解禁: tells the user, then marks the row. Nothing for a row that
    // does not exist.
    void SetMuted(int row, bool muted);
    // 踢出: closes the connection. Its leave steps follow from the event
    // loop, also when no connection backs the address any more, so the row
    // never stays.
    void Disconnect(const QString& address);
    // The address whose message the room is handling at this moment (the
    // sender of a relayed line, the requester of a song that starts); empty
    // otherwise (the operator's lines, the timer's starts).
    const QString& DispatchingFrom() const { return dispatchingFrom_; }

    OnlineUsersModel& users() const { return users_; }

signals:
    // A message is about to go to every listed client (BroadcastToAll).
    void broadcasting(std::string_view message);
    // A chat line was relayed: the log's header (nickname and the bracketed
    // address text) and body (the text).
    void chatRelayed(const QString& header, const QString& body);
    // Something the registry did on its own (a flooder closed), for the log.
    void notice(const QString& header, const QString& body);

private:
    void OnClientEntered(const QString& address, const std::string& name);
    void OnClientLeft(const QString& address);
    void OnDataArrived(const QString& address, const QByteArray& block);
    // Counts one block against the sender's flood control; false when it
    // must not be handled (and closes a connection that keeps flooding).
    bool Admit(const QString& address);
    void RelayChatText(const QString& address, std::string_view payload);
    void RelayPictureShare(std::string_view payload);
    std::string EntryOfRow(int row) const;

    platform::RoomConnections& connections_;
    OnlineUsersModel& users_;
    SongQueueHandler songQueue_;
    Clock clock_;
    std::size_t maxNameBytes_;
    FloodControl flood_;
    QElapsedTimer floodClock_;
    QString dispatchingFrom_;
};

}  // namespace vinylo::server
