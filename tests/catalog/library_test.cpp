/*
 * Tests the song library against real files in a temporary folder. LibraryScanner lists songs from
 * their tags or file names, stays inside the folder and reuses records for unchanged files.
 * LibraryFile opens only plain files inside the folder, and SongLibrary rescans when its folders
 * change. The fixture makes a library folder and an outside folder beside it, and the song-file
 * helpers write small tagged or damaged audio files. Links, a FIFO and file times are set with
 * POSIX calls, and open descriptors are counted through /proc.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <taglib/mpegfile.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <map>

#include "catalog/library_file.h"
#include "catalog/library_scanner.h"
#include "catalog/song_index.h"
#include "catalog/song_library.h"
#include "tests/catalog/song_files.h"

namespace vinylo::catalog {
namespace {

using testing::SongTags;
namespace fs = std::filesystem;

// A library folder beside a folder of things outside it.
class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp_.isValid());
        // Resolves the temporary path so that root_ holds no links or dot parts, because folder
        // paths from the scan are compared with paths built from it.
        const std::string base = fs::canonical(temp_.path().toStdString()).native();
        root_ = base + "/library";
        outside_ = base + "/outside";
        fs::create_directories(root_);
        fs::create_directories(outside_);
    }

    std::string In(const std::string& relative) const { return root_ + "/" + relative; }

    // Counts the entries of /proc/self/fd, so it works only where that folder exists. The
    // iterator's own descriptor is counted the same way in each call.
    static size_t OpenFiles() {
        return static_cast<size_t>(
            std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
    }

    // title -> singer of every song the scan lists.
    std::map<std::string, std::string> Listed() const {
        std::map<std::string, std::string> out;
        // Passing nullptr means there is no previous index, so each file is read. Songs that share
        // a title collapse into one map entry.
        for (const Song& song : LibraryScanner::Scan(root_, nullptr).songs)
            out[song.title] = song.singer;
        return out;
    }

    // Removes the folder and everything in it when the test ends.
    QTemporaryDir temp_;
    std::string root_;
    std::string outside_;
};

TEST_F(LibraryTest, TagsWhereThereAreAndFileNamesWhereNot) {
    testing::WriteMp3(In("周杰伦/晴天.mp3"), SongTags{"晴天", "周杰伦", {}});
    testing::WriteFlac(In("重庆森林.flac"), SongTags{"重庆森林", "王菲", {}});
    testing::WriteWav(In("tagged.wav"), SongTags{"Let It Be", "The Beatles", {}});
    // A file without tags is listed by its file name without the extension, with an empty singer.
    testing::WriteWav(In("untagged/无题.wav"));
    // Damaged files are listed by name, never stop the scan.
    testing::WriteFile(In("broken.mp3"), "this is no MPEG stream at all");
    // Keeps only the first 60 bytes of a valid FLAC file.
    testing::WriteFile(In("truncated.flac"), testing::ReadFile(In("重庆森林.flac")).substr(0, 60));
    testing::WriteFile(In("empty.ogg"), "");
    // Not songs: other files and hidden names.
    testing::WriteFile(In("notes.txt"), "x");
    // A hidden folder and a hidden file are both skipped, even though they hold tags.
    testing::WriteWav(In(".hidden/secret.wav"), SongTags{"hidden", "", {}});
    testing::WriteWav(In(".dotfile.wav"), SongTags{"dotfile", "", {}});

    const std::map<std::string, std::string> expected = {
        {"晴天", "周杰伦"}, {"重庆森林", "王菲"}, {"Let It Be", "The Beatles"},
        {"无题", ""},       {"broken", ""},       {"truncated", ""},
        {"empty", ""}};
    const size_t openBefore = OpenFiles();
    EXPECT_EQ(Listed(), expected);
    // The scan must close each file it opened, damaged ones included.
    EXPECT_EQ(OpenFiles(), openBefore) << "the scan left files open";
}

TEST_F(LibraryTest, NothingOutsideTheFolderIsListed) {
    testing::WriteWav(In("inside.wav"), SongTags{"inside", "", {}});
    testing::WriteWav(outside_ + "/outside.wav", SongTags{"outside", "", {}});
    // Absolute, folder and relative links that lead out of the folder are all left out.
    fs::create_symlink(outside_ + "/outside.wav", In("link-out.wav"));
    fs::create_symlink(outside_, In("folder-out"));
    fs::create_symlink("../outside/outside.wav", In("relative-out.wav"));
    // A link that stays inside is a song like any other.
    fs::create_symlink(In("inside.wav"), In("link-in.wav"));

    const LibraryScanner::Result result = LibraryScanner::Scan(root_, nullptr);
    std::vector<std::string> paths;
    for (const Song& song : result.songs)
        paths.push_back(song.relativePath);
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"inside.wav", "link-in.wav"}));
    // The linked outside folder is not taken as a library folder either.
    EXPECT_EQ(std::count(result.folders.begin(), result.folders.end(), In("folder-out")), 0);
}

TEST_F(LibraryTest, IdsStayTheSameAcrossScansAndUnchangedFilesAreNotReadAgain) {
    testing::WriteWav(In("a.wav"), SongTags{"A", "", {}});
    testing::WriteWav(In("b.wav"), SongTags{"B", "", {}});
    const SongIndex first(LibraryScanner::Scan(root_, nullptr).songs);
    ASSERT_EQ(first.size(), 2u);

    // Change b's tags and give it a new time; a's file stays as it was.
    testing::WriteWav(In("b.wav"), SongTags{"B2", "", {}});
    // Leaves the access time alone and sets the modification time to 2000000000 seconds, so the
    // scan sees b's time differ from the first scan.
    struct timespec times[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, In("b.wav").c_str(), times, 0), 0);
    // A record for a.wav that only the reuse can produce.
    std::vector<Song> previousSongs = first.songs();
    for (Song& song : previousSongs)
        if (song.relativePath == "a.wav")
            song.title = "A as remembered";
    const SongIndex previous(std::move(previousSongs));

    // previous is handed to the scan so that records for unchanged files can be taken from it.
    const SongIndex second(LibraryScanner::Scan(root_, &previous).songs);
    // Ids come from the relative path, so the same file has the same id in both indexes.
    const Song* a = second.Find(LibraryScanner::IdOf("a.wav"));
    const Song* b = second.Find(LibraryScanner::IdOf("b.wav"));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->title, "A as remembered");
    EXPECT_EQ(b->title, "B2");
    EXPECT_EQ(a->id, first.Find(a->id)->id);
}

TEST_F(LibraryTest, CheckedOpenReadsOnlyRegularFilesInsideTheFolder) {
    testing::WriteFile(In("dir/song.mp3"), "inside");
    testing::WriteFile(outside_ + "/secret.txt", "TOP-SECRET");
    fs::create_symlink(outside_ + "/secret.txt", In("dir/link.mp3"));
    fs::create_symlink(outside_, In("out"));
    ASSERT_EQ(::mkfifo(In("fifo.mp3").c_str(), 0600), 0);

    // Paths are given relative to root_.
    const auto inside = LibraryFile::Open(root_, "dir/song.mp3");
    ASSERT_TRUE(inside);
    // ReadAll gets an upper bound of 100 bytes, more than the six the file holds.
    EXPECT_EQ(inside->ReadAll(100), QByteArray("inside"));
    EXPECT_EQ(inside->size(), 6);

    // These are refused: parent steps, a dot step, an absolute path, a link leading outside, a
    // path through a linked folder, a directory, a FIFO, an empty path, a doubled slash and a
    // missing file.
    for (const char* path : {"../outside/secret.txt", "dir/../../outside/secret.txt",
                             "dir/./song.mp3", "/etc/passwd", "dir/link.mp3", "out/secret.txt",
                             "dir", "fifo.mp3", "", "dir//song.mp3", "missing.mp3"}) {
        EXPECT_FALSE(LibraryFile::Open(root_, path)) << path;
    }
    // The 14-byte string has a NUL after a valid name, and the name must not be cut there and
    // accepted.
    EXPECT_FALSE(LibraryFile::Open(root_, std::string("dir/song.mp3\0x", 14)));
}

TEST_F(LibraryTest, TheLibraryRescansWhenItsFoldersChange) {
    testing::WriteWav(In("one.wav"), SongTags{"one", "", {}});
    // Creating the library does not scan, so the index stays empty until Rescan is called.
    SongLibrary library(root_);
    QSignalSpy scanned(&library, &SongLibrary::scanned);
    EXPECT_EQ(library.index()->size(), 0u);
    library.Rescan();
    ASSERT_TRUE(scanned.wait(10000));
    // The first argument of scanned is the number of songs found.
    EXPECT_EQ(scanned.takeFirst().at(0).toLongLong(), 1);
    // Kept so the test can check later that rescans do not change an index handed out earlier.
    const std::shared_ptr<const SongIndex> before = library.index();

    // A new song in a folder the scan found, and one in a new folder.
    testing::WriteWav(In("two.wav"), SongTags{"two", "", {}});
    // There is no Rescan call here: a change in a watched folder starts a scan on its own.
    ASSERT_TRUE(scanned.wait(10000));
    EXPECT_EQ(library.index()->size(), 2u);
    fs::create_directories(In("new"));
    // Waits for the scan caused by the new folder, so that the folder is watched before a file is
    // written into it.
    ASSERT_TRUE(scanned.wait(10000));
    testing::WriteWav(In("new/three.wav"), SongTags{"three", "", {}});
    // Writing a file can cause more than one scan, so the test waits until one of them has listed
    // the third song.
    while (library.index()->size() < 3)
        ASSERT_TRUE(scanned.wait(10000));
    // With a limit of 1, Search still reports the total number of matches.
    EXPECT_EQ(library.index()->Search("three", 1).total, 1u);
    // Whoever still holds the old index reads it unchanged.
    EXPECT_EQ(before->size(), 1u);
}

}  // namespace
}  // namespace vinylo::catalog
