#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "catalog/song.h"

namespace vinylo::catalog {

class SongIndex;

// Walks the library folder and lists its songs. Runs on a worker thread; the
// index being searched meanwhile is not touched.
//
// Only files under the folder count: directory symlinks are not followed, a
// file symlink counts only when its target lies inside the folder, and hidden
// names (".…") are skipped. A file TagLib cannot read is listed by its name.
class LibraryScanner {
public:
    // Bounds that keep a mistaken --library (a whole disk) from eating memory.
    static constexpr size_t kMaxSongs = 200'000;
    static constexpr int kMaxDepth = 32;

    struct Result {
        std::vector<Song> songs;
        std::vector<std::string> folders;  // absolute paths, the library folder first
        bool truncated = false;            // more songs than kMaxSongs
        bool cancelled = false;
    };

    // `root` is the library folder's canonical path. Songs whose file has the same
    // size and time as in `previous` keep their tags from there without TagLib
    // reading the file again. `cancel`, when set, ends the walk early.
    static Result Scan(const std::string& root, const SongIndex* previous,
                       const std::atomic<bool>* cancel = nullptr);

    // The id a relative path gets: 16 hex digits of its SHA-1.
    static std::string IdOf(const std::string& relativePath);

    // Whether the extension (lower case, no dot) is one of the audio formats played.
    static bool IsAudioExtension(const std::string& extension);
};

}  // namespace vinylo::catalog
