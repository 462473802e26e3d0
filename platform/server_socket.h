#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTimer>
#include <memory>
#include <optional>

#include "platform/connection_admission.h"
#include "platform/connection_limits.h"
#include "platform/room_connections.h"
#include "platform/write_batch.h"

class QTcpSocket;

namespace vinylo::protocol::framing {
class FramedReader;
}

namespace vinylo::platform {

class PacedConnection;

// The server's listening socket for the clients' TCP connections, one door
// of the room. Every peer is known by its address text, IPv4 dotted decimal
// + ":" + port, exactly as accepted.
//
// Data arrival is one block: whatever is readable at that moment, as the
// protocol reads it. Sends are paced per peer (see PacedConnection); a peer
// whose queue passes the bound is disconnected and reported as leaving,
// nobody else is affected.
//
// A peer whose first message is the framing hello (protocol/framing.h) is
// answered here and framed from then on: what it is sent is no longer paced,
// and what it sends is split at zero bytes, each message bounded as a block
// is. The room never sees the hello and hears the same messages either way.
//
// Everything from outside is bounded by ConnectionLimits: connections in
// all, per address and per second from one address (counted by the
// ConnectionAdmission it shares with the room's other doors), the size of
// one block, and what may wait for a slow peer. Dead peers are found by
// keepalive and by a watch of each peer's last sign of life (see
// KeepAliveSettings).
class ServerSocket : public RoomConnections {
    Q_OBJECT

public:
    using Refusal = ConnectionRefusal;

    // `admission`: shared with the room's other doors; null: one of its own.
    explicit ServerSocket(QObject* parent = nullptr, ConnectionLimits limits = {},
                          std::shared_ptr<ConnectionAdmission> admission = nullptr);
    ~ServerSocket() override;

    const ConnectionLimits& limits() const { return limits_; }
    const std::shared_ptr<ConnectionAdmission>& admission() const { return admission_; }

    // Listens on every local IPv4 address; port 0 picks a free one. Port 800
    // is had from PrivilegedPort's helper when this user may not bind it.
    bool Listen(quint16 port);
    QString ErrorString() const;
    quint16 Port() const;

    using RoomConnections::Send;
    bool Send(const QString& address, const QByteArray& bytes, SendLane lane) override;
    std::optional<bool> SendIfHeld(const QString& address, const QByteArray& bytes,
                                   SendLane lane) override;
    // A TCP client is closed the same way whatever the reason.
    void Disconnect(const QString& address, CloseReason why = CloseReason::Kicked) override;
    bool IsConnected(const QString& address) const override;
    int ConnectionCount() const override;
    // Bytes waiting for the peer (0 for an unknown address).
    qint64 PendingBytes(const QString& address) const;
    // Messages waiting for the peer, the one being written included.
    int PendingMessages(const QString& address) const;

signals:
    // Raised before the clientLeft of a peer that was given up for being slow.
    void slowPeerDropped(const QString& address, qint64 pendingBytes);
    // Raised before the clientLeft of a peer that was given up for having
    // shown no sign of life for `silentMs`.
    void deadPeerDropped(const QString& address, qint64 silentMs);
    // A connection over a limit was closed as soon as it was accepted; no
    // clientEntered or clientLeft is raised for it.
    void connectionRefused(const QString& address, vinylo::platform::ConnectionRefusal why);
    // The system would not hand over a new connection (out of file
    // descriptors...); accepting resumes shortly.
    void acceptFailed(const QString& reason);
    // A message to the peer is wholly in the system's hands (see
    // PacedConnection).
    void messageHandedOver(const QString& address, qint64 steadyNs);

private:
    enum class Framing {
        Designed,  // one block, one message
        Answered,  // framed going out; coming in, designed until the peer's first zero byte
        Framed,
    };
    struct Peer {
        QTcpSocket* socket = nullptr;
        PacedConnection* paced = nullptr;
        Framing framing = Framing::Designed;
        bool heardFrom = false;  // a block has come: a hello now is no hello
        std::shared_ptr<protocol::framing::FramedReader> reader;
    };

    void AcceptPending();
    void Accept(QTcpSocket* socket);
    void ReadBlock(const QString& address);
    // One designed block from the peer, bounded.
    void TakeBlock(const QString& address, const QByteArray& block);
    void TakeFramed(const QString& address, protocol::framing::FramedReader& reader,
                    QByteArrayView bytes);
    enum class Close { Gracefully, AtOnce };
    void Drop(const QString& address, Close how);
    void OnAcceptError();
    void WatchPeers();

    QTcpServer server_;
    ConnectionLimits limits_;
    std::shared_ptr<ConnectionAdmission> admission_;
    QString helperError_;  // why port 800 could not be had from the helper
    QHash<QString, Peer> peers_;
    WriteBatch batch_;  // framed peers' writes, one pass per turn
    QTimer watch_;
};

// IPv4 dotted decimal + ":" + port (an IPv4-mapped IPv6 peer reads as IPv4).
QString PeerAddressText(const QTcpSocket& socket);

}  // namespace vinylo::platform
