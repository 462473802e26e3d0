/*
 * Keeps the newest started songs, each with a folded title-and-singer key, and tells whether a
 * request repeats a waiting or recently played song. Remember and Restore both build keys through
 * SameSongKey, so restored and live entries compare alike; Check looks through the waiting queue
 * first, then the remembered songs newest first.
 */
#include "server/repeat_guard.h"

#include "platform/gbk_text.h"
#include "server/party_rules.h"

namespace vinylo::server {
namespace {

// Decodes the GBK bytes, normalizes them, drops every space character and case-folds what is left.
QString Folded(const std::string& gbk) {
    // NFKC turns full-width letters, digits and blanks into their plain forms.
    const QString text = platform::FromGbk(gbk).normalized(QString::NormalizationForm_KC);
    QString folded;
    folded.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isSpace())
            folded.append(c);
    }
    return folded.toCaseFolded();
}

}  // namespace

QString RepeatGuard::SameSongKey(const std::string& title, const std::string& singer) {
    const QString folded = Folded(title);
    if (folded.isEmpty())
        return {};  // a song without a title is known by its URL alone
    // The 0x1F separator keeps the boundary, so title "ab" with singer "c" and title "a" with
    // singer "bc" give different keys.
    return folded + QChar(0x1F) + Folded(singer);
}

void RepeatGuard::Remember(const QueuedSong& song) {
    played_.push_back({{song.url, song.title, song.singer}, SameSongKey(song.title, song.singer)});
    while (played_.size() > static_cast<size_t>(PartyRuleValues::kMaxNoRepeat))
        played_.pop_front();
}

RepeatGuard::Repeat RepeatGuard::Check(const SongQueueModel& waiting, const QueuedSong& song,
                                       int lastPlayed) const {
    const QString key = SameSongKey(song.title, song.singer);
    // An empty URL or an empty key never matches, so two untitled requests without URLs never
    // count as the same song.
    const auto same = [&](const std::string& url, const QString& otherKey) {
        return (!song.url.empty() && url == song.url) || (!key.isEmpty() && otherKey == key);
    };
    // A waiting song is reported as Waiting whatever lastPlayed is, even when it also played
    // lately.
    for (int row = 0; row < waiting.SongCount(); ++row) {
        const QueuedSong& other = waiting.SongAt(row);
        if (same(other.url, SameSongKey(other.title, other.singer)))
            return Repeat::Waiting;
    }
    int looked = 0;
    // Walks newest first and stops after lastPlayed entries; a lastPlayed of 0 or less looks at
    // none.
    for (auto it = played_.rbegin(); it != played_.rend() && looked < lastPlayed; ++it, ++looked) {
        if (same(it->song.url, it->key))
            return Repeat::Played;
    }
    return Repeat::None;
}

std::vector<RepeatGuard::PlayedSong> RepeatGuard::Played() const {
    std::vector<PlayedSong> played;
    played.reserve(played_.size());
    for (const Entry& entry : played_)
        played.push_back(entry.song);
    return played;
}

// Going through Remember recomputes every key and keeps only the newest kMaxNoRepeat of a longer
// list.
void RepeatGuard::Restore(const std::vector<PlayedSong>& played) {
    played_.clear();
    for (const PlayedSong& song : played)
        Remember({.requester = {}, .title = song.title, .singer = song.singer, .url = song.url});
}

}  // namespace vinylo::server
