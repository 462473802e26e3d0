#include "platform/client_socket.h"

#include <QHostAddress>
#include <QNetworkProxy>
#include <QPointer>
#include <QTcpSocket>
#include <optional>
#include <utility>

#include "platform/paced_connection.h"
#include "protocol/framing.h"

namespace vinylo::platform {
namespace framing = protocol::framing;
namespace {

// Four decimal numbers 0..255 joined by dots, nothing else: the forms
// inet_aton also takes ("127.1", "0x7f.0.0.1") are no address a user typed
// into the IP box.
std::optional<quint32> ParseDottedIpv4(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4) {
        return std::nullopt;
    }
    quint32 address = 0;
    for (const QString& part : parts) {
        if (part.isEmpty() || part.size() > 3) {
            return std::nullopt;
        }
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
                return std::nullopt;
            }
        }
        const uint value = part.toUInt();
        if (value > 255) {
            return std::nullopt;
        }
        address = (address << 8) | value;
    }
    return address;
}

}  // namespace

ClientSocket::ClientSocket(QObject* parent, qint64 maxPendingBytes)
    : QObject(parent), maxPendingBytes_(maxPendingBytes) {
    connectTimer_.setSingleShot(true);
    connect(&connectTimer_, &QTimer::timeout, this, [this] {
        Fail(QStringLiteral("no answer within %1 ms").arg(connectTimeout_.count()));
    });
}

ClientSocket::~ClientSocket() {
    if (socket_ != nullptr) {
        socket_->disconnect(this);
        socket_->abort();
    }
}

void ClientSocket::Connect(const QString& address, int port) {
    const std::optional<quint32> ipv4 = ParseDottedIpv4(address);
    QString problem;
    if (state_ == State::Connected) {
        problem = QStringLiteral("already connected");
    } else if (state_ == State::Connecting) {
        problem = QStringLiteral("already connecting");
    } else if (!ipv4) {
        problem = QStringLiteral("not a dotted IPv4 address: \"%1\"").arg(address);
    } else if (port < 1 || port > 65535) {
        problem = QStringLiteral("port out of range: %1").arg(port);
    }
    if (!problem.isEmpty()) {
        QMetaObject::invokeMethod(
            this, [this, problem] { emit connectFailed(problem); }, Qt::QueuedConnection);
        return;
    }
    state_ = State::Connecting;
    connectTimer_.start(connectTimeout_);
    // Started from the event loop: Qt may report a refusal on loopback from
    // inside connectToHost, and no outcome may come inside this call.
    const uint64_t attempt = ++attempt_;
    QMetaObject::invokeMethod(
        this,
        [this, attempt, host = *ipv4, port = static_cast<quint16>(port)] {
            if (attempt == attempt_ && state_ == State::Connecting) {
                StartConnecting(host, port);
            }
        },
        Qt::QueuedConnection);
}

void ClientSocket::StartConnecting(quint32 ipv4, quint16 port) {
    socket_ = new QTcpSocket(this);
    // A server on the LAN is reached directly, whatever proxy is configured.
    socket_->setProxy(QNetworkProxy::NoProxy);
    connect(socket_, &QTcpSocket::connected, this, &ClientSocket::OnConnected);
    connect(socket_, &QTcpSocket::errorOccurred, this, &ClientSocket::OnError);
    connect(socket_, &QTcpSocket::disconnected, this, &ClientSocket::OnClosed);
    connect(socket_, &QTcpSocket::readyRead, this, &ClientSocket::ReadBlock);
    socket_->connectToHost(QHostAddress(ipv4), port);
}

void ClientSocket::OnConnected() {
    if (state_ != State::Connecting) {
        return;
    }
    connectTimer_.stop();
    state_ = State::Connected;
    paced_ = new PacedConnection(socket_, maxPendingBytes_, socket_);
    connect(paced_, &PacedConnection::handedOver, this, &ClientSocket::messageHandedOver);
    framing_ = Framing::Designed;
    reader_.reset();
    if (offerFraming_) {
        // First on the connection, so a server can tell it from any message.
        paced_->Enqueue(QByteArray::fromStdString(framing::HelloMessage()));
        framing_ = Framing::Offered;
    }
    emit connected();
}

void ClientSocket::OnError() {
    if (state_ == State::Connecting) {
        Fail(socket_->errorString());
    } else if (socket_->state() != QAbstractSocket::ConnectedState) {
        OnClosed();
    }
}

void ClientSocket::Fail(const QString& reason) {
    if (state_ != State::Connecting) {
        return;
    }
    connectTimer_.stop();
    DropSocket();
    state_ = State::Unconnected;
    emit connectFailed(reason);
}

void ClientSocket::OnClosed() {
    if (state_ != State::Connected) {
        return;
    }
    // Whatever came in with the end is still one last block.
    const QPointer<ClientSocket> self(this);
    ReadBlock();
    if (!self) {
        return;
    }
    DropSocket();
    state_ = State::Unconnected;
    emit closed();
}

void ClientSocket::ReadBlock() {
    if (socket_ == nullptr) {
        return;
    }
    const QByteArray block = socket_->readAll();
    if (block.isEmpty()) {
        return;
    }
    switch (framing_) {
        case Framing::Designed:
            emit dataArrived(block);
            return;
        case Framing::Offered: {
            // The answer ends with the first zero byte the server sends; one
            // designed message (its NameAssigned) may come in the same read
            // before it. A zero byte behind anything else is no answer.
            const qsizetype zero = block.indexOf(framing::kEnd);
            const QByteArray answer = QByteArray::fromStdString(framing::AcceptMessage());
            if (zero < 0 || !block.first(zero).endsWith(answer)) {
                emit dataArrived(block);
                return;
            }
            framing_ = Framing::Framed;
            reader_ = std::make_unique<framing::FramedReader>(kMaxFramedMessageBytes);
            // The lone zero tells the server where our framing starts.
            paced_->SwitchToFramed(QByteArray(1, framing::kEnd));
            const QPointer<ClientSocket> self(this);
            if (zero > answer.size()) {
                emit dataArrived(block.first(zero - answer.size()));
                if (!self || socket_ == nullptr)
                    return;
            }
            TakeFramed(QByteArrayView(block).sliced(zero + 1));
            return;
        }
        case Framing::Framed:
            TakeFramed(block);
            return;
    }
}

void ClientSocket::TakeFramed(QByteArrayView bytes) {
    std::vector<framing::FramedReader::Piece> pieces;
    reader_->Feed(std::string_view(bytes.data(), static_cast<size_t>(bytes.size())), pieces);
    const QPointer<ClientSocket> self(this);
    for (const framing::FramedReader::Piece& piece : pieces) {
        // A message too large for us is dropped, as an unreadable block is.
        if (piece.kind != framing::FramedReader::Piece::Kind::Message)
            continue;
        emit dataArrived(QByteArray::fromStdString(piece.bytes));
        if (!self || socket_ == nullptr)
            return;
    }
}

void ClientSocket::DropSocket() {
    if (socket_ == nullptr) {
        return;
    }
    QTcpSocket* socket = std::exchange(socket_, nullptr);
    paced_ = nullptr;  // a child of the socket
    framing_ = Framing::Designed;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

bool ClientSocket::Send(const QByteArray& message) {
    if (state_ != State::Connected) {
        return false;
    }
    if (!framing::CanFrame(
            std::string_view(message.constData(), static_cast<size_t>(message.size())))) {
        return false;
    }
    return paced_->Enqueue(message);
}

qint64 ClientSocket::PendingBytes() const {
    return paced_ != nullptr ? paced_->PendingBytes() : 0;
}

}  // namespace vinylo::platform
