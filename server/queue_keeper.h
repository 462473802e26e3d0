#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

#include "server/party_rules.h"
#include "server/queue_state.h"

namespace vinylo::platform {
class LatestFileWriter;
}

namespace vinylo::server {

class ServerRoom;

// Keeps the room's queue in a file, so a restarted server takes up the
// evening where it was: the waiting songs, the song playing and where it
// stood, the songs played last and the party rules in force.
//
// Every change is saved at the end of the event loop's turn that made it
// (changes of one turn fold into one write), and where the song stands every
// few seconds while it plays. Writes are atomic and happen off the GUI thread
// (platform::LatestFileWriter), so a crash or `kill -9` at any moment leaves
// the old file or the new one and loses at most the change in flight. The
// keeper's end writes the last state, the position included.
class QueueKeeper : public QObject {
    Q_OBJECT

public:
    static constexpr int kPositionSaveMs = 5000;
    // A state file larger than this is not read (ours stay far below).
    static constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

    // `configured`: the rules server.ini and the command line give now.
    // `room` outlives the keeper.
    QueueKeeper(ServerRoom& room, QString path, PartyRuleValues configured,
                QObject* parent = nullptr);
    ~QueueKeeper() override;

    struct Restored {
        bool found = false;  // there was a file
        int waiting = 0;     // songs queued again
        QString resumed;     // the title of the song that plays on; empty: none
        qint64 positionMs = 0;
        // A file that could not be read: why, and where it was kept aside
        // (empty when even that failed). The server then starts empty.
        QString problem;
        QString keptAside;
    };
    // Takes up the saved state, once, before Start(). Per rule, the saved rule
    // in force holds unless server.ini or the command line now say something
    // else than when it was saved (then what they say now holds).
    Restored Restore();
    // From now on every change is saved; the first save is now.
    void Start();

    const QString& path() const { return path_; }
    // Waits until the newest state is on the disk.
    void Flush();

    // What would be saved now.
    QueueState Current() const;

signals:
    // A save failed (said once until one succeeds again).
    void saveFailed(const QString& reason);

private:
    void Changed();
    void SaveNow();
    QString KeepAside();

    ServerRoom& room_;
    const QString path_;
    const PartyRuleValues configured_;
    std::unique_ptr<platform::LatestFileWriter> writer_;
    QTimer positionTimer_;
    bool saving_ = false;
    bool due_ = false;
};

// Per rule: `saved` holds while the configuration is what it was when it was
// saved; otherwise `configuredNow`.
PartyRuleValues MergeRules(const PartyRuleValues& configuredNow,
                           const PartyRuleValues& configuredThen, const PartyRuleValues& saved);

}  // namespace vinylo::server
