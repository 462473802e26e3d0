/*
 * Sets up a QTreeView as a flat, read-only table over a model, where only one whole row can be
 * selected at a time. It reports right presses and left double-clicks as signals. Column widths
 * are applied once, at construction, to the columns the model has at that moment.
 */
#include "server/model_list_view.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>

namespace vinylo::server {

ModelListView::ModelListView(QAbstractItemModel* model,
                             const std::function<int(int column)>& columnWidth, QWidget* parent)
    : QTreeView(parent) {
    setModel(model);
    for (int column = 0; column < model->columnCount(); ++column)
        setColumnWidth(column, columnWidth(column));
    // The last section is not stretched, so every column keeps the width from columnWidth.
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setHighlightSections(false);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setAlternatingRowColors(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // No context-menu event is raised; callers act on rightButtonPressed instead.
    setContextMenuPolicy(Qt::PreventContextMenu);
}

int ModelListView::SelectedRow() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    // With single selection there is at most one selected row.
    return rows.isEmpty() ? -1 : rows.first().row();
}

void ModelListView::SelectRow(int row) {
    // Any row out of range, -1 included, clears the selection instead of selecting.
    if (row < 0 || row >= model()->rowCount()) {
        clearSelection();
        return;
    }
    selectionModel()->select(model()->index(row, 0),
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void ModelListView::mousePressEvent(QMouseEvent* event) {
    // The base handler runs first, so any selection change from this press has already happened
    // when the signal goes out.
    QTreeView::mousePressEvent(event);
    if (event->button() == Qt::RightButton) {
        emit rightButtonPressed(event->globalPosition().toPoint());
    }
}

void ModelListView::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) {
        emit leftButtonDoubleClicked();
    }
}

}  // namespace vinylo::server
