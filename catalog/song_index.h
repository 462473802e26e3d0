#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalog/search_key.h"
#include "catalog/song.h"

namespace vinylo::catalog {

// The songs of one scan, ready to be searched. Never changes once built, so any
// number of threads search it at once; a rescan builds a new one.
//
// A query is split into words; a song matches when every word is found in its
// title or its singer (as text, or as pinyin: full syllables, initials, or a mix).
// Songs rank by the sum of their words' places: a title match before a singer
// match, a match at the start before one in the middle; then shorter titles
// first, then title, singer and path.
class SongIndex {
public:
    static constexpr size_t kPageSize = 20;
    static constexpr size_t kMaxQueryWords = 8;

    struct Page {
        std::vector<const Song*> songs;  // at most kPageSize, pointing into the index
        size_t total = 0;                // matches over all pages
    };

    SongIndex() = default;
    explicit SongIndex(std::vector<Song> songs);
    // The id map points into the songs: an index stays where it was built.
    SongIndex(const SongIndex&) = delete;
    SongIndex& operator=(const SongIndex&) = delete;

    // Page `page` (from 1) of the songs matching `query` (UTF-8). An empty
    // query, or one with no letters or digits, matches nothing.
    Page Search(std::string_view query, size_t page) const;

    const Song* Find(std::string_view id) const;
    const std::vector<Song>& songs() const { return songs_; }
    size_t size() const { return songs_.size(); }

private:
    struct Keys {
        SearchKey title;
        SearchKey singer;
    };
    // Sum of the words' places, or -1 when a word matches neither field.
    int Rank(const Keys& keys, const std::vector<SearchKey::Word>& words) const;

    std::vector<Song> songs_;
    std::vector<Keys> keys_;
    std::unordered_map<std::string_view, size_t> byId_;
};

}  // namespace vinylo::catalog
