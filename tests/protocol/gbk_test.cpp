#include <gtest/gtest.h>

#include "protocol/gbk.h"

namespace vinylo::protocol {
namespace {

TEST(Gbk, KnownCharactersHaveTheirGbkBytes) {
    EXPECT_EQ(Utf8ToGbk("用户"), "\xD3\xC3\xBB\xA7");
    EXPECT_EQ(Utf8ToGbk("禁言"), "\xBD\xFB\xD1\xD4");
    EXPECT_EQ(Utf8ToGbk("abc|||1"), "abc|||1");
    EXPECT_EQ(GbkToUtf8("\xD3\xC3\xBB\xA7"), "用户");
}

TEST(Gbk, CharactersOutsideGbkSurviveTheRoundTrip) {
    // Emoji and rare ideographs are not in GBK; GB18030 carries them.
    for (const char* text : {"🎵 点歌", "𠀀", "Ünïcödé", "Привет"}) {
        EXPECT_EQ(GbkToUtf8(Utf8ToGbk(text)), text) << text;
    }
}

TEST(Gbk, BadBytesAreReplacedAndTheRestKept) {
    EXPECT_EQ(GbkToUtf8("a\xFF"
                        "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(GbkToUtf8("ab\xD3"), "ab\xEF\xBF\xBD");  // a character cut at the end
    EXPECT_EQ(Utf8ToGbk("a\xC3(b"), "a?(b");
}

TEST(Gbk, OtherCharsetsDecodeWithBadBytesReplaced) {
    EXPECT_EQ(CharsetToUtf8("\xC2\x49\xBA\x71", "big5"), "點歌");
    EXPECT_EQ(CharsetToUtf8("caf\xE9", "iso-8859-1"), "café");
    EXPECT_EQ(CharsetToUtf8("a\x80"
                            "b",
                            "ascii"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(CharsetToUtf8("abc", "no-such-charset"), std::nullopt);
    EXPECT_TRUE(IsGbkCharset("gb2312"));
    EXPECT_TRUE(IsGbkCharset("cp936"));
    EXPECT_FALSE(IsGbkCharset("big5"));
    EXPECT_FALSE(IsGbkCharset("GBK")) << "names come in lower case";
}

std::string Gbk(const char* utf8) {
    return Utf8ToGbk(utf8);
}

// One rule for every cut: GB18030 characters are one, two or four bytes.
TEST(Gbk, CutsKeepWholeCharactersOfOneTwoOrFourBytes) {
    ASSERT_EQ(Gbk("🎵"), "\x94\x39\xC1\x39");
    const struct {
        std::string text;
        size_t max;
        std::string cut;
    } cases[] = {
        {"abc", 8, "abc"},
        {"abcdef", 4, "abcd"},
        {Gbk("中文"), 4, Gbk("中文")},
        {Gbk("中文"), 3, Gbk("中")},
        {"a" + Gbk("中文"), 2, "a"},
        {"a" + Gbk("中文"), 3, "a" + Gbk("中")},
        {std::string(30, 'a') + Gbk("🎵"), 32, std::string(30, 'a')},
        {std::string(30, 'a') + Gbk("🎵"), 34, std::string(30, 'a') + Gbk("🎵")},
        {Gbk("🎵中"), 5, Gbk("🎵")},
        {Gbk("🎵中"), 6, Gbk("🎵中")},
        // Bytes that start no character stand alone; so does a lead byte at
        // the very end, and a four-byte character cut short keeps what is left.
        {std::string("a\x80\xFF") + "b", 3, "a\x80\xFF"},
        {"ab\x81", 3, "ab\x81"},
        {"ab\x94\x39", 3, "ab"},
        {"ab\x94\x39", 4, "ab\x94\x39"},
        {Gbk("中"), 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CutGbk(c.text, c.max), c.cut) << c.max;
    }
    EXPECT_EQ(GbkCharLength(Gbk("🎵"), 0), 4u);
    EXPECT_EQ(GbkCharLength(Gbk("中"), 0), 2u);
    EXPECT_EQ(GbkCharLength("a", 0), 1u);
    EXPECT_EQ(GbkCharLength("a", 1), 0u);
}

TEST(Gbk, ReceivedTextEndsAtTheFirstZeroByte) {
    using namespace std::string_view_literals;
    EXPECT_EQ(TextUpToZero("ab\0cd"sv), "ab");
    EXPECT_EQ(TextUpToZero("abcd"sv), "abcd");
    EXPECT_EQ(TextUpToZero("\0"sv), "");
}

}  // namespace
}  // namespace vinylo::protocol
