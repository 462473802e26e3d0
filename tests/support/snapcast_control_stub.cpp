/*
 * Acts as a JSON-RPC control server on localhost. Each accepted socket is kept in peers_ and
 * counted in connections, and Read handles its newline-ended requests. Server.GetStatus requests
 * get the reply chosen by answer, built from status. Listening builds such a status: one pipe
 * stream and its connected clients. Announce, DropConnections and Close act on every kept peer.
 */
#include "tests/support/snapcast_control_stub.h"

#include <QHostAddress>
#include <QJsonDocument>

namespace vinylo::testing {

SnapcastControlStub::SnapcastControlStub(quint16 port) {
    server_.listen(QHostAddress::LocalHost, port);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* peer = server_.nextPendingConnection()) {
            peers_.push_back(peer);
            ++connections;
            connect(peer, &QTcpSocket::readyRead, this, [this, peer] { Read(peer); });
        }
    });
}

// Builds the JSON as text and parses it; clients get the ids "c0", "c1" and so on, so 2 gives two
// entries.
QJsonObject SnapcastControlStub::Listening(const QString& fifo, int clients) {
    QByteArrayList list;
    for (int i = 0; i < clients; ++i)
        list.append(QByteArrayLiteral(R"({"id":"c)") + QByteArray::number(i) +
                    R"(","connected":true})");
    const QByteArray text =
        QByteArrayLiteral(R"({"server":{"groups":[{"stream_id":"Vinylo","clients":[)") +
        list.join(',') + R"(]}],"streams":[{"id":"Vinylo","uri":{"scheme":"pipe","path":")" +
        fifo.toUtf8() + R"("}}]}})";
    return QJsonDocument::fromJson(text).object();
}

void SnapcastControlStub::Announce() {
    for (QTcpSocket* peer : peers_) {
        if (peer)
            peer->write(R"({"jsonrpc":"2.0","method":"Client.OnConnect","params":{}})"
                        "\r\n");
    }
}

void SnapcastControlStub::DropConnections() {
    for (QTcpSocket* peer : peers_) {
        if (peer)
            peer->disconnectFromHost();
    }
}

void SnapcastControlStub::Close() {
    server_.close();
    DropConnections();
}

// Handles each complete line, and a partial line waits for the next readyRead. Only
// Server.GetStatus counts in questions. With Never it goes unanswered, and with Endless the peer
// gets 2 MiB of filler with no newline. Otherwise the reply echoes the request's id around status.
void SnapcastControlStub::Read(QTcpSocket* peer) {
    while (peer->canReadLine()) {
        const QJsonObject request = QJsonDocument::fromJson(peer->readLine()).object();
        if (request.value(QLatin1String("method")).toString() != QLatin1String("Server.GetStatus"))
            continue;
        ++questions;
        if (answer == Answer::Never)
            continue;
        if (answer == Answer::Endless) {
            peer->write(QByteArray(2 * 1024 * 1024, 'x'));
            continue;
        }
        const QByteArray id = QByteArray::number(request.value(QLatin1String("id")).toInt());
        peer->write(QByteArrayLiteral(R"({"id":)") + id + R"(,"jsonrpc":"2.0","result":)" +
                    QJsonDocument(status).toJson(QJsonDocument::Compact) + "}\r\n");
    }
}

}  // namespace vinylo::testing
