/*
 * Keeps a header's section widths and a ReportModel's column widths equal in both directions. The
 * showingWidths_ flag tells resizes made from the model apart from those the user drags.
 */
#include "ui/report_view.h"

#include <QHeaderView>

namespace vinylo::ui {

ReportView::ReportView(ReportModel* model, QWidget* parent)
    : ListView(model, {}, parent), model_(model) {
    ShowAllWidths();

    connect(model_, &ReportModel::columnWidthChanged, this, &ReportView::ShowWidth);
    // After an insertion every width is applied again, which covers the new column.
    connect(model_, &ReportModel::columnsInserted, this, &ReportView::ShowAllWidths);
    connect(header(), &QHeaderView::sectionResized, this, [this](int column, int, int width) {
        // Resizes made by ShowWidth are not written back, so the model alone decides a width the
        // header merely shows.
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

}  // namespace vinylo::ui
