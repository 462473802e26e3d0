#pragma once

#include <QByteArray>
#include <string>

namespace vinylo::catalog {

class LibraryFile;

// What a song file's tags say, read with TagLib through an already checked
// open file (never by path, so no link can be swapped in between). The format
// comes from the extension. Safe on any thread; a file TagLib cannot read
// gives empty tags, never an error.
class TagReader {
public:
    struct Tags {
        std::string title;   // UTF-8, trimmed; empty when the file has none
        std::string singer;  // the artist (or the album artist)
        bool hasPicture = false;
    };

    // `extension` in lower case without the dot ("mp3").
    static Tags Read(const LibraryFile& file, const std::string& extension);

    // The embedded front cover (or the first picture) as stored, at most
    // `maxBytes`; empty when there is none or it is larger.
    static QByteArray EmbeddedPicture(const LibraryFile& file, const std::string& extension,
                                      qsizetype maxBytes);

    // TagLib reports damaged files on stderr; a scan of a large library should not.
    static void SilenceDiagnostics();
};

}  // namespace vinylo::catalog
