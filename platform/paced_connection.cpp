#include "platform/paced_connection.h"

#include <sys/socket.h>

#include <QTcpSocket>
#include <cerrno>
#include <chrono>
#include <utility>

#include "platform/write_batch.h"

namespace vinylo::platform {
namespace {

// The system's buffer for one peer. Paced messages are small; a fixed size
// also stops the system from growing it for a peer that never reads.
constexpr int kSendBufferBytes = 64 * 1024;
// What a framed connection keeps allocated between turns: a few lines.
constexpr qsizetype kKeptFramedBytes = 4096;

qint64 SteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

PacedConnection::PacedConnection(QTcpSocket* socket, qint64 maxPendingBytes, QObject* parent,
                                 WriteBatch* batch)
    : QObject(parent), socket_(socket), maxPendingBytes_(maxPendingBytes), batch_(batch) {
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
    // A framed peer is written to by every broadcast: it is counted without
    // a look into the socket unless Qt holds some of its bytes.
    const qint64 pending = framed_ ? FramedPending() : PendingBytes();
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
    return queuedBytes_ + framedOut_.size() + socket_->bytesToWrite();
}

int PacedConnection::PendingMessages() const {
    return static_cast<int>(inTurn_.size() + presence_.size()) +
           (socket_->bytesToWrite() > 0 || !framedOut_.isEmpty() ? 1 : 0);
}

void PacedConnection::Discard() {
    inTurn_.clear();
    presence_.clear();
    queuedBytes_ = 0;
    framedOut_.clear();
    gapTimer_.stop();
}

void PacedConnection::SwitchToFramed(const QByteArray& lead) {
    if (framed_)
        return;
    framed_ = true;
    // The tail of a designed message may still be in Qt's buffer.
    qtHolds_ = true;
    gapTimer_.stop();
    framedOut_.append(lead);
    ScheduleFlush();
    for (std::deque<QByteArray>* lane : {&inTurn_, &presence_}) {
        for (const QByteArray& message : *lane)
            WriteFramed(message);
        lane->clear();
    }
    queuedBytes_ = 0;
}

void PacedConnection::WriteFramed(const QByteArray& message) {
    framedOut_.append(message);
    framedOut_.append('\0');
    ScheduleFlush();
}

void PacedConnection::ScheduleFlush() {
    if (std::exchange(flushDue_, true))
        return;
    if (batch_ != nullptr)
        batch_->Add(this);
    else
        QMetaObject::invokeMethod(this, &PacedConnection::FlushFramed, Qt::QueuedConnection);
}

void PacedConnection::ForgetFramed() {
    // The room is kept for the next turn's messages; a greeting's worth is
    // given back.
    if (framedOut_.capacity() > kKeptFramedBytes)
        framedOut_ = QByteArray();
    else
        framedOut_.resize(0);
}

qint64 PacedConnection::FramedPending() {
    qint64 held = 0;
    if (qtHolds_) {
        held = socket_->bytesToWrite();
        qtHolds_ = held > 0;
    }
    return framedOut_.size() + held;
}

void PacedConnection::FlushFramed() {
    flushDue_ = false;
    if (framedOut_.isEmpty() || socket_->state() != QAbstractSocket::ConnectedState)
        return;
    // Qt's own buffer would cost a write notifier's round through the event
    // loop per connection; while it holds nothing of ours, the bytes go
    // straight to the system, which takes them all unless the peer lags.
    if (FramedPending() == framedOut_.size()) {
        const ssize_t sent =
            ::send(static_cast<int>(socket_->socketDescriptor()), framedOut_.constData(),
                   static_cast<size_t>(framedOut_.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            // The connection is broken; Qt reports it from the event loop.
            framedOut_.clear();
            return;
        }
        if (sent == framedOut_.size()) {
            ForgetFramed();
            return;
        }
        if (sent > 0)
            framedOut_.remove(0, sent);
    }
    socket_->write(framedOut_);
    ForgetFramed();
    qtHolds_ = true;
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
