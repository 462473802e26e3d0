#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTimer>
#include <QWebSocketServer>
#include <memory>

#include "platform/connection_admission.h"
#include "platform/connection_limits.h"
#include "server/web/origin_check.h"
#include "server/web/web_limits.h"

class QTcpSocket;
class QWebSocket;

namespace vinylo::server::web {

// The web guests' listening socket and their WebSockets, with every bound
// a socket from outside gets: each connection is admitted by the room's
// ConnectionAdmission (shared with the TCP clients: in all, per address,
// per second), the handshake must finish in time and come from a page the
// OriginCheck allows, frames are bounded, what waits to be sent is bounded
// (a guest that stops reading is dropped), a socket that does not join in
// time is closed, and every guest is pinged so a dead phone goes.
//
// It knows nothing of the room: a socket is opened, sends text frames and
// is closed. Every socket is known by its peer's address text (IPv4 dotted
// decimal + ":" + port), as the room knows its clients.
class GuestSockets : public QObject {
    Q_OBJECT

public:
    GuestSockets(std::shared_ptr<platform::ConnectionAdmission> admission,
                 platform::KeepAliveSettings keepAlive, WebLimits limits, OriginCheck origins,
                 QObject* parent = nullptr);
    ~GuestSockets() override;

    const WebLimits& limits() const { return limits_; }

    // Listens on every local IPv4 address; port 0 picks a free one.
    bool Listen(quint16 port);
    QString ErrorString() const;
    quint16 Port() const;

    // One text frame to the socket. False when it is not open, or when the
    // guest was just dropped for not keeping up (what waits for it passed
    // maxPendingBytes; a frame always goes when nothing waits).
    bool Send(const QString& address, const QString& frame);
    // Closes the socket with `code`; `closed` follows from the event loop.
    void Close(const QString& address, CloseCode code);
    // The socket's guest joined the room: the join time-out is over.
    void MarkJoined(const QString& address);
    bool IsOpen(const QString& address) const { return open_.contains(address); }
    int OpenCount() const { return static_cast<int>(open_.size()); }
    // Bytes waiting to be sent to the socket (0 for an unknown address).
    qint64 PendingBytes(const QString& address) const;

signals:
    // The handshake is done. `localHost`: the address this server was
    // reached at (the phone's view of the server), without port.
    void opened(const QString& address, const QString& localHost);
    void frameArrived(const QString& address, const QString& text);
    // A binary frame: no guest sends one.
    void unreadableFrame(const QString& address, qint64 size);
    // Once for every opened socket, always from the event loop.
    void closed(const QString& address);
    // A connection over a limit: answered with 4004 (or reset at once when
    // too many such answers are under way); no `opened` for it.
    void refused(const QString& address, vinylo::platform::ConnectionRefusal why);
    // A handshake from a page the OriginCheck does not allow (refused, 403).
    void originRefused(const QString& origin);
    // Raised before the `closed` of a guest given up for not keeping up.
    void slowGuestDropped(const QString& address, qint64 pendingBytes);
    // The system would not hand over a new connection; accepting resumes shortly.
    void acceptFailed(const QString& reason);

private:
    // A connection whose handshake is under way.
    struct Handshaking {
        QTcpSocket* socket = nullptr;
        bool refused = false;  // over a limit: answered with 4004 once open
    };
    struct Open {
        QWebSocket* socket = nullptr;
        bool joined = false;
        QElapsedTimer heard;  // the last frame or pong
    };

    void AcceptPending();
    void Accept(QTcpSocket* socket);
    void ForgetHandshake(const QString& address, QTcpSocket* socket);
    void TakeUpgraded();
    void Opened(QWebSocket* socket, Handshaking handshake);
    void Drop(const QString& address);
    // The socket leaves the open ones (`closed` follows); null when it was not.
    QWebSocket* Forget(const QString& address);
    void PingOrDrop();
    // Sends the close frame and lets the socket go; it is reset if the
    // peer has not closed after a while.
    void Linger(QWebSocket* socket, CloseCode code);

    std::shared_ptr<platform::ConnectionAdmission> admission_;
    platform::KeepAliveSettings keepAlive_;
    WebLimits limits_;
    OriginCheck origins_;
    QTcpServer server_;
    QWebSocketServer upgrader_;
    QHash<QString, Handshaking> handshaking_;
    QHash<QString, Open> open_;
    int refusalsInFlight_ = 0;
    QTimer pingTimer_;
};

// IPv4 dotted decimal + ":" + port of a WebSocket's peer.
QString PeerAddressText(const QWebSocket& socket);

}  // namespace vinylo::server::web
