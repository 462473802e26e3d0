#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

namespace vinylo::platform {

// How many snapclients play the sound of our FIFO, asked of snapserver on
// this machine through its JSON-RPC control port (TCP, one JSON text a line):
// "Server.GetStatus" when it connects, again whenever snapserver announces a
// change (a client came, went, changed group...) and every few seconds. The
// socket is asynchronous on the thread that made the monitor, so the GUI never
// waits; an answer is at most 1 MiB and must come within a few seconds, or the
// connection is dropped and tried again later.
class SnapcastMonitor : public QObject {
    Q_OBJECT

public:
    static constexpr quint16 kDefaultControlPort = 1705;

    struct Options {
        QString fifoPath;
        // 0: snapserver is not asked (the count stays unknown).
        quint16 controlPort = kDefaultControlPort;
        int refreshMs = 10000;  // asks again this often
        int retryMs = 2000;     // after a failure, connects again this much later
        int answerTimeoutMs = 5000;
        qsizetype maxLineBytes = 1024 * 1024;
    };

    explicit SnapcastMonitor(const Options& options, QObject* parent = nullptr);
    ~SnapcastMonitor() override;

    // Connects and keeps the count up to date.
    void start();

    const QString& fifoPath() const { return options_.fifoPath; }
    quint16 controlPort() const { return options_.controlPort; }
    // Connected snapclients in the groups that play a stream read from our
    // FIFO; -1 while snapserver cannot be asked.
    int listeners() const { return listeners_; }

    // The count in a "Server.GetStatus" result: clients that are connected,
    // in groups whose stream is a pipe source on `fifoPath`.
    static int CountListeners(const QJsonObject& result, const QString& fifoPath);

signals:
    void listenersChanged(int listeners);

private:
    void Connect();
    void Ask();
    void OnReadyRead();
    void OnLine(const QByteArray& line);
    void Fail();
    void SetListeners(int listeners);

    Options options_;
    QTcpSocket socket_;
    QTimer refresh_;      // the next question, and a retry after a failure
    QTimer answerLimit_;  // the answer to the last question is late
    QByteArray partial_;
    int requestId_ = 0;
    bool asking_ = false;
    bool changedWhileAsking_ = false;
    bool failing_ = false;  // the connection is on its way out
    int listeners_ = -1;
};

}  // namespace vinylo::platform
