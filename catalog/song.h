#pragma once

#include <cstdint>
#include <string>

namespace vinylo::catalog {

// One song of the library, as the scan found it. Paths are relative to the
// library folder, in the file system's own bytes; texts are UTF-8.
struct Song {
    std::string id;            // 16 hex digits, from the relative path: stable across rescans
    std::string relativePath;  // e.g. "周杰伦/晴天.mp3"
    std::string title;         // the tag's title, or the file name without its extension
    std::string singer;        // the tag's artist; empty when unknown
    bool embeddedCover = false;
    int64_t size = 0;
    int64_t modified = 0;  // milliseconds since the epoch
};

}  // namespace vinylo::catalog
