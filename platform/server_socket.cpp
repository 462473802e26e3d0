/*
 * Accepts TCP peers on every IPv4 address, knows each by its address text, and wraps each socket
 * in a PacedConnection whose framed writes share this object's WriteBatch. Incoming bytes go
 * through ReadBlock, which runs the framing handshake and then either emits one dataArrived per
 * block or cuts a framed stream into messages with a FramedReader. Drop is where every peer
 * leaves: it releases its admission, closes the socket at once or after a linger, and queues
 * clientLeft. A timer drops peers silent too long, and a failed accept is retried after a pause.
 */
#include "platform/server_socket.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QHostAddress>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

#include "platform/paced_connection.h"
#include "platform/privileged_port.h"
#include "protocol/framing.h"

namespace vinylo::platform {
namespace framing = protocol::framing;
namespace {

// A peer closed politely gets this long to take what is already written.
constexpr int kLingerMs = 5000;
// After the system refused to hand over a connection, accepting resumes
// after this pause (a busy retry would spin on the same error).
constexpr int kAcceptRetryMs = 200;

}  // namespace

QString PeerAddressText(const QTcpSocket& socket) {
    return AddressText(socket.peerAddress(), socket.peerPort());
}

// Without a shared admission one is built from the same limits; the silence watch runs only when
// its interval is positive.
ServerSocket::ServerSocket(QObject* parent, ConnectionLimits limits,
                           std::shared_ptr<ConnectionAdmission> admission)
    : RoomConnections(parent),
      limits_(limits),
      admission_(admission ? std::move(admission) : std::make_shared<ConnectionAdmission>(limits)) {
    // The same backlog bounds both the system's queue and Qt's queue of accepted sockets.
    server_.setListenBacklogSize(limits_.listenBacklog);
    server_.setMaxPendingConnections(limits_.listenBacklog);
    connect(&server_, &QTcpServer::newConnection, this, &ServerSocket::AcceptPending);
    connect(&server_, &QTcpServer::acceptError, this, &ServerSocket::OnAcceptError);
    if (limits_.keepAlive.watchIntervalMs > 0) {
        connect(&watch_, &QTimer::timeout, this, &ServerSocket::WatchPeers);
        watch_.start(limits_.keepAlive.watchIntervalMs);
    }
}

// The sockets are this object's children; cutting their signals first keeps their teardown from
// running Drop or ReadBlock on an object being destroyed.
ServerSocket::~ServerSocket() {
    for (const Peer& peer : std::as_const(peers_)) {
        peer.socket->disconnect(this);
    }
}

// Falls back to the helper only for port 800 and only when the plain bind was refused for access;
// any other failure returns false with Qt's error alone.
bool ServerSocket::Listen(quint16 port) {
    helperError_.clear();
    if (server_.listen(QHostAddress::AnyIPv4, port))
        return true;
    // An ordinary user may not bind port 800 itself: the helper that may
    // binds it and hands it over.
    if (port != PrivilegedPort::kPort ||
        server_.serverError() != QAbstractSocket::SocketAccessError)
        return false;
    const int fd = PrivilegedPort::Open(PrivilegedPort::FindHelper(), &helperError_);
    if (fd < 0)
        return false;
    // The helper hands the socket over bound but not listening, so listen() runs here with the
    // same backlog before Qt adopts it; on failure Qt did not take the descriptor, so it is closed
    // here.
    if (::listen(fd, limits_.listenBacklog) != 0 || !server_.setSocketDescriptor(fd)) {
        helperError_ = QStringLiteral("the socket from %1 does not listen")
                           .arg(QLatin1String(PrivilegedPort::kHelperName));
        ::close(fd);
        return false;
    }
    return true;
}

QString ServerSocket::ErrorString() const {
    if (!helperError_.isEmpty())
        return server_.errorString() + QStringLiteral("; ") + helperError_;
    return server_.errorString();
}

quint16 ServerSocket::Port() const {
    return server_.serverPort();
}

bool ServerSocket::Send(const QString& address, const QByteArray& bytes, SendLane lane) {
    return SendIfHeld(address, bytes, lane).value_or(false);
}

// nullopt only for an unknown address; false for a message framing cannot carry, or for a peer
// over its byte bound, which is then reported with its pending bytes and dropped at once.
std::optional<bool> ServerSocket::SendIfHeld(const QString& address, const QByteArray& bytes,
                                             SendLane lane) {
    const auto it = peers_.constFind(address);
    if (it == peers_.constEnd()) {
        return std::nullopt;
    }
    // No message is empty, and a zero byte would end it early.
    if (!framing::CanFrame(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()))))
        return false;
    if (it->paced->Enqueue(bytes, lane)) {
        return true;
    }
    // Read before Drop, which discards the queue.
    const qint64 pending = it->paced->PendingBytes();
    emit slowPeerDropped(address, pending);
    Drop(address, Close::AtOnce);
    return false;
}

