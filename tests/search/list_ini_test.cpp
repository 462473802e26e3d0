// Report lists kept in INI files (the requested songs in gq.ini), with real
// files in a temporary folder.
#include "client/search/list_ini.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace vinylo::client {
namespace {

using platform::IniProfile;
using ui::ReportModel;

// Both the fixture's list and each reloaded list use the requested-song design, so any change
// after a load shows up in the comparisons against it.
std::vector<SongListModel::DesignedColumn> DesignedColumns() {
    return SongListModel::RequestedSongColumns();
}

// Every field is built from the title, so rows made from different titles differ in every cell. A
// row that moves or is mixed up therefore cannot go unnoticed.
SongRecord Record(const char* title) {
    const QString name = QString::fromUtf8(title);
    return {name, name + QStringLiteral("的歌手"), QStringLiteral("http://127.0.0.1/") + name,
            QStringLiteral("http://127.0.0.1/cover/") + name};
}

// A song's row as the list shows it.
QStringList Song(const char* title) {
    const SongRecord song = Record(title);
    return {song.title, song.singer, song.playUrl, song.coverUrl};
}

// Reads every cell through the ReportModel interface, including any columns beyond the designed
// four, so the rows are compared as a view would show them.
std::vector<QStringList> Rows(const ReportModel& list) {
    std::vector<QStringList> rows;
    for (int r = 0; r < list.RowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < list.ColumnCount(); ++c)
            cells << list.CellText(r, c);
        rows.push_back(cells);
    }
    return rows;
}

std::vector<ReportModel::Column> Columns(const ReportModel& list) {
    std::vector<ReportModel::Column> columns;
    for (int c = 0; c < list.ColumnCount(); ++c)
        columns.push_back({list.ColumnTitle(c), list.ColumnWidth(c)});
    return columns;
}

MATCHER_P2(IsColumn, title, width, "") {
    return arg.title == QString::fromUtf8(title) && arg.width == width;
}

