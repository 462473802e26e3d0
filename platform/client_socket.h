#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <memory>

class QTcpSocket;

namespace vinylo::protocol::framing {
class FramedReader;
}

namespace vinylo::platform {

class PacedConnection;

// The client's one connection to the server (客户1).
//
// Connecting never blocks: Connect starts it and the outcome comes later from
// the event loop, as connected() or connectFailed(reason), also for an address
// or port that cannot be used. An attempt that gets no answer fails after the
// connect time-out.
//
// Data arrival is one block: whatever is readable at that moment, as the
// protocol reads it. Sends are paced like the server's (see PacedConnection),
// so two quick sends never reach the server as one block. When the server
// stops reading and the queue would pass its bound, Send refuses the message
// (the caller reports a failed send) and the connection stays: the messages
// already queued still go out if the server catches up.
//
// With OfferFraming the socket sends the framing hello (protocol/framing.h)
// as soon as it is connected. A server that answers is framed from then on:
// what arrives is split at zero bytes, one dataArrived per message, and what
// goes out is no longer paced. A server that ignores the hello is spoken to
// as designed, as is every server when the offer is off. The answer itself
// is never reported.
//
// closed() comes once when the server or the network ends a connection,
// always from the event loop.
class ClientSocket : public QObject {
    Q_OBJECT

public:
    // A server on the LAN answers within milliseconds; one that has not
    // answered in 5 s is not there.
    static constexpr std::chrono::milliseconds kConnectTimeout{5000};
    // Minutes of chat at one message per 50 ms.
    static constexpr qint64 kDefaultMaxPendingBytes = 256 * 1024;

    enum class State { Unconnected, Connecting, Connected };
    Q_ENUM(State)

    explicit ClientSocket(QObject* parent = nullptr,
                          qint64 maxPendingBytes = kDefaultMaxPendingBytes);
    ~ClientSocket() override;

    // A server on the LAN never sends one message this large.
    static constexpr qint64 kMaxFramedMessageBytes = 1024 * 1024;

    void setConnectTimeout(std::chrono::milliseconds timeout) { connectTimeout_ = timeout; }
    // Whether the next connection offers framing; off unless set.
    void setOfferFraming(bool offer) { offerFraming_ = offer; }
    // Whether the server answered the offer on this connection.
    bool IsFramed() const { return framing_ == Framing::Framed; }

    // Connects to an IPv4 address in dotted decimal ("192.168.9.25") and a
    // port 1..65535. While connecting or connected a second call fails (by
    // connectFailed) and leaves the first alone; after a failure or a close
    // the socket may connect again.
    void Connect(const QString& address, int port);

    State state() const { return state_; }
    bool IsConnected() const { return state_ == State::Connected; }

    // Queues the bytes as one message. False when not connected, when the
    // queue is full, or for no message at all (empty, or holding a zero
    // byte); nothing is queued then.
    bool Send(const QByteArray& message);
    // Bytes waiting for the server.
    qint64 PendingBytes() const;

signals:
    void connected();
    void connectFailed(const QString& reason);
    void dataArrived(const QByteArray& block);
    void closed();
    // A message is wholly in the system's hands (see PacedConnection).
    void messageHandedOver(qint64 steadyNs);

private:
    void StartConnecting(quint32 ipv4, quint16 port);
    void OnConnected();
    void OnError();
    void Fail(const QString& reason);
    void OnClosed();
    void ReadBlock();
    void TakeFramed(QByteArrayView bytes);
    void DropSocket();

    enum class Framing {
        Designed,
        Offered,  // the hello is out; the answer may come
        Framed,
    };

    const qint64 maxPendingBytes_;
    std::chrono::milliseconds connectTimeout_ = kConnectTimeout;
    State state_ = State::Unconnected;
    bool offerFraming_ = false;
    Framing framing_ = Framing::Designed;
    std::unique_ptr<protocol::framing::FramedReader> reader_;
    uint64_t attempt_ = 0;  // the Connect call whose start is on its way
    QTcpSocket* socket_ = nullptr;
    PacedConnection* paced_ = nullptr;
    QTimer connectTimer_;
};

}  // namespace vinylo::platform
