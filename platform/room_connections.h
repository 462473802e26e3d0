#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <optional>
#include <string>

#include "platform/send_lane.h"

namespace vinylo::platform {

// The room's connections as the room sees them, whatever carries them: every
// peer is known by its address text (IPv4 dotted decimal + ":" + port), and
// the room hears three events (a peer enters, a message arrives, a peer
// leaves), sends one message to one address and closes a connection. Every
// message is the designed text, GBK bytes, in either direction; a kind of
// connection that speaks something else translates at its own edge.
//
// clientLeft is always raised from the event loop, never from inside a call
// into this object, so a handler that is sending to many peers is never
// re-entered by the departure of one of them. It follows every clientEntered
// exactly once.
class RoomConnections : public QObject {
    Q_OBJECT

public:
    // Why the room closes a connection.
    enum class CloseReason {
        Kicked,    // the operator's 踢出
        Flooding,  // it kept sending faster than flood control allows
    };

    using QObject::QObject;

    // Queues the bytes for the peer as one message. False when the address
    // has no connection (nothing happens) or the peer was just given up.
    // A connection that writes at once has nothing to pass and ignores the
    // lane.
    virtual bool Send(const QString& address, const QByteArray& bytes, SendLane lane) = 0;
    bool Send(const QString& address, const QByteArray& bytes) {
        return Send(address, bytes, SendLane::InTurn);
    }
    // Send, when this holds the address; nullopt when it does not (and
    // nothing happens). A set of connections asks each member in turn, so a
    // member that can tell both in one look says so here.
    virtual std::optional<bool> SendIfHeld(const QString& address, const QByteArray& bytes,
                                           SendLane lane) {
        if (!IsConnected(address))
            return std::nullopt;
        return Send(address, bytes, lane);
    }
    // Closes the connection; clientLeft follows from the event loop.
    virtual void Disconnect(const QString& address, CloseReason why = CloseReason::Kicked) = 0;
    virtual bool IsConnected(const QString& address) const = 0;
    virtual int ConnectionCount() const = 0;

signals:
    // `name`: the name the peer entered with (GBK); empty when it brings
    // none and the room names it.
    void clientEntered(const QString& address, const std::string& name);
    void dataArrived(const QString& address, const QByteArray& bytes);
    void clientLeft(const QString& address);
    // A message was dropped unread (too large, or not readable at all); it
    // still counts for flood control.
    void blockRefused(const QString& address, qint64 size);
};

}  // namespace vinylo::platform
