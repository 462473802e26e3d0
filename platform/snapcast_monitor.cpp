/*
 * Tracks how many snapclients play our FIFO by asking snapserver's JSON-RPC control port on this
 * machine. The socket's connected signal, the refresh_ timer and change notices lead to Ask, which
 * writes one "Server.GetStatus" request. OnReadyRead splits what arrives into lines for OnLine,
 * which handles change notices and the answer to the current request, then counts the clients with
 * CountListeners. Any error, disconnect, late answer or oversized line goes to Fail. Fail aborts
 * the socket from the event loop, sets the count to -1 and leaves the reconnect to refresh_.
 */
#include "platform/snapcast_monitor.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace vinylo::platform {
namespace {

// Two names of one file: the same text, or the same file once links are
// followed (both exist on this machine).
bool SamePath(const QString& a, const QString& b) {
    if (a == b)
        return true;
    // A path that does not exist has an empty canonical path, so two missing files with different
    // names never compare equal through "" == "".
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    return !canonicalA.isEmpty() && canonicalA == QFileInfo(b).canonicalFilePath();
}

// Changes announced in a burst come to one question.
constexpr int kSettleMs = 100;

}  // namespace

SnapcastMonitor::SnapcastMonitor(const Options& options, QObject* parent)
    : QObject(parent), options_(options) {
    refresh_.setSingleShot(true);
    // The same timer both asks again and reconnects after a failure. While the socket is
    // connecting or closing it does nothing; answerLimit_ covers that time.
    connect(&refresh_, &QTimer::timeout, this, [this] {
        if (socket_.state() == QAbstractSocket::ConnectedState)
            Ask();
        else if (socket_.state() == QAbstractSocket::UnconnectedState)
            Connect();
    });
    answerLimit_.setSingleShot(true);
    answerLimit_.setInterval(options_.answerTimeoutMs);
    connect(&answerLimit_, &QTimer::timeout, this, &SnapcastMonitor::Fail);
    // Qt's buffer holds at most this much; each read empties it.
    socket_.setReadBufferSize(64 * 1024);
    connect(&socket_, &QTcpSocket::connected, this, &SnapcastMonitor::Ask);
    connect(&socket_, &QTcpSocket::readyRead, this, &SnapcastMonitor::OnReadyRead);
    // An error is often followed by a disconnect; failing_ makes the second call to Fail do
    // nothing.
    connect(&socket_, &QTcpSocket::errorOccurred, this, [this] { Fail(); });
    connect(&socket_, &QTcpSocket::disconnected, this, [this] { Fail(); });
}

SnapcastMonitor::~SnapcastMonitor() {
    // The socket's last signals (it disconnects as it goes) find nobody.
    socket_.disconnect(this);
}

void SnapcastMonitor::start() {
    if (options_.controlPort != 0)
        Connect();
}

void SnapcastMonitor::Connect() {
    // Nothing half-read or outstanding from an earlier connection carries over.
    partial_.clear();
    asking_ = false;
    // The connect has the answer's time limit too.
    answerLimit_.start();
    socket_.connectToHost(QHostAddress(QHostAddress::LocalHost), options_.controlPort);
}

void SnapcastMonitor::Ask() {
    // Only one request is outstanding at a time; change notices that arrive meanwhile are
    // remembered in changedWhileAsking_.
    if (asking_)
        return;
    asking_ = true;
    // Each request gets a new id, so a late answer to an earlier one fails the id test in OnLine
    // and is ignored.
    ++requestId_;
    const QByteArray request =
        QByteArrayLiteral("{\"id\":") + QByteArray::number(requestId_) +
        QByteArrayLiteral(",\"jsonrpc\":\"2.0\",\"method\":\"Server.GetStatus\"}\r\n");
    socket_.write(request);
    answerLimit_.start();
}

