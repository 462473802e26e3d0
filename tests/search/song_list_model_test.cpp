// The song lists' model: typed rows, the field each column shows, the
// notices a view relies on, and columns past the designed ones.
#include "client/search/song_list_model.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <initializer_list>

namespace vinylo::client {
namespace {

// Builds every field from the title, as the INI tests do, so records with different titles differ
// in every field.
SongRecord Song(const char* title) {
    const QString name = QString::fromUtf8(title);
    return {name, name + QStringLiteral("的歌手"), QStringLiteral("http://127.0.0.1/") + name,
            QStringLiteral("http://127.0.0.1/cover/") + name};
}

QStringList Texts(std::initializer_list<const char*> texts) {
    QStringList list;
    for (const char* text : texts)
        list << QString::fromUtf8(text);
    return list;
}

// Reads through SongAt, the typed records, rather than the shown cells.
QStringList Titles(const SongListModel& list) {
    QStringList titles;
    for (int row = 0; row < list.SongCount(); ++row)
        titles << list.SongAt(row).title;
    return titles;
}

// Reads every column, including ones added past the design, through CellText.
QStringList Cells(const SongListModel& list, int row) {
    QStringList cells;
    for (int column = 0; column < list.ColumnCount(); ++column)
        cells << list.CellText(row, column);
    return cells;
}

// The search-result design starts with a numbering column that counts from 1, so row 1 shows "2"
// before its four fields. The requested-song design has no numbering column, so its column 0 is
// the title.
TEST(SongListModelTest, EachColumnShowsItsFieldInBothLists) {
    SongListModel results(SongListModel::SearchResultColumns());
    results.Append({Song("A"), Song("B")});
    EXPECT_EQ(Cells(results, 1),
              Texts({"2", "B", "B的歌手", "http://127.0.0.1/B", "http://127.0.0.1/cover/B"}));
    EXPECT_EQ(results.headerData(0, Qt::Horizontal).toString(), QStringLiteral("序号"));
    EXPECT_EQ(results.ColumnWidth(3), 529);

    SongListModel requested(SongListModel::RequestedSongColumns());
    requested.Insert(0, Song("A"));
    EXPECT_EQ(Cells(requested, 0),
              Texts({"A", "A的歌手", "http://127.0.0.1/A", "http://127.0.0.1/cover/A"}));
    EXPECT_EQ(requested.data(requested.index(0, 1)).toString(), QStringLiteral("A的歌手"));
    EXPECT_EQ(requested.ColumnTitle(3), QStringLiteral("歌曲封面"));
    EXPECT_EQ(requested.SongAt(0), Song("A"));

    // Out of range: empty texts and an empty record.
    for (const auto& [row, column] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 4}})
        EXPECT_EQ(requested.CellText(row, column), QString()) << row << "," << column;
    EXPECT_EQ(requested.SongAt(5), SongRecord{});
}

// Each insert sends one rowsInserted notice. Its arguments are the parent, the first row and the
// last row. Row 99 is past the end and −1 is negative, and both are appended.
TEST(SongListModelTest, RowsGoWhereTheyAreInsertedWithOneNoticeEach) {
    SongListModel list(SongListModel::RequestedSongColumns());
    QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
    list.Insert(0, Song("A"));
    list.Insert(0, Song("B"));
    list.Insert(1, Song("C"));
    list.Insert(99, Song("D"));  // past the end: appended
    list.Insert(-1, Song("E"));
    EXPECT_EQ(Titles(list), Texts({"B", "C", "A", "D", "E"}));
    ASSERT_EQ(inserted.count(), 5);
    EXPECT_EQ(inserted[2][1].toInt(), 1);
    EXPECT_EQ(inserted[3][1].toInt(), 3);

    // Appending two rows sends one notice for rows 5 to 6. An empty append sends none.
    list.Append({Song("F"), Song("G")});
    ASSERT_EQ(inserted.count(), 6);
    EXPECT_EQ(inserted[5][1].toInt(), 5);
    EXPECT_EQ(inserted[5][2].toInt(), 6);
    list.Append({});
    EXPECT_EQ(inserted.count(), 6);

    QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
    // Rows 7 and −1 do not exist, so these removes change nothing and send no notice.
    list.Remove(7);
    list.Remove(-1);
    EXPECT_EQ(removed.count(), 0);
    list.Remove(1);
    EXPECT_EQ(Titles(list), Texts({"B", "A", "D", "E", "F", "G"}));
    // Clear removes the six remaining rows in one notice whose last row is 5. Clearing an empty
    // list sends nothing.
    list.Clear();
    EXPECT_EQ(list.SongCount(), 0);
    ASSERT_EQ(removed.count(), 2);
    EXPECT_EQ(removed[1][2].toInt(), 5);  // all remaining rows in one notice
    list.Clear();
    EXPECT_EQ(removed.count(), 2);
    EXPECT_EQ(list.ColumnCount(), 4) << "the columns stay";
}

// Columns past the design show the texts that were kept with each row, in order. A row inserted
// with only a record has no kept texts. Row B kept a single text, so its sixth column is empty.
TEST(SongListModelTest, ColumnsPastTheDesignedOnesShowTheTextsTheRowKept) {
    SongListModel list(SongListModel::RequestedSongColumns());
    list.AppendColumn(QStringLiteral("晴天"), 44);
    list.AppendColumn();
    EXPECT_EQ(list.ColumnShows(3), SongListModel::Column::kCoverUrl);
    EXPECT_EQ(list.ColumnShows(4), SongListModel::Column::kKept);
    list.AppendRows({{Song("A"), {QStringLiteral("x"), QStringLiteral("y")}},
                     {Song("B"), {QStringLiteral("z")}}});
    // Inserting at row 0 moves A to row 1 and B to row 2, and C has no kept texts.
    list.Insert(0, Song("C"));
    EXPECT_EQ(Cells(list, 1),
              Texts({"A", "A的歌手", "http://127.0.0.1/A", "http://127.0.0.1/cover/A", "x", "y"}));
    EXPECT_EQ(list.CellText(2, 4), QStringLiteral("z"));
    EXPECT_EQ(list.CellText(2, 5), QString());
    EXPECT_EQ(list.CellText(0, 4), QString());
}

}  // namespace
}  // namespace vinylo::client
