#pragma once

#include <QString>

namespace vinylo::platform {
class Player;
}

namespace vinylo::server {
class SongQueue;
class SongQueueModel;
}  // namespace vinylo::server

namespace vinylo::server::web {

// Songs listed in a `queue` frame at most; `total` says how many wait.
inline constexpr int kQueueFrameSongs = 50;

// {"type":"queue","songs":[{"title","singer","requester","cover"}...],"total":n}:
// the waiting songs in the order they will play, read from the queue itself.
QString QueueFrame(const SongQueueModel& songs);

// {"type":"playing","song":{...}|null,"state":...,"position_ms":...,"duration_ms":...}:
// the song the last start played, while the player holds it, and the
// player's state. `player` may be null (no media engine): nothing plays.
QString PlayingFrame(const SongQueue& queue, const platform::Player* player);

// {"type":"votes","count":c,"needed":n}: the votes to cut the song playing
// and how many cut it; `needed` 0 when vote-to-skip is off (a cut cuts at once).
QString VotesFrame(const SongQueue& queue);

}  // namespace vinylo::server::web
