#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <deque>

#include "platform/send_lane.h"

class QTcpSocket;

namespace vinylo::platform {

class WriteBatch;

// One peer's outgoing side. The protocol has no framing, so a receiver reads
// whatever is pending as one message; messages are kept apart by time alone:
// each one is written only when at least kMinimumGap has passed since the
// previous write and the previous one has left our buffers. Messages wait in
// a queue meanwhile, in the order they were sent, except that one InTurn goes
// before the presence notices still waiting (see SendLane). The queue is bounded in
// bytes (our queue plus what the socket still holds): a peer that stops
// reading must not make the program grow without limit.
//
// A peer that agreed to framing (protocol/framing.h) is paced no more: after
// SwitchToFramed every message is ended by a zero byte and nothing waits for
// a gap. What is written in one turn of the event loop leaves in one send at
// its end (see WriteBatch). The bound still holds.
class PacedConnection : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kMinimumGapNs = 50'000'000;

    // `socket` must be connected; this object does not own it. It sets the
    // socket up for pacing: no Nagle delay, a fixed system send buffer.
    // `batch`: where framed writes wait for the end of the turn, shared by
    // the connections of one door; null: this connection posts its own.
    PacedConnection(QTcpSocket* socket, qint64 maxPendingBytes, QObject* parent = nullptr,
                    WriteBatch* batch = nullptr);

    // Queues one message. False when it does not fit under the bound: the
    // caller gives up on this peer. A message always fits when nothing is
    // pending, so one large message still reaches a peer that keeps up.
    bool Enqueue(const QByteArray& message, SendLane lane = SendLane::InTurn);

    // Bytes queued here plus bytes the socket has not handed to the system.
    qint64 PendingBytes() const;
    // Messages queued here, plus one while the socket still holds part of one.
    int PendingMessages() const;

    // Forgets everything not yet written.
    void Discard();

    // From now on every message goes out at once, ended by a zero byte. `lead`
    // is written first, ahead of whatever is still queued (the answer that
    // tells the peer, or the client's lone zero byte); the queued messages
    // follow it in the same write, in the order they would have gone.
    void SwitchToFramed(const QByteArray& lead);
    bool IsFramed() const { return framed_; }

    // Hands the framed bytes of this turn to the system: straight to the
    // socket while Qt holds none of ours, the rest through Qt's buffer,
    // which sends it as the peer reads.
    void FlushFramed();

signals:
    // A message is wholly in the system's hands now (steady clock, ns): the
    // moments the gap is kept between, as the sender can know them.
    void handedOver(qint64 steadyNs);

private:
    void WriteNext();
    void OnBytesWritten();
    void WriteFramed(const QByteArray& message);
    void ScheduleFlush();
    void ForgetFramed();
    // Framed bytes not yet in the system's hands.
    qint64 FramedPending();

    QTcpSocket* socket_;
    qint64 maxPendingBytes_;
    std::deque<QByteArray> inTurn_;
    std::deque<QByteArray> presence_;
    qint64 queuedBytes_ = 0;
    WriteBatch* batch_;
    bool framed_ = false;
    QByteArray framedOut_;  // framed bytes of this turn
    bool flushDue_ = false;
    bool qtHolds_ = false;  // Qt's buffer may hold framed bytes the system did not take
    bool writing_ = false;
    bool tailPending_ = false;  // the system took only part of the last message
    QElapsedTimer sinceLastWrite_;
    QTimer gapTimer_;
};

}  // namespace vinylo::platform