// dir_ is declared before path_, and members are set up in the order they are declared. path_
// calls dir_.filePath, so the temporary folder must exist before that call.
class ListIniTest : public ::testing::Test {
protected:
    // Writes raw bytes, so a test controls the exact file content, including CRLF line ends and
    // GBK bytes. The ASSERT inside it only leaves this helper.
    void WriteFile(const std::string& bytes) {
        QFile file(path_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    // Returns "<missing>" when the file cannot be opened, so a missing file cannot be mistaken for
    // an empty one.
    std::string ReadFile() {
        QFile file(path_);
        if (!file.open(QIODevice::ReadOnly))
            return "<missing>";
        return file.readAll().toStdString();
    }

    QTemporaryDir dir_;
    const QString path_ = dir_.filePath(QStringLiteral("gq.ini"));
    SongListModel list_{DesignedColumns()};
    ListViewSettings settings_;
};

// Inserting at row 0 twice puts B in front of A. Only column 2's width is changed, so after the
// reload the other columns must keep their designed 150, 100 and 50.
TEST_F(ListIniTest, RequestsAThenBComeBackAsBThenA) {
    list_.Insert(0, Record("A"));
    list_.Insert(0, Record("B"));
    list_.SetColumnWidth(2, 300);  // as the user left it
    ASSERT_TRUE(SaveListToIni(list_, settings_, path_));

    SongListModel restarted(DesignedColumns());
    LoadListFromIni(restarted, path_);
    EXPECT_THAT(Rows(restarted), ::testing::ElementsAre(Song("B"), Song("A")));
    EXPECT_THAT(
        Columns(restarted),
        ::testing::ElementsAre(IsColumn("歌曲名称", 150), IsColumn("歌手名称", 100),
                               IsColumn("获取地址成功才能点歌", 300), IsColumn("歌曲封面", 50)));
}

// Removing row 2 three times drops the rows titled 3, 4 and 5. The second save rewrites Rows=2 but
// leaves sections [2] to [4] in the file. Loading must follow Rows and ignore those old sections.
TEST_F(ListIniTest, AShrunkListLeavesTheOldRowSectionsAndLoadsItsOwnRows) {
    for (const char* title : {"1", "2", "3", "4", "5"})
        list_.Append({Record(title)});
    ASSERT_TRUE(SaveListToIni(list_, settings_, path_));
    for (int i = 0; i < 3; ++i)
        list_.Remove(2);
    ASSERT_TRUE(SaveListToIni(list_, settings_, path_));

    const IniProfile file = IniProfile::Load(path_);
    EXPECT_EQ(file.ReadInt(QStringLiteral("Rect"), QStringLiteral("Rows")), 2);
    for (const char* section : {"2", "3", "4"})
        EXPECT_FALSE(file.ReadString(QString::fromUtf8(section), QStringLiteral("0")).isEmpty())
            << section;

    SongListModel restarted(DesignedColumns());
    LoadListFromIni(restarted, path_);
    EXPECT_THAT(Rows(restarted), ::testing::ElementsAre(Song("1"), Song("2")));
}

// Cols=6 is two more than the design, so loading appends two columns. The file gives them their
// names and widths, and Name5 is missing, so its title is empty. Row [0] has only keys 0 and 5, so
// cells 1 to 4 load empty.
TEST_F(ListIniTest, ColsSixGrowsTheListWithTheNamesAndWidthsOfTheFile) {
    const std::string file =
        "[Rect]\r\nRows=1\r\nCols=6\r\n"
        "[Cols]\r\nWidth0=10\r\nName0=a\r\nWidth1=11\r\nName1=b\r\nWidth2=12\r\nName2=c\r\n"
        "Width3=13\r\nName3=d\r\nWidth4=44\r\nName4=\xC7\xE7\xCC\xEC\r\nWidth5=55\r\n"
        "[0]\r\n0=x\r\n5=y\r\n";
    WriteFile(file);
    LoadListFromIni(list_, path_);
    EXPECT_THAT(Columns(list_),
                ::testing::ElementsAre(IsColumn("a", 10), IsColumn("b", 11), IsColumn("c", 12),
                                       IsColumn("d", 13), IsColumn("晴天", 44), IsColumn("", 55)));
    EXPECT_THAT(Rows(list_), ::testing::ElementsAre(QStringList{
                                 QStringLiteral("x"), {}, {}, {}, {}, QStringLiteral("y")}));

    // Skipping the settings still grows the list, and keeps its own columns.
    SongListModel skipping(DesignedColumns());
    // The third argument skips the file's settings. The designed titles and widths stay, including
    // 529 for column 2, and the added columns get the default width. The cells still load from the
    // file.
    LoadListFromIni(skipping, path_, true);
    EXPECT_THAT(
        Columns(skipping),
        ::testing::ElementsAre(IsColumn("歌曲名称", 150), IsColumn("歌手名称", 100),
                               IsColumn("获取地址成功才能点歌", 529), IsColumn("歌曲封面", 50),
                               IsColumn("", ReportModel::kDefaultColumnWidth),
                               IsColumn("", ReportModel::kDefaultColumnWidth)));
    EXPECT_EQ(skipping.CellText(0, 5), QStringLiteral("y"));
}

// Without a [Rect] section, neither rows nor the [Cols] names and widths are applied, so the
// designed columns are left as they are. A file that does not exist also loads nothing.
TEST_F(ListIniTest, AFileWithoutRectLoadsNothing) {
    WriteFile("[Cols]\r\nWidth0=1\r\nName0=x\r\nWidth4=9\r\n[0]\r\n0=a\r\n");
    LoadListFromIni(list_, path_);
    EXPECT_EQ(list_.RowCount(), 0);
    EXPECT_THAT(
        Columns(list_),
        ::testing::ElementsAre(IsColumn("歌曲名称", 150), IsColumn("歌手名称", 100),
                               IsColumn("获取地址成功才能点歌", 529), IsColumn("歌曲封面", 50)));
    LoadListFromIni(list_, dir_.filePath(QStringLiteral("none.ini")));
    EXPECT_EQ(list_.RowCount(), 0);
}

// The expected bytes fix the order of the sections (Rect, Setting, Cols, then the rows), the order
// of the keys and the CRLF line ends. BackgroundColor is the red, green and blue of QColor(1, 2,
// 3) packed with red in the low byte: 1 + 2·256 + 3·65536 = 197121. The empty cover URL is still
// written as "3=".
TEST_F(ListIniTest, TheFileIsGbkWithItsKeysInTheirOrder) {
    list_.Append({{QStringLiteral("晴天"), QStringLiteral("周杰伦"),
                   QStringLiteral("http://127.0.0.1/1.mp3"), QString()}});
    settings_.width = 580;
    settings_.height = 344;
    settings_.backgroundColor = QColor(1, 2, 3);
    ASSERT_TRUE(SaveListToIni(list_, settings_, path_));
    EXPECT_EQ(ReadFile(),
              "[Rect]\r\nRows=1\r\nCols=4\r\n"
              "[Setting]\r\nWidth=580\r\nHeight=344\r\nBorder=1\r\nVisible=\xD5\xE6\r\n"
              "TextColor=0\r\nTextBackColor=16777215\r\nBackgroundColor=197121\r\n"
              "NoHead=0\r\nSelectRow=1\r\nClickHead=0\r\nShowListBorder=0\r\nDragHead=0\r\n"
              "EditAllow=0\r\nSortAllow=0\r\nCheckBox=0\r\nFlatScrollBar=0\r\nSelectOnly=1\r\n"
              "SelectNow=-1\r\nShowSelectAlways=1\r\n"
              "[Cols]\r\nWidth0=150\r\nName0=\xB8\xE8\xC7\xFA\xC3\xFB\xB3\xC6\r\n"
              "Width1=100\r\nName1=\xB8\xE8\xCA\xD6\xC3\xFB\xB3\xC6\r\n"
              "Width2=529\r\nName2=\xBB\xF1\xC8\xA1\xB5\xD8\xD6\xB7\xB3\xC9\xB9\xA6\xB2\xC5\xC4\xDC"
              "\xB5\xE3\xB8\xE8\r\n"
              "Width3=50\r\nName3=\xB8\xE8\xC7\xFA\xB7\xE2\xC3\xE6\r\n"
              "[0]\r\n0=\xC7\xE7\xCC\xEC\r\n1=\xD6\xDC\xBD\xDC\xC2\xD7\r\n"
              "2=http://127.0.0.1/1.mp3\r\n3=\r\n");
}

// When settings are skipped on save, the [Setting] section already in the file stays byte for
// byte. Width stays 1, Height is not added and the unknown Mine key survives. [Rect] is still
// rewritten with the new row count.
TEST_F(ListIniTest, SkippingSettingsOnSaveKeepsTheSectionAsItWas) {
    WriteFile("[Rect]\r\nRows=0\r\nCols=4\r\n[Setting]\r\nWidth=1\r\nMine=kept\r\n");
    list_.Append({Record("A")});
    settings_.width = 580;
    ASSERT_TRUE(SaveListToIni(list_, settings_, path_, true));
    const IniProfile file = IniProfile::Load(path_);
    EXPECT_EQ(file.ReadString(QStringLiteral("Setting"), QStringLiteral("Width")),
              QStringLiteral("1"));
    EXPECT_EQ(file.ReadString(QStringLiteral("Setting"), QStringLiteral("Height")), QString());
    EXPECT_EQ(file.ReadString(QStringLiteral("Setting"), QStringLiteral("Mine")),
              QStringLiteral("kept"));
    EXPECT_EQ(file.ReadInt(QStringLiteral("Rect"), QStringLiteral("Rows")), 1);

    // With no file to keep a section from, a save that skips settings writes no [Setting] section
    // at all.
    QFile::remove(path_);
    ASSERT_TRUE(SaveListToIni(list_, settings_, path_, true));
    EXPECT_EQ(ReadFile().find("Setting"), std::string::npos);

    // Saving without skipping writes the section in full.
    ASSERT_TRUE(SaveListToIni(list_, settings_, path_));
    EXPECT_EQ(IniProfile::Load(path_).ReadInt(QStringLiteral("Setting"), QStringLiteral("Width")),
              580);
}

// The values include equals signs, CRLF, a lone LF, padding spaces, both kinds of quotes and a
// backslash. Each must read back unchanged, and so must a column title with a line break.
TEST_F(ListIniTest, LineBreaksEqualsSignsAndQuotesComeBackAsTheyWere) {
    list_.Append({{QStringLiteral("a=b=c"), QStringLiteral("第一行\r\n第二行"),
                   QStringLiteral("\n"), QStringLiteral(" padded ")},
                  {QStringLiteral("\"quoted\""), QStringLiteral("back\\slash"),
                   QStringLiteral("'x'"), QStringLiteral("=")}});
    list_.SetColumnTitle(0, QStringLiteral("两\n行"));
    ASSERT_TRUE(SaveListToIni(list_, settings_, path_));

    SongListModel restarted(DesignedColumns());
    LoadListFromIni(restarted, path_);
    EXPECT_EQ(Rows(restarted), Rows(list_));
    EXPECT_EQ(restarted.ColumnTitle(0), QStringLiteral("两\n行"));
}

// Values written with no escaping at all must load as they stand. Quotes stay, and the backslash
// sequences stay literal text rather than being turned into line breaks.
TEST_F(ListIniTest, OldPlainFilesReadAsTheyStand) {
    WriteFile(
        "[Rect]\r\nRows=1\r\nCols=4\r\n"
        "[0]\r\n0=He said \"hi\"\r\n1=C:\\music\\\xC7\xE7\xCC\xEC.mp3\r\n"
        "2=http://127.0.0.1/a?b=1&c=\"2\"\r\n3=\\n\\\\\r\n");
    LoadListFromIni(list_, path_);
    EXPECT_THAT(Rows(list_),
                ::testing::ElementsAre(QStringList{
                    QStringLiteral("He said \"hi\""), QStringLiteral("C:\\music\\晴天.mp3"),
                    QStringLiteral("http://127.0.0.1/a?b=1&c=\"2\""), QStringLiteral("\\n\\\\")}));
}

// Rows=2000000000 and Cols=99999 are both cut to their limits. Section [99999] becomes the last
// row, so kMaxListRows − 1 is 99999, and section [100000] is never read. Width −5 is raised to 0
// and 999999 is lowered to kMaxListColumnWidth.
TEST_F(ListIniTest, CountsAndWidthsFromTheFileAreBounded) {
    WriteFile(
        "[Rect]\r\nRows=2000000000\r\nCols=99999\r\n[Cols]\r\nWidth0=-5\r\nWidth1=999999\r\n"
        "[99999]\r\n0=last\r\n[100000]\r\n0=past the bound\r\n");
    LoadListFromIni(list_, path_);
    EXPECT_EQ(list_.ColumnCount(), kMaxListColumns);
    EXPECT_EQ(list_.RowCount(), kMaxListRows);
    EXPECT_EQ(list_.CellText(kMaxListRows - 1, 0), QStringLiteral("last"));
    EXPECT_EQ(list_.ColumnWidth(0), 0);
    EXPECT_EQ(list_.ColumnWidth(1), kMaxListColumnWidth);

    // Negative counts load no rows and do not shrink the designed four columns.
    SongListModel negative(DesignedColumns());
    WriteFile("[Rect]\r\nRows=-3\r\nCols=-1\r\n");
    LoadListFromIni(negative, path_);
    EXPECT_EQ(negative.RowCount(), 0);
    EXPECT_EQ(negative.ColumnCount(), 4);
}

TEST_F(ListIniTest, RowsPastTheLastRowSectionAreNoRowsAndAMissingSectionIsAnEmptyRow) {
    // Found by fuzzing: a count of a hundred thousand rows in a file of a few
    // lines loaded (and saved again) that many empty rows.
    WriteFile("[Rect]\r\nRows=100000\r\nCols=4\r\n[0]\r\n0=A\r\n[2]\r\n0=C\r\n1=c\r\n");
    // Rows ends at the highest row section present, here [2], which gives 3 rows. The missing [1]
    // becomes an empty row in between.
    LoadListFromIni(list_, path_);
    const QString none;
    EXPECT_THAT(
        Rows(list_),
        ::testing::ElementsAre(QStringList{QStringLiteral("A"), none, none, none},
                               QStringList{none, none, none, none},
                               QStringList{QStringLiteral("C"), QStringLiteral("c"), none, none}));
    ASSERT_TRUE(SaveListToIni(list_, settings_, path_));
    EXPECT_EQ(IniProfile::Load(path_).ReadInt(QStringLiteral("Rect"), QStringLiteral("Rows")), 3);
}

// A folder at the file's path makes the save fail, and the folder is left in place.
TEST_F(ListIniTest, ASaveNeverReplacesWhatItCouldNotRead) {
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("gq.ini")));  // a folder in the way
    EXPECT_FALSE(SaveListToIni(list_, settings_, path_));
    EXPECT_TRUE(QFileInfo(path_).isDir());

