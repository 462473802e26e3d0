#pragma once

#include <QString>
#include <deque>
#include <string>
#include <vector>

#include "server/song_queue_model.h"

namespace vinylo::server {

// No repeats: what the room played last, and whether a request repeats a
// song that waits or played. Two requests are the same song when they have
// the same play URL, or the same title and singer once case, width and
// blanks are folded ("晴天 " by "周杰伦" is "晴天" by "周杰伦"; "ＡＢＣ" is "abc").
class RepeatGuard {
public:
    // A song as remembered: the GBK texts of its request.
    struct PlayedSong {
        std::string url;
        std::string title;
        std::string singer;
    };
    enum class Repeat { None, Waiting, Played };

    // Title and singer folded: what two requests of one song have in common.
    static QString SameSongKey(const std::string& title, const std::string& singer);

    // A song started; the newest PartyRuleValues::kMaxNoRepeat are kept.
    void Remember(const QueuedSong& song);
    // Whether `song` repeats a waiting song or, with `lastPlayed` > 0, one of
    // the last `lastPlayed` started.
    Repeat Check(const SongQueueModel& waiting, const QueuedSong& song, int lastPlayed) const;

    // Oldest first.
    std::vector<PlayedSong> Played() const;
    void Restore(const std::vector<PlayedSong>& played);

private:
    struct Entry {
        PlayedSong song;
        QString key;
    };
    std::deque<Entry> played_;  // newest last
};

}  // namespace vinylo::server
