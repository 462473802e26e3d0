#pragma once

#include <QHash>
#include <QString>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/room_connections.h"
#include "server/web/guest_to_room.h"
#include "server/web/room_to_guest.h"

namespace vinylo::server::web {

class GuestSockets;

// The web guests as the room sees them: a door of the room like the TCP
// clients' socket, so the registry, the queue and the operator's commands
// treat a guest as any client. The translation happens here, at the edge:
//   - a socket enters the room with its `join` (named by its nickname); its
//     frames become the designed messages a desktop client sends for the
//     same action, and a frame that does not read counts for flood control;
//   - every designed message the room sends to a guest becomes a frame (the
//     greeting the room sends on entry becomes `welcome` and `users`);
//   - the room's closes become close codes (踢出 4001, flooding 4003).
class WebGuests : public platform::RoomConnections {
    Q_OBJECT

public:
    // The frame a guest gets for a designed message; nullopt: nothing.
    using Translate = std::function<std::optional<QString>(std::string_view message)>;
    // Whether the room has muted the user at `address`.
    using IsMuted = std::function<bool(const QString& address)>;

    WebGuests(GuestSockets& sockets, Translate translate, IsMuted isMuted,
              QObject* parent = nullptr);

    using RoomConnections::Send;
    bool Send(const QString& address, const QByteArray& bytes, platform::SendLane lane) override;
    void Disconnect(const QString& address, CloseReason why = CloseReason::Kicked) override;
    // Guests in the room (joined, not being closed).
    bool IsConnected(const QString& address) const override;
    int ConnectionCount() const override;

    // A frame of the web room's own (the queue, what plays, the history)
    // to one guest in the room, or to all of them.
    void SendFrame(const QString& address, const QString& frame);
    void SendFrameToAll(const QString& frame);

signals:
    // A guest entered the room and has its `welcome` and `users`.
    void joined(const QString& address);

private:
    struct Guest {
        enum class Stage { Waiting, Greeting, InRoom, Leaving };
        Stage stage = Stage::Waiting;
        bool entered = false;  // the room heard clientEntered
        int framesBeforeJoin = 0;
        QString serverHost;
        GuestIdentity identity;
        // What the room's greeting said, while it is being said.
        std::string ownAddress;
        Json users = Json::array();
        std::vector<QString> afterGreeting;
    };

    void OnOpened(const QString& address, const QString& localHost);
    void OnFrame(const QString& address, const QString& text);
    void OnUnreadable(const QString& address, qint64 size);
    void OnClosed(const QString& address);
    void Enter(const QString& address, Guest& guest, const JoinFrame& join);
    void TakeGreeting(Guest& guest, std::string_view message);
    void BeforeJoin(const QString& address, Guest& guest);
    void Close(const QString& address, Guest& guest, CloseReason why);

    GuestSockets& sockets_;
    Translate translate_;
    IsMuted isMuted_;
    QHash<QString, Guest> guests_;  // every open socket
    int inRoom_ = 0;
};

}  // namespace vinylo::server::web
