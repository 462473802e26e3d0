#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "server/song_queue_model.h"

namespace vinylo::server {

// Fair share: the queue takes requesters in turn. A requester's first
// waiting song plays in the first round, its second in the second, and so on;
// within a round the songs keep the order they came in. The requester of the
// song that plays has had its turn of the first round already. The queue
// model is kept in this order, so what it shows is what will play.

// Who a waiting song belongs to (any text that is equal for the songs of one
// requester).
using RequesterOf = std::function<std::string(const QueuedSong& song)>;

// The row where a new song of `requester` goes: at the end of the round after
// this requester's last waiting song.
// `playing`: the requester of the song that plays, if any.
int FairRow(const SongQueueModel& songs, const std::string& requester,
            const RequesterOf& requesterOf, const std::optional<std::string>& playing);

// The rows in fair order (order[i] is the row that becomes row i): by round,
// each round in the queue's present order. The order already fair stays.
std::vector<int> FairOrder(const SongQueueModel& songs, const RequesterOf& requesterOf,
                           const std::optional<std::string>& playing);

}  // namespace vinylo::server
