/*
 * Builds the `queue`, `playing` and `votes` frames web guests receive, each as compact JSON text
 * ready for a socket. SongOf gives every song the same four text fields, converted from GBK, so a
 * queue entry and the playing song read alike. StateName maps the player's state to the word
 * guests see.
 */
#include "server/web/song_frames.h"

#include <algorithm>

#include "platform/player.h"
#include "server/song_queue.h"
#include "server/song_queue_model.h"
#include "server/web/room_to_guest.h"

namespace vinylo::server::web {
namespace {

Json SongOf(const QueuedSong& song) {
    Json object = Json::object();
    object["title"] = Utf8(song.title);
    object["singer"] = Utf8(song.singer);
    object["requester"] = Utf8(song.requester);
    object["cover"] = Utf8(song.cover);
    return object;
}

const char* StateName(platform::Player::State state) {
    using State = platform::Player::State;
    switch (state) {
        case State::Idle:
            return "idle";
        case State::Loading:
            return "loading";
        case State::Playing:
            return "playing";
        case State::Paused:
            return "paused";
        case State::Stopped:
            return "stopped";
    }
    // Reached only for a value outside the listed states; guests then see idle.
    return "idle";
}

}  // namespace

QString QueueFrame(const SongQueueModel& songs) {
    Json list = Json::array();
    // At most kQueueFrameSongs songs are listed: with 70 waiting, rows 0 to 49 go out while
    // `total` stays 70, so a guest can tell how many are not shown.
    const int listed = std::min(songs.SongCount(), kQueueFrameSongs);
    for (int row = 0; row < listed; ++row)
        list.push_back(SongOf(songs.SongAt(row)));
    Json frame = Json::object();
    frame["type"] = "queue";
    frame["songs"] = std::move(list);
    frame["total"] = songs.SongCount();
    return QString::fromStdString(Dump(frame));
}

QString PlayingFrame(const SongQueue& queue, const platform::Player* player) {
    const auto state = player ? player->state() : platform::Player::State::Idle;
    const QueuedSong* song = queue.currentSong();
    Json frame = Json::object();
    frame["type"] = "playing";
    // The song shows only while the queue has a current song and the player is not Idle; otherwise
    // `song` is JSON null, even while the queue still names a current song.
    frame["song"] = song && state != platform::Player::State::Idle ? SongOf(*song) : Json();
    frame["state"] = StateName(state);
    frame["position_ms"] = player ? player->positionMs() : 0;
    frame["duration_ms"] = player ? player->durationMs() : 0;
    return QString::fromStdString(Dump(frame));
}

QString VotesFrame(const SongQueue& queue) {
    Json frame = Json::object();
    frame["type"] = "votes";
    frame["count"] = queue.votes();
    frame["needed"] = queue.votesNeeded();
    return QString::fromStdString(Dump(frame));
}

}  // namespace vinylo::server::web
