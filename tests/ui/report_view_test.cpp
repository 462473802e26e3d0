// The report view shows what its model holds, keeps the column widths in
// step with it both ways, and reports double-clicks and right presses.
#include "ui/report_view.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>

#include "tests/ui/text_rows_model.h"

namespace vinylo::ui {
namespace {

// Two rows, A and B, under the same two columns as the model test, shown at 400 by 300 so that the
// rows and the header have real geometry.
class ReportViewTest : public ::testing::Test {
protected:
    ReportViewTest() {
        model_.AppendRow({QStringLiteral("A"), QStringLiteral("a")});
        model_.AppendRow({QStringLiteral("B"), QStringLiteral("b")});
        view_.resize(400, 300);
        view_.show();
    }

    // The text the view shows at the middle of a row's first column.
    QString ShownAt(int row) {
        // Goes through visualRect and indexAt, so it checks the row the view draws, not just the
        // model.
        const QRect rect = view_.visualRect(model_.index(row, 0));
        return view_.indexAt(rect.center()).data().toString();
    }
    QPoint CentreOfRow(int row) { return view_.visualRect(model_.index(row, 0)).center(); }

    TextRowsModel model_{{{QStringLiteral("歌曲名称"), 150}, {QStringLiteral("歌手名称"), 100}}};
    ReportView view_{&model_};
};

TEST_F(ReportViewTest, ShowsTheRowsOfTheModelNewestOnTop) {
    model_.InsertRow(0, {QStringLiteral("C"), QStringLiteral("c")});
    // Point (5, 2) lies in the top row, so the row inserted at 0 must be drawn first.
    EXPECT_EQ(view_.indexAt(QPoint(5, 2)).data().toString(), QStringLiteral("C"));
    EXPECT_EQ(ShownAt(1), QStringLiteral("A"));
    EXPECT_EQ(view_.header()->model()->headerData(1, Qt::Horizontal).toString(),
              QStringLiteral("歌手名称"));
    model_.RemoveRow(0);
    // Removing it moves A back to the top.
    EXPECT_EQ(view_.indexAt(QPoint(5, 2)).data().toString(), QStringLiteral("A"));
}

TEST_F(ReportViewTest, ColumnWidthsFollowTheModelAndTheUsersResizing) {
    QHeaderView* header = view_.header();
    EXPECT_EQ(header->sectionSize(0), 150);
    EXPECT_EQ(header->sectionSize(1), 100);

    model_.SetColumnWidth(1, 77);
    EXPECT_EQ(header->sectionSize(1), 77);
    // Width 0 reaches the header unchanged.
    model_.SetColumnWidth(1, 0);
    EXPECT_EQ(header->sectionSize(1), 0);

    model_.AppendColumn(QStringLiteral("歌曲封面"), 50);
    // A column added later gets its width in the header, and the model keeps it.
    EXPECT_EQ(header->sectionSize(2), 50);
    EXPECT_EQ(model_.ColumnWidth(2), 50);

    // The user drags the right edge of the first column 30 pixels to the left.
    const QPoint edge(header->sectionViewportPosition(0) + header->sectionSize(0) - 1,
                      header->height() / 2);
    // The press is on the last pixel of section 0, where the header resizes the section. 150 minus
    // 30 gives 120, and the model then takes the new width from the view.
    QTest::mousePress(header->viewport(), Qt::LeftButton, {}, edge);
    QTest::mouseMove(header->viewport(), edge - QPoint(30, 0));
    QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, edge - QPoint(30, 0));
    EXPECT_EQ(header->sectionSize(0), 120);
    EXPECT_EQ(model_.ColumnWidth(0), 120);
}

TEST_F(ReportViewTest, SelectionAndMouseSignals) {
    // -1 means no row is selected.
    EXPECT_EQ(view_.SelectedRow(), -1);
    QSignalSpy doubleClicks(&view_, &ReportView::leftButtonDoubleClicked);
    QSignalSpy rightPresses(&view_, &ReportView::rightButtonPressed);

    QTest::mouseClick(view_.viewport(), Qt::LeftButton, {}, CentreOfRow(1));
    EXPECT_EQ(view_.SelectedRow(), 1);
    QTest::mouseDClick(view_.viewport(), Qt::LeftButton, {}, CentreOfRow(1));
    EXPECT_EQ(doubleClicks.count(), 1);
    EXPECT_EQ(view_.SelectedRow(), 1);

    // Below the last row: still a double-click of the list.
    QTest::mouseDClick(view_.viewport(), Qt::LeftButton, {}, QPoint(5, 250));
    EXPECT_EQ(doubleClicks.count(), 2);

    QTest::mousePress(view_.viewport(), Qt::RightButton, {}, CentreOfRow(0));
    ASSERT_EQ(rightPresses.count(), 1);
    // The signal carries the press point in global screen coordinates.
    EXPECT_EQ(rightPresses[0][0].toPoint(), view_.viewport()->mapToGlobal(CentreOfRow(0)));
    // The release leaves no button held for the rest of the test.
    QTest::mouseRelease(view_.viewport(), Qt::RightButton, {}, CentreOfRow(0));

    view_.SelectRow(0);
    EXPECT_EQ(view_.SelectedRow(), 0);
    model_.RemoveRow(0);
    // Removing the selected row clears the selection.
    EXPECT_EQ(view_.SelectedRow(), -1);
    view_.SelectRow(0);
    view_.SelectRow(5);
    // Row 0 exists again after the removal (B moved up), so the -1 shows that selecting row 5 of 1
    // leaves nothing selected, not the earlier row.
    EXPECT_EQ(view_.SelectedRow(), -1);
}

}  // namespace
}  // namespace vinylo::ui
