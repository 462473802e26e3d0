#pragma once

#include <QByteArray>
#include <string>

#include "catalog/song.h"

namespace vinylo::catalog {

// A song's cover: the picture embedded in its file, else a picture beside it
// with the same name ("晴天.jpg"), else the folder's cover file ("cover.jpg",
// "folder.png", "front.jpg" ...). The first of those that decodes is served as
// it is stored; a song with none, or with only broken ones, gets a drawn sleeve.
class CoverArt {
public:
    static constexpr qsizetype kMaxCoverBytes = 8 << 20;

    struct Picture {
        QByteArray bytes;
        const char* contentType = "image/png";
        bool drawn = false;
        // The picture file it came from, relative to the library; empty when
        // it is the song's own (embedded) or drawn.
        std::string file;
    };

    // `root` is the library folder's canonical path.
    static Picture For(const std::string& root, const Song& song);

private:
    static QByteArray Embedded(const std::string& root, const Song& song);
    static QByteArray Beside(const std::string& root, const Song& song, std::string& file);
};

}  // namespace vinylo::catalog
