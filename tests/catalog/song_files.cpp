/*
 * Builds real audio and image files for the catalogue tests. Each song writer first produces
 * playable audio: a sine WAV from a helper, hand-built silent MPEG frames, or a FLAC encoded by
 * the sox tool. It then reopens the file with TagLib and adds the title, artist and a front-cover
 * picture taken from SongTags. WAV and MP3 share the ID3v2 filling in FillId3. The picture helpers
 * encode solid images with Qt, and the JPEG helpers rewrite encoded bytes one segment at a time.
 * Failures surface as gtest assertions, so these functions must run inside a test.
 */
#include "tests/catalog/song_files.h"

#include <gtest/gtest.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include "tests/support/sine_wav.h"

namespace vinylo::catalog::testing {
namespace {

// The explicit UTF-8 type matters because TagLib would otherwise read the bytes as Latin-1, and
// multi-byte titles such as Chinese ones would be mangled.
TagLib::String Text(const std::string& utf8) {
    return TagLib::String(utf8, TagLib::String::UTF8);
}

// Only fields that are set are written, so an empty title, artist or cover adds no frame. The
// cover is always labelled image/png, whatever its bytes are. On a null tag, ASSERT_NE fails the
// test and returns from this function.
void FillId3(TagLib::ID3v2::Tag* tag, const SongTags& tags) {
    ASSERT_NE(tag, nullptr);
    if (!tags.title.empty())
        tag->setTitle(Text(tags.title));
    if (!tags.artist.empty())
        tag->setArtist(Text(tags.artist));
    if (!tags.cover.isEmpty()) {
        // addFrame hands the frame to the tag, which owns it from then on, so it is not deleted
        // here.
        auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
        frame->setMimeType("image/png");
        frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
        frame->setPicture(
            TagLib::ByteVector(tags.cover.constData(), static_cast<unsigned>(tags.cover.size())));
        tag->addFrame(frame);
    }
}

}  // namespace

void WriteFile(const std::string& path, const std::string& bytes) {
    // The folders are made first, and trunc replaces any earlier file at the path; a failed open
    // or write leaves out.good() false and fails the test with the path.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << path;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteWav(const std::string& path, const SongTags& tags, int milliseconds) {
    WriteFile(path, vinylo::testing::SineWav(std::chrono::milliseconds(milliseconds)));
    // Without any tag data, the plain sine WAV is left exactly as the helper wrote it.
    if (tags.title.empty() && tags.artist.empty() && tags.cover.isEmpty())
        return;
    // The false argument skips reading audio properties, which only the tag work needs to avoid.
    TagLib::RIFF::WAV::File file(path.c_str(), false);
    ASSERT_TRUE(file.isValid()) << path;
    FillId3(file.ID3v2Tag(), tags);
    ASSERT_TRUE(file.save()) << path;
}

void WriteMp3(const std::string& path, const SongTags& tags) {
    // MPEG-1 layer III, 128 kbit/s, 44.1 kHz, no padding: 417-byte frames. All-zero
    // side information and main data decode to silence.
    std::string frame(417, '\0');
    frame[0] = '\xFF';
    frame[1] = '\xFB';
    frame[2] = '\x90';
    frame[3] = '\x64';
    std::string bytes;
    // 40 frames of 417 bytes make 16680 bytes. At 1152 samples per frame and 44.1 kHz, that is
    // about one second of silence.
    for (int i = 0; i < 40; ++i)
        bytes += frame;
    WriteFile(path, bytes);
    TagLib::MPEG::File file(path.c_str(), false);
    ASSERT_TRUE(file.isValid()) << path;
    // ID3v2Tag(true) creates the tag if there is none, so unlike the WAV an MP3 always gets an
    // ID3v2 tag, even with empty SongTags.
    FillId3(file.ID3v2Tag(true), tags);
    ASSERT_TRUE(file.save(TagLib::MPEG::File::ID3v2)) << path;
}

void WriteFlac(const std::string& path, const SongTags& tags) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // 0.3 s of a 440 Hz tone, mono at 22050 Hz. The command needs sox on the PATH, and a non-zero
    // exit fails the test.
    const std::string command = "sox -q -n -r 22050 -c 1 '" + path + "' synth 0.3 sine 440";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    TagLib::FLAC::File file(path.c_str(), TagLib::ID3v2::FrameFactory::instance(), false);
    ASSERT_TRUE(file.isValid()) << path;
    // xiphComment(true) creates the Vorbis comment block when the new file has none.
    TagLib::Ogg::XiphComment* comment = file.xiphComment(true);
    if (!tags.title.empty())
        comment->setTitle(Text(tags.title));
    if (!tags.artist.empty())
        comment->setArtist(Text(tags.artist));
    if (!tags.cover.isEmpty()) {
        auto* picture = new TagLib::FLAC::Picture;
        picture->setType(TagLib::FLAC::Picture::FrontCover);
        picture->setMimeType("image/png");
        picture->setData(
            TagLib::ByteVector(tags.cover.constData(), static_cast<unsigned>(tags.cover.size())));
        // addPicture takes ownership of the picture block.
        file.addPicture(picture);
    }
    ASSERT_TRUE(file.save()) << path;
}

