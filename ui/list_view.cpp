/*
 * Configures a QTreeView as a flat, read-only list with single whole-row selection, and adds
 * helpers to read and set the selected row. The mouse handlers let the base view update the
 * selection first, then emit the view's own right-press and double-click signals.
 */
#include "ui/list_view.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMouseEvent>

namespace vinylo::ui {

ListView::ListView(QAbstractItemModel* model, const std::function<int(int column)>& columnWidth,
                   QWidget* parent)
    : QTreeView(parent) {
    setModel(model);
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    header()->setHighlightSections(false);
    // Every width shows as it is given, 0 included.
    header()->setMinimumSectionSize(0);
    if (columnWidth) {
        // Widths are asked for once, and only for the columns the model has at construction.
        for (int column = 0; column < model->columnCount(); ++column)
            setColumnWidth(column, columnWidth(column));
    }
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setAlternatingRowColors(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Qt's context-menu event is suppressed; callers use rightButtonPressed instead.
    setContextMenuPolicy(Qt::PreventContextMenu);
}

int ListView::SelectedRow() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void ListView::SelectRow(int row) {
    if (row < 0 || row >= model()->rowCount()) {
        selectionModel()->clearSelection();
        return;
    }
    selectionModel()->setCurrentIndex(
        model()->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void ListView::mousePressEvent(QMouseEvent* event) {
    QTreeView::mousePressEvent(event);
    if (event->button() == Qt::RightButton)
        emit rightButtonPressed(event->globalPosition().toPoint());
}

void ListView::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton)
        emit leftButtonDoubleClicked();
}

void ListView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    const int current = currentIndex().row();
    // Clearing the current index before the base handler runs keeps Qt from moving the current row
    // onto a neighbour. With current row 3, removing rows 2 to 4 clears it, while removing rows 5
    // to 6 leaves it.
    if (current >= start && current <= end)
        selectionModel()->clearCurrentIndex();
    QTreeView::rowsAboutToBeRemoved(parent, start, end);
}

}  // namespace vinylo::ui
