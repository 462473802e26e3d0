#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <vector>

namespace vinylo::ui {

// A report-style list's columns (the search results, the requested songs):
// their titles and widths in pixels, the one home of both; a ReportView
// shows them and writes back the widths the user drags. The rows and their
// texts are the subclass's. Columns count from 0; reads out of range give
// empty text or 0, writes out of range do nothing.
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

    virtual int RowCount() const = 0;
    // Empty out of range.
    virtual QString CellText(int row, int column) const = 0;
    int ColumnCount() const { return static_cast<int>(columns_.size()); }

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

protected:
    bool IsCell(int row, int column) const;

private:
    std::vector<Column> columns_;
};

}  // namespace vinylo::ui
