#pragma once

#include <QColor>
#include <QString>
#include <vector>

namespace vinylo::jukebox {

// One song of the sample library: a title spoken, then a short tune of its
// own, so every song is told apart by ear.
struct SampleSong {
    QString path;  // inside the library: "<singer>/<title>.ogg"
    QString title;
    QString singer;
    QString voice;  // espeak-ng's voice for the title ("cmn" reads Chinese)
    QString wave;   // sox's synth wave: sine, pluck, triangle, square, sawtooth
    QString notes;  // blank-separated note names, e.g. "E4 G4 A4"
    double noteSeconds = 0.4;
    double gainDb = 0;  // the harsher waves are made quieter
    QColor colour;      // of its cover
};

// A small music library made on this machine for the demo and a first run:
// a handful of songs of a few seconds each, with Chinese and Latin titles and
// singers, tags and an embedded cover written through TagLib. The audio
// comes from sox and espeak-ng. A folder is made once: a marker file says
// it is complete, and a folder that is not ours is never touched.
class SampleLibrary {
public:
    // Hidden, so the catalogue never lists it.
    static constexpr char16_t kMarkerName[] = u".vinylo-sample-library";

    static const std::vector<SampleSong>& Songs();

    enum class Outcome { Made, AlreadyThere, Failed };
    struct Result {
        Outcome outcome = Outcome::Failed;
        QString error;  // why it failed
    };

    // Makes the library in `folder` (created with its parents) unless it is
    // already there. The songs are made in a folder beside it and moved into
    // place when all are written, so an interrupted run leaves nothing
    // half made. Blocks for a few seconds; needs a QGuiApplication (the
    // covers are drawn with text).
    static Result Make(const QString& folder);

    // Whether `folder` holds a complete sample library.
    static bool IsMade(const QString& folder);

    // The cover of `song`, as JPEG bytes.
    static QByteArray CoverJpeg(const SampleSong& song);
};

}  // namespace vinylo::jukebox