void ServerSocket::Disconnect(const QString& address, CloseReason) {
    Drop(address, Close::Gracefully);
}

bool ServerSocket::IsConnected(const QString& address) const {
    return peers_.contains(address);
}

int ServerSocket::ConnectionCount() const {
    return static_cast<int>(peers_.size());
}

qint64 ServerSocket::PendingBytes(const QString& address) const {
    const auto it = peers_.constFind(address);
    return it == peers_.constEnd() ? 0 : it->paced->PendingBytes();
}

int ServerSocket::PendingMessages(const QString& address) const {
    const auto it = peers_.constFind(address);
    return it == peers_.constEnd() ? 0 : it->paced->PendingMessages();
}

void ServerSocket::AcceptPending() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        Accept(socket);
    }
}

// Sockets already no longer connected, or whose address text is still in use, are aborted without
// a signal; only an admission refusal is reported.
void ServerSocket::Accept(QTcpSocket* socket) {
    socket->setParent(this);
    const QString address = PeerAddressText(*socket);
    if (socket->state() != QAbstractSocket::ConnectedState || admission_->InUse(address)) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    if (const auto refusal = admission_->Admit(address, socket->peerAddress().isLoopback())) {
        // Closed at once: the peer sees its connection reset, nothing lingers.
        socket->abort();
        socket->deleteLater();
        emit connectionRefused(address, *refusal);
        return;
    }
    // One byte more than a block may hold: a larger block shows itself, and
    // the rest of it waits in the system instead of in our memory.
    socket->setReadBufferSize(limits_.maxBlockBytes + 1);
    SetKeepAlive(*socket, limits_.keepAlive);
    auto* paced = new PacedConnection(socket, limits_.maxPendingBytes, socket, &batch_);
    connect(paced, &PacedConnection::handedOver, this,
            [this, address](qint64 steadyNs) { emit messageHandedOver(address, steadyNs); });
    // reader stays null until the peer greets with the framing hello.
    peers_.insert(address, Peer{.socket = socket, .paced = paced, .reader = nullptr});
    connect(socket, &QTcpSocket::readyRead, this, [this, address] { ReadBlock(address); });
    connect(socket, &QTcpSocket::disconnected, this,
            [this, address] { Drop(address, Close::AtOnce); });
    // Only errors that leave the socket no longer connected end the peer.
    connect(socket, &QTcpSocket::errorOccurred, this, [this, address, socket] {
        if (socket->state() != QAbstractSocket::ConnectedState) {
            Drop(address, Close::AtOnce);
        }
    });
    emit clientEntered(address, {});
}

void ServerSocket::OnAcceptError() {
    emit acceptFailed(server_.errorString());
    // QTcpServer stops accepting on such an error; try again shortly.
    QTimer::singleShot(kAcceptRetryMs, this, [this] { server_.resumeAccepting(); });
}

// Dead peers are collected first because Drop erases from peers_, which the loop is walking.
void ServerSocket::WatchPeers() {
    QList<std::pair<QString, qint64>> dead;
    for (auto it = peers_.cbegin(); it != peers_.cend(); ++it) {
        const auto silent = PeerSilenceMs(*it->socket);
        if (silent && *silent >= limits_.keepAlive.deadAfterMs)
            dead.append({it.key(), *silent});
    }
    for (const auto& [address, silent] : dead) {
        emit deadPeerDropped(address, silent);
        Drop(address, Close::AtOnce);
    }
}

