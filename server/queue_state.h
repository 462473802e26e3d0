#pragma once

#include <QString>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/party_rules.h"
#include "server/repeat_guard.h"
#include "server/room_limits.h"
#include "server/song_queue_model.h"

namespace vinylo::server {

// What a restarted server takes up again: the waiting songs, the song that
// played and where, the songs played last (for no repeats) and the party
// rules in force, with the rules that server.ini and the command line gave
// at the time (so a restart can tell what the host changed since).
struct QueueState {
    PartyRuleValues rules;
    PartyRuleValues configured;
    std::optional<QueuedSong> playing;
    qint64 positionMs = 0;
    std::vector<QueuedSong> waiting;
    std::vector<RepeatGuard::PlayedSong> played;  // oldest first
};

// The state file: one JSON object, UTF-8,
//   {"format":"vinylo-server-queue","version":1,"rules":{...},"configured":{...},
//    "playing":{"song":{...},"position_ms":N}|null,"queue":[{...}],"played":[{...}]}
// with rules as {"vote_skip":0.5,"fair_queue":true,"no_repeat":20} (no_repeat
// -1: off) and songs as {"requester","title","singer","url","cover","from"}.
// The request's texts are GBK bytes: each is written as a JSON string when it
// reads back to the same bytes, else as {"gbk_base64":"..."}, so every byte
// comes back.
std::string EncodeQueueState(const QueueState& state);

struct DecodedQueueState {
    std::optional<QueueState> state;  // unset: `problem` says why
    QString problem;
};

// Reads a state file strictly: anything that is not such an object of this
// version, or a song whose texts pass `limits`, makes the whole file
// unreadable (it is not ours, or it was damaged), never half a queue.
DecodedQueueState DecodeQueueState(std::string_view bytes, const RoomLimits& limits);

// The most songs a state file may hold.
inline constexpr std::size_t kMaxStateSongs = 10000;

}  // namespace vinylo::server