    // A path whose parent folders do not exist fails, unless the call passes Folder::Create.
    const QString nested = dir_.filePath(QStringLiteral("config/vinylo/gq.ini"));
    EXPECT_FALSE(SaveListToIni(list_, settings_, nested));
    EXPECT_TRUE(SaveListToIni(list_, settings_, nested, false, IniProfile::Folder::Create));
}

TEST_F(ListIniTest, SettingsComeFromTheView) {
    // The view is never shown. It still counts as visible because nothing has hidden it, and only
    // hide() below turns visible off.
    QWidget window;  // never shown, as at the end of a run
    ui::ReportView view(&list_, &window);
    list_.Append({Record("A"), Record("B")});
    view.resize(580, 344);
    QPalette palette = view.palette();
    palette.setColor(QPalette::Text, QColor(1, 2, 3));
    view.setPalette(palette);
    // Selecting row 1 is what the settings report as selectNow.
    view.SelectRow(1);

    const ListViewSettings settings = ListViewSettingsOf(view);
    EXPECT_EQ(settings.width, 580);
    EXPECT_EQ(settings.height, 344);
    EXPECT_EQ(settings.selectNow, 1);
    EXPECT_TRUE(settings.visible);  // not hidden, though its window is not on screen
    EXPECT_TRUE(settings.selectRow);
    EXPECT_TRUE(settings.selectOnly);
    EXPECT_FALSE(settings.editAllow);
    ASSERT_TRUE(SaveListToIni(list_, settings, path_));
    // TextColor comes from the palette's Text colour set above. It is packed the same way as
    // BackgroundColor, so QColor(1, 2, 3) gives 197121.
    EXPECT_EQ(
        IniProfile::Load(path_).ReadInt(QStringLiteral("Setting"), QStringLiteral("TextColor")),
        197121);
    view.hide();
    EXPECT_FALSE(ListViewSettingsOf(view).visible);
}

}  // namespace
}  // namespace vinylo::client
