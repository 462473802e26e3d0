#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <optional>

class QTcpSocket;

namespace vinylo::platform {

class PacedConnection;

// Dead peers: TCP keepalive with short intervals, and a bound on how long
// sent data may stay unacknowledged, so a frozen or vanished peer is dropped
// within about two minutes whether or not anything is being sent to it.
struct KeepAliveSettings {
    int idleSeconds = 45;      // quiet time before the first probe
    int intervalSeconds = 15;  // between probes
    int probes = 4;            // unanswered probes before the peer is given up
    int userTimeoutMs = 105'000;
};

// What the socket accepts from outside. A connection over a limit is closed
// at once, never left half-open.
struct ConnectionLimits {
    // A peer that falls this far behind is given up. At one message per
    // 50 ms, a quarter of a megabyte is minutes of chat.
    qint64 maxPendingBytes = 256 * 1024;
    // One incoming block larger than this is dropped unread: the largest
    // message a client sends (a chat line with long avatar and address
    // texts, a request with long URLs) fits many times over.
    qint64 maxBlockBytes = 16 * 1024;
    int maxConnections = 500;
    // Connections from one IPv4 address at a time.
    int maxPerAddress = 8;
    // New connections from one address: a burst, then a steady rate.
    int connectBurst = 5;
    double connectsPerSecond = 1.0;
    // Whether loopback peers obey the per-address limits. Off: every local
    // client (the demo, the tests, a proxy on the machine) counts alone.
    bool limitLoopback = false;
    // Room for a party's burst of connections while the loop is busy.
    int listenBacklog = 1024;
    KeepAliveSettings keepAlive;
};

// The server's listening socket and its connections. Every peer is known by
// its address text, IPv4 dotted decimal + ":" + port, exactly as accepted.
//
// Data arrival is one block: whatever is readable at that moment, as the
// protocol reads it. Sends are paced per peer (see PacedConnection); a peer
// whose queue passes the bound is disconnected and reported as leaving,
// nobody else is affected.
//
// clientLeft is always raised from the event loop, never from inside a call
// into this object, so a handler that is sending to many peers is never
// re-entered by the departure of one of them.
//
// Everything from outside is bounded by ConnectionLimits: connections in
// all, per address and per second from one address, the size of one block,
// and what may wait for a slow peer. Dead peers are found by keepalive.
class ServerSocket : public QObject {
    Q_OBJECT

public:
    enum class Refusal { TooManyConnections, TooManyFromAddress, TooFast };
    Q_ENUM(Refusal)

    explicit ServerSocket(QObject* parent = nullptr, ConnectionLimits limits = {});
    ~ServerSocket() override;

    const ConnectionLimits& limits() const { return limits_; }

    // Listens on every local IPv4 address; port 0 picks a free one. Port 800
    // is had from PrivilegedPort's helper when this user may not bind it.
    bool Listen(quint16 port);
    QString ErrorString() const;
    quint16 Port() const;

    // Queues the bytes for the peer as one message. False when the address
    // has no connection (nothing happens) or the peer was just given up.
    bool Send(const QString& address, const QByteArray& bytes);

    // Closes the connection; clientLeft follows from the event loop.
    void Disconnect(const QString& address);

    bool IsConnected(const QString& address) const;
    int ConnectionCount() const;
    // Bytes waiting for the peer (0 for an unknown address).
    qint64 PendingBytes(const QString& address) const;
    // Messages waiting for the peer, the one being written included.
    int PendingMessages(const QString& address) const;

signals:
    void clientEntered(const QString& address);
    void dataArrived(const QString& address, const QByteArray& bytes);
    void clientLeft(const QString& address);
    // Raised before the clientLeft of a peer that was given up for being slow.
    void slowPeerDropped(const QString& address, qint64 pendingBytes);
    // A block over the size limit was dropped unread.
    void blockRefused(const QString& address, qint64 size);
    // A connection over a limit was closed as soon as it was accepted; no
    // clientEntered or clientLeft is raised for it.
    void connectionRefused(const QString& address, vinylo::platform::ServerSocket::Refusal why);
    // The system would not hand over a new connection (out of file
    // descriptors...); accepting resumes shortly.
    void acceptFailed(const QString& reason);
    // A message to the peer is wholly in the system's hands (see
    // PacedConnection).
    void messageHandedOver(const QString& address, qint64 steadyNs);

private:
    struct Peer {
        QTcpSocket* socket = nullptr;
        PacedConnection* paced = nullptr;
        QString ip;
    };
    // Connect attempts from one address: a bucket of connectBurst tokens
    // that refills at connectsPerSecond.
    struct ConnectBucket {
        double tokens = 0;
        qint64 refilledMs = 0;
    };

    void AcceptPending();
    void Accept(QTcpSocket* socket);
    std::optional<Refusal> Admit(const QString& ip, bool loopback);
    bool TakeConnectToken(const QString& ip);
    void SetKeepAlive(QTcpSocket& socket) const;
    void ReadBlock(const QString& address);
    enum class Close { Gracefully, AtOnce };
    void Drop(const QString& address, Close how);
    void OnAcceptError();

    QTcpServer server_;
    ConnectionLimits limits_;
    QString helperError_;  // why port 800 could not be had from the helper
    QHash<QString, Peer> peers_;
    QHash<QString, int> perAddress_;  // connections per IP
    QHash<QString, ConnectBucket> connectBuckets_;
    QElapsedTimer clock_;
};

// IPv4 dotted decimal + ":" + port (an IPv4-mapped IPv6 peer reads as IPv4).
QString PeerAddressText(const QTcpSocket& socket);

}  // namespace vinylo::platform
