#include "ui/report_view.h"

#include <QHeaderView>
#include <QMouseEvent>

namespace vinylo::ui {

ReportView::ReportView(ReportModel* model, QWidget* parent) : QTreeView(parent), model_(model) {
    setModel(model_);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setHighlightSections(false);
    // Every width the model holds shows as it is, 0 included.
    header()->setMinimumSectionSize(0);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setAlternatingRowColors(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::PreventContextMenu);
    ShowAllWidths();

    connect(model_, &ReportModel::columnWidthChanged, this, &ReportView::ShowWidth);
    connect(model_, &ReportModel::columnsInserted, this, &ReportView::ShowAllWidths);
    connect(header(), &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        if (!showingWidths_)
            model_->SetColumnWidth(column, width);
    });
}

void ReportView::ShowWidth(int column, int width) {
    showingWidths_ = true;
    header()->resizeSection(column, width);
    showingWidths_ = false;
}

void ReportView::ShowAllWidths() {
    for (int column = 0; column < model_->ColumnCount(); ++column)
        ShowWidth(column, model_->ColumnWidth(column));
}

int ReportView::SelectedRow() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void ReportView::SelectRow(int row) {
    if (row < 0 || row >= model_->RowCount()) {
        selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = model_->index(row, 0);
    selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void ReportView::mousePressEvent(QMouseEvent* event) {
    QTreeView::mousePressEvent(event);
    if (event->button() == Qt::RightButton)
        emit rightButtonPressed(event->globalPosition().toPoint());
}

void ReportView::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        emit leftButtonDoubleClicked();
}

void ReportView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    const int current = currentIndex().row();
    if (current >= start && current <= end)
        selectionModel()->clearCurrentIndex();
    QTreeView::rowsAboutToBeRemoved(parent, start, end);
}

}  // namespace vinylo::ui