void SnapcastMonitor::OnReadyRead() {
    // Bytes that arrive while the connection is being dropped are read and thrown away, never
    // parsed.
    if (failing_) {
        socket_.readAll();
        return;
    }
    partial_ += socket_.readAll();
    for (;;) {
        const qsizetype end = partial_.indexOf('\n');
        if (end < 0)
            break;
        const QByteArray line = partial_.left(end);
        partial_.remove(0, end + 1);
        OnLine(line);
        // OnLine may have called Fail, which cleared partial_; parsing stops here.
        if (failing_)
            return;
    }
    // The limit also applies to a line still waiting for its newline: with the default 1 MiB,
    // 1048577 bytes without a '\n' fail at once.
    if (partial_.size() > options_.maxLineBytes)
        Fail();
}

void SnapcastMonitor::OnLine(const QByteArray& line) {
    if (line.size() > options_.maxLineBytes) {
        Fail();
        return;
    }
    // Text that is not JSON gives an empty object. Its missing id reads as 0, and requestId_ is at
    // least 1 once a request is sent, so it is ignored.
    const QJsonObject message = QJsonDocument::fromJson(line).object();
    // A notification carries a method but no id.
    if (message.contains(QLatin1String("method")) && !message.contains(QLatin1String("id"))) {
        // A change announced: ask again once the burst is over (and after
        // the answer on its way, which may not have it).
        if (asking_)
            changedWhileAsking_ = true;
        else
            refresh_.start(kSettleMs);
        return;
    }
    if (!asking_ || message.value(QLatin1String("id")).toInt() != requestId_)
        return;
    asking_ = false;
    answerLimit_.stop();
    const QJsonValue result = message.value(QLatin1String("result"));
    // An error reply has no "result" object and drops the connection.
    if (!result.isObject()) {
        Fail();
        return;
    }
    SetListeners(CountListeners(result.toObject(), options_.fifoPath));
    // A change announced during the request may not be in this answer, so it is asked about again
    // soon; otherwise after the usual interval.
    refresh_.start(changedWhileAsking_ ? kSettleMs : options_.refreshMs);
    changedWhileAsking_ = false;
}

void SnapcastMonitor::Fail() {
    if (failing_)
        return;
    failing_ = true;
    answerLimit_.stop();
    refresh_.stop();
    asking_ = changedWhileAsking_ = false;
    partial_.clear();
    // The connection goes from the event loop, never from inside one of the
    // socket's own signals.
    QMetaObject::invokeMethod(
        this,
        [this] {
            {
                // Blocking signals keeps the disconnected and error signals of abort() from
                // calling Fail again.
                const QSignalBlocker quiet(socket_);
                socket_.abort();
            }
            failing_ = false;
            SetListeners(-1);
            // Once refresh_ fires, its handler finds the socket unconnected and connects again.
            refresh_.start(options_.retryMs);
        },
        Qt::QueuedConnection);
}

void SnapcastMonitor::SetListeners(int listeners) {
    if (listeners == listeners_)
        return;
    listeners_ = listeners;
    emit listenersChanged(listeners);
}

int SnapcastMonitor::CountListeners(const QJsonObject& result, const QString& fifoPath) {
    const QJsonObject server = result.value(QLatin1String("server")).toObject();
    QSet<QString> ours;
    // The first pass collects the ids of pipe streams reading our FIFO. The second pass counts
    // connected clients in the groups playing those streams. For example, two such groups with 2
    // and 1 connected clients plus one disconnected client give 3.
    for (const QJsonValue& stream : server.value(QLatin1String("streams")).toArray()) {
        const QJsonObject object = stream.toObject();
        const QJsonObject uri = object.value(QLatin1String("uri")).toObject();
        if (uri.value(QLatin1String("scheme")).toString() == QLatin1String("pipe") &&
            SamePath(uri.value(QLatin1String("path")).toString(), fifoPath)) {
            ours.insert(object.value(QLatin1String("id")).toString());
        }
    }
    int count = 0;
    for (const QJsonValue& group : server.value(QLatin1String("groups")).toArray()) {
        const QJsonObject object = group.toObject();
        if (!ours.contains(object.value(QLatin1String("stream_id")).toString()))
            continue;
        for (const QJsonValue& client : object.value(QLatin1String("clients")).toArray()) {
            if (client.toObject().value(QLatin1String("connected")).toBool())
                ++count;
        }
    }
    return count;
}

}  // namespace vinylo::platform
