// The report list's columns: titles and widths, columns appended, and the
// notices a view relies on.
#include "ui/report_model.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "tests/ui/text_rows_model.h"

namespace vinylo::ui {
namespace {

class ReportModelTest : public ::testing::Test {
protected:
    // Starts with two titled columns, 150 and 100 wide, and no rows.
    TextRowsModel model_{{{QStringLiteral("歌曲名称"), 150}, {QStringLiteral("歌手名称"), 100}}};
};

TEST_F(ReportModelTest, ColumnsGrowAndKeepTheirTitlesAndWidths) {
    model_.AppendRow({QStringLiteral("A"), QStringLiteral("a")});
    QSignalSpy columns(&model_, &QAbstractItemModel::columnsInserted);
    QSignalSpy titles(&model_, &QAbstractItemModel::headerDataChanged);
    QSignalSpy widths(&model_, &ReportModel::columnWidthChanged);

    // AppendColumn returns the new column's index. With 2 columns, the first append gives 2 and
    // the second gives 3, each with one columnsInserted notice.
    EXPECT_EQ(model_.AppendColumn(), 2);
    EXPECT_EQ(model_.AppendColumn(QStringLiteral("歌曲封面"), 50), 3);
    EXPECT_EQ(columns.count(), 2);
    EXPECT_EQ(model_.ColumnWidth(2), ReportModel::kDefaultColumnWidth);
    EXPECT_EQ(model_.ColumnTitle(3), QStringLiteral("歌曲封面"));
    EXPECT_EQ(model_.CellText(0, 3), QString());  // old rows have the new cells, empty

    model_.SetColumnTitle(2, QStringLiteral("新列"));
    // The repeated identical title emits nothing, and neither does index 4, past the last column
    // 3, so only one header notice is counted.
    model_.SetColumnTitle(2, QStringLiteral("新列"));
    model_.SetColumnTitle(4, QStringLiteral("none"));
    EXPECT_EQ(titles.count(), 1);
    EXPECT_EQ(model_.headerData(2, Qt::Horizontal).toString(), QStringLiteral("新列"));

    model_.SetColumnWidth(0, 120);
    model_.SetColumnWidth(0, 120);
    // -5 is stored as 0, which is a change and so sends a notice. Index 9 is ignored and reads
    // back as 0.
    model_.SetColumnWidth(1, -5);
    model_.SetColumnWidth(9, 10);
    EXPECT_EQ(model_.ColumnWidth(0), 120);
    EXPECT_EQ(model_.ColumnWidth(1), 0);
    EXPECT_EQ(model_.ColumnWidth(9), 0);
    // The two notices are column 0 to 120 and column 1 to 0; the repeated 120 sent none.
    ASSERT_EQ(widths.count(), 2);
    EXPECT_EQ(widths[0][0].toInt(), 0);
    EXPECT_EQ(widths[0][1].toInt(), 120);
}

}  // namespace
}  // namespace vinylo::ui
