#pragma once

#include <QRect>
#include <QString>

namespace vinylo::ui {

// Gives a control its designed name (as objectName, so tests and tools find
// it) and its designed place and size in its parent.
template <typename Widget>
Widget* Placed(Widget* widget, const QString& name, QRect geometry) {
    widget->setObjectName(name);
    widget->setGeometry(geometry);
    return widget;
}

}  // namespace vinylo::ui
