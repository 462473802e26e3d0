// The report list's model: rows and cells by index, columns with titles and
// widths, and the notices a view relies on.
#include "ui/report_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSignalSpy>

namespace vinylo::ui {
namespace {

using ::testing::ElementsAre;

QStringList Row(const ReportModel& model, int row) {
    QStringList cells;
    for (int column = 0; column < model.ColumnCount(); ++column)
        cells << model.CellText(row, column);
    return cells;
}

QStringList FirstCells(const ReportModel& model) {
    QStringList cells;
    for (int row = 0; row < model.RowCount(); ++row)
        cells << model.CellText(row, 0);
    return cells;
}

class ReportModelTest : public ::testing::Test {
protected:
    ReportModel model_{{{QStringLiteral("歌曲名称"), 150}, {QStringLiteral("歌手名称"), 100}}};
};

TEST_F(ReportModelTest, RowsGoWhereTheyAreInsertedAndTellTheirPlace) {
    QSignalSpy inserted(&model_, &QAbstractItemModel::rowsInserted);
    EXPECT_EQ(model_.AppendRow({QStringLiteral("A"), QStringLiteral("a")}), 0);
    EXPECT_EQ(model_.InsertRow(0, {QStringLiteral("B"), QStringLiteral("b")}), 0);
    EXPECT_EQ(model_.InsertRow(1, {QStringLiteral("C")}), 1);
    EXPECT_EQ(model_.InsertRow(99, {QStringLiteral("D")}), 3);  // past the end: appended
    EXPECT_EQ(model_.InsertRow(-1, {QStringLiteral("E")}), 4);
    EXPECT_EQ(FirstCells(model_),
              (QStringList{QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("A"),
                           QStringLiteral("D"), QStringLiteral("E")}));
    ASSERT_EQ(inserted.count(), 5);
    EXPECT_EQ(inserted[1][1].toInt(), 0);  // first
    EXPECT_EQ(inserted[1][2].toInt(), 0);  // last
    EXPECT_EQ(inserted[3][1].toInt(), 3);

    model_.AppendRows({{QStringLiteral("F")}, {QStringLiteral("G")}});
    ASSERT_EQ(inserted.count(), 6);
    EXPECT_EQ(inserted[5][1].toInt(), 5);
    EXPECT_EQ(inserted[5][2].toInt(), 6);
    model_.AppendRows({});
    EXPECT_EQ(inserted.count(), 6);
}

TEST_F(ReportModelTest, CellsOutOfRangeReadEmptyAndIgnoreWrites) {
    model_.AppendRow({QStringLiteral("A"), QStringLiteral("a"), QStringLiteral("dropped")});
    model_.AppendRow();
    EXPECT_THAT(Row(model_, 0), ElementsAre(QStringLiteral("A"), QStringLiteral("a")));
    EXPECT_THAT(Row(model_, 1), ElementsAre(QString(), QString()));

    QSignalSpy changed(&model_, &QAbstractItemModel::dataChanged);
    model_.SetCellText(1, 1, QStringLiteral("x"));
    EXPECT_EQ(model_.CellText(1, 1), QStringLiteral("x"));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>(), model_.index(1, 1));
    model_.SetCellText(1, 1, QStringLiteral("x"));  // no change, no notice
    for (const auto& [row, column] : {std::pair{-1, 0}, {2, 0}, {0, -1}, {0, 2}}) {
        model_.SetCellText(row, column, QStringLiteral("y"));
        EXPECT_EQ(model_.CellText(row, column), QString()) << row << "," << column;
    }
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model_.data(model_.index(0, 1)).toString(), QStringLiteral("a"));
}

TEST_F(ReportModelTest, RemovingRows) {
    for (const char* name : {"A", "B", "C"})
        model_.AppendRow({QString::fromUtf8(name)});
    QSignalSpy removed(&model_, &QAbstractItemModel::rowsRemoved);
    model_.RemoveRow(3);
    model_.RemoveRow(-1);
    EXPECT_EQ(removed.count(), 0);
    model_.RemoveRow(1);
    EXPECT_EQ(FirstCells(model_), (QStringList{QStringLiteral("A"), QStringLiteral("C")}));
    model_.RemoveAllRows();
    EXPECT_EQ(model_.RowCount(), 0);
    ASSERT_EQ(removed.count(), 2);
    EXPECT_EQ(removed[1][2].toInt(), 1);  // both remaining rows in one notice
    model_.RemoveAllRows();
    EXPECT_EQ(removed.count(), 2);
}

TEST_F(ReportModelTest, ColumnsGrowAndKeepTheirTitlesAndWidths) {
    model_.AppendRow({QStringLiteral("A"), QStringLiteral("a")});
    QSignalSpy columns(&model_, &QAbstractItemModel::columnsInserted);
    QSignalSpy titles(&model_, &QAbstractItemModel::headerDataChanged);
    QSignalSpy widths(&model_, &ReportModel::columnWidthChanged);

    EXPECT_EQ(model_.AppendColumn(), 2);
    EXPECT_EQ(model_.AppendColumn(QStringLiteral("歌曲封面"), 50), 3);
    EXPECT_EQ(columns.count(), 2);
    EXPECT_EQ(model_.ColumnWidth(2), ReportModel::kDefaultColumnWidth);
    EXPECT_EQ(model_.ColumnTitle(3), QStringLiteral("歌曲封面"));
    EXPECT_EQ(model_.CellText(0, 3), QString());  // old rows have the new cells, empty
    model_.SetCellText(0, 3, QStringLiteral("cover"));
    EXPECT_EQ(model_.CellText(0, 3), QStringLiteral("cover"));

    model_.SetColumnTitle(2, QStringLiteral("新列"));
    model_.SetColumnTitle(2, QStringLiteral("新列"));
    model_.SetColumnTitle(4, QStringLiteral("none"));
    EXPECT_EQ(titles.count(), 1);
    EXPECT_EQ(model_.headerData(2, Qt::Horizontal).toString(), QStringLiteral("新列"));

    model_.SetColumnWidth(0, 120);
    model_.SetColumnWidth(0, 120);
    model_.SetColumnWidth(1, -5);
    model_.SetColumnWidth(9, 10);
    EXPECT_EQ(model_.ColumnWidth(0), 120);
    EXPECT_EQ(model_.ColumnWidth(1), 0);
    EXPECT_EQ(model_.ColumnWidth(9), 0);
    ASSERT_EQ(widths.count(), 2);
    EXPECT_EQ(widths[0][0].toInt(), 0);
    EXPECT_EQ(widths[0][1].toInt(), 120);
}

}  // namespace
}  // namespace vinylo::ui
