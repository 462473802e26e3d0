#pragma once

#include <QByteArray>
#include <QImage>
#include <string>

// Real song files for the catalogue's tests, made here: no sample files.
namespace vinylo::catalog::testing {

struct SongTags {
    std::string title;   // UTF-8; empty: no title frame
    std::string artist;  // UTF-8; empty: no artist frame
    QByteArray cover;    // picture bytes to embed; empty: none
};

// Writes `bytes` to `path`, making its folders.
void WriteFile(const std::string& path, const std::string& bytes);

// A short WAV (sine tone); with tags, an ID3v2 tag in its "id3 " chunk.
void WriteWav(const std::string& path, const SongTags& tags = {}, int milliseconds = 300);

// An MP3 of a few silent frames with an ID3v2 tag.
void WriteMp3(const std::string& path, const SongTags& tags);

// A FLAC file (encoded by sox) with Vorbis comments and a picture block.
void WriteFlac(const std::string& path, const SongTags& tags);

// A picture of `w` x `h` in `format` ("PNG", "JPEG", "BMP"), or "GIF": Qt
// writes no GIF, so that is always the same 1 x 1 picture.
QByteArray PictureBytes(int w, int h, const char* format, QColor colour = Qt::red);

// A progressive JPEG of `w` x `h` in which one scan (a refinement scan, the
// dearest to decode) is repeated until there are `scans` in all.
QByteArray ManyScanJpeg(int w, int h, int scans);

// `jpeg` with one more segment right after its start: `marker` (0xE1 for
// Exif, 0xFE for a comment ...) and `payload`.
QByteArray WithJpegSegment(const QByteArray& jpeg, unsigned char marker, const QByteArray& payload);

// Every byte of the file.
std::string ReadFile(const std::string& path);

}  // namespace vinylo::catalog::testing
