#pragma once

#include <QByteArray>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "catalog/http_validators.h"
#include "catalog/song.h"

namespace vinylo::catalog {

// Covers kept in memory, found again by the song and its file's size and
// time: a cover is looked for, decoded and drawn once, then served from here.
// One that came from a picture beside the song, or a drawn one, also holds to
// its folder's time (a picture added or taken away) and to its picture file's
// time (looked at again once a second at most). Bounded by total bytes, the least
// recently served going first. Safe on any thread.
class CoverCache {
public:
    static constexpr int64_t kDefaultCapBytes = 32 << 20;

    struct Cover {
        QByteArray bytes;
        std::string contentType;
        HttpValidators validators;  // a tag from the bytes, the time of their file
    };

    // `recheck`: how long a cover from a picture file, or a drawn one, is
    // trusted before its files are looked at again.
    explicit CoverCache(int64_t capBytes = kDefaultCapBytes,
                        std::chrono::milliseconds recheck = std::chrono::seconds(1));

    // The song's cover, from memory when it is still the same. `root` is the
    // library folder's canonical path.
    Cover For(const std::string& root, const Song& song);
    // The same, only when it is in memory and still the same: never reads a
    // file (its checks are a stat or two).
    std::optional<Cover> Find(const std::string& root, const Song& song);

    int64_t bytes() const;
    size_t size() const;

private:
    struct Entry {
        Cover cover;
        int64_t songSize = 0;
        int64_t songModified = 0;
        bool own = false;  // from the song file itself: nothing else to check
        int64_t folderModified = 0;
        std::string file;  // the picture file, relative to the library
        int64_t fileModified = 0;
        std::chrono::steady_clock::time_point checked;  // when its files were last looked at
    };

    bool Fresh(const std::string& root, const Song& song, Entry& entry) const;
    void Keep(const std::string& id, Entry entry);

    const int64_t capBytes_;
    const std::chrono::milliseconds recheck_;
    mutable std::mutex mutex_;
    std::list<std::string> recent_;  // song ids, most recently served first
    std::unordered_map<std::string, std::pair<Entry, std::list<std::string>::iterator>> entries_;
    int64_t bytes_ = 0;
};

}  // namespace vinylo::catalog