// readAll empties Qt's buffer; the scope guard flushes the batch on every return path, so all the
// room writes in answer leaves in one send.
void ServerSocket::ReadBlock(const QString& address) {
    const auto it = peers_.find(address);
    if (it == peers_.end()) {
        return;
    }
    const QByteArray block = it->socket->readAll();
    if (block.isEmpty())
        return;
    // Whatever the room sends because of this block leaves at once after it.
    const auto flush = qScopeGuard([this] { batch_.Flush(); });
    Peer& peer = *it;
    // heardFrom turns true on the first non-empty block; only that block can be the hello.
    const bool first = !std::exchange(peer.heardFrom, true);
    switch (peer.framing) {
        case Framing::Designed:
            if (first && framing::IsHello(std::string_view(block.constData(),
                                                           static_cast<size_t>(block.size())))) {
                // Answered: our output is framed from here on, but the peer still writes designed
                // messages until its lone zero byte.
                peer.framing = Framing::Answered;
                peer.reader = std::make_shared<framing::FramedReader>(
                    static_cast<size_t>(limits_.maxBlockBytes));
                QByteArray answer = QByteArray::fromStdString(framing::AcceptMessage());
                answer.append(framing::kEnd);
                peer.paced->SwitchToFramed(answer);
                return;
            }
            TakeBlock(address, block);
            return;
        case Framing::Answered: {
            // Until its lone zero byte the peer still writes designed
            // messages, paced; a block may end with one of them before it.
            const qsizetype zero = block.indexOf(framing::kEnd);
            if (zero < 0) {
                TakeBlock(address, block);
                return;
            }
            peer.framing = Framing::Framed;
            // A shared copy keeps the reader alive when a dataArrived handler drops the peer and
            // erases its Peer entry.
            const std::shared_ptr<framing::FramedReader> reader = peer.reader;
            if (zero > 0) {
                // Example: block "abc\0def\0" gives "abc" as a designed message, then "def\0" to
                // the framed reader.
                TakeBlock(address, block.first(zero));
                if (!peers_.contains(address))
                    return;
            }
            TakeFramed(address, *reader, QByteArrayView(block).sliced(zero + 1));
            return;
        }
        case Framing::Framed:
            TakeFramed(address, *peer.reader, block);
            return;
    }
}

// An oversized block is reported and never delivered.
void ServerSocket::TakeBlock(const QString& address, const QByteArray& block) {
    if (block.size() > limits_.maxBlockBytes) {
        emit blockRefused(address, block.size());
        return;
    }
    emit dataArrived(address, block);
}

void ServerSocket::TakeFramed(const QString& address, framing::FramedReader& reader,
                              QByteArrayView bytes) {
    std::vector<framing::FramedReader::Piece> pieces;
    reader.Feed(std::string_view(bytes.data(), static_cast<size_t>(bytes.size())), pieces);
    // A message may end this peer (flood control closes it): the rest is
    // then nobody's.
    for (framing::FramedReader::Piece& piece : pieces) {
        if (!peers_.contains(address))
            return;
        if (piece.kind == framing::FramedReader::Piece::Kind::TooLarge)
            emit blockRefused(address, static_cast<qint64>(piece.size));
        else
            emit dataArrived(address, QByteArray::fromStdString(piece.bytes));
    }
}

// Order matters: the queue is discarded and the entry erased and released before the socket's
// signals are cut, so the socket's own disconnected cannot reach Drop again. A graceful close
// gives the peer up to kLingerMs to read what was written, then aborts; clientLeft is queued so it
// never fires inside a caller.
void ServerSocket::Drop(const QString& address, Close how) {
    const auto it = peers_.find(address);
    if (it == peers_.end()) {
        return;
    }
    QTcpSocket* socket = it->socket;
    it->paced->Discard();
    peers_.erase(it);
    admission_->Release(address);
    socket->disconnect(this);
    if (how == Close::Gracefully && socket->state() == QAbstractSocket::ConnectedState) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kLingerMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        socket->disconnectFromHost();
    } else {
        socket->abort();
        socket->deleteLater();
    }
    QMetaObject::invokeMethod(
        this, [this, address] { emit clientLeft(address); }, Qt::QueuedConnection);
}

}  // namespace vinylo::platform
