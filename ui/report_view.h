#pragma once

#include "ui/list_view.h"
#include "ui/report_model.h"

namespace vinylo::ui {

// A ListView over a ReportModel whose column widths are the model's: a
// change in the model resizes the column, and a column the user resizes
// writes its width back to the model.
class ReportView : public ListView {
    Q_OBJECT

public:
    // The model is not owned; it outlives the view.
    explicit ReportView(ReportModel* model, QWidget* parent = nullptr);

    ReportModel* reportModel() const { return model_; }

private:
    void ShowWidth(int column, int width);
    void ShowAllWidths();

    ReportModel* model_;
    bool showingWidths_ = false;  // the header's resizes come from the model
};

}  // namespace vinylo::ui
