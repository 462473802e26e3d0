/*
 * Each member's four signals are chained to the set's own signals of the same names, so a listener
 * on the set hears every member unchanged. Calls that name an address go to the first member, in
 * the order they were added, that reports holding it.
 */
#include "platform/connection_set.h"

namespace vinylo::platform {

void ConnectionSet::Add(RoomConnections& member) {
    members_.push_back(&member);
    // A signal-to-signal connection: the member's emission re-emits the set's signal with the same
    // arguments.
    connect(&member, &RoomConnections::clientEntered, this, &RoomConnections::clientEntered);
    connect(&member, &RoomConnections::dataArrived, this, &RoomConnections::dataArrived);
    connect(&member, &RoomConnections::clientLeft, this, &RoomConnections::clientLeft);
    connect(&member, &RoomConnections::blockRefused, this, &RoomConnections::blockRefused);
}

void ConnectionSet::Remove(RoomConnections& member) {
    // Erases every entry of this member, and disconnect(this) then cuts all of its connections to
    // the set.
    std::erase(members_, &member);
    member.disconnect(this);
}

RoomConnections* ConnectionSet::Holder(const QString& address) const {
    for (RoomConnections* member : members_) {
        if (member->IsConnected(address))
            return member;
    }
    return nullptr;
}

bool ConnectionSet::Send(const QString& address, const QByteArray& bytes, SendLane lane) {
    for (RoomConnections* member : members_) {
        // An empty result means the member does not hold the address, so the next member is tried.
        // A held address returns that member's own result, even false.
        if (const auto sent = member->SendIfHeld(address, bytes, lane))
            return *sent;
    }
    // No member holds the address.
    return false;
}

void ConnectionSet::Disconnect(const QString& address, CloseReason why) {
    if (RoomConnections* holder = Holder(address))
        holder->Disconnect(address, why);
}

bool ConnectionSet::IsConnected(const QString& address) const {
    return Holder(address) != nullptr;
}

int ConnectionSet::ConnectionCount() const {
    int count = 0;
    for (const RoomConnections* member : members_)
        count += member->ConnectionCount();
    return count;
}

}  // namespace vinylo::platform
