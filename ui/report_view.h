#pragma once

#include <QPoint>
#include <QTreeView>

#include "ui/report_model.h"

namespace vinylo::ui {

// A report-style list over a ReportModel, with the look of ReportList:
// column headers, whole-row and single selection, no editing. The column
// widths are the model's: a change in the model resizes the column, and a
// column the user resizes writes its width back to the model. Removing the
// selected row leaves no row selected (Qt's views would select the next one,
// and a second "delete the selected row" would take a row nobody chose).
class ReportView : public QTreeView {
    Q_OBJECT

public:
    // The model is not owned; it outlives the view.
    explicit ReportView(ReportModel* model, QWidget* parent = nullptr);

    ReportModel* reportModel() const { return model_; }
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

private:
    void ShowWidth(int column, int width);
    void ShowAllWidths();

    ReportModel* model_;
    bool showingWidths_ = false;  // the header's resizes come from the model
};

}  // namespace vinylo::ui
