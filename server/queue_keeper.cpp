/*
 * Saves the room's queue, song playing, position and rules to a file, and takes them up again at
 * start. Restore decodes the file once, keeps a file it cannot read aside, refills the song model
 * and played list, merges the rules and resumes the song. Start then connects every signal that
 * changes what would be saved to Changed, which folds all changes of one event-loop turn into one
 * queued SaveNow. SaveNow hands the encoded Current() to the LatestFileWriter. A timer adds a save
 * every kPositionSaveMs while a song plays, and the destructor writes and flushes once more.
 */
#include "server/queue_keeper.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include "platform/atomic_file.h"
#include "platform/gbk_text.h"
#include "platform/player.h"
#include "server/server_room.h"
#include "server/song_queue.h"
#include "server/song_queue_model.h"

namespace vinylo::server {

// Example: server.ini said no-repeat 20 when the file was saved and the host had set 5 in the
// panel. If server.ini still says 20, 5 holds; if it now says 30, 30 holds. The values compare
// exactly, including the double share.
PartyRuleValues MergeRules(const PartyRuleValues& configuredNow,
                           const PartyRuleValues& configuredThen, const PartyRuleValues& saved) {
    PartyRuleValues merged = configuredNow;
    if (configuredNow.voteSkip == configuredThen.voteSkip)
        merged.voteSkip = saved.voteSkip;
    if (configuredNow.fairQueue == configuredThen.fairQueue)
        merged.fairQueue = saved.fairQueue;
    if (configuredNow.noRepeat == configuredThen.noRepeat)
        merged.noRepeat = saved.noRepeat;
    return merged;
}

QueueKeeper::QueueKeeper(ServerRoom& room, QString path, PartyRuleValues configured,
                         QObject* parent)
    : QObject(parent), room_(room), path_(std::move(path)), configured_(configured) {
    positionTimer_.setInterval(kPositionSaveMs);
    // Saves the position only while the player is busy and a song is current. Going through
    // Changed folds it into any other save of the same turn.
    connect(&positionTimer_, &QTimer::timeout, this, [this] {
        const platform::Player* player = room_.player();
        if (player && player->isBusy() && room_.queue().currentSong())
            Changed();
    });
}

QueueKeeper::~QueueKeeper() {
    // The writer exists only once Start has run. SaveNow then Flush writes the latest state, with
    // the position at this moment, and waits until it is on the disk.
    if (saving_) {
        SaveNow();
        writer_->Flush();
    }
}

QueueKeeper::Restored QueueKeeper::Restore() {
    Restored restored;
    const QFileInfo info(path_);
    if (!info.exists())
        return restored;
    restored.found = true;
    QFile file(path_);
    DecodedQueueState decoded;
    // Anything at the path that is not a regular file, or that is over kMaxFileBytes, is not read
    // and counts as unreadable, so it is kept aside like a bad file.
    if (!info.isFile() || info.size() > kMaxFileBytes) {
        decoded.problem = QStringLiteral("not a file of a queue");
    } else if (!file.open(QIODevice::ReadOnly)) {
        decoded.problem = file.errorString();
    } else {
        decoded = DecodeQueueState(file.readAll().toStdString(), room_.limits());
    }
    // Any failed decode keeps the file aside and returns before anything in the room is touched,
    // so the server starts empty.
    if (!decoded.state) {
        restored.problem = decoded.problem;
        restored.keptAside = KeepAside();
        return restored;
    }

    const QueueState& state = *decoded.state;
    SongQueue& queue = room_.queue();
    SongQueueModel& songs = room_.songs();
    // The model is emptied first, so the restored songs replace what the room held instead of
    // joining it.
    songs.Clear();
    for (const QueuedSong& song : state.waiting)
        songs.Append(song);
    queue.played().Restore(state.played);
    const PartyRuleValues rules = MergeRules(configured_, state.configured, state.rules);
    room_.rules().Set(rules);
    // A fair queue saved in turn stays as it was; one that was not gets in turn now.
    if (rules.fairQueue && !state.rules.fairQueue)
        queue.PutInFairOrder();
    restored.waiting = songs.SongCount();
    if (state.playing) {
        // The song resumes at its saved position, and Restored reports its title converted from
        // GBK.
        queue.ResumeSong(*state.playing, state.positionMs);
        restored.resumed = platform::FromGbk(state.playing->title);
        restored.positionMs = state.positionMs;
    }
    return restored;
}

// The unreadable file goes aside under a name of its own, so nothing of it is
// lost and the next save does not write over it.
QString QueueKeeper::KeepAside() {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = path_ + QStringLiteral(".unreadable-") + stamp;
    // The first free name is taken among .unreadable-STAMP, .unreadable-STAMP-2, -3 and so on,
    // which separates two failures within the same second.
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = path_ + QStringLiteral(".unreadable-%1-%2").arg(stamp).arg(n);
    // An empty result tells the caller, through Restored::keptAside, that the rename failed.
    return QFile::rename(path_, aside) ? aside : QString();
}

void QueueKeeper::Start() {
    // A second Start does nothing, so no signal is ever connected twice.
    if (saving_)
        return;
    saving_ = true;
    // SaveNow dereferences writer_; it is reached only through Start and the signals connected
    // here, so the writer exists first.
    writer_ = std::make_unique<platform::LatestFileWriter>(path_);
    connect(writer_.get(), &platform::LatestFileWriter::failed, this, &QueueKeeper::saveFailed);

    SongQueueModel& songs = room_.songs();
    connect(&songs, &SongQueueModel::rowsInserted, this, &QueueKeeper::Changed);
    connect(&songs, &SongQueueModel::rowsRemoved, this, &QueueKeeper::Changed);
    connect(&songs, &SongQueueModel::rowsMoved, this, &QueueKeeper::Changed);
    connect(&songs, &SongQueueModel::modelReset, this, &QueueKeeper::Changed);
    // dataChanged covers a song edited in place, and rowsMoved a reordering such as the fair
    // order.
    connect(&songs, &SongQueueModel::dataChanged, this, &QueueKeeper::Changed);
    connect(&room_.queue(), &SongQueue::songStarted, this, &QueueKeeper::Changed);
    connect(&room_.queue(), &SongQueue::playedChanged, this, &QueueKeeper::Changed);
    connect(&room_.rules(), &PartyRules::changed, this, &QueueKeeper::Changed);
    if (platform::Player* player = room_.player())
        connect(player, &platform::Player::stateChanged, this, &QueueKeeper::Changed);
    // Where the song stands moves all the time: saved now and then.
    positionTimer_.start();
    // The first save happens at once, so the file matches the restored or empty queue from the
    // start.
    SaveNow();
}

void QueueKeeper::Flush() {
    if (writer_)
        writer_->Flush();
}

QueueState QueueKeeper::Current() const {
    QueueState state;
    state.rules = room_.rules().values();
    state.configured = configured_;
    const SongQueue& queue = room_.queue();
    const platform::Player* player = room_.player();
    // A song counts as playing only while the player is not idle; otherwise neither the song nor a
    // position is saved.
    if (const QueuedSong* song = queue.currentSong();
        song && player && player->state() != platform::Player::State::Idle) {
        state.playing = *song;
        state.positionMs = player->positionMs();
    }
    const SongQueueModel& songs = room_.songs();
    state.waiting.reserve(static_cast<size_t>(songs.SongCount()));
    for (int row = 0; row < songs.SongCount(); ++row)
        state.waiting.push_back(songs.SongAt(row));
    state.played = queue.played().Played();
    return state;
}

void QueueKeeper::Changed() {
    // std::exchange sets due_ and returns its old value. Only the first change of a turn queues a
    // save, and later changes find due_ already true. due_ is cleared before saving, so a change
    // made after that queues another save.
    if (std::exchange(due_, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            due_ = false;
            SaveNow();
        },
        Qt::QueuedConnection);
}

void QueueKeeper::SaveNow() {
    writer_->Write(EncodeQueueState(Current()));
}

}  // namespace vinylo::server
