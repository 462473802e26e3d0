/*
 * Accepts web guests' TCP connections and keys each one by its peer address text. A connection
 * waits in handshaking_ until the WebSocket upgrade completes, then moves to open_ and is watched
 * until it ends. Its path is AcceptPending, Accept, the upgrader's handshake, TakeUpgraded, then
 * Opened. It leaves through ForgetHandshake, Close via Linger, or Drop; Close and Drop both pass
 * through Forget, which returns the admission slot and queues `closed`. A refused connection never
 * holds a slot, so no leaving path releases one for it. A single ping timer checks every open
 * socket for silence.
 */
#include "server/web/guest_sockets.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>

#include "platform/server_socket.h"

namespace vinylo::server::web {
namespace {

// What a handshake may bring before it is complete: a browser's is well
// under 4 KiB. A larger one never completes and is given up at its time-out.
constexpr qint64 kHandshakeBytes = 16 * 1024;
// The system's buffer for one guest: a fixed size stops the system from
// growing it for a guest that never reads.
constexpr int kSendBufferBytes = 64 * 1024;
// A socket closed politely gets this long to answer with its own close.
constexpr int kLingerMs = 5000;
// After the system refused to hand over a connection, accepting resumes
// after this pause.
constexpr int kAcceptRetryMs = 200;

// The cast keeps the number, so the peer receives CloseCode's own numeric value.
QWebSocketProtocol::CloseCode QtCode(CloseCode code) {
    return static_cast<QWebSocketProtocol::CloseCode>(code);
}

}  // namespace

QString PeerAddressText(const QWebSocket& socket) {
    return platform::AddressText(socket.peerAddress(), socket.peerPort());
}

GuestSockets::GuestSockets(std::shared_ptr<platform::ConnectionAdmission> admission,
                           platform::KeepAliveSettings keepAlive, WebLimits limits,
                           OriginCheck origins, QObject* parent)
    : QObject(parent),
      admission_(std::move(admission)),
      keepAlive_(keepAlive),
      limits_(limits),
      origins_(std::move(origins)),
      upgrader_(QStringLiteral("vinylo"), QWebSocketServer::NonSecureMode) {
    // The kernel backlog and Qt's queue of accepted but not yet taken connections share one bound
    // from the admission limits.
    server_.setListenBacklogSize(admission_->limits().listenBacklog);
    server_.setMaxPendingConnections(admission_->limits().listenBacklog);
    connect(&server_, &QTcpServer::newConnection, this, &GuestSockets::AcceptPending);
    connect(&server_, &QTcpServer::acceptError, this, [this] {
        emit acceptFailed(server_.errorString());
        // Accepting resumes after kAcceptRetryMs rather than at once, which gives the system a
        // pause after a failed accept.
        QTimer::singleShot(kAcceptRetryMs, this, [this] { server_.resumeAccepting(); });
    });
    connect(&upgrader_, &QWebSocketServer::originAuthenticationRequired, this,
            [this](QWebSocketCorsAuthenticator* authenticator) {
                const bool allowed = origins_.Allows(authenticator->origin());
                authenticator->setAllowed(allowed);
                if (!allowed)
                    emit originRefused(authenticator->origin());
            });
    connect(&upgrader_, &QWebSocketServer::newConnection, this, &GuestSockets::TakeUpgraded);
    // One timer serves every open socket: each tick pings the live ones and drops those that have
    // been silent longer than deadAfterMs.
    pingTimer_.setInterval(limits_.pingIntervalMs);
    connect(&pingTimer_, &QTimer::timeout, this, &GuestSockets::PingOrDrop);
    pingTimer_.start();
}

GuestSockets::~GuestSockets() {
    for (auto it = open_.cbegin(); it != open_.cend(); ++it) {
        // Handlers are cut first so that a disconnect during teardown cannot call back into this
        // object. The close frame is flushed at once because no later event loop turn will linger
        // for these sockets.
        it->socket->disconnect(this);
        it->socket->close(QtCode(CloseCode::GoingAway));
        it->socket->flush();
        admission_->Release(it.key());
    }
    // Handshaking sockets are children of this object and are deleted with it; only their
    // admission slots must be returned.
    for (auto it = handshaking_.cbegin(); it != handshaking_.cend(); ++it) {
        it->socket->disconnect(this);
        if (!it->refused)
            admission_->Release(it.key());
    }
}

bool GuestSockets::Listen(quint16 port) {
    return server_.listen(QHostAddress::AnyIPv4, port);
}

QString GuestSockets::ErrorString() const {
    return server_.errorString();
}

quint16 GuestSockets::Port() const {
    return server_.serverPort();
}

void GuestSockets::AcceptPending() {
    // All queued connections are taken in one pass, since one newConnection may stand for several
    // of them.
    while (QTcpSocket* socket = server_.nextPendingConnection())
        Accept(socket);
}

void GuestSockets::Accept(QTcpSocket* socket) {
    socket->setParent(this);
    const QString address = platform::PeerAddressText(*socket);
    // An address that is already in use or mid-handshake is reset without an answer; both hashes
    // are keyed by address text, so a second entry would overwrite the first.
    if (socket->state() != QAbstractSocket::ConnectedState || admission_->InUse(address) ||
        handshaking_.contains(address)) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    // A refusal is not answered at once: the socket still goes through the handshake so that the
    // page can receive the Refused close code.
    const auto refusal = admission_->Admit(address, socket->peerAddress().isLoopback());
    if (refusal) {
        emit refused(address, *refusal);
        // A page can be told why only once its socket is open; past a few
        // such answers at a time the rest are reset, as a TCP client's.
        if (refusalsInFlight_ >= limits_.maxRefusalsInFlight) {
            socket->abort();
            socket->deleteLater();
            return;
        }
        ++refusalsInFlight_;
        // The count falls when the socket object is destroyed, whichever path ends it: Linger's
        // close, its reset, or the handshake time-out.
        connect(socket, &QObject::destroyed, this, [this] { --refusalsInFlight_; });
    }
    // Until the upgrade only kHandshakeBytes may be buffered; TakeUpgraded sets 0, which Qt treats
    // as unlimited, once the WebSocket owns the socket.
    socket->setReadBufferSize(kHandshakeBytes);
    platform::SetKeepAlive(*socket, keepAlive_);
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, kSendBufferBytes);
    // The refused flag travels with the handshake so that Opened closes the WebSocket straight
    // away instead of putting it in open_.
    handshaking_.insert(address, Handshaking{socket, refusal.has_value()});
    connect(socket, &QTcpSocket::disconnected, this,
            [this, address, socket] { ForgetHandshake(address, socket); });
    // The timer is parented to the socket, so it dies with it; the pointer comparison stops an
    // earlier timer from aborting a later socket at the same address.
    QTimer::singleShot(limits_.handshakeTimeoutMs, socket, [this, address, socket] {
        const auto it = handshaking_.constFind(address);
        if (it != handshaking_.constEnd() && it->socket == socket) {
            socket->abort();
            ForgetHandshake(address, socket);
        }
    });
    // The upgrader reads the handshake and, on success, raises newConnection, which leads to
    // TakeUpgraded.
    upgrader_.handleConnection(socket);
}

