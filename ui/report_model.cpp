/*
 * Keeps the titles and pixel widths of a table model's columns and serves them to Qt's item views,
 * leaving rows and cell text to the subclass through RowCount and CellText. Each write that
 * changes something tells the views: an insertion through beginInsertColumns/endInsertColumns, a
 * title through headerDataChanged and a width through columnWidthChanged. A write that changes
 * nothing emits no signal, and the view that writes widths back depends on this.
 */
#include "ui/report_model.h"

#include <algorithm>

namespace vinylo::ui {

ReportModel::ReportModel(std::vector<Column> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)) {
    // Widths given to the constructor are clamped as SetColumnWidth clamps them, so a negative
    // width is never stored.
    for (Column& column : columns_)
        column.width = std::max(column.width, 0);
}

bool ReportModel::IsCell(int row, int column) const {
    return row >= 0 && row < RowCount() && column >= 0 && column < ColumnCount();
}

int ReportModel::AppendColumn(const QString& title, int width) {
    const int column = ColumnCount();
    // The begin/end pair around the push lets attached views see the new column; ReportView
    // listens to the resulting columnsInserted to apply widths.
    beginInsertColumns({}, column, column);
    columns_.push_back(Column{title, std::max(width, 0)});
    endInsertColumns();
    return column;
}

QString ReportModel::ColumnTitle(int column) const {
    if (column < 0 || column >= ColumnCount())
        return {};
    return columns_[static_cast<size_t>(column)].title;
}

void ReportModel::SetColumnTitle(int column, const QString& title) {
    if (column < 0 || column >= ColumnCount() ||
        columns_[static_cast<size_t>(column)].title == title)
        return;
    columns_[static_cast<size_t>(column)].title = title;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

int ReportModel::ColumnWidth(int column) const {
    if (column < 0 || column >= ColumnCount())
        return 0;
    return columns_[static_cast<size_t>(column)].width;
}

void ReportModel::SetColumnWidth(int column, int width) {
    // The clamp comes before the comparison, so setting -5 on a column that is already 0 wide
    // counts as no change and emits no signal.
    width = std::max(width, 0);
    if (column < 0 || column >= ColumnCount() ||
        columns_[static_cast<size_t>(column)].width == width)
        return;
    columns_[static_cast<size_t>(column)].width = width;
    emit columnWidthChanged(column, width);
}

int ReportModel::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invalid root index has rows or columns, and no cell has children.
    return parent.isValid() ? 0 : RowCount();
}

int ReportModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount();
}

QVariant ReportModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return CellText(index.row(), index.column());
    return {};
}

QVariant ReportModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return ColumnTitle(section);
    if (role == Qt::TextAlignmentRole)  // titles stand left, over their texts
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    return {};
}

Qt::ItemFlags ReportModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Cells can be selected but never edited, since ItemIsEditable is absent.
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

}  // namespace vinylo::ui
