#include "platform/paced_connection.h"

#include <QTcpSocket>
#include <chrono>

namespace vinylo::platform {
namespace {

// The system's buffer for one peer. Paced messages are small; a fixed size
// also stops the system from growing it for a peer that never reads.
constexpr int kSendBufferBytes = 64 * 1024;

qint64 SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

PacedConnection::PacedConnection(QTcpSocket* socket, qint64 maxPendingBytes, QObject* parent)
    : QObject(parent), socket_(socket), maxPendingBytes_(maxPendingBytes) {
    // Without this a small message waits for the peer's acknowledgement of
    // the previous one and can then leave together with the next.
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket_->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, kSendBufferBytes);
    gapTimer_.setSingleShot(true);
    gapTimer_.setTimerType(Qt::PreciseTimer);
    connect(&gapTimer_, &QTimer::timeout, this, &PacedConnection::WriteNext);
    // A write that the system could not take at once is finished later; the
    // next message waits for it so the two never reach the peer together.
    connect(socket_, &QTcpSocket::bytesWritten, this, &PacedConnection::OnBytesWritten);
}

bool PacedConnection::Enqueue(const QByteArray& message, SendLane lane) {
    const qint64 pending = PendingBytes();
    if (pending > 0 && pending + message.size() > maxPendingBytes_) {
        return false;
    }
    if (framed_) {
        WriteFramed(message);
        return true;
    }
    (lane == SendLane::Presence ? presence_ : inTurn_).push_back(message);
    queuedBytes_ += message.size();
    if (!gapTimer_.isActive()) {
        WriteNext();
    }
    return true;
}

qint64 PacedConnection::PendingBytes() const {
    return queuedBytes_ + socket_->bytesToWrite();
}

int PacedConnection::PendingMessages() const {
    return static_cast<int>(inTurn_.size() + presence_.size()) +
           (socket_->bytesToWrite() > 0 ? 1 : 0);
}

void PacedConnection::Discard() {
    inTurn_.clear();
    presence_.clear();
    queuedBytes_ = 0;
    gapTimer_.stop();
}

void PacedConnection::SwitchToFramed(const QByteArray& lead) {
    if (framed_)
        return;
    framed_ = true;
    gapTimer_.stop();
    QByteArray all = lead;
    for (std::deque<QByteArray>* lane : {&inTurn_, &presence_}) {
        for (const QByteArray& message : *lane) {
            all.append(message);
            all.append('\0');
        }
        lane->clear();
    }
    queuedBytes_ = 0;
    writing_ = true;
    socket_->write(all);
    socket_->flush();
    writing_ = false;
}

void PacedConnection::WriteFramed(const QByteArray& message) {
    writing_ = true;
    socket_->write(message);
    socket_->write("\0", 1);
    socket_->flush();
    writing_ = false;
}

void PacedConnection::OnBytesWritten() {
    if (framed_)
        return;
    // When the system took the rest of a large message only now, the gap to
    // the next one counts from here: the peer may be reading that tail now.
    if (!writing_ && socket_->bytesToWrite() == 0 && sinceLastWrite_.isValid()) {
        sinceLastWrite_.start();
        if (tailPending_) {
            tailPending_ = false;
            emit handedOver(SteadyNs());
        }
    }
    WriteNext();
}

void PacedConnection::WriteNext() {
    if (writing_ || (inTurn_.empty() && presence_.empty()) || gapTimer_.isActive() ||
        socket_->bytesToWrite() > 0) {
        return;
    }
    if (sinceLastWrite_.isValid()) {
        const qint64 remainingNs = kMinimumGapNs - sinceLastWrite_.nsecsElapsed();
        if (remainingNs > 0) {
            gapTimer_.start(static_cast<int>((remainingNs + 999'999) / 1'000'000));
            return;
        }
    }
    std::deque<QByteArray>& lane = inTurn_.empty() ? presence_ : inTurn_;
    const QByteArray message = std::move(lane.front());
    lane.pop_front();
    queuedBytes_ -= message.size();
    // Hand the bytes to the system now, so the gap is measured between the
    // moments the peer can see them, not between two calls into our buffer.
    // The socket may report progress from inside flush(); that must not
    // start the next message.
    writing_ = true;
    socket_->write(message);
    socket_->flush();
    writing_ = false;
    sinceLastWrite_.start();
    tailPending_ = socket_->bytesToWrite() > 0;
    if (!tailPending_)
        emit handedOver(SteadyNs());
    if (!inTurn_.empty() || !presence_.empty()) {
        gapTimer_.start(static_cast<int>(kMinimumGapNs / 1'000'000));
    }
}

}  // namespace vinylo::platform
