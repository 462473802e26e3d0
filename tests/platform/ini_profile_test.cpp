/*
 * Tests IniProfile, a model of an INI file whose bytes are GBK: it is built from bytes or loaded
 * from a file, read with names compared regardless of the case of ASCII letters, written in place
 * so that every other line keeps its bytes, and saved by replacing the file whole. The tests pin
 * down its value quoting and escaping, the integer reading that clamps at int bounds, the names it
 * refuses, the size and line bounds, and what Source reports for missing, too-large or unreadable
 * files.
 */
#include "platform/ini_profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <climits>

namespace vinylo::platform {
namespace {

using namespace std::string_literals;

// Each test gets its own temporary folder; ReadFile returns "<missing>" when a file cannot be
// opened, so a failed comparison shows that marker instead of empty bytes.
class IniProfileTest : public ::testing::Test {
protected:
    QString PathOf(const QString& name) const { return dir_.filePath(name); }

    void WriteFile(const QString& path, const std::string& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }

    std::string ReadFile(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return "<missing>";
        const QByteArray bytes = file.readAll();
        return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
    }

    QTemporaryDir dir_;
};

TEST_F(IniProfileTest, ChineseKeysAndValuesAreGbkBytesOnDisk) {
    IniProfile profile;
    EXPECT_TRUE(profile.WriteString(QStringLiteral("Wind"), QStringLiteral("用户名"),
                                    QStringLiteral("张三")));
    EXPECT_TRUE(profile.WriteInt(QStringLiteral("Wind"), QStringLiteral("端口"), 800));
    const QString path = PathOf(QStringLiteral("e.ini"));
    ASSERT_TRUE(profile.Save(path));
    // On disk the keys and values are GBK bytes, every line ends in CRLF, and WriteInt stores
    // plain decimal digits.
    EXPECT_EQ(ReadFile(path),
              "[Wind]\r\n"
              "\xD3\xC3\xBB\xA7\xC3\xFB=\xD5\xC5\xC8\xFD\r\n"
              "\xB6\xCB\xBF\xDA=800\r\n");

    const IniProfile loaded = IniProfile::Load(path);
    EXPECT_EQ(loaded.source(), IniProfile::Source::Loaded);
    EXPECT_EQ(loaded.ReadString(QStringLiteral("Wind"), QStringLiteral("用户名")),
              QStringLiteral("张三"));
    EXPECT_EQ(loaded.ReadInt(QStringLiteral("Wind"), QStringLiteral("端口")), 800);
}

TEST_F(IniProfileTest, NamesMatchWhateverTheCaseOfTheirAsciiLetters) {
    // 丄 is 81 41 and 乤 is 81 61: their second bytes are "A" and "a".
    const IniProfile profile = IniProfile::FromBytes(
        "[Wind]\r\n"
        "  IP  =  10.0.0.1  \r\n"
        "[\x81\x41]\r\n"
        "K\x81\x41=upper\r\n");
    struct Case {
        QString section, key, value;
    };
    // Section and key names are trimmed and their ASCII letters folded, but the second byte of a
    // two-byte character is not: 丄 and 乤 differ only in the case of that byte, and they still do
    // not match.
    const Case cases[] = {
        {QStringLiteral("wind"), QStringLiteral("ip"), QStringLiteral("10.0.0.1")},
        {QStringLiteral("WIND"), QStringLiteral("Ip"), QStringLiteral("10.0.0.1")},
        {QStringLiteral(" Wind "), QStringLiteral(" IP"), QStringLiteral("10.0.0.1")},
        {QStringLiteral("丄"), QStringLiteral("k丄"), QStringLiteral("upper")},
        {QStringLiteral("乤"), QStringLiteral("k丄"), QString()},
        {QStringLiteral("丄"), QStringLiteral("K乤"), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(profile.ReadString(c.section, c.key), c.value) << c.section.toStdString();
}

TEST_F(IniProfileTest, CommentsBlankAndUnknownLinesSurviveAndWritesGoInPlace) {
    const std::string original =
        "; settings\n"
        "stray line before any section\r\n"
        "[A]\r\n"
        "x=1\r\n"
        "y=2\r\n"
        "no equals sign here\r\n"
        "\r\n"
        "; about B\r\n"
        "[B]\n"
        "z = 3\n"
        "   \n"
        "[C]\r\n"
        "last=without line end";
    IniProfile profile = IniProfile::FromBytes(original);
    // A profile nobody has written to gives back its bytes unchanged, mixed LF and CRLF endings
    // and a last line without an ending included.
    EXPECT_EQ(profile.ToBytes(), original);  // nothing written: the same bytes

    // "a"/"Y" finds "[A]"/"y" and replaces only the value; a new key goes after the section's last
    // non-blank line, so blank and comment lines that lead into the next section stay ahead of it.
    // New lines end in CRLF even in the LF section B, the unterminated last line gains CRLF, and
    // an unknown section D is appended.
    profile.WriteString(QStringLiteral("a"), QStringLiteral("Y"), QStringLiteral("9"));
    profile.WriteString(QStringLiteral("A"), QStringLiteral("w"), QStringLiteral("new"));
    profile.WriteString(QStringLiteral("B"), QStringLiteral("v"), QStringLiteral("4"));
    profile.WriteString(QStringLiteral("C"), QStringLiteral("next"), QStringLiteral("5"));
    profile.WriteString(QStringLiteral("D"), QStringLiteral("k"), QString());
    EXPECT_EQ(profile.ToBytes(),
              "; settings\n"
              "stray line before any section\r\n"
              "[A]\r\n"
              "x=1\r\n"
              "y=9\r\n"  // replaced in its place, the name as it was spelt
              "no equals sign here\r\n"
              "w=new\r\n"  // after the section's own lines, before what leads to B
              "\r\n"
              "; about B\r\n"
              "[B]\n"
              "z = 3\n"
              "v=4\r\n"
              "   \n"
              "[C]\r\n"
              "last=without line end\r\n"
              "next=5\r\n"
              "[D]\r\n"
              "k=\r\n");
}

TEST_F(IniProfileTest, TheFirstOfTwoSectionsOrKeysOfOneNameIsUsed) {
    // Both "[S]" and "[s]" name one section, and only the first is used: j in the second section
    // cannot be read, and a write replaces the first k in the first section.
    IniProfile profile = IniProfile::FromBytes("[S]\r\nk=1\r\nk=2\r\n[s]\r\nk=3\r\nj=4\r\n");
    EXPECT_EQ(profile.ReadString(QStringLiteral("S"), QStringLiteral("k")), QStringLiteral("1"));
    EXPECT_EQ(profile.ReadString(QStringLiteral("S"), QStringLiteral("j")), QString());
    profile.WriteString(QStringLiteral("s"), QStringLiteral("K"), QStringLiteral("5"));
    EXPECT_EQ(profile.ToBytes(), "[S]\r\nk=5\r\nk=2\r\n[s]\r\nk=3\r\nj=4\r\n");
}

TEST_F(IniProfileTest, MissingFilesSectionsAndKeysReadAsEmptyAndZero) {
    const IniProfile missing = IniProfile::Load(PathOf(QStringLiteral("none.ini")));
    EXPECT_EQ(missing.source(), IniProfile::Source::Missing);
    EXPECT_EQ(missing.ReadString(QStringLiteral("Wind"), QStringLiteral("IP")), QString());
    EXPECT_EQ(missing.ReadInt(QStringLiteral("Rect"), QStringLiteral("Rows")), 0);

    // "Cols" without "=" counts as no key, so it reads as 0, and an empty key name reads as an
    // empty text.
    const IniProfile profile = IniProfile::FromBytes("[Rect]\r\nRows=3\r\nCols\r\n");
    EXPECT_EQ(profile.ReadInt(QStringLiteral("Rect"), QStringLiteral("Cols")), 0);
    EXPECT_EQ(profile.ReadString(QStringLiteral("Setting"), QStringLiteral("Rows")), QString());
    EXPECT_EQ(profile.ReadString(QStringLiteral("Rect"), QString()), QString());
}

TEST_F(IniProfileTest, IntegersAreTheLeadingDecimalNumber) {
    struct Case {
        const char* value;
        int number;
    };
    // The leading decimal number after trimming, with an optional sign: "- 5" and "0x1A" read as
    // 0, and "1.9" as 1. Surrounding quotes are stripped first, so "\"42\"" reads as 42, and
    // numbers beyond the int range clamp to INT_MAX or INT_MIN.
    const Case cases[] = {
        {"12abc", 12},
        {"  -7", -7},
        {"+3", 3},
        {"abc", 0},
        {"", 0},
        {"1.9", 1},
        {"0x1A", 0},
        {"- 5", 0},
        {"\"42\"", 42},
        {"2147483647", INT_MAX},
        {"99999999999999999999", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-99999999999999999999", INT_MIN},
    };
    for (const Case& c : cases) {
        const IniProfile profile = IniProfile::FromBytes("[S]\r\nk="s + c.value + "\r\n");
        EXPECT_EQ(profile.ReadInt(QStringLiteral("S"), QStringLiteral("k")), c.number) << c.value;
    }
}

TEST_F(IniProfileTest, EveryTextReadsBackAsWritten) {
    struct Case {
        QString text;
        std::string line;  // as it stands in the file
    };
    // A value is stored plain when reading it back plain gives the same text; otherwise it is
    // wrapped in double quotes with backslash escapes. So " lead" (trimmed when plain) and
    // 'single' (its quotes stripped when plain) are quoted, while a lone "\"" or say "hi" stays
    // plain.
    const Case cases[] = {
        {QStringLiteral("a=b=c"), "k=a=b=c"},
        {QStringLiteral("两行\r\n第二行"), "k=\"\xC1\xBD\xD0\xD0\\r\\n\xB5\xDA\xB6\xFE\xD0\xD0\""},
        {QStringLiteral("\n"), "k=\"\\n\""},
        {QStringLiteral(" lead"), "k=\" lead\""},
        {QStringLiteral("trail\t"), "k=\"trail\t\""},
        {QStringLiteral("\"quoted\""), "k=\"\\\"quoted\\\"\""},
        {QStringLiteral("'single'"), "k=\"'single'\""},
        {QStringLiteral("\""), "k=\""},
        {QStringLiteral("say \"hi\""), "k=say \"hi\""},
        {QStringLiteral("C:\\music\\a.mp3"), "k=C:\\music\\a.mp3"},
        {QStringLiteral("\"a\\nb\""), "k=\"\\\"a\\\\nb\\\"\""},
        // 乗 is 81 5C: its second byte is no backslash to escape.
        {QStringLiteral("\"乗\""), "k=\"\\\"\x81\x5C\\\"\""},
        {QString(), "k="},
    };
    for (const Case& c : cases) {
        IniProfile profile;
        profile.WriteString(QStringLiteral("S"), QStringLiteral("k"), c.text);
        EXPECT_EQ(profile.ToBytes(), "[S]\r\n" + c.line + "\r\n") << c.text.toStdString();
        const IniProfile again = IniProfile::FromBytes(profile.ToBytes());
        EXPECT_EQ(again.ReadString(QStringLiteral("S"), QStringLiteral("k")), c.text)
            << c.text.toStdString();
    }
    IniProfile profile;
    profile.WriteString(QStringLiteral("S"), QStringLiteral("k"),
                        QStringLiteral("ab") + QChar(0) + QStringLiteral("cd"));
    // The text is written only up to its NUL character, so "cd" is lost.
    EXPECT_EQ(profile.ToBytes(), "[S]\r\nk=ab\r\n");  // a text ends at its zero
}

TEST_F(IniProfileTest, PlainValuesOfOldFilesReadAsTheWindowsFunctionsReadThem) {
    struct Case {
        std::string stored;
        QString read;
    };
    // Plain values are trimmed and lose a matching pair of outer quotes, double or single, but
    // their backslashes are never escapes: "\"tail\\\"" reads as tail\. Mismatched or unpaired
    // quotes are left as they stand.
    const Case cases[] = {
        {"He said \"hi\"", QStringLiteral("He said \"hi\"")},
        {"C:\\music\\a.mp3", QStringLiteral("C:\\music\\a.mp3")},
        {"a\\nb", QStringLiteral("a\\nb")},
        {"\"C:\\music\"", QStringLiteral("C:\\music")},  // quotes go, the rest stays
        {"\"tail\\\"", QStringLiteral("tail\\")},
        {"'x'", QStringLiteral("x")},
        {"'x\"", QStringLiteral("'x\"")},
        {"\"abc", QStringLiteral("\"abc")},
        {"  spaced  ", QStringLiteral("spaced")},
        {"\x81\x5C\\", QStringLiteral("乗\\")},
    };
    for (const Case& c : cases) {
        const IniProfile profile = IniProfile::FromBytes("[S]\r\nk=" + c.stored + "\r\n");
        EXPECT_EQ(profile.ReadString(QStringLiteral("S"), QStringLiteral("k")), c.read) << c.stored;
    }
}

TEST_F(IniProfileTest, NamesTheFileCannotHoldAreRefused) {
    IniProfile profile = IniProfile::FromBytes("[S]\r\nk=1\r\n");
    // The refused names are a key with "=", an empty or blank key, a key starting with "[" or ";",
    // and a key or section holding a line break or a NUL character.
    const std::pair<QString, QString> refused[] = {
        {QStringLiteral("S"), QStringLiteral("a=b")},
        {QStringLiteral("S"), QString()},
        {QStringLiteral("S"), QStringLiteral("  ")},
        {QStringLiteral("S"), QStringLiteral("[x")},
        {QStringLiteral("S"), QStringLiteral(";x")},
        {QStringLiteral("S"), QStringLiteral("a\nb")},
        {QStringLiteral("a\r\nb"), QStringLiteral("k")},
        {QStringLiteral("S"), QStringLiteral("a") + QChar(0) + QStringLiteral("b")},
    };
    for (const auto& [section, key] : refused)
        EXPECT_FALSE(profile.WriteString(section, key, QStringLiteral("v"))) << key.toStdString();
    // None of the refused writes changed the profile.
    EXPECT_EQ(profile.ToBytes(), "[S]\r\nk=1\r\n");

    // A section name may hold "]": the header ends at the last one.
    EXPECT_TRUE(
        profile.WriteString(QStringLiteral("a]b"), QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_EQ(IniProfile::FromBytes(profile.ToBytes())
                  .ReadString(QStringLiteral("a]b"), QStringLiteral("k")),
              QStringLiteral("v"));
}

TEST_F(IniProfileTest, FilesPastTheBoundsAreRefused) {
    // Going one byte past kMaxBytes, or one line past kMaxLines, marks the profile TooLarge.
    const std::string tooLong(IniProfile::kMaxBytes + 1, 'x');
    EXPECT_EQ(IniProfile::FromBytes(tooLong).source(), IniProfile::Source::TooLarge);
    EXPECT_EQ(IniProfile::FromBytes(std::string(IniProfile::kMaxLines + 1, '\n')).source(),
              IniProfile::Source::TooLarge);

    const QString big = PathOf(QStringLiteral("big.ini"));
    WriteFile(big, "[S]\r\nk=1\r\n" + tooLong);
    const IniProfile loaded = IniProfile::Load(big);
    EXPECT_EQ(loaded.source(), IniProfile::Source::TooLarge);
    // A file past the bound is refused whole: not even its first key can be read.
    EXPECT_EQ(loaded.ReadString(QStringLiteral("S"), QStringLiteral("k")), QString());

    // Neither a folder nor a pipe is read (a pipe would block).
    EXPECT_EQ(IniProfile::Load(dir_.path()).source(), IniProfile::Source::Unreadable);
    const QString pipe = PathOf(QStringLiteral("pipe.ini"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_EQ(IniProfile::Load(pipe).source(), IniProfile::Source::Unreadable);
}

TEST_F(IniProfileTest, SavesReplaceTheFileWholeAndNeverWritePastTheBound) {
    const QString path = PathOf(QStringLiteral("gq.ini"));
    WriteFile(path, "[Rect]\r\nRows=1\r\n");
    IniProfile profile = IniProfile::Load(path);
    profile.WriteString(QStringLiteral("Rect"), QStringLiteral("Rows"), QStringLiteral("2"));
    ASSERT_TRUE(profile.Save(path));
    // The save replaced the file, and no temporary file is left in the folder beside it.
    EXPECT_EQ(ReadFile(path), "[Rect]\r\nRows=2\r\n");
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{QStringLiteral("gq.ini")});

    // A value of kMaxBytes characters puts the file past the bound, so Save fails and both the old
    // bytes and the folder's contents stay as they were.
    profile.WriteString(QStringLiteral("Rect"), QStringLiteral("Big"),
                        QString(static_cast<qsizetype>(IniProfile::kMaxBytes), QLatin1Char('x')));
    EXPECT_FALSE(profile.Save(path));
    EXPECT_EQ(ReadFile(path), "[Rect]\r\nRows=2\r\n");
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{QStringLiteral("gq.ini")});
}

TEST_F(IniProfileTest, AMissingFolderIsCreatedOnlyWhenAskedFor) {
    IniProfile profile;
    profile.WriteString(QStringLiteral("Wind"), QStringLiteral("IP"), QStringLiteral("127.0.0.1"));
    const QString path = PathOf(QStringLiteral("config/vinylo/e.ini"));
    // Without Folder::Create a save into folders that do not exist fails and creates none of them.
    EXPECT_FALSE(profile.Save(path));
    EXPECT_FALSE(QFileInfo::exists(PathOf(QStringLiteral("config"))));
    ASSERT_TRUE(profile.Save(path, IniProfile::Folder::Create));
    EXPECT_EQ(ReadFile(path), "[Wind]\r\nIP=127.0.0.1\r\n");
}

}  // namespace
}  // namespace vinylo::platform
