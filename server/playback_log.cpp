/*
 * Turns room events into log lines through the `line_` callback. A song starting gives the queue's
 * now-playing line, and any insertion, removal or reset of the song model gives a summary of the
 * queue. A change of the player's state gives the state's name and, unless idle, the player's URL.
 */
#include "server/playback_log.h"

#include <QMetaEnum>

#include "platform/gbk_text.h"
#include "server/server_room.h"
#include "server/song_queue_model.h"

namespace vinylo::server {

PlaybackLog::PlaybackLog(const ServerRoom& room, Line line, QObject* parent)
    : QObject(parent), room_(room), line_(std::move(line)) {
    SongQueue& queue = room_.queue();
    connect(&queue, &SongQueue::songStarted, this,
            [this] { line_(QStringLiteral("now playing:"), room_.queue().nowPlayingLine()); });
    SongQueueModel& songs = room_.songs();
    connect(&songs, &QAbstractItemModel::rowsInserted, this, &PlaybackLog::QueueChanged);
    connect(&songs, &QAbstractItemModel::rowsRemoved, this, &PlaybackLog::QueueChanged);
    connect(&songs, &QAbstractItemModel::modelReset, this, &PlaybackLog::QueueChanged);
    // A room without a player writes no player lines.
    if (platform::Player* player = room_.player())
        connect(player, &platform::Player::stateChanged, this, &PlaybackLog::PlayerStateChanged);
}

void PlaybackLog::QueueChanged() {
    const SongQueueModel& songs = room_.songs();
    QStringList titles;
    // At most kTitlesShown songs are named: with 8 waiting, rows 0 to 4 are listed, then an
    // ellipsis, and the count says 8.
    for (int row = 0; row < songs.SongCount() && row < kTitlesShown; ++row) {
        const QueuedSong& song = songs.SongAt(row);
        titles << QStringLiteral("《%1》 %2")
                      .arg(platform::FromGbk(song.title), platform::FromGbk(song.requester));
    }
    if (songs.SongCount() > kTitlesShown)
        titles << QStringLiteral("…");
    QString body = QStringLiteral("%1 waiting").arg(songs.SongCount());
    if (!titles.isEmpty())
        body += QStringLiteral(": ") + titles.join(QStringLiteral(", "));
    line_(QStringLiteral("queue:"), body);
}

void PlaybackLog::PlayerStateChanged(platform::Player::State state) {
    // The body is the enum key's name in lower case, so Idle logs as "idle", with no URL after it.
    const char* name =
        QMetaEnum::fromType<platform::Player::State>().valueToKey(static_cast<int>(state));
    QString body = QLatin1String(name).toString().toLower();
    if (state != platform::Player::State::Idle)
        body += QLatin1Char(' ') + room_.player()->url();
    line_(QStringLiteral("player:"), body);
}

}  // namespace vinylo::server
