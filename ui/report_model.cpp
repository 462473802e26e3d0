#include "ui/report_model.h"

#include <algorithm>

namespace vinylo::ui {

ReportModel::ReportModel(std::vector<Column> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)) {
    for (Column& column : columns_)
        column.width = std::max(column.width, 0);
}

QStringList ReportModel::Fitted(const QStringList& cells) const {
    return cells.size() > ColumnCount() ? cells.first(ColumnCount()) : cells;
}

int ReportModel::AppendRow(const QStringList& cells) {
    return InsertRow(RowCount(), cells);
}

int ReportModel::InsertRow(int position, const QStringList& cells) {
    if (position < 0 || position > RowCount())
        position = RowCount();
    beginInsertRows({}, position, position);
    rows_.insert(rows_.begin() + position, Fitted(cells));
    endInsertRows();
    return position;
}

void ReportModel::AppendRows(const std::vector<QStringList>& rows) {
    if (rows.empty())
        return;
    beginInsertRows({}, RowCount(), RowCount() + static_cast<int>(rows.size()) - 1);
    rows_.reserve(rows_.size() + rows.size());
    for (const QStringList& cells : rows)
        rows_.push_back(Fitted(cells));
    endInsertRows();
}

void ReportModel::RemoveRow(int row) {
    if (row < 0 || row >= RowCount())
        return;
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
}

void ReportModel::RemoveAllRows() {
    if (rows_.empty())
        return;
    beginRemoveRows({}, 0, RowCount() - 1);
    rows_.clear();
    endRemoveRows();
}

bool ReportModel::IsCell(int row, int column) const {
    return row >= 0 && row < RowCount() && column >= 0 && column < ColumnCount();
}

QString ReportModel::CellText(int row, int column) const {
    if (!IsCell(row, column))
        return {};
    const QStringList& cells = rows_[static_cast<size_t>(row)];
    return column < cells.size() ? cells[column] : QString();
}

void ReportModel::SetCellText(int row, int column, const QString& text) {
    if (!IsCell(row, column))
        return;
    QStringList& cells = rows_[static_cast<size_t>(row)];
    if (column < cells.size() && cells[column] == text)
        return;
    while (cells.size() <= column)
        cells.append(QString());
    cells[column] = text;
    const QModelIndex changed = index(row, column);
    emit dataChanged(changed, changed, {Qt::DisplayRole});
}

int ReportModel::AppendColumn(const QString& title, int width) {
    const int column = ColumnCount();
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
    width = std::max(width, 0);
    if (column < 0 || column >= ColumnCount() ||
        columns_[static_cast<size_t>(column)].width == width)
        return;
    columns_[static_cast<size_t>(column)].width = width;
    emit columnWidthChanged(column, width);
}

int ReportModel::rowCount(const QModelIndex& parent) const {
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
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

}  // namespace vinylo::ui
