/*
 * Tests the catalogue's song search over songs built in memory. Titles, singers and ids are set
 * directly, and each id comes from LibraryScanner::IdOf of the song's path. The cases cover
 * ranking, queries written as characters, pinyin, capitals, full-width letters or initials, the
 * rule that every word must match, paging in twenties, empty queries, and lookup by id.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "catalog/library_scanner.h"
#include "catalog/song_index.h"

namespace vinylo::catalog {
namespace {

Song MakeSong(const std::string& title, const std::string& singer, const std::string& path) {
    Song song;
    // The id is derived the same way the scanner does it, so Find can be queried with IdOf of a
    // path.
    song.id = LibraryScanner::IdOf(path);
    song.relativePath = path;
    song.title = title;
    song.singer = singer;
    return song;
}

std::vector<std::string> Titles(const SongIndex::Page& page) {
    std::vector<std::string> titles;
    for (const Song* song : page.songs)
        titles.push_back(song->title);
    return titles;
}

TEST(SongIndexTest, TitleBeforeSingerAndStartBeforeMiddle) {
    const SongIndex index({
        MakeSong("王妃", "张晴", "1.mp3"),      // singer, middle
        MakeSong("夜曲", "晴子", "2.mp3"),      // singer, start
        MakeSong("雨后晴", "无名", "3.mp3"),    // title, middle
        MakeSong("晴天娃娃", "无名", "4.mp3"),  // title, start (longer)
        MakeSong("晴天", "周杰伦", "5.mp3"),    // title, start
        MakeSong("稻香", "周杰伦", "6.mp3"),    // no match
    });
    // All four spellings must give the same order: title matches before singer matches, start
    // matches before middle matches, and of two title-start matches the shorter title comes first.
    for (const char* query : {"晴", "qing", "QING", "ｑｉｎｇ"}) {
        const SongIndex::Page page = index.Search(query, 1);
        EXPECT_EQ(Titles(page),
                  (std::vector<std::string>{"晴天", "晴天娃娃", "雨后晴", "夜曲", "王妃"}))
            << query;
        EXPECT_EQ(page.total, 5u);
    }
}

TEST(SongIndexTest, EveryWordMustMatchTitleOrSinger) {
    const SongIndex index({
        MakeSong("晴天", "周杰伦", "a/晴天.mp3"),
        MakeSong("晴天", "孙燕姿", "b/晴天.mp3"),
        MakeSong("七里香", "周杰伦", "c/七里香.mp3"),
    });
    const SongIndex::Page both = index.Search("周杰伦 晴天", 1);
    ASSERT_EQ(both.songs.size(), 1u);
    EXPECT_EQ(both.songs[0]->singer, "周杰伦");
    // Pinyin initials work per word: zjl matches the singer and qt the title, so together they
    // pick out one song.
    EXPECT_EQ(index.Search("zjl qt", 1).total, 1u);
    EXPECT_EQ(index.Search("zjl", 1).total, 2u);
    EXPECT_EQ(index.Search("周杰伦 稻香", 1).total, 0u);
}

TEST(SongIndexTest, PagesOfTwentyCoverEveryMatchOnce) {
    std::vector<Song> songs;
    for (int i = 0; i < 45; ++i)
        songs.push_back(MakeSong("歌 " + std::to_string(i), "歌手", std::to_string(i) + ".mp3"));
    songs.push_back(MakeSong("别的", "别人", "x.mp3"));
    const SongIndex index(std::move(songs));

    std::set<std::string> seen;
    // 45 matching songs split into pages of 20, 20 and 5; pages past the end are empty yet still
    // report total 45, and the unrelated song never counts.
    const size_t sizes[] = {20, 20, 5, 0, 0};
    for (size_t page = 1; page <= 5; ++page) {
        const SongIndex::Page result = index.Search("ge", page);
        EXPECT_EQ(result.total, 45u);
        EXPECT_EQ(result.songs.size(), sizes[page - 1]) << page;
        for (const Song* song : result.songs)
            EXPECT_TRUE(seen.insert(song->id).second) << song->title << " on two pages";
    }
    EXPECT_EQ(seen.size(), 45u);
    // Page 0 counts as page 1; a page far past the end is empty.
    EXPECT_EQ(Titles(index.Search("ge", 0)), Titles(index.Search("ge", 1)));
    EXPECT_TRUE(index.Search("ge", SIZE_MAX).songs.empty());
}

TEST(SongIndexTest, AnEmptyQueryFindsNothingAndIdsFindTheirSong) {
    const SongIndex index({MakeSong("晴天", "周杰伦", "a.mp3")});
    // An empty or whitespace-only query matches nothing, rather than every song.
    EXPECT_EQ(index.Search("", 1).total, 0u);
    EXPECT_EQ(index.Search("   ", 1).total, 0u);
    const Song* song = index.Find(LibraryScanner::IdOf("a.mp3"));
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->title, "晴天");
    EXPECT_EQ(index.Find("0000000000000000"), nullptr);
}

}  // namespace
}  // namespace vinylo::catalog
