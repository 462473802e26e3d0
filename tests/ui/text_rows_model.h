#pragma once

#include <QStringList>
#include <vector>

#include "ui/report_model.h"

namespace vinylo::ui {

// A report model whose rows are plain texts, to show the columns' and the
// view's part on their own.
class TextRowsModel : public ReportModel {
public:
    using ReportModel::ReportModel;

    void InsertRow(int row, const QStringList& cells) {
        beginInsertRows({}, row, row);
        rows_.insert(rows_.begin() + row, cells);
        endInsertRows();
    }
    void AppendRow(const QStringList& cells) { InsertRow(RowCount(), cells); }
    void RemoveRow(int row) {
        beginRemoveRows({}, row, row);
        rows_.erase(rows_.begin() + row);
        endRemoveRows();
    }

    int RowCount() const override { return static_cast<int>(rows_.size()); }
    QString CellText(int row, int column) const override {
        if (!IsCell(row, column))
            return {};
        return rows_[static_cast<size_t>(row)].value(column);
    }

private:
    std::vector<QStringList> rows_;
};

}  // namespace vinylo::ui
