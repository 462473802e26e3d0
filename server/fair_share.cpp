/*
 * Places new songs and reorders the waiting queue so that requesters take turns. Rounds gives each
 * waiting row a round number: how many songs of its requester come up to and including that row,
 * with the playing song's requester counted as having used round one already. FairRow finds the
 * insertion row from those numbers, and FairOrder stably sorts the rows by them. Both only read
 * the queue model, calling requesterOf once per row; neither changes the model.
 */
#include "server/fair_share.h"

#include <algorithm>
#include <numeric>
#include <unordered_map>

namespace vinylo::server {
namespace {

// The round of each row: 1 for a requester's first waiting song, and so on.
std::vector<int> Rounds(const SongQueueModel& songs, const RequesterOf& requesterOf,
                        const std::optional<std::string>& playing) {
    std::unordered_map<std::string, int> seen;
    // The playing song's requester starts at one, so their first waiting song falls in round 2.
    if (playing)
        seen[*playing] = 1;
    std::vector<int> rounds;
    rounds.reserve(static_cast<size_t>(songs.SongCount()));
    for (int row = 0; row < songs.SongCount(); ++row)
        rounds.push_back(++seen[requesterOf(songs.SongAt(row))]);
    return rounds;
}

}  // namespace

int FairRow(const SongQueueModel& songs, const std::string& requester,
            const RequesterOf& requesterOf, const std::optional<std::string>& playing) {
    // Example: A's song is playing and A has one waiting song; round starts at 2 and rises to 3,
    // so the new song goes into the third round.
    int round = playing == requester ? 2 : 1;
    for (int row = 0; row < songs.SongCount(); ++row) {
        if (requesterOf(songs.SongAt(row)) == requester)
            ++round;
    }
    // After the last row of this round or an earlier one.
    const std::vector<int> rounds = Rounds(songs, requesterOf, playing);
    int at = 0;
    // The result is one past the last row whose round is at most the new song's round. With rounds
    // [1,2,3] and a requester who has no songs (round 1), the result is 1; an empty queue gives 0.
    for (size_t row = 0; row < rounds.size(); ++row) {
        if (rounds[row] <= round)
            at = static_cast<int>(row) + 1;
    }
    return at;
}

std::vector<int> FairOrder(const SongQueueModel& songs, const RequesterOf& requesterOf,
                           const std::optional<std::string>& playing) {
    const std::vector<int> rounds = Rounds(songs, requesterOf, playing);
    std::vector<int> order(rounds.size());
    std::iota(order.begin(), order.end(), 0);
    // A stable sort keeps arrival order within each round, so an order that is already fair comes
    // back unchanged.
    std::stable_sort(order.begin(), order.end(), [&rounds](int a, int b) {
        return rounds[static_cast<size_t>(a)] < rounds[static_cast<size_t>(b)];
    });
    return order;
}

}  // namespace vinylo::server