void GuestSockets::ForgetHandshake(const QString& address, QTcpSocket* socket) {
    const auto it = handshaking_.find(address);
    // A call for an address now held by another socket does nothing.
    if (it == handshaking_.end() || it->socket != socket)
        return;
    if (!it->refused)
        admission_->Release(address);
    handshaking_.erase(it);
    // Disconnecting before deleteLater keeps the disconnected lambda from running this again for
    // the same socket.
    socket->disconnect(this);
    socket->deleteLater();
}

void GuestSockets::TakeUpgraded() {
    while (QWebSocket* socket = upgrader_.nextPendingConnection()) {
        const QString address = PeerAddressText(*socket);
        const auto it = handshaking_.find(address);
        // A WebSocket whose address has no handshaking entry is reset without an answer.
        if (it == handshaking_.end()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        const Handshaking handshake = *it;
        handshaking_.erase(it);
        // The handshake's disconnect handler is cut so that it can no longer forget or free this
        // socket.
        handshake.socket->disconnect(this);
        // The TCP socket lives inside the WebSocket from now on.
        socket->setParent(this);
        // With the TCP socket reparented under the WebSocket, deleting the WebSocket also deletes
        // it.
        handshake.socket->setParent(socket);
        handshake.socket->setReadBufferSize(0);
        Opened(socket, handshake);
    }
}

void GuestSockets::Opened(QWebSocket* socket, Handshaking handshake) {
    if (handshake.refused) {
        Linger(socket, CloseCode::Refused);
        return;
    }
    const QString address = PeerAddressText(*socket);
    // The same bound covers single frames and messages assembled from fragments, so maxFrameBytes
    // caps what one guest can make the server buffer.
    socket->setMaxAllowedIncomingFrameSize(static_cast<quint64>(limits_.maxFrameBytes));
    socket->setMaxAllowedIncomingMessageSize(static_cast<quint64>(limits_.maxFrameBytes));
    Open& open = open_[address];
    open.socket = socket;
    // heard starts now, so the first ping round measures silence from the moment the socket
    // opened.
    open.heard.start();
    connect(socket, &QWebSocket::textMessageReceived, this, [this, address](const QString& text) {
        // Each handler looks the address up again instead of holding a reference, because the
        // entry may have been removed since.
        const auto it = open_.find(address);
        if (it == open_.end())
            return;
        it->heard.start();
        emit frameArrived(address, text);
    });
    connect(socket, &QWebSocket::binaryMessageReceived, this,
            [this, address](const QByteArray& bytes) {
                const auto it = open_.find(address);
                if (it == open_.end())
                    return;
                it->heard.start();
                emit unreadableFrame(address, bytes.size());
            });
    connect(socket, &QWebSocket::pong, this, [this, address] {
        const auto it = open_.find(address);
        if (it != open_.end())
            it->heard.start();
    });
    connect(socket, &QWebSocket::disconnected, this, [this, address] { Drop(address); });
    // The socket comparison stops this timer from closing a later socket at the same address.
    QTimer::singleShot(limits_.joinTimeoutMs, socket, [this, address, socket] {
        const auto it = open_.constFind(address);
        if (it != open_.constEnd() && it->socket == socket && !it->joined)
            Close(address, CloseCode::NoJoin);
    });
    emit opened(address, platform::IpText(socket->localAddress()));
}

bool GuestSockets::Send(const QString& address, const QString& frame) {
    const auto it = open_.constFind(address);
    if (it == open_.constEnd())
        return false;
    QWebSocket* socket = it->socket;
    // before is what was already waiting, so a frame sent into an empty queue always counts as
    // sent. For example, with maxPendingBytes at 65536, a 100000-byte frame onto an empty queue
    // returns true. Any frame that leaves more than 65536 bytes waiting behind earlier ones drops
    // the guest.
    const qint64 before = socket->bytesToWrite();
    socket->sendTextMessage(frame);
    // Handed to the system now, as a TCP client's message is, not after
    // the handler that sends it to everyone has ended.
    socket->flush();
    const qint64 pending = socket->bytesToWrite();
    if (before == 0 || pending <= limits_.maxPendingBytes)
        return true;
    emit slowGuestDropped(address, pending);
    // Close queues `closed`, so slowGuestDropped is always raised before it.
    Close(address, CloseCode::TooSlow);
    return false;
}

void GuestSockets::Close(const QString& address, CloseCode code) {
    // Forget returns null for an address that is not open, which makes Close a no-op for it.
    if (QWebSocket* socket = Forget(address))
        Linger(socket, code);
}

void GuestSockets::MarkJoined(const QString& address) {
    const auto it = open_.find(address);
    if (it != open_.end())
        it->joined = true;
}

qint64 GuestSockets::PendingBytes(const QString& address) const {
    const auto it = open_.constFind(address);
    return it == open_.constEnd() ? 0 : it->socket->bytesToWrite();
}

void GuestSockets::Drop(const QString& address) {
    if (QWebSocket* socket = Forget(address)) {
        // Drop resets the socket at once, without a close frame.
        socket->abort();
        socket->deleteLater();
    }
}

QWebSocket* GuestSockets::Forget(const QString& address) {
    const auto it = open_.find(address);
    if (it == open_.end())
        return nullptr;
    QWebSocket* socket = it->socket;
    // The entry is erased before the slot is released, so a second call finds nothing and releases
    // nothing.
    open_.erase(it);
    admission_->Release(address);
    socket->disconnect(this);
    // Queued so that `closed` never runs inside the caller, which may be partway through sending
    // to everyone.
    QMetaObject::invokeMethod(
        this, [this, address] { emit closed(address); }, Qt::QueuedConnection);
    return socket;
}

void GuestSockets::PingOrDrop() {
    QStringList silent;
    // Silent addresses are collected first and dropped after the loop, since Drop erases from
    // open_.
    for (auto it = open_.cbegin(); it != open_.cend(); ++it) {
        // For example, with deadAfterMs at 30000, a guest last heard 31 s ago is dropped, while
        // one heard 5 s ago is pinged and its pong restarts heard.
        if (it->heard.elapsed() > limits_.deadAfterMs)
            silent << it.key();
        else
            it->socket->ping();
    }
    for (const QString& address : std::as_const(silent))
        Drop(address);
}

void GuestSockets::Linger(QWebSocket* socket, CloseCode code) {
    // The socket is no longer tracked and deletes itself either when the peer answers the close or
    // after kLingerMs.
    connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(kLingerMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    socket->close(QtCode(code));
}

}  // namespace vinylo::server::web
