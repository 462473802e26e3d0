// The sample library as the catalogue sees it: real files made by sox,
// espeak-ng and TagLib, scanned by the catalogue's own library code.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <taglib/fileref.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <map>

#include "catalog/library_file.h"
#include "catalog/song_library.h"
#include "catalog/tag_reader.h"
#include "tools/jukebox/sample_library.h"

namespace vinylo::jukebox {
namespace {

using ::testing::ElementsAre;
// A minute for the scan to report, long enough for the library to read every generated file.
constexpr int kDeadlineMs = 60000;

// Collects the titles of the songs Search returns for the query, in the order it returns them, so
// ElementsAre below checks their order as well as which songs match.
std::vector<std::string> Titles(const catalog::SongIndex& index, const char* query) {
    std::vector<std::string> titles;
    for (const catalog::Song* song : index.Search(query, 1).songs)
        titles.push_back(song->title);
    return titles;
}

// The sample library is made once for the whole suite, inside "music/sample" of a temporary
// folder, and both tests share it; the extra "music" level lets the second test check that nothing
// else was left beside "sample".
class SampleLibraryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        catalog::TagReader::SilenceDiagnostics();
        temp_ = new QTemporaryDir;
        folder_ = temp_->filePath(QStringLiteral("music/sample"));
        // The outcome is only kept here; each test asserts it first, so a failed Make shows its
        // error in every test.
        made_ = SampleLibrary::Make(folder_);
    }
    static void TearDownTestSuite() {
        // Deleting the QTemporaryDir removes the folder and everything Make wrote into it.
        delete temp_;
        temp_ = nullptr;
    }

    static inline QTemporaryDir* temp_ = nullptr;
    static inline QString folder_;
    static inline SampleLibrary::Result made_;
};

TEST_F(SampleLibraryTest, TheCatalogueFindsEverySongWithItsTagsAndCover) {
    ASSERT_EQ(made_.outcome, SampleLibrary::Outcome::Made) << made_.error.toStdString();
    EXPECT_TRUE(SampleLibrary::IsMade(folder_));
    const std::string root = QDir(folder_).canonicalPath().toStdString();
    catalog::SongLibrary library(root);
    QSignalSpy scanned(&library, &catalog::SongLibrary::scanned);
    library.Rescan();
    ASSERT_TRUE(scanned.wait(kDeadlineMs));
    const auto index = library.index();
    // Equal counts mean the marker that IsMade looks for was not taken for a song.
    ASSERT_EQ(index->size(), SampleLibrary::Songs().size()) << "the marker is no song";

    std::map<std::string, const catalog::Song*> byPath;
    for (const catalog::Song& song : index->songs())
        byPath[song.relativePath] = &song;
    for (const SampleSong& sample : SampleLibrary::Songs()) {
        SCOPED_TRACE(sample.path.toStdString());
        // operator[] inserts a null entry for a path the scan never found, which the next
        // assertion then catches.
        const catalog::Song* song = byPath[sample.path.toStdString()];
        ASSERT_NE(song, nullptr);
        EXPECT_EQ(song->title, sample.title.toStdString());
        EXPECT_EQ(song->singer, sample.singer.toStdString());
        EXPECT_TRUE(song->embeddedCover);
        // The cover the catalogue serves is the one drawn for the song.
        const auto file = catalog::LibraryFile::Open(root, song->relativePath);
        ASSERT_TRUE(file);
        EXPECT_EQ(catalog::TagReader::EmbeddedPicture(*file, "ogg", 1 << 20),
                  SampleLibrary::CoverJpeg(sample));
        // A few seconds: long enough to cut, short enough for a demo.
        const TagLib::FileRef ref(
            QFile::encodeName(folder_ + QLatin1Char('/') + sample.path).constData());
        ASSERT_FALSE(ref.isNull());
        // Each song must last between 4000 and 9000 ms.
        EXPECT_GE(ref.audioProperties()->lengthInMilliseconds(), 4000);
        EXPECT_LE(ref.audioProperties()->lengthInMilliseconds(), 9000);
    }

    // What the demo and a first-time user search for.
    EXPECT_THAT(Titles(*index, "qt"), ElementsAre("晴天"));
    EXPECT_THAT(Titles(*index, "cqsl"), ElementsAre("重庆森林"));
    // Order matters here: "lxy" must give 晴天 before 七里香.
    EXPECT_THAT(Titles(*index, "lxy"), ElementsAre("晴天", "七里香"));
    EXPECT_THAT(Titles(*index, "café"), ElementsAre("Café Olé"));
    EXPECT_THAT(Titles(*index, "paper"), ElementsAre("Paper Planes"));
}

TEST_F(SampleLibraryTest, IsMadeOnceAndNeverOverAFolderOfSomeoneElse) {
    ASSERT_EQ(made_.outcome, SampleLibrary::Outcome::Made) << made_.error.toStdString();
    const QString song = folder_ + QLatin1Char('/') + SampleLibrary::Songs().front().path;
    const QDateTime written = QFileInfo(song).lastModified();
    EXPECT_EQ(SampleLibrary::Make(folder_).outcome, SampleLibrary::Outcome::AlreadyThere);
    // An unchanged modification time shows the second Make rewrote nothing.
    EXPECT_EQ(QFileInfo(song).lastModified(), written);
    // Nothing of the work was left beside it.
    EXPECT_EQ(QDir(temp_->filePath(QStringLiteral("music")))
                  .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("sample")});

    // Someone's own music is left exactly as it is.
    const QString theirs = temp_->filePath(QStringLiteral("theirs"));
    ASSERT_TRUE(QDir().mkpath(theirs));
    QFile own(theirs + QStringLiteral("/song.mp3"));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.close();
    // The folder already holds a file that is not part of the sample, so Make must fail, say the
    // folder is "left alone" in its error, and leave the listing as only song.mp3.
    const SampleLibrary::Result refused = SampleLibrary::Make(theirs);
    EXPECT_EQ(refused.outcome, SampleLibrary::Outcome::Failed);
    EXPECT_THAT(refused.error.toStdString(), ::testing::HasSubstr("left alone"));
    EXPECT_EQ(QDir(theirs).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("song.mp3")});
}

}  // namespace
}  // namespace vinylo::jukebox
