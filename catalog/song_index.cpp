/*
 * Holds the scanned songs with a title key and a singer key per song, and answers paged searches.
 * Search splits the query into words, Rank scores every song against them, and the hits are
 * ordered only as far as the requested page needs. Find looks a song up by id through a map whose
 * keys view the songs' own id strings.
 */
#include "catalog/song_index.h"

#include <algorithm>
#include <tuple>

namespace vinylo::catalog {

SongIndex::SongIndex(std::vector<Song> songs) : songs_(std::move(songs)) {
    keys_.reserve(songs_.size());
    byId_.reserve(songs_.size());
    for (size_t i = 0; i < songs_.size(); ++i) {
        keys_.push_back({SearchKey(songs_[i].title), SearchKey(songs_[i].singer)});
        // The string_view keys point into songs_, which is not resized after this. On a duplicate
        // id, emplace keeps the first song.
        byId_.emplace(songs_[i].id, i);
    }
}

int SongIndex::Rank(const Keys& keys, const std::vector<SearchKey::Word>& words) const {
    int sum = 0;
    for (const SearchKey::Word& word : words) {
        // Places: 0 title start, 1 inside the title, 2 singer start, 3 inside the singer.
        const int inTitle = keys.title.Find(word);
        // A word found in both fields counts as a title match. For example, one word at the title
        // start and one inside the singer sum to 0 + 3 = 3.
        if (inTitle >= 0) {
            sum += inTitle == 0 ? 0 : 1;
            continue;
        }
        const int inSinger = keys.singer.Find(word);
        if (inSinger < 0)
            return -1;
        sum += inSinger == 0 ? 2 : 3;
    }
    return sum;
}

SongIndex::Page SongIndex::Search(std::string_view query, size_t page) const {
    Page result;
    const std::vector<SearchKey::Word> words = SearchKey::Words(query, kMaxQueryWords);
    if (words.empty())
        return result;

    struct Hit {
        int rank;
        size_t song;
    };
    std::vector<Hit> hits;
    for (size_t i = 0; i < songs_.size(); ++i) {
        const int rank = Rank(keys_[i], words);
        if (rank >= 0)
            hits.push_back({rank, i});
    }
    result.total = hits.size();

    const size_t pages = (hits.size() + kPageSize - 1) / kPageSize;
    // Page 0 is read as page 1. A page past the end returns only the total. For example, 45 hits
    // make 3 pages, and page 3 holds hits 40 to 44.
    if (page > pages)
        return result;
    const size_t first = (std::max<size_t>(page, 1) - 1) * kPageSize;
    const size_t last = std::min(hits.size(), first + kPageSize);
    auto order = [this](const Hit& a, const Hit& b) {
        const Song& sa = songs_[a.song];
        const Song& sb = songs_[b.song];
        return std::forward_as_tuple(a.rank, keys_[a.song].title.size(), sa.title, sa.singer,
                                     sa.relativePath) <
               std::forward_as_tuple(b.rank, keys_[b.song].title.size(), sb.title, sb.singer,
                                     sb.relativePath);
    };
    // Only the first `last` hits are put in order, which is enough for the page.
    std::partial_sort(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(last), hits.end(),
                      order);
    for (size_t i = first; i < last; ++i)
        result.songs.push_back(&songs_[hits[i].song]);
    return result;
}

const Song* SongIndex::Find(std::string_view id) const {
    const auto found = byId_.find(id);
    return found == byId_.end() ? nullptr : &songs_[found->second];
}

}  // namespace vinylo::catalog
