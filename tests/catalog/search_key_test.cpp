#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/pinyin_readings.h"
#include "catalog/search_key.h"

namespace vinylo::catalog {
namespace {

std::vector<std::string> ReadingsOf(char32_t c) {
    std::vector<std::string> out;
    for (std::string_view s : PinyinReadings::Of(c))
        out.emplace_back(s);
    return out;
}

TEST(PinyinReadingsTest, EveryModernReadingWithTheCommonestFirst) {
    EXPECT_EQ(ReadingsOf(U'晴'), std::vector<std::string>{"qing"});
    // Polyphonic: both readings, the common one leading.
    const auto zhong = ReadingsOf(U'重');
    ASSERT_GE(zhong.size(), 2u);
    EXPECT_EQ(zhong.front(), "zhong");
    EXPECT_NE(std::find(zhong.begin(), zhong.end(), "chong"), zhong.end());
    const auto chang = ReadingsOf(U'长');
    EXPECT_NE(std::find(chang.begin(), chang.end(), "zhang"), chang.end());
    EXPECT_NE(std::find(chang.begin(), chang.end(), "chang"), chang.end());
    // ü is typed as v, and by many as u.
    const auto lv = ReadingsOf(U'绿');
    EXPECT_EQ(lv.front(), "lv");
    EXPECT_NE(std::find(lv.begin(), lv.end(), "lu"), lv.end());
    // Characters outside Unihan have none.
    EXPECT_TRUE(ReadingsOf(U'a').empty());
    EXPECT_TRUE(ReadingsOf(U'の').empty());
    // A character of an extension block is in the table too.
    EXPECT_FALSE(ReadingsOf(U'\U00020000').empty());
}

struct FindCase {
    const char* key;
    const char* word;
    int at;  // -1: no match
};

class SearchKeyFindTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(SearchKeyFindTest, FindsTheWordWhereASongBookWould) {
    const FindCase& c = GetParam();
    const auto words = SearchKey::Words(c.word, 8);
    ASSERT_EQ(words.size(), 1u) << c.word;
    EXPECT_EQ(SearchKey(c.key).Find(words.front()), c.at) << c.key << " / " << c.word;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SearchKeyFindTest,
    ::testing::Values(
        // Full pinyin, initials, and every mix of the two.
        FindCase{"晴天", "qingtian", 0}, FindCase{"晴天", "qt", 0}, FindCase{"晴天", "qingt", 0},
        FindCase{"晴天", "qtian", 0}, FindCase{"晴天", "tian", 1}, FindCase{"晴天", "qtx", -1},
        FindCase{"晴天", "qingtiana", -1},
        // Any reading of a polyphonic character.
        FindCase{"重庆森林", "chongqing", 0}, FindCase{"重庆森林", "cqsl", 0},
        FindCase{"重庆森林", "senlin", 2}, FindCase{"绿光", "lvguang", 0},
        FindCase{"绿光", "luguang", 0},
        // Chinese text, pinyin mixed in, digits among characters.
        FindCase{"周杰伦", "杰伦", 1}, FindCase{"晴天", "晴tian", 0},
        FindCase{"2002年的第一场雪", "2002", 0}, FindCase{"2002年的第一场雪", "dycx", 6},
        FindCase{"2002年的第一场雪", "第一场", 6},
        // Case, full-width forms, blanks and punctuation do not count.
        FindCase{"Let It Be", "letitbe", 0}, FindCase{"Let It Be", "ITBE", 3},
        FindCase{"Ｈｅｌｌｏ Ｗｏｒｌｄ", "world", 5}, FindCase{"hello world", "ＷＯＲＬＤ", 5},
        FindCase{"Don't Stop", "dont", 0}, FindCase{"ＡＢＣ１２３", "c12", 2},
        FindCase{"", "a", -1}, FindCase{"abc", "abd", -1}));

TEST(SearchKeyTest, QueriesSplitAtAnyBlankAndDropWordsWithoutLettersOrDigits) {
    const auto words = SearchKey::Words("  周杰伦\u3000Qing\t天 !!! ", 8);
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[0].text, U"周杰伦");
    EXPECT_FALSE(words[0].pinyin);
    EXPECT_EQ(words[1].text, U"qing");
    EXPECT_TRUE(words[1].pinyin);
    EXPECT_EQ(words[2].text, U"天");
    EXPECT_TRUE(SearchKey::Words("!!! ... ", 8).empty());
    EXPECT_TRUE(SearchKey::Words("", 8).empty());
    EXPECT_EQ(SearchKey::Words("a b c d e", 3).size(), 3u);
}

TEST(SearchKeyTest, AWordTooLongForPinyinStillMatchesAsText) {
    const std::string longTitle(100, 'a');
    const auto words = SearchKey::Words(longTitle, 8);
    ASSERT_EQ(words.size(), 1u);
    EXPECT_FALSE(words[0].pinyin);
    EXPECT_EQ(SearchKey("x" + longTitle).Find(words[0]), 1);
}

}  // namespace
}  // namespace vinylo::catalog
