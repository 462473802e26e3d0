/*
 * Checks that picture headers are judged on declared size, bytes per pixel and JPEG scan count
 * before decoding. It also checks that the picture store refuses uploads too large or too costly
 * to decode, and keeps the rest without text, colour profile or Exif. The cover cache is checked
 * to serve a stored cover until the song it is given or the pictures beside it change, and to drop
 * the least recently used cover past its byte cap. Helpers encode pictures in memory and overwrite
 * header fields, so one valid picture yields many malformed ones.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <filesystem>

#include "catalog/cover_cache.h"
#include "catalog/image_check.h"
#include "catalog/library_scanner.h"
#include "catalog/picture_store.h"
#include "catalog/song_index.h"
#include "tests/catalog/song_files.h"

namespace vinylo::catalog {
namespace {

using testing::PictureBytes;
using testing::SongTags;
using Verdict = ImageCheck::Verdict;
namespace fs = std::filesystem;

// `bytes` with a big-endian (or little-endian) number written at `at`.
QByteArray Patched(QByteArray bytes, qsizetype at, uint32_t value, int width, bool little = false) {
    // Writes the low `width` bytes of `value` from `at` onwards. Big-endian puts the highest shift
    // first, so width 4 and value 20000 (0x4E20) give 00 00 4E 20, while little-endian gives 20 4E
    // 00 00. The caller must keep `at + width` inside `bytes`.
    for (int i = 0; i < width; ++i) {
        const int shift = little ? 8 * i : 8 * (width - 1 - i);
        bytes[at + i] = static_cast<char>((value >> shift) & 0xFF);
    }
    // `bytes` is taken by value, so the caller's picture is left as it was and calls can be nested
    // to patch several fields.
    return bytes;
}

// The progressive flag is what gives the JPEGs below more than one scan. A failed write marks the
// test failed but still returns whatever was written.
QByteArray Saved(const QImage& image, const char* format, bool progressive = false) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(image));
    return bytes;
}

// The Exif segment of a picture that says "turn me a quarter to the right".
QByteArray ExifTurnedRight() {
    static const char kExif[] =
        "Exif\0\0"
        "MM\0\x2a\0\0\0\x08"                  // big-endian TIFF, first directory at 8
        "\0\x01"                              // one entry:
        "\x01\x12\0\x03\0\0\0\x01\0\x06\0\0"  // Orientation (SHORT) = 6
        "\0\0\0\0";                           // no next directory
    // sizeof counts the literal's closing zero, so one is taken off; building from the pointer
    // alone would stop at the first embedded zero byte.
    return QByteArray(kExif, sizeof kExif - 1);
}

TEST(ImageCheckTest, HeadersAreJudgedBeforeAPixelIsDecoded) {
    const QByteArray png = PictureBytes(40, 30, "PNG");
    const QByteArray gif = PictureBytes(1, 1, "GIF");
    const QByteArray bmp = PictureBytes(9, 7, "BMP");
    const QByteArray jpeg = PictureBytes(16, 8, "JPEG");
    const QByteArray progressive = Saved(QImage(64, 64, QImage::Format_RGB32), "jpeg", true);
    QByteArray lossless = jpeg;
    // Changes the first frame marker from FF C0, a baseline frame, to FF C3, a lossless one, which
    // the check must refuse.
    lossless[lossless.indexOf("\xff\xc0") + 1] = static_cast<char>(0xC3);
    const qsizetype frame = jpeg.indexOf("\xff\xc0");
    // The 19 bytes starting at the frame marker are inserted once more in front of it, giving a
    // stream with two frame headers.
    const QByteArray twoFrames = jpeg.left(frame) + jpeg.mid(frame, 19) + jpeg.mid(frame);
    struct Case {
        const char* what;
        QByteArray bytes;
        Verdict verdict;
        int width, height;
    };
    // PNG width and height sit at 16 and 20 and the bit depth at 24, big-endian. GIF width and
    // height sit at 6 and 8, little-endian 16-bit. BMP width is at 18 and height at 22,
    // little-endian, where a negative height marks rows stored top down. JPEG height and width sit
    // 5 and 7 bytes past the frame marker. The 4000 by 4000 PNG passes at 8 bits but not at 16, so
    // bytes per pixel count as well as pixel count.
    const Case cases[] = {
        {"png", png, Verdict::Fine, 40, 30},
        {"gif", gif, Verdict::Fine, 1, 1},
        {"bmp", bmp, Verdict::Fine, 9, 7},
        {"bmp drawn top down", Patched(bmp, 22, static_cast<uint32_t>(-7), 4, true), Verdict::Fine,
         9, 7},
        {"jpeg", jpeg, Verdict::Fine, 16, 8},
        {"progressive jpeg", progressive, Verdict::Fine, 64, 64},
        {"png of 20000 x 20000", Patched(Patched(png, 16, 20000, 4), 20, 20000, 4),
         Verdict::TooLarge, 20000, 20000},
        {"png of 4000 x 4000", Patched(Patched(png, 16, 4000, 4), 20, 4000, 4), Verdict::Fine, 4000,
         4000},
        {"16-bit png of 4000 x 4000",
         Patched(Patched(Patched(png, 16, 4000, 4), 20, 4000, 4), 24, 16, 1), Verdict::TooLarge,
         4000, 4000},
        {"gif of 30000 x 30000", Patched(Patched(gif, 6, 30000, 2, true), 8, 30000, 2, true),
         Verdict::TooLarge, 30000, 30000},
        {"bmp whose sides overflow when multiplied",
         Patched(Patched(bmp, 18, 0x7FFFFFFF, 4, true), 22, 0x7FFFFFFF, 4, true), Verdict::TooLarge,
         0x7FFFFFFF, 0x7FFFFFFF},
        {"jpeg of 60000 x 60000", Patched(Patched(jpeg, frame + 5, 60000, 2), frame + 7, 60000, 2),
         Verdict::TooLarge, 60000, 60000},
        {"jpeg of 40 scans", testing::ManyScanJpeg(64, 64, 40), Verdict::TooCostly, 0, 0},
        {"lossless jpeg", lossless, Verdict::NotAPicture, 0, 0},
        {"two frames", twoFrames, Verdict::NotAPicture, 0, 0},
        {"jpeg cut after its start", jpeg.left(20), Verdict::NotAPicture, 0, 0},
        {"no picture", QByteArray("<svg/>"), Verdict::NotAPicture, 0, 0},
        {"png signature alone", png.left(12), Verdict::NotAPicture, 0, 0},
    };
    for (const Case& c : cases) {
        const ImageCheck::Facts facts = ImageCheck::Inspect(c.bytes);
        EXPECT_EQ(facts.verdict, c.verdict) << c.what;
        // Only cases with positive sides check them, so the not-a-picture and too-costly cases
        // compare the verdict alone.
        if (c.width > 0) {
            EXPECT_EQ(facts.width, c.width) << c.what;
            EXPECT_EQ(facts.height, c.height) << c.what;
        }
    }
    EXPECT_EQ(ImageCheck::Inspect(jpeg).scans, 1);
    EXPECT_GT(ImageCheck::Inspect(progressive).scans, 1);
    EXPECT_LE(ImageCheck::Inspect(progressive).scans, ImageCheck::kMaxScans);
    // Thirty-two scans pass while the forty-scan case above is TooCostly, so for a 64 by 64
    // picture refusal sets in somewhere between 33 and 40 scans.
    EXPECT_EQ(ImageCheck::Inspect(testing::ManyScanJpeg(64, 64, 32)).verdict, Verdict::Fine);
    // A progressive decode holds every coefficient as well as the pixels.
    EXPECT_GT(ImageCheck::Inspect(progressive).cost, 64 * 64 * 4);
    // A baseline decode costs exactly four bytes per pixel: 16 × 8 × 4 = 512.
    EXPECT_EQ(ImageCheck::Inspect(jpeg).cost, 16 * 8 * 4);
}

class UploadCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp_.isValid());
        // 64 << 20 is 67,108,864 bytes, the store's byte cap, far above every upload here, so no
        // eviction interferes.
        store_ =
            std::make_unique<PictureStore>(temp_.path() + QStringLiteral("/pictures"), 64 << 20);
    }
    // What the store kept of `upload`.
    QByteArray Kept(const QByteArray& upload) {
        // A refused upload fails the test here; the bytes returned are what Read gives for the
        // name the store chose, not the upload itself.
        const PictureStore::Result stored = store_->Store(upload);
        EXPECT_EQ(stored.outcome, PictureStore::Outcome::Stored);
        return store_->Read(stored.fileName);
    }

    QTemporaryDir temp_;
    std::unique_ptr<PictureStore> store_;
};

TEST_F(UploadCheckTest, WhatCannotBeDecodedCheaplyIsRefused) {
    const QByteArray png = PictureBytes(40, 30, "PNG");
    // A 256 by 256 JPEG of 2000 scans is refused as too costly, and a PNG header claiming 20000 by
    // 20000 as too large.
    EXPECT_EQ(store_->Store(testing::ManyScanJpeg(256, 256, 2000)).outcome,
              PictureStore::Outcome::TooCostly);
    EXPECT_EQ(store_->Store(Patched(Patched(png, 16, 20000, 4), 20, 20000, 4)).outcome,
              PictureStore::Outcome::TooLarge);
    // Neither refusal leaves a file behind in the store's folder.
    EXPECT_TRUE(QDir(store_->folder()).entryList(QDir::Files).isEmpty());
    // An ordinary progressive JPEG is taken.
    const QImage kept =
        QImage::fromData(Kept(Saved(QImage(50, 40, QImage::Format_RGB32), "jpeg", true)));
    EXPECT_EQ(kept.size(), QSize(50, 40));
}

TEST_F(UploadCheckTest, OnlyThePixelsAreKept) {
    const QByteArray script = "<script>alert(1)</script>";
    QImage picture(40, 20, QImage::Format_ARGB32);
    picture.fill(QColor(10, 200, 30, 128));
    picture.setText(QStringLiteral("Comment"), QString::fromLatin1(script));
    picture.setColorSpace(QColorSpace(QColorSpace::DisplayP3));

    // PNG: text chunks (plain and compressed) and the colour profile go.
    const QByteArray png = Saved(picture, "png");
    // These make sure the encoder really wrote the text and the profile; without them the absence
    // checks below would prove nothing.
    ASSERT_TRUE(png.contains(script));
    ASSERT_TRUE(png.contains("iCCP"));
    const QByteArray keptPng = Kept(png);
    // Covers plain, compressed and international text chunks, the colour profile and the PNG Exif
    // chunk.
    for (const char* chunk : {"tEXt", "zTXt", "iTXt", "iCCP", "eXIf"})
        EXPECT_FALSE(keptPng.contains(chunk)) << chunk;
    EXPECT_FALSE(keptPng.contains(script));
    const QImage pixels = QImage::fromData(keptPng);
    EXPECT_EQ(pixels.size(), QSize(40, 20));
    // Half transparency survives, so keeping only the pixels does not flatten the alpha channel.
    EXPECT_EQ(qAlpha(pixels.pixel(5, 5)), 128);
    EXPECT_TRUE(pixels.text().isEmpty());

    // JPEG: comments, Exif and the profile go; the picture is turned upright
    // as its Exif said, since nothing will say so any more.
    const QByteArray jpeg = testing::WithJpegSegment(
        testing::WithJpegSegment(Saved(picture.convertToFormat(QImage::Format_RGB32), "jpeg"), 0xFE,
                                 script),
        0xE1, ExifTurnedRight());
    // 0xFE is the JPEG comment marker and 0xE1 the APP1 marker that holds Exif; the text must be
    // in the upload for its removal to mean anything.
    ASSERT_TRUE(jpeg.contains(script));
    const QByteArray keptJpeg = Kept(jpeg);
    EXPECT_FALSE(keptJpeg.contains(script));
    EXPECT_FALSE(keptJpeg.contains("Exif"));
    EXPECT_FALSE(keptJpeg.contains("ICC_PROFILE"));
    // Orientation 6 turns the 40 wide, 20 tall picture a quarter, so the kept one is 20 wide and
    // 40 tall.
    EXPECT_EQ(QImage::fromData(keptJpeg).size(), QSize(20, 40));
}

// Uses the canonical path of a fresh temporary folder as the library root; each song lookup
// rescans the whole root.
class CoverCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp_.isValid());
        root_ = fs::canonical(temp_.path().toStdString()).native();
    }
    // Returns a copy of the song as a scan sees it now, so a Song taken earlier keeps its old
    // modification time. A missing song yields a default Song and a test failure.
    Song Scanned(const std::string& relative) const {
        const SongIndex index(LibraryScanner::Scan(root_, nullptr).songs);
        const Song* song = index.Find(LibraryScanner::IdOf(relative));
        EXPECT_NE(song, nullptr) << relative;
        return song ? *song : Song{};
    }
    std::string In(const std::string& relative) const { return root_ + "/" + relative; }
    // Moves a file's or folder's time on, as a later change would.
    void Later(const std::string& relative) const {
        fs::last_write_time(In(relative),
                            fs::last_write_time(In(relative)) + std::chrono::seconds(10));
    }

    QTemporaryDir temp_;
    std::string root_;
};

TEST_F(CoverCacheTest, ACoverIsMadeOnceAndKeptWhileItsFilesStayTheSame) {
    // Files looked at on every request, so each change shows at once.
    CoverCache cache(CoverCache::kDefaultCapBytes, std::chrono::milliseconds(0));
    const QByteArray blue = PictureBytes(20, 20, "PNG", Qt::blue);
    const QByteArray red = PictureBytes(20, 20, "PNG", Qt::red);
    testing::WriteMp3(In("own.mp3"), SongTags{"own", "", blue});
    const Song own = Scanned("own.mp3");
    const CoverCache::Cover first = cache.For(root_, own);
    EXPECT_EQ(first.bytes, blue);
    EXPECT_EQ(first.contentType, "image/png");
    // The file changes, but the song as the index knows it has not: the cover
    // comes from memory. Once the index has the new file, the new cover.
    testing::WriteMp3(In("own.mp3"), SongTags{"own", "", red});
    Later("own.mp3");
    // The stale Song still gets the first bytes and ETag: a changed file alone brings no new cover
    // while the Song handed to the cache stays the same.
    EXPECT_EQ(cache.For(root_, own).bytes, blue);
    EXPECT_EQ(cache.For(root_, own).validators.etag, first.validators.etag);
    // A rescan yields a Song with the new time, which brings the red cover and a new ETag.
    const CoverCache::Cover changed = cache.For(root_, Scanned("own.mp3"));
    EXPECT_EQ(changed.bytes, red);
    EXPECT_NE(changed.validators.etag, first.validators.etag);

    // A picture beside the song, replaced.
    testing::WriteWav(In("album/song.wav"), SongTags{"song", "", {}});
    testing::WriteFile(In("album/song.png"), blue.toStdString());
    const Song beside = Scanned("album/song.wav");
    EXPECT_EQ(cache.For(root_, beside).bytes, blue);
    testing::WriteFile(In("album/song.png"), red.toStdString());
    Later("album/song.png");
    // No rescan is needed here: only the picture's time moved, and with a zero interval the cache
    // looks at the files on this request.
    EXPECT_EQ(cache.For(root_, beside).bytes, red);

    // A drawn cover gives way to a picture put in the folder.
    testing::WriteWav(In("bare/song.wav"), SongTags{"song", "", {}});
    const Song bare = Scanned("bare/song.wav");
    const CoverCache::Cover drawn = cache.For(root_, bare);
    // With no picture anywhere, a 300 by 300 sleeve is drawn, and its modification validator is
    // the song's time divided by 1000.
    EXPECT_EQ(QImage::fromData(drawn.bytes).size(), QSize(300, 300));
    EXPECT_EQ(drawn.validators.modified, bare.modified / 1000);
    testing::WriteFile(In("bare/cover.png"), blue.toStdString());
    // Adding a file changes the folder, not the song, so the folder's time is moved on; the same
    // Song then gets the new cover.
    Later("bare");
    EXPECT_EQ(cache.For(root_, bare).bytes, blue);
}

TEST_F(CoverCacheTest, MemoryIsBoundedAndTheLeastRecentGoesFirst) {
    const QByteArray cover = PictureBytes(30, 30, "PNG");
    const auto song = [&](int i) { return "a" + std::to_string(i) + "/s.wav"; };
    for (int i = 0; i < 4; ++i) {
        testing::WriteWav(In(song(i)), SongTags{"s", "", {}});
        testing::WriteFile(In("a" + std::to_string(i) + "/cover.png"), cover.toStdString());
    }
    // Leaves room for two and a half covers, with the default recheck interval. Songs 0 and 1 go
    // in, and asking for song 0 again makes it the most recent. Song 2 then brings three covers,
    // past the cap, so song 1, the least recent, is dropped, leaving exactly two covers' worth of
    // bytes.
    CoverCache cache(cover.size() * 2 + cover.size() / 2);
    cache.For(root_, Scanned(song(0)));
    cache.For(root_, Scanned(song(1)));
    cache.For(root_, Scanned(song(0)));
    cache.For(root_, Scanned(song(2)));  // song 1 is the one to go
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(cache.bytes(), cover.size() * 2);
}

}  // namespace
}  // namespace vinylo::catalog
