#pragma once

#include <QPoint>
#include <QTreeView>
#include <functional>

class QAbstractItemModel;

namespace vinylo::ui {

// A report-style list over a table model (the online users, the song
// queue, the search results): column headers, one row per model row, whole
// rows selected one at a time, nothing edited in place. Its only state is
// which row the user selected. Removing the selected row leaves no row
// selected (Qt's views would select the next one, and a second "delete the
// selected row" would take a row nobody chose).
class ListView : public QTreeView {
    Q_OBJECT

public:
    // The model is not owned; it outlives the view. `columnWidth(column)`,
    // when given, sets each column's width in pixels.
    explicit ListView(QAbstractItemModel* model,
                      const std::function<int(int column)>& columnWidth = {},
                      QWidget* parent = nullptr);

    int SelectedRow() const;  // -1 when none
    void SelectRow(int row);  // out of range clears the selection

signals:
    // A press of the right mouse button, with its position on the screen.
    void rightButtonPressed(const QPoint& globalPosition);
    // A double-click of the left button anywhere in the list, on a row or
    // not; the selection is already that of its first click.
    void leftButtonDoubleClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
};

}  // namespace vinylo::ui
