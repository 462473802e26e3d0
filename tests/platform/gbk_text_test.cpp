/*
 * Checks that CutToGbkBytes shortens a text to at most a byte limit in its ToGbk encoding while
 * keeping only whole characters: a table of small cases runs through one loop, and a long line
 * shows an odd limit falling back to the last character boundary.
 */
#include "platform/gbk_text.h"

#include <gtest/gtest.h>

#include <string>

namespace vinylo::platform {
namespace {

struct CutCase {
    const char* name;
    QString text;
    size_t maxBytes;
    QString expected;
};

TEST(CutToGbkBytes, KeepsWholeCharactersWithinTheLimit) {
    const QString chinese = QStringLiteral("当前歌曲");  // two bytes each
    const QString emoji = QStringLiteral("a😀b");         // the emoji is four GB18030 bytes
    // Chinese text takes two bytes a character, so a limit of 7 keeps three characters (6 bytes),
    // because the fourth would need 8; the emoji row keeps "a😀" at 5 bytes (1 + 4) but only "a" at
    // 4.
    const CutCase cases[] = {
        {"empty", QString(), 5, QString()},
        {"ascii fits", QStringLiteral("abc"), 3, QStringLiteral("abc")},
        {"ascii cut", QStringLiteral("abcdef"), 4, QStringLiteral("abcd")},
        {"chinese fits exactly", chinese, 8, chinese},
        {"never half a character", chinese, 7, QStringLiteral("当前歌")},
        {"one byte short of the first", chinese, 1, QString()},
        {"mixed", QStringLiteral("a当b"), 2, QStringLiteral("a")},
        {"mixed after the character", QStringLiteral("a当b"), 3, QStringLiteral("a当")},
        {"four-byte character kept whole", emoji, 5, QStringLiteral("a😀")},
        {"four-byte character left out", emoji, 4, QStringLiteral("a")},
        {"limit zero", chinese, 0, QString()},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString cut = CutToGbkBytes(c.text, c.maxBytes);
        EXPECT_EQ(cut, c.expected);
        // This holds for every row whatever its expected text: the cut's own encoding stays within
        // the limit.
        EXPECT_LE(ToGbk(cut).size(), c.maxBytes);
    }
}

TEST(CutToGbkBytes, LongNoticeFitsTheBalloonBuffer) {
    // A NowPlaying line with a long title: 255 bytes is an odd number, so a
    // cut by bytes alone would split a character.
    QString line = QStringLiteral("当前歌曲来自 用户12 点播的《");
    while (ToGbk(line).size() < 400) {
        line += QStringLiteral("很长的歌名");
    }
    const QString cut = CutToGbkBytes(line, 255);
    // The prefix holds 4 one-byte ASCII characters (two spaces and two digits) and two-byte
    // characters otherwise, so each boundary after it falls on an even count and the last one
    // under 255 is 254.
    EXPECT_EQ(ToGbk(cut).size(), 254u);
    EXPECT_TRUE(line.startsWith(cut));
}

}  // namespace
}  // namespace vinylo::platform
