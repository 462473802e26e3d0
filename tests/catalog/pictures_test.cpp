/*
 * Checks where a song's cover comes from and how uploaded pictures are kept. A cover may be a
 * picture embedded in the song's tags, served as stored, or a picture beside the song sharing its
 * name, or the folder's cover. Otherwise it is a drawn 300 by 300 sleeve whose colour depends on
 * the song; broken pictures and links leading out of the library fall back to the drawing too. The
 * picture store refuses what is not a picture or is too large, and gives identical uploads one
 * file. It turns GIF and BMP into PNG, shrinks pictures beyond what clients show, and drops the
 * least recently stored past its byte cap.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <filesystem>

#include "catalog/cover_art.h"
#include "catalog/library_scanner.h"
#include "catalog/picture_store.h"
#include "catalog/song_index.h"
#include "platform/image_from_bytes.h"
#include "tests/catalog/song_files.h"

namespace vinylo::catalog {
namespace {

using testing::PictureBytes;
using testing::SongTags;
namespace fs = std::filesystem;

QImage Decoded(const QByteArray& bytes) {
    return QImage::fromData(bytes);
}

// Noise does not compress: each of these takes about the same room.
QByteArray NoisePng(uint32_t seed) {
    QImage image(64, 64, QImage::Format_RGB32);
    // The seed is mixed into the starting state, and each pixel advances it with a multiply-add; x
    // >> 8 leaves 24 bits for an RGB32 pixel. The same seed always gives the same bytes, which
    // lets the eviction test upload a picture again and get its old name.
    uint32_t x = seed * 2654435761u + 1;
    for (int y = 0; y < 64; ++y) {
        for (int i = 0; i < 64; ++i) {
            x = x * 1664525u + 1013904223u;
            image.setPixel(i, y, x >> 8);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Puts the library and a sibling folder outside it under one temporary folder, so a link can point
// out of the library.
class CoverArtTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp_.isValid());
        outside_ = fs::canonical(temp_.path().toStdString()).native() + "/outside";
        root_ = fs::canonical(temp_.path().toStdString()).native() + "/library";
        fs::create_directories(outside_);
        fs::create_directories(root_);
    }

    // Scans the library afresh and asks for the cover of the song at `relative`; a missing song
    // fails the test and yields an empty Picture.
    CoverArt::Picture CoverOf(const std::string& relative) {
        const SongIndex index(LibraryScanner::Scan(root_, nullptr).songs);
        const Song* song = index.Find(LibraryScanner::IdOf(relative));
        EXPECT_NE(song, nullptr) << relative;
        return song ? CoverArt::For(root_, *song) : CoverArt::Picture{};
    }

    std::string In(const std::string& relative) const { return root_ + "/" + relative; }

    QTemporaryDir temp_;
    std::string root_;
    std::string outside_;
};

// In all three containers the embedded PNG bytes come back unchanged, neither drawn nor
// re-encoded.
TEST_F(CoverArtTest, EmbeddedPicturesAreServedAsStored) {
    const QByteArray png = PictureBytes(64, 48, "PNG", Qt::blue);
    testing::WriteMp3(In("a.mp3"), SongTags{"a", "", png});
    testing::WriteFlac(In("b.flac"), SongTags{"b", "", png});
    testing::WriteWav(In("c.wav"), SongTags{"c", "", png});
    for (const char* song : {"a.mp3", "b.flac", "c.wav"}) {
        const CoverArt::Picture cover = CoverOf(song);
        EXPECT_FALSE(cover.drawn) << song;
        EXPECT_EQ(cover.bytes, png) << song;
        EXPECT_STREQ(cover.contentType, "image/png");
    }
}

TEST_F(CoverArtTest, APictureBesideTheSongOrTheFoldersCoverStandsIn) {
    const QByteArray jpeg = PictureBytes(30, 30, "JPEG");
    const QByteArray gif = PictureBytes(1, 1, "GIF");
    testing::WriteWav(In("album/晴天.wav"), SongTags{"晴天", "", {}});
    testing::WriteWav(In("album/稻香.wav"), SongTags{"稻香", "", {}});
    testing::WriteFile(In("album/晴天.JPG"), jpeg.toStdString());
    testing::WriteFile(In("album/Cover.gif"), gif.toStdString());

    // The song's own picture is found despite its upper-case extension, and the capitalised folder
    // cover serves the song that has no picture of its own.
    const CoverArt::Picture own = CoverOf("album/晴天.wav");
    EXPECT_EQ(own.bytes, jpeg);
    EXPECT_STREQ(own.contentType, "image/jpeg");
    const CoverArt::Picture folder = CoverOf("album/稻香.wav");
    EXPECT_EQ(folder.bytes, gif);
    EXPECT_STREQ(folder.contentType, "image/gif");
}

TEST_F(CoverArtTest, NoCoverOrABrokenOneGivesADrawnSleeve) {
    testing::WriteWav(In("plain.wav"), SongTags{"plain", "", {}});
    // The embedded picture is a PNG signature followed by junk, and the folder's cover.jpg starts
    // like a JPEG but is not one, so both sources fail.
    testing::WriteMp3(In("broken/bad.mp3"),
                      SongTags{"bad", "", QByteArray("\x89PNG\r\n\x1a\nnot really")});
    testing::WriteFile(In("broken/cover.jpg"), "\xff\xd8\xff garbage");
    fs::create_directories(In("linked"));
    testing::WriteWav(In("linked/song.wav"), SongTags{"song", "", {}});
    // A cover that is a link out of the library is not read.
    testing::WriteFile(outside_ + "/cover.png", PictureBytes(10, 10, "PNG").toStdString());
    // The link lies inside the library but its target does not; the target is a real picture, so
    // only the link rule can refuse it.
    fs::create_symlink(outside_ + "/cover.png", In("linked/cover.png"));

    for (const char* song : {"plain.wav", "broken/bad.mp3", "linked/song.wav"}) {
        const CoverArt::Picture cover = CoverOf(song);
        EXPECT_TRUE(cover.drawn) << song;
        const QImage image = Decoded(cover.bytes);
        EXPECT_EQ(image.size(), QSize(300, 300)) << song;
    }
    // Each song gets its own colour, the same every time.
    EXPECT_EQ(CoverOf("plain.wav").bytes, CoverOf("plain.wav").bytes);
    EXPECT_NE(CoverOf("plain.wav").bytes, CoverOf("linked/song.wav").bytes);
}

// Hands each store a folder path under the temporary folder that does not exist yet; the first
// store test checks it is usable anyway.
class PictureStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(temp_.isValid()); }
    QString Folder() const { return temp_.path() + QStringLiteral("/pictures"); }
    QStringList Files() const { return QDir(Folder()).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir temp_;
};

TEST_F(PictureStoreTest, OnlyPicturesAreKeptAndEachOnlyOnce) {
    PictureStore store(Folder(), 64 << 20);
    ASSERT_TRUE(store.usable());
    // Plain text, a PNG signature with junk after it, SVG markup and empty input are all refused,
    // and none leaves a file.
    for (const QByteArray& junk :
         {QByteArray("hello"), QByteArray("\x89PNG\r\n\x1a\n broken"),
          QByteArray("<svg xmlns='http://www.w3.org/2000/svg'/>"), QByteArray()}) {
        EXPECT_EQ(store.Store(junk).outcome, PictureStore::Outcome::NotAPicture);
    }
    EXPECT_TRUE(Files().isEmpty());

    const QByteArray png = PictureBytes(40, 30, "PNG", Qt::green);
    const PictureStore::Result first = store.Store(png);
    ASSERT_EQ(first.outcome, PictureStore::Outcome::Stored);
    EXPECT_TRUE(PictureStore::IsStoredName(first.fileName));
    EXPECT_TRUE(first.fileName.ends_with(".png"));
    // Storing the same bytes again returns the same name and adds no file.
    EXPECT_EQ(store.Store(png).fileName, first.fileName);
    EXPECT_EQ(Files().size(), 1);
    EXPECT_EQ(Decoded(store.Read(first.fileName)).size(), QSize(40, 30));

    // A JPEG stays a JPEG; GIF and BMP become PNG.
    EXPECT_TRUE(store.Store(PictureBytes(8, 8, "JPEG")).fileName.ends_with(".jpg"));
    EXPECT_TRUE(store.Store(PictureBytes(1, 1, "GIF")).fileName.ends_with(".png"));
    EXPECT_TRUE(store.Store(PictureBytes(9, 9, "BMP")).fileName.ends_with(".png"));
    EXPECT_EQ(Files().size(), 4);

    // A path leading out of the folder reads as empty, as does a name of the stored form that was
    // never stored.
    EXPECT_TRUE(store.Read("../../etc/passwd").isEmpty());
    EXPECT_TRUE(store.Read("0123456789abcdef0123456789abcdef.png").isEmpty());
    // The upload is all 'x' bytes, not a picture, yet comes back TooLarge, so the byte limit is
    // checked before the content.
    QByteArray tooLarge(PictureStore::kMaxUploadBytes + 1, 'x');
    EXPECT_EQ(store.Store(tooLarge).outcome, PictureStore::Outcome::TooLarge);
}

TEST_F(PictureStoreTest, APictureTooTallToEncodeIsRefusedAsTooLarge) {
    // A BMP of 3 x 2,621,442 pixels in 79 bytes: within the decoder's pixel
    // limit, past the PNG encoder's limit on a side. No store failure: the
    // uploader is told the picture is too large.
    const QByteArray tall = QByteArray::fromHex(
        "424d4e00000000000000360000002800000003000000020028000100180000000000180000000000"
        "000000000000000000000400000000800000800000800000000000800000800000802900000000");
    // The decoder accepts this picture, so the refusal below comes from encoding; it is reported
    // as TooLarge and leaves no file behind.
    ASSERT_FALSE(platform::ImageFromBytes(tall).isEmpty());
    PictureStore store(Folder(), 64 << 20);
    EXPECT_EQ(store.Store(tall).outcome, PictureStore::Outcome::TooLarge);
    EXPECT_TRUE(Files().isEmpty());
}

TEST_F(PictureStoreTest, APictureLargerThanClientsShowIsKeptAtTheSizeTheyShow) {
    // A 5K screenshot: clients would refuse it on its header.
    PictureStore store(Folder(), 64 << 20);
    // 5120 × 2880 is 14,745,600 pixels. The kept picture is scaled to fit within
    // kMaxBoxedPicturePixels while keeping 5120 / 2880 ≈ 1.778, the 16:9 shape.
    const PictureStore::Result stored = store.Store(PictureBytes(5120, 2880, "PNG", Qt::red));
    ASSERT_EQ(stored.outcome, PictureStore::Outcome::Stored);
    const QByteArray kept = store.Read(stored.fileName);
    const QSize size = Decoded(kept).size();
    EXPECT_LE(qint64(size.width()) * size.height(), platform::kMaxBoxedPicturePixels);
    EXPECT_NEAR(double(size.width()) / size.height(), 16.0 / 9.0, 0.01);
    EXPECT_FALSE(platform::ImageFromBytes(kept, QSize(200, 150)).isEmpty());
}

TEST_F(PictureStoreTest, PastTheCapTheOldestGoFirst) {
    const qsizetype one = NoisePng(0).size();
    // The cap holds three and a half noise pictures, so only three fit. Storing five drops 0 and
    // 1. Storing 2 again returns its name and makes it the newest, so storing 5 then drops 3, the
    // oldest left.
    const int64_t cap = one * 3 + one / 2;
    std::vector<std::string> names;
    {
        PictureStore store(Folder(), cap);
        for (int i = 0; i < 5; ++i)
            names.push_back(store.Store(NoisePng(i)).fileName);
        EXPECT_LE(store.totalBytes(), cap);
        EXPECT_TRUE(store.Read(names[0]).isEmpty());
        EXPECT_TRUE(store.Read(names[1]).isEmpty());
        for (int i = 2; i < 5; ++i)
            EXPECT_FALSE(store.Read(names[static_cast<size_t>(i)]).isEmpty()) << i;
        // Uploading an old one again makes it the newest.
        EXPECT_EQ(store.Store(NoisePng(2)).fileName, names[2]);
        names.push_back(store.Store(NoisePng(5)).fileName);
        EXPECT_FALSE(store.Read(names[2]).isEmpty());
        EXPECT_TRUE(store.Read(names[3]).isEmpty());
    }
    // A restart finds the same pictures and the same total; files that are not
    // its own are left alone and not counted.
    QFile foreign(Folder() + QStringLiteral("/README.txt"));
    ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    // Four pictures' worth, past the cap on its own; the new store's total must still stay within
    // the cap.
    foreign.write(QByteArray(one * 4, 'x'));
    foreign.close();
    PictureStore again(Folder(), cap);
    EXPECT_LE(again.totalBytes(), cap);
    EXPECT_FALSE(again.Read(names[5]).isEmpty());
    EXPECT_TRUE(QFile::exists(Folder() + QStringLiteral("/README.txt")));
}

}  // namespace
}  // namespace vinylo::catalog