QByteArray PictureBytes(int w, int h, const char* format, QColor colour) {
    if (std::string_view(format) == "GIF") {
        static const char kGif[] =
            "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
            "!\xf9\x04\x00\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00"
            "\x00\x02\x02D\x01\x00;";
        // sizeof minus one drops only the literal's final NUL; the length comes from sizeof rather
        // than a string scan because the bytes contain zeros. The w, h and colour arguments are
        // ignored on this path.
        return QByteArray(kGif, sizeof kGif - 1);
    }
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // For a format Qt cannot write, save fails and the returned array stays empty.
    image.save(&buffer, format);
    return bytes;
}

QByteArray ManyScanJpeg(int w, int h, int scans) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(QColor(90, 120, 150));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    EXPECT_TRUE(writer.write(image));
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(jpeg[i]); };
    // Walk the segments to the scans; each scan's data runs to the next marker.
    qsizetype at = 2, lastScan = -1, lastScanEnd = -1;
    int found = 0;
    // Each segment's two big-endian length bytes lead to the next one; for example, a segment
    // whose length bytes are 00 1F gives next = at + 2 + 31. The walk stops at the end marker, so
    // `at` then points at it and left(at) keeps everything before it.
    while (at + 4 <= jpeg.size() && byte(at + 1) != 0xD9) {
        qsizetype next = at + 2 + (byte(at + 2) << 8 | byte(at + 3));
        if (byte(at + 1) == 0xDA) {
            // Entropy-coded scan data ends at a 0xFF byte followed by neither a stuffed 0x00 nor a
            // restart marker D0 to D7.
            while (next + 1 < jpeg.size() && !(byte(next) == 0xFF && byte(next + 1) != 0 &&
                                               (byte(next + 1) < 0xD0 || byte(next + 1) > 0xD7)))
                ++next;
            ++found;
            const int components = byte(at + 4);
            // After Ns at at+4 come 2 bytes per component, then Ss, Se, and the Ah/Al byte; a
            // non-zero Ah marks a refinement scan. lastScan ends up as the last refinement scan,
            // or the first scan if there are none.
            const bool refines = (byte(at + 5 + 2 * components + 2) >> 4) != 0;
            if (refines || lastScan < 0) {
                lastScan = at;
                lastScanEnd = next;
            }
        }
        at = next;
    }
    EXPECT_GT(found, 1);
    QByteArray out = jpeg.left(at);
    const QByteArray scan = jpeg.mid(lastScan, lastScanEnd - lastScan);
    // Copies are added until there are `scans` scans in all; for example, 10 encoded scans and
    // scans = 50 append 40 copies, while scans <= found appends nothing.
    for (int i = found; i < scans; ++i)
        out += scan;
    return out + QByteArray("\xFF\xD9", 2);
}

QByteArray WithJpegSegment(const QByteArray& jpeg, unsigned char marker,
                           const QByteArray& payload) {
    // The length field counts its own 2 bytes, so a 10-byte payload gives 00 0C. The field has 16
    // bits, so the payload must stay under 65534 bytes.
    const qsizetype length = payload.size() + 2;
    QByteArray segment;
    segment.append(static_cast<char>(0xFF)).append(static_cast<char>(marker));
    segment.append(static_cast<char>(length >> 8)).append(static_cast<char>(length & 0xFF));
    // The segment goes right after the 2-byte start-of-image marker, ahead of every original
    // segment.
    return jpeg.left(2) + segment + payload + jpeg.mid(2);
}

}  // namespace vinylo::catalog::testing
