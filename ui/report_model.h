#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <vector>

namespace vinylo::ui {

// The content of a report-style list (the search results, the requested
// songs): titled columns with their widths in pixels, and rows of plain
// texts. The one home of that state; views only show it. Rows and columns
// count from 0. Reads out of range give empty text; writes and removals out
// of range do nothing.
class ReportModel : public QAbstractTableModel {
    Q_OBJECT

public:
    struct Column {
        QString title;
        int width;
    };
    // The width of a column appended without one.
    static constexpr int kDefaultColumnWidth = 100;

    explicit ReportModel(std::vector<Column> columns = {}, QObject* parent = nullptr);

    int RowCount() const { return static_cast<int>(rows_.size()); }
    int ColumnCount() const { return static_cast<int>(columns_.size()); }

    // Each returns the index of the new row. Cells past the column count are
    // dropped. A position outside 0..RowCount() appends.
    int AppendRow(const QStringList& cells = {});
    int InsertRow(int position, const QStringList& cells = {});
    // Many rows at the end in one step (one notice to the views).
    void AppendRows(const std::vector<QStringList>& rows);
    void RemoveRow(int row);
    void RemoveAllRows();

    QString CellText(int row, int column) const;
    void SetCellText(int row, int column, const QString& text);

    // Returns the index of the new column.
    int AppendColumn(const QString& title = {}, int width = kDefaultColumnWidth);
    QString ColumnTitle(int column) const;
    void SetColumnTitle(int column, const QString& title);
    int ColumnWidth(int column) const;  // 0 out of range
    // Negative widths count as 0.
    void SetColumnWidth(int column, int width);

    // QAbstractTableModel
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    void columnWidthChanged(int column, int width);

private:
    bool IsCell(int row, int column) const;
    QStringList Fitted(const QStringList& cells) const;

    std::vector<Column> columns_;
    std::vector<QStringList> rows_;  // each as long as columns_, or shorter
};

}  // namespace vinylo::ui
