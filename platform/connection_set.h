#pragma once

#include <vector>

#include "platform/room_connections.h"

namespace vinylo::platform {

// Several doors of one room as one set of connections: the clients' TCP
// socket and the web guests' endpoint. The events of every member pass
// through unchanged; a send or a close goes to the member that holds the
// address. The members outlive the set.
class ConnectionSet : public RoomConnections {
    Q_OBJECT

public:
    using RoomConnections::RoomConnections;

    void Add(RoomConnections& member);
    // The member's events no longer reach the set (its connections stay as they are).
    void Remove(RoomConnections& member);

    using RoomConnections::Send;
    bool Send(const QString& address, const QByteArray& bytes, SendLane lane) override;
    void Disconnect(const QString& address, CloseReason why = CloseReason::Kicked) override;
    bool IsConnected(const QString& address) const override;
    int ConnectionCount() const override;

private:
    RoomConnections* Holder(const QString& address) const;

    std::vector<RoomConnections*> members_;
};

}  // namespace vinylo::platform
