#pragma once

#include <QPoint>
#include <QTreeView>
#include <functional>

class QAbstractItemModel;

namespace vinylo::server {

// A list view with column headers over a table model (the online users, the
// song queue): one row per model row, whole rows selected, one at a time,
// nothing edited in place. Its only state is which row the operator selected.
class ModelListView : public QTreeView {
    Q_OBJECT

public:
    // `columnWidth(column)` gives each column's width in pixels.
    ModelListView(QAbstractItemModel* model, const std::function<int(int column)>& columnWidth,
                  QWidget* parent = nullptr);

    int SelectedRow() const;  // -1 when none
    void SelectRow(int row);

signals:
    // A press of the right mouse button, with its position on the screen.
    void rightButtonPressed(const QPoint& globalPosition);
    // A double-click of the left button anywhere in the list, on a row or
    // not; the selection is already that of its first click.
    void leftButtonDoubleClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

}  // namespace vinylo::server
