#pragma once

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <vector>

namespace vinylo::testing {

// A stand-in for snapserver's JSON-RPC control port on 127.0.0.1: one JSON
// text a line, as snapserver 0.26 speaks it. "Server.GetStatus" is answered
// with `status`, or not at all, or with a line that never ends.
class SnapcastControlStub : public QObject {
public:
    enum class Answer { Status, Never, Endless };

    // 0: any free port.
    explicit SnapcastControlStub(quint16 port = 0);

    bool isListening() const { return server_.isListening(); }
    quint16 port() const { return server_.serverPort(); }

    // A status in which `clients` connected snapclients play the stream of
    // a pipe source on `fifo`.
    static QJsonObject Listening(const QString& fifo, int clients);

    // A change, as snapserver tells every control connection about one.
    void Announce();
    void DropConnections();
    // No more connections either: snapserver is gone.
    void Close();

    QJsonObject status;
    Answer answer = Answer::Status;
    int connections = 0;
    int questions = 0;

private:
    void Read(QTcpSocket* peer);

    QTcpServer server_;
    std::vector<QPointer<QTcpSocket>> peers_;
};

}  // namespace vinylo::testing
